// Status polls: the board lets the rounds of the loop IN A,(07h) / RRCA / JR back go by at once.
// Whatever the slice and wherever an interrupt falls, a run in whole steps must end its steps
// where a run of every instruction does and leave the machine at every step's end as a run of
// single instructions leaves it there, and an attached debugger must still hear every
// instruction. The program (roms/status_poll.asm) waits for frame after frame in that loop, from
// the boot ROM and from RAM, with the timer and a raster line interrupting it and writing down
// what they interrupted.
#include "board/DebugHooks.h"
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> StatusPollRom() {
    std::ifstream in(std::string(VELK_TEST_ROM_DIR) + "/status_poll.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Boards that start alike: R's value at reset comes from the seed.
TBoardServices Seeded() {
    TBoardServices services;
    services.seed = 1;
    return services;
}

// Four frames and a bit: two rounds of the main loop, each waiting for two frames.
constexpr uint64_t kRunCycles = 1300000;

// The CPU's registers and the devices' counters at an instruction boundary.
std::vector<uint64_t> Snapshot(const TVELKBoard& b) {
    const z80regs& r = b.Regs;
    return {r.PC,
            r.SP,
            r.AF,
            r.BC,
            r.DE,
            r.HL,
            r.IX,
            r.IY,
            r.AltAF,
            r.AltBC,
            r.AltDE,
            r.AltHL,
            r.IFF1,
            r.IFF2,
            r.R,
            r.RBit7,
            b.CyclesRun(),
            static_cast<uint64_t>(b.video->State().currentLine),
            static_cast<uint64_t>(b.video->State().cycleAcc),
            b.video->State().rasterFlag,
            b.timer->State().counter,
            b.timer->State().prescaler,
            b.timer->State().irqFlag,
            b.State().audioCycleAcc,
            b.State().irqPending};
}

// Single-steps the board until it has run `cycles` cycles; returns the instructions run.
uint64_t SingleStepTo(TVELKBoard& b, uint64_t cycles) {
    uint64_t instructions = 0;
    while (b.CyclesRun() < cycles) {
        b.SetRunState(RunSingleStep);
        b.Step();
        ++instructions;
    }
    return instructions;
}

void ExpectSameMachine(const TVELKBoard& whole, const TVELKBoard& single) {
    EXPECT_EQ(Snapshot(whole), Snapshot(single));
    EXPECT_TRUE(whole.video->State() == single.video->State());
    size_t differences = 0, first = 0;
    for (size_t i = 0; i < TVELKBoard::kRamSize; ++i) {
        if (whole.MainRam()[i] == single.MainRam()[i]) continue;
        if (differences++ == 0) first = i;
    }
    EXPECT_EQ(differences, 0u) << "first at 0x" << std::hex << first;
}

TEST(StatusPoll, WholeStepsLeaveTheStateOfSingleInstructions) {
    const std::vector<uint8_t> rom = StatusPollRom();
    ASSERT_FALSE(rom.empty()) << "status_poll.bin was not built";
    // Slices that end the step at every place of the loop's rounds.
    for (int32_t slice : {TVELKBoard::kSliceCycles, 30011, 1031, 97, 26}) {
        SCOPED_TRACE("slice " + std::to_string(slice));
        // Whole steps, whole steps of every instruction (they end where the first must) and
        // single instructions.
        TRomBoardRig whole(rom, Seeded()), every(rom, Seeded()), single(rom, Seeded());
        whole.board->sliceCycles = slice;
        every.board->sliceCycles = slice;
        every.board->RunEveryInstruction(true);
        while (whole.board->CyclesRun() < kRunCycles) {
            whole.board->Step();
            every.board->Step();
            const uint64_t end = whole.board->CyclesRun();
            ASSERT_EQ(every.board->CyclesRun(), end) << "the steps end elsewhere";
            SingleStepTo(*single.board, end);
            ASSERT_EQ(single.board->CyclesRun(), end) << "the runs left the same path";
            ASSERT_EQ(Snapshot(*whole.board), Snapshot(*single.board)) << "at cycle " << end;
        }
        ExpectSameMachine(*whole.board, *single.board);
        // The program ran as meant: frames went by and interrupts came.
        EXPECT_GE(whole.board->Regs.BC & 0xFFFF, 2u);
        EXPECT_NE(whole.board->MainRam()[0x4000 + 3 * 20], 0);
    }
}

// Counts what an attached debugger hears.
struct TCountingHooks : TDebugHooks {
    void AfterInstruction() override { ++instructions; }
    void InterruptTaken(bool) override {}
    void MemoryAccess(uint16_t, int32_t, uint8_t, bool) override {}
    void PortAccess(uint16_t, uint8_t, bool) override {}
    void StepBegins() override {}
    void SetReplaying(bool) override {}
    uint64_t instructions = 0;
};

TEST(StatusPoll, AttachedDebuggerHearsEveryInstruction) {
    const std::vector<uint8_t> rom = StatusPollRom();
    ASSERT_FALSE(rom.empty()) << "status_poll.bin was not built";
    TRomBoardRig whole(rom, Seeded()), single(rom, Seeded());
    TCountingHooks hooks;
    whole.board->AttachDebugger(&hooks, false, false);
    while (whole.board->CyclesRun() < kRunCycles)
        whole.board->Step();
    const uint64_t instructions = SingleStepTo(*single.board, whole.board->CyclesRun());
    EXPECT_EQ(hooks.instructions, instructions);
    ExpectSameMachine(*whole.board, *single.board);
}

} // namespace
