// Tests of the outputs' shared parts: the four-stream mixer (routing, sums, clipping, running
// dry), the output paced by emulated cycles, and the WAV file writer.
#include "audio/PacedAudioOutput.h"
#include "audio/StreamMixer.h"
#include "audio/WavWriter.h"

#include "board/FakeHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Frames = std::vector<int16_t>; // left, right, left, right, ...

Frames Mix(TStreamMixer& mixer, size_t frames) {
    Frames out(2 * frames, 12345);
    mixer.Mix(out.data(), frames);
    return out;
}

// ---- Mixer ----------------------------------------------------------------------------------

struct TMixCase {
    const char* name;
    std::vector<std::pair<TSpeaker, int16_t>> streams; // one sample each
    int16_t left, right;
};

const TMixCase kMixes[] = {
    {"LeftOnly", {{TSpeaker::Left, 1000}}, 1000, 0},
    {"RightOnly", {{TSpeaker::Right, -1000}}, 0, -1000},
    {"BothSidesAtFullLevel", {{TSpeaker::Both, 700}}, 700, 700},
    {"SidesAddUp", {{TSpeaker::Left, 100}, {TSpeaker::Both, 20}, {TSpeaker::Right, 3}}, 120, 23},
    {"ClipsHigh",
     {{TSpeaker::Both, 16256}, {TSpeaker::Both, 16256}, {TSpeaker::Left, 16256}},
     32767,
     32512},
    {"ClipsLow",
     {{TSpeaker::Left, -16384},
      {TSpeaker::Left, -16384},
      {TSpeaker::Left, -16384},
      {TSpeaker::Right, -16384}},
     -32768,
     -16384},
};

class AudioMixer : public ::testing::TestWithParam<TMixCase> {};

TEST_P(AudioMixer, AddsEachStreamToItsSides) {
    const TMixCase& c = GetParam();
    TStreamMixer mixer;
    for (size_t s = 0; s < c.streams.size(); ++s) {
        ASSERT_TRUE(mixer.OpenStream(static_cast<int>(s), c.streams[s].first));
        mixer.Push(static_cast<int>(s), &c.streams[s].second, 1);
    }
    EXPECT_EQ(Mix(mixer, 1), (Frames{c.left, c.right}));
}

