// Tests of the outputs' shared parts: the four-stream mixer (routing, sums, clipping, running
// dry, each stream's share, the streams the host hears, the scope), the output paced by emulated
// cycles, and the WAV file writer.
#include "audio/PacedAudioOutput.h"
#include "audio/StreamMixer.h"
#include "audio/WavWriter.h"

#include "board/FakeHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Frames = std::vector<int16_t>; // left, right, left, right, ...

// Prefills every sample with 12345 so any frame the mixer leaves unwritten shows up as a mismatch,
// then asks for the given number of interleaved stereo frames.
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

// Clipping is worked per side. In ClipsHigh the left side gets 16256 three times, which is 48768
// and clips to 32767, while the right gets two of them, 32512, which fits. In ClipsLow the left
// side gets 3 × -16384 = -49152, which clips to -32768.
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

// Each case's streams are opened at their index in the case, so a case may list at most four, and
// each pushes exactly one sample before a single frame is mixed.
TEST_P(AudioMixer, AddsEachStreamToItsSides) {
    const TMixCase& c = GetParam();
    TStreamMixer mixer;
    for (size_t s = 0; s < c.streams.size(); ++s) {
        ASSERT_TRUE(mixer.OpenStream(static_cast<int>(s), c.streams[s].first));
        mixer.Push(static_cast<int>(s), &c.streams[s].second, 1);
    }
    EXPECT_EQ(Mix(mixer, 1), (Frames{c.left, c.right}));
}

// Each stream's share is its sample on its sides; the shares add up to the mix, which is their
// sum clipped.
TEST_P(AudioMixer, GivesEachStreamsShareOfTheMix) {
    const TMixCase& c = GetParam();
    TStreamMixer mixer;
    for (size_t s = 0; s < c.streams.size(); ++s) {
        ASSERT_TRUE(mixer.OpenStream(static_cast<int>(s), c.streams[s].first));
        mixer.Push(static_cast<int>(s), &c.streams[s].second, 1);
    }
    // The share buffers are prefilled with 12345 so streams left unopened must still have their
    // shares written, as zeros.
    std::array<Frames, TAudioOutput::kStreamCount> shares;
    int16_t* sharePointers[TAudioOutput::kStreamCount];
    for (int s = 0; s < TAudioOutput::kStreamCount; ++s) {
        shares[s].assign(2, 12345);
        sharePointers[s] = shares[s].data();
    }
    Frames mix(2, 12345);
    mixer.Mix(mix.data(), 1, sharePointers);
    // The shares are summed in 32 bits so the test's own total cannot wrap before it is clamped
    // the way the mixer clips.
    int32_t left = 0, right = 0;
    for (int s = 0; s < TAudioOutput::kStreamCount; ++s) {
        SCOPED_TRACE(s);
        // Stream slots past the case's list count as side Both with sample 0, so both halves of
        // their share are expected to be zero.
        const bool given = static_cast<size_t>(s) < c.streams.size();
        const TSpeaker side = given ? c.streams[s].first : TSpeaker::Both;
        const int16_t sample = given ? c.streams[s].second : int16_t{0};
        EXPECT_EQ(shares[s], (Frames{side != TSpeaker::Right ? sample : int16_t{0},
                                     side != TSpeaker::Left ? sample : int16_t{0}}));
        left += shares[s][0];
        right += shares[s][1];
    }
    EXPECT_EQ(mix,
              (Frames{static_cast<int16_t>(std::clamp<int32_t>(left, INT16_MIN, INT16_MAX)),
                      static_cast<int16_t>(std::clamp<int32_t>(right, INT16_MIN, INT16_MAX))}));
    // Checking against the table as well ties the clamped sum of shares to the hand-worked values.
    EXPECT_EQ(mix, (Frames{c.left, c.right}));
}

// Each case's name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Audio, AudioMixer, ::testing::ValuesIn(kMixes),
                         [](const auto& info) { return std::string(info.param.name); });

// Stream numbers outside 0..3 are refused. The queue is counted in bytes of 16-bit samples: three
// samples are 6 bytes, and 4 bytes remain after one frame. After the reroute, the four-frame
// request plays 2 and 3 on the right, then two silent frames, and counts one underrun. CloseAll
// empties the queue, so the sample pushed just before it is never played.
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

