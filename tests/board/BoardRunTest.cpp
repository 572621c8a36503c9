// Tests of the board's interrupts and run control: the interrupt request rule and its sources,
// the interrupt poll and the NMI, the per-instruction tick (sound blocks, cycle counts,
// breakpoint), the run states of a step, and what a step asks of the debugger.
#include "audio/PacedAudioOutput.h"
#include "board/FakeHost.h"
#include "tests/base/EditState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A bare board built from a boot ROM image; Step() is the board's own.
struct TBoardRig : TRomBoardRig {
    explicit TBoardRig(const std::vector<uint8_t>& romImage = {0x00}) : TRomBoardRig(romImage) {
        SpeedCycleCount = 0;
    }
    ~TBoardRig() { SpeedCycleCount = 0; }
    void Step() const { board->Step(); }
    // Runs one instruction.
    void StepOne() const {
        board->SetRunState(RunSingleStep);
        Step();
    }
    uint16_t StackWord() const {
        uint16_t sp = uint16_t(board->Regs.SP);
        return uint16_t(board->ReadMem(sp) | board->ReadMem(uint16_t(sp + 1)) << 8);
    }
};

// The program around the board, with a main window and a debugger, in a folder of its own and
// with no thread: what a step shows in the windows. Step() is the program's.
struct TProgramRig : TEmulatorRig {
    explicit TProgramRig(const std::vector<uint8_t>& romImage = {0x00}) : TEmulatorRig(romImage) {
        Start();
        SpeedCycleCount = 0;
    }
    ~TProgramRig() { SpeedCycleCount = 0; }
    void Step() const { emulator->Step(); }
    void StepOne() const {
        board->SetRunState(RunSingleStep);
        Step();
    }
};

// ---- Interrupt request rule ----------------------------------------------------------------

enum TSource : unsigned {
    Keyboard = 1,
    Mouse = 2,
    Timer = 4,
    Sound = 8,         // an end flag set, and a sound block completes on this instruction
    Raster = 16,       // the video chip requests (flag and enable)
    SoundLater = 32,   // end flags set, but no sound block completes on this instruction
    SoundPlaying = 64, // only the playing bits, and a sound block completes
    RasterFlag = 128,  // the raster flag without its enable: no request from the chip
};

// The sound unit's status as if its channels had played that far.
void SetSoundStatus(TVELKBoard& b, uint8_t status) {
    EditState(*b.audio, [status](TVELKAudioSystem::TState& s) { s.status = status; });
}

void Raise(TVELKBoard& b, unsigned sources) {
    if (sources & Keyboard) b.keyboard->PutByte(0x1C);
    if (sources & Mouse) b.mouse->PutByte(0x08);
    if (sources & Timer) EditState(*b.timer, [](TVELKTimer::TState& s) { s.irqFlag = true; });
    if (sources & Sound) {
        SetSoundStatus(b, 0x10);
        EditState(b, [&](TBoardState& s) { s.audioCycleAcc = 9996; }); // a NOP completes the block
    }
    if (sources & SoundLater) SetSoundStatus(b, 0xF0);
    if (sources & SoundPlaying) {
        SetSoundStatus(b, 0x0F);
        EditState(b, [&](TBoardState& s) { s.audioCycleAcc = 9996; });
    }
    if (sources & (Raster | RasterFlag)) {
        // The flag as the chip raises it: target line 1, one line ended.
        b.video->WriteRegister(0x205, 0x01);
        b.video->Advance(TVELKVideo::kCyclesPerLine);
    }
    if (sources & Raster) b.video->WriteRegister(0x204, 0x02); // the enable
}

struct TRequestCase {
    const char* name;
    uint8_t enable; // sys_irq_enable
    unsigned sources;
    bool request;
};

