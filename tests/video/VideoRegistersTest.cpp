// The video chip's register file as the CPU sees it: the log message of every register, the
// status texts, the status byte, the raster interrupt, the palette and its conversion, the
// memory windows and what Reset keeps.
#include "tests/video/VideoTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace velk_video_test;

using TRows = std::vector<std::pair<DiagCategory, std::string>>;

// ---- Log messages ---------------------------------------------------------------------------

struct TLogCase {
    const char* name;
    // These writes set the state the logged write is decoded against. In DisplayWidth, 0x204 =
    // 0x04 first makes the same 0x202 write report a width instead of a height. In ChunkyWidth,
    // 0x201 = 0x80 makes 0x203 a pixel width rather than a plane count.
    std::vector<TRegWrite> before; // not logged
    TRegWrite write;
    // Rows are listed in the order they are logged, each with its category; an empty list asserts
    // that the write logs nothing at all.
    TRows expected;
};

class VideoRegisterLog : public ::testing::TestWithParam<TLogCase>, public TVideoFixture {};

TEST_P(VideoRegisterLog, WritesItsMessage) {
    const TLogCase& c = GetParam();
    Write(c.before);
    // The capture is made only after the setup writes, so their messages never reach the compared
    // rows.
    TDiagCapture diag;
    Write(c.write.reg, c.write.value);
    EXPECT_EQ(diag.Rows(), c.expected);
}

