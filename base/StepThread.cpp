#include "base/StepThread.h"

#include "base/HostServices.h"

#if defined(__linux__)
#include <pthread.h>
#endif

TStepThread::TStepThread(std::string threadName, TSynchronizer& sync, TClock* clk)
    : synchronizer(sync), clock(clk), name(std::move(threadName)) {
    if (!clock) {
        ownClock = std::make_unique<TSteadyClock>();
        clock = ownClock.get();
    }
}

TStepThread::~TStepThread() {
    Terminate();
    if (timer) timer->SetTimeout({});
}

void TStepThread::Start() {
    if (thread.joinable() || timer) return;
    thread = std::thread([this] {
#if defined(__linux__)
        pthread_setname_np(pthread_self(), name.c_str());
#endif
        Loop();
        ended = true;
    });
}

void TStepThread::DriveByTimer(TMainThreadTimer& mainTimer, std::function<void()> tick,
                               uint32_t firstDelayMs) {
    if (thread.joinable() || timer) return;
    timer = &mainTimer;
    timer->SetTimeout([this, tick = std::move(tick)] {
        if (!terminated) tick();
    });
    timer->Start(firstDelayMs);
}

void TStepThread::RestartTimer(uint32_t delayMs) {
    dueKnown = false;
    if (timer && !terminated) timer->Start(delayMs);
}

void TStepThread::RestartAfterStep(uint32_t startMs, uint32_t endMs, uint32_t periodMs) {
    const bool late = dueKnown && static_cast<int32_t>(startMs - dueMs) > 0;
    const uint32_t delay = SleepAfterStep(endMs - (late ? dueMs : startMs), periodMs);
    RestartTimer(delay);
    dueMs = endMs + delay;
    dueKnown = true;
}

void TStepThread::Terminate() {
    if (timer) {
        terminated = true;
        timer->Stop();
        return;
    }
    if (!thread.joinable()) return;
    terminated = true;
    while (!ended) {
        synchronizer.ServicePending();
        clock->SleepMs(1);
    }
    thread.join();
}
