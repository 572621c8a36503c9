// The line coprocessor: instruction lists in main RAM at 0x70000, the writes they make and the
// line each is made at, waits, the frame restart, the runaway guards (instructions, blit bytes),
// and that a write made at a line's end already applies to that line.
#include "tests/video/VideoTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace velk_video_test;

class LineCopTest : public ::testing::Test, public TVideoFixture {};

struct TListCase {
    const char* name;
    std::vector<uint16_t> list;
    int lines; // line ends run from line 0
    std::vector<TCopWrite> expected;
};

class LineCopList : public LineCopTest, public ::testing::WithParamInterface<TListCase> {};

TEST_P(LineCopList, Writes) {
    const TListCase& c = GetParam();
    PutList(0x0100, c.list);
    StartLineCop(0x0100);
    EndLines(c.lines);
    EXPECT_EQ(bus.writes, c.expected);
}

const TListCase kListCases[] = {
    {"SelectAndWrite", {Select(0x205), WriteValue(0x37), Wait(511)}, 3, {{0, 0x205, 0x37}}},
    {"StepToConsecutiveRegisters",
     {Select(0x000), kStep | 0x11, kStep | 0x22, WriteValue(0x33), Wait(511)},
     3,
     {{0, 0x000, 0x11}, {0, 0x001, 0x22}, {0, 0x002, 0x33}}},
    {"NextLineStopsAndStepsTheWaitLine",
     {Select(0x010), kNextLine | 1, kNextLine | 2, WriteValue(3), Wait(511)},
     5,
     {{0, 0x010, 1}, {1, 0x010, 2}, {2, 0x010, 3}}},
    {"WaitForALaterLine", {Wait(5), Select(0x010), WriteValue(1), Wait(511)}, 8, {{5, 0x010, 1}}},
    {"WaitFieldIsNineBits", {0xFE05, Select(0x010), WriteValue(1), Wait(511)}, 8, {{5, 0x010, 1}}},
    {"RestartReturnsToStartAndStops",
     {Select(0x010), kRestart | 1, WriteValue(2)},
     10,
     {{0, 0x010, 1}}},
    {"NextLineWithRestartRunsEveryLine",
     {Select(0x010), kNextLine | kRestart | 1},
     4,
     {{0, 0x010, 1}, {1, 0x010, 1}, {2, 0x010, 1}, {3, 0x010, 1}}},
    {"WriteIgnoresBits11To8", {Select(0x010), 0x0F42, Wait(511)}, 2, {{0, 0x010, 0x42}}},
    {"SelectIsElevenBitsAndStepWraps",
     {0xBFFF, kStep | 1, WriteValue(2), Wait(511)},
     2,
     {{0, 0x7FF, 1}, {0, 0x000, 2}}},
    {"SpriteAndMathsRegisters",
     {Select(0x208), kStep | 1, Select(0x404), WriteValue(9), Wait(511)},
     2,
     {{0, 0x208, 1}, {0, 0x404, 9}}},
    // A wait for the current line is only reached after the next restart: it ends the list.
    {"WaitForTheCurrentLineEndsTheFrame",
     {Select(0x010), kNextLine | 1, Wait(1), WriteValue(2)},
     300,
     {{0, 0x010, 1}}},
};