const TRequestCase kRequestCases[] = {
    {"NothingAllEnabled", 0x8F, 0, false},
    {"KeyboardEnabled", 0x81, Keyboard, true},
    {"KeyboardNoMaster", 0x01, Keyboard, false},
    {"KeyboardNotEnabled", 0x8E, Keyboard, false},
    {"MouseEnabled", 0x82, Mouse, true},
    {"MouseNotEnabled", 0x8D, Mouse, false},
    {"TimerEnabled", 0x84, Timer, true},
    {"TimerNoMaster", 0x04, Timer, false},
    {"TimerNotEnabled", 0x8B, Timer, false},
    {"SoundEnabled", 0x88, Sound, true},
    {"SoundNoMaster", 0x08, Sound, false},
    {"SoundNotEnabled", 0x87, Sound, false},
    {"SoundEndFlagsBetweenBlocks", 0x8F, SoundLater, false},
    {"SoundPlayingBitsOnly", 0x8F, SoundPlaying, false},
    {"RasterMasterOnly", 0x80, Raster, true},
    {"RasterAllEnabled", 0x8F, Raster, true},
    {"RasterNoMaster", 0x0F, Raster, false},
    {"RasterFlagWithoutEnable", 0x8F, RasterFlag, false},
    {"MasterOnlyIgnoresOtherSources", 0x80, Keyboard | Mouse | Timer | Sound, false},
    {"Bits4To6HaveNoFunction", 0xF0, Keyboard | Mouse | Timer | Sound, false},
    {"EnabledSourceAmongOthers", 0x84, Keyboard | Mouse | Timer | Sound, true},
};

class BoardInterruptRequest : public ::testing::TestWithParam<TRequestCase> {};

