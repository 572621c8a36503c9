// The kit's examples, as the build made them, each booted in a run folder of its own made by
// velk-new-board, and checked by what it should show or play.
#include "tests/sdk/KitRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A run folder in the rig for the example's image.
void MakeBoard(TKitRig& rig, const std::string& example) {
    const std::string image = std::string(VELK_EXAMPLES_DIR) + "/" + example + ".eeprom";
    ASSERT_EQ(rig.Command({VELK_NEW_BOARD, rig.Path("board"), image}), 0) << rig.Output();
}

// copper: eight bars of 30 lines from the top of the picture, in the list's colours.
TEST(KitExamplesTest, CopperDrawsTheRasterBars) {
    TKitRig rig;
    MakeBoard(rig, "copper");
    ASSERT_EQ(rig.Boot("board", {"--frames", "40", "--screenshot", rig.Path("screen.png")}), 0)
        << rig.Output();
    const TScreen screen = rig.Screenshot("screen.png");
    ASSERT_EQ(screen.height, 240) << screen.Describe();
    const uint32_t bars[] = {0xFFF00000, 0xFFF08000, 0xFFF0F000, 0xFF00F000,
                             0xFF00F0F0, 0xFF0000F0, 0xFF8000F0, 0xFFF000F0};
    for (int bar = 0; bar < 8; ++bar) {
        for (int row : {30 * bar, 30 * bar + 29}) {
            EXPECT_EQ(screen.At(0, row), bars[bar]) << "bar " << bar << ", row " << row;
            EXPECT_EQ(screen.At(399, row), bars[bar]) << "bar " << bar << ", row " << row;
        }
    }
}

// The stereo 16-bit samples of one channel's recording (the two sides summed), 48000 a second.
std::vector<int32_t> Samples(const std::string& wav) {
    constexpr size_t kHeader = 44;
    std::vector<int32_t> samples;
    for (size_t at = kHeader; at + 4 <= wav.size(); at += 4) {
        auto side = [&](size_t i) {
            return static_cast<int16_t>(static_cast<uint8_t>(wav[i]) |
                                        static_cast<uint8_t>(wav[i + 1]) << 8);
        };
        samples.push_back(side(at) + side(at + 2));
    }
    return samples;
}

// sound: each channel plays once, a quarter of a second, the next starting where the last
// stopped (its end-of-sample interrupt); then all are silent.
TEST(KitExamplesTest, SoundPlaysEachChannelInTurn) {
    TKitRig rig;
    MakeBoard(rig, "sound");
    ASSERT_EQ(rig.Boot("board", {"--seconds", "2.5", "--wav-channels", rig.Path("channel")}), 0)
        << rig.Output();
    double lastEnd = 0;
    for (int c = 0; c < 4; ++c) {
        const std::vector<int32_t> samples =
            Samples(rig.Read("channel" + std::to_string(c) + ".wav"));
        ASSERT_GT(samples.size(), 48000u * 2) << "channel " << c;
        size_t first = samples.size(), last = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            if (samples[i] == 0) continue;
            first = std::min(first, i);
            last = i;
        }
        ASSERT_LT(first, samples.size()) << "channel " << c << " is silent";
        const double start = first / 48000.0, end = last / 48000.0;
        EXPECT_GE(start, lastEnd) << "channel " << c << " starts before the one before stops";
        EXPECT_NEAR(end - start, 0.25, 0.06) << "channel " << c;
        lastEnd = end;
    }
    EXPECT_LT(lastEnd, 2.4) << "the last channel plays on";
}

} // namespace