// Four streams, one on each side and two on both, each a ramp of its own. The host's choice of
// streams leaves the queues draining as they would, and leaves the muted streams out of the mix
// and out of their shares.
TEST(AudioMixerAudible, MuteAndSoloSilenceOnlyWhatTheHostHears) {
    // Bit s of each mask stands for stream s. The table follows heard = (soloed if any, else all
    // four) minus muted. For example, muted 0x1 with soloed 0x3 leaves only stream 1 (0x2), and
    // muted 0x8 with soloed 0xF leaves 0x7.
    const struct {
        uint8_t muted, soloed;
        uint8_t heard;
    } cases[] = {
        {0x0, 0x0, 0xF}, {0x2, 0x0, 0xD}, {0xF, 0x0, 0x0}, {0x0, 0x4, 0x4},
        {0x0, 0x5, 0x5}, {0x4, 0x4, 0x0}, {0x1, 0x3, 0x2}, {0x8, 0xF, 0x7},
    };
    const TSpeaker sides[] = {TSpeaker::Left, TSpeaker::Right, TSpeaker::Both, TSpeaker::Both};
    // More samples are pushed than mixed, so no stream runs dry during the mix. Each queue keeps
    // 40 samples, which is 80 bytes.
    constexpr size_t kPushed = 100, kMixed = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "muted " << int{c.muted} << " soloed " << int{c.soloed});
        EXPECT_EQ(AudibleStreams(c.muted, c.soloed), c.heard);
        TStreamMixer mixer;
        for (int s = 0; s < TAudioOutput::kStreamCount; ++s) {
            ASSERT_TRUE(mixer.OpenStream(s, sides[s]));
            // Stream s plays (s+1)*1000 + i. At the last frame the left side is at most 1059 +
            // 3059 + 4059 = 8177, so the expected sums at 171 stay in range without clamping.
            Frames ramp(kPushed);
            for (size_t i = 0; i < kPushed; ++i)
                ramp[i] = static_cast<int16_t>((s + 1) * 1000 + static_cast<int>(i));
            mixer.Push(s, ramp.data(), ramp.size());
        }
        // The expected frames below assume only the heard streams reach the mix and their own
        // shares, while muted streams still give zero shares.
        mixer.SetAudible(AudibleStreams(c.muted, c.soloed));
        std::array<Frames, TAudioOutput::kStreamCount> shares;
        int16_t* sharePointers[TAudioOutput::kStreamCount];
        for (int s = 0; s < TAudioOutput::kStreamCount; ++s) {
            shares[s].assign(2 * kMixed, 12345);
            sharePointers[s] = shares[s].data();
        }
        Frames mix(2 * kMixed);
        mixer.Mix(mix.data(), kMixed, sharePointers);
        for (size_t f = 0; f < kMixed; ++f) {
            int16_t expected[2] = {};
            for (int s = 0; s < TAudioOutput::kStreamCount; ++s) {
                const bool heard = c.heard >> s & 1;
                const int16_t sample = static_cast<int16_t>((s + 1) * 1000 + static_cast<int>(f));
                const int16_t left = heard && sides[s] != TSpeaker::Right ? sample : int16_t{0};
                const int16_t right = heard && sides[s] != TSpeaker::Left ? sample : int16_t{0};
                ASSERT_EQ(shares[s][2 * f], left) << "stream " << s << " frame " << f;
                ASSERT_EQ(shares[s][2 * f + 1], right) << "stream " << s << " frame " << f;
                expected[0] = static_cast<int16_t>(expected[0] + left);
                expected[1] = static_cast<int16_t>(expected[1] + right);
            }
            ASSERT_EQ(mix[2 * f], expected[0]) << "frame " << f;
            ASSERT_EQ(mix[2 * f + 1], expected[1]) << "frame " << f;
        }
        // Muted streams drain like heard ones: 2 × (100 − 60) = 80 bytes are left in every queue.
        for (int s = 0; s < TAudioOutput::kStreamCount; ++s)
            EXPECT_EQ(mixer.QueuedBytes(s), 2 * (kPushed - kMixed)) << "stream " << s;
    }
}