// RasterControl 0x03 gives target 0x100 enabled, so bit 0 is target bit 8 and bit 1 the enable;
// RasterLow puts 0xAB under that bit for 0x1AB. LineCopLowRuns shows the list address as 0x70000
// plus 0x1C from 0x20E and 0x34 from 0x20D, whose 0x35 runs while LineCopHighStopped stops. Blit
// shows the 0xF0 written to 0x214 as the sign-extended source modulo 0xFFFFFFF0.
const TLogCase kLogCases[] = {
    {"NoRegister", {}, {0x200, 0x55}, {}},
    {"VidCtrl", {}, {0x201, 0xAB}, {{DiagVideo, "vreg_vidctrl Set to 0xAB"}}},
    {"DisplayHeight", {}, {0x202, 0x35}, {{DiagVideo, "Display Height from 8 to 184"}}},
    {"DisplayHeightAboveLine16",
     {},
     {0x202, 0x0F},
     {{DiagVideo, "Display Height from -16 to 264"}}},
    {"DisplayWidth", {{0x204, 0x04}}, {0x202, 0x35}, {{DiagVideo, "Display Width from 48 to 336"}}},
    {"PlaneCount", {}, {0x203, 0x0D}, {{DiagVideo, "Plane count set to 5"}}},
    {"PlaneCountBit7Ignored", {}, {0x203, 0x85}, {}},
    {"ChunkyWidth", {{0x201, 0x80}}, {0x203, 0x02}, {{DiagVideo, "Chunky pixel width set to 3"}}},
    {"ChunkyWidthBit7Ignored", {{0x201, 0x80}}, {0x203, 0x82}, {}},
    {"TileYScroll",
     {{0x201, 0x01}},
     {0x203, 0x9A},
     {{DiagVideo, "Y Scroll for Playfield 1 set to 0x0A"}}},
    {"RasterControl", {}, {0x204, 0x03}, {{DiagVideo, "Raster IRQ Target Set to 0x100 (enable)"}}},
    {"RasterLow",
     {{0x204, 0x01}},
     {0x205, 0xAB},
     {{DiagVideo, "Raster IRQ Target Set to 0x1AB (disable)"}}},
    {"RasterClearWithNothingPending", {}, {0x204, 0x80}, {}},
    {"SpritePage", {}, {0x206, 0xFF}, {{DiagVideo, "Sprite Page set to 0x1F"}}},
    {"VideoPage", {}, {0x206, 0x7F}, {{DiagVideo, "Video Page set to 0x3F"}}},
    {"SpriteControl", {}, {0x207, 0x0D}, {{DiagVideo, "vreg_sprctrl set to 0x0D"}}},
    {"MathsRegisterReachingVideo", {}, {0x208, 0x12}, {{DiagVideo, "Register 0x208 set to 0x12"}}},
    {"MathsRegisterMirror", {}, {0x30A, 0x34}, {{DiagVideo, "Register 0x30A set to 0x34"}}},
    {"LineDrawColour", {}, {0x20B, 0x7E}, {{DiagVideo, "Linedraw Colour Index set to 0x7E"}}},
    {"ExtVidCtrl", {}, {0x20C, 0x03}, {{DiagVideo, "vreg_ext_vidctrl set to 0x03"}}},
    {"LineCopLowRuns",
     {{0x20E, 0x1C}},
     {0x20D, 0x35},
     {{DiagVideo, "LineCop Start Address set to 0x71C34 (running)"}}},
    {"LineCopHighStopped",
     {},
     {0x20E, 0x12},
     {{DiagVideo, "LineCop Start Address set to 0x71200 (stopped)"}}},
    {"TargetPalette", {}, {0x20F, 0x03}, {{DiagPalette, "Switched to target palette 1"}}},
    {"LivePalette", {}, {0x20F, 0x01}, {{DiagPalette, "Switched to live palette 1"}}},
    {"BlitterSourceSilent", {}, {0x210, 0x12}, {}},
    {"BlitterBankSilent", {}, {0x21A, 0x07}, {}},
    {"UnknownBlitter",
     {},
     {0x21C, 0x5F},
     {{DiagVideo, "Unknown Blitter Register 0x21C set to 0x5F"}}},
    {"LineDraw", {}, {0x22F, 0x66}, {{DiagVideo, "(Line-Draw) Register 0x22F set to 0x66"}}},
    {"PlaneAddressLow", {}, {0x241, 0x12}, {{DiagVideo, "Plane Address 0 set to 0x00001200"}}},
    {"PlaneAddressTopBits",
     {{0x268, 0xCD}},
     {0x26A, 0x0F},
     {{DiagVideo, "Plane Address 10 set to 0x000700CD"}}},
    {"PlaneModulo", {}, {0x247, 0x4F}, {{DiagVideo, "Plane Modulo set to 0x4F"}}},
    {"PlaneCounterReset", {}, {0x243, 0x00}, {{DiagVideo, "Plane Counters Reset"}}},
    {"SpritePriority", {}, {0x28F, 0x01}, {{DiagVideo, "(SpritePri) Register 0x28F set to 0x01"}}},
    {"UnknownVideo", {}, {0x2A0, 0xE2}, {{DiagVideo, "Unknown Video Register 0x2A0 set to 0xE2"}}},
    {"UnknownVideoMirror",
     {},
     {0x3FF, 0xE2},
     {{DiagVideo, "Unknown Video Register 0x3FF set to 0xE2"}}},
    {"PaletteEntry", {}, {0x1A3, 0xC5}, {{DiagPalette, "Palette entry 0x1A3 set to 0xC5"}}},
    {"SpriteRegisterSilent", {}, {0x401, 0x10}, {}},
    {"Blit",
     {{0x210, 0x00},
      {0x211, 0x10},
      {0x219, 0x01},
      {0x212, 0x00},
      {0x213, 0x20},
      {0x214, 0xF0},
      {0x215, 0x04},
      {0x218, 0x43},
      {0x216, 0x01}},
     {0x217, 0x03},
     {{DiagVideo, "Begin Blit from 0x011000 to 0x002000"},
      {DiagVideo, "Blit W: 3, H: 1, Mod (s/d): 0xFFFFFFF0, 0x004"}}},
};

// The lambda turns each case's name into the test name suffix, so names must be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Video, VideoRegisterLog, ::testing::ValuesIn(kLogCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Messages are formatted only for an enabled category.
TEST(VideoRegisterLogFilter, DisabledCategoryLogsNothing) {
    TDiagCapture diag;
    TDiagMonitor quiet; // nothing enabled
    // The monitor is assigned after the capture is made, so the writes below log through a monitor
    // with no category enabled.
    DiagMonitor = &quiet;
    TFakeVideoBus bus;
    TVELKVideo video(bus);
    // Both writes log when their category is on, as the VidCtrl and PaletteEntry cases show, so an
    // empty result comes from the filter alone.
    video.WriteRegister(0x201, 0x01);
    video.WritePalette(0x010, 0x22);
    EXPECT_TRUE(quiet.Rows().empty());
}

