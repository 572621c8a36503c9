#include "video/Displaythread.h"

#include "board/Velkboard.h"
#include "video/FrameCompose.h"

VideoThread::VideoThread(TVELKBoard& owner, TSynchronizer& sync, TClock* clk)
    : TStepThread("DisplayThread", sync, clk), board(owner),
      frame(static_cast<size_t>(kFrameWidth) * kFrameHeight, 0xFF000000u) {}

VideoThread::~VideoThread() {
    Terminate();
}

void VideoThread::PresentStep() {
    ++PresentedFrameCount;
    const TVELKVideo* video = board.GetVideo();
    if (!video) return;
    ComposeFrame(*video, frame.data());
    if (TMainWindowHost* window = board.MainWindow()) window->PresentFrame(frame.data());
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