INSTANTIATE_TEST_SUITE_P(Audio, AudioMixer, ::testing::ValuesIn(kMixes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioMixerQueues, PlayInOrderThenSilenceAndFollowTheRoute) {
    TStreamMixer mixer;
    EXPECT_FALSE(mixer.OpenStream(4, TSpeaker::Left));
    EXPECT_FALSE(mixer.OpenStream(-1, TSpeaker::Left));
    ASSERT_TRUE(mixer.OpenStream(1, TSpeaker::Left));
    const int16_t samples[] = {1, 2, 3};
    mixer.Push(1, samples, 3);
    mixer.Push(2, samples, 3); // not open: dropped
    EXPECT_EQ(mixer.QueuedBytes(1), 6u);
    EXPECT_EQ(mixer.QueuedBytes(2), 0u);
    EXPECT_EQ(Mix(mixer, 1), (Frames{1, 0}));
    EXPECT_EQ(mixer.QueuedBytes(1), 4u);
    EXPECT_EQ(mixer.Underruns(), 0u);
    mixer.Route(1, TSpeaker::Right);
    EXPECT_EQ(Mix(mixer, 4), (Frames{0, 2, 0, 3, 0, 0, 0, 0}));
    EXPECT_EQ(mixer.QueuedBytes(1), 0u);
    EXPECT_EQ(mixer.Underruns(), 1u); // ran dry inside the request
    Mix(mixer, 4);
    EXPECT_EQ(mixer.Underruns(), 1u); // an empty stream is idle, not another underrun
    mixer.Push(1, samples, 1);
    mixer.CloseAll();
    EXPECT_EQ(mixer.QueuedBytes(1), 0u);
    EXPECT_EQ(Mix(mixer, 1), (Frames{0, 0}));
}

// ---- Paced output -----------------------------------------------------------------------------

// 720 frames every 302500 cycles, however the cycles are handed over.
TEST(AudioPacedOutput, PlaysTheFramesOfTheEmulatedTime) {
    const std::vector<uint64_t> slices[] = {
        {302500}, {1, 302499}, {4, 4, 4, 7, 302481}, {100000, 100000, 100000, 2500}, {20166667}};
    for (const std::vector<uint64_t>& slice : slices) {
        uint64_t frames = 0, cycles = 0;
        TPacedAudioOutput output(302500, 720, [&](const int16_t*, size_t n) { frames += n; });
        for (uint64_t c : slice) {
            output.AdvanceCycles(c);
            cycles += c;
            EXPECT_EQ(output.FramesPlayed(), cycles * 720 / 302500) << cycles;
        }
        EXPECT_EQ(frames, output.FramesPlayed());
    }
}

TEST(AudioPacedOutput, HandsTheMixToTheSinkAndPlaysSilenceWhenDry) {
    Frames played;
    TPacedAudioOutput output(
        100, 2, [&](const int16_t* f, size_t n) { played.insert(played.end(), f, f + 2 * n); });
    ASSERT_TRUE(output.Open());
    ASSERT_TRUE(output.OpenStream(0, TSpeaker::Left));
    ASSERT_TRUE(output.OpenStream(3, TSpeaker::Right));
    const int16_t a[] = {10, 20, 30}, b[] = {-5, -6};
    output.Push(0, a, 3);
    output.Push(3, b, 2);
    EXPECT_EQ(output.QueuedBytes(0), 6u);
    output.AdvanceCycles(199); // 3.98 frames' worth: three now, the rest carried over
    EXPECT_EQ(played, (Frames{10, -5, 20, -6, 30, 0}));
    EXPECT_EQ(output.QueuedBytes(0), 0u);
    output.AdvanceCycles(1);
    EXPECT_EQ(played, (Frames{10, -5, 20, -6, 30, 0, 0, 0}));
    output.AdvanceCycles(49);
    EXPECT_EQ(output.FramesPlayed(), 4u);
}

// ---- WAV writer ---------------------------------------------------------------------------------

uint32_t Le(const std::string& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

TEST(AudioWavWriter, WritesAStereoPcmFileWithItsSizes) {
    TTempDir dir;
    TWavWriter wav;
    std::string error;
    ASSERT_TRUE(wav.Open(dir.path / "out.wav", 2, 48000, error)) << error;
    const int16_t first[] = {1, -1, 0x1234, -32768};
    const int16_t second[] = {32767, 7};
    wav.Write(first, 2);
    wav.Write(second, 1);
    EXPECT_EQ(wav.FramesWritten(), 3u);
    ASSERT_TRUE(wav.Close(error)) << error;

    std::string bytes = dir.Read("out.wav");
    ASSERT_EQ(bytes.size(), 44u + 12u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(Le(bytes, 4, 4), 36u + 12u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le(bytes, 16, 4), 16u);
    EXPECT_EQ(Le(bytes, 20, 2), 1u);         // PCM
    EXPECT_EQ(Le(bytes, 22, 2), 2u);         // channels
    EXPECT_EQ(Le(bytes, 24, 4), 48000u);     // frames a second
    EXPECT_EQ(Le(bytes, 28, 4), 48000u * 4); // bytes a second
    EXPECT_EQ(Le(bytes, 32, 2), 4u);         // bytes a frame
    EXPECT_EQ(Le(bytes, 34, 2), 16u);        // bits a sample
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(Le(bytes, 40, 4), 12u);
    const int16_t expected[] = {1, -1, 0x1234, -32768, 32767, 7};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(static_cast<int16_t>(Le(bytes, 44 + 2 * i, 2)), expected[i]) << i;
}

TEST(AudioWavWriter, ReportsAFileThatCannotBeCreated) {
    TTempDir dir;
    TWavWriter wav;
    std::string error;
    EXPECT_FALSE(wav.Open(dir.path / "missing" / "out.wav", 2, 48000, error));
    EXPECT_NE(error.find("out.wav"), std::string::npos);
    EXPECT_TRUE(wav.Close(error)) << "nothing to close";
}

} // namespace
