#include "video/Displaythread.h"

#include "board/HostServices.h"
#include "board/Velkboard.h"
#include "video/FrameCompose.h"

#if defined(__linux__)
#include <pthread.h>
#endif

VideoThread::VideoThread(TVELKBoard& owner, TSynchronizer& sync, TClock* clk)
    : board(owner), synchronizer(sync), clock(clk),
      frame(static_cast<size_t>(kFrameWidth) * kFrameHeight, 0xFF000000u) {
    if (!clock) {
        ownClock = std::make_unique<TSteadyClock>();
        clock = ownClock.get();
    }
}

VideoThread::~VideoThread() {
    Terminate();
}

void VideoThread::Start() {
    if (thread.joinable()) return;
    thread = std::thread([this] { Execute(); });
}

void VideoThread::Terminate() {
    if (!thread.joinable()) return;
    terminated = true;
    while (!ended) {
        synchronizer.ServicePending();
        clock->SleepMs(1);
    }
    thread.join();
}

void VideoThread::PresentStep() {
    ++PresentedFrameCount;
    const TVELKVideo* video = board.GetVideo();
    if (!video) return;
    ComposeFrame(*video, frame.data());
    if (TMainWindowHost* window = board.MainWindow()) window->PresentFrame(frame.data());
}

void VideoThread::Execute() {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "DisplayThread");
#endif
    const std::function<void()> step = [this] { PresentStep(); };
    clock->SleepMs(kStartDelayMs);
    while (!terminated) {
        uint32_t start = clock->TickCountMs();
        synchronizer.Synchronize(step);
        clock->SleepMs(SleepAfter(clock->TickCountMs() - start));
    }
    ended = true;
}
