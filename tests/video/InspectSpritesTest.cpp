// The sprite viewer's data: records and settings after the chip's own register writes, which
// sprites are drawn, the sprite pictures and their sheet, the places on the frame with clipping,
// and that reading all of it changes nothing in the chip.
#include "video/InspectSprites.h"
#include "tests/video/VideoTestSupport.h"
#include "video/FrameCompose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace velk_video_test;

class InspectSpritesTest : public ::testing::Test, public TVideoFixture {
protected:
    const TVideoState& State() const { return video.State(); }
};

TEST_F(InspectSpritesTest, RecordsAfterRegisterWrites) {
    const struct {
        const char* what;
        uint8_t control; // vreg_sprctrl before the writes
        int n, x, y, image;
        uint8_t heightByte;
        TSpriteRecord expected; // image, x, y, height
    } cases[] = {
        {"plain", 0x01, 3, 100, 20, 2, 0x10, {2, 100, 20, 16}},
        {"ninth bits", 0x01, 5, 286, 0x104, 259, 0x20, {259, 286, 0x104, 32}},
        {"mode 0, zero height", 0x01, 7, 1, 2, 3, 0x08, {3, 1, 2, 240}},
        {"mode 1 drops bit 7", 0x11, 8, 1, 2, 3, 0xF0, {3, 1, 2, 112}},
        {"mode 2 drops bit 6", 0x21, 9, 1, 2, 3, 0xF0, {3, 1, 2, 176}},
        {"mode 3, zero height", 0x31, 10, 1, 2, 3, 0xC8, {3, 1, 2, 64}},
        {"bank mode writes 64", 0x09, 64, 40, 50, 60, 0x10, {60, 40, 50, 16}},
        {"bank mode ignores 63", 0x09, 63, 40, 50, 60, 0x10, {}},
        {"bank mode ignores 127", 0x0D, 127, 40, 50, 60, 0x10, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        video.Reset();
        Write(0x207, c.control);
        PlaceSprite(c.n, c.x, c.y, c.image, c.heightByte);
        const TSpriteInfo info = InspectSprites(State())[c.n];
        EXPECT_EQ(info.number, c.n);
        EXPECT_EQ(info.record, c.expected);
        EXPECT_EQ(info.address, c.expected.image * 256u);
    }
}

// The height rule the viewer states for each mode is the one the chip applies to height bytes.
TEST_F(InspectSpritesTest, HeightModeDescribesHowTheChipReadsHeightBytes) {
    for (int mode = 0; mode < 4; ++mode)
        for (uint8_t heightByte : {0x00, 0x05, 0x10, 0x40, 0x80, 0xC0, 0xF0, 0xFF}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", byte " << +heightByte);
            Write(0x207, static_cast<uint8_t>(mode << 4 | 1));
            PlaceSprite(0, 0, 0, 0, heightByte);
            const TSpriteSettings s = InspectSpriteSettings(State());
            EXPECT_EQ(s.heightMode, mode);
            const uint8_t bits = heightByte & s.heightBits;
            EXPECT_EQ(State().sprites[0].height, bits ? bits : s.heightIfZero);
        }
}

TEST_F(InspectSpritesTest, SettingsAndDrawnFlagsFollowSprCtrl) {
    const struct {
        uint8_t control;
        bool enabled, bankMode, upperBank;
        int firstDrawn, lastDrawn;
        std::vector<int> drawn, notDrawn, locked;
    } cases[] = {
        {0x01, true, false, false, 0, 127, {0, 62, 63, 64, 127}, {}, {}},
        {0x00, false, false, false, 0, 127, {}, {0, 63, 127}, {}},
        {0x09, true, true, false, 0, 62, {0, 62}, {63, 64, 127}, {63, 127}},
        {0x0D, true, true, true, 64, 127, {64, 127}, {0, 62, 63}, {63, 127}},
        {0x0C, false, true, true, 64, 127, {}, {64, 127}, {63, 127}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "vreg_sprctrl 0x" << std::hex << +c.control);
        Write(0x207, c.control);
        const TSpriteSettings s = InspectSpriteSettings(State());
        EXPECT_EQ(s.control, c.control);
        EXPECT_EQ(s.enabled, c.enabled);
        EXPECT_EQ(s.bankMode, c.bankMode);
        EXPECT_EQ(s.upperBank, c.upperBank);
        EXPECT_EQ(s.firstDrawn, c.firstDrawn);
        EXPECT_EQ(s.lastDrawn, c.lastDrawn);
        const auto sprites = InspectSprites(State());
        for (int n : c.drawn)
            EXPECT_TRUE(sprites[n].drawn) << n;
        for (int n : c.notDrawn)
            EXPECT_FALSE(sprites[n].drawn) << n;
        for (int n = 0; n < 128; ++n) {
            const bool locked = std::find(c.locked.begin(), c.locked.end(), n) != c.locked.end();
            EXPECT_EQ(sprites[n].writeLocked, locked) << n;
            EXPECT_EQ(sprites[n].inDrawnSet, n >= c.firstDrawn && n <= c.lastDrawn) << n;
        }
    }
}

