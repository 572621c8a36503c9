// Tests of the sound unit on its own, with a fake output and its own 512 KB of RAM: opening the
// output, the channel registers and their log messages, rates, volume clamp, panning, start and
// stop, sample generation with its hold-and-step resampling, the top-up of the streams, end
// flags, ClearEnd, empty runs and the chaining of runs.
#include "audio/Velkaudio.h"

#include "audio/FakeAudioOutput.h"
#include "board/Diagnostics.h"
#include "tests/base/EditState.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Each test gets a fresh unit over its own zeroed RAM of kRamMask + 1 bytes, with the audio
// category switched on in a monitor so that log lines can be compared.
class AudioTest : public ::testing::Test {
protected:
    // The members ram, monitor and output are built before the body runs, so the unit gets valid
    // pointers. DiagMonitor is set before the unit is made, so any message from its construction
    // lands in monitor.
    AudioTest() : ram(TVELKAudioSystem::kRamMask + 1) {
        monitor.SetCategoryEnabled(DiagAudio, true);
        DiagMonitor = &monitor;
        unit = std::make_unique<TVELKAudioSystem>(ram.data(), &output);
    }
    ~AudioTest() override {
        // The unit goes before DiagMonitor is cleared, so whatever it does while being destroyed,
        // such as closing the output, still finds the monitor.
        unit.reset();
        DiagMonitor = nullptr;
    }

    // Returns the texts of every row since the last Clear and fails the test on any row outside
    // DiagAudio. Clearing afterwards lets the next call see only new messages.
    Strings TakeLogs() {
        Strings texts;
        for (const TDiagRow& row : monitor.Rows()) {
            EXPECT_EQ(row.category, DiagAudio) << row.text;
            texts.push_back(row.text);
        }
        monitor.Clear();
        return texts;
    }

    // Sets a channel's run (byte address, length in 2-byte units), period and volume.
    void Program(int c, uint32_t address, uint16_t duration, uint16_t period, uint8_t volume) {
        // The high register takes address bits 17 and up; e.g. 0x4A246 >> 17 = 2. Registers are
        // written in the order high bits, location, duration, period, volume.
        unit->WriteChannelRegister(static_cast<uint8_t>(0x24 + c), address >> 17);
        // The low register takes the rest in 2-byte units: (0x4A246 & 0x1FFFF) / 2 = 0x5123.
        unit->WriteChannelRegister(static_cast<uint8_t>(0x10 + 4 * c), (address & 0x1FFFF) / 2);
        unit->WriteChannelRegister(static_cast<uint8_t>(0x11 + 4 * c), duration);
        unit->WriteChannelRegister(static_cast<uint8_t>(0x12 + 4 * c), period);
        unit->WriteChannelRegister(static_cast<uint8_t>(0x13 + 4 * c), volume);
    }

    // One Advance in which channel c needs exactly `count` (even) samples and the other
    // channels have enough queued; returns what channel c pushed.
    std::vector<int16_t> Generate(int c, uint32_t count) {
        // Queued bytes count double against kTopUpSamples, so (kTopUpSamples - count) / 2 bytes
        // leaves exactly count samples to push. An odd count would lose one in the division. 16001
        // bytes is past the point where the top-up table shows nothing pushed.
        for (int s = 0; s < TAudioOutput::kStreamCount; ++s)
            output.queuedBytes[s] = s == c ? (TVELKAudioSystem::kTopUpSamples - count) / 2 : 16001;
        size_t before = output.pushed[c].size();
        // In these tests, what is pushed follows from the queued counts; the top-up cases push the
        // same for any queue state regardless of this argument.
        unit->Advance(10000);
        // Only the samples this call appended are returned, counted from the size recorded before.
        return {output.pushed[c].begin() + static_cast<std::ptrdiff_t>(before),
                output.pushed[c].end()};
    }

    // Stores signed samples as raw bytes and wraps the address through kRamMask, so a run placed
    // across the end of RAM is filled where it will be read.
    void Fill(uint32_t address, const std::vector<int8_t>& samples) {
        for (size_t i = 0; i < samples.size(); ++i)
            ram[(address + i) & TVELKAudioSystem::kRamMask] = static_cast<uint8_t>(samples[i]);
    }