// The scope keeps the last samples taken from each stream, heard or not, silence for frames a
// stream had nothing for; it holds kScopeSamples and wraps.
TEST(AudioMixerScope, KeepsTheLastSamplesTakenFromEachStream) {
    constexpr size_t kRing = TStreamMixer::kScopeSamples;
    TStreamMixer mixer;
    ASSERT_TRUE(mixer.OpenStream(1, TSpeaker::Left));
    ASSERT_TRUE(mixer.OpenStream(2, TSpeaker::Right));
    mixer.SetAudible(0x4); // stream 1 is muted: its scope still shows it
    // Each sample equals its 1-based position, so scope contents read directly as positions. The
    // extra 500 keep stream 1 from running dry over the 300 + kRing frames mixed below.
    Frames ramp(kRing + 500);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int16_t>(i + 1);
    mixer.Push(1, ramp.data(), ramp.size());
    const int16_t few[] = {-7, -8, -9};
    mixer.Push(2, few, 3);

    // The buffer is ten longer than the ring so the copy at 209 can show that the count is capped
    // at the ring's size.
    Frames scope(kRing + 10, 12345);
    // Before any mix the scope already answers the full count, all silence.
    EXPECT_EQ(mixer.CopyScope(1, scope.data(), 4), 4u);
    EXPECT_EQ(Frames(scope.begin(), scope.begin() + 4), (Frames{0, 0, 0, 0})) << "nothing yet";

    Mix(mixer, 300); // fewer frames than the ring holds
    // After 300 frames the three most recent samples taken are 298, 299 and 300, returned oldest
    // first.
    EXPECT_EQ(mixer.CopyScope(1, scope.data(), 3), 3u);
    EXPECT_EQ(Frames(scope.begin(), scope.begin() + 3), (Frames{298, 299, 300}));
    // Stream 2 had three samples, so the frames after them were recorded as silence. The copy
    // still returns the whole 300 asked for.
    EXPECT_EQ(mixer.CopyScope(2, scope.data(), 300), 300u);
    EXPECT_EQ(Frames(scope.begin(), scope.begin() + 5), (Frames{-7, -8, -9, 0, 0}))
        << "silence after the stream ran dry";

    // This mix takes samples 301 to 300 + kRing from stream 1, overwriting every slot of the ring.
    // Stream 1 still has 200 samples queued afterwards.
    Mix(mixer, kRing); // past the end of the ring: it wraps
    ASSERT_EQ(mixer.CopyScope(1, scope.data(), scope.size()), kRing) << "at most the ring";
    // After the wrap, the copy reads back in taking order, oldest first.
    for (size_t i = 0; i < kRing; ++i)
        ASSERT_EQ(scope[i], static_cast<int16_t>(301 + i)) << i;
    // Stream 0 was never opened, yet the copy answers the count in zeros. Stream numbers outside
    // 0..3 answer nothing.
    EXPECT_EQ(mixer.CopyScope(0, scope.data(), 2), 2u);
    EXPECT_EQ(Frames(scope.begin(), scope.begin() + 2), (Frames{0, 0})) << "a closed stream";
    EXPECT_EQ(mixer.CopyScope(4, scope.data(), 2), 0u);
    EXPECT_EQ(mixer.CopyScope(-1, scope.data(), 2), 0u);
}

// ---- Paced output -----------------------------------------------------------------------------

