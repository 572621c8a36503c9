// The debugger engine on a bare board running a program assembled with z80asm: conditional
// breakpoints and hit counts on labels, watchpoints in the CPU's view, in main RAM behind a
// paged window and on ports, interrupt stops, Step Out, Run to Cursor and the trace.
#include "debug/Debugger.h"
#include "base/Utils.h"
#include "tests/debug/Assemble.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Rig with the debug program loaded at 0x8000, its labels in the debugger's symbol table and PC at
// the program's start. Bases and members are built before the constructor body runs, so the board,
// dir and debugger all exist when the program is assembled and poked in.
struct TDebugRig : TRomBoardRig {
    TDebugRig() {
        program = Assemble(dir, "prog", kDebugProgram);
        std::string error;
        // Loading the label file is what lets Label() and breakpoint conditions use names such as
        // count or table.
        EXPECT_TRUE(debugger.Symbols().LoadFile(program.labels, error)) << error;
        for (size_t i = 0; i < program.bytes.size(); ++i)
            board->Poke(static_cast<uint16_t>(0x8000 + i), program.bytes[i]);
        board->Regs.PC = 0x8000;
    }
    // Looks a label up in the debugger's symbols; a missing name fails the test and yields 0 so
    // the caller can go on.
    uint16_t Label(const char* name) const {
        std::optional<uint16_t> value = debugger.Symbols().Find(name);
        EXPECT_TRUE(value) << name;
        return value.value_or(0);
    }
    // Runs until the machine asks to stop (or gives up after a few steps).
    bool RunToStop() {
        // Each Step runs one slice with the machine running; 20 slices are the limit after which
        // no stop counts as none.
        board->SetRunState(RunRunning);
        for (int step = 0; step < 20; ++step) {
            board->Step();
            if (board->RequestedState() == RunBreakpoint) return true;
        }
        return false;
    }

    TTempDir dir;
    TAssembled program;
    // Bound to the base rig's board, which is built before this member.
    TDebugger debugger{*board};
};

// B enters count as 5, 4, 3 and 2, so the condition first holds on the fourth pass. The first
// breakpoint added is numbered 1, hence "Breakpoint 1" in the description.
TEST(Debugger, ConditionalBreakpointOnALabelStopsOnlyOnTheRightPass) {
    TDebugRig rig;
    std::string error;
    ASSERT_TRUE(rig.debugger.AddBreakpoint(rig.Label("count"), "B == 2", 0, error)) << error;
    ASSERT_TRUE(rig.RunToStop());
    EXPECT_EQ(rig.board->Regs.PC, rig.Label("count"));
    EXPECT_EQ((rig.board->Regs.BC >> 8) & 0xFF, 2u);
    std::optional<TStopReason> stop = rig.debugger.TakeStop();
    ASSERT_TRUE(stop);
    EXPECT_EQ(rig.debugger.Describe(*stop),
              "Breakpoint 1 at $" + std::string(FormatText("%04x", rig.Label("count"))) +
                  " (count)");
}

// With a hit count of 3, passes with B = 5 and 4 are only counted. The stop comes on the third hit
// (B = 3) and again on the fourth (B = 2), so hits reads 4.
TEST(Debugger, HitCountStopsFromTheNthHitOn) {
    TDebugRig rig;
    std::string error;
    ASSERT_TRUE(rig.debugger.AddBreakpoint(rig.Label("count"), "", 3, error));
    ASSERT_TRUE(rig.RunToStop());
    EXPECT_EQ((rig.board->Regs.BC >> 8) & 0xFF, 3u);
    ASSERT_TRUE(rig.RunToStop());
    EXPECT_EQ((rig.board->Regs.BC >> 8) & 0xFF, 2u);
    EXPECT_EQ(rig.debugger.Breakpoints()[0].hits, 4u);
}