    // The unit's sample RAM, sized so that every masked address is inside it.
    std::vector<uint8_t> ram;
    TDiagMonitor monitor;
    // A fake output that records opens, closes, routes, route calls, queued bytes and pushed
    // samples per stream.
    TFakeAudioOutput output;
    std::unique_ptr<TVELKAudioSystem> unit;
};

// ---- Output and streams ----------------------------------------------------------------------

TEST_F(AudioTest, OpensOneStreamPerChannelOnItsStartingSideAndClosesTheOutputWithTheUnit) {
    EXPECT_EQ(output.opens, 1);
    // The starting routes are channels 0 and 1 right, 2 and 3 left. This agrees with panning 0xC3:
    // bits 0 and 1 mean right, and bits 6 and 7 mean left for channels 2 and 3.
    EXPECT_EQ(output.route[0], TSpeaker::Right);
    EXPECT_EQ(output.route[1], TSpeaker::Right);
    EXPECT_EQ(output.route[2], TSpeaker::Left);
    EXPECT_EQ(output.route[3], TSpeaker::Left);
    EXPECT_EQ(unit->ReadChannelRegister(0x22), 0xC3);
    EXPECT_EQ(unit->ReadStatus(), 0x00);
    // Destroying the unit closes the output exactly once.
    unit.reset();
    EXPECT_EQ(output.closes, 1);
}

// One failure setup: whether the output opens, whether stream 2 opens, whether the unit gets no
// output at all, and which channels are then expected to push samples.
struct TOutputFailure {
    const char* name;
    bool outputOpens;
    bool stream2Opens;
    bool nullOutput;
    std::array<bool, 4> pushes; // which channels reach the output
};

const TOutputFailure kOutputFailures[] = {
    {"NoOutput", false, true, false, {false, false, false, false}},
    {"NullOutput", true, true, true, {false, false, false, false}},
    {"Stream2Fails", true, false, false, {true, true, false, true}},
};

class AudioOutputFailure : public ::testing::TestWithParam<TOutputFailure> {};

