// The sound window's oscilloscope picture: where the trace of a stream's samples runs.
#include "audio/InspectSound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The picture as rows of text: '#' trace, '-' zero line, '.' background, '?' anything else.
std::vector<std::string> Rows(const TInspectImage& image) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < image.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < image.width; ++x) {
            const uint32_t pixel = image.At(x, y);
            // Any colour other than the three named becomes '?', so a stray pixel fails the row
            // comparison visibly.
            row += pixel == kScopeTrace        ? '#'
                   : pixel == kScopeZeroLine   ? '-'
                   : pixel == kScopeBackground ? '.'
                                               : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(InspectSoundScope, TraceJoinsTheSamplesBetweenFullLevels) {
    // The rows are, in order: full level up, half up, zero, half down, full down. 16384 is full
    // level and 8192 half, so HalfLevel's 8192 lands on the second row and -8192 on the fourth,
    // joined through column 1. Samples beyond full level land on the edge rows. With no samples
    // only the zero line shows, while silence draws the trace over it.
    const struct {
        const char* name;
        std::vector<int16_t> samples;
        int32_t width;
        std::vector<std::string> rows; // five rows: full level up, half, zero, half, full down
    } cases[] = {
        {"NoSamples", {}, 4, {"....", "....", "----", "....", "...."}},
        {"Silence", {0, 0, 0, 0}, 4, {"....", "....", "####", "....", "...."}},
        {"SquareAtFullLevel",
         {16384, 16384, -16384, -16384},
         4,
         {"###.", "..#.", "--#-", "..#.", "..##"}},
        {"FewerSamplesThanColumns", {16384, -16384}, 4, {"###.", "..#.", "--#-", "..#.", "..##"}},
        {"ColumnsSpanTheirSamples",
         {16384, 0, 0, 0, 0, 0, -16384, 0},
         4,
         {"#...", "#...", "####", "...#", "...#"}},
        {"BeyondFullLevelIsClipped", {32767, -32768}, 2, {"##", ".#", "-#", ".#", ".#"}},
        {"HalfLevel", {8192, -8192}, 2, {"..", "##", "-#", ".#", ".."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case is drawn five rows high, at the case's width.
        const TInspectImage image = DrawScope(c.samples.data(), c.samples.size(), c.width, 5);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, 5);
        EXPECT_EQ(Rows(image), c.rows);
    }
}

} // namespace
