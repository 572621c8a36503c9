// Sprites: the register bytes, the height rules, bank mode, priority between sprites, clipping,
// tall sprites and the refresh countdown, checked on spriteLineBuffer.
#include "tests/video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace velk_video_test;

class SpriteTest : public ::testing::Test, public TVideoFixture {
protected:
    // Definition `image`: every pixel of row r is `first` + r, written through the sprite window.
    void FillDefinition(int image, uint8_t first) {
        for (int r = 0; r < 16; ++r)
            PokeSprite(static_cast<uint32_t>(image * 256 + r * 16),
                       std::vector<uint8_t>(16, static_cast<uint8_t>(first + r)));
    }
    // The same in a state, behind the chip's back.
    static void FillDefinition(TVideoState& s, int image, uint8_t first) {
        for (int r = 0; r < 16; ++r)
            std::fill_n(&s.spriteRam[image * 256 + r * 16], 16, static_cast<uint8_t>(first + r));
    }
};

TEST_F(SpriteTest, PixelsLandOneColumnRightOfX) {
    Write(0x207, 0x01);
    PlaceSprite(0, 100, 20, 2, 0x10);
    PokeSprite(2 * 256 + 3 * 16 + 5, {0x42});
    PokeSprite(2 * 256 + 0 * 16 + 0, {0x17});
    RunThroughLine(40);
    EXPECT_EQ(SpritePixel(23, 106), 0x42);
    EXPECT_EQ(SpritePixel(20, 101), 0x17);
    EXPECT_EQ(SpritePixel(20, 100), 0);
    EXPECT_EQ(SpritePixel(19, 101), 0);
    EXPECT_EQ(SpritePixel(36, 101), 0); // 16 lines: 20..35
}

TEST_F(SpriteTest, NinthBitsOfXYAndImage) {
    Write(0x207, 0x01);
    PlaceSprite(5, 286, 200, 259, 0x10);
    PlaceSprite(6, 50, 0x104, 259, 0x10); // starts below the rendered lines
    PokeSprite(259 * 256 + 2 * 16 + 0, {0x99});
    PokeSprite(3 * 256 + 2 * 16 + 0, {0x33});
    RunThroughLine(210);
    EXPECT_EQ(video.State().sprites[5].x, 286);
    EXPECT_EQ(video.State().sprites[6].y, 0x104);
    EXPECT_EQ(video.State().sprites[5].image, 259);
    EXPECT_EQ(SpritePixel(202, 287), 0x99);
    EXPECT_EQ(SpritePixel(6, 51), 0);
}

// A sprite taller than 16 lines runs on into the following definitions.
TEST_F(SpriteTest, TallSpriteUsesTheNextDefinitions) {
    Write(0x207, 0x01);
    PlaceSprite(0, 120, 30, 6, 0x20); // 32 lines
    FillDefinition(6, 0x10);
    FillDefinition(7, 0x50);
    RunThroughLine(70);
    EXPECT_EQ(SpritePixel(30, 121), 0x10);
    EXPECT_EQ(SpritePixel(45, 121), 0x1F);
    EXPECT_EQ(SpritePixel(46, 121), 0x50);
    EXPECT_EQ(SpritePixel(61, 136), 0x5F);
    EXPECT_EQ(SpritePixel(62, 121), 0);
}

// Definition reads past 128 KB wrap to 17 bits.
TEST_F(SpriteTest, DefinitionReadsWrapAt128K) {
    Write(0x207, 0x01);
    PlaceSprite(0, 120, 30, 511, 0x20); // the second half reads definition 512, i.e. 0
    FillDefinition(511, 0x30);
    FillDefinition(0, 0x70);
    RunThroughLine(50);
    EXPECT_EQ(SpritePixel(45, 121), 0x3F);
    EXPECT_EQ(SpritePixel(46, 121), 0x70);
}

TEST_F(SpriteTest, ColumnsPast511AreNotWritten) {
    Write(0x207, 0x01);
    PlaceSprite(0, 500, 40, 1, 0x10);
    PlaceSprite(1, 511, 40, 1, 0x10);
    FillDefinition(1, 0x21);
    EditState([](TVideoState& s) {
        std::fill_n(&s.spriteLineBuffer[41 * TVELKVideo::kLineWidth], 512, 0xEE);
    });
    RunThroughLine(41);
    EXPECT_EQ(SpritePixel(40, 500), 0);
    EXPECT_EQ(SpritePixel(40, 501), 0x21);
    EXPECT_EQ(SpritePixel(40, 511), 0x21);
    EXPECT_EQ(SpritePixel(41, 0), 0xEE); // the next row is not touched
}

