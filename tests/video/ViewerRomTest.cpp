// What the viewers' core functions make of a machine that sets up the video chip as a program
// would: a boot ROM (roms/viewers.asm) that draws tiles and a 16x16 word map, places three
// sprites, sets six palette entries, runs a line coprocessor list, takes a raster interrupt at
// line 20 and repeats a blit there every frame. Every value is the one the ROM's code and data
// give.
#include "tests/board/FakeHost.h"
#include "video/FrameTimeline.h"
#include "video/InspectLineCop.h"
#include "video/InspectPalette.h"
#include "video/InspectSprites.h"
#include "video/InspectTileMap.h"
#include "video/InspectVideoRam.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The ROM's labels that the timeline names (the label file of the assembled ROM).
constexpr uint16_t kIdle = 0x009F;    // the loop the interrupt comes in on
constexpr uint16_t kHandler = 0x0038; // the raster interrupt's handler

constexpr uint32_t kRed = 0xFFF00000, kGreen = 0xFF00F000, kBlue = 0xFF0000F0;
constexpr uint32_t kYellow = 0xFFF0F000, kWhite = 0xFFF0F0F0, kGrey = 0xFF808080;

std::vector<uint8_t> ViewerRom() {
    std::ifstream in(std::string(VELK_TEST_ROM_DIR) + "/viewers.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The ROM run for about twenty frames with a timeline attached.
class ViewerRomTest : public ::testing::Test {
protected:
    ViewerRomTest() {
        EXPECT_EQ(ViewerRom().size(), 512u);
        board.AttachTimeline(&timeline);
        board.SetRunState(RunRunning);
        for (int i = 0; i < 20; ++i)
            board.Step();
    }
    ~ViewerRomTest() override { board.AttachTimeline(nullptr); }

    TFrameTimeline timeline;
    TRomBoardRig rig{ViewerRom()};
    TVELKBoard& board = *rig.board;
    const TVELKVideo& video = *board.GetVideo();
    const TVideoState& state = video.State();
};

// ---- Video memory ------------------------------------------------------------------------------

TEST_F(ViewerRomTest, VideoMemoryShowsTheTilesTheRomDrewAndTheBlitCopied) {
    // 16x16 tiles from video RAM 0 through palette 0, one row of four tiles.
    TVramView view;
    view.layout = TVramLayout::Tiles16;
    view.start = 0;
    view.width = 4;
    view.rows = 1;
    view.palette = TPaletteChoice::Palette0;
    const TInspectImage picture = DrawVideoRam(state, view);
    ASSERT_EQ(picture.width, 64);
    ASSERT_EQ(picture.height, 16);
    struct {
        int32_t x, y;
        uint32_t address;
        uint8_t index;
        uint32_t tile;
        uint32_t colour;
    } cases[] = {
        {0, 0, 0x00000, 0, 0, 0},              // tile 0: empty (entry 0 never written)
        {16 + 0, 0, 0x00100, 1, 1, 0},         // tile 1: columns 0-3 colour 1
        {16 + 7, 9, 0x00197, 2, 1, kGreen},    // columns 4-7 colour 2
        {16 + 15, 15, 0x001FF, 4, 1, kYellow}, // columns 12-15 colour 4
        {32 + 3, 2, 0x00223, 1, 2, 0},         // tile 2: rows 0-3 colour 1
        {32 + 3, 13, 0x002D3, 4, 2, kYellow},  // rows 12-15 colour 4
        {48 + 10, 6, 0x0036A, 3, 3, kBlue},    // tile 3: the blit's copy of tile 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const std::optional<TVramPoint> point = VideoRamPointAt(state, view, c.x, c.y);
        ASSERT_TRUE(point);
        EXPECT_EQ(point->address, c.address);
        EXPECT_EQ(point->index, c.index);
        EXPECT_EQ(point->tile, c.tile);
        // Entry 1 changes during the frame: the picture shows palette 0 as it stands.
        EXPECT_EQ(picture.At(c.x, c.y), c.index == 1 ? state.hostPalette[0][1] : c.colour);
    }
}

// ---- Tile map ----------------------------------------------------------------------------------

TEST_F(ViewerRomTest, TileMapShowsTheEntriesWithTheirFlips) {
    EXPECT_STREQ(TileModeName(state), "16x16");
    EXPECT_EQ(MapBase(state, 0), 0x70000u);
    EXPECT_EQ(TileBankBase(state, 0), 0x00000u);
    struct {
        int32_t column, row; // map cell
        int32_t tx, ty;      // pixel within it
        uint32_t entryAddress;
        uint16_t entry;
        uint32_t tile;
        bool flipX, flipY;
        uint8_t index;
    } cases[] = {
        {6, 1, 0, 0, 0x70026, 0x0001, 1, false, false, 1},
        {7, 1, 0, 15, 0x70027, 0x0002, 2, false, false, 4},
        {8, 1, 0, 0, 0x70028, 0x4001, 1, true, false, 4},   // mirrored: column 15's colour
        {9, 1, 0, 0, 0x70029, 0x8002, 2, false, true, 4},   // upside down: row 15's colour
        {6, 2, 15, 0, 0x70046, 0xC001, 1, true, true, 1},   // both
        {7, 2, 15, 0, 0x70047, 0x0003, 3, false, false, 4}, // the blit's copy
        {5, 1, 3, 3, 0x70025, 0x0000, 0, false, false, 0},
    };
    const TInspectImage picture =
        DrawTileMap(state, TMapLayer::Playfield0, TPaletteChoice::Palette0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.column << "," << c.row);
        const int32_t x = c.column * 16 + c.tx, y = c.row * 16 + c.ty;
        const TMapPoint point = MapPointOf(state, 0, x, y);
        EXPECT_EQ(point.entryAddress, c.entryAddress);
        EXPECT_EQ(point.entry, c.entry);
        EXPECT_EQ(point.tile, c.tile);
        EXPECT_EQ(point.flipX, c.flipX);
        EXPECT_EQ(point.flipY, c.flipY);
        EXPECT_EQ(point.index, c.index);
        EXPECT_EQ(picture.At(x, y), InspectColour(state, TPaletteChoice::Palette0, c.index));
    }
    // The reset display window (lines 0-159, columns 0-255) as far as the screen shows it.
    const TMapWindow window = DisplayWindowInMap(state);
    EXPECT_EQ(window.left, 96);
    EXPECT_EQ(window.top, 16);
    EXPECT_EQ(window.width, 160);
    EXPECT_EQ(window.height, 144);
}

// ---- Sprites -----------------------------------------------------------------------------------

TEST_F(ViewerRomTest, SpritesShowTheRecordsTheirPicturesAndPlaces) {
    const TSpriteSettings settings = InspectSpriteSettings(state);
    EXPECT_TRUE(settings.enabled);
    EXPECT_FALSE(settings.bankMode);
    EXPECT_EQ(settings.control, 0x01);
    EXPECT_EQ(settings.firstDrawn, 0);
    EXPECT_EQ(settings.lastDrawn, 127);

    const auto sprites = InspectSprites(state);
    struct {
        int32_t number;
        TSpriteRecord record;
        uint32_t address;
        TSpriteOutline outline; // on the 400 x 240 frame
    } cases[] = {
        {0, {0, 150, 40, 16}, 0x0000, {55, 24, 16, 16}},
        {1, {1, 496, 48, 32}, 0x0100, {401, 32, 0, 32}}, // right of the screen
        {5, {1, 200, 100, 16}, 0x0100, {105, 84, 16, 16}},
        {2, {0, 0, 0, 0}, 0x0000, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(sprites[c.number].record, c.record);
        EXPECT_EQ(sprites[c.number].address, c.address);
        EXPECT_TRUE(sprites[c.number].drawn);
        const TSpriteOutline outline = SpriteOutline(sprites[c.number].record);
        EXPECT_EQ(outline.Empty(), c.outline.Empty());
        if (!c.outline.Empty()) {
            EXPECT_EQ(outline, c.outline);
        }
    }
    // Image 0: each column its own colour index, column 0 clear; image 1: colour 6 all over.
    const TInspectImage image0 = SpriteImage(state, 0);
    const TInspectImage image5 = SpriteImage(state, 5);
    ASSERT_EQ(image0.width, 16);
    ASSERT_EQ(image0.height, 16);
    EXPECT_EQ(image0.At(0, 7), TransparentColour(0, 7));
    EXPECT_EQ(image0.At(2, 7), kGreen);
    EXPECT_EQ(image0.At(3, 0), kBlue);
    EXPECT_EQ(image0.At(5, 15), kWhite);
    EXPECT_EQ(image5.At(9, 9), kGrey);
    EXPECT_EQ(SpriteAt(state, 105 + 4, 84 + 4), 5);
}

// ---- Palette -----------------------------------------------------------------------------------

TEST_F(ViewerRomTest, PaletteShowsTheEntriesAndEachLinesCopy) {
    const TPaletteInfo palette = InspectPalette(state);
    EXPECT_EQ(palette.live, 0);
    EXPECT_EQ(palette.target, 0);
    struct {
        int entry;
        uint16_t rgb;
        uint32_t host;
    } entries[] = {
        {2, 0x0F0, kGreen}, {3, 0x00F, kBlue}, {4, 0xFF0, kYellow},
        {5, 0xFFF, kWhite}, {6, 0x888, kGrey}, {7, 0x000, 0}, // entry 7 never written
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.entry);
        EXPECT_EQ(palette.entries[0][e.entry].rgb, e.rgb);
        EXPECT_EQ(palette.entries[0][e.entry].host, e.host);
    }
    // Entry 1 line by line: yellow from the line coprocessor's write at line 100 until the
    // raster interrupt's handler makes it red during line 20.
    struct {
        int32_t line;
        uint16_t rgb;
    } lines[] = {
        {16, 0xFF0}, {19, 0xFF0}, {20, 0xF00}, {99, 0xF00}, {100, 0xFF0}, {255, 0xFF0},
    };
    const TInspectImage picture = LinePaletteImage(state);
    for (const auto& l : lines) {
        SCOPED_TRACE(l.line);
        const TLinePaletteEntry at = LinePaletteAt(state, 1, l.line - 16);
        EXPECT_EQ(at.line, l.line);
        EXPECT_EQ(at.entry, 1);
        EXPECT_EQ(at.rgb, l.rgb);
        EXPECT_EQ(picture.At(1, l.line - 16), at.host);
    }
}

// ---- Line coprocessor --------------------------------------------------------------------------

TEST_F(ViewerRomTest, LineCopListIsDecodedFromItsStart) {
    const TLineCopView list = InspectLineCop(video, board.MainRam());
    EXPECT_TRUE(list.enabled);
    EXPECT_EQ(list.start, 0x0100);
    EXPECT_EQ(list.lastExecuted, 0x010C);
    struct {
        uint16_t address, word;
        const char* text;
    } lines[] = {
        {0x0100, 0xC064, "WAIT line 100"},
        {0x0102, 0x8002, "SELECT $002 (palette entry 1 low)"},
        {0x0104, 0x40F0, "WRITE $F0 to $002 (palette entry 1 low) +step"},
        {0x0106, 0x200F, "WRITE $0F to $003 (palette entry 1 high) next-line"},
        {0x0108, 0x820B, "SELECT $20B (line-draw colour)"},
        {0x010A, 0x0042, "WRITE $42 to $20B (line-draw colour)"},
        {0x010C, 0xC190, "WAIT line 400"},
    };
    ASSERT_EQ(list.lines.size(), std::size(lines));
    for (size_t i = 0; i < list.lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.lines[i].address, lines[i].address);
        EXPECT_EQ(list.lines[i].word, lines[i].word);
        EXPECT_EQ(list.lines[i].text, lines[i].text);
        EXPECT_EQ(list.lines[i].lastExecuted, lines[i].address == 0x010C);
    }
}