TEST_F(InspectSpritesTest, SpritePageFromPageSelect) {
    Write(0x206, 0x9A);
    EXPECT_EQ(InspectSpriteSettings(State()).spritePage, 0x1A);
    Write(0x206, 0x05); // a video page: the sprite page stays
    EXPECT_EQ(InspectSpriteSettings(State()).spritePage, 0x1A);
}

TEST_F(InspectSpritesTest, SpritePictureThroughTheLivePalette) {
    SetColour(1, 0xF00);
    SetColour(2, 0x0F0);
    Write(0x20F, 0x03); // the CPU writes palette 1
    SetColour(1, 0x00F);
    PlaceSprite(4, 0, 0, 3, 0x20); // 32 lines: definitions 3 and 4
    PokeSprite(3 * 256 + 0, {1});
    PokeSprite(3 * 256 + 15 * 16 + 15, {2});
    PokeSprite(4 * 256 + 5, {1});

    TInspectImage image = SpriteImage(State(), 4);
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 32);
    EXPECT_EQ(image.At(0, 0), 0xFFF00000u);
    EXPECT_EQ(image.At(15, 15), 0xFF00F000u);
    EXPECT_EQ(image.At(5, 16), 0xFFF00000u); // runs on into the next definition
    EXPECT_EQ(image.At(1, 0), TransparentColour(1, 0));
    EXPECT_EQ(image.At(15, 31), TransparentColour(15, 31));
    EXPECT_NE(TransparentColour(0, 0), TransparentColour(4, 0));
    EXPECT_NE(TransparentColour(0, 0), TransparentColour(0, 4));

    Write(0x20F, 0x01); // palette 1 live
    image = SpriteImage(State(), 4);
    EXPECT_EQ(image.At(0, 0), 0xFF0000F0u);
}

// A tall sprite from the last definition reads on from the start of sprite RAM.
TEST_F(InspectSpritesTest, SpritePictureWrapsInSpriteRam) {
    SetColour(2, 0x0F0);
    PlaceSprite(0, 0, 0, 511, 0x20);
    PokeSprite(511 * 256 + 15 * 16 + 1, {2});
    PokeSprite(3, {2});
    const TInspectImage image = SpriteImage(State(), 0);
    ASSERT_EQ(image.height, 32);
    EXPECT_EQ(image.At(1, 15), 0xFF00F000u);
    EXPECT_EQ(image.At(3, 16), 0xFF00F000u);
}

TEST_F(InspectSpritesTest, SheetPutsEachSpriteInItsCell) {
    SetColour(2, 0x0F0);
    PlaceSprite(0, 0, 0, 0, 0x10);
    PlaceSprite(17, 0, 0, 6, 0x20);         // row 1, column 1
    PokeSprite(6 * 256 + 16 * 16 + 7, {2}); // row 16, column 7
    const TInspectImage sheet = SpriteSheet(State());
    constexpr int cell = 16 + kSheetGap;
    EXPECT_EQ(sheet.width, 16 * cell);
    // Row 0 as tall as sprite 0, row 1 as sprite 17, the six others empty.
    EXPECT_EQ(sheet.height, (16 + kSheetGap) + (32 + kSheetGap) + 6 * kSheetGap);
    EXPECT_EQ(sheet.At(cell + 7, 16 + kSheetGap + 16), 0xFF00F000u);
    EXPECT_EQ(sheet.At(cell + 6, 16 + kSheetGap + 16), TransparentColour(6, 16));
    EXPECT_EQ(sheet.At(16, 0), kSheetBackground); // the gap after sprite 0
}

