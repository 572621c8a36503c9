// The blitter: rectangles copied by register writes, in both directions, with transparency,
// signed modulos, the bank bits and the 19-bit wrap; checked byte by byte in video memory.
#include "tests/video/VideoTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace velk_video_test;

struct TBlitCase {
    const char* name;
    std::vector<TPoke> before;
    std::vector<TRegWrite> regs; // ends with the width write that runs the copy
    std::vector<std::pair<uint32_t, uint8_t>> expected;
};

class BlitterCopy : public ::testing::TestWithParam<TBlitCase>, public TVideoFixture {};

TEST_P(BlitterCopy, Bytes) {
    const TBlitCase& c = GetParam();
    PokeVideo(c.before);
    Write(c.regs);
    for (const auto& [address, value] : c.expected)
        EXPECT_EQ(video.State().videoRam[address], value) << std::hex << "at 0x" << address;
}

// Source 0x1000, destination 0x2000, one register list per field.
const std::vector<TRegWrite> kFrom1000To2000 = {
    {0x210, 0x00}, {0x211, 0x10}, {0x212, 0x00}, {0x213, 0x20}};

const TBlitCase kBlitCases[] = {
    {"OneByteForWidthAndHeight0",
     {{0x1000, {0x5A, 0x5B}}},
     Join(kFrom1000To2000, {{0x218, 0x40}, {0x216, 0}, {0x217, 0}}),
     {{0x2000, 0x5A}, {0x2001, 0x00}}},
    // 3 x 2 from a pitch of 8 to a pitch of 16.
    {"AscendingWithModulos",
     {{0x1000, {1, 2, 3, 0xEE}}, {0x1008, {4, 5, 6}}},
     Join(kFrom1000To2000, {{0x214, 5}, {0x215, 13}, {0x218, 0x40}, {0x216, 1}, {0x217, 2}}),
     {{0x2000, 1},
      {0x2001, 2},
      {0x2002, 3},
      {0x2003, 0},
      {0x2010, 4},
      {0x2011, 5},
      {0x2012, 6},
      {0x2013, 0}}},
    // The same rectangle from its last byte backwards.
    {"Descending",
     {{0x1000, {1, 2, 3, 0xEE}}, {0x1008, {4, 5, 6}}},
     {{0x210, 0x0A},
      {0x211, 0x10},
      {0x212, 0x12},
      {0x213, 0x20},
      {0x214, 5},
      {0x215, 13},
      {0x218, 0x00},
      {0x216, 1},
      {0x217, 2}},
     {{0x2000, 1},
      {0x2001, 2},
      {0x2002, 3},
      {0x2003, 0},
      {0x2010, 4},
      {0x2011, 5},
      {0x2012, 6},
      {0x200F, 0}}},
    {"TransparentSkipsZero",
     {{0x1000, {1, 0, 3}}, {0x2000, {9, 9, 9}}},
     Join(kFrom1000To2000, {{0x218, 0xC0}, {0x216, 0}, {0x217, 2}}),
     {{0x2000, 1}, {0x2001, 9}, {0x2002, 3}}},
    {"OpaqueCopiesZero",
     {{0x1000, {1, 0, 3}}, {0x2000, {9, 9, 9}}},
     Join(kFrom1000To2000, {{0x218, 0x40}, {0x216, 0}, {0x217, 2}}),
     {{0x2000, 1}, {0x2001, 0}, {0x2002, 3}}},
    // -18 = low byte 0xEE with control bits 1-0 = 11: the rows come from 0x1010, then 0x1000.
    {"NegativeSourceModulo",
     {{0x1000, {3, 4}}, {0x1010, {1, 2}}},
     {{0x210, 0x10},
      {0x211, 0x10},
      {0x212, 0x00},
      {0x213, 0x20},
      {0x214, 0xEE},
      {0x215, 0},
      {0x218, 0x43},
      {0x216, 1},
      {0x217, 1}},
     {{0x2000, 1}, {0x2001, 2}, {0x2002, 3}, {0x2003, 4}}},
    // The low byte written after the control register clears bits 15-10 again: +1006.
    {"LowByteAfterControlIsPositive",
     {{0x1010, {1, 2}}, {0x1400, {7, 8}}},
     {{0x210, 0x10},
      {0x211, 0x10},
      {0x212, 0x00},
      {0x213, 0x20},
      {0x215, 0},
      {0x218, 0x43},
      {0x214, 0xEE},
      {0x216, 1},
      {0x217, 1}},
     {{0x2000, 1}, {0x2001, 2}, {0x2002, 7}, {0x2003, 8}}},
    // Destination modulo -2: the second row lands on the first.
    {"NegativeDestModulo",
     {{0x1000, {1, 2, 3, 4}}},
     Join(kFrom1000To2000, {{0x214, 0}, {0x215, 0xFE}, {0x218, 0x4C}, {0x216, 1}, {0x217, 1}}),
     {{0x2000, 3}, {0x2001, 4}, {0x2002, 0}}},
    // Bank bit 0 and control bit 4 both mean address bit 16; they do not add.
    {"SourceBit16FromBankAndControl",
     {{0x11000, {0xAA}}, {0x21000, {0xBB}}},
     Join(kFrom1000To2000, {{0x219, 0x01}, {0x218, 0x50}, {0x216, 0}, {0x217, 0}}),
     {{0x2000, 0xAA}}},
    {"BanksGiveBits18To16",
     {{0x61000, {0xCD}}},
     Join(kFrom1000To2000, {{0x219, 0x06}, {0x21A, 0x05}, {0x218, 0x40}, {0x216, 0}, {0x217, 0}}),
     {{0x52000, 0xCD}, {0x2000, 0}}},
    {"DestBit16FromControl",
     {{0x1000, {0x3C}}},
     Join(kFrom1000To2000, {{0x218, 0x60}, {0x216, 0}, {0x217, 0}}),
     {{0x12000, 0x3C}, {0x2000, 0}}},
    // Addresses wrap to 19 bits: a descending copy from 0x00001 continues at 0x7FFFF.
    {"DescendingWrapsBelowZero",
     {{0x00000, {2, 1}}, {0x7FFFE, {4, 3}}},
     {{0x210, 0x01},
      {0x211, 0x00},
      {0x212, 0x03},
      {0x213, 0x20},
      {0x218, 0x00},
      {0x216, 0},
      {0x217, 3}},
     {{0x2003, 1}, {0x2002, 2}, {0x2001, 3}, {0x2000, 4}}},
    {"AscendingWrapsPast512K",
     {{0x7FFFF, {5}}, {0x00000, {6}}},
     {{0x210, 0xFF},
      {0x211, 0xFF},
      {0x219, 0x07},
      {0x212, 0x00},
      {0x213, 0x20},
      {0x218, 0x40},
      {0x216, 0},
      {0x217, 1}},
     {{0x2000, 5}, {0x2001, 6}}},
    // Overlapping copies behave as the byte loop: ascending onto the next byte smears the first.
    {"OverlapAscendingSmears",
     {{0x1000, {7, 8, 9, 10, 11}}},
     {{0x210, 0x00},
      {0x211, 0x10},
      {0x212, 0x01},
      {0x213, 0x10},
      {0x218, 0x40},
      {0x216, 0},
      {0x217, 3}},
     {{0x1000, 7}, {0x1001, 7}, {0x1002, 7}, {0x1003, 7}, {0x1004, 7}}},
    {"OverlapDescendingShifts",
     {{0x1000, {7, 8, 9, 10, 11}}},
     {{0x210, 0x03},
      {0x211, 0x10},
      {0x212, 0x04},
      {0x213, 0x10},
      {0x218, 0x00},
      {0x216, 0},
      {0x217, 3}},
     {{0x1000, 7}, {0x1001, 7}, {0x1002, 8}, {0x1003, 9}, {0x1004, 10}}},
};