class VideoRasterClear : public ::testing::Test, public TVideoFixture {};

TEST_F(VideoRasterClear, PendingFlagClearsAndLogsTwice) {
    // This sets target 3 with the interrupt disabled; after three line ends currentLine is 3 and
    // the flag is up, as in the Target3-style cases below.
    Write(0x205, 0x03);
    EndLines(3);
    // Asserted so that the clear below acts on a pending flag; without it the test could pass with
    // nothing to clear.
    ASSERT_TRUE(video.State().rasterFlag);
    TDiagCapture diag;
    // With a flag pending, the clear logs "Raster IRQ Cleared" twice, while
    // RasterClearWithNothingPending shows it logs nothing when no flag is up.
    Write(0x204, 0x80);
    EXPECT_FALSE(video.State().rasterFlag);
    EXPECT_EQ(diag.Rows(),
              (TRows{{DiagVideo, "Raster IRQ Cleared"}, {DiagVideo, "Raster IRQ Cleared"}}));
    // Bit 7 looks at nothing else: the enable and the target stay.
    EXPECT_EQ(video.State().rasterTarget, 3);
}

// ---- Status outputs -------------------------------------------------------------------------

// The texts after the writes; null where none has been set since construction.
struct TStatusTexts {
    // Only "ACT" and "INH" appear in the cases; INH goes with the 0x201 values that have bit 2 set
    // (0x04 and 0x85).
    const char* output;
    const char* mode;
    const char* lineCop;
};

struct TStatusTextCase {
    const char* name;
    // Both lists are written in turn before any text is read; the split only separates the lead-up
    // from the writes the case is about.
    std::vector<TRegWrite> before;
    std::vector<TRegWrite> writes;
    TStatusTexts expected;
};

class VideoStatusTexts : public ::testing::TestWithParam<TStatusTextCase>, public TVideoFixture {};

TEST_P(VideoStatusTexts, ShowModeAndState) {
    const TStatusTextCase& c = GetParam();
    Write(c.before);
    Write(c.writes);
    // StatusText may return null. Mapping both sides to "(none)" compares text rather than
    // pointers and keeps a null printable in a failure message.
    auto text = [&](TVideoStatus output) {
        const char* shown = video.StatusText(output);
        return std::string(shown ? shown : "(none)");
    };
    auto expected = [](const char* shown) { return std::string(shown ? shown : "(none)"); };
    EXPECT_EQ(text(TVideoStatus::Output), expected(c.expected.output));
    EXPECT_EQ(text(TVideoStatus::DisplayMode), expected(c.expected.mode));
    EXPECT_EQ(text(TVideoStatus::LineCop), expected(c.expected.lineCop));
}

