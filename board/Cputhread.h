// The pacing thread: about every 15 ms it hands one Step() of the emulator to the main thread
// and waits for it. An exception out of a step is reported on stderr and in the diagnostics
// log, and the next step runs as usual. A step that takes 15 ms or longer is followed by a 1 ms
// sleep only. While a pause is requested (by a cold reset) it hands over nothing and acknowledges
// the pause. Unthrottled (full speed), it hands the next step over as soon as the last one is done,
// while the steps run the CPU; a stopped machine is stepped at the period all the same.
//
// In the desktop window the steps run from a main-thread timer instead (StartOn), with the same
// pacing: the timer is started for the rest of the period after each step, at once when
// unthrottled. A pause asked for on the main thread is then acknowledged at once, as no step can
// be waiting.
#pragma once

#include "base/StepThread.h"

#include <atomic>

class TEmulator;

class Z80Thread : public TStepThread {
public:
    static constexpr uint32_t kPeriodMs = 15;
    static constexpr uint32_t kPausePollMs = 10;

    // clock may be null: the system's steady clock is used.
    Z80Thread(TEmulator& emulator, TSynchronizer& synchronizer, TClock* clock);
    // Terminates the thread and waits for it.
    ~Z80Thread() override;

    // Paces from timer (see TMainThreadTimer) instead of the thread; timer must outlive this.
    void StartOn(TMainThreadTimer& timer);
    void Pause(bool pause);
    bool IsPaused() const { return pauseAcknowledged; }
    // Steps one after another (true) or one every period (false), from the next step on.
    void SetUnthrottled(bool on) { unthrottled = on; }
    bool Unthrottled() const { return unthrottled; }
    // Whole 15 ms periods in which no step started, since the thread began (pauses left out):
    // what the host's scheduling or slow steps cost the pacing.
    uint64_t MissedPeriods() const { return missedPeriods; }
    static uint32_t PeriodsMissed(uint32_t gapMs) {
        return gapMs >= 2 * kPeriodMs ? gapMs / kPeriodMs - 1 : 0;
    }
    // How long to sleep after a step that took elapsedMs.
    static uint32_t SleepAfter(uint32_t elapsedMs) { return SleepAfterStep(elapsedMs, kPeriodMs); }

private:
    void Loop() override;
    // A timeout of the timer: what one turn of Loop does, with the timer for the next turn.
    void TimedStep();
    // Runs one step of the emulator; notes whether it ran the CPU.
    void RunStep();

    TEmulator& emulator;
    // Whether the last step ran the CPU (written by the main thread during the hand-over).
    bool ran = false;
    // Whether a paced step ran since the last pause or unthrottled step, and when it started.
    bool stepped = false;
    uint32_t previousStart = 0;
    std::atomic<bool> pauseRequested{false};
    std::atomic<bool> pauseAcknowledged{false};
    std::atomic<bool> unthrottled{false};
    std::atomic<uint64_t> missedPeriods{0};
};
