// Tests of the presentation thread: each step composes the line buffers into the frame, counts
// itself and hands the frame to the main window; the thread hands its steps to the main thread
// about every 10 ms and ends without deadlock when the emulator shuts down.
#include "video/Displaythread.h"
#include "base/HostServices.h"
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"
#include "video/FrameCompose.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class DisplayThreadTest : public ::testing::Test {
protected:
    DisplayThreadTest() {
        dir.Write("rom.bin", std::string(1, '\0'));
        dir.Write("config.txt", "bootrom rom.bin\n");
    }
    ~DisplayThreadTest() override {
        queue.Close();
        emulator.reset();
    }

    // With a timer, the presentation runs from it instead of the thread, and the pacing from
    // pacingTimer.
    void Start(TMainWindowHost* mainWindow, TSynchronizer* synchronizer,
               TMainThreadTimer* timer = nullptr, TClock* clock = nullptr) {
        TEmulatorHost host;
        host.dialogs = &dialogs;
        host.mainWindow = mainWindow;
        host.synchronizer = synchronizer;
        host.presentationTimer = timer;
        if (timer) host.pacingTimer = &pacingTimer;
        host.clock = clock;
        host.workDir = dir.path;
        emulator = std::make_unique<TEmulator>(host);
        if (synchronizer) emulator->GetBoard().SetRunState(RunStopped);
    }

    TTempDir dir;
    TFakeDialogs dialogs;
    TFakeMainWindow window;
    TMainThreadQueue queue;
    TFakeTimer pacingTimer;
    TFakeTimer timer;
    TSetClock clock{4}; // a step takes 4 ms
    std::unique_ptr<TEmulator> emulator;
};

// The first pixel of the frame is raster line 16, column 96, coloured from that line's palette
// copy.
TEST_F(DisplayThreadTest, StepComposesCountsAndPresents) {
    TRomBoardRig rig;
    TVELKVideo& video = *rig.board->GetVideo();
    TVideoState state = video.State();
    state.lineBuffer[16 * TVELKVideo::kLineWidth + 96] = 7;
    state.linePalette[7] = 0xFF123456;
    video.RestoreState(state);
    VideoThread thread(video, window, queue, nullptr);
    PresentedFrameCount = 0;

    thread.PresentStep();
    EXPECT_EQ(PresentedFrameCount, 1u);
    EXPECT_EQ(thread.Frame()[0], 0xFF123456u);
    EXPECT_EQ(window.framesPresented, 1);
    EXPECT_EQ(window.firstPixel, 0xFF123456u);
}

// Every change to what the picture comes from reaches the next presented frame: a rendered
// line (its palette copy), the sprite layer's switch, a restored state and a reset.
TEST_F(DisplayThreadTest, EachChangeOfThePictureIsPresented) {
    constexpr uint32_t kOld = 0xFF111111, kNew = 0xFF222222, kSprite = 0xFF333333;
    constexpr uint32_t kBlank = 0xFF444444; // colour 0: a reset clears the line buffers to it
    TRomBoardRig rig;
    TVELKVideo& video = *rig.board->GetVideo();
    VideoThread thread(video, window, queue, nullptr);
    auto setUp = [&] {
        TVideoState state = video.State();
        state.lineBuffer[16 * TVELKVideo::kLineWidth + 96] = 1;
        state.spriteLineBuffer[16 * TVELKVideo::kLineWidth + 96] = 0x102;
        state.spritesEnabled = false;
        state.linePalette[0] = kBlank;
        state.linePalette[1] = kOld;
        state.linePalette[2] = kSprite;
        // A rendered line copies these; whichever colour it draws there, the pixel shows kNew.
        state.hostPalette[state.livePalette & 1][0] = kNew;
        state.hostPalette[state.livePalette & 1][1] = kNew;
        state.hostPalette[state.livePalette & 1][2] = kSprite;
        state.spriteRefresh = 0; // the sprite row stays as set
        video.RestoreState(state);
    };
    const struct {
        const char* name;
        std::function<void()> change;
        uint32_t shown;
    } cases[] = {
        {"a rendered line", [&] { video.RenderLine(16); }, kNew},
        {"the sprites switched on", [&] { video.WriteRegister(0x207, 0x01); }, kSprite},
        {"a restored state",
         [&] {
             TVideoState state = video.State();
             state.linePalette[1] = kNew;
             video.RestoreState(state);
         },
         kNew},
        {"a reset", [&] { video.Reset(); }, kBlank},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setUp();
        thread.PresentStep();
        ASSERT_EQ(window.firstPixel, kOld);
        thread.PresentStep();
        EXPECT_EQ(window.firstPixel, kOld);
        c.change();
        thread.PresentStep();
        EXPECT_EQ(window.firstPixel, c.shown);
    }
}

TEST_F(DisplayThreadTest, StartsOnlyWithAWindowAndASynchronizer) {
    Start(nullptr, &queue);
    EXPECT_EQ(emulator->PresentationThread(), nullptr);
    Start(&window, nullptr);
    EXPECT_EQ(emulator->PresentationThread(), nullptr);
    Start(&window, &queue);
    EXPECT_NE(emulator->PresentationThread(), nullptr);
}

// Steps arrive through the main-thread queue and the shutdown ends the thread.
TEST_F(DisplayThreadTest, StepsArriveThroughTheQueueUntilShutdown) {
    Start(&window, &queue);
    for (int i = 0; i < 200 && window.framesPresented < 3; ++i)
        queue.WaitAndService(100);
    EXPECT_GE(window.framesPresented, 3);
    EXPECT_TRUE(emulator->Shutdown());
    EXPECT_EQ(emulator->PresentationThread(), nullptr);
    int presented = window.framesPresented;
    queue.WaitAndService(50);
    EXPECT_EQ(window.framesPresented, presented);
}

// Driven by a main-thread timer, the first step comes after the start delay and each one starts
// the timer for the rest of the period; a late timeout leaves the next step due a period after
// this one was, and one past that time brings the next 1 ms later; one that the clock sees
// early leaves the next due when it was. Nothing is handed over, and the end stops the timer.
TEST_F(DisplayThreadTest, TimerPresentsUntilShutdown) {
    Start(&window, &queue, &timer, &clock);
    ASSERT_TRUE(timer.active);
    EXPECT_EQ(timer.delay, VideoThread::kStartDelayMs);
    const struct {
        uint32_t at, delay;
    } timeouts[] = {{20, 6}, {30, 6}, {43, 3}, {58, 1}, {63, 6}, {72, 7}, {83, 6}};
    for (const auto& t : timeouts) {
        clock.now = t.at;
        ASSERT_TRUE(timer.Fire());
        EXPECT_EQ(timer.delay, t.delay) << "at " << t.at;
    }
    EXPECT_EQ(window.framesPresented, 7);
    EXPECT_FALSE(queue.WaitAndService(30)) << "a step was handed over";
    EXPECT_TRUE(emulator->Shutdown());
    EXPECT_FALSE(timer.active);
    EXPECT_FALSE(timer.Fire());
    EXPECT_EQ(window.framesPresented, 7);
}

} // namespace