// The display text also follows the tile-map bit of 0x20C: 0x201 = 0x01 reads LEGACY alone but
// 16x16 after 0x20C = 0x01, and bit 3 (0x09) turns it into 8x8. In ExtCtrlTileMaps, the earlier
// 0x89 still yields "8x8 DP" after the planar write.
const TStatusTextCase kStatusTextCases[] = {
    {"Planar", {}, {{0x201, 0x00}}, {"ACT", "PLANAR", nullptr}},
    {"PlanarInhibited", {}, {{0x201, 0x04}}, {"INH", "PLANAR", nullptr}},
    {"Chunky", {}, {{0x201, 0x80}}, {"ACT", "CHUNKY", nullptr}},
    {"ExtChunky", {}, {{0x201, 0x88}}, {"ACT", "EX CHNK", nullptr}},
    {"Legacy", {}, {{0x201, 0x01}}, {"ACT", "LEGACY", nullptr}},
    {"LegacyDual", {}, {{0x201, 0x81}}, {"ACT", "LEG DP", nullptr}},
    {"Tiles16", {{0x20C, 0x01}}, {{0x201, 0x01}}, {"ACT", "16x16", nullptr}},
    {"Tiles16Dual", {{0x20C, 0x01}}, {{0x201, 0x85}}, {"INH", "16x16 DP", nullptr}},
    {"Tiles8", {{0x20C, 0x01}}, {{0x201, 0x09}}, {"ACT", "8x8", nullptr}},
    {"Tiles8Dual", {{0x20C, 0x01}}, {{0x201, 0x89}}, {"ACT", "8x8 DP", nullptr}},
    // The extended control names the tile mode whatever the display mode is, and sets nothing
    // else.
    {"ExtCtrlAlone", {}, {{0x20C, 0x00}}, {nullptr, "LEGACY", nullptr}},
    {"ExtCtrlInPlanar", {{0x201, 0x00}}, {{0x20C, 0x00}}, {"ACT", "LEGACY", nullptr}},
    {"ExtCtrlTileMaps",
     {{0x20C, 0x01}, {0x201, 0x89}, {0x201, 0x00}},
     {{0x20C, 0x01}},
     {"ACT", "8x8 DP", nullptr}},
    {"ExtCtrlLegacyDual", {{0x201, 0x81}}, {{0x20C, 0x02}}, {"ACT", "LEG DP", nullptr}},
    {"LineCopRun", {}, {{0x20D, 0x01}}, {nullptr, nullptr, "RUN"}},
    {"LineCopIdle", {}, {{0x20D, 0x00}}, {nullptr, nullptr, "IDLE"}},
    {"LineCopIdleAfterRun", {{0x20D, 0x01}}, {{0x20D, 0x00}}, {nullptr, nullptr, "IDLE"}},
    {"HighStartByteSetsNothing", {}, {{0x20E, 0x01}}, {nullptr, nullptr, nullptr}},
};

