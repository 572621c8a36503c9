// A worker thread that hands steps to the main thread through the synchronizer and sleeps
// between them: the common part of the pacing and presentation threads. A derived thread
// writes its loop in Loop(), checking Terminated(). Terminate() ends the loop and waits for
// it, running any step the thread has already handed over, so it cannot deadlock against one.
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

    TSynchronizer& synchronizer;
    TClock* clock;

private:
    std::string name;
    std::unique_ptr<TClock> ownClock;
    std::atomic<bool> terminated{false};
    std::atomic<bool> ended{false};
    std::thread thread;
};