// Disabling the only breakpoint leaves nothing to check, so the board's hooks are cleared. The
// program then runs on into its final jr loop without a stop.
TEST(Debugger, DisabledAndRemovedBreakpointsStopNothingAndDetachTheEngine) {
    TDebugRig rig;
    std::string error;
    std::optional<int> id = rig.debugger.AddBreakpoint(rig.Label("count"), "", 0, error);
    ASSERT_TRUE(id);
    EXPECT_EQ(rig.board->DebugHooks(), &rig.debugger);
    rig.debugger.EnableBreakpoint(*id, false);
    EXPECT_EQ(rig.board->DebugHooks(), nullptr);
    EXPECT_FALSE(rig.RunToStop());
    EXPECT_EQ(rig.board->Regs.PC, rig.Label("done"));
    EXPECT_TRUE(rig.debugger.RemoveBreakpoint(*id));
    // A second removal of the same id finds nothing and reports false.
    EXPECT_FALSE(rig.debugger.RemoveBreakpoint(*id));
}

TEST(Debugger, BadConditionIsRefusedWithItsMessage) {
    TDebugRig rig;
    std::string error;
    // An unknown label in the condition fails the parse, and the message names it; no breakpoint
    // is kept.
    EXPECT_FALSE(rig.debugger.AddBreakpoint(0x8000, "A == nosuchlabel", 0, error));
    EXPECT_NE(error.find("nosuchlabel"), std::string::npos) << error;
    EXPECT_TRUE(rig.debugger.Breakpoints().empty());
}

// Where each watchpoint stops: after the instruction that touched it, naming it.
struct TWatchCase {
    // Case name, also used to pick out the two cases that must not stop.
    const char* name;
    TWatchSpace space;
    uint32_t first, last;
    bool read, write;
    const char* stopAfter; // label of the instruction after the one that touched it; null: none
    // Expected stop address and accessed value; a zero address is not checked where stopAfter is
    // null and the space is not Port.
    uint16_t address;
    uint8_t value;
};

// The program never executes an IN, so a port read watch cannot fire. Its writes go through the
// alternate page, so RAM 0x09123 is never written. For out (0x0b),a the Z80 puts A (5) on the
// upper address lines, which gives the port address 0x050b.
TEST(Debugger, WatchpointsStopAfterTheInstructionThatTouchedThem) {
    const TWatchCase cases[] = {
        // The write through the alternate write page lands in bank 5, not where reads see 0x9123.
        {"ram write behind the paged window", TWatchSpace::Ram, 0x29123, 0x29123, false, true,
         "after", 0x9123, 0x5a},
        {"ram write where the CPU reads 0x9123", TWatchSpace::Ram, 0x09123, 0x09123, false, true,
         nullptr, 0, 0},
        {"cpu view write", TWatchSpace::Cpu, 0x9123, 0x9124, false, true, "after", 0x9123, 0x5a},
        // Reads of the program's bytes as data, not its fetches.
        {"data read, not fetches", TWatchSpace::Cpu, 0x8000, 0x80ff, true, false, nullptr, 0, 0x34},
        {"port write", TWatchSpace::Port, 0x0b, 0x0b, false, true, nullptr, 0x050b, 5},
        {"port read of nothing", TWatchSpace::Port, 0x0b, 0x0b, true, false, nullptr, 0, 0},
    };
    for (const TWatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDebugRig rig;
        std::string error;
        ASSERT_TRUE(rig.debugger.AddWatchpoint(c.space, c.first, c.last, c.read, c.write, error))
            << error;
        // The two cases whose access never happens are told apart by name; every other case must
        // stop.
        const bool stops = std::string(c.name) != "ram write where the CPU reads 0x9123" &&
                           std::string(c.name) != "port read of nothing";
        ASSERT_EQ(rig.RunToStop(), stops);
        if (!stops) continue;
        std::optional<TStopReason> stop = rig.debugger.TakeStop();
        ASSERT_TRUE(stop);
        EXPECT_EQ(stop->kind, TStopKind::Watchpoint);
        EXPECT_EQ(stop->value, c.value);
        // The stop comes after ld (0x9123),a at store has run, so PC sits at after while the
        // reason keeps the store instruction's address.
        if (c.stopAfter) {
            EXPECT_EQ(rig.board->Regs.PC, rig.Label(c.stopAfter));
            EXPECT_EQ(stop->pc, rig.Label("store"));
            EXPECT_EQ(stop->address, c.address);
        }
        if (c.space == TWatchSpace::Ram) {
            EXPECT_EQ(stop->ramAddress, 0x29123);
        }
        // The range covers the whole program, yet only ld hl,(table) reads it as data. That stops
        // with PC on the one-byte nop just before done, and value 0x34 is the low byte of dw
        // 0x1234 stored little-endian.
        if (std::string(c.name) == "data read, not fetches") {
            EXPECT_EQ(stop->address, rig.Label("table"));
            EXPECT_EQ(rig.board->Regs.PC, rig.Label("done") - 1);
        }
        if (c.space == TWatchSpace::Port) {
            EXPECT_EQ(stop->address, c.address);
        }
    }
}