INSTANTIATE_TEST_SUITE_P(LineCop, LineCopList, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A wait past line 311 never ends; the list starts again at the end of line 0 of the next frame.
TEST_F(LineCopTest, WaitBeyondTheFrameRestartsNextFrame) {
    PutList(0x0100, {Select(0x010), WriteValue(1), Wait(312)});
    StartLineCop(0x0100);
    EndLines(TVELKVideo::kLinesPerFrame);
    EXPECT_EQ(bus.writes.size(), 1u);
    EXPECT_EQ(video.State().copPC, 0x0100);
    EXPECT_EQ(video.State().copWaitLine, 0);
    EndLines(1);
    EXPECT_EQ(bus.writes, (std::vector<TCopWrite>{{0, 0x010, 1}, {0, 0x010, 1}}));
}

// Started in the middle of a frame, the list waits for line 0, which the next frame brings.
TEST_F(LineCopTest, StartedMidFrameRunsFromTheNextFrame) {
    PutList(0x0100, {Select(0x010), WriteValue(1), Wait(400)});
    EndLines(50);
    StartLineCop(0x0100);
    EndLines(TVELKVideo::kLinesPerFrame - 50); // through the wrap
    EXPECT_TRUE(bus.writes.empty());
    EndLines(1);
    EXPECT_EQ(bus.writes, (std::vector<TCopWrite>{{0, 0x010, 1}}));
}

// With nothing that stops it, the list runs until the PC wraps past 0xFFFF, then rests until the
// next frame.
TEST_F(LineCopTest, ListWithoutStopEndsWhereThePCWraps) {
    PutList(0xFFF0, {Select(0x010), 1, 2, 3, 4, 5, 6, 7});
    PutList(0x0000, {WriteValue(0x99)});
    StartLineCop(0xFFF0);
    EndLines(5);
    ASSERT_EQ(bus.writes.size(), 7u);
    EXPECT_EQ(bus.writes.back(), (TCopWrite{0, 0x010, 7}));
    EXPECT_EQ(video.State().copPC, 0);
    EndLines(TVELKVideo::kLinesPerFrame);
    EXPECT_EQ(bus.writes.size(), 14u);
}

// 0x20E alone changes the start used at the next frame wrap, not the running PC.
TEST_F(LineCopTest, HighStartByteTakesEffectAtTheWrap) {
    PutList(0x0100, {Select(0x010), WriteValue(1), Wait(400)});
    PutList(0x0200, {Select(0x010), WriteValue(2), Wait(400)});
    StartLineCop(0x0100);
    EndLines(10);
    const uint16_t pc = video.State().copPC;
    Write(0x20E, 0x02);
    EXPECT_EQ(video.State().copStart, 0x0200);
    EXPECT_EQ(video.State().copPC, pc);
    EndLines(TVELKVideo::kLinesPerFrame);
    EXPECT_EQ(bus.writes, (std::vector<TCopWrite>{{0, 0x010, 1}, {0, 0x010, 2}}));
}

TEST_F(LineCopTest, StoppedLineCopRunsNothingAndKeepsItsFields) {
    PutList(0x0100, {Select(0x010), kNextLine | 1, WriteValue(2), Wait(400)});
    StartLineCop(0x0100);
    EndLines(1);
    Write(0x20D, 0x00);
    EXPECT_FALSE(video.State().copEnable);
    EXPECT_EQ(video.State().copWaitLine, 1);
    EndLines(2 * TVELKVideo::kLinesPerFrame);
    EXPECT_EQ(bus.writes.size(), 1u);
    EXPECT_EQ(video.State().copWaitLine, 1); // no restart while stopped
}

// A list that reloads its own PC through 0x20D without ever stopping is cut off at the bound, and
// the raster goes on.
TEST_F(LineCopTest, RunawayListIsBoundedPerLineEnd) {
    PutList(0x0100, {Select(0x20D), WriteValue(0x01)});
    StartLineCop(0x0100);
    EXPECT_FALSE(video.Advance(TVELKVideo::kCyclesPerLine));
    EXPECT_EQ(video.State().currentLine, 1);
    EXPECT_EQ(bus.writes.size(), static_cast<size_t>(TVELKVideo::kLineCopMaxInstructions / 2));
    EndLines(10); // waits for line 0 again
    EXPECT_EQ(bus.writes.size(), static_cast<size_t>(TVELKVideo::kLineCopMaxInstructions / 2));
}

// A list of writes that each start the largest blit ends its line's execution once the blits
// have copied the bound, and the raster goes on; the next frame runs the list from its start.
TEST_F(LineCopTest, BlitsStartedAtOneLineEndAreBounded) {
    std::vector<uint16_t> list = {Select(0x216), WriteValue(0xFF), Select(0x217)};
    list.insert(list.end(), 8, WriteValue(0xFF));
    list.push_back(Wait(400));
    PutList(0x0100, list);
    StartLineCop(0x0100);
    const size_t blits = TVELKVideo::kLineCopMaxBlitBytes / (256 * 256);
    EndLines(1);
    EXPECT_EQ(video.State().currentLine, 1);
    EXPECT_EQ(bus.writes.size(), 1 + blits);
    EndLines(TVELKVideo::kLinesPerFrame);
    EXPECT_EQ(bus.writes.size(), 2 * (1 + blits));
}

// A list that switches the LineCop off stops at once.
TEST_F(LineCopTest, ListSwitchingItselfOffStops) {
    PutList(0x0100, {Select(0x20D), WriteValue(0x00), Select(0x010), WriteValue(5)});
    StartLineCop(0x0100);
    EndLines(2);
    EXPECT_EQ(bus.writes, (std::vector<TCopWrite>{{0, 0x20D, 0x00}}));
    EXPECT_FALSE(video.State().copEnable);
    EXPECT_STREQ(video.StatusText(TVideoStatus::LineCop), "IDLE");
}

// The LineCop runs before the line is rendered: its writes apply to the line whose end it ran at.
TEST_F(LineCopTest, WritesApplyToTheLineJustEnded) {
    SetColour(1, 0x00F);
    PutList(0x0100, {Wait(20), Select(0x002), kStep | 0x00, kNextLine | 0x0F, Select(0x002),
                     WriteValue(0x0F), Wait(400)});
    StartLineCop(0x0100);
    RunThroughLine(30);
    EXPECT_EQ(video.LinePaletteRow(19 - 16)[1], 0xFF0000F0u);
    EXPECT_EQ(video.LinePaletteRow(20 - 16)[1], 0xFFF00000u);
    EXPECT_EQ(video.LinePaletteRow(21 - 16)[1], 0xFFF000F0u);
}

// A plane address per line from the list: each line shows its own bitmap row.
TEST_F(LineCopTest, PlaneAddressPerLine) {
    Write({{0x201, 0x00}, {0x247, 0xFF}});
    PokeVideo({{0x1000, {0x80}}, {0x1100, {0x40}}});
    PutList(0x0100, {Wait(40), Select(0x241), kNextLine | 0x10, Select(0x241), WriteValue(0x11),
                     Wait(400)});
    StartLineCop(0x0100);
    RunThroughLine(41);
    EXPECT_EQ(Pixel(40, 0), 1);
    EXPECT_EQ(Pixel(40, 1), 0);
    EXPECT_EQ(Pixel(41, 0), 0);
    EXPECT_EQ(Pixel(41, 1), 1);
}

} // namespace