TEST_P(BoardInterruptRequest, FollowsTheEnableRegister) {
    const TRequestCase& c = GetParam();
    {
        SCOPED_TRACE("interrupts disabled: the request is only recorded");
        TBoardRig rig;
        TVELKBoard& b = *rig.board;
        b.Regs.IM = 1;
        b.OutPort(0x01, c.enable);
        Raise(b, c.sources);
        rig.StepOne();
        EXPECT_EQ(b.State().irqPending, c.request);
        EXPECT_EQ(b.Regs.PC, 0x0001u);
    }
    {
        SCOPED_TRACE("interrupts enabled, mode 1");
        TBoardRig rig;
        TVELKBoard& b = *rig.board;
        b.Regs.IM = 1;
        b.Regs.IFF1 = b.Regs.IFF2 = 1;
        b.OutPort(0x01, c.enable);
        Raise(b, c.sources);
        rig.StepOne();
        if (c.request) {
            EXPECT_EQ(b.Regs.PC, 0x0038u);
            EXPECT_EQ(b.Regs.SP, 0xEFFEu);
            EXPECT_EQ(rig.StackWord(), 0x0001);
            EXPECT_EQ(b.Regs.IFF1, 0u);
            EXPECT_FALSE(b.State().irqPending);
        } else {
            EXPECT_EQ(b.Regs.PC, 0x0001u);
            EXPECT_EQ(b.Regs.SP, 0xF000u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BoardRun, BoardInterruptRequest, ::testing::ValuesIn(kRequestCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BoardInterrupts, TimerFlagShowsWithoutMasterAndInterruptsOnceEnabled) {
    TBoardRig rig; // NOPs
    TVELKBoard& b = *rig.board;
    b.Regs.IM = 1;
    b.Regs.IFF1 = b.Regs.IFF2 = 1;
    b.OutPort(0x01, 0x04);
    b.OutPort(0x07, 0xFF); // an overflow every 256 cycles
    for (int i = 0; i < 63; ++i)
        rig.StepOne();
    EXPECT_EQ(b.InPort(0x01) & 0x04, 0x00);
    rig.StepOne(); // the 64th NOP completes 256 cycles
    EXPECT_EQ(b.InPort(0x01) & 0x04, 0x04);
    EXPECT_FALSE(b.State().irqPending);
    EXPECT_EQ(b.Regs.PC, 64u);
    b.OutPort(0x01, 0x84);
    rig.StepOne();
    EXPECT_EQ(b.Regs.PC, 0x0038u);
    EXPECT_EQ(rig.StackWord(), 65);
}

TEST(BoardInterrupts, RequestWaitsForEI) {
    TBoardRig rig({0x00, 0x00, 0xFB, 0x00, 0x00}); // NOP, NOP, EI, NOP, NOP
    TVELKBoard& b = *rig.board;
    b.Regs.IM = 1;
    b.OutPort(0x01, 0x81);
    b.keyboard->PutByte(0x1C);
    rig.StepOne();
    EXPECT_TRUE(b.State().irqPending);
    EXPECT_EQ(b.Regs.PC, 1u);
    rig.StepOne();
    EXPECT_TRUE(b.State().irqPending);
    EXPECT_EQ(b.Regs.PC, 2u);
    rig.StepOne(); // EI and the NOP after it, then the interrupt
    EXPECT_EQ(b.Regs.PC, 0x0038u);
    EXPECT_EQ(rig.StackWord(), 0x0004);
    EXPECT_EQ(b.Regs.IFF1, 0u);
}

struct TQueueCase {
    const char* name;
    uint8_t enable; // sys_irq_enable
    uint8_t port;   // the device's data port
    uint8_t ack;    // its acknowledge bit
    bool mouse;
};

const TQueueCase kQueueCases[] = {
    {"Keyboard", 0x81, 0x02, 0x01, false},
    {"Mouse", 0x82, 0x03, 0x02, true},
};

class BoardQueueRequest : public ::testing::TestWithParam<TQueueCase> {};

// The request lasts while the device's queue holds bytes; acknowledging it changes nothing.
TEST_P(BoardQueueRequest, LastsUntilTheQueueIsRead) {
    const TQueueCase& c = GetParam();
    // LD A,ack; OUT (2),A; IN A,(port); IN A,(port)
    TBoardRig rig({0x3E, c.ack, 0xD3, 0x02, 0xDB, c.port, 0xDB, c.port});
    TVELKBoard& b = *rig.board;
    b.OutPort(0x01, c.enable);
    TVELKPS2Device& device = c.mouse ? static_cast<TVELKPS2Device&>(*b.mouse)
                                     : static_cast<TVELKPS2Device&>(*b.keyboard);
    device.PutByte(0x1C);
    device.PutByte(0x2A);
    rig.StepOne();
    EXPECT_TRUE(b.State().irqPending);
    rig.StepOne();
    EXPECT_TRUE(b.State().irqPending);
    rig.StepOne();
    EXPECT_EQ(b.Regs.AF >> 8, 0x1Cu);
    EXPECT_TRUE(b.State().irqPending);
    rig.StepOne();
    EXPECT_EQ(b.Regs.AF >> 8, 0x2Au);
    EXPECT_FALSE(b.State().irqPending);
}

INSTANTIATE_TEST_SUITE_P(BoardRun, BoardQueueRequest, ::testing::ValuesIn(kQueueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BoardInterrupts, RequestFallsWhenMasterIsCleared) {
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    b.OutPort(0x01, 0x84);
    EditState(*b.timer, [](TVELKTimer::TState& s) { s.irqFlag = true; });
    rig.StepOne();
    EXPECT_TRUE(b.State().irqPending);
    b.OutPort(0x01, 0x04);
    rig.StepOne();
    EXPECT_FALSE(b.State().irqPending);
    b.OutPort(0x01, 0x84);
    b.OutPort(0x02, 0x04);
    rig.StepOne();
    EXPECT_FALSE(b.State().irqPending);
}

// ---- Interrupt poll -------------------------------------------------------------------------

struct TPollCase {
    bool nmi, irq, iff1;
    int32_t result;
    bool nmiAfter, irqAfter;
};

const TPollCase kPollCases[] = {
    {false, false, false, -1, false, false}, {false, false, true, -1, false, false},
    {false, true, false, -1, false, true},   {false, true, true, 1, false, false},
    {true, false, false, -2, false, false},  {true, false, true, -2, false, false},
    {true, true, true, -2, false, true},     {true, true, false, -2, false, true},
};

class BoardPollInterrupt : public ::testing::TestWithParam<TPollCase> {};

TEST_P(BoardPollInterrupt, NamesTheInterrupt) {
    const TPollCase& c = GetParam();
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    EditState(b, [&](TBoardState& s) { s.nmiPending = c.nmi; });
    EditState(b, [&](TBoardState& s) { s.irqPending = c.irq; });
    b.Regs.IFF1 = c.iff1;
    EXPECT_EQ(b.PollInterrupt(), c.result);
    EXPECT_EQ(b.State().nmiPending, c.nmiAfter);
    EXPECT_EQ(b.State().irqPending, c.irqAfter);
}

INSTANTIATE_TEST_SUITE_P(BoardRun, BoardPollInterrupt, ::testing::ValuesIn(kPollCases),
                         [](const auto& info) {
                             const TPollCase& c = info.param;
                             return std::string(c.nmi ? "Nmi" : "NoNmi") +
                                    (c.irq ? "Irq" : "NoIrq") + (c.iff1 ? "Enabled" : "Disabled");
                         });

// ---- NMI ----------------------------------------------------------------------------------

std::vector<uint8_t> NopsWithHaltAt66() {
    std::vector<uint8_t> rom(0x100, 0x00);
    rom[0x66] = 0x76; // HALT
    return rom;
}

TEST(BoardNmi, TakenAfterTheNextInstructionWhateverTheEnables) {
    TBoardRig rig(NopsWithHaltAt66());
    TVELKBoard& b = *rig.board;
    b.Regs.IFF2 = 1; // IFF1 clear: maskable interrupts disabled
    ASSERT_EQ(b.State().sys_irq_enable, 0);
    EditState(b, [&](TBoardState& s) { s.nmiPending = true; });
    rig.StepOne();
    EXPECT_EQ(b.Regs.PC, 0x0066u);
    EXPECT_EQ(rig.StackWord(), 0x0001);
    EXPECT_EQ(b.Regs.IFF1, 0u);
    EXPECT_EQ(b.Regs.IFF2, 1u);
    EXPECT_FALSE(b.State().nmiPending);
}

TEST(BoardNmi, RequestedWhileStoppedWaitsForTheFirstInstruction) {
    TBoardRig rig(NopsWithHaltAt66());
    TVELKBoard& b = *rig.board;
    b.SetRunState(RunStopped);
    rig.Step();
    EditState(b, [&](TBoardState& s) { s.nmiPending = true; });
    for (int i = 0; i < 3; ++i)
        rig.Step();
    EXPECT_EQ(b.Regs.PC, 0x0000u);
    EXPECT_TRUE(b.State().nmiPending);
    EXPECT_EQ(SpeedCycleCount, 0u);
    b.SetRunState(RunRunning);
    rig.Step(); // the first NOP, the NMI, then the HALT at 0x0066 ends the slice
    EXPECT_FALSE(b.State().nmiPending);
    EXPECT_EQ(b.Regs.PC, 0x0066u);
    EXPECT_EQ(b.Regs.Halted, 1u);
    EXPECT_EQ(rig.StackWord(), 0x0001);
}

// ---- Sound blocks ---------------------------------------------------------------------------

// 4-cycle NOPs: the sound unit is advanced on every 2500th instruction, and a set end flag is a
// request on exactly those instructions.
TEST(BoardTick, SoundBlockEvery2500Nops) {
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    b.Regs.PC = 0x8000; // RAM, cleared to NOPs
    b.OutPort(0x01, 0x88);
    SetSoundStatus(b, 0x10);
    std::vector<int> requests;
    for (int i = 1; i <= 7600; ++i) {
        rig.StepOne();
        if (b.State().irqPending) requests.push_back(i);
        if (i % 2500 == 0 || i == 7600) {
            EXPECT_EQ(b.State().audioCycleAcc, 4u * (i % 2500)) << "after NOP " << i;
        }
    }
    EXPECT_EQ(requests, (std::vector<int>{2500, 5000, 7500}));
    EXPECT_EQ(b.Regs.PC, 0x8000u + 7600);
}

struct TBlockCase {
    const char* name;
    std::vector<int32_t> ticks;
    std::vector<uint32_t> accumulated; // audioCycleAcc after each tick
    std::vector<bool> requests;        // sound request after each tick
};

const TBlockCase kBlockCases[] = {
    {"JustBelow", {9999, 1}, {9999, 0}, {false, true}},
    {"Exactly", {10000, 10000}, {0, 0}, {true, true}},
    {"OneBlockPerTick", {25000, 4, 4}, {15000, 5004, 5008}, {true, true, false}},
    {"RemainderCarries", {3, 20000, 0}, {3, 10003, 3}, {false, true, true}},
    {"ZeroCycles", {0, 0}, {0, 0}, {false, false}},
};

class BoardSoundBlocks : public ::testing::TestWithParam<TBlockCase> {};

TEST_P(BoardSoundBlocks, OneBlockOf10000AtATime) {
    const TBlockCase& c = GetParam();
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    b.OutPort(0x01, 0x88);
    SetSoundStatus(b, 0x80);
    for (size_t i = 0; i < c.ticks.size(); ++i) {
        SCOPED_TRACE("tick " + std::to_string(i));
        EXPECT_EQ(b.Tick(c.ticks[i]), bool(c.requests[i]));
        EXPECT_EQ(b.State().audioCycleAcc, c.accumulated[i]);
        EXPECT_EQ(b.State().irqPending, bool(c.requests[i]));
    }
}

INSTANTIATE_TEST_SUITE_P(BoardRun, BoardSoundBlocks, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The sound output at the pace of emulated time; a base, so that it is there before the board.
struct TPacedOutputHolder {
    TPacedAudioOutput output{TVELKBoard::kSliceCycles, 720};
};

// A board whose sound plays at the pace of emulated time, with channel 0 playing a run.
struct TSoundingRig : TPacedOutputHolder, TRomBoardRig {
    explicit TSoundingRig(const std::vector<uint8_t>& rom) : TRomBoardRig(rom, Services(output)) {
        board->OutPort(0x0011, 0x40); // 64 words
        board->OutPort(0x0212, 0x00); // the fastest rate
        board->OutPort(0x0013, 0x40); // full volume
        board->OutPort(0x0008, 0x01); // start
    }
    static TBoardServices Services(TPacedAudioOutput& output) {
        TBoardServices services;
        services.audioOutput = &output;
        return services;
    }
    // What the sound unit holds and has queued.
    std::vector<uint32_t> Sound() {
        std::vector<uint32_t> values{board->audio->ReadStatus(), output.QueuedBytes(0)};
        for (const TVELKAudioSystem::TChannel& channel : board->audio->State().channels)
            values.push_back(channel.position);
        return values;
    }
};

// HALT hands the rest of the slice to one tick. That tick runs one sound block, as every tick
// does, and the next step's first tick the next one; a stopped machine runs none.
TEST(BoardTick, HaltedStepsRunOneSoundBlockEachAndStoppedStepsNone) {
    TSoundingRig rig({0x76}); // HALT
    TVELKBoard& b = *rig.board;
    for (uint64_t n = 1; n <= 3; ++n) {
        b.Step();
        EXPECT_EQ(b.State().audioCycleAcc, b.CyclesRun() - n * 10000) << "after step " << n;
    }
    EXPECT_EQ(b.State().audioCycleAcc, 877500u);
    b.SetRunState(RunStopped);
    const uint32_t owed = b.State().audioCycleAcc;
    const std::vector<uint32_t> sound = rig.Sound();
    for (int i = 0; i < 3; ++i)
        b.Step();
    EXPECT_EQ(b.State().audioCycleAcc, owed);
    EXPECT_EQ(rig.Sound(), sound) << "the sound unit changed while the machine was stopped";
}

// An OUT that enables the sound interrupt while a block is owed: the block runs after the OUT
// with its request, so the interrupt comes at once.
TEST(BoardTick, OwedSoundBlockRequestsRightAfterAnOut) {
    // im 1; ld a,0x88; ei; nop; out (0x01),a; nop; nop
    std::vector<uint8_t> rom{0xED, 0x56, 0x3E, 0x88, 0xFB, 0x00, 0xD3, 0x01, 0x00, 0x00};
    rom.resize(0x39, 0x00);
    rom[0x38] = 0x76; // HALT
    TRomBoardRig rig(rom);
    TVELKBoard& b = *rig.board;
    for (int i = 0; i < 3; ++i) { // im; ld; ei with the nop after it
        b.SetRunState(RunSingleStep);
        b.Step();
    }
    ASSERT_EQ(b.Regs.PC, 6u);
    EditState(b, [](TBoardState& s) { s.audioCycleAcc = 15000; });
    SetSoundStatus(b, 0x80);
    b.SetRunState(RunSingleStep);
    b.Step();
    EXPECT_EQ(b.Regs.PC, 0x38u) << "the owed block's request was lost";
    EXPECT_EQ(b.ReadMem(static_cast<uint16_t>(b.Regs.SP)), 0x08);
}

// ---- Cycle counts ---------------------------------------------------------------------------

TEST(BoardTick, CycleCountsAddEachInstruction) {
    // LD BC,nn (10); NOP (4); INC HL (6); LD A,(nn) (13); LD IX,nn (14); PUSH BC (11);
    // JP 0 (10)
    TBoardRig rig({0x01, 0x34, 0x12, 0x00, 0x23, 0x3A, 0x00, 0x80, 0xDD, 0x21, 0x00, 0x00, 0xC5,
                   0xC3, 0x00, 0x00});
    TVELKBoard& b = *rig.board;
    const uint32_t costs[] = {10, 4, 6, 13, 14, 11, 10};
    uint32_t speed = 0;
    uint64_t run = b.State().cyclesRun;
    for (uint32_t cost : costs) {
        rig.StepOne();
        speed += cost;
        run += cost;
        EXPECT_EQ(SpeedCycleCount, speed);
        EXPECT_EQ(b.State().cyclesRun, run);
    }
    EXPECT_EQ(b.Regs.PC, 0u);
    SpeedCycleCount = 5; // the debugger clears it; Tick only adds
    rig.StepOne();
    EXPECT_EQ(SpeedCycleCount, 15u);
}

struct TSliceCase {
    const char* name;
    std::vector<uint8_t> loop; // ends with JP 0
    uint32_t cycles;           // one running step
};

const TSliceCase kSliceCases[] = {
    // 22 cycles a turn: 13750 turns end exactly on the budget.
    {"EndsOnTheBudget", {0x00, 0x00, 0x00, 0xC3, 0x00, 0x00}, 302500},
    // 14 a turn: 302498 after 21607 turns, then one more NOP.
    {"NopOvershoots", {0x00, 0xC3, 0x00, 0x00}, 302502},
    // 23 a turn: 302496 after 13152 turns, then LD A,(nn).
    {"LoadOvershoots", {0x3A, 0x00, 0x80, 0xC3, 0x00, 0x00}, 302509},
};

class BoardSlice : public ::testing::TestWithParam<TSliceCase> {};

TEST_P(BoardSlice, RunningStepSpendsTheBudgetPlusOvershoot) {
    TBoardRig rig(GetParam().loop);
    TVELKBoard& b = *rig.board;
    ASSERT_EQ(b.State().currentState, RunRunning);
    uint64_t run = b.State().cyclesRun;
    rig.Step();
    EXPECT_EQ(SpeedCycleCount, GetParam().cycles);
    EXPECT_EQ(b.State().cyclesRun - run, GetParam().cycles);
    // The slice's period is the budget / 16, added to the overshoot left in the count.
    EXPECT_EQ(b.CyclePeriod, 18906);
    EXPECT_EQ(b.CycleCount, 302500 - int32_t(GetParam().cycles) + 18906);
    // The next slice starts where this one stopped, with a full budget again.
    rig.Step();
    uint32_t second = SpeedCycleCount - GetParam().cycles;
    EXPECT_GE(second, 302500u);
    EXPECT_LT(second, 302500u + 13);
    EXPECT_EQ(b.State().requestedState, RunRunning);
}

INSTANTIATE_TEST_SUITE_P(BoardRun, BoardSlice, ::testing::ValuesIn(kSliceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Breakpoint -----------------------------------------------------------------------------

TEST(BoardBreakpoint, StopsInFrontOfTheInstruction) {
    std::vector<uint8_t> rom(0x104, 0x00); // NOPs up to 0x00FF
    rom[0x100] = 0x3E;                     // LD A,0x55
    rom[0x101] = 0x55;
    rom[0x102] = 0x18; // JR $
    rom[0x103] = 0xFE;
    TProgramRig rig(rom);
    TVELKBoard& b = *rig.board;
    rig.debugger.runningMode = true;
    BreakpointAddress = 0x0100;

    rig.Step();
    EXPECT_EQ(b.Regs.PC, 0x0100u);
    EXPECT_EQ(b.Regs.AF >> 8, 0x00u);
    EXPECT_EQ(SpeedCycleCount, 256u * 4);
    EXPECT_EQ(b.State().requestedState, RunBreakpoint);
    EXPECT_EQ(rig.window.screenRepaints, 1);
    EXPECT_EQ(rig.debugger.runStopPresses, 0);

    rig.Step(); // to the breakpoint state: nothing runs
    EXPECT_EQ(b.State().currentState, RunBreakpoint);
    EXPECT_EQ(b.State().requestedState, RunStopped);
    EXPECT_EQ(rig.debugger.runStopPresses, 0);

    rig.Step(); // stopped: the debugger leaves its running mode
    EXPECT_EQ(b.State().currentState, RunStopped);
    EXPECT_EQ(rig.debugger.runStopPresses, 1);
    EXPECT_FALSE(rig.debugger.runningMode);

    for (int i = 0; i < 3; ++i)
        rig.Step();
    EXPECT_EQ(b.State().currentState, RunStopped);
    EXPECT_EQ(rig.debugger.runStopPresses, 1);
    EXPECT_EQ(b.Regs.PC, 0x0100u);
    EXPECT_EQ(SpeedCycleCount, 256u * 4);
    EXPECT_EQ(rig.window.screenRepaints, 1);
}

TEST(BoardBreakpoint, SingleStepOntoTheBreakpoint) {
    TProgramRig rig;
    TVELKBoard& b = *rig.board;
    BreakpointAddress = 0x0001;
    rig.StepOne();
    EXPECT_EQ(b.Regs.PC, 1u);
    EXPECT_EQ(b.State().requestedState, RunBreakpoint);
    EXPECT_EQ(rig.window.screenRepaints, 1);
}

struct TBreakCase {
    const char* name;
    int32_t address;
    bool stops;
    uint32_t pc;     // where a stop leaves the PC
    uint32_t cycles; // cycles run by the step
};

// JP 0xFFFF at 0x0000 and a NOP at 0xFFFF: the PC after each instruction is 0xFFFF, then 0x0000.
// Without a stop a slice ends on a JP: 302498 cycles after 21607 turns, then 10 more.
const TBreakCase kBreakCases[] = {
    {"None", -1, false, 0, 302508},
    {"StartValue", 0x10000, false, 0, 302508},
    {"BeyondTheAddressSpace", 0x1FFFF, false, 0, 302508},
    {"AtFFFF", 0xFFFF, true, 0xFFFF, 10},
    {"AtTheStartingPcRunsOnceRound", 0x0000, true, 0x0000, 14},
};

class BoardBreakpointMatch : public ::testing::TestWithParam<TBreakCase> {};

TEST_P(BoardBreakpointMatch, ComparesTheZeroExtendedPc) {
    const TBreakCase& c = GetParam();
    TProgramRig rig({0xC3, 0xFF, 0xFF});
    TVELKBoard& b = *rig.board;
    BreakpointAddress = c.address;
    rig.Step();
    EXPECT_EQ(SpeedCycleCount, c.cycles);
    EXPECT_EQ(b.State().requestedState, c.stops ? RunBreakpoint : RunRunning);
    EXPECT_EQ(rig.window.screenRepaints, c.stops ? 1 : 0);
    if (c.stops) {
        EXPECT_EQ(b.Regs.PC, c.pc);
    }
}

INSTANTIATE_TEST_SUITE_P(BoardRun, BoardBreakpointMatch, ::testing::ValuesIn(kBreakCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Run states ---------------------------------------------------------------------------

struct TStateCase {
    const char* name;
    TRunState state;
    uint32_t cycles;            // run by the first step
    TRunState requestedAfter;   // after the first step
    TRunState currentAfterNext; // after a second step
};

// NOP; JP 0 in ROM: 14 cycles a turn.
const TStateCase kStateCases[] = {
    {"Running", RunRunning, 302502, RunRunning, RunRunning},
    {"SingleStep", RunSingleStep, 4, RunStopped, RunStopped},
    {"Stopped", RunStopped, 0, RunStopped, RunStopped},
    {"Breakpoint", RunBreakpoint, 0, RunStopped, RunStopped},
    {"State1", TRunState(1), 0, RunStopped, RunStopped},
    {"State3", TRunState(3), 0, RunStopped, RunStopped},
    {"State6", TRunState(6), 0, RunStopped, RunStopped},
    {"State7", TRunState(7), 0, RunStopped, RunStopped},
    {"State99", TRunState(99), 0, RunStopped, RunStopped},
    {"StateMinus1", TRunState(-1), 0, RunStopped, RunStopped},
};

class BoardRunState : public ::testing::TestWithParam<TStateCase> {};

TEST_P(BoardRunState, StepDoesItsWork) {
    const TStateCase& c = GetParam();
    TBoardRig rig({0x00, 0xC3, 0x00, 0x00});
    TVELKBoard& b = *rig.board;
    b.SetRunState(c.state);
    rig.Step();
    EXPECT_EQ(SpeedCycleCount, c.cycles);
    EXPECT_EQ(b.State().requestedState, c.requestedAfter);
    if (c.state == RunSingleStep) {
        // A budget and period of 2: the 4-cycle NOP leaves 2 - 4 + 2.
        EXPECT_EQ(b.Regs.PC, 1u);
        EXPECT_EQ(b.CyclePeriod, 2);
        EXPECT_EQ(b.CycleCount, 0);
    }
    rig.Step();
    EXPECT_EQ(b.State().currentState, c.currentAfterNext);
    if (c.state == RunRunning) {
        EXPECT_GE(SpeedCycleCount, c.cycles + 302500);
    } else {
        EXPECT_EQ(SpeedCycleCount, c.cycles);
    }
}

INSTANTIATE_TEST_SUITE_P(BoardRun, BoardRunState, ::testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.name); });

class BoardSetRunState : public ::testing::TestWithParam<int32_t> {};

// A request other than running ends the slice in progress after its current instruction.
TEST_P(BoardSetRunState, EndsTheSliceUnlessRunning) {
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    b.CycleCount = 1234;
    b.SetRunState(TRunState(GetParam()));
    EXPECT_EQ(b.State().requestedState, GetParam());
    EXPECT_EQ(b.CycleCount, GetParam() == RunRunning ? 1234 : 0);
}

INSTANTIATE_TEST_SUITE_P(BoardRun, BoardSetRunState, ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7));

// ---- The debugger -------------------------------------------------------------------------

struct TRefreshCase {
    const char* name;
    bool visible;
    TRunState state;
};

const TRefreshCase kRefreshCases[] = {
    {"VisibleRunning", true, RunRunning},     {"VisibleStepping", true, RunSingleStep},
    {"VisibleStopped", true, RunStopped},     {"HiddenRunning", false, RunRunning},
    {"HiddenStepping", false, RunSingleStep}, {"HiddenStopped", false, RunStopped},
};

class BoardDebuggerRefresh : public ::testing::TestWithParam<TRefreshCase> {};

TEST_P(BoardDebuggerRefresh, AfterEveryStepWhenVisible) {
    const TRefreshCase& c = GetParam();
    TProgramRig rig({0x00, 0xC3, 0x00, 0x00});
    rig.debugger.visible = c.visible;
    for (int i = 1; i <= 4; ++i) {
        rig.board->SetRunState(c.state);
        rig.Step();
        EXPECT_EQ(rig.debugger.refreshes, c.visible ? i : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BoardRun, BoardDebuggerRefresh, ::testing::ValuesIn(kRefreshCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TPressCase {
    const char* name;
    bool runningMode;
    TRunState request;
    int presses; // over three steps
};

const TPressCase kPressCases[] = {
    {"StopInRunningMode", true, RunStopped, 1},    {"StopInStoppedMode", false, RunStopped, 0},
    {"StepInRunningMode", true, RunSingleStep, 1}, {"State3InRunningMode", true, TRunState(3), 1},
    {"KeepRunning", true, RunRunning, 0},
};

class BoardDebuggerRunStop : public ::testing::TestWithParam<TPressCase> {};

TEST_P(BoardDebuggerRunStop, PressedWhenTheBoardStopsInRunningMode) {
    const TPressCase& c = GetParam();
    TProgramRig rig({0x00, 0xC3, 0x00, 0x00});
    rig.debugger.runningMode = c.runningMode;
    rig.board->SetRunState(c.request);
    for (int i = 0; i < 3; ++i)
        rig.Step();
    EXPECT_EQ(rig.debugger.runStopPresses, c.presses);
    EXPECT_EQ(rig.board->State().currentState, c.request == RunRunning ? RunRunning : RunStopped);
}

INSTANTIATE_TEST_SUITE_P(BoardRun, BoardDebuggerRunStop, ::testing::ValuesIn(kPressCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
