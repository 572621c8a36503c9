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
}

void TStepThread::Start() {
    if (thread.joinable()) return;
    thread = std::thread([this] {
#if defined(__linux__)
        pthread_setname_np(pthread_self(), name.c_str());
#endif
        Loop();
        ended = true;
    });
}

void TStepThread::Terminate() {
    if (!thread.joinable()) return;
    terminated = true;
    while (!ended) {
        synchronizer.ServicePending();
        clock->SleepMs(1);
    }
    thread.join();
}
