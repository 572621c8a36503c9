// Tests of the SDL2 audio output on SDL's own test drivers, so no sound card is needed: "dummy"
// plays into nothing at the device's pace, "disk" writes what the device receives to a file.
// Each test picks the driver through SDL_AUDIODRIVER before the output opens SDL's audio.
#include "audio/SdlAudioOutput.h"

#include "audio/Velkaudio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// A file name in the temporary folder for the disk driver's output, removed with the object.
struct TScratchFile {
    ~TScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("velk-sdl-" + std::to_string(std::random_device{}()) + ".raw");
};

// Polls until `done` or a generous deadline; the device drains on its own thread.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        SDL_Delay(5);
    }
    return done();
}

struct SdlAudioTest : ::testing::Test {
    static void UseDriver(const char* name) { setenv("SDL_AUDIODRIVER", name, 1); }
    ~SdlAudioTest() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }
};

TEST_F(SdlAudioTest, DummyDeviceOpensFourStreamsAndPlaysWhatIsPushed) {
    UseDriver("dummy");
    TSdlAudioOutput output(512);
    ASSERT_TRUE(output.Open()) << output.Error();
    EXPECT_GT(output.DeviceFrames(), 0u);
    for (int s = 0; s < 4; ++s)
        EXPECT_TRUE(output.OpenStream(s, TSpeaker::Both)) << s;
    EXPECT_FALSE(output.OpenStream(4, TSpeaker::Both));
    std::vector<int16_t> samples(4800, 1000);
    for (int s = 0; s < 4; ++s)
        output.Push(s, samples.data(), samples.size());
    EXPECT_LE(output.QueuedBytes(0), 9600u);
    EXPECT_TRUE(WaitFor([&] {
        for (int s = 0; s < 4; ++s)
            if (output.QueuedBytes(s) != 0) return false;
        return true;
    })) << "the device callback drains the queues";
    output.Close();
    EXPECT_FALSE(output.IsOpen());
    EXPECT_EQ(output.QueuedBytes(0), 0u);
    output.Push(0, samples.data(), samples.size()); // closed: dropped
    EXPECT_EQ(output.QueuedBytes(0), 0u);
    ASSERT_TRUE(output.Open()) << "opens again after a close";
}

// The sound unit on a host without sound: nothing is opened, nothing fails.
TEST_F(SdlAudioTest, MissingDriverLeavesTheSoundUnitSilentAndWorking) {
    UseDriver("no-such-driver");
    TSdlAudioOutput output;
    std::vector<uint8_t> ram(TVELKAudioSystem::kRamMask + 1, 0x40);
    TVELKAudioSystem unit(ram.data(), &output);
    EXPECT_FALSE(output.IsOpen());
    EXPECT_FALSE(output.Error().empty());
    EXPECT_FALSE(output.OpenStream(0, TSpeaker::Left));
    unit.WriteChannelRegister(0x11, 0x0001);
    EXPECT_EQ(unit.ReadChannelRegister(0x11), 0x01);
    unit.StartStop(0x01);
    unit.Advance(10000);
    EXPECT_EQ(unit.ReadStatus(), 0x01) << "playing, but no samples, so no end flag";
}

