// The line coprocessor's listing: each instruction decoded with the register it reaches as the
// coprocessor follows selects and steps, the listing's end at the place where the frame's list
// can run no further, and the mark on the instruction executed last. Also the register area's
// names that the listing and the frame timeline show.
#include "video/InspectLineCop.h"
#include "tests/video/VideoTestSupport.h"
#include "video/VideoRegisterNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace velk_video_test;

// Fixture that joins gtest's Test with TVideoFixture, which supplies the video chip, the bus and
// the helpers PutList, StartLineCop and EndLines that the tests below call.
class InspectLineCopTest : public ::testing::Test, public TVideoFixture {
protected:
    // Decodes the listing from the chip's current state and the instruction words in bus RAM. The
    // bound caps the number of listed instructions, and the default is kLineCopListingBound.
    TLineCopView Inspect(size_t bound = kLineCopListingBound) const {
        return InspectLineCop(video, bus.ram.data(), bound);
    }
    // Keeps only each line's text, in listing order, so that a whole listing can be checked with
    // one EXPECT_EQ against the expected strings.
    static std::vector<std::string> Texts(const TLineCopView& view) {
        std::vector<std::string> texts;
        for (const TLineCopLine& line : view.lines)
            texts.push_back(line.text);
        return texts;
    }
};

// One listing scenario. name becomes the test's suffix, list is placed as 16-bit words from start,
// expected holds the decoded texts in order, and end is the reason the listing stops.
struct TListingCase {
    const char* name;
    uint16_t start;
    std::vector<uint16_t> list;
    std::vector<std::string> expected;
    std::string end;
};

class LineCopListing : public InspectLineCopTest,
                       public ::testing::WithParamInterface<TListingCase> {};

// Checks the texts, the end reason, and that the first line carries the start address and the
// first word as placed. The ASSERT keeps lines[0] from being read on an empty listing.
TEST_P(LineCopListing, Decodes) {
    const TListingCase& c = GetParam();
    PutList(c.start, c.list);
    StartLineCop(c.start);
    const TLineCopView view = Inspect();
    EXPECT_EQ(Texts(view), c.expected);
    EXPECT_EQ(view.end, c.end);
    ASSERT_FALSE(view.lines.empty());
    EXPECT_EQ(view.lines[0].address, c.start);
    EXPECT_EQ(view.lines[0].word, c.list[0]);
}

// Case one shows the register being followed: a +step write to $201 sends the next write to $202,
// and select $000 with +step sends the next write to $001. The listing ends at the restart. In
// case two, a write before any select names no register. In case three, the word after the passed
// wait is never listed. In case four, two 2-byte words fill $FFFC..$FFFF, so the next fetch would
// wrap.
const TListingCase kListingCases[] = {
    {"FollowsTheRegisterThroughSteps",
     0x0100,
     {Select(0x201), kStep | 0x05, kNextLine | 0x06, Wait(100), Select(0x000),
      kStep | kNextLine | 0x12, 0x34 | kRestart},
     {"SELECT $201 (vreg_vidctrl)", "WRITE $05 to $201 (vreg_vidctrl) +step",
      "WRITE $06 to $202 (display window) next-line", "WAIT line 100",
      "SELECT $000 (palette entry 0 low)",
      "WRITE $12 to $000 (palette entry 0 low) +step next-line",
      "WRITE $34 to $001 (palette entry 0 high) restart"},
     "restart"},
    {"WriteBeforeAnySelect",
     0x0200,
     {WriteValue(0x77), Wait(400)},
     {"WRITE $77 to the register selected before", "WAIT line 400"},
     "wait for line 400, which never comes"},
    {"WaitForALinePassed",
     0x0300,
     {Wait(20), kNextLine | 1, Wait(21), WriteValue(2)},
     {"WAIT line 20", "WRITE $01 to the register selected before next-line", "WAIT line 21"},
     "wait for line 21, already passed"},
    {"WrapsPastTheTopOfTheList",
     0xFFFC,
     {Select(0x4FF), WriteValue(9)},
     {"SELECT $4FF (sprite 63 image)", "WRITE $09 to $4FF (sprite 63 image)"},
     "the list address wraps past $FFFF"},
};