struct THeightCase {
    uint8_t control; // vreg_sprctrl when the height byte is written
    uint8_t heightByte;
    int height;
};

class SpriteHeight : public SpriteTest, public ::testing::WithParamInterface<THeightCase> {};

TEST_P(SpriteHeight, FromControlBits5And4) {
    const THeightCase& c = GetParam();
    Write(0x207, c.control);
    PlaceSprite(0, 100, 0, 0, c.heightByte);
    Write(0x207, 0x01); // later control values do not change it
    PokeSprite(0, std::vector<uint8_t>(4096, 0x11));
    RunThroughLine(255);
    EXPECT_EQ(SpritePixel(c.height - 1, 101), 0x11);
    EXPECT_EQ(SpritePixel(c.height, 101), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sprite, SpriteHeight,
    ::testing::Values(THeightCase{0x01, 0x10, 16}, THeightCase{0x01, 0xF8, 240},
                      THeightCase{0x01, 0x08, 240}, THeightCase{0x11, 0xA0, 32},
                      THeightCase{0x11, 0x80, 240}, THeightCase{0x21, 0xF0, 176},
                      THeightCase{0x21, 0x40, 64}, THeightCase{0x31, 0xF0, 48},
                      THeightCase{0x31, 0x08, 64}, THeightCase{0x31, 0xC8, 64}));

// Where both have pixels the higher-numbered sprite wins; its pixel 0 shows the lower one.
TEST_F(SpriteTest, HigherNumberInFront) {
    Write(0x207, 0x01);
    PlaceSprite(3, 100, 50, 1, 0x10);
    PlaceSprite(5, 104, 50, 2, 0x10);
    FillDefinition(1, 0x30);
    FillDefinition(2, 0x60);
    PokeSprite(2 * 256 + 0 * 16 + 2, {0}); // a hole in sprite 5
    RunThroughLine(50);
    EXPECT_EQ(SpritePixel(50, 104), 0x30); // sprite 3 only
    EXPECT_EQ(SpritePixel(50, 105), 0x60); // both: sprite 5
    EXPECT_EQ(SpritePixel(50, 107), 0x30); // sprite 5's hole
    EXPECT_EQ(SpritePixel(50, 120), 0x60); // sprite 5 only
}

// Bank mode: sprites 0..62 or 64..127; 63 and 127 cannot be written.
TEST_F(SpriteTest, BankModeDrawsOneBank) {
    FillDefinition(1, 0x30);
    PlaceSprite(0, 100, 60, 1, 0x10);
    PlaceSprite(63, 130, 60, 1, 0x10);
    PlaceSprite(64, 160, 60, 1, 0x10);
    PlaceSprite(127, 190, 60, 1, 0x10); // written before bank mode
    struct {
        uint8_t control;
        bool sprite0, sprite63, sprite64, sprite127;
    } const cases[] = {
        {0x01, true, true, true, true},
        {0x09, true, false, false, false},
        {0x0D, false, false, true, true},
    };
    for (const auto& c : cases) {
        Write(0x207, c.control);
        EndLines(TVELKVideo::kLinesPerFrame);
        EXPECT_EQ(SpritePixel(60, 101) != 0, c.sprite0) << std::hex << int(c.control);
        EXPECT_EQ(SpritePixel(60, 131) != 0, c.sprite63) << std::hex << int(c.control);
        EXPECT_EQ(SpritePixel(60, 161) != 0, c.sprite64) << std::hex << int(c.control);
        EXPECT_EQ(SpritePixel(60, 191) != 0, c.sprite127) << std::hex << int(c.control);
    }
}

TEST_F(SpriteTest, BankModeIgnoresWritesTo63And127) {
    Write(0x207, 0x09);
    EndLines(2 * TVELKVideo::kLinesPerFrame); // the countdown runs out
    ASSERT_EQ(video.State().spriteRefresh, 0);
    for (int n : {63, 127}) {
        PlaceSprite(n, 100, 60, 1, 0x10);
        EXPECT_EQ(video.State().sprites[n].x, 0) << n;
        EXPECT_EQ(video.State().spriteRefresh, 0) << n;
    }
    PlaceSprite(62, 100, 60, 1, 0x10);
    EXPECT_EQ(video.State().sprites[62].x, 100);
    EXPECT_EQ(video.State().spriteRefresh, TVELKVideo::kSpriteRefreshLines);
}

// After the countdown the rows are reused as they stand; every kind of change restarts it.
TEST_F(SpriteTest, RefreshCountdownReusesRowsUntilAChange) {
    Write(0x207, 0x01);
    PlaceSprite(0, 100, 60, 1, 0x10);
    FillDefinition(1, 0x30);
    EndLines(2 * TVELKVideo::kLinesPerFrame);
    ASSERT_EQ(video.State().spriteRefresh, 0);
    ASSERT_EQ(SpritePixel(60, 101), 0x30);

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"sprite register", [&] { Write(0x400, 100); }},
        {"sprite control", [&] { Write(0x207, 0x01); }},
        {"sprite memory", [&] { video.WriteSpriteWindow(0x0FFF, 0x01); }},
        {"palette", [&] { Write(0x004, 0x12); }},
    };
    uint8_t colour = 0x40;
    for (const auto& [what, change] : changes) {
        // Behind the chip's back: no refresh.
        EditState([&](TVideoState& s) { FillDefinition(s, 1, colour); });
        EndLines(TVELKVideo::kLinesPerFrame);
        EXPECT_NE(SpritePixel(60, 101), colour) << what;
        change();
        EndLines(TVELKVideo::kLinesPerFrame);
        EXPECT_EQ(SpritePixel(60, 101), colour) << what;
        EndLines(TVELKVideo::kLinesPerFrame); // let the countdown run out again
        colour += 0x10;
    }
}

