// Tests of the sound unit inside the board: programmed through the sound ports with samples in
// the board's RAM, advanced by Tick in blocks of 10000 cycles, played by an output that consumes
// at the window's pace (720 samples every 302500 cycles). The tone tests analyse what comes out
// (pitch by zero crossings and a DFT bin, level by peak and fundamental); the interrupt tests
// follow the sound request through Tick; the latency test measures from a channel start to its
// first sample in the queue and in the played output.
#include "audio/PacedAudioOutput.h"
#include "board/FakeHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kStepCycles = TVELKBoard::kSliceCycles; // 302500 cycles = 15 ms
constexpr uint32_t kStepFrames = 720;
constexpr uint32_t kCyclesPerSecond = kStepCycles * 1000 / 15;

double CyclesToMs(double cycles) {
    return cycles * 15 / kStepCycles;
}
double FrameToCycles(size_t frame) {
    return static_cast<double>(frame) * kStepCycles / kStepFrames;
}

class SoundBoardTest : public ::testing::Test {
protected:
    SoundBoardTest()
        : output(kStepCycles, kStepFrames, [this](const int16_t* f, size_t n) {
              played.insert(played.end(), f, f + 2 * n);
          }) {
        TBoardImages images;
        images.bootRom = {0x00};
        TBoardServices services;
        services.audioOutput = &output;
        board = std::make_unique<TVELKBoard>(std::move(images), services);
    }

    // A sound register write as the CPU makes it: the port's high byte is the value's.
    void WriteRegister(uint8_t reg, uint16_t value) {
        board->OutPort(static_cast<uint16_t>((value & 0xFF00) | reg), value & 0xFF);
    }
    void Program(int c, uint32_t address, uint16_t duration, uint16_t period, uint8_t volume) {
        WriteRegister(static_cast<uint8_t>(0x24 + c), static_cast<uint16_t>(address >> 17));
        WriteRegister(static_cast<uint8_t>(0x10 + 4 * c), (address & 0x1FFFF) / 2);
        WriteRegister(static_cast<uint8_t>(0x11 + 4 * c), duration);
        WriteRegister(static_cast<uint8_t>(0x12 + 4 * c), period);
        WriteRegister(static_cast<uint8_t>(0x13 + 4 * c), volume);
    }

    // Runs the board for `cycles` in instructions of 100 cycles; the output plays each step of
    // 302500 cycles once it has run, as the host device does while the window waits.
    void Run(uint64_t cycles) {
        for (uint64_t done = 0; done < cycles; done += 100) {
            board->Tick(100);
            cyclesRun += 100;
            if (cyclesRun % kStepCycles == 0) output.AdvanceCycles(kStepCycles);
        }
    }

    // One side of the played frames from `first` on.
    std::vector<int32_t> Side(size_t first, size_t count, int side) const {
        std::vector<int32_t> out;
        for (size_t i = first; i < first + count && 2 * i + 1 < played.size(); ++i)
            out.push_back(played[2 * i + side]);
        return out;
    }
    size_t FramesPlayed() const { return played.size() / 2; }
    // The first played frame at or after `from` with a sound on either side.
    size_t FirstSound(size_t from) const {
        for (size_t i = from; i < FramesPlayed(); ++i)
            if (played[2 * i] != 0 || played[2 * i + 1] != 0) return i;
        return SIZE_MAX;
    }

    TPacedAudioOutput output;
    std::vector<int16_t> played; // stereo frames, left then right
    std::unique_ptr<TVELKBoard> board;
    uint64_t cyclesRun = 0;
};

int ZeroCrossings(const std::vector<int32_t>& x) {
    int count = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if ((x[i - 1] < 0) != (x[i] < 0)) ++count;
    return count;
}

// Amplitude of the component at `hz` (one DFT bin over a whole number of periods).
double Amplitude(const std::vector<int32_t>& x, double hz) {
    double re = 0, im = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        double angle = 2 * std::numbers::pi * hz * static_cast<double>(n) / 48000.0;
        re += x[n] * std::cos(angle);
        im -= x[n] * std::sin(angle);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(x.size());
}

int32_t Peak(const std::vector<int32_t>& x) {
    int32_t peak = 0;
    for (int32_t v : x)
        peak = std::max(peak, std::abs(v));
    return peak;
}

// ---- Tones through the ports ------------------------------------------------------------------

enum TSide { OnLeft = 1, OnRight = 2, OnBoth = 3 };

struct TToneCase {
    const char* name;
    int channel;
    uint16_t period;
    int half; // samples of +100, then as many of -100, make one period of the tone
    uint8_t volume;
    int panning; // the panning register, -1 to keep the starting sides
    double hz;   // source rate / (2 x half)
    int side;
};

const TToneCase kTones[] = {
    {"Channel0At16000HzOnTheRight", 0, 0x03E8, 16, 64, -1, 500, OnRight},
    {"Channel2At8000HzOnTheLeft", 2, 0x07D0, 4, 32, -1, 1000, OnLeft},
    {"Channel1At31250HzOnBothSides", 1, 0x0100, 25, 64, 0x00, 625, OnBoth},
    {"Channel3At4000HzPannedRight", 3, 0x0FA0, 2, 16, 0x0F, 1000, OnRight},
};

