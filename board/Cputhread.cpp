#include "board/Cputhread.h"

#include "board/HostServices.h"
#include "board/Velkboard.h"

#if defined(__linux__)
#include <pthread.h>
#endif

Z80Thread::Z80Thread(TVELKBoard& owner, TSynchronizer& sync, TClock* clk)
    : board(owner), synchronizer(sync), clock(clk) {
    if (!clock) {
        ownClock = std::make_unique<TSteadyClock>();
        clock = ownClock.get();
    }
}

Z80Thread::~Z80Thread() {
    Terminate();
}

void Z80Thread::Start() {
    if (thread.joinable()) return;
    thread = std::thread([this] { Execute(); });
}

void Z80Thread::Pause(bool pause) {
    pauseAcknowledged = false;
    pauseRequested = pause;
}

void Z80Thread::Terminate() {
    if (!thread.joinable()) return;
    terminated = true;
    while (!ended) {
        synchronizer.ServicePending();
        clock->SleepMs(1);
    }
    thread.join();
}

void Z80Thread::Execute() {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "MainCPU");
#endif
    const std::function<void()> step = [this] {
        try {
            board.Step();
        } catch (...) {
            // A fault inside one step must not stop the machine: the next step runs normally.
        }
    };
    bool stepped = false;
    uint32_t previousStart = 0;
    while (!terminated) {
        if (pauseRequested) {
            pauseAcknowledged = true;
            stepped = false;
            clock->SleepMs(kPausePollMs);
            continue;
        }
        uint32_t start = clock->TickCountMs();
        if (stepped) missedPeriods += PeriodsMissed(start - previousStart);
        stepped = true;
        previousStart = start;
        synchronizer.Synchronize(step);
        clock->SleepMs(SleepAfter(clock->TickCountMs() - start));
    }
    ended = true;
}