// What reaches the device: each stream on its side, the other side silent, and a stream
// moved to the other side follows at once.
TEST_F(SdlAudioTest, DiskDeviceReceivesEachStreamOnItsSide) {
    const TScratchFile scratch;
    const std::filesystem::path& file = scratch.path;
    UseDriver("disk");
    setenv("SDL_DISKAUDIOFILE", file.string().c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1); // write a buffer every millisecond

    struct TPart {
        int stream;
        TSpeaker side;
        int16_t base;
    };
    const TPart parts[] = {{0, TSpeaker::Right, 1000},
                           {1, TSpeaker::Left, -3000},
                           {2, TSpeaker::Both, 5000},
                           {0, TSpeaker::Left, 7000}};
    const size_t count = 2400;
    {
        TSdlAudioOutput output(256);
        ASSERT_TRUE(output.Open()) << output.Error();
        ASSERT_TRUE(output.OpenStream(0, TSpeaker::Right));
        ASSERT_TRUE(output.OpenStream(1, TSpeaker::Left));
        ASSERT_TRUE(output.OpenStream(2, TSpeaker::Both));
        for (const TPart& part : parts) {
            output.Route(part.stream, part.side);
            std::vector<int16_t> samples(count);
            for (size_t i = 0; i < count; ++i)
                samples[i] = static_cast<int16_t>(part.base + static_cast<int>(i));
            output.Push(part.stream, samples.data(), count);
            ASSERT_TRUE(WaitFor([&] { return output.QueuedBytes(part.stream) == 0; }));
        }
        output.Close();
    }

    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> frames(bytes.size() / 2);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                         static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    size_t frame = 0;
    for (const TPart& part : parts) {
        SCOPED_TRACE(part.base);
        bool left = part.side != TSpeaker::Right, right = part.side != TSpeaker::Left;
        while (2 * frame + 1 < frames.size() && frames[2 * frame] == 0 &&
               frames[2 * frame + 1] == 0)
            ++frame;
        ASSERT_LE(2 * (frame + count), frames.size()) << "the part reached the device";
        for (size_t i = 0; i < count; ++i, ++frame) {
            auto expected = static_cast<int16_t>(part.base + static_cast<int>(i));
            ASSERT_EQ(frames[2 * frame], left ? expected : 0) << i;
            ASSERT_EQ(frames[2 * frame + 1], right ? expected : 0) << i;
        }
    }
}

// A muted stream drains as a heard one does but does not reach the device; its scope still
// shows what it played.
TEST_F(SdlAudioTest, MutedStreamDrainsSilentlyAndShowsInTheScope) {
    const TScratchFile scratch;
    UseDriver("disk");
    setenv("SDL_DISKAUDIOFILE", scratch.path.string().c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    const size_t count = 48000;
    std::vector<int16_t> scope(TStreamMixer::kScopeSamples, 0);
    {
        TSdlAudioOutput output(256);
        ASSERT_TRUE(output.Open()) << output.Error();
        ASSERT_TRUE(output.OpenStream(0, TSpeaker::Right));
        ASSERT_TRUE(output.OpenStream(1, TSpeaker::Left));
        output.SetAudible(0x02);
        const std::vector<int16_t> muted(count, 1234), heard(count, 777);
        output.Push(0, muted.data(), count);
        output.Push(1, heard.data(), count);
        // Once a whole scope's worth has played, and long before the queue runs dry.
        ASSERT_TRUE(WaitFor([&] {
            return output.QueuedBytes(0) <= 2 * (count - 2 * TStreamMixer::kScopeSamples);
        }));
        EXPECT_EQ(output.CopyScope(0, scope.data(), scope.size()), scope.size());
        ASSERT_TRUE(WaitFor([&] { return output.QueuedBytes(0) == 0; })) << "muted, yet drained";
        ASSERT_TRUE(WaitFor([&] { return output.QueuedBytes(1) == 0; }));
        output.Close();
    }
    EXPECT_EQ(scope, std::vector<int16_t>(scope.size(), 1234)) << "the scope shows it";

    std::ifstream in(scratch.path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    size_t heardFrames = 0;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        const auto side = [&](size_t offset) {
            return static_cast<int16_t>(static_cast<uint8_t>(bytes[at + offset]) |
                                        static_cast<uint8_t>(bytes[at + offset + 1]) << 8);
        };
        ASSERT_EQ(side(2), 0) << "the muted stream, on the right, is silent";
        heardFrames += side(0) == 777;
    }
    EXPECT_EQ(heardFrames, count) << "the heard stream, on the left, plays whole";
}

} // namespace
