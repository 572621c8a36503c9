// Frame composition: which part of the line buffers becomes the 400 x 240 picture, sprites in
// front only while enabled, each line in its own palette copy; and the stretch to 600 x 408.
#include "video/FrameCompose.h"
#include "tests/video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace velk_video_test;

class FrameComposeTest : public ::testing::Test, public TVideoFixture {
protected:
    uint32_t At(int line, int x) const { return frame[(line - 16) * kFrameWidth + (x - 96)]; }
    // A state's palette copy for raster line `line`, and its rows of the line buffers.
    static uint32_t* PaletteRow(TVideoState& s, int line) {
        return &s.linePalette[(line - 16) * 256];
    }
    static uint8_t* LineRow(TVideoState& s, int line) { return &s.lineBuffer[line * 512]; }
    static uint16_t* SpriteRow(TVideoState& s, int line) { return &s.spriteLineBuffer[line * 512]; }

    std::vector<uint32_t> frame = std::vector<uint32_t>(kFrameWidth * kFrameHeight, 0);
};

// Row r of the picture is raster line 16 + r in line 16 + r's palette; column c is column 96 + c.
TEST_F(FrameComposeTest, VisiblePartInEachLinesPalette) {
    EditState([](TVideoState& s) {
        for (int line = 16; line < 256; ++line)
            for (int i = 0; i < 256; ++i)
                PaletteRow(s, line)[i] = 0xFF000000u | static_cast<uint32_t>(line) << 8 | i;
        for (int line = 0; line < 312; ++line)
            for (int x = 0; x < 512; ++x)
                LineRow(s, line)[x] = static_cast<uint8_t>(x);
    });
    ComposeFrame(video, frame.data());
    struct {
        int row, column;
        uint32_t colour;
    } const cases[] = {
        {0, 0, 0xFF001060},                           // line 16, column 96
        {0, 399, 0xFF0010EF},                         // column 495
        {239, 0, 0xFF00FF60},                         // line 255
        {239, 399, 0xFF00FFEF}, {100, 4, 0xFF007464}, // line 116, column 100
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame[c.row * kFrameWidth + c.column], c.colour) << c.row << "," << c.column;
}

struct TSpriteCase {
    const char* name;
    bool enabled;
    uint16_t sprite;
    uint8_t playfield;
    int entry; // palette entry shown
};

class FrameComposeSprites : public FrameComposeTest,
                            public ::testing::WithParamInterface<TSpriteCase> {};

TEST_P(FrameComposeSprites, InFrontOfThePlayfield) {
    const TSpriteCase& c = GetParam();
    Write(0x207, c.enabled ? 0x01 : 0x00);
    EditState([&](TVideoState& s) {
        for (int i = 0; i < 256; ++i)
            PaletteRow(s, 100)[i] = 0xFF000000u | i;
        LineRow(s, 100)[200] = c.playfield;
        SpriteRow(s, 100)[200] = c.sprite;
    });
    ComposeFrame(video, frame.data());
    EXPECT_EQ(At(100, 200), 0xFF000000u | c.entry);
}