class SoundTone : public SoundBoardTest, public ::testing::WithParamInterface<TToneCase> {};

TEST_P(SoundTone, PlaysAtThePitchAndLevelOfItsRegisters) {
    const TToneCase& c = GetParam();
    uint32_t address = 0x30000 + 0x1000 * static_cast<uint32_t>(c.channel);
    for (int i = 0; i < 2 * c.half; ++i)
        board->MainRam()[address + i] = static_cast<uint8_t>(i < c.half ? 100 : -100);
    Program(c.channel, address, static_cast<uint16_t>(c.half), c.period, c.volume);
    if (c.panning >= 0) WriteRegister(0x22, static_cast<uint16_t>(c.panning));
    Run(kCyclesPerSecond / 2); // the queues settle
    board->OutPort(0x08, static_cast<uint8_t>(1 << c.channel));
    Run(kCyclesPerSecond * 3 / 2);

    size_t first = FirstSound(0);
    ASSERT_NE(first, SIZE_MAX) << "nothing played";
    const size_t count = 48000; // one second: a whole number of periods of every tone
    ASSERT_GE(FramesPlayed(), first + 480 + count);
    const int32_t level = 100 * c.volume * 2;
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "left" : "right");
        std::vector<int32_t> x = Side(first + 480, count, side);
        if (!(c.side & (1 << side))) {
            EXPECT_EQ(Peak(x), 0);
            continue;
        }
        EXPECT_NEAR(ZeroCrossings(x), 2 * c.hz, 2);
        EXPECT_EQ(Peak(x), level);
        double fundamental = Amplitude(x, c.hz);
        EXPECT_NEAR(fundamental, 4 / std::numbers::pi * level, 0.03 * level);
        EXPECT_LT(Amplitude(x, c.hz * 1.5), 0.05 * level) << "no energy between harmonics";
    }
}

INSTANTIATE_TEST_SUITE_P(Sound, SoundTone, ::testing::ValuesIn(kTones),
                         [](const auto& info) { return std::string(info.param.name); });

// Two channels at once, on different sides, mix without touching each other.
TEST_F(SoundBoardTest, TwoChannelsPlayOnTheirOwnSides) {
    for (int i = 0; i < 32; ++i)
        board->MainRam()[0x1000 + i] = static_cast<uint8_t>(i < 16 ? 50 : -50);
    for (int i = 0; i < 8; ++i)
        board->MainRam()[0x2000 + i] = static_cast<uint8_t>(i < 4 ? 80 : -80);
    Program(0, 0x1000, 16, 0x03E8, 64); // 500 Hz, right
    Program(2, 0x2000, 4, 0x07D0, 64);  // 1000 Hz, left
    board->OutPort(0x08, 0x05);
    Run(kCyclesPerSecond);
    size_t first = FirstSound(0);
    ASSERT_NE(first, SIZE_MAX);
    std::vector<int32_t> left = Side(first + 480, 24000, 0);
    std::vector<int32_t> right = Side(first + 480, 24000, 1);
    EXPECT_NEAR(Amplitude(right, 500), 4 / std::numbers::pi * 6400, 0.03 * 6400);
    EXPECT_LT(Amplitude(right, 1000), 0.01 * 6400);
    EXPECT_NEAR(Amplitude(left, 1000), 4 / std::numbers::pi * 10240, 0.03 * 10240);
    EXPECT_LT(Amplitude(left, 500), 0.01 * 10240);
}

// ---- Ports --------------------------------------------------------------------------------------

TEST_F(SoundBoardTest, PortsCarryTheRegisterValueAndTheChannelControl) {
    board->OutPort(0xAB10, 0xCD); // location of channel 0: the high byte comes from the port
    EXPECT_EQ(board->audio->State().channels[0].location, 0xABCD);
    board->OutPort(0x1256, 0x34); // 0x56 & 0x3F = 0x16: period of channel 1
    EXPECT_EQ(board->audio->State().channels[1].period, 0x1234);
    EXPECT_EQ(board->InPort(0x0016), 0x34);
    board->OutPort(0x0027, 0x02);
    EXPECT_EQ(board->InPort(0xFF27), 0x02);
    board->OutPort(0x0022, 0xF0);
    EXPECT_EQ(board->InPort(0x0022), 0xF0);
    board->OutPort(0x0008, 0xF5); // bits 4-7 are not channels
    EXPECT_EQ(board->InPort(0x0008), 0x05);
}