// The description gives the CPU address and the main RAM byte it reached, and names the writing
// instruction by its label.
TEST(Debugger, WatchpointDescriptionNamesTheRamAddressAndTheInstruction) {
    TDebugRig rig;
    std::string error;
    ASSERT_TRUE(rig.debugger.AddWatchpoint(TWatchSpace::Ram, 0x29123, 0x29123, false, true, error));
    ASSERT_TRUE(rig.RunToStop());
    EXPECT_EQ(rig.debugger.Describe(*rig.debugger.TakeStop()),
              FormatText("Watchpoint 1: write of $5a to $9123 (RAM $29123) by the instruction at "
                         "$%04x (store)",
                         rig.Label("store")));
}

// Refused in turn: a RAM range ending at 0x80000, a range whose last address is below its first,
// and a watch on neither reads nor writes. With nothing added, no hooks are attached.
TEST(Debugger, BadWatchpointsAreRefused) {
    TDebugRig rig;
    std::string error;
    EXPECT_FALSE(rig.debugger.AddWatchpoint(TWatchSpace::Ram, 0, 0x80000, false, true, error));
    EXPECT_FALSE(rig.debugger.AddWatchpoint(TWatchSpace::Cpu, 0x10, 0x0f, false, true, error));
    EXPECT_FALSE(rig.debugger.AddWatchpoint(TWatchSpace::Cpu, 0x10, 0x10, false, false, error));
    EXPECT_TRUE(rig.debugger.Watchpoints().empty());
    EXPECT_EQ(rig.board->DebugHooks(), nullptr);
}

// The breakpoint is removed after stopping at count with B = 3, so Step Out alone decides the next
// stop. The nested call to inner and its ret do not end it. It ends on count's own ret, at back,
// before djnz changes B.
TEST(Debugger, StepOutReturnsToTheCaller) {
    TDebugRig rig;
    std::string error;
    std::optional<int> id = rig.debugger.AddBreakpoint(rig.Label("count"), "B == 3", 0, error);
    ASSERT_TRUE(rig.RunToStop());
    rig.debugger.RemoveBreakpoint(*id);
    rig.board->Step(); // stops
    rig.debugger.ArmStepOut();
    ASSERT_TRUE(rig.RunToStop());
    EXPECT_EQ(rig.board->Regs.PC, rig.Label("back"));
    EXPECT_EQ((rig.board->Regs.BC >> 8) & 0xFF, 3u);
    std::optional<TStopReason> stop = rig.debugger.TakeStop();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->kind, TStopKind::StepOut);
    // Armed runs end with their stop.
    EXPECT_EQ(rig.board->DebugHooks(), nullptr);
}

// No breakpoint is set; the armed cursor alone stops the run when PC reaches store.
TEST(Debugger, RunToCursorStopsThere) {
    TDebugRig rig;
    rig.debugger.ArmRunToCursor(rig.Label("store"));
    ASSERT_TRUE(rig.RunToStop());
    EXPECT_EQ(rig.board->Regs.PC, rig.Label("store"));
    EXPECT_EQ(rig.debugger.TakeStop()->kind, TStopKind::RunToCursor);
}

// One step first so the program is under way before the NMI is raised. 0x0066 is the Z80's NMI
// entry, and the stop is taken there.
TEST(Debugger, NmiStopsAtItsHandlerWhenAsked) {
    TDebugRig rig;
    rig.debugger.SetBreakOnInterrupt(true, true);
    rig.board->Step();
    rig.board->RequestNmi();
    ASSERT_TRUE(rig.RunToStop());
    EXPECT_EQ(rig.board->Regs.PC, 0x0066u);
    std::optional<TStopReason> stop = rig.debugger.TakeStop();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->kind, TStopKind::Interrupt);
    EXPECT_TRUE(stop->nmi);
}

