/*
 * Reads the steady clock as a 32-bit millisecond count and passes callables from worker threads to
 * the main thread. Synchronize queues a pointer to an item on its own stack and blocks until the
 * main thread marks it done or the queue is closed. RunQueued is shared by ServicePending and
 * WaitAndService and is always entered with the mutex held; it runs each popped item with the
 * mutex released.
 */
#include "base/HostServices.h"

#include <chrono>
#include <thread>

uint32_t TSteadyClock::TickCountMs() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count wraps after 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void TSteadyClock::SleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TMainThreadQueue::Synchronize(const std::function<void()>& work) {
    Item item{&work};
    std::unique_lock lock(mutex);
    if (closed) return;
    queue.push_back(&item);
    posted.notify_all();
    if (onWorkPosted) {
        // onWorkPosted runs without the mutex, so it may itself call ServicePending without
        // deadlocking.
        lock.unlock();
        onWorkPosted();
        lock.lock();
    }
    finished.wait(lock, [&] { return item.done || closed; });
    // After Close the item may still be queued; erasing it stops the deque from keeping a pointer
    // into this returning frame.
    if (!item.done) std::erase(queue, &item);
}

bool TMainThreadQueue::RunQueued(std::unique_lock<std::mutex>& lock) {
    bool ran = false;
    while (!queue.empty()) {
        Item* item = queue.front();
        queue.pop_front();
        // The work runs unlocked, so other workers can queue meanwhile.
        lock.unlock();
        (*item->work)();
        lock.lock();
        item->done = true;
        ran = true;
        finished.notify_all();
    }
    return ran;
}

void TMainThreadQueue::ServicePending() {
    std::unique_lock lock(mutex);
    RunQueued(lock);
}

bool TMainThreadQueue::WaitAndService(uint32_t timeoutMs) {
    std::unique_lock lock(mutex);
    posted.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [&] { return !queue.empty() || closed; });
    return RunQueued(lock);
}

void TMainThreadQueue::Close() {
    std::lock_guard lock(mutex);
    closed = true;
    finished.notify_all();
    posted.notify_all();
}