INSTANTIATE_TEST_SUITE_P(Frame, FrameComposeSprites,
                         ::testing::Values(TSpriteCase{"SpriteShows", true, 0x05, 1, 5},
                                           TSpriteCase{"NoSprite", true, 0x00, 1, 1},
                                           TSpriteCase{"SpritesDisabled", false, 0x05, 1, 1},
                                           TSpriteCase{"LowByteOfTheSprite", true, 0x107, 1, 7},
                                           TSpriteCase{"NonZeroWithLowByte0", true, 0x100, 1, 0},
                                           TSpriteCase{"OverPlayfieldZero", true, 0x09, 0, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

// From registers to colours: a planar picture, a sprite and the palette.
TEST_F(FrameComposeTest, RegistersToColours) {
    SetColour(0, 0x000);
    Write(0x003, 0xF5);
    Write(0x002, 0x0A); // entry 1: 0xFF5000A0
    SetColour(7, 0x0F0);
    Write({{0x201, 0x00}, {0x247, 0xFF}, {0x241, 0x10}, {0x207, 0x01}});
    PokeVideo({{0x1000, std::vector<uint8_t>(32, 0xFF)}});
    Write({{0x400, 119}, {0x401, 0x10}, {0x402, 40}, {0x403, 1}}); // x 119, y 40, 16 lines
    PokeSprite(256, std::vector<uint8_t>(256, 7));
    EndLines(TVELKVideo::kLinesPerFrame);
    ComposeFrame(video, frame.data());
    EXPECT_EQ(At(20, 100), 0xFF5000A0u);
    EXPECT_EQ(At(20, 300), 0xFF000000u); // outside the window
    EXPECT_EQ(At(40, 120), 0xFF00F000u); // the sprite
    EXPECT_EQ(At(40, 119), 0xFF5000A0u);
    EXPECT_EQ(At(56, 120), 0xFF5000A0u); // below the sprite
}

// ---- Stretch --------------------------------------------------------------------------------

class FrameStretch : public ::testing::Test {
protected:
    FrameStretch() {
        for (int y = 0; y < kFrameHeight; ++y)
            for (int x = 0; x < kFrameWidth; ++x)
                frame[y * kFrameWidth + x] = static_cast<uint32_t>(y << 16 | x);
        StretchFrame(frame.data(), screen.data());
    }
    std::vector<uint32_t> frame = std::vector<uint32_t>(kFrameWidth * kFrameHeight);
    std::vector<uint32_t> screen = std::vector<uint32_t>(kScreenWidth * kScreenHeight);
};

TEST_F(FrameStretch, EachScreenPixelTakesTheSourcePixelItStartsIn) {
    struct {
        int x, y, sourceX, sourceY;
    } const cases[] = {
        {0, 0, 0, 0},     {1, 0, 0, 0},     {2, 0, 1, 0},         {3, 0, 2, 0},
        {599, 0, 399, 0}, {0, 1, 0, 0},     {0, 2, 0, 1},         {0, 16, 0, 9},
        {0, 17, 0, 10},   {0, 407, 0, 239}, {599, 407, 399, 239}, {301, 204, 200, 120},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen[c.y * kScreenWidth + c.x],
                  static_cast<uint32_t>(c.sourceY << 16 | c.sourceX))
            << c.x << "," << c.y;
}

// Into a wider picture, each row lands at its stride and the pixels beyond the 600 columns stay.
TEST_F(FrameStretch, RowsLandAtTheGivenStride) {
    constexpr int32_t stride = kScreenWidth + 7;
    constexpr uint32_t kUntouched = 0xDEADBEEF;
    std::vector<uint32_t> wide(static_cast<size_t>(stride) * kScreenHeight, kUntouched);
    StretchFrame(frame.data(), wide.data(), stride);
    for (int y = 0; y < kScreenHeight; ++y) {
        const uint32_t* row = wide.data() + static_cast<ptrdiff_t>(y) * stride;
        ASSERT_TRUE(std::equal(row, row + kScreenWidth, screen.begin() + y * kScreenWidth))
            << "row " << y;
        ASSERT_TRUE(std::all_of(row + kScreenWidth, row + stride,
                                [=](uint32_t p) { return p == kUntouched; }))
            << "beyond row " << y;
    }
}

// Enlarging by 1.5 and 1.7: every source pixel shows, at most twice in each direction.
TEST_F(FrameStretch, EverySourcePixelShows) {
    std::map<uint32_t, int> counts;
    for (uint32_t pixel : screen)
        ++counts[pixel];
    EXPECT_EQ(counts.size(), static_cast<size_t>(kFrameWidth * kFrameHeight));
    for (const auto& [pixel, count] : counts)
        EXPECT_LE(count, 4) << std::hex << pixel;
}

} // namespace
