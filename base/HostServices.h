// Plain implementations of the threading and clock services, used by the headless runner and
// by the desktop application's hand-over to its event loop.
#pragma once

#include "base/HostInterfaces.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// The system's steady clock.
class TSteadyClock : public TClock {
public:
    uint32_t TickCountMs() override;
    void SleepMs(uint32_t ms) override;
};

// Hands work from worker threads to the main thread. A worker's Synchronize() queues the work
// and waits; the main thread runs it from ServicePending() or WaitAndService(). onWorkPosted,
// if set, is called on the worker's thread after queueing, so an event loop can schedule a
// ServicePending(). Close() releases every waiting worker without running its work.
class TMainThreadQueue : public TSynchronizer {
public:
    void Synchronize(const std::function<void()>& work) override;
    void ServicePending() override;
    // Waits up to timeoutMs for work and runs what is queued. True when something ran.
    bool WaitAndService(uint32_t timeoutMs);
    void Close();

    std::function<void()> onWorkPosted;

private:
    struct Item {
        const std::function<void()>* work;
        bool done = false;
    };
    bool RunQueued(std::unique_lock<std::mutex>& lock);

    std::mutex mutex;
    std::condition_variable posted;
    std::condition_variable finished;
    std::deque<Item*> queue;
    bool closed = false;
};
