// Line rendering: small scenes built by register and memory writes, the raster run through a
// line, and a few pixels of lineBuffer compared with values worked out by hand from the
// registers. Covers the planar, chunky and tile modes, window edges, the left mask, inhibit,
// both playfield orders, flips, banks and the bitmap counter.
#include "tests/video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

using namespace velk_video_test;

struct TProbe {
    int line;
    int x;
    uint8_t expected;
};

struct TScene {
    const char* name;
    std::vector<TRegWrite> regs;
    std::vector<TPoke> vram;
    int lastLine;               // the raster runs from line 0 through the end of this line
    std::vector<TProbe> probes; // lineBuffer row and column
    bool poison = false;        // lineBuffer starts as 0xEE everywhere
};

class VideoRenderScene : public ::testing::TestWithParam<TScene>, public TVideoFixture {};

TEST_P(VideoRenderScene, ProbedPixels) {
    const TScene& scene = GetParam();
    if (scene.poison)
        EditState(
            [](TVideoState& s) { std::fill(s.lineBuffer.begin(), s.lineBuffer.end(), 0xEE); });
    PokeVideo(scene.vram);
    Write(scene.regs);
    RunThroughLine(scene.lastLine);
    for (const TProbe& p : scene.probes)
        EXPECT_EQ(Pixel(p.line, p.x), p.expected) << "line " << p.line << ", column " << p.x;
}