TEST_F(SoundBoardTest, ColdResetLeavesTheSoundUnitAlone) {
    Program(1, 0x12340, 0x0200, 0x03E8, 40);
    WriteRegister(0x22, 0x5A);
    board->OutPort(0x08, 0x02);
    Run(20000);
    const TVELKAudioSystem::TChannel before = board->audio->State().channels[1];
    uint8_t status = board->audio->ReadStatus();
    board->ColdReset();
    const TVELKAudioSystem::TChannel& after = board->audio->State().channels[1];
    EXPECT_EQ(board->audio->ReadStatus(), status);
    EXPECT_EQ(board->audio->PanningRegister(), 0x5A);
    EXPECT_EQ(after.location, before.location);
    EXPECT_EQ(after.locationHi, before.locationHi);
    EXPECT_EQ(after.duration, before.duration);
    EXPECT_EQ(after.volume, before.volume);
    EXPECT_EQ(after.rate, before.rate);
    EXPECT_EQ(after.position, before.position);
    EXPECT_TRUE(after.playing);
}

// ---- Sound interrupt ----------------------------------------------------------------------------

struct TIrqCase {
    uint8_t enable; // sys_irq_enable
    bool request;
};

const TIrqCase kIrqCases[] = {
    {0x88, true}, {0xFF, true}, {0x08, false}, {0x80, false}, {0x87, false}};

class SoundInterrupt : public SoundBoardTest, public ::testing::WithParamInterface<TIrqCase> {};

// An end flag is offered on each instruction that completes a sound block, for as long as it
// stays set, and only with the master and sound enable bits.
TEST_P(SoundInterrupt, ArrivesWithTheSoundBlockWhileAnEndFlagIsSet) {
    const TIrqCase& c = GetParam();
    board->OutPort(0x01, c.enable);
    Program(0, 0x100, 1, 0x03E8, 64);
    board->OutPort(0x08, 0x01);
    EXPECT_FALSE(board->Tick(9996)) << "no block yet";
    EXPECT_EQ(board->InPort(0x08), 0x01);
    EXPECT_EQ(board->Tick(4), c.request) << "the block generates samples and ends runs";
    EXPECT_EQ(board->InPort(0x08), 0x11);
    EXPECT_FALSE(board->Tick(4)) << "the request belongs to the block's instruction";
    EXPECT_FALSE(board->Tick(9992));
    EXPECT_EQ(board->Tick(4), c.request) << "offered again at the next block";
    board->OutPort(0x02, 0x10); // acknowledge: ClearEnd(0)
    EXPECT_EQ(board->InPort(0x08), 0x01);
    // The queue is full, so no samples are generated and no run ends.
    EXPECT_FALSE(board->Tick(9996));
    EXPECT_FALSE(board->Tick(4));
}

INSTANTIATE_TEST_SUITE_P(Sound, SoundInterrupt, ::testing::ValuesIn(kIrqCases),
                         [](const auto& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "Enable%02X", info.param.enable);
                             return std::string(name);
                         });

TEST_F(SoundBoardTest, AcknowledgeClearsTheFlagsOfTheNamedChannelsOnly) {
    for (int c = 0; c < 4; ++c)
        Program(c, 0x100, 0, 0x0200, 64);
    board->OutPort(0x08, 0x0F);
    Run(10000);
    ASSERT_EQ(board->InPort(0x08), 0xFF);
    board->OutPort(0x02, 0x30);
    EXPECT_EQ(board->InPort(0x08), 0xCF);
}

// ---- Latency ------------------------------------------------------------------------------------

// From a channel start (a port write) to its first sample in the queue and to its first sample
// played, at the window's pace, once the queues have settled. The figures are printed.
TEST_F(SoundBoardTest, StartIsPlayedWithinAQuarterOfASecond) {
    // A run longer than one refill can play, so a moved position means samples were generated.
    for (int i = 0; i < 0x10000; ++i)
        board->MainRam()[0x20000 + i] = 100;
    Program(0, 0x20000, 0x8000, 0x03E8, 64);
    Run(kStepCycles * 100); // 1.5 s
    for (uint32_t offset : {0u, kStepCycles / 4, kStepCycles / 2, kStepCycles * 3 / 4}) {
        Run(offset);
        uint64_t startCycle = cyclesRun;
        size_t from = FramesPlayed();
        board->OutPort(0x08, 0x01);
        while (board->audio->State().channels[0].position == 0x20000 &&
               cyclesRun - startCycle < 10000000)
            Run(100);
        double queueMs = CyclesToMs(static_cast<double>(cyclesRun - startCycle));
        while (FirstSound(from) == SIZE_MAX && cyclesRun - startCycle < 2 * kCyclesPerSecond)
            Run(kStepCycles - cyclesRun % kStepCycles);
        size_t first = FirstSound(from);
        ASSERT_NE(first, SIZE_MAX);
        double playedMs = CyclesToMs(FrameToCycles(first) - static_cast<double>(startCycle));
        std::printf("[ latency  ] start %u cycles into a step: in the queue after %.1f ms, "
                    "played after %.1f ms\n",
                    offset, queueMs, playedMs);
        RecordProperty("latency_ms_" + std::to_string(offset), std::to_string(playedMs));
        EXPECT_GT(playedMs, 0);
        EXPECT_LT(playedMs, 250);
        board->OutPort(0x08, 0x00);
        Run(kStepCycles * 30 - cyclesRun % kStepCycles); // play out
    }
}

} // namespace