INSTANTIATE_TEST_SUITE_P(InspectLineCop, LineCopListing, ::testing::ValuesIn(kListingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The 64 selects never end the list by themselves, so only the bound of 16 stops the listing, and
// the end text reports that count.
TEST_F(InspectLineCopTest, StopsAtItsBound) {
    PutList(0x0000, std::vector<uint16_t>(64, Select(0x201)));
    StartLineCop(0x0000);
    const TLineCopView view = Inspect(16);
    EXPECT_EQ(view.lines.size(), 16u);
    EXPECT_EQ(view.end, "listing ends after 16 instructions");
}

TEST_F(InspectLineCopTest, ShowsTheStateAndMarksTheInstructionExecutedLast) {
    PutList(0x0100, {Select(0x20B), kNextLine | 1, WriteValue(2), Wait(511)});
    StartLineCop(0x0100);
    TLineCopView view = Inspect();
    // -1 means that no instruction has run since StartLineCop.
    EXPECT_EQ(view.lastExecuted, -1);
    EndLines(1); // line 0: select, write, next line
    view = Inspect();
    EXPECT_TRUE(view.enabled);
    EXPECT_EQ(view.start, 0x0100);
    EXPECT_EQ(view.pc, 0x0104);
    EXPECT_EQ(view.reg, 0x20B);
    EXPECT_EQ(view.waitLine, 1);
    EXPECT_EQ(view.lastExecuted, 0x0102);
    std::vector<bool> marks;
    for (const TLineCopLine& line : view.lines)
        marks.push_back(line.lastExecuted);
    // Only the write at $0102 is marked and the select before it is not, so the mark names a
    // single instruction.
    EXPECT_EQ(marks, (std::vector<bool>{false, true, false, false}));

    EndLines(1); // line 1: write, wait
    EXPECT_EQ(Inspect().lastExecuted, 0x0106);
    // Restoring the chip's own state clears the mark, just as Reset does below.
    video.RestoreState(video.State());
    EXPECT_EQ(Inspect().lastExecuted, -1);
    EndLines(311); // the next frame's line 0 runs the list again
    EXPECT_EQ(Inspect().lastExecuted, 0x0102);
    video.Reset();
    EXPECT_EQ(Inspect().lastExecuted, -1);
}

// Both ends of the palette range and several register blocks are covered. $301 gets the same name
// as $201, while $308 gets a different name from $208.
TEST(VideoRegisterNamesTest, NamesEveryRange) {
    const std::pair<uint16_t, const char*> cases[] = {
        {0x000, "palette entry 0 low"},
        {0x1FF, "palette entry 255 high"},
        {0x200, "unused"},
        {0x201, "vreg_vidctrl"},
        {0x301, "vreg_vidctrl"},
        {0x205, "raster line"},
        {0x207, "vreg_sprctrl"},
        {0x208, "maths multiplier low"},
        {0x308, "unused (maths echo)"},
        {0x20C, "vreg_ext_vidctrl"},
        {0x20D, "LineCop start low"},
        {0x20F, "palette select"},
        {0x217, "blit width/start"},
        {0x21A, "blit dest bank"},
        {0x21B, "unassigned"},
        {0x225, "line draw 5"},
        {0x246, "plane 1 address byte 2"},
        {0x247, "plane 1 modulo"},
        {0x24B, "plane 2 counter reset"},
        {0x281, "sprite priority 1"},
        {0x2FF, "unassigned"},
        {0x400, "sprite 0 x"},
        {0x5FD, "sprite 127 x/y/image high, height"},
        {0x60B, "maths table entry 5 high"},
        {0xFFE, "maths table entry 255 low"},
    };
    // The address is streamed in hex, so a failure shows which register was misnamed.
    for (const auto& [address, name] : cases)
        EXPECT_EQ(VideoRegisterName(address), name) << std::hex << address;
}

} // namespace
