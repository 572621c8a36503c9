// The main window's screen view: every changed frame reaches the picture, stretched, and a frame
// equal to the one shown costs no redraw; the stretch painted into the window's back buffer lands
// where the view is.
#include "ui/Formmain.h"
#include "video/FrameCompose.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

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

// The view painted in a window, away from its corner: the window's picture holds the stretch at
// the view's place, pixel for pixel.
TEST(ScreenView, PaintsTheStretchWhereTheViewIs) {
    QWidget window;
    window.setFixedSize(kScreenWidth + 40, kScreenHeight + 30);
    TScreenView view(&window);
    view.move(13, 7);
    std::vector<uint32_t> frame(static_cast<size_t>(kFrameWidth) * kFrameHeight);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    view.ShowFrame(frame.data());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view.repaint();
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(window.winId())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_GE(shot.width(), 13 + kScreenWidth);
    ASSERT_GE(shot.height(), 7 + kScreenHeight);
    EXPECT_EQ(shot.copy(13, 7, kScreenWidth, kScreenHeight), view.Image());
}

} // namespace