// The run stops with PC at done, so the newest trace entry is the nop before it. Counting back
// from it: ld hl,(table), out (0x00),a, xor a at after, and at last - 4 the store. The store's
// bytes are opcode 0x32 and the address 0x9123 low byte first.
TEST(Debugger, TraceKeepsTheLastInstructionsWithLabels) {
    TDebugRig rig;
    rig.debugger.EnableTrace(true);
    rig.debugger.ArmRunToCursor(rig.Label("done"));
    ASSERT_TRUE(rig.RunToStop());
    ASSERT_GE(rig.debugger.TraceCount(), 5u);
    const size_t last = rig.debugger.TraceCount() - 1;
    const TTraceEntry& nop = rig.debugger.TraceAt(last);
    EXPECT_EQ(nop.pc, rig.Label("done") - 1);
    const std::string load = rig.debugger.TraceLine(rig.debugger.TraceAt(last - 1));
    EXPECT_NE(load.find("ld     hl,($"), std::string::npos) << load;
    EXPECT_NE(load.find("HL=1234"), std::string::npos) << load;
    const std::string store = rig.debugger.TraceLine(rig.debugger.TraceAt(last - 4));
    EXPECT_EQ(store.substr(0, 4), FormatText("%04x", rig.Label("store")));
    EXPECT_NE(store.find("store"), std::string::npos) << store;
    EXPECT_NE(store.find("32 23 91"), std::string::npos) << store;
    std::string error;
    // The exported file has one line per trace entry, counted by its newlines.
    ASSERT_TRUE(rig.debugger.ExportTrace(rig.dir.path / "trace.txt", error)) << error;
    const std::string text = rig.dir.Read("trace.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              static_cast<long>(rig.debugger.TraceCount()));
    EXPECT_NE(text.find(store), std::string::npos);
}

// Four running slices execute the done loop many more times than the ring holds. The ring
// therefore stays full, and its newest entry is the jr at done.
TEST(Debugger, TraceRingKeepsOnlyTheNewest) {
    TDebugRig rig;
    rig.debugger.EnableTrace(true);
    rig.board->SetRunState(RunRunning);
    for (int step = 0; step < 4; ++step)
        rig.board->Step(); // the program ends in a loop of jr: far more than the ring holds
    ASSERT_EQ(rig.debugger.TraceCount(), TDebugger::kTraceSize);
    EXPECT_EQ(rig.debugger.TraceAt(TDebugger::kTraceSize - 1).pc, rig.Label("done"));
}

// RamAddress names the byte of main RAM that a CPU access really reaches, for every paging.
TEST(Debugger, RamAddressIsWhereTheAccessLands) {
    // A fixed seed makes the 400 random pagings repeat from run to run.
    TRomBoardRig rig;
    std::mt19937 random(7);
    for (int trial = 0; trial < 400; ++trial) {
        TBoardState state = rig.board->State();
        state.sys_mem_select = static_cast<uint8_t>(random());
        state.sys_alt_write_page = static_cast<uint8_t>(random());
        state.sys_low_page = static_cast<uint8_t>(random() % 16);
        state.sys_vram_location = static_cast<uint16_t>((random() % 8) * 0x2000);
        rig.board->RestoreState(state);
        const uint16_t address = static_cast<uint16_t>(random());
        // Addresses 0x0200-0x07FF are skipped, since writing them has side effects on the board.
        if (address >= 0x0200 && address <= 0x07FF) continue; // the registers' side effects
        SCOPED_TRACE(FormatText("M=%02x A=%02x L=%u V=%04x address %04x", state.sys_mem_select,
                                state.sys_alt_write_page, state.sys_low_page,
                                state.sys_vram_location, address));
        uint8_t* ram = rig.board->MainRam();
        const int32_t write = rig.board->RamAddress(address, true);
        std::vector<uint8_t> before(ram, ram + TVELKBoard::kRamSize);
        // The written byte is XORed with 0xA5 so it always differs from the old one. The index
        // falls back to 0 only to have some byte when the write reaches no RAM.
        rig.board->WriteMem(address, static_cast<uint8_t>(before[write >= 0 ? write : 0] ^ 0xA5));
        // Every changed RAM byte must be the one RamAddress named; if it gave a negative result,
        // any change at all fails.
        for (uint32_t i = 0; i < TVELKBoard::kRamSize; ++i)
            if (ram[i] != before[i]) {
                ASSERT_EQ(static_cast<int32_t>(i), write);
            }
        if (write >= 0) {
            EXPECT_NE(ram[write], before[write]);
        }
        const int32_t read = rig.board->RamAddress(address, false);
        if (read < 0) continue;
        // Flipping the RAM byte directly, then reading through the CPU view and the peek path,
        // shows that both see the byte RamAddress names.
        ram[read] ^= 0x3C;
        EXPECT_EQ(rig.board->ReadMem(address), ram[read]);
        EXPECT_EQ(rig.board->PeekMemory(address), ram[read]);
    }
}

} // namespace

