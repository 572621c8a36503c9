// The main window's screen view: every changed frame reaches the picture, stretched, and a frame
// equal to the one shown costs no redraw.
#include "ui/Formmain.h"
#include "video/FrameCompose.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFF00000u;
constexpr uint32_t kGreen = 0xFF00F000u;

TEST(ScreenView, DrawsChangedFramesAndSkipsRepeats) {
    TScreenView view(nullptr);
    std::vector<uint32_t> frame(static_cast<size_t>(kFrameWidth) * kFrameHeight, kBlack);
    auto pixel = [&view](int x, int y) { return view.Image().pixel(x, y); };

    view.ShowFrame(frame.data());
    EXPECT_EQ(view.FramesDrawn(), 0u) << "black is what the view starts with";

    frame[0] = kRed;
    view.ShowFrame(frame.data());
    EXPECT_EQ(view.FramesDrawn(), 1u);
    EXPECT_EQ(pixel(0, 0), kRed);
    EXPECT_EQ(pixel(1, 1), kRed) << "stretched across and down";

    const std::vector<uint32_t> copy = frame;
    view.ShowFrame(copy.data());
    EXPECT_EQ(view.FramesDrawn(), 1u) << "an equal frame in another buffer";

    frame.back() = kGreen; // the last pixel only
    view.ShowFrame(frame.data());
    EXPECT_EQ(view.FramesDrawn(), 2u);
    EXPECT_EQ(pixel(kScreenWidth - 1, kScreenHeight - 1), kGreen);
    EXPECT_EQ(pixel(0, 0), kRed);

    frame[0] = kBlack;
    view.ShowFrame(frame.data());
    EXPECT_EQ(view.FramesDrawn(), 3u) << "back to an earlier picture is a change too";
    EXPECT_EQ(pixel(0, 0), kBlack);
}

} // namespace