// A line draws the sprites as their registers stand now, however they stood when the last
// line was drawn: after a write that shows, moves or hides one, and after a restored state.
TEST_F(SpriteTest, MovedSpritesShowWhereTheyAreNow) {
    constexpr int kHidden = 0x1FF; // y past the rendered lines
    struct TCase {
        const char* what;
        int x, y; // before
        std::function<void()> change;
        int shownLine, shownColumn; // -1: nowhere
        int goneLine, goneColumn;   // where it must not show
    };
    const TCase cases[] = {
        {"shown from below the lines", 100, kHidden, [&] { PlaceSprite(0, 100, 60, 1, 0x10); }, 60,
         101, -1, 0},
        {"shown from past the last column", 511, 60, [&] { PlaceSprite(0, 100, 60, 1, 0x10); }, 60,
         101, -1, 0},
        {"moved", 100, 60, [&] { PlaceSprite(0, 100, 100, 1, 0x10); }, 100, 101, 60, 101},
        {"hidden", 100, 60, [&] { PlaceSprite(0, 100, kHidden, 1, 0x10); }, -1, 0, 60, 101},
        {"shown by a restored state", 100, kHidden,
         [&] {
             EditState([](TVideoState& s) {
                 s.sprites[0].y = 100;
                 s.spriteRefresh = TVELKVideo::kSpriteRefreshLines;
             });
         },
         100, 101, -1, 0},
    };
    FillDefinition(1, 0x30);
    Write(0x207, 0x01);
    for (const TCase& c : cases) {
        PlaceSprite(0, c.x, c.y, 1, 0x10);
        EndLines(TVELKVideo::kLinesPerFrame);
        c.change();
        EndLines(TVELKVideo::kLinesPerFrame);
        if (c.shownLine >= 0) {
            EXPECT_EQ(SpritePixel(c.shownLine, c.shownColumn), 0x30) << c.what;
        }
        if (c.goneLine >= 0) {
            EXPECT_EQ(SpritePixel(c.goneLine, c.goneColumn), 0) << c.what;
        }
    }
}

TEST_F(SpriteTest, DisabledSpritesLeaveTheRows) {
    Write(0x207, 0x01);
    PlaceSprite(0, 100, 60, 1, 0x10);
    FillDefinition(1, 0x30);
    RunThroughLine(255);
    Write(0x207, 0x00);
    PlaceSprite(0, 200, 60, 1, 0x10);
    EndLines(TVELKVideo::kLinesPerFrame);
    EXPECT_EQ(SpritePixel(60, 101), 0x30);
    EXPECT_EQ(SpritePixel(60, 201), 0);
    EXPECT_EQ(video.State().spriteRefresh, TVELKVideo::kSpriteRefreshLines); // nothing rendered
}

// A refresh clears only columns 80..495 of a row before drawing.
TEST_F(SpriteTest, RefreshClearsColumns80To495) {
    Write(0x207, 0x01);
    EditState([](TVideoState& s) {
        for (int x : {79, 80, 495, 496})
            s.spriteLineBuffer[70 * TVELKVideo::kLineWidth + x] = 0xEE;
    });
    RunThroughLine(70);
    EXPECT_EQ(SpritePixel(70, 79), 0xEE);
    EXPECT_EQ(SpritePixel(70, 80), 0);
    EXPECT_EQ(SpritePixel(70, 495), 0);
    EXPECT_EQ(SpritePixel(70, 496), 0xEE);
}

} // namespace