namespace {

// Run Back goes to the last place where the engine would have stopped: a breakpoint whose
// condition held, or a watchpoint's access; the search counts no hits.
TEST(DebuggerRunBack, FindsTheLastConditionalHitAndWatchpointAccess) {
    // Rewind recording must be on before stepping, so that RunBack has history to search.
    TEmulatorRig rig(kCountingRom); // inc (hl) over 0x4000-0x40ff, 27 cycles a pass
    rig.Start();
    TDebugger debugger(*rig.board);
    rig.emulator->SetRewindRecording(true);
    for (int step = 0; step < 150; ++step)
        rig.emulator->Step();
    const uint64_t now = rig.board->CyclesRun();
    std::string error;
    std::optional<int> id = debugger.AddBreakpoint(0x0003, "L == 0x10 && (HL) == 7", 0, error);
    ASSERT_TRUE(id) << error;
    ASSERT_TRUE(rig.emulator->RunBack());
    const uint64_t hit = rig.board->CyclesRun();
    EXPECT_EQ(rig.board->Regs.PC, 0x0003u);
    EXPECT_EQ(rig.board->Regs.HL, 0x4010u);
    EXPECT_EQ(rig.board->PeekMemory(0x4010), 7);
    EXPECT_LT(hit, now);
    ASSERT_TRUE(rig.emulator->RunBack());
    // Each byte rises by 1 every 256 passes of 27 cycles, so the byte at 0x4010 was last 7 about
    // 256 × 256 × 27 = 1,769,472 cycles earlier.
    EXPECT_EQ(rig.board->CyclesRun(), hit - 256 * 256 * 27);
    // Searching back neither counts hits nor records a stop.
    EXPECT_EQ(debugger.Breakpoints()[0].hits, 0u);
    EXPECT_FALSE(debugger.LastStop());

    debugger.RemoveBreakpoint(*id);
    ASSERT_TRUE(debugger.AddWatchpoint(TWatchSpace::Cpu, 0x4020, 0x4020, false, true, error));
    const uint64_t before = rig.board->CyclesRun();
    ASSERT_TRUE(rig.emulator->RunBack());
    // The watch stops after the inc (hl) that wrote 0x4020, with PC on the next instruction and HL
    // still 0x4020. It lies within one sweep of 256 passes before the start.
    EXPECT_EQ(rig.board->Regs.PC, 0x0004u); // after the inc (hl) that wrote it
    EXPECT_EQ(rig.board->Regs.HL, 0x4020u);
    EXPECT_LT(rig.board->CyclesRun(), before);
    EXPECT_GT(rig.board->CyclesRun() + 256 * 27, before);
    // The engine still stops going forward.
    rig.board->SetRunState(RunRunning);
    // The same watchpoint fires on the next forward slice, and no message box is opened.
    rig.emulator->Step();
    EXPECT_EQ(rig.board->RequestedState(), RunBreakpoint);
    EXPECT_TRUE(rig.dialogs.boxes.empty());
}

} // namespace