TEST_F(InspectSpritesTest, OutlinesInFrameCoordinatesClippedToTheFrame) {
    const struct {
        int x, y;
        uint8_t heightByte;
        TSpriteOutline expected; // left, top, width, height; empty when none is visible
    } cases[] = {
        {95, 16, 0x10, {0, 0, 16, 16}},      // the first visible column and line
        {200, 100, 0x20, {105, 84, 16, 32}}, //
        {90, 10, 0x10, {0, 0, 11, 10}},      // clipped left and top
        {490, 250, 0x20, {395, 234, 5, 6}},  // clipped right and bottom
        {80, 300, 0x10, {}},                 // below the frame
        {79, 100, 0x10, {}},                 // columns 80..95: left of the frame
        {80, 100, 0x10, {0, 84, 1, 16}},     // one column visible
        {300, 0, 0x10, {}},                  // lines 0..15: above the frame
        {495, 100, 0x10, {}},                // from column 496: right of the frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << ", y " << c.y);
        PlaceSprite(1, c.x, c.y, 0, c.heightByte);
        const TSpriteOutline outline = SpriteOutline(State().sprites[1]);
        EXPECT_EQ(outline, c.expected);
        EXPECT_EQ(outline.Empty(), c.expected.width == 0);
    }
}

class OutlinedFrameTest : public InspectSpritesTest {
protected:
    OutlinedFrameTest() {
        SetColour(0, 0x111);
        PlaceSprite(1, 109, 36, 0, 0x10);   // frame (14, 20)
        PlaceSprite(2, 209, 56, 0, 0x20);   // frame (114, 40), 32 lines
        PlaceSprite(3, 90, 10, 0, 0x10);    // frame (-5, -6): clipped
        PlaceSprite(100, 309, 76, 0, 0x10); // frame (214, 60); not drawn in the lower bank
        Write(0x207, 0x09);
        RunThroughLine(255);
        composed = TInspectImage(kFrameWidth, kFrameHeight);
        ComposeFrame(video, composed.pixels.data());
    }
    TInspectImage composed;
};

TEST_F(OutlinedFrameTest, DrawnSpritesOutlinedTheSelectedOneInItsColour) {
    const TInspectImage frame = OutlinedFrame(video, 2);
    const struct {
        int x, y;
        uint32_t expected; // 0: as composed
    } points[] = {
        {14, 20, kOutlineColour},
        {29, 20, kOutlineColour},
        {14, 35, kOutlineColour},
        {29, 35, kOutlineColour},
        {20, 27, 0},
        {13, 20, 0},
        {30, 35, 0},
        {14, 36, 0},
        {114, 40, kSelectedOutlineColour},
        {129, 71, kSelectedOutlineColour},
        {120, 50, 0},
        {10, 0, kOutlineColour},
        {0, 9, kOutlineColour},
        {0, 0, 0},
        {11, 0, 0},
        {214, 60, 0},
        {229, 75, 0},
    };
    for (const auto& p : points)
        EXPECT_EQ(frame.At(p.x, p.y), p.expected ? p.expected : composed.At(p.x, p.y))
            << "(" << p.x << ", " << p.y << ")";
}

TEST_F(OutlinedFrameTest, ASelectedSpriteThatIsNotDrawnGetsNoOutline) {
    const TInspectImage frame = OutlinedFrame(video, 100);
    EXPECT_EQ(frame.At(214, 60), composed.At(214, 60));
    EXPECT_EQ(frame.At(14, 20), kOutlineColour);
    EXPECT_EQ(OutlinedFrame(video, -1).At(114, 40), kOutlineColour);
}

TEST_F(OutlinedFrameTest, SpriteAtFindsTheDrawnSpriteInFront) {
    PlaceSprite(5, 115, 40, 0, 0x10); // frame (20, 24): over part of sprite 1
    const struct {
        int x, y, expected;
    } points[] = {
        {14, 20, 1},  {22, 30, 5},    {35, 39, 5},
        {36, 39, -1}, {120, 70, 2},   {214, 60, -1}, // sprite 100 is not drawn
        {3, 3, 3},    {399, 239, -1},
    };
    for (const auto& p : points)
        EXPECT_EQ(SpriteAt(State(), p.x, p.y), p.expected) << "(" << p.x << ", " << p.y << ")";
}

// Reading everything the viewer shows leaves the chip as it was and logs nothing.
TEST_F(OutlinedFrameTest, ReadingChangesNothing) {
    PokeSprite(0, {1, 2, 3});
    const TVideoState before = State();
    TDiagCapture diagnostics;
    InspectSpriteSettings(State());
    InspectSprites(State());
    for (int n : {0, 1, 2, 3, 100, 127})
        SpriteImage(State(), n);
    SpriteSheet(State());
    SpriteAt(State(), 20, 30);
    OutlinedFrame(video, 2);
    EXPECT_TRUE(State() == before);
    EXPECT_TRUE(diagnostics.Rows().empty());
}

} // namespace