INSTANTIATE_TEST_SUITE_P(Video, VideoStatusTexts, ::testing::ValuesIn(kStatusTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A new chip shows no text; the writes still take effect.
TEST(VideoStatusTextsNew, NoneUntilAWriteSetsOne) {
    TFakeVideoBus bus;
    TVELKVideo video(bus);
    // A fresh chip reports null for each of the three outputs, not an empty string.
    for (TVideoStatus output :
         {TVideoStatus::Output, TVideoStatus::DisplayMode, TVideoStatus::LineCop})
        EXPECT_EQ(video.StatusText(output), nullptr) << static_cast<int>(output);
    // 0x201 is written before 0x20C turns tile maps on, yet the text read afterwards is "16x16
    // DP", so the 0x20C write derives the text again.
    video.WriteRegister(0x201, 0x85);
    video.WriteRegister(0x20C, 0x01);
    video.WriteRegister(0x20D, 0x01);
    EXPECT_EQ(video.State().displayMode, 2);
    EXPECT_TRUE(video.State().copEnable);
    EXPECT_STREQ(video.StatusText(TVideoStatus::DisplayMode), "16x16 DP");
}

// ---- vreg_vidctrl decoding ------------------------------------------------------------------

class VideoVidCtrl : public ::testing::Test, public TVideoFixture {};

// Tile bits 3 and 4 are read by the tile-map mode in force at the write.
TEST_F(VideoVidCtrl, TileBitsFollowTheTileMapModeAtTheWrite) {
    Write(0x201, 0x09); // legacy: bit 3 is playfield 0's bank
    EXPECT_TRUE(video.State().tileBank[0]);
    EXPECT_FALSE(video.State().tileBank[1]);
    EXPECT_FALSE(video.State().tiles8x8);
    Write(0x20C, 0x01); // does not re-read the old value
    EXPECT_TRUE(video.State().tileBank[0]);
    EXPECT_FALSE(video.State().tiles8x8);
    Write(0x201, 0x09); // tile maps: bit 3 is 8x8, bit 4 both banks
    EXPECT_TRUE(video.State().tiles8x8);
    // Bit 4 of 0x09 is clear, so both banks are cleared, including tileBank[0] set by the first
    // write.
    EXPECT_FALSE(video.State().tileBank[0]);
    EXPECT_FALSE(video.State().tileBank[1]);
}

// Fields that the chosen mode does not name keep their values.
TEST_F(VideoVidCtrl, OtherModesFlagsAreKept) {
    // 0xE1 sets the tile fields and 0x28 the planar ones; each write changes only the fields its
    // own mode names, so both sets stand after the second.
    Write(0x201, 0xE1); // tile: dual, both map selects
    Write(0x201, 0x28); // planar with address set: bit 3 means nothing here
    EXPECT_EQ(video.State().displayMode, 0);
    EXPECT_TRUE(video.State().dualPlayfield);
    EXPECT_TRUE(video.State().mapSelect[0]);
    EXPECT_TRUE(video.State().mapSelect[1]);
    EXPECT_TRUE(video.State().addressSet);
    EXPECT_FALSE(video.State().extChunky);
    Write(0x201, 0xA8); // chunky, extended, address set
    // Going back to tile mode clears dualPlayfield because bit 7 of 0x01 is clear. addressSet and
    // extChunky, which tile mode does not name, keep 0xA8's values.
    Write(0x201, 0x01); // tile: addressSet and extChunky kept, dual cleared
    EXPECT_TRUE(video.State().addressSet);
    EXPECT_TRUE(video.State().extChunky);
    EXPECT_FALSE(video.State().dualPlayfield);
}

// ---- Status byte ----------------------------------------------------------------------------

struct TStatusCase {
    const char* name;
    std::vector<TRegWrite> setup;
    int32_t cycles; // spent from reset
    uint8_t expected;
};

class VideoStatusByte : public ::testing::TestWithParam<TStatusCase>, public TVideoFixture {};

TEST_P(VideoStatusByte, ReflectsTheRaster) {
    const TStatusCase& c = GetParam();
    Write(c.setup);
    video.Advance(c.cycles);
    // The streamed hex value shows the actual byte when the comparison fails.
    EXPECT_EQ(video.ReadStatus(), c.expected) << std::hex << static_cast<int>(video.ReadStatus());
}

// Reset window: top 0, bottom 160, left 0, right 256.
const TStatusCase kStatusCases[] = {
    {"Line0Start", {}, 0, 0x25},                 // blank, in window vertically, bit 5
    {"Line7", {}, 7 * 1024, 0x65},               // line bit 0
    {"Line8", {}, 8 * 1024, 0x24},               // no longer blank
    {"Line17Inside", {}, 17 * 1024 + 600, 0x76}, // horizontal window, bits 4 and 6
    {"HorizontalStart", {}, 34 * 1024 + 512, 0x26},
    {"BeforeHorizontalStart", {}, 34 * 1024 + 511, 0x24},
    {"HorizontalEndInclusive", {}, 34 * 1024 + 768, 0x26},
    {"AfterHorizontalEnd", {}, 34 * 1024 + 769, 0x24},
    {"WindowBottomInclusive", {}, 160 * 1024, 0x24},
    {"BelowWindow", {}, 161 * 1024, 0x60},
    {"Line279", {}, 279 * 1024, 0x70},
    {"Line280Blank", {}, 280 * 1024, 0x31},
    {"NarrowWindow",
     {{0x204, 0x04}, {0x202, 0x30}, {0x204, 0x00}, {0x202, 0x30}},
     24 * 1024 + 512 + 48,
     0x36},
    {"NarrowWindowOutside",
     {{0x204, 0x04}, {0x202, 0x30}, {0x204, 0x00}, {0x202, 0x30}},
     23 * 1024 + 512 + 47,
     0x70},
    {"RasterPending", {{0x205, 0x02}}, 2 * 1024, 0x2D},
};

INSTANTIATE_TEST_SUITE_P(Video, VideoStatusByte, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Raster interrupt -----------------------------------------------------------------------

struct TRasterCase {
    uint16_t target;
    // currentLine is read after the Advance whose line end raised the flag.
    int32_t raisedAtLine; // currentLine right after the flag rises, -1 for never
};

class VideoRasterTarget : public ::testing::TestWithParam<TRasterCase>, public TVideoFixture {};

TEST_P(VideoRasterTarget, RaisesTheFlagWhenTheCounterReachesIt) {
    const TRasterCase& c = GetParam();
    // The low byte goes first, then bit 8 through 0x204 bit 0. Every target here is at most 511,
    // so target >> 8 is 0 or 1 and the enable bit 1 stays clear.
    Write(0x205, static_cast<uint8_t>(c.target));
    Write(0x204, static_cast<uint8_t>(c.target >> 8)); // interrupt disabled
    int32_t raisedAt = -1;
    for (int i = 0; i < 2 * TVELKVideo::kLinesPerFrame && raisedAt < 0; ++i) {
        EXPECT_FALSE(video.Advance(TVELKVideo::kCyclesPerLine)); // not enabled: never reported
        if (video.State().rasterFlag) raisedAt = video.State().currentLine;
    }
    EXPECT_EQ(raisedAt, c.raisedAtLine);
}

// Target 312 rises with currentLine back at 0, at the frame wrap. Targets 0, 313 and 511 never
// rise within two frames, so the flag at the wrap comes from 312, not 0.
INSTANTIATE_TEST_SUITE_P(Video, VideoRasterTarget,
                         ::testing::Values(TRasterCase{0, -1}, TRasterCase{1, 1},
                                           TRasterCase{255, 255}, TRasterCase{256, 256},
                                           TRasterCase{311, 311}, TRasterCase{312, 0},
                                           TRasterCase{313, -1}, TRasterCase{511, -1}),
                         [](const auto& info) {
                             // This builds names like Target312; the targets are unique, so the
                             // names are too.
                             return "Target" + std::to_string(info.param.target);
                         });

class VideoRaster : public ::testing::Test, public TVideoFixture {};

TEST_F(VideoRaster, RequestNeedsFlagAndEnableAndLastsUntilCleared) {
    // Target 16 with the enable set. 15 * 1024 + 1023 cycles stop one cycle short of the sixteenth
    // line end, so the next single cycle makes currentLine 16 and Advance reports the request.
    Write(0x205, 0x10);
    Write(0x204, 0x02); // enable
    EXPECT_FALSE(video.Advance(15 * 1024 + 1023));
    EXPECT_TRUE(video.Advance(1));
    EXPECT_TRUE(video.RasterPending());
    // Advance keeps returning true while both the flag and the enable hold, even across later line
    // ends.
    EXPECT_TRUE(video.Advance(5 * 1024)); // stays until acknowledged
    // Bit 7 of 0x204 drops the flag, so the next Advance reports nothing even though the enable
    // remains.
    Write(0x204, 0x80);
    EXPECT_FALSE(video.Advance(1));
    EXPECT_FALSE(video.RasterPending());
}

TEST_F(VideoRaster, OneLongAdvanceEndsEveryLineAndWraps) {
    Write(0x205, 0x05);
    // One call covers a whole frame plus 3 lines and 17 cycles. Each line end is processed, the
    // counter wraps to 3, and the 17 spare cycles stay in cycleAcc for the next call. Target 5 is
    // passed on the way, so the flag is up.
    video.Advance(TVELKVideo::kLinesPerFrame * 1024 + 3 * 1024 + 17);
    EXPECT_EQ(video.State().currentLine, 3);
    EXPECT_EQ(video.State().cycleAcc, 17);
    EXPECT_TRUE(video.State().rasterFlag);
}

// ---- Palette --------------------------------------------------------------------------------

class VideoPalette : public ::testing::Test, public TVideoFixture {};

TEST_F(VideoPalette, TwelveBitEntriesBecomeHostColours) {
    struct {
        uint8_t high, low;
        uint32_t colour;
    } const cases[] = {
        {0xF5, 0x0A, 0xFF5000A0}, // high nibble of the high byte ignored
        {0x0F, 0xFF, 0xFFF0F0F0}, // level 15 is 0xF0
        {0x00, 0x00, 0xFF000000},
        {0x03, 0x9C, 0xFF3090C0},
    };
    // Entry n lives at register n * 2 (low byte) and n * 2 + 1 (high byte). Each red, green and
    // blue nibble moves to the top of its byte under alpha 0xFF, so 0x03 and 0x9C become
    // 0xFF3090C0.
    int entry = 0;
    for (const auto& c : cases) {
        Write(static_cast<uint16_t>(entry * 2 + 1), c.high);
        Write(static_cast<uint16_t>(entry * 2), c.low);
        EXPECT_EQ(video.State().hostPalette[0][entry], c.colour) << entry;
        ++entry;
    }
}

TEST_F(VideoPalette, TargetPaletteTakesTheWrites) {
    // Writes now go to the upper half of paletteRam, at offset 512, and to hostPalette[1]. Entry
    // 255 from 0x0C and 0x21 converts to 0xFFC02010, and palette 0 stays untouched.
    Write(0x20F, 0x03); // target palette 1
    Write(0x1FF, 0x0C);
    Write(0x1FE, 0x21);
    EXPECT_EQ(video.State().paletteRam[512 + 0x1FE], 0x21);
    EXPECT_EQ(video.State().paletteRam[512 + 0x1FF], 0x0C);
    EXPECT_EQ(video.State().paletteRam[0x1FE], 0);
    EXPECT_EQ(video.State().hostPalette[1][255], 0xFFC02010u);
    EXPECT_EQ(video.State().hostPalette[0][255], 0u);
}

// Each visible line takes the live palette as it stands at its end.
TEST_F(VideoPalette, ChangesShowFromTheLineTheyAreMadeIn) {
    SetColour(1, 0x00F);
    RunThroughLine(49);
    SetColour(1, 0xF00); // during line 50
    RunThroughLine(255);
    EXPECT_EQ(video.LinePaletteRow(49 - 16)[1], 0xFF0000F0u);
    EXPECT_EQ(video.LinePaletteRow(50 - 16)[1], 0xFFF00000u);
    EXPECT_EQ(video.LinePaletteRow(239)[1], 0xFFF00000u);
}

TEST_F(VideoPalette, OnlyTheLivePaletteIsShown) {
    SetColour(1, 0x00F);
    Write(0x20F, 0x03); // target palette 1, palette 0 still live
    SetColour(1, 0x0F0);
    RunThroughLine(99);
    Write(0x20F, 0x01); // palette 1 live
    RunThroughLine(199);
    EXPECT_EQ(video.LinePaletteRow(99 - 16)[1], 0xFF0000F0u);
    EXPECT_EQ(video.LinePaletteRow(100 - 16)[1], 0xFF00F000u);
}

// ---- Memory windows -------------------------------------------------------------------------

class VideoMemoryWindows : public ::testing::Test, public TVideoFixture {};

TEST_F(VideoMemoryWindows, PagesAndBanksReachTheirOffsets) {
    // The video window is 0x2000 bytes per page. Window addresses 0xE123 and 0x4123 both keep
    // offset 0x123, so each reaches byte 15 * 0x2000 + 0x123.
    Write(0x206, 0x0F); // video page 15
    video.WriteVideoWindow(0xE123, 0x11);
    EXPECT_EQ(video.State().videoRam[15 * 0x2000 + 0x0123], 0x11);
    EXPECT_EQ(video.ReadVideoWindow(0x4123), 0x11);
    video.WriteVideoBank(0xABCD, 0x22); // page 0x0F & 0x38 = 8: bank at 0x10000
    EXPECT_EQ(video.State().videoRam[0x1ABCD], 0x22);
    // The bank uses bits 3 to 5 of the page: 0x3F gives 0x38 * 0x2000 = 0x70000, so bank offset
    // 0xFFFF lands at 0x7FFFF, also the last byte of window page 0x3F.
    Write(0x206, 0x3F);
    video.WriteVideoBank(0xFFFF, 0x33);
    EXPECT_EQ(video.State().videoRam[0x7FFFF], 0x33);
    EXPECT_EQ(video.ReadVideoWindow(0x1FFF), 0x33);
    Write(0x207, 0x01);
    // The countdown must be at zero first, so that its return to kSpriteRefreshLines can only come
    // from the sprite window write.
    EndLines(2 * TVELKVideo::kLinesPerFrame); // the sprite refresh countdown runs out
    ASSERT_EQ(video.State().spriteRefresh, 0);
    // With bit 7 set, 0x206 reaches the sprite page: 0x9F gives 31, just as 0xFF gives 0x1F in the
    // log cases.
    Write(0x206, 0x9F); // sprite page 31
    video.WriteSpriteWindow(0x1FFF, 0x44);
    EXPECT_EQ(video.State().spriteRam[0x1FFFF], 0x44);
    EXPECT_EQ(video.State().spriteRefresh, TVELKVideo::kSpriteRefreshLines);
}

// ---- Reset ----------------------------------------------------------------------------------

class VideoReset : public ::testing::Test, public TVideoFixture {};

TEST_F(VideoReset, ClearsStateButKeepsTheListedFields) {
    SetColour(3, 0x123);
    RunThroughLine(20);
    Write(kWideWindow);
    // 0xA0 sets addressSet and 0x81 then picks legacy dual playfield, so the two kept flags come
    // from different writes; the paired 0x206 and 0x20F writes likewise leave later values.
    Write({{0x201, 0xA0},
           {0x201, 0x81},
           {0x247, 0x33},
           {0x20B, 0x44},
           {0x207, 0x35},
           {0x205, 0x21},
           {0x206, 0x85},
           {0x206, 0x05},
           {0x20F, 0x03},
           {0x20F, 0x01},
           {0x240, 0x10},
           {0x404, 0x20},
           {0x210, 0x05},
           {0x20D, 0x41}});
    // These are nonzero bytes in video and sprite RAM that the reset must clear.
    PokeVideo({{5, {1}}});
    PokeSprite(5, {1});
    EditState([](TVideoState& s) {
        s.lineBuffer[3 * TVELKVideo::kLineWidth + 3] = 1;
        s.spriteLineBuffer[3 * TVELKVideo::kLineWidth + 3] = 1;
    });
    const uint32_t lineColour = video.LinePaletteRow(4)[3];
    ASSERT_EQ(lineColour, 0xFF102030u);

    video.Reset();

    // Kept.
    EXPECT_EQ(video.State().hostPalette[0][3], 0xFF102030u);
    // The host palette and rendered line palettes survive even though paletteRam is cleared below,
    // so after Reset they no longer match the RAM.
    EXPECT_EQ(video.LinePaletteRow(4)[3], lineColour);
    EXPECT_TRUE(video.State().addressSet);
    EXPECT_TRUE(video.State().dualPlayfield);
    EXPECT_EQ(video.State().planeModulo, 0x33);
    EXPECT_EQ(video.State().lineDrawColour, 0x44);
    EXPECT_EQ(video.State().spriteControl, 0x35);
    EXPECT_STREQ(video.StatusText(TVideoStatus::Output), "ACT");
    EXPECT_STREQ(video.StatusText(TVideoStatus::DisplayMode), "LEG DP");
    // The LineCop text still reads RUN though copEnable is cleared below: the status texts keep
    // their last values across Reset.
    EXPECT_STREQ(video.StatusText(TVideoStatus::LineCop), "RUN");
    // Cleared or set to their reset values.
    EXPECT_EQ(video.State().paletteRam[6], 0);
    EXPECT_EQ(video.State().videoRam[5], 0);
    EXPECT_EQ(video.State().spriteRam[5], 0);
    EXPECT_EQ(video.LineRow(3)[3], 0);
    EXPECT_EQ(video.SpriteRow(3)[3], 0);
    EXPECT_EQ(video.State().sprites[1].x, 0);
    EXPECT_EQ(video.State().currentLine, 0);
    EXPECT_EQ(video.State().rasterTarget, 0);
    EXPECT_EQ(video.State().displayMode, 0);
    EXPECT_EQ(video.State().windowTop, 0);
    EXPECT_EQ(video.State().windowBottom, 160);
    EXPECT_EQ(video.State().windowLeft, 0);
    EXPECT_EQ(video.State().windowRight, 256);
    EXPECT_EQ(video.State().chunkyPixelWidth, 1);
    EXPECT_EQ(video.State().planeAddress[0], 0u);
    EXPECT_EQ(video.State().videoPage, 0);
    EXPECT_EQ(video.State().spritePage, 0);
    EXPECT_EQ(video.State().targetPalette, 0);
    EXPECT_EQ(video.State().livePalette, 0);
    EXPECT_FALSE(video.State().spritesEnabled);
    EXPECT_FALSE(video.State().spriteBankMode);
    // The refresh countdown is set to 312, not cleared to 0.
    EXPECT_EQ(video.State().spriteRefresh, 312);
    EXPECT_EQ(video.State().blitSource, 0);
    EXPECT_FALSE(video.State().copEnable);
    EXPECT_EQ(video.State().copStart, 0);
}

} // namespace