// ---- Frame timeline ----------------------------------------------------------------------------

TEST_F(ViewerRomTest, TimelineHoldsTheFramesEventsAtTheirCycles) {
    ASSERT_TRUE(timeline.HasFrame());
    EXPECT_EQ(timeline.Dropped(), 0u);
    // The raster flag at the start of line 20 (20 x 1024); the board sees the request after the
    // loop's JR that spans it and takes it at once. The handler's writes follow at the cycles of
    // its instructions: PUSH AF 11 and XOR A 4 before the first write, then LD A,n 7 and
    // LD (nn),A 13 apart. The line coprocessor writes at the ends of lines 100 and 101.
    constexpr uint32_t kTaken = 20491;
    struct {
        TTimelineKind kind;
        TTimelineSource source;
        uint32_t cycle;
        uint16_t line;
        uint32_t pc;
        const char* text;
    } events[] = {
        {TTimelineKind::RasterFlag, TTimelineSource::Board, 20 * 1024, 20, 0,
         "line 20 cycle 20480 video raster flag raised (target 20)"},
        {TTimelineKind::IrqRaised, TTimelineSource::Board, kTaken, 20, 0,
         "line 20 cycle 20491 board IRQ raised: video raster ($10)"},
        {TTimelineKind::InterruptTaken, TTimelineSource::Cpu, kTaken, 20, kIdle,
         "line 20 cycle 20491 CPU interrupt taken: maskable, handler $0038, interrupted $009F"},
        {TTimelineKind::PaletteWrite, TTimelineSource::Cpu, kTaken + 15, 20, 0x003A,
         "line 20 cycle 20506 CPU $003A write palette entry 1 low ($002) = $00"},
        {TTimelineKind::PaletteWrite, TTimelineSource::Cpu, kTaken + 35, 20, 0x003F,
         "line 20 cycle 20526 CPU $003F write palette entry 1 high ($003) = $0F"},
        {TTimelineKind::RegisterWrite, TTimelineSource::Cpu, kTaken + 48, 20, 0x0042,
         "line 20 cycle 20539 CPU $0042 write blit width/start ($217) = $0F"},
        {TTimelineKind::Blit, TTimelineSource::Cpu, kTaken + 48, 20, 0x0042,
         "line 20 cycle 20539 CPU $0042 blit $00100 to $00300 16x16 ascending, modulo 0/0"},
        {TTimelineKind::RegisterWrite, TTimelineSource::Cpu, kTaken + 68, 20, 0x0047,
         "line 20 cycle 20559 CPU $0047 write raster control ($204) = $80"},
        {TTimelineKind::PaletteWrite, TTimelineSource::LineCop, 101 * 1024, 100, 0x70104,
         "line 100 cycle 103424 LineCop $70104 write palette entry 1 low ($002) = $F0"},
        {TTimelineKind::PaletteWrite, TTimelineSource::LineCop, 101 * 1024, 100, 0x70106,
         "line 100 cycle 103424 LineCop $70106 write palette entry 1 high ($003) = $0F"},
        {TTimelineKind::RegisterWrite, TTimelineSource::LineCop, 102 * 1024, 101, 0x7010A,
         "line 101 cycle 104448 LineCop $7010A write line-draw colour ($20B) = $42"},
    };
    const std::vector<TTimelineEvent>& frame = timeline.Frame();
    ASSERT_EQ(frame.size(), std::size(events));
    for (size_t i = 0; i < frame.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frame[i].kind, events[i].kind);
        EXPECT_EQ(frame[i].source, events[i].source);
        EXPECT_EQ(frame[i].cycle, events[i].cycle);
        EXPECT_EQ(frame[i].line, events[i].line);
        EXPECT_EQ(frame[i].pc, events[i].pc);
        EXPECT_EQ(TimelineEventText(frame[i]), events[i].text);
    }
    EXPECT_EQ(frame[2].handler, kHandler);
    EXPECT_EQ(frame[6].blitSource, 0x00100u);
    EXPECT_EQ(frame[6].blitDest, 0x00300u);
    EXPECT_EQ(frame[6].blitWidth, 15);
    EXPECT_EQ(frame[6].blitHeight, 15);
}

} // namespace
