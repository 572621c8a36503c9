// Tests of full speed in the emulator: the sound unit plays into an output paced in emulated
// time, so its end flags keep emulated time while the host's output hears nothing; switching
// back gives the host's output no backlog and no burst of fresh samples.
//
// The steps are taken by the test. The host's output is a paced output that the test advances
// as a sound card would play it: at real-time pace with every step, and not at all at full
// speed, where the host's time is short against the emulated time.
#include "audio/PacedAudioOutput.h"
#include "board/Emulator.h"
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The host's output: counts the samples pushed to stream 0 and whether any was not silence.
class THostOutput final : public TAudioOutput {
public:
    bool Open() override { return true; }
    bool OpenStream(int stream, TSpeaker speaker) override {
        return played.OpenStream(stream, speaker);
    }
    uint32_t QueuedBytes(int stream) override { return played.QueuedBytes(stream); }
    void Push(int stream, const int16_t* samples, size_t count) override {
        if (stream == 0) {
            pushed += count;
            sound |= std::any_of(samples, samples + count, [](int16_t s) { return s != 0; });
        }
        played.Push(stream, samples, count);
    }
    void Route(int stream, TSpeaker speaker) override { played.Route(stream, speaker); }
    void Close() override {
        ++closes;
        played.Close();
    }

    TPacedAudioOutput played{TVELKBoard::kSliceCycles, TAudioOutput::kSampleRate * 15 / 1000};
    uint64_t pushed = 0;
    bool sound = false;
    int closes = 0;
};

// Channel 0 loops over a 2000-byte run of loud samples at 8000 Hz: a quarter of a second.
void StartQuarterSecondLoop(TVELKBoard& board) {
    for (uint32_t i = 0; i < 2000; ++i)
        board.MainRam()[0x10000 + i] = 0x60;
    board.OutPort(0x0024, 0x00); // location bits 18-17
    board.OutPort(0x8010, 0x00); // location 0x8000 (x 2 bytes)
    board.OutPort(0x0311, 0xE8); // duration 1000 (x 2 bytes)
    board.OutPort(0x0712, 0xD0); // period 2000 clocks of 16 MHz
    board.OutPort(0x0013, 0x40); // volume 64
    board.OutPort(0x0008, 0x01); // start
}

// Steps through `seconds` of emulated time and counts channel 0's end flags, clearing each
// one seen. The host's output plays every step's time when `hostPlays`.
int RunCountingEnds(TEmulator& emulator, TVELKBoard& board, THostOutput& host, double seconds,
                    bool hostPlays) {
    const uint64_t end = board.CyclesRun() + static_cast<uint64_t>(seconds * 302500 / 0.015);
    int ends = 0;
    while (board.CyclesRun() < end) {
        const uint64_t start = board.CyclesRun();
        emulator.Step();
        if (hostPlays) host.played.AdvanceCycles(board.CyclesRun() - start);
        if (board.InPort(0x08) & 0x10) {
            ++ends;
            board.OutPort(0x02, 0x10);
        }
    }
    return ends;
}

TEST(FullSpeed, EndFlagsKeepEmulatedTime) {
    THostOutput realOutput, fastOutput;
    TEmulatorRig real, fast;
    real.audioOutput = &realOutput;
    fast.audioOutput = &fastOutput;
    StartQuarterSecondLoop(real.Start());
    StartQuarterSecondLoop(fast.Start());
    fast.emulator->SetFullSpeed(true);
    const int realEnds = RunCountingEnds(*real.emulator, *real.board, realOutput, 6, true);
    const int fastEnds = RunCountingEnds(*fast.emulator, *fast.board, fastOutput, 6, false);
    EXPECT_GE(realEnds, 22); // six seconds of a quarter-second loop, and the output's lead
    EXPECT_NEAR(fastEnds, realEnds, 1);
}

// Full speed and back: the host's output hears nothing while it is on, and afterwards gets
// silence up to the level the sound unit kept, not the unheard output's samples nor a top-up.
TEST(FullSpeed, HostOutputGetsNoBacklogAndNoBurst) {
    THostOutput host;
    TEmulatorRig rig;
    rig.audioOutput = &host;
    StartQuarterSecondLoop(rig.Start());
    RunCountingEnds(*rig.emulator, *rig.board, host, 1, true);
    ASSERT_TRUE(host.sound);
    const uint32_t level = host.QueuedBytes(0);
    ASSERT_GT(level, 0u);

    rig.emulator->SetFullSpeed(true);
    const uint64_t pushed = host.pushed;
    RunCountingEnds(*rig.emulator, *rig.board, host, 3, false);
    EXPECT_EQ(host.pushed, pushed) << "the host's output was fed at full speed";
    host.played.AdvanceCycles(TVELKBoard::kSliceCycles * 100); // meanwhile it played out
    ASSERT_EQ(host.QueuedBytes(0), 0u);

    host.sound = false;
    rig.emulator->SetFullSpeed(false);
    EXPECT_FALSE(host.sound) << "the unheard output's samples reached the host's output";
    const uint32_t carried = host.QueuedBytes(0);
    EXPECT_GT(carried, 0u);
    EXPECT_LE(carried, level + 2 * 720u);
    RunCountingEnds(*rig.emulator, *rig.board, host, 0.015, true);
    EXPECT_LE(host.QueuedBytes(0), carried) << "a burst of fresh samples";
}

// Save states and going back in time work at full speed.
TEST(FullSpeed, StatesAndRewindWorkWhileOn) {
    THostOutput host;
    TEmulatorRig rig;
    rig.audioOutput = &host;
    StartQuarterSecondLoop(rig.Start());
    rig.emulator->SetFullSpeed(true);
    rig.emulator->SetRewindRecording(true);
    RunCountingEnds(*rig.emulator, *rig.board, host, 2.5, false);
    const std::filesystem::path file = rig.dir.path / "full.vstate";
    ASSERT_TRUE(rig.emulator->SaveStateFile(file));
    const uint64_t saved = rig.board->CyclesRun();
    RunCountingEnds(*rig.emulator, *rig.board, host, 0.5, false);
    ASSERT_TRUE(rig.emulator->LoadStateFile(file));
    EXPECT_EQ(rig.board->CyclesRun(), saved);
    RunCountingEnds(*rig.emulator, *rig.board, host, 2.5, false);
    const uint64_t before = rig.board->CyclesRun();
    ASSERT_TRUE(rig.emulator->Rewind(1));
    EXPECT_LT(rig.board->CyclesRun(), before);
    EXPECT_GT(RunCountingEnds(*rig.emulator, *rig.board, host, 1, false), 2);
    EXPECT_TRUE(rig.dialogs.boxes.empty());
}

// The board going while full speed is on closes the host's output all the same.
TEST(FullSpeed, HostOutputIsClosedWhenTheBoardGoesAtFullSpeed) {
    THostOutput host;
    TEmulatorRig rig;
    rig.audioOutput = &host;
    rig.Start();
    rig.emulator->SetFullSpeed(true);
    rig.emulator.reset();
    EXPECT_EQ(host.closes, 1);
}

} // namespace
