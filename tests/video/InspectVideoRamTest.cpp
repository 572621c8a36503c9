// The video memory and tile map viewers' pictures: a few tiles, chunky bytes and bit planes put
// into video RAM through the CPU's bank window, palettes written through the palette registers,
// and exact pixel colours and point lookups compared with values worked out by hand; the tile
// map picture compared with the renderer's own lines in every tile mode; and a check that
// looking changes nothing in the chip and logs nothing.
#include "video/InspectVideoRam.h"
#include "tests/video/VideoTestSupport.h"
#include "video/InspectTileMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace velk_video_test;

// The host colour of a 12-bit palette colour.
constexpr uint32_t Host(uint16_t rgb) {
    // Moves each 4-bit channel of the 12-bit colour into the high nibble of an 8-bit host channel
    // and leaves the low nibble 0, with alpha 0xFF. For example, 0x123 becomes 0xFF102030.
    return 0xFF000000u | (rgb >> 8 & 15u) << 20 | (rgb >> 4 & 15u) << 12 | (rgb & 15u) << 4;
}
// The colours the fixture gives the palettes: entry i is colour i in palette 0, 0xF00 | i in
// palette 1 (so every index and both palettes differ).
constexpr uint32_t Colour0(uint8_t index) {
    // Palette 0 holds index i as colour i. For example, index 0x10 is rgb 0x010, which gives
    // 0xFF001000.
    return Host(index);
}
// Forcing red to 15 makes palette 1's colour differ from palette 0's for every index.
constexpr uint32_t Colour1(uint8_t index) {
    return Host(static_cast<uint16_t>(0xF00 | index));
}
// The BitPlane cases expect white where a bit is set and black where it is clear: byte 0xC4 gives
// white at x 0 (bit 7) and black at x 2 (bit 5).
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

