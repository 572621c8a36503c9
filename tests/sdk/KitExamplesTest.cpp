// The kit's examples, as the build made them, each booted in a run folder of its own made by
// velk-new-board, and checked by what it should show or play.
#include "tests/sdk/KitRig.h"

#include "firmware/host/SdCardImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// A run folder in the rig for the example's image.
void MakeBoard(TKitRig& rig, const std::string& example) {
    const std::string image = std::string(VELK_EXAMPLES_DIR) + "/" + example + ".eeprom";
    ASSERT_EQ(rig.Command({VELK_NEW_BOARD, rig.Path("board"), image}), 0) << rig.Output();
}

// A label's value from the example's label file ("_name = 0x8000"), or -1.
long Label(const std::string& example, const std::string& name) {
    std::ifstream in(std::string(VELK_EXAMPLES_DIR) + "/" + example + ".labels");
    std::string line;
    const std::string prefix = name + " = ";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()), nullptr, 0);
    }
    return -1;
}

// The kit's font as velk_font.c gives it: eight row bytes a glyph, from character 0x20 on.
std::vector<uint8_t> KitFont() {
    std::ifstream in(VELK_SDK_DIR "/velk_font.c");
    static const std::regex kByte(R"(0x([0-9A-F]{2}),)");
    std::vector<uint8_t> font;
    std::string line;
    while (std::getline(in, line)) {
        const std::string data = line.substr(0, line.find("/*"));
        for (std::sregex_iterator m(data.begin(), data.end(), kByte), end; m != end; ++m)
            font.push_back(static_cast<uint8_t>(std::stoi((*m)[1], nullptr, 16)));
    }
    return font;
}

// Expects the text at column, row of the text screen as the kit's font draws it: the text
// colour where a glyph bit is set, the background elsewhere.
void ExpectText(const TScreen& screen, int column, int row, const std::string& line) {
    static const std::vector<uint8_t> font = KitFont();
    ASSERT_EQ(font.size(), 95u * 8);
    ASSERT_EQ(screen.width, 400) << screen.Describe();
    const uint32_t background = 0xFF002060, text = 0xFFE0E0E0;
    for (size_t c = 0; c < line.size(); ++c) {
        const uint8_t* glyph = &font[(line[c] - 0x20) * 8];
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool set = glyph[y] & (0x80 >> x);
                ASSERT_EQ(screen.At((column + static_cast<int>(c)) * 8 + x, row * 8 + y),
                          set ? text : background)
                    << "'" << line[c] << "' of \"" << line << "\", pixel " << x << "," << y;
            }
        }
    }
}

// hello: its text, in the kit's font.
TEST(KitExamplesTest, HelloWritesTextInTheKitsFont) {
    TKitRig rig;
    MakeBoard(rig, "hello");
    ASSERT_EQ(rig.Boot("board", {"--frames", "30", "--screenshot", rig.Path("screen.png")}), 0)
        << rig.Output();
    const TScreen screen = rig.Screenshot("screen.png");
    ExpectText(screen, 0, 0, "Hello from C on the VELK board!");
    ExpectText(screen, 19, 15, "* centre *");
}

// sd: block 1 of the run folder's card read into the program's buffer, and its first bytes on
// the screen as text and in hexadecimal.
TEST(KitExamplesTest, SdShowsTheFirstBytesOfABlock) {
    TKitRig rig;
    MakeBoard(rig, "sd");
    ASSERT_EQ(rig.Boot("board", {"--frames", "30", "--screenshot", rig.Path("screen.png")}), 0)
        << rig.Output();
    const std::vector<uint8_t> card = MakeSdCardImage(2);
    const std::string expected(card.begin() + kSdBlockSize, card.begin() + 2 * kSdBlockSize);
    const long buffer = Label("sd", "_block");
    ASSERT_GE(buffer, 0x8000);
    EXPECT_EQ(rig.Read("board/main.ram").substr(buffer, kSdBlockSize), expected);
    const TScreen screen = rig.Screenshot("screen.png");
    ExpectText(screen, 0, 0, "SD card, block 1:");
    ExpectText(screen, 0, 2, "VELK BLOCK 1....");
    ExpectText(screen, 0, 4, "56 45 4C 4B 20 42 4C 4F");
    ExpectText(screen, 0, 5, "43 4B 20 31 0D 0E 0F 10");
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

// sprites: each sprite is on its line where the program's sprite_x says (the timer's last
// ticks, after the line was drawn, may have moved it on by a few pixels), having moved from
// where it started, 40 pixels apart.
TEST(KitExamplesTest, SpritesMoveWithTheTimer) {
    TKitRig rig;
    MakeBoard(rig, "sprites");
    ASSERT_EQ(rig.Boot("board", {"--frames", "40", "--screenshot", rig.Path("screen.png")}), 0)
        << rig.Output();
    const TScreen screen = rig.Screenshot("screen.png");
    ASSERT_EQ(screen.width, 400) << screen.Describe();
    const long xAddress = Label("sprites", "_sprite_x");
    ASSERT_GE(xAddress, 0x8000);
    const std::string ram = rig.Read("board/main.ram");
    ASSERT_GE(ram.size(), static_cast<size_t>(xAddress + 8));
    const int lines[] = {40, 90, 140, 190};
    const uint32_t colours[] = {0xFFF00000, 0xFF00F000, 0xFF0000F0, 0xFFF0F000};
    for (int n = 0; n < 4; ++n) {
        const int x = static_cast<uint8_t>(ram[xAddress + 2 * n]) |
                      static_cast<uint8_t>(ram[xAddress + 2 * n + 1]) << 8;
        EXPECT_GT(x, 95 + 40 * n + 20) << "sprite " << n << " has not moved";
        const int row = lines[n] - 16 + 8;
        int left = -1;
        for (int column = 0; column < screen.width && left < 0; ++column) {
            if (screen.At(column, row) == colours[n]) left = column;
        }
        const int expected = x + 1 - 96; // the picture's first column is sprite column 95 + 1
        EXPECT_LE(left, expected) << "sprite " << n;
        EXPECT_GE(left, expected - 6) << "sprite " << n;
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