INSTANTIATE_TEST_SUITE_P(Blitter, BlitterCopy, ::testing::ValuesIn(kBlitCases),
                         [](const auto& info) { return std::string(info.param.name); });

class BlitterRegisters : public ::testing::Test, public TVideoFixture {};

TEST_F(BlitterRegisters, ModuloSignFollowsTheLastWrite) {
    Write(0x214, 0xF0);
    Write(0x218, 0x03);
    EXPECT_EQ(video.State().blitSourceModulo, -16);
    Write(0x214, 0xF0);
    EXPECT_EQ(video.State().blitSourceModulo, 1008);
    Write(0x215, 0x10);
    Write(0x218, 0x04); // destination bits 9-8 = 01: positive
    EXPECT_EQ(video.State().blitDestModulo, 0x110);
    Write(0x218, 0x08); // bits 9-8 = 10: negative
    EXPECT_EQ(video.State().blitDestModulo, static_cast<int16_t>(0xFE10));
    EXPECT_EQ(video.State().blitSourceModulo, 0xF0); // control bits 1-0 = 00
}

// The registers keep their values: writing the width again repeats the copy.
TEST_F(BlitterRegisters, SecondWidthWriteRepeatsTheCopy) {
    Write(Join(kFrom1000To2000, {{0x218, 0x40}, {0x216, 0}}));
    PokeVideo({{0x1000, {1, 2}}});
    Write(0x217, 1);
    PokeVideo({{0x1000, {3, 4}}});
    Write(0x217, 1);
    EXPECT_EQ(video.State().videoRam[0x2000], 3);
    EXPECT_EQ(video.State().videoRam[0x2001], 4);
    EXPECT_EQ(video.State().blitSource, 0x1000);
    EXPECT_EQ(video.State().blitDest, 0x2000);
}

// A 256 x 256 copy completes inside the write.
TEST_F(BlitterRegisters, LargestBlitCompletes) {
    PokeVideo({{0x00000, {1}}, {0x0FFFF, {2}}});
    Write(
        {{0x212, 0x00}, {0x213, 0x00}, {0x21A, 0x02}, {0x218, 0x40}, {0x216, 0xFF}, {0x217, 0xFF}});
    EXPECT_EQ(video.State().videoRam[0x20000], 1);
    EXPECT_EQ(video.State().videoRam[0x2FFFF], 2);
}

} // namespace