std::vector<uint8_t> Bytes(size_t count, uint8_t value) {
    return std::vector<uint8_t>(count, value);
}
std::vector<uint8_t> Counting(size_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// Planar, one plane at 0x1000, every line from the plane address (modulo 0xFF).
const std::vector<TRegWrite> kOnePlane = {
    {0x203, 0x00}, {0x247, 0xFF}, {0x240, 0x00}, {0x241, 0x10}};
// Chunky from 0x2000, every line from the plane address.
const std::vector<TRegWrite> kChunkyFrom2000 = {{0x247, 0xFF}, {0x241, 0x20}};

// Legacy tiles: line 19 is tile row 1, line 3 of the tile; column 98 is map column 6, column 2
// of the tile. Playfield 0's map entry there names tile 5, playfield 1's tile 6.
const std::vector<TPoke> kLegacyTiles = {
    {0x026, {5}}, {0x426, {6}}, {0x532, {0x44, 0x45, 0x00}}, {0x632, {0x99, 0x00, 0x77}}};

// 16x16 word maps at 0x70000 (low bytes) and 0x70800 (high bytes).
const std::vector<TRegWrite> kTileMaps = {{0x20C, 0x01}};

const TScene kPlanarScenes[] = {
    {"PlanarOnePlaneFullBytes",
     Join({{0x201, 0x00}}, kOnePlane),
     {{0x1000, Bytes(32, 0xFF)}},
     160,
     {{20, 0, 1}, {20, 96, 1}, {20, 255, 1}, {20, 256, 0}, {159, 100, 1}, {160, 100, 0}}},
    {"PlanarLeftMask",
     Join({{0x201, 0x02}}, kOnePlane),
     {{0x1000, Bytes(32, 0xFF)}},
     20,
     {{20, 0, 0}, {20, 15, 0}, {20, 16, 1}, {20, 255, 1}}},
    {"PlanarInhibit",
     Join({{0x201, 0x04}}, kOnePlane),
     {{0x1000, Bytes(32, 0xFF)}},
     20,
     {{20, 16, 0}, {20, 100, 0}}},
    {"PlanarTwoPlanesBitOrder",
     Join(kWideWindow, {{0x201, 0}, {0x203, 1}, {0x247, 0xFF}, {0x241, 0x10}, {0x245, 0x20}}),
     {{0x100C, {0x80}}, {0x200C, {0x81}}},
     30,
     {{30, 95, 0}, {30, 96, 3}, {30, 97, 0}, {30, 103, 2}, {30, 104, 0}}},
    {"PlanarEightPlanes",
     Join(kWideWindow, {{0x201, 0},
                        {0x203, 7},
                        {0x247, 0xFF},
                        {0x241, 0x10},
                        {0x245, 0x20},
                        {0x249, 0x30},
                        {0x24D, 0x40},
                        {0x251, 0x50},
                        {0x255, 0x60},
                        {0x259, 0x70},
                        {0x25D, 0x80}}),
     {{0x100C, {0x80}},
      {0x200C, {0x40}},
      {0x300C, {0x80}},
      {0x400C, {0x40}},
      {0x600C, {0x80}},
      {0x800C, {0x80, 0x80}}},
     30,
     {{30, 96, 0xA5}, {30, 97, 0x0A}, {30, 98, 0}, {30, 104, 0x80}}},
    {"PlanarAddressSetUsesPlanesFrom8",
     Join(kWideWindow, {{0x201, 0x20}, {0x203, 0}, {0x247, 0xFF}, {0x241, 0x10}, {0x261, 0x30}}),
     {{0x100C, {0xFF}}, {0x300C, {0x0F}}},
     30,
     {{30, 96, 0}, {30, 100, 1}}},
    {"PlanarFetchWrapsAt512K",
     Join(kWideWindow,
          {{0x201, 0}, {0x203, 0}, {0x247, 0xFF}, {0x240, 0xF0}, {0x241, 0xFF}, {0x242, 0x07}}),
     {{0x7FFFF, {0x01}}, {0x00000, {0xFF}}},
     20,
     {{20, 126, 0}, {20, 127, 1}, {20, 128, 1}, {20, 135, 1}, {20, 136, 0}}},
    {"PlanarWindowLeftEdge",
     Join({{0x204, 0x04}, {0x202, 0x2F}, {0x204, 0x00}, {0x201, 0x00}}, kOnePlane),
     {{0x1000, {0x80}}},
     20,
     {{20, 31, 0}, {20, 32, 1}, {20, 33, 0}}},
    {"PlanarAboveWindowClearsVisibleColumnsOnly",
     Join({{0x202, 0x10}, {0x201, 0x00}}, kOnePlane),
     {{0x1000, Bytes(32, 0xFF)}},
     20,
     {{7, 95, 0xEE}, {7, 96, 0}, {7, 255, 0}, {7, 495, 0}, {7, 496, 0xEE}, {8, 0, 1}, {8, 100, 1}},
     true},
};

const TScene kChunkyScenes[] = {
    {"ChunkyShiftsOneRowOneColumn",
     Join({{0x201, 0x80}}, kChunkyFrom2000),
     {{0x2000 + 199, {0x33, 0x5A}}},
     100,
     {{101, 200, 0x33}, {101, 201, 0x5A}, {101, 202, 0}, {100, 201, 0x5A}}},
    {"ChunkyRightEdgePixelClearedAtNextLine",
     Join({{0x201, 0x80}}, kChunkyFrom2000),
     {{0x2000 + 255, {0x77}}},
     1,
     {{1, 256, 0}, {2, 256, 0x77}, {2, 255, 0}}},
    {"ChunkyExtWidthThreeRestartsEachLine",
     {{0x201, 0x88}, {0x203, 0x02}, {0x247, 0x00}, {0x241, 0x20}},
     {{0x2000, {0x11, 0x22, 0x33, 0x44}}, {0x2000 + 85, {0x55, 0x56}}},
     1,
     {{1, 1, 0x11},
      {1, 3, 0x11},
      {1, 4, 0x22},
      {1, 9, 0x33},
      {1, 10, 0x44},
      {2, 1, 0x55},
      {2, 3, 0x55},
      {2, 4, 0x56}}},
    {"ChunkyWidthNeedsExtChunky",
     Join({{0x201, 0x80}, {0x203, 0x02}}, kChunkyFrom2000),
     {{0x2000, {0x11, 0x22}}},
     0,
     {{1, 1, 0x11}, {1, 2, 0x22}}},
    {"ChunkyLeftMaskOnNextLine",
     Join({{0x201, 0x82}}, kChunkyFrom2000),
     {{0x2000, Counting(32, 1)}},
     21,
     {{21, 1, 0}, {21, 15, 0}, {21, 16, 16}, {22, 1, 1}, {22, 15, 15}, {22, 16, 16}}},
    {"ChunkyLastWindowLineLandsBelow",
     Join({{0x201, 0x80}}, kChunkyFrom2000),
     {{0x2000 + 100, {0x77}}},
     159,
     {{159, 101, 0x77}, {160, 101, 0x77}}},
    {"ChunkyRowBelowWindowCleared",
     Join({{0x201, 0x80}}, kChunkyFrom2000),
     {{0x2000 + 100, {0x77}}},
     160,
     {{159, 101, 0x77}, {160, 101, 0}}},
    {"ChunkyTopRowKeepsOldContent",
     Join({{0x202, 0x10}, {0x201, 0x80}}, kChunkyFrom2000),
     {{0x2000 + 100, {0x77}}},
     10,
     {{7, 101, 0}, {8, 101, 0xEE}, {9, 101, 0x77}},
     true},
    {"ChunkyInhibit",
     Join({{0x201, 0x84}}, kChunkyFrom2000),
     {{0x2000 + 100, {0x77}}},
     20,
     {{20, 101, 0}, {21, 101, 0}}},
    {"ChunkyAddressSet",
     Join({{0x201, 0xA0}, {0x261, 0x30}}, kChunkyFrom2000),
     {{0x2005, {0x11}}, {0x3005, {0x99}}},
     0,
     {{1, 6, 0x99}}},
    {"ChunkyFetchWrapsAt512K",
     {{0x201, 0x80}, {0x247, 0xFF}, {0x240, 0xF0}, {0x241, 0xFF}, {0x242, 0x07}},
     {{0x7FFFF, {0x31}}, {0x00000, {0x32}}},
     0,
     {{1, 16, 0x31}, {1, 17, 0x32}}},
    {"ExtChunkyFetchWrapsAt512K",
     {{0x201, 0x88}, {0x203, 0x01}, {0x247, 0xFF}, {0x240, 0xF8}, {0x241, 0xFF}, {0x242, 0x07}},
     {{0x7FFFF, {0x31}}, {0x00000, {0x32}}},
     0,
     {{1, 15, 0x31}, {1, 16, 0x31}, {1, 17, 0x32}}},
    {"ChunkyColumn511LandsOnRowAfterNext",
     Join({{0x201, 0x80}}, kChunkyFrom2000),
     {},
     0,
     {{2, 0, 0}, {2, 1, 0xEE}, {1, 1, 0}},
     true},
};

const TScene kTileScenes[] = {
    {"LegacyTile",
     {{0x201, 0x01}},
     kLegacyTiles,
     19,
     {{19, 97, 0}, {19, 98, 0x44}, {19, 99, 0x45}}},
    {"LegacyOutsideWindowColumns",
     {{0x201, 0x01}},
     {{0x030, {5}}, {0x530, {0x43}}, {0x026, {5}}, {0x532, {0x44}}},
     19,
     {{19, 98, 0x44}, {19, 256, 0}}},
    // tiles8x8 is kept from a tile-map write, and legacy tiles are 16x16 all the same.
    {"LegacyIgnores8x8",
     {{0x20C, 0x01}, {0x201, 0x09}, {0x20C, 0x00}, {0x201, 0x01}},
     kLegacyTiles,
     19,
     {{19, 98, 0x44}, {19, 99, 0x45}}},
    {"LegacyMapSelectAndBank",
     {{0x201, 0x29}},
     {{0x026, {5}},
      {0x226, {8}},
      {0x532, {0x44}},
      {0x832, {0x11}},
      {0x10532, {0x22}},
      {0x10832, {0x66}}},
     19,
     {{19, 98, 0x66}}},
    {"LegacyDualFrontWins",
     {{0x201, 0x81}},
     kLegacyTiles,
     19,
     {{19, 98, 0x99}, {19, 99, 0x45}, {19, 100, 0x77}}},
    {"LegacyDualSwapped",
     {{0x20C, 0x02}, {0x201, 0x81}},
     kLegacyTiles,
     19,
     {{19, 98, 0x44}, {19, 99, 0x45}, {19, 100, 0x77}}},
    {"LegacyDualInhibitFrontZeroCovers",
     {{0x201, 0x85}},
     kLegacyTiles,
     19,
     {{19, 98, 0x99}, {19, 99, 0x00}}},
    {"OnePlayfieldSwappedDrawsPlayfield1",
     {{0x20C, 0x02}, {0x201, 0x01}},
     kLegacyTiles,
     19,
     {{19, 98, 0x99}, {19, 99, 0x00}, {19, 100, 0x77}}},
    {"LegacyLeftMask",
     {{0x201, 0x03}},
     {{0x020, {5, 5}}, {0x532, {0x44}}},
     19,
     {{19, 2, 0}, {19, 18, 0x44}}},
    {"Tiles16",
     Join(kTileMaps, {{0x201, 0x01}}),
     {{0x70026, {5}}, {0x532, {0x44}}},
     19,
     {{19, 98, 0x44}}},
    {"Tiles16Flips",
     Join(kTileMaps, {{0x201, 0x01}}),
     {{0x70026, {5, 5, 5}},
      {0x70826, {0xC0, 0x40, 0x80}},
      {0x532, {0x44}},
      {0x5CD, {0x3C}},
      {0x53D, {0x3D}},
      {0x5C2, {0xC2}}},
     19,
     {{19, 98, 0x3C}, {19, 114, 0x3D}, {19, 130, 0xC2}}},
    {"Tiles16BankAndMapSelect",
     Join(kTileMaps, {{0x201, 0x31}}),
     {{0x70026, {6}}, {0x70226, {5}}, {0x532, {0x44}}, {0x40532, {0x88}}, {0x40632, {0x11}}},
     19,
     {{19, 98, 0x88}}},
    {"Tiles16TileNumberWraps",
     Join(kTileMaps, {{0x201, 0x11}}),
     {{0x70026, {0xFF}}, {0x70826, {0x3F}}, {0x3FF32, {0xAB}}},
     19,
     {{19, 98, 0xAB}}},
    {"Tiles16DualUsesPlayfield1Map",
     Join(kTileMaps, {{0x201, 0x81}}),
     {{0x70026, {5}}, {0x70426, {6}}, {0x532, {0x44, 0x45}}, {0x632, {0x99, 0x00}}},
     19,
     {{19, 98, 0x99}, {19, 99, 0x45}}},
    // Banks set apart by a legacy write carry over into the tile-map modes.
    {"Tiles16BanksPerPlayfield",
     {{0x201, 0x91}, {0x20C, 0x01}},
     {{0x70026, {5}},
      {0x70426, {6}},
      {0x532, {0x44, 0x45}},
      {0x40532, {0x22, 0x23}},
      {0x632, {0x11, 0x00}},
      {0x40632, {0x99, 0x00}}},
     19,
     {{19, 98, 0x99}, {19, 99, 0x45}}},
    {"Tiles8",
     Join(kTileMaps, {{0x201, 0x09}}),
     {{0x7008C, {9}}, {0x25A, {0x5A}}},
     19,
     {{19, 98, 0x5A}}},
    {"Tiles8Flips",
     Join(kTileMaps, {{0x201, 0x09}}),
     {{0x7008C, {9}}, {0x7088C, {0xC0}}, {0x25A, {0x5A}}, {0x265, {0x65}}},
     19,
     {{19, 98, 0x65}}},
    {"Tiles8Playfield1MapSelect",
     Join(kTileMaps, {{0x201, 0xC9}}),
     {{0x7008C, {9}},
      {0x7208C, {11}},
      {0x7308C, {10}},
      {0x25A, {0x5A}},
      {0x29A, {0x9A}},
      {0x2DA, {0xDA}}},
     19,
     {{19, 98, 0x9A}}},
    {"Tiles8BankWraps",
     Join(kTileMaps, {{0x201, 0x19}}),
     {{0x7008C, {0xFF}}, {0x7088C, {0x1F}}, {0x3FFDA, {0xBC}}},
     19,
     {{19, 98, 0xBC}}},
    {"TileWindowEdges",
     {{0x202, 0x10}, {0x201, 0x01}},
     kLegacyTiles,
     160,
     {{27, 98, 0x44}, {7, 98, 0}, {7, 95, 0xEE}, {160, 98, 0}, {27, 256, 0}},
     true},
    // The map column counts tiles from the window's left edge.
    {"TileMapColumnFromWindowLeft",
     {{0x204, 0x04}, {0x202, 0x1F}, {0x204, 0x00}, {0x201, 0x01}},
     {{0x025, {5}}, {0x026, {6}}, {0x532, {0x44}}, {0x632, {0x99}}},
     19,
     {{19, 15, 0}, {19, 98, 0x44}}},
};

auto SceneName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(VideoPlanar, VideoRenderScene, ::testing::ValuesIn(kPlanarScenes),
                         SceneName);
INSTANTIATE_TEST_SUITE_P(VideoChunky, VideoRenderScene, ::testing::ValuesIn(kChunkyScenes),
                         SceneName);
INSTANTIATE_TEST_SUITE_P(VideoTiles, VideoRenderScene, ::testing::ValuesIn(kTileScenes), SceneName);

// ---- Whole tile rows ---------------------------------------------------------------------------

// Every column of the first tile on line 19 (tile row 3 of map row 2 in 8x8 tiles, of map row 1
// in 16x16 tiles), window from column 0: mirrors and the front playfield over the back one, with
// front pixels that are 0 next to ones with only the low or the top bit set.
struct TTileRowCase {
    const char* name;
    std::vector<TRegWrite> regs;
    std::vector<TPoke> vram;
    std::vector<uint8_t> expected; // columns 0, 1, ...
};

class VideoTileRow : public ::testing::TestWithParam<TTileRowCase>, public TVideoFixture {};

TEST_P(VideoTileRow, AllColumns) {
    const TTileRowCase& c = GetParam();
    PokeVideo(c.vram);
    Write(c.regs);
    RunThroughLine(19);
    for (size_t x = 0; x < c.expected.size(); ++x)
        EXPECT_EQ(Pixel(19, static_cast<int>(x)), c.expected[x]) << "column " << x;
}

std::vector<TPoke> Join(std::vector<TPoke> a, const std::vector<TPoke>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 8x8: playfield 0 shows tile 9 (row 3 at 0x258), playfield 1 tile 10 (row 3 at 0x298).
const std::vector<TPoke> kTiles8Pair = {{0x70080, {9}},
                                        {0x72080, {10}},
                                        {0x258, {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18}},
                                        {0x298, {0x00, 0x80, 0x00, 0x01, 0x7F, 0x00, 0xFF, 0x00}}};

const TTileRowCase kTileRowCases[] = {
    {"Tiles8FrontOverBack",
     Join(kTileMaps, {{0x201, 0x89}}),
     kTiles8Pair,
     {0x11, 0x80, 0x13, 0x01, 0x7F, 0x16, 0xFF, 0x18}},
    {"Tiles8MirroredFrontOverBack",
     Join(kTileMaps, {{0x201, 0x89}}),
     Join(kTiles8Pair, {{0x72880, {0x40}}}),
     {0x11, 0xFF, 0x13, 0x7F, 0x01, 0x16, 0x80, 0x18}},
    {"Tiles8FrontOverMirroredBack",
     Join(kTileMaps, {{0x201, 0x89}}),
     Join(kTiles8Pair, {{0x70880, {0x40}}}),
     {0x18, 0x80, 0x16, 0x01, 0x7F, 0x13, 0xFF, 0x11}},
    {"Tiles8InhibitedFrontCovers",
     Join(kTileMaps, {{0x201, 0x8D}}),
     kTiles8Pair,
     {0x00, 0x80, 0x00, 0x01, 0x7F, 0x00, 0xFF, 0x00}},
    {"Tiles16Mirrored",
     Join(kTileMaps, {{0x201, 0x01}}),
     {{0x70020, {5}}, {0x70820, {0x40}}, {0x530, Counting(16, 0x30)}},
     {0x3F, 0x3E, 0x3D, 0x3C, 0x3B, 0x3A, 0x39, 0x38, 0x37, 0x36, 0x35, 0x34, 0x33, 0x32, 0x31,
      0x30}},
    {"Tiles16MirroredFrontOverBack",
     Join(kTileMaps, {{0x201, 0x81}}),
     {{0x70020, {5}},
      {0x70420, {6}},
      {0x70C20, {0x40}},
      {0x530, Counting(16, 0x30)},
      {0x630, {0x61, 0, 0, 0, 0, 0, 0, 0x68, 0x69, 0, 0, 0, 0, 0, 0, 0x70}}},
     {0x70, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x69, 0x68, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E,
      0x61}},
};

INSTANTIATE_TEST_SUITE_P(Video, VideoTileRow, ::testing::ValuesIn(kTileRowCases), SceneName);

// ---- bitmapCounter and the modulo -----------------------------------------------------------

struct TCounterCase {
    const char* name;
    std::vector<TRegWrite> regs;
    int lastLine;
    int32_t expected;
};

class VideoBitmapCounter : public ::testing::TestWithParam<TCounterCase>, public TVideoFixture {};

TEST_P(VideoBitmapCounter, AfterTheLine) {
    const TCounterCase& c = GetParam();
    Write(c.regs);
    RunThroughLine(c.lastLine);
    EXPECT_EQ(video.State().bitmapCounter, c.expected);
}

// Reset window: 256 columns (32 planar bytes), lines 0..159.
const TCounterCase kCounterCases[] = {
    {"PlanarModulo0", {{0x247, 0}}, 0, 32},
    {"PlanarModulo5TwoLines", {{0x247, 5}}, 1, 74},
    {"Modulo0xFFRestarts", {{0x247, 0xFF}}, 3, 0},
    {"AboveWindowUnchanged", {{0x202, 0x10}, {0x247, 5}}, 7, 0},
    {"FirstWindowLine", {{0x202, 0x10}, {0x247, 5}}, 8, 37},
    {"BelowWindowAddsModulo", {{0x247, 5}}, 160, 160 * 37 + 5},
    {"PlanarInhibitStillCounts", {{0x201, 0x04}, {0x247, 0}}, 0, 32},
    {"PlanarWideWindow", Join(kWideWindow, {{0x247, 0}}), 0, 62},
    {"ChunkyOneBytePerColumn", {{0x201, 0x80}, {0x247, 0}}, 0, 256},
    {"ChunkyInhibitOnlyModulo", {{0x201, 0x84}, {0x247, 3}}, 0, 3},
    {"ExtChunkyWidth3", {{0x201, 0x88}, {0x203, 0x02}, {0x247, 0}}, 0, 85},
    {"FrameWrapResets", {{0x247, 5}}, 311, 0},
    {"TileModeLeavesIt", {{0x201, 0x01}, {0x247, 5}}, 10, 0},
};

INSTANTIATE_TEST_SUITE_P(Video, VideoBitmapCounter, ::testing::ValuesIn(kCounterCases), SceneName);

class VideoBitmapLines : public ::testing::Test, public TVideoFixture {};

// An inhibited line still consumes its bytes, so the next line continues where it would have.
TEST_F(VideoBitmapLines, InhibitedLineKeepsTheNextLineInStep) {
    Write({{0x201, 0x04}, {0x247, 0x00}, {0x241, 0x10}});
    PokeVideo({{0x1000, {0xFF}}, {0x1020, {0x80}}});
    RunThroughLine(0);
    Write(0x201, 0x00);
    RunThroughLine(1);
    EXPECT_EQ(Pixel(0, 0), 0);
    EXPECT_EQ(Pixel(1, 0), 1);
    EXPECT_EQ(Pixel(1, 1), 0);
}

TEST_F(VideoBitmapLines, CounterResetRegisterRestartsAtThePlaneAddress) {
    Write({{0x201, 0x00}, {0x247, 0x00}, {0x241, 0x10}});
    PokeVideo({{0x1000, {0xFF}}, {0x1020, {0x00}}});
    RunThroughLine(0);
    Write(0x243, 0x00);
    RunThroughLine(1);
    EXPECT_EQ(Pixel(1, 0), 1);
}

// A modulo of 0xFF set between lines restarts the next line at the plane addresses.
TEST_F(VideoBitmapLines, Modulo0xFFStartsTheLineAtThePlaneAddress) {
    Write({{0x201, 0x00}, {0x247, 0x00}, {0x241, 0x10}});
    PokeVideo({{0x1000, {0xFF}}});
    RunThroughLine(0);
    Write(0x247, 0xFF);
    RunThroughLine(1);
    EXPECT_EQ(Pixel(1, 0), 1);
    EXPECT_EQ(video.State().bitmapCounter, 0);
}

// A plane address rewritten between lines takes effect from the next line rendered.
TEST_F(VideoBitmapLines, PlaneAddressPerLine) {
    Write({{0x201, 0x00}, {0x247, 0xFF}, {0x241, 0x10}});
    PokeVideo({{0x1000, {0x80}}, {0x3000, {0x40}}});
    RunThroughLine(40);
    Write(0x241, 0x30);
    RunThroughLine(41);
    EXPECT_EQ(Pixel(40, 0), 1);
    EXPECT_EQ(Pixel(40, 1), 0);
    EXPECT_EQ(Pixel(41, 0), 0);
    EXPECT_EQ(Pixel(41, 1), 1);
}

// Every register at its largest values, in every mode, with video memory full: reads and writes
// stay inside the memories (the sanitizer build checks the accesses) and the window columns show
// what memory holds.
TEST_F(VideoBitmapLines, LargestRegisterValuesStayInBounds) {
    PokeVideo({{0, std::vector<uint8_t>(TVELKVideo::kVideoRamSize, 0xFF)}});
    Write(kWideWindow);
    for (uint16_t reg = 0x240; reg <= 0x27F; ++reg)
        Write(reg, (reg & 3) == 3 && (reg & 4) ? 0xFE : 0xFF);
    const std::vector<std::pair<std::vector<TRegWrite>, uint8_t>> modes = {
        {{{0x201, 0x20}, {0x203, 0x07}}, 0xFF}, // planar, 8 planes
        {{{0x201, 0xA8}, {0x203, 0x07}}, 0xFF}, // extended chunky
        {{{0x20C, 0x00}, {0x201, 0xF9}}, 0xFF}, // legacy, dual, banks
        {{{0x20C, 0x01}, {0x201, 0xF1}}, 0xFF}, // 16x16, dual
        {{{0x20C, 0x01}, {0x201, 0xF9}}, 0xFF}, // 8x8, dual
    };
    for (const auto& [regs, expected] : modes) {
        Write(regs);
        EndLines(TVELKVideo::kLinesPerFrame + 1);
        EXPECT_EQ(Pixel(100, 200), expected) << static_cast<int>(regs.front().value);
        EXPECT_EQ(Pixel(100, 500), 0);
    }
}

} // namespace