// A missing output or stream silences only what it affects: registers, start and stop keep
// working, and end flags come only from channels that generate samples.
TEST_P(AudioOutputFailure, SilencesTheAffectedChannelsOnly) {
    const TOutputFailure& c = GetParam();
    std::vector<uint8_t> ram(TVELKAudioSystem::kRamMask + 1);
    TFakeAudioOutput output;
    output.openResult = c.outputOpens;
    output.streamResult[2] = c.stream2Opens;
    {
        // The inner scope destroys the unit before the close count is checked.
        TVELKAudioSystem unit(ram.data(), c.nullOutput ? nullptr : &output);
        for (uint8_t ch = 0; ch < 4; ++ch) {
            unit.WriteChannelRegister(static_cast<uint8_t>(0x10 + 4 * ch), 0x1234);
            // Reads give the low byte, so 0x1234 reads back as 0x34. The duration, never written,
            // reads 0.
            EXPECT_EQ(unit.ReadChannelRegister(static_cast<uint8_t>(0x10 + 4 * ch)), 0x34);
            EXPECT_EQ(unit.ReadChannelRegister(static_cast<uint8_t>(0x11 + 4 * ch)), 0x00);
        }
        unit.WriteChannelRegister(0x22, 0xF0);
        EXPECT_EQ(unit.ReadChannelRegister(0x22), 0xF0);
        unit.StartStop(0x0F); // runs of length 0: every step ends the run
        unit.Advance(10000);
        uint8_t flags = 0;
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(!output.pushed[ch].empty(), c.pushes[ch]) << "channel " << ch;
            // Only channels that push samples may raise their end bit, 0x10 << ch.
            if (c.pushes[ch]) flags |= static_cast<uint8_t>(0x10 << ch);
        }
        // The playing bits 0x0F stay set whatever failed. For example, Stream2Fails expects 0x0F |
        // 0x10 | 0x20 | 0x80 = 0xBF.
        EXPECT_EQ(unit.ReadStatus(), 0x0F | flags);
    }
    // A close is expected only when the open succeeded and the unit was given the output.
    EXPECT_EQ(output.closes, c.outputOpens && !c.nullOutput ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Audio, AudioOutputFailure, ::testing::ValuesIn(kOutputFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Register writes -------------------------------------------------------------------------

struct TRegisterWrite {
    // reg is the port number, the middle fields are the channel state expected after the write,
    // and log is the one message expected.
    const char* name;
    uint8_t reg;
    uint16_t value;
    int channel;
    uint16_t location, duration, period;
    uint8_t volume, locationHi;
    const char* log; // nullptr: no message
};

// The register is 0x10 + 4 * channel + offset; e.g. 0x1A is channel 2's period. The log's rate is
// 16 MHz / period: 0x03E8 = 1000 gives 16000 Hz, while 0x0005 logs the 512 floor's 31250 Hz. A
// volume of 0x80 is stored as 64 but logged as written. 0x20 and 0x28 lie outside the sound
// registers.
const TRegisterWrite kRegisterWrites[] = {
    {"Location", 0x10, 0xABCD, 0, 0xABCD, 0, 0, 0, 0,
     "Channel 0 Location set to 0xABCD (0x00000000)"},
    {"Duration", 0x15, 0x0100, 1, 0, 0x0100, 0, 0, 0, "Channel 1 Duration set to 0x0100"},
    {"Period", 0x1A, 0x03E8, 2, 0, 0, 0x03E8, 0, 0, "Channel 2 SampRate set to 0x03E8 (16000 Hz)"},
    {"PeriodBelow512", 0x1E, 0x0005, 3, 0, 0, 0x0005, 0, 0,
     "Channel 3 SampRate set to 0x0005 (31250 Hz)"},
    {"Volume", 0x1F, 0x0040, 3, 0, 0, 0, 64, 0, "Channel 3 Volume set to 0x40"},
    {"VolumeClampsAndLogsTheWrittenValue", 0x13, 0x0080, 0, 0, 0, 0, 64, 0,
     "Channel 0 Volume set to 0x80"},
    {"VolumeTakesTheLowByte", 0x17, 0x1230, 1, 0, 0, 0, 0x30, 0, "Channel 1 Volume set to 0x30"},
    {"LocationHi", 0x26, 0x0003, 2, 0, 0, 0, 0, 3, "Channel 2 LocationHi set to 0x03"},
    {"LocationHiTakesTwoBits", 0x25, 0x0105, 1, 0, 0, 0, 0, 1, "Channel 1 LocationHi set to 0x01"},
    {"Register23HasNoEffect", 0x23, 0x00FF, 0, 0, 0, 0, 0, 0, nullptr},
    {"Register20IsNotASoundRegister", 0x20, 0x00FF, 0, 0, 0, 0, 0, 0, nullptr},
    {"Register28IsNotASoundRegister", 0x28, 0x00FF, 0, 0, 0, 0, 0, 0, nullptr},
};

class AudioRegisterWrite : public AudioTest,
                           public ::testing::WithParamInterface<TRegisterWrite> {};

TEST_P(AudioRegisterWrite, StoresTheValueAndLogsIt) {
    const TRegisterWrite& c = GetParam();
    unit->WriteChannelRegister(c.reg, c.value);
    EXPECT_EQ(TakeLogs(), c.log ? Strings{c.log} : Strings{});
    // Each channel other than the written one must stay all zero.
    for (int ch = 0; ch < 4; ++ch) {
        const TVELKAudioSystem::TChannel& s = unit->State().channels[ch];
        bool mine = ch == c.channel;
        EXPECT_EQ(s.location, mine ? c.location : 0) << ch;
        EXPECT_EQ(s.duration, mine ? c.duration : 0) << ch;
        EXPECT_EQ(s.period, mine ? c.period : 0) << ch;
        EXPECT_EQ(s.volume, mine ? c.volume : 0) << ch;
        EXPECT_EQ(s.locationHi, mine ? c.locationHi : 0) << ch;
    }
    // None of these writes may move the panning from its starting 0xC3.
    EXPECT_EQ(unit->PanningRegister(), 0xC3);
}

INSTANTIATE_TEST_SUITE_P(Audio, AudioRegisterWrite, ::testing::ValuesIn(kRegisterWrites),
                         [](const auto& info) { return std::string(info.param.name); });

struct TRepeatedWrite {
    const char* name;
    uint8_t reg;
    uint16_t value;
    bool logsAgain;
};

// A write that leaves the stored value as it is changes nothing and says nothing; the volume is
// compared on the low byte and the location high bits on the whole value, against what is stored.
const TRepeatedWrite kRepeatedWrites[] = {
    {"Location", 0x10, 0x1234, false},
    {"Duration", 0x11, 0x0042, false},
    {"Period", 0x12, 0x03E8, false},
    {"Volume", 0x13, 0x0020, false},
    {"VolumeAboveTheMaximum", 0x13, 0x0080, true},
    {"VolumeWithAnotherHighByte", 0x13, 0x0520, false},
    {"LocationHi", 0x24, 0x0002, false},
    {"LocationHiWithHigherBits", 0x24, 0x0006, true},
    {"Panning", 0x22, 0x000F, false},
};

class AudioRepeatedWrite : public AudioTest,
                           public ::testing::WithParamInterface<TRepeatedWrite> {};

TEST_P(AudioRepeatedWrite, LogsOnlyWhenTheStoredValueChanges) {
    const TRepeatedWrite& c = GetParam();
    unit->WriteChannelRegister(c.reg, c.value);
    // The first write must log; otherwise the silent second write would prove nothing.
    ASSERT_FALSE(TakeLogs().empty());
    unit->WriteChannelRegister(c.reg, c.value);
    EXPECT_EQ(TakeLogs().size(), c.logsAgain ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Audio, AudioRepeatedWrite, ::testing::ValuesIn(kRepeatedWrites),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioTest, RewritingThePeriodKeepsThePhase) {
    unit->WriteChannelRegister(0x12, 0x03E8);
    // EditState sets the phase directly. An unchanged period write is a no-change write, so the
    // phase survives; a different period resets it, as PeriodChangeAppliesToThePlayingRun shows.
    EditState(*unit, [](TVELKAudioSystem::TState& s) { s.channels[0].phase = 2.5; });
    unit->WriteChannelRegister(0x12, 0x03E8);
    EXPECT_EQ(unit->State().channels[0].phase, 2.5);
}

TEST_F(AudioTest, LocationMessageShowsTheRunBeingPlayed) {
    Program(0, 0x22000, 4, 0x03E8, 64);
    unit->StartStop(0x01);
    monitor.Clear();
    // The parenthesis shows the latched start of the playing run, 0x22000, not the written
    // address. The written address, 1 << 17 plus 0x2000 * 2, would be 0x24000.
    unit->WriteChannelRegister(0x10, 0x2000);
    EXPECT_EQ(TakeLogs(), Strings{"Channel 0 Location set to 0x2000 (0x00022000)"});
}

// ---- Rates -------------------------------------------------------------------------------------

struct TRateCase {
    uint16_t period;
    uint32_t rate;
};

// Rate = 16 MHz / period, with periods up to 0x200 held at 31250. For example, 513 gives 31189 and
// 65535 gives 244.
const TRateCase kRates[] = {{0x0001, 31250}, {0x01FF, 31250}, {0x0200, 31250}, {0x0201, 31189},
                            {0x03E8, 16000}, {0x0FA0, 4000},  {0xFFFF, 244}};

class AudioRate : public AudioTest, public ::testing::WithParamInterface<TRateCase> {};

// Over one second of output the channel steps through `rate` source samples.
TEST_P(AudioRate, StepsThroughRateSamplesASecond) {
    const TRateCase& c = GetParam();
    // Duration 0xFFFF is 131070 bytes, more than any rate steps through in this test, so no end
    // flag is raised.
    Program(0, 0x10000, 0xFFFF, c.period, 64);
    EXPECT_EQ(unit->State().channels[0].rate, c.rate);
    unit->StartStop(0x01);
    // Two calls of 24000 stay under the 32000-sample top-up, together giving 48000 output samples.
    Generate(0, 24000);
    Generate(0, 24000);
    // Samples are one byte each, so the distance moved in bytes counts the source steps.
    uint32_t steps = unit->State().channels[0].position - unit->State().channels[0].start;
    EXPECT_NEAR(static_cast<double>(steps), c.rate, 1.0);
    EXPECT_EQ(unit->ReadStatus() & 0xF0, 0) << "the run is longer than a second";
}

INSTANTIATE_TEST_SUITE_P(Audio, AudioRate, ::testing::ValuesIn(kRates), [](const auto& info) {
    return "Period" + std::to_string(info.param.period);
});

// ---- Panning ----------------------------------------------------------------------------------

struct TPanCase {
    const char* name;
    uint16_t value;
    std::array<uint8_t, 4> pans;
    std::array<TSpeaker, 4> sides;
    Strings logs;
};

using S = TSpeaker;
// 0x5A has right bits 0xA (channels 1 and 3) and left bits 0x5 (channels 0 and 2). Only channels 0
// and 3 change from the start of 1, 1, 2, 2, so only they are logged.
const TPanCase kPans[] = {
    {"AllRight",
     0x0F,
     {1, 1, 1, 1},
     {S::Right, S::Right, S::Right, S::Right},
     {"Panning Register set to 0x0F", "Channel 2 Panning set to 0x01",
      "Channel 3 Panning set to 0x01"}},
    {"AllLeft",
     0xF0,
     {2, 2, 2, 2},
     {S::Left, S::Left, S::Left, S::Left},
     {"Panning Register set to 0xF0", "Channel 0 Panning set to 0x02",
      "Channel 1 Panning set to 0x02"}},
    {"AllBothWithZeros",
     0x00,
     {0, 0, 0, 0},
     {S::Both, S::Both, S::Both, S::Both},
     {"Panning Register set to 0x00", "Channel 0 Panning set to 0x00",
      "Channel 1 Panning set to 0x00", "Channel 2 Panning set to 0x00",
      "Channel 3 Panning set to 0x00"}},
    {"AllBothWithOnes",
     0xFF,
     {3, 3, 3, 3},
     {S::Both, S::Both, S::Both, S::Both},
     {"Panning Register set to 0xFF", "Channel 0 Panning set to 0x03",
      "Channel 1 Panning set to 0x03", "Channel 2 Panning set to 0x03",
      "Channel 3 Panning set to 0x03"}},
    {"Mixed",
     0x5A,
     {2, 1, 2, 1},
     {S::Left, S::Right, S::Left, S::Right},
     {"Panning Register set to 0x5A", "Channel 0 Panning set to 0x02",
      "Channel 3 Panning set to 0x01"}},
    {"HighByteIsLogged",
     0x120F,
     {1, 1, 1, 1},
     {S::Right, S::Right, S::Right, S::Right},
     {"Panning Register set to 0x120F", "Channel 2 Panning set to 0x01",
      "Channel 3 Panning set to 0x01"}},
};

class AudioPanning : public AudioTest, public ::testing::WithParamInterface<TPanCase> {};

// Only the channels whose side changes are routed again and logged.
TEST_P(AudioPanning, RoutesEachChannelToItsSide) {
    const TPanCase& c = GetParam();
    unit->WriteChannelRegister(0x22, c.value);
    std::vector<std::pair<int, TSpeaker>> routed;
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(unit->State().channels[ch].pan, c.pans[ch]) << ch;
        EXPECT_EQ(output.route[ch], c.sides[ch]) << ch;
        // A channel is expected in routeCalls, in channel order, only when its pan differs from
        // the start: 1 for channels 0 and 1, 2 for channels 2 and 3.
        if (unit->State().channels[ch].pan != (ch < 2 ? 1 : 2))
            routed.emplace_back(ch, c.sides[ch]);
    }
    EXPECT_EQ(output.routeCalls, routed);
    EXPECT_EQ(TakeLogs(), c.logs);
    // The read gives only the low byte, so 0x120F reads 0x0F even though the log shows all 16
    // bits.
    EXPECT_EQ(unit->ReadChannelRegister(0x22), c.value & 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Audio, AudioPanning, ::testing::ValuesIn(kPans),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Register reads ---------------------------------------------------------------------------

struct TReadCase {
    uint8_t reg;
    uint8_t value;
    const char* log;
};

// Channel 0's location was never written and reads 0. 0x23 and 0x20 read 0 with no message.
const TReadCase kReads[] = {
    {0x14, 0xCD, "Channel 1 Location read"},
    {0x15, 0x34, "Channel 1 Duration read"},
    {0x16, 0xE8, "Channel 1 SampRate read"},
    {0x17, 0x30, "Channel 1 Volume read"},
    {0x22, 0xC3, "Panning Register read"},
    {0x25, 0x02, "Channel 1 LocationHi read"},
    {0x10, 0x00, "Channel 0 Location read"},
    {0x23, 0x00, nullptr},
    {0x20, 0x00, nullptr},
};

class AudioRegisterRead : public AudioTest, public ::testing::WithParamInterface<TReadCase> {};

TEST_P(AudioRegisterRead, GivesTheLowByteAndLogsTheRead) {
    const TReadCase& c = GetParam();
    unit->WriteChannelRegister(0x14, 0xABCD);
    unit->WriteChannelRegister(0x15, 0x1234);
    unit->WriteChannelRegister(0x16, 0x03E8);
    unit->WriteChannelRegister(0x17, 0x0030);
    unit->WriteChannelRegister(0x25, 0x0002);
    // Clearing the monitor leaves only the read's own message to compare.
    monitor.Clear();
    EXPECT_EQ(unit->ReadChannelRegister(c.reg), c.value);
    EXPECT_EQ(TakeLogs(), c.log ? Strings{c.log} : Strings{});
}

INSTANTIATE_TEST_SUITE_P(Audio, AudioRegisterRead, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return "Reg" + std::to_string(info.param.reg); });

// ---- Start, stop and status -------------------------------------------------------------------

TEST_F(AudioTest, StartStopLatchesTheRunAndLogsEveryChannel) {
    Program(0, 0x4A246, 0x0010, 0x03E8, 64);
    Program(2, 0x00100, 0x0001, 0x03E8, 64);
    monitor.Clear();
    // 0x05 starts channels 0 and 2. Every channel is logged, the others as stops.
    unit->StartStop(0x05);
    EXPECT_EQ(TakeLogs(), (Strings{"Start Channel: 0", "Stop Channel: 1", "Start Channel: 2",
                                   "Stop Channel: 3"}));
    EXPECT_EQ(unit->ReadStatus(), 0x05);
    const auto& ch = unit->State().channels[0];
    EXPECT_TRUE(ch.playing);
    EXPECT_EQ(ch.start, 0x4A246u);
    EXPECT_EQ(ch.position, 0x4A246u);
    // Duration 0x10 latches as 0x20 bytes.
    EXPECT_EQ(ch.length, 0x20u);
    EXPECT_EQ(ch.phase, 3.0) << "starting leaves the phase alone";
}

TEST_F(AudioTest, StartingAPlayingChannelLeavesItAndStoppingAStoppedOneStillLogs) {
    Program(0, 0x1000, 0x0100, 0x03E8, 64);
    unit->StartStop(0x01);
    // Thirty output samples move the position off the start, so that an unwanted restart would
    // show.
    Generate(0, 30);
    uint32_t position = unit->State().channels[0].position;
    ASSERT_NE(position, 0x1000u);
    monitor.Clear();
    // Setting the start bit of a playing channel neither restarts it nor logs it.
    unit->StartStop(0x01);
    EXPECT_EQ(unit->State().channels[0].position, position);
    EXPECT_EQ(TakeLogs(), (Strings{"Stop Channel: 1", "Stop Channel: 2", "Stop Channel: 3"}));
    // Each stop write logs all four channels, even channels that were already stopped.
    unit->StartStop(0x00);
    unit->StartStop(0x00);
    EXPECT_EQ(TakeLogs(), (Strings{"Stop Channel: 0", "Stop Channel: 1", "Stop Channel: 2",
                                   "Stop Channel: 3", "Stop Channel: 0", "Stop Channel: 1",
                                   "Stop Channel: 2", "Stop Channel: 3"}));
    EXPECT_FALSE(unit->State().channels[0].playing);
    EXPECT_EQ(unit->ReadStatus(), 0x00);
}

TEST_F(AudioTest, StoppedChannelsPushSilence) {
    Fill(0, {100, 100, 100, 100});
    Program(0, 0, 2, 0x03E8, 64);
    EXPECT_EQ(Generate(0, 8), std::vector<int16_t>(8, 0));
    unit->StartStop(0x01);
    // Level is sample × volume × 2: 100 × 64 × 2 = 12800.
    EXPECT_EQ(Generate(0, 2), (std::vector<int16_t>{12800, 12800}));
    unit->StartStop(0x00);
    EXPECT_EQ(Generate(0, 4), std::vector<int16_t>(4, 0));
}

// ---- Generation -------------------------------------------------------------------------------

// At 16000 Hz every source sample is held for three output samples; the level is sample x
// volume x 2.
TEST_F(AudioTest, HoldsEachSampleForTheRatioAndScalesByTheVolume) {
    Fill(0x300, {-128, 127, 1, -1});
    Program(1, 0x300, 2, 0x03E8, 64);
    unit->StartStop(0x02);
    // -128 × 64 × 2 = -16384, 127 gives 16256 and 1 gives 128, each held for three output samples.
    EXPECT_EQ(Generate(1, 12), (std::vector<int16_t>{-16384, -16384, -16384, 16256, 16256, 16256,
                                                     128, 128, 128, -128, -128, -128}));
    unit->WriteChannelRegister(0x17, 0x20); // takes effect at once
    // The hold of 127 goes on across calls; at volume 0x20 it becomes 127 × 32 × 2 = 8128.
    EXPECT_EQ(Generate(1, 4), (std::vector<int16_t>{-8192, -8192, -8192, 8128}));
    unit->WriteChannelRegister(0x17, 0x00);
    EXPECT_EQ(Generate(1, 2), (std::vector<int16_t>{0, 0}));
}

// At 31250 Hz a source sample lasts 1.536 output samples: held for one or two, no blending.
TEST_F(AudioTest, HoldsForAFractionalRatioAtTheHighestRate) {
    Fill(0x300, {1, 2, 3, 4, 5, 6, 7, 8});
    Program(0, 0x300, 4, 0x0200, 64);
    unit->StartStop(0x01);
    // With a ratio of 1.536 the holds alternate between one and two samples: 1, 2, 2, 3, 4, 4, 5,
    // 6, 6, 7, times 128.
    EXPECT_EQ(Generate(0, 10),
              (std::vector<int16_t>{128, 256, 256, 384, 512, 512, 640, 768, 768, 896}));
}

// A new period takes effect at once with a fresh phase.
TEST_F(AudioTest, PeriodChangeAppliesToThePlayingRun) {
    Fill(0x300, {1, 2, 3, 4, 5, 6, 7, 8});
    Program(0, 0x300, 4, 0x03E8, 64);
    unit->StartStop(0x01);
    EXPECT_EQ(Generate(0, 4), (std::vector<int16_t>{128, 128, 128, 256}));
    unit->WriteChannelRegister(0x12, 0x07D0); // 8000 Hz: hold for six
    // 0x07D0 = 2000 gives 8000 Hz, a hold of six. Sample 2 is held six more times from the fresh
    // phase, then 3 follows.
    EXPECT_EQ(Generate(0, 8), (std::vector<int16_t>{256, 256, 256, 256, 256, 256, 384, 384}));
}

struct TTopUpCase {
    uint32_t queuedBytes;
    uint32_t pushed; // samples
};

// The queued byte count is doubled against the 32000-sample target.
const TTopUpCase kTopUps[] = {{0, 32000}, {2, 31996}, {4000, 24000}, {8000, 16000},
                              {15999, 2}, {16000, 0}, {16001, 0},    {200000, 0}};

class AudioTopUp : public AudioTest, public ::testing::WithParamInterface<TTopUpCase> {};

TEST_P(AudioTopUp, PushesWhatTheQueueLacks) {
    const TTopUpCase& c = GetParam();
    // All four streams get the same queue, so every channel must push the same count.
    output.queuedBytes = {c.queuedBytes, c.queuedBytes, c.queuedBytes, c.queuedBytes};
    unit->Advance(10000);
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(output.pushed[ch].size(), c.pushed) << ch;
}

INSTANTIATE_TEST_SUITE_P(Audio, AudioTopUp, ::testing::ValuesIn(kTopUps), [](const auto& info) {
    return "Queued" + std::to_string(info.param.queuedBytes);
});

// ---- End flags and chaining -------------------------------------------------------------------

TEST_F(AudioTest, EndOfRunRaisesTheFlagAndPlaysTheRunAgain) {
    Fill(0x800, {10, 20, 30, 40});
    // A 4-byte run held three each lasts 12 output samples. After 10 it has not ended; by 16 it
    // has restarted at 10 and set 0x80.
    Program(3, 0x800, 2, 0x03E8, 64);
    unit->StartStop(0x08);
    std::vector<int16_t> out = Generate(3, 10);
    EXPECT_EQ(unit->ReadStatus(), 0x08) << "not yet at the end";
    std::vector<int16_t> more = Generate(3, 6);
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_EQ(unit->ReadStatus(), 0x88);
    EXPECT_EQ(out, (std::vector<int16_t>{1280, 1280, 1280, 2560, 2560, 2560, 3840, 3840, 3840, 5120,
                                         5120, 5120, 1280, 1280, 1280, 2560}));
}

// Registers written while a run plays take effect when it ends: the next run follows
// without a gap.
TEST_F(AudioTest, NewLocationChainsSeamlesslyAtTheEndOfTheRun) {
    Fill(0x100, {1, 2});
    Fill(0x40000, {7, 8, 9, 10});
    Program(0, 0x100, 1, 0x03E8, 64);
    unit->StartStop(0x01);
    std::vector<int16_t> out = Generate(0, 2);
    // 2 << 17 is 0x40000. Together with location 0 and duration 2, this makes a 4-byte run there.
    unit->WriteChannelRegister(0x24, 2);
    unit->WriteChannelRegister(0x10, 0x0000);
    unit->WriteChannelRegister(0x11, 2);
    EXPECT_EQ(unit->State().channels[0].start, 0x100u) << "the playing run is not moved";
    std::vector<int16_t> more = Generate(0, 16);
    out.insert(out.end(), more.begin(), more.end());
    // After 1 and 2, held six samples in all, come 7 to 10 with no gap: 7 × 128 = 896.
    EXPECT_EQ(out, (std::vector<int16_t>{128, 128, 128, 256, 256, 256, 896, 896, 896, 1024, 1024,
                                         1024, 1152, 1152, 1152, 1280, 1280, 1280}));
    EXPECT_EQ(unit->State().channels[0].start, 0x40000u);
    EXPECT_EQ(unit->State().channels[0].length, 4u);
    // 0x11 is channel 0 playing plus the end bit set when the first run finished.
    EXPECT_EQ(unit->ReadStatus(), 0x11);
}

// A run of length 0 restarts at every source step, playing its first sample, and raises its
// end flag each time.
TEST_F(AudioTest, EmptyRunRestartsAtEveryStep) {
    Fill(0x2000, {50, 60});
    Program(2, 0x2000, 0, 0x03E8, 64);
    unit->StartStop(0x04);
    // Steps fall on output samples 3, 6 and 9; each pair of samples below is one Advance.
    const uint8_t statusAfter[] = {0x04, 0x44, 0x44, 0x04, 0x44};
    for (uint8_t expected : statusAfter) {
        // Every step restarts at 0x2000 and replays 50, and 50 × 64 × 2 = 6400.
        EXPECT_EQ(Generate(2, 2), (std::vector<int16_t>{6400, 6400}));
        EXPECT_EQ(unit->ReadStatus(), expected);
        // Clearing after each pair makes each status show only that Advance's end.
        unit->ClearEnd(2);
    }
    // The position never leaves the start of an empty run.
    EXPECT_EQ(unit->State().channels[2].position, 0x2000u);
}

TEST_F(AudioTest, EndFlagsStayUntilClearedOneByOne) {
    for (int ch = 0; ch < 4; ++ch)
        Program(ch, 0x1000u * ch, 0, 0x0200, 64);
    unit->StartStop(0x0F);
    for (int ch = 0; ch < 4; ++ch)
        Generate(ch, 4);
    EXPECT_EQ(unit->ReadStatus(), 0xFF);
    unit->StartStop(0x00);
    EXPECT_EQ(unit->ReadStatus(), 0xF0) << "stopping leaves the end flags";
    monitor.Clear();
    // Clearing channel 1 removes 0x20: 0xF0 becomes 0xD0. A repeated clear still logs.
    unit->ClearEnd(1);
    EXPECT_EQ(unit->ReadStatus(), 0xD0);
    EXPECT_EQ(TakeLogs(), Strings{"Clear Audio Loop on Channel: 1"});
    unit->ClearEnd(1);
    EXPECT_EQ(TakeLogs(), Strings{"Clear Audio Loop on Channel: 1"});
    unit->ClearEnd(3);
    EXPECT_EQ(unit->ReadStatus(), 0x50);
}

// A run that crosses the end of the 512 KB goes on at address 0.
TEST_F(AudioTest, SampleReadsWrapAtTheEndOfRam) {
    Fill(0x7FFFE, {1, 2, 3, 4});
    Program(0, 0x7FFFE, 2, 0x03E8, 64);
    // 0x7FFFE >> 17 = 3, and its low register gets 0xFFFF.
    EXPECT_EQ(unit->State().channels[0].locationHi, 3);
    unit->StartStop(0x01);
    // The bytes 3 and 4 are read from addresses 0 and 1 after the wrap. The run ends after 12
    // samples, hence 0x11.
    EXPECT_EQ(Generate(0, 12),
              (std::vector<int16_t>{128, 128, 128, 256, 256, 256, 384, 384, 384, 512, 512, 512}));
    EXPECT_EQ(unit->ReadStatus(), 0x11);
}

} // namespace
