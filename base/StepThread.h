// A worker thread that hands steps to the main thread through the synchronizer and sleeps
// between them: the common part of the pacing and presentation threads. A derived thread
// writes its loop in Loop(), checking Terminated(). Terminate() ends the loop and waits for
// it, running any step the thread has already handed over, so it cannot deadlock against one.
//
// Driven by a main-thread timer instead (DriveByTimer), no thread starts: every timeout runs
// a step on the main thread and starts the timer for the next, and Terminate() stops the timer.
#pragma once

#include "base/HostInterfaces.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class TStepThread {
public:
    // clock may be null: the system's steady clock is used. name: the thread's name for
    // debuggers. Created stopped.
    TStepThread(std::string name, TSynchronizer& synchronizer, TClock* clock);
    // Derived classes call Terminate() in their destructors, before their members go.
    virtual ~TStepThread();

    void Start();
    // Asks the thread to end and waits for it.
    void Terminate();
    // How long to sleep after a step that took elapsedMs of a periodMs cadence: the rest of the
    // period, or 1 ms when the step took the whole period.
    static uint32_t SleepAfterStep(uint32_t elapsedMs, uint32_t periodMs) {
        return elapsedMs < periodMs ? periodMs - elapsedMs : 1;
    }

protected:
    virtual void Loop() = 0;
    bool Terminated() const { return terminated; }
    // Runs the steps from timer, which must outlive this object: tick at every timeout, the
    // first firstDelayMs from now. tick starts the timer for the next one with RestartTimer.
    void DriveByTimer(TMainThreadTimer& timer, std::function<void()> tick, uint32_t firstDelayMs);
    void RestartTimer(uint32_t delayMs);
    // Starts the timer for the rest of the period after a step that ran from startMs to endMs.
    // The next step is due a period after this one was due (after it started, when it was not
    // due at a known time), so late timeouts do not add up: a thread, too, counts its period
    // from before its hand-over waits for the main thread. Past that time, the next step comes
    // 1 ms after this one, as a thread's.
    void RestartAfterStep(uint32_t startMs, uint32_t endMs, uint32_t periodMs);
    bool TimerDriven() const { return timer != nullptr; }

    TSynchronizer& synchronizer;
    TClock* clock;

private:
    std::string name;
    std::unique_ptr<TClock> ownClock;
    std::atomic<bool> terminated{false};
    std::atomic<bool> ended{false};
    std::thread thread;
    TMainThreadTimer* timer = nullptr;
    // When the next timed step is due, if the timer was started for the rest of a period.
    uint32_t dueMs = 0;
    bool dueKnown = false;
};
