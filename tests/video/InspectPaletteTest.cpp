// The palette viewer's data: both palettes' words, 12-bit values and host colours after the
// chip's own palette writes, which palette is live and which one the CPU writes, the swatches,
// the per-line copies after a palette change in the middle of a frame, and that reading all of
// it changes nothing in the chip.
#include "video/InspectPalette.h"
#include "tests/video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace velk_video_test;

class InspectPaletteTest : public ::testing::Test, public TVideoFixture {
protected:
    // Selects the palette the CPU writes (register 0x20F, bit 1 set).
    void WriteTo(int palette) { Write(0x20F, static_cast<uint8_t>(0x02 | palette)); }
    // Selects the live palette (register 0x20F, bit 1 clear).
    void MakeLive(int palette) { Write(0x20F, static_cast<uint8_t>(palette)); }
    const TVideoState& State() const { return video.State(); }
};

TEST_F(InspectPaletteTest, EntriesOfBothPalettesAsWritten) {
    const struct {
        int palette, entry;
        uint8_t low, high;
        uint16_t word, rgb;
        uint32_t host;
    } cases[] = {
        {0, 5, 0x0A, 0xF5, 0xF50A, 0x50A, 0xFF5000A0}, // the high byte's upper bits are kept
        {1, 0, 0xFF, 0x0F, 0x0FFF, 0xFFF, 0xFFF0F0F0},
        {1, 255, 0x12, 0x03, 0x0312, 0x312, 0xFF301020},
        {0, 128, 0x9C, 0x07, 0x079C, 0x79C, 0xFF7090C0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "palette " << c.palette << ", entry " << c.entry);
        video.Reset();
        WriteTo(c.palette);
        Write(static_cast<uint16_t>(c.entry * 2), c.low);
        Write(static_cast<uint16_t>(c.entry * 2 + 1), c.high);
        const TPaletteInfo info = InspectPalette(State());
        const TPaletteEntryInfo& entry = info.entries[c.palette][c.entry];
        EXPECT_EQ(entry.word, c.word);
        EXPECT_EQ(entry.rgb, c.rgb);
        EXPECT_EQ(entry.host, c.host);
        EXPECT_EQ(HostColourLevels(entry.host), c.rgb);
        const TPaletteEntryInfo& other = info.entries[1 - c.palette][c.entry];
        EXPECT_EQ(other.word, 0);
        EXPECT_NE(other.host, c.host);
    }
}

TEST_F(InspectPaletteTest, LiveAndTargetPalettes) {
    const struct {
        std::vector<uint8_t> selects; // values written to 0x20F
        uint8_t live, target;
    } cases[] = {
        {{}, 0, 0},
        {{0x03}, 0, 1},
        {{0x01}, 1, 0},
        {{0x03, 0x01}, 1, 1},
        {{0x03, 0x01, 0x02, 0x00}, 0, 0},
    };
    for (const auto& c : cases) {
        video.Reset();
        for (uint8_t value : c.selects)
            Write(0x20F, value);
        const TPaletteInfo info = InspectPalette(State());
        EXPECT_EQ(info.live, c.live) << c.selects.size();
        EXPECT_EQ(info.target, c.target) << c.selects.size();
    }
}

TEST_F(InspectPaletteTest, SwatchesOfEachPalette) {
    SetColour(0x21, 0xF00);
    WriteTo(1);
    SetColour(0x21, 0x0F0);
    SetColour(0xFF, 0x00F);
    for (int p = 0; p < 2; ++p) {
        const TInspectImage image = PaletteSwatches(State(), p);
        ASSERT_EQ(image.width, 16 * kSwatchSize);
        ASSERT_EQ(image.height, 16 * kSwatchSize);
        // Entry 0x21: row 2, column 1, the whole square.
        for (int y : {2 * kSwatchSize, 3 * kSwatchSize - 1})
            for (int x : {kSwatchSize, 2 * kSwatchSize - 1})
                EXPECT_EQ(image.At(x, y), State().hostPalette[p][0x21]) << p;
        EXPECT_EQ(image.At(16 * kSwatchSize - 1, 16 * kSwatchSize - 1),
                  State().hostPalette[p][0xFF]);
    }
    EXPECT_EQ(PaletteSwatches(State(), 0).At(kSwatchSize, 2 * kSwatchSize), 0xFFF00000u);
    EXPECT_EQ(PaletteSwatches(State(), 1).At(kSwatchSize, 2 * kSwatchSize), 0xFF00F000u);
}

// A palette write during line L shows in the copies from row L - 16 on, and not before.
TEST_F(InspectPaletteTest, LineCopiesFollowAPaletteChangeMidFrame) {
    for (int changeLine : {17, 100, 255}) {
        SCOPED_TRACE(testing::Message() << "change during line " << changeLine);
        video.Reset();
        SetColour(7, 0x123);
        RunThroughLine(changeLine - 1);
        ASSERT_EQ(State().currentLine, changeLine);
        SetColour(7, 0xABC);
        RunThroughLine(255);

        const int changedRow = changeLine - 16;
        const TLinePaletteEntry before = LinePaletteAt(State(), 7, changedRow - 1);
        EXPECT_EQ(before.line, changeLine - 1);
        EXPECT_EQ(before.entry, 7);
        EXPECT_EQ(before.rgb, 0x123);
        EXPECT_EQ(before.host, 0xFF102030u);
        const TLinePaletteEntry after = LinePaletteAt(State(), 7, changedRow);
        EXPECT_EQ(after.line, changeLine);
        EXPECT_EQ(after.rgb, 0xABC);
        EXPECT_EQ(after.host, 0xFFA0B0C0u);
        EXPECT_EQ(LinePaletteAt(State(), 7, 0).rgb, 0x123);
        EXPECT_EQ(LinePaletteAt(State(), 7, 239).rgb, 0xABC);

        const TInspectImage image = LinePaletteImage(State());
        ASSERT_EQ(image.width, 256);
        ASSERT_EQ(image.height, 240);
        EXPECT_EQ(image.At(7, changedRow - 1), 0xFF102030u);
        EXPECT_EQ(image.At(7, changedRow), 0xFFA0B0C0u);
    }
}

// Reading everything the viewer shows leaves the chip as it was and logs nothing.
TEST_F(InspectPaletteTest, ReadingChangesNothing) {
    SetColour(3, 0x456);
    RunThroughLine(40);
    const TVideoState before = State();
    TDiagCapture diagnostics;
    InspectPalette(State());
    PaletteSwatches(State(), 0);
    PaletteSwatches(State(), 1);
    LinePaletteImage(State());
    LinePaletteAt(State(), 3, 10);
    EXPECT_TRUE(State() == before);
    EXPECT_TRUE(diagnostics.Rows().empty());
}

} // namespace