// 720 frames every 302500 cycles, however the cycles are handed over.
TEST(AudioPacedOutput, PlaysTheFramesOfTheEmulatedTime) {
    // Each slicing sums to 302500 cycles except the last. The last is 20166667 cycles: 20166667 ×
    // 720 / 302500 rounds down to exactly 48000 frames. Fractions carried between calls keep
    // uneven slices, such as 1 then 302499, from losing or gaining frames.
    const std::vector<uint64_t> slices[] = {
        {302500}, {1, 302499}, {4, 4, 4, 7, 302481}, {100000, 100000, 100000, 2500}, {20166667}};
    for (const std::vector<uint64_t>& slice : slices) {
        uint64_t frames = 0, cycles = 0;
        // The sink only counts frames, so the check at 232 proves every played frame reached it.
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
    // The rate is two frames per 100 cycles, one frame per 50. Stream 0 plays left and stream 3
    // plays right, and stream 3 runs dry after two frames.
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
    // At 200 cycles the fourth frame is due. Both queues are empty, so it is silence on both
    // sides.
    output.AdvanceCycles(1);
    EXPECT_EQ(played, (Frames{10, -5, 20, -6, 30, 0, 0, 0}));
    // At 249 cycles the total is 4.98 frames' worth, which still rounds down to four.
    output.AdvanceCycles(49);
    EXPECT_EQ(output.FramesPlayed(), 4u);
}

// Each stream's share of the same frames goes to the stream sink, in blocks as the mix does.
TEST(AudioPacedOutput, HandsEachStreamsShareToTheStreamSink) {
    Frames played;
    std::array<Frames, TAudioOutput::kStreamCount> shares;
    // One frame per cycle, so 2500 cycles play 2500 frames.
    TPacedAudioOutput output(
        1, 1, [&](const int16_t* f, size_t n) { played.insert(played.end(), f, f + 2 * n); });
    // The stream sink receives the stream number and that stream's interleaved stereo share.
    output.SetStreamSink([&](int stream, const int16_t* f, size_t n) {
        shares[static_cast<size_t>(stream)].insert(shares[static_cast<size_t>(stream)].end(), f,
                                                   f + 2 * n);
    });
    ASSERT_TRUE(output.Open());
    ASSERT_TRUE(output.OpenStream(0, TSpeaker::Left));
    // Stream 0 is left only and stream 3 is on both sides. Left is therefore twice the ramp value
    // and right once it; the largest value, 2 × 2499, stays far from clipping.
    ASSERT_TRUE(output.OpenStream(3, TSpeaker::Both));
    Frames ramp(3000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int16_t>(i);
    output.Push(0, ramp.data(), ramp.size());
    output.Push(3, ramp.data(), ramp.size());
    output.AdvanceCycles(2500); // three blocks
    ASSERT_EQ(played.size(), 2u * 2500);
    for (const Frames& share : shares)
        ASSERT_EQ(share.size(), played.size());
    for (size_t f = 0; f < 2500; ++f) {
        const int16_t sample = static_cast<int16_t>(f);
        ASSERT_EQ(shares[0][2 * f], sample) << f;
        ASSERT_EQ(shares[0][2 * f + 1], 0) << f;
        ASSERT_EQ(shares[3][2 * f], sample) << f;
        ASSERT_EQ(shares[3][2 * f + 1], sample) << f;
        ASSERT_EQ(played[2 * f], 2 * sample) << f;
        ASSERT_EQ(played[2 * f + 1], sample) << f;
    }
    // Stream 1 was never opened, yet its share arrives at full length as zeros.
    EXPECT_EQ(shares[1], Frames(played.size(), 0));
    // An empty stream sink stops the shares, while the mix keeps going: ten more frames are
    // played.
    output.SetStreamSink({});
    output.AdvanceCycles(10);
    EXPECT_EQ(shares[0].size(), 2u * 2500) << "no sink, no shares";
    EXPECT_EQ(played.size(), 2u * 2510);
}

// ---- WAV writer ---------------------------------------------------------------------------------

uint32_t Le(const std::string& bytes, size_t at, int size) {
    // Reads `size` bytes at `at` as little-endian, shifting in from the highest byte down. For
    // example, the bytes 0x80 0xBB 0x00 0x00 read as 48000.
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

TEST(AudioWavWriter, WritesAStereoPcmFileWithItsSizes) {
    TTempDir dir;
    TWavWriter wav;
    std::string error;
    // The file is opened for two channels at 48000 frames a second. On failure, the reason goes
    // into `error`.
    ASSERT_TRUE(wav.Open(dir.path / "out.wav", 2, 48000, error)) << error;
    const int16_t first[] = {1, -1, 0x1234, -32768};
    const int16_t second[] = {32767, 7};
    // Write takes a count of stereo frames. `first` holds two frames and `second` one, so three
    // frames of 4 bytes each make 12 data bytes.
    wav.Write(first, 2);
    wav.Write(second, 1);
    EXPECT_EQ(wav.FramesWritten(), 3u);
    ASSERT_TRUE(wav.Close(error)) << error;

    std::string bytes = dir.Read("out.wav");
    // The file is a 44-byte header followed by the 12 data bytes. The RIFF size at 318 is the file
    // size minus its first 8 bytes.
    ASSERT_EQ(bytes.size(), 44u + 12u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(Le(bytes, 4, 4), 36u + 12u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le(bytes, 16, 4), 16u);
    EXPECT_EQ(Le(bytes, 20, 2), 1u);         // PCM
    EXPECT_EQ(Le(bytes, 22, 2), 2u);         // channels
    EXPECT_EQ(Le(bytes, 24, 4), 48000u);     // frames a second
    // The byte rate is 48000 × 4 bytes per frame = 192000.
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
    // The parent folder does not exist, so Open fails and names the file in its error.
    EXPECT_FALSE(wav.Open(dir.path / "missing" / "out.wav", 2, 48000, error));
    EXPECT_NE(error.find("out.wav"), std::string::npos);
    // Closing a writer that never opened still reports success.
    EXPECT_TRUE(wav.Close(error)) << "nothing to close";
}

} // namespace
