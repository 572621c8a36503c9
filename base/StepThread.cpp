/*
 * Runs a derived loop on a named thread, or on a main-thread timer, and stops either one. Pacing
 * on the timer path counts from when a step was due, not from when its timeout arrived. The owned
 * steady clock is used only when the caller passes none.
 */
#include "base/StepThread.h"

#include "base/HostServices.h"

#include <algorithm>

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
    // The callback captures this, so it is cleared before the object goes.
    if (timer) timer->SetTimeout({});
}

void TStepThread::Start() {
    // A second Start, or one after DriveByTimer, does nothing.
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
    const uint32_t wasDue = dueKnown ? dueMs : startMs;
    // A timeout cannot come before its time; a clock that says so counts as on time.
    const int32_t elapsed = std::max(static_cast<int32_t>(endMs - wasDue), 0);
    const uint32_t delay = SleepAfterStep(static_cast<uint32_t>(elapsed), periodMs);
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
    // The loop may be blocked in Synchronize, waiting for the main thread; servicing it here lets
    // the loop see terminated and end before join.
    while (!ended) {
        synchronizer.ServicePending();
        clock->SleepMs(1);
    }
    thread.join();
}