// iota counts in uint8_t, so the bytes wrap after 0xFF. Counting(256, 0x20) reaches 0xFF at offset
// 0xDF and then goes on from 0.
std::vector<uint8_t> Counting(size_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// Used both as a gtest mixin and as a local object `f` in plain TESTs, where each case gets a
// fresh chip.
class InspectFixture : public TVideoFixture {
public:
    // Palette 0 and palette 1 as Colour0 and Colour1, through the palette registers; palette 0
    // is left the target and `live` the live one.
    void WritePalettes(uint8_t live) {
        // A write with bit 1 set picks the palette that the SetColour calls fill, so each pass
        // fills all 256 entries of one palette.
        for (uint8_t p = 0; p < 2; ++p) {
            Write(0x20F, static_cast<uint8_t>(0x02 | p));
            for (int i = 0; i < 256; ++i)
                SetColour(i, static_cast<uint16_t>((p ? 0xF00 : 0) | i));
        }
        // The target is chosen first. A later write with bit 1 clear changes only the live
        // palette: 0x03 then 0x01 leaves live 1 and target 1. Reversing these two writes would
        // leave the target wrong.
        Write(0x20F, 0x02);
        Write(0x20F, live);
    }
    const TVideoState& State() const { return video.State(); }
};

// ---- Video memory pictures -------------------------------------------------------------------

// 8x8 tile 1 of bank 0 counts from 0x10, 16x16 tile 2 from 0x20; legacy bank 1's 16x16 tile 2
// counts from 0; word-map bank 1's 16x16 tile 3 from 0x40 and its 8x8 tile 5 from 0x80; chunky
// bytes at 0x20000 and around the end of video RAM; planar bytes at 0x30000 and 0x31000.
const std::vector<TPoke> kVramFixture = {
    {0x00040, Counting(64, 0x10)},  {0x00200, Counting(256, 0x20)},
    {0x10200, Counting(256, 0x00)}, {0x40300, Counting(256, 0x40)},
    {0x40140, Counting(64, 0x80)},  {0x20000, Counting(16, 0xC0)},
    {0x7FFFE, {0x61, 0x62}},        {0x00000, {0x63}},
    {0x30000, {0xC4, 0x3A}},        {0x31000, {0x0F, 0xF0}},
};
// Planar mode with two planes, plane 0 at 0x30000 and plane 1 at 0x31000.
const std::vector<TRegWrite> kTwoChipPlanes = {
    {0x201, 0x00}, {0x203, 0x01}, {0x242, 0x03}, {0x246, 0x03}, {0x245, 0x10}};

// One picture pixel to check. livePalette is passed to WritePalettes and matters only to views
// that choose the live palette.
struct TPixelCase {
    const char* name;
    TVramView view;
    int32_t x;
    int32_t y;
    uint32_t expected;
    uint8_t livePalette = 0;
};

// Makes gtest print a case by its name rather than as raw bytes.
void PrintTo(const TPixelCase& c, std::ostream* os) {
    *os << c.name;
}

// Keeps the argument order of the TVramView aggregate, where tileBase comes before palette;
// tileBase defaults to 0.
TVramView View(TVramLayout layout, uint32_t start, int32_t width, int32_t rows,
               TPaletteChoice palette, uint32_t tileBase = 0) {
    return {layout, start, width, rows, tileBase, palette};
}

constexpr auto kTiles8 = TVramLayout::Tiles8;
constexpr auto kTiles16 = TVramLayout::Tiles16;
constexpr auto kChunky = TVramLayout::Chunky;
constexpr auto kBitPlane = TVramLayout::BitPlane;
constexpr auto kChipPlanes = TVramLayout::ChipPlanes;
constexpr auto kLive = TPaletteChoice::Live;
constexpr auto kPal0 = TPaletteChoice::Palette0;
constexpr auto kPal1 = TPaletteChoice::Palette1;

// Worked traces. Tile8WordBank1 is four tiles wide, so (15, 8) is tile 5 at 0x40140, row 0, column
// 7, giving 0x87. Tile16WordBank1's (16, 17) is tile 3, row 1, column 0, giving 0x40 + 16 = 0x50.
// ChunkyRow's row 1, column 3 is 0x20000 + 11, giving 0xCB. ChipPlanesBoth's x 5 reads bit 2 of
// 0xC4 and of 0x0F, both set, giving index 3. ChipPlanesOffset starts one byte on, at 0x3A and
// 0xF0.
const TPixelCase kPixelCases[] = {
    {"Tile8Bank0", View(kTiles8, 0, 16, 4, kPal0), 8 + 3, 2, Colour0(0x10 + 2 * 8 + 3)},
    {"Tile8Bank0Palette1", View(kTiles8, 0, 16, 4, kPal1), 8 + 3, 2, Colour1(0x10 + 2 * 8 + 3)},
    {"Tile8WordBank1", View(kTiles8, 0x40000, 4, 2, kPal1), 8 + 7, 8, Colour1(0x87)},
    {"Tile16Bank0", View(kTiles16, 0, 4, 2, kPal0), 32 + 5, 3, Colour0(0x20 + 3 * 16 + 5)},
    {"Tile16LegacyBank1Live", View(kTiles16, 0x10000, 4, 2, kLive), 32 + 15, 15, Colour1(0xFF), 1},
    {"Tile16WordBank1", View(kTiles16, 0x40000, 2, 2, kPal0), 16, 17, Colour0(0x50)},
    {"ChunkyRow", View(kChunky, 0x20000, 8, 2, kPal0), 3, 1, Colour0(0xCB)},
    {"ChunkyWrapsAt512K", View(kChunky, 0x7FFFE, 4, 1, kPal0), 2, 0, Colour0(0x63)},
    {"BitPlaneBit7First", View(kBitPlane, 0x30000, 2, 1, kPal0), 0, 0, kWhite},
    {"BitPlaneBit5", View(kBitPlane, 0x30000, 2, 1, kPal0), 2, 0, kBlack},
    {"BitPlaneSecondByte", View(kBitPlane, 0x30000, 2, 1, kPal0), 10, 0, kWhite},
    {"BitPlaneSecondByteBit7", View(kBitPlane, 0x30000, 2, 1, kPal0), 8, 0, kBlack},
    {"ChipPlanesPlane0Only", View(kChipPlanes, 0, 2, 1, kPal0), 0, 0, Colour0(1)},
    {"ChipPlanesPlane1Only", View(kChipPlanes, 0, 2, 1, kPal0), 4, 0, Colour0(2)},
    {"ChipPlanesBoth", View(kChipPlanes, 0, 2, 1, kPal1), 5, 0, Colour1(3)},
    {"ChipPlanesOffset", View(kChipPlanes, 1, 1, 1, kPal0), 4, 0, Colour0(1)},
};

class VramPixel : public ::testing::TestWithParam<TPixelCase>, public InspectFixture {};

// The chip-plane registers must be written before drawing for the ChipPlanes layout. Contains is
// asserted first, so At never reads outside the image.
TEST_P(VramPixel, ShowsTheByteThroughThePalette) {
    const TPixelCase& c = GetParam();
    PokeVideo(kVramFixture);
    Write(kTwoChipPlanes);
    WritePalettes(c.livePalette);
    const TInspectImage image = DrawVideoRam(State(), c.view);
    ASSERT_TRUE(image.Contains(c.x, c.y)) << image.width << " x " << image.height;
    EXPECT_EQ(image.At(c.x, c.y), c.expected) << std::hex << image.At(c.x, c.y);
}

INSTANTIATE_TEST_SUITE_P(Cases, VramPixel, ::testing::ValuesIn(kPixelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// address is empty when the point lies outside the picture. tile defaults to 0.
struct TPointCase {
    const char* name;
    TVramView view;
    int32_t x;
    int32_t y;
    std::optional<uint32_t> address; // none: outside the picture
    uint32_t tile = 0;
};

void PrintTo(const TPointCase& c, std::ostream* os) {
    *os << c.name;
}

// Traces for the 16-by-4 8x8 view. (127, 0) is tile 15, row 0, column 7: 15 * 64 + 7 = 0x3C7. (0,
// 31) is tile 48, row 7: 0xC00 + 0x38 = 0xC38. Tile numbers count from tileBase, so 0x7FFC0 is
// tile 0x1FFF with tileBase 0. The ChipPlanes view is 4 bytes a row, so (31, 1) is byte 0x10 + 4 +
// 3 in plane 0.
const TPointCase kPointCases[] = {
    {"Tile8TopLeft", View(kTiles8, 0, 16, 4, kPal0), 0, 0, 0x00000, 0},
    {"Tile8TopRight", View(kTiles8, 0, 16, 4, kPal0), 127, 0, 0x003C7, 15},
    {"Tile8BottomLeft", View(kTiles8, 0, 16, 4, kPal0), 0, 31, 0x00C38, 48},
    {"Tile8BottomRight", View(kTiles8, 0, 16, 4, kPal0), 127, 31, 0x00FFF, 63},
    {"Tile8PastRight", View(kTiles8, 0, 16, 4, kPal0), 128, 0, std::nullopt},
    {"Tile8PastBottom", View(kTiles8, 0, 16, 4, kPal0), 0, 32, std::nullopt},
    {"Tile8Left", View(kTiles8, 0, 16, 4, kPal0), -1, 0, std::nullopt},
    {"Tile16NumberedFromBank", View(kTiles16, 0x40000, 2, 2, kPal0, 0x40000), 31, 31, 0x403FF, 3},
    {"Tile8LastTileOfMemory", View(kTiles8, 0x7FFC0, 2, 1, kPal0), 0, 0, 0x7FFC0, 0x1FFF},
    {"Tile8WrapsToTile0", View(kTiles8, 0x7FFC0, 2, 1, kPal0), 8, 0, 0x00000, 0},
    {"ChunkyEndOfRow", View(kChunky, 0x7FF00, 256, 2, kPal0), 255, 0, 0x7FFFF},
    {"ChunkyWrapsOnNextRow", View(kChunky, 0x7FF00, 256, 2, kPal0), 0, 1, 0x00000},
    {"BitPlaneBottomRight", View(kBitPlane, 0x100, 32, 2, kPal0), 255, 1, 0x0013F},
    {"BitPlanePastRight", View(kBitPlane, 0x100, 32, 2, kPal0), 256, 1, std::nullopt},
    {"ChipPlanesPlane0Byte", View(kChipPlanes, 0x10, 4, 2, kPal0), 31, 1, 0x30017},
};

class VramPoint : public ::testing::TestWithParam<TPointCase>, public InspectFixture {};

TEST_P(VramPoint, NamesTheAddressUnderThePoint) {
    const TPointCase& c = GetParam();
    // Nonzero bytes at two of the expected addresses make the value check compare real data, not
    // only zeros.
    PokeVideo({{0x30017, {0x5E}}, {0x00FFF, {0x77}}});
    Write(kTwoChipPlanes);
    const std::optional<TVramPoint> point = VideoRamPointAt(State(), c.view, c.x, c.y);
    ASSERT_EQ(point.has_value(), c.address.has_value());
    if (!point) return;
    EXPECT_EQ(point->address, *c.address) << std::hex << point->address;
    EXPECT_EQ(point->value, State().videoRam[*c.address]);
    EXPECT_EQ(point->tile, c.tile);
    EXPECT_LT(point->tileAddress, TVideoState::kVideoRamSize) << "wraps to 19 bits";
}

INSTANTIATE_TEST_SUITE_P(Cases, VramPoint, ::testing::ValuesIn(kPointCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Width 100000 is cut to what kMaxVramPictureSide allows, and the negative row count is raised to
// 1. VramRowBytes of the unfitted view already uses the cut width, at 256 bytes per 16x16 tile.
TEST(VramView, OversizedViewsAreCutToTheLargestPicture) {
    const TVramView huge = View(kTiles16, 0, 100000, -5, kPal0);
    const TVramView fitted = FittedVramView(huge);
    EXPECT_EQ(fitted.width, kMaxVramPictureSide / 16);
    EXPECT_EQ(fitted.rows, 1);
    EXPECT_EQ(VramRowBytes(huge), static_cast<uint32_t>(kMaxVramPictureSide / 16) * 256);
}

// ---- Tile map pictures -----------------------------------------------------------------------

struct TMapScene {
    const char* name;
    uint8_t extVidCtrl;
    uint8_t vidCtrl;
    std::vector<TRegWrite> window;
};

void PrintTo(const TMapScene& c, std::ostream* os) {
    *os << c.name;
}

// Left 48, right 416, top 40, bottom 176.
const std::vector<TRegWrite> kNarrowWindow = {
    {0x204, 0x04}, {0x202, 0x3A}, {0x204, 0x00}, {0x202, 0x52}};

// Legacy and word-map tile modes, single and dual playfield, swapped and inhibited, with the wide
// and the narrow window. TileMapMode below checks the mode name for some of these register values.
const TMapScene kMapScenes[] = {
    {"LegacyOnePlayfield", 0x00, 0x01, kWideWindow},
    {"LegacyPlayfield1AloneMapAndBank1", 0x02, 0x51, kWideWindow},
    {"LegacyDualSwappedMapSelectBank", 0x02, 0xC9, kWideWindow},
    {"LegacyNarrowWindow", 0x00, 0x81, kNarrowWindow},
    {"Words16OneMapSelectBank1", 0x01, 0x31, kWideWindow},
    {"Words16Dual", 0x01, 0xC1, kWideWindow},
    {"Words16DualInhibit", 0x01, 0x85, kWideWindow},
    {"Words8OneMapSelect", 0x01, 0x29, kWideWindow},
    {"Words8DualSwappedBank1", 0x03, 0xD9, kWideWindow},
    {"Words8NarrowWindow", 0x01, 0x09, kNarrowWindow},
};

class TileMapAgainstRenderer : public ::testing::TestWithParam<TMapScene>, public InspectFixture {};

// Random video RAM (a quarter of the bytes 0, so the front playfield is often transparent),
// random maps with every flip, a tile mode, and a frame rendered: inside the display window
// every rendered pixel equals the map picture's pixel at the same window position, and the
// entry under the pointer there names the same pixel.
TEST_P(TileMapAgainstRenderer, WindowAreaMatchesTheRenderedLines) {
    // The fixed seed makes the random RAM the same on every run. Each byte costs one draw for the
    // quarter test and, when nonzero, a second draw for its value.
    const TMapScene& scene = GetParam();
    std::mt19937 random(1234);
    std::vector<uint8_t> bytes(TVideoState::kVideoRamSize);
    for (uint8_t& b : bytes)
        b = random() % 4 == 0 ? 0 : static_cast<uint8_t>(random());
    PokeVideo({{0, bytes}});
    // Live palette 0 means that every rendered index should show as Colour0(index).
    WritePalettes(0x00);
    Write(scene.window);
    Write(0x20C, scene.extVidCtrl);
    Write(0x201, scene.vidCtrl);
    RunThroughLine(255);

    const TVideoState& s = State();
    const TInspectImage drawn = DrawTileMap(s, TMapLayer::AsDrawn, kLive);
    std::vector<TInspectImage> alone;
    // With one playfield, the shown playfield drawn alone must match too. With swap set, that
    // playfield is 1.
    if (!s.dualPlayfield)
        alone.push_back(
            DrawTileMap(s, s.playfieldSwap ? TMapLayer::Playfield1 : TMapLayer::Playfield0, kPal0));
    int compared = 0;
    int transparentFront = 0;
    for (int32_t line = s.windowTop; line < std::min(s.windowBottom, 256); ++line)
        for (int32_t x = s.windowLeft; x < s.windowRight; ++x) {
            const uint8_t index = Pixel(line, x);
            const int32_t mx = x - s.windowLeft;
            const int32_t my = line - s.windowTop;
            ASSERT_EQ(drawn.At(mx, my), Colour0(index)) << "line " << line << ", column " << x;
            for (const TInspectImage& image : alone)
                ASSERT_EQ(image.At(mx, my), Colour0(index)) << "line " << line << ", column " << x;
            // The pointer's entry names the pixel that shows.
            const std::optional<TMapPoint> point = MapPointAt(s, TMapLayer::AsDrawn, mx, my);
            ASSERT_TRUE(point);
            ASSERT_EQ(point->index, index) << "line " << line << ", column " << x;
            // A dual-playfield point taken from the back playfield shows that the front one was
            // transparent there.
            if (s.dualPlayfield && point->playfield == BackPlayfield(s)) ++transparentFront;
            ++compared;
        }
    // Requiring over 30000 compared pixels keeps an empty or tiny window from passing by comparing
    // nothing.
    EXPECT_GT(compared, 30000);
    // Inhibit scenes are left out of this count.
    if (s.dualPlayfield && !s.inhibit) {
        EXPECT_GT(transparentFront, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, TileMapAgainstRenderer, ::testing::ValuesIn(kMapScenes),
                         [](const auto& info) { return std::string(info.param.name); });

struct TMapPointCase {
    const char* name;
    uint8_t extVidCtrl;
    uint8_t vidCtrl;
    TMapLayer layer;
    int32_t x;
    int32_t y;
    std::optional<uint32_t> entryAddress;
};

void PrintTo(const TMapPointCase& c, std::ostream* os) {
    *os << c.name;
}

// Legacy maps are 32 entries of 16 pixels a row, so (511, 255) is row 15, column 31: entry 0x1FF.
// Words8 maps are 64 entries a row, so (511, 511) is entry 63 * 64 + 63 = 0xFFF past its map, and
// playfield 1's (8, 8) is entry 0x41 past 0x72000.
const TMapPointCase kMapPointCases[] = {
    {"Legacy00", 0x00, 0x01, TMapLayer::Playfield0, 0, 0, 0x00000},
    {"LegacyBottomRight", 0x00, 0x01, TMapLayer::Playfield0, 511, 255, 0x001FF},
    {"LegacyPastBottom", 0x00, 0x01, TMapLayer::Playfield0, 0, 256, std::nullopt},
    {"LegacyPlayfield1MapSelect", 0x00, 0x41, TMapLayer::Playfield1, 511, 255, 0x007FF},
    {"Words16BottomRight", 0x01, 0x01, TMapLayer::Playfield0, 511, 255, 0x701FF},
    {"Words16PastRight", 0x01, 0x01, TMapLayer::Playfield0, 512, 0, std::nullopt},
    {"Words8BottomRightMapSelect", 0x01, 0x29, TMapLayer::Playfield0, 511, 511, 0x71FFF},
    {"Words8Playfield1", 0x01, 0x09, TMapLayer::Playfield1, 8, 8, 0x72041},
    {"Words8PastBottom", 0x01, 0x09, TMapLayer::AsDrawn, 0, 512, std::nullopt},
};

class TileMapPoint : public ::testing::TestWithParam<TMapPointCase>, public InspectFixture {};

// No video RAM is poked, because only the entry's address is checked.
TEST_P(TileMapPoint, NamesTheMapEntryUnderThePoint) {
    const TMapPointCase& c = GetParam();
    Write(0x20C, c.extVidCtrl);
    Write(0x201, c.vidCtrl);
    const std::optional<TMapPoint> point = MapPointAt(State(), c.layer, c.x, c.y);
    ASSERT_EQ(point.has_value(), c.entryAddress.has_value());
    if (point) {
        EXPECT_EQ(point->entryAddress, *c.entryAddress) << std::hex << point->entryAddress;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TileMapPoint, ::testing::ValuesIn(kMapPointCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TEntryCase {
    const char* name;
    uint8_t extVidCtrl;
    uint8_t vidCtrl;
    std::vector<TPoke> vram; // map entry and the pixel it names
    int32_t x;
    int32_t y;
    uint16_t entry;
    uint32_t tile;
    bool flipX;
    bool flipY;
    uint32_t pixelAddress;
};

// A word entry's high byte lies 0x800 past its low byte. Read from the cases: 0xC005 sets both
// flips, and 0x6003 sets only flipX, so bit 14 is flipX and bit 15 is flipY.
TEST(TileMapEntry, EntryTileFlipsAndPixelUnderThePoint) {
    const TEntryCase cases[] = {
        // Map row 1, column 2 of playfield 0; pixel 3, 4 of the tile.
        {"LegacyByteEntry",
         0x00,
         0x01,
         {{0x00022, {0xC5}}, {0x0C543, {0x9A}}},
         2 * 16 + 3,
         16 + 4,
         0xC5,
         0xC5,
         false,
         false,
         0x0C543}, // 0xC5 * 256 + 4 * 16 + 3
        {"Words16UpsideDownMirrored",
         0x01,
         0x01,
         {{0x70022, {0x05}}, {0x70822, {0xC0}}, {0x005BC, {0x9A}}},
         2 * 16 + 3,
         16 + 4,
         0xC005,
         5,
         true,
         true,
         0x005BC}, // 5 * 256 + (15 - 4) * 16 + (15 - 3)
        // Map row 1, column 2 (64 entries a row); pixel 1, 5; bit 13 is not part of the number.
        {"Words8MirroredHighBitsOff",
         0x01,
         0x09,
         {{0x70042, {0x03}}, {0x70842, {0x60}}, {0x000EE, {0x9A}}},
         2 * 8 + 1,
         8 + 5,
         0x6003,
         3,
         true,
         false,
         0x000EE}, // 3 * 64 + 5 * 8 + (7 - 1)
    };
    for (const TEntryCase& c : cases) {
        // Each case gets a fresh fixture, so pokes from earlier cases do not show through.
        InspectFixture f;
        f.PokeVideo(c.vram);
        f.Write(0x20C, c.extVidCtrl);
        f.Write(0x201, c.vidCtrl);
        const std::optional<TMapPoint> point =
            MapPointAt(f.video.State(), TMapLayer::Playfield0, c.x, c.y);
        ASSERT_TRUE(point) << c.name;
        EXPECT_EQ(point->entryAddress, c.vram[0].address) << c.name;
        EXPECT_EQ(point->entry, c.entry) << c.name;
        EXPECT_EQ(point->tile, c.tile) << c.name;
        EXPECT_EQ(point->flipX, c.flipX) << c.name;
        EXPECT_EQ(point->flipY, c.flipY) << c.name;
        EXPECT_EQ(point->pixelAddress, c.pixelAddress) << c.name;
        EXPECT_EQ(point->index, 0x9A) << c.name;
    }
}

struct TModeCase {
    uint8_t extVidCtrl;
    uint8_t vidCtrl;
    const char* name;
    uint32_t mapBase1;  // playfield 1's map
    uint32_t tileBase1; // playfield 1's tiles
};

// Each case checks playfield 1's map base and tile bank base against the mode name.
TEST(TileMapMode, NamesAndAddressesOfEachMode) {
    const TModeCase cases[] = {
        {0x00, 0x01, "LEGACY", 0x00400, 0x00000}, {0x00, 0xD1, "LEG DP", 0x00600, 0x10000},
        {0x01, 0x11, "16x16", 0x70400, 0x40000},  {0x01, 0xC1, "16x16 DP", 0x70600, 0x00000},
        {0x01, 0x09, "8x8", 0x72000, 0x00000},    {0x01, 0xD9, "8x8 DP", 0x73000, 0x40000},
    };
    for (const TModeCase& c : cases) {
        InspectFixture f;
        f.Write(0x20C, c.extVidCtrl);
        f.Write(0x201, c.vidCtrl);
        const TVideoState& s = f.video.State();
        EXPECT_STREQ(TileModeName(s), c.name);
        EXPECT_EQ(MapBase(s, 1), c.mapBase1) << c.name;
        EXPECT_EQ(TileBankBase(s, 1), c.tileBase1) << c.name;
    }
}

TEST(TileMapWindow, ShownPartOfTheDisplayWindow) {
    const struct {
        std::vector<TRegWrite> window;
        TMapWindow expected;
    } cases[] = {
        {{}, {96, 16, 160, 144}},           // left 0, right 256, top 0, bottom 160
        {kWideWindow, {96, 16, 400, 240}},  // right 496, bottom 280
        {kNarrowWindow, {48, 0, 320, 136}}, // 48..416, 40..176
    };
    // The four fields are compared one by one, so a failure names the field that differs.
    for (const auto& c : cases) {
        InspectFixture f;
        f.Write(c.window);
        const TMapWindow w = DisplayWindowInMap(f.video.State());
        EXPECT_EQ(w.left, c.expected.left);
        EXPECT_EQ(w.top, c.expected.top);
        EXPECT_EQ(w.width, c.expected.width);
        EXPECT_EQ(w.height, c.expected.height);
    }
}

// ---- Looking changes nothing ------------------------------------------------------------------

TEST(InspectReadsOnly, ThePicturesAndLookupsChangeNothingAndLogNothing) {
    InspectFixture f;
    f.PokeVideo(kVramFixture);
    f.Write(kTwoChipPlanes);
    f.Write(0x20C, 0x01);
    f.Write(0x201, 0xC1);
    f.RunThroughLine(40);
    const TVideoState before = f.video.State();
    TDiagCapture diag;
    const TVideoState& s = f.video.State();
    for (TVramLayout layout : {kTiles8, kTiles16, kChunky, kBitPlane, kChipPlanes}) {
        const TVramView view = View(layout, 0x7FF00, 8, 8, kLive);
        DrawVideoRam(s, view);
        VideoRamPointAt(s, view, 3, 3);
    }
    for (TMapLayer layer : {TMapLayer::Playfield0, TMapLayer::Playfield1, TMapLayer::AsDrawn}) {
        DrawTileMap(s, layer, kPal1);
        MapPointAt(s, layer, 100, 100);
    }
    DisplayWindowInMap(s);
    TileModeName(s);
    // A full-state comparison with the copy taken before, plus the empty diagnostics capture,
    // shows that nothing changed and nothing was logged.
    EXPECT_TRUE(f.video.State() == before);
    EXPECT_TRUE(diag.Rows().empty());
}

} // namespace
