/*
 * Presents the video chip's picture either from its own thread, which hands each step to the main
 * thread through the synchronizer, or from a main-thread timer. Both paths run PresentStep, which
 * recomposes the shared frame only when the chip's picture-change count differs from the one seen
 * at the last composition, then gives that frame to the window.
 */
#include "video/Displaythread.h"

#include "video/FrameCompose.h"

VideoThread::VideoThread(const TVELKVideo& chip, TMainWindowHost& mainWindow, TSynchronizer& sync,
                         TClock* clk)
    : TStepThread("DisplayThread", sync, clk), video(chip), window(mainWindow),
      frame(static_cast<size_t>(kFrameWidth) * kFrameHeight, 0xFF000000u) {}

VideoThread::~VideoThread() {
    Terminate();
}

void VideoThread::PresentStep() {
    ++PresentedFrameCount;
    // The composed flag covers the first step, where a zero composedChanges could already equal
    // the chip's count and the frame, filled with opaque black, would never be composed.
    if (!composed || video.PictureChanges() != composedChanges) {
        ComposeFrame(video, frame.data());
        composedChanges = video.PictureChanges();
        composed = true;
    }
    window.PresentFrame(frame.data());
}

void VideoThread::Loop() {
    const std::function<void()> step = [this] { PresentStep(); };
    clock->SleepMs(kStartDelayMs);
    while (!Terminated()) {
        uint32_t start = clock->TickCountMs();
        synchronizer.Synchronize(step);
        clock->SleepMs(SleepAfter(clock->TickCountMs() - start));
    }
}

void VideoThread::StartOn(TMainThreadTimer& timer) {
    DriveByTimer(
        timer, [this] { TimedStep(); }, kStartDelayMs);
}

void VideoThread::TimedStep() {
    uint32_t start = clock->TickCountMs();
    PresentStep();
    RestartAfterStep(start, clock->TickCountMs(), kPeriodMs);
}
