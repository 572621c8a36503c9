#include "board/Cputhread.h"

#include "base/DiagLog.h"
#include "board/Emulator.h"

#include <cstdio>
#include <exception>

namespace {

void ReportFailedStep(const char* what) {
    std::string text = FormatText("A step of the emulation failed: %s", what);
    std::fprintf(stderr, "velk: %s\n", text.c_str());
    if (DiagMonitor) DiagMonitor->AddMessage(DiagCPU, text);
}

} // namespace

Z80Thread::Z80Thread(TEmulator& owner, TSynchronizer& sync, TClock* clk)
    : TStepThread("MainCPU", sync, clk), emulator(owner) {}

Z80Thread::~Z80Thread() {
    Terminate();
}

void Z80Thread::StartOn(TMainThreadTimer& timer) {
    DriveByTimer(
        timer, [this] { TimedStep(); }, 0);
}

void Z80Thread::Pause(bool pause) {
    pauseAcknowledged = false;
    pauseRequested = pause;
    // The timer's steps run on the main thread, which is asking: none is under way.
    if (TimerDriven() && pause) {
        pauseAcknowledged = true;
        stepped = false;
    }
}

void Z80Thread::RunStep() {
    const uint64_t start = emulator.GetBoard().CyclesRun();
    // A fault inside one step must not stop the machine: the next step runs normally.
    try {
        emulator.Step();
    } catch (const std::exception& error) {
        ReportFailedStep(error.what());
    } catch (...) {
        ReportFailedStep("an unknown exception");
    }
    ran = emulator.GetBoard().CyclesRun() != start;
}

void Z80Thread::Loop() {
    const std::function<void()> step = [this] { RunStep(); };
    while (!Terminated()) {
        if (pauseRequested) {
            pauseAcknowledged = true;
            stepped = false;
            clock->SleepMs(kPausePollMs);
            continue;
        }
        if (unthrottled && ran) {
            // No period to keep, so none is missed; the main thread serves its other events
            // between two hand-overs. A machine that stands still is stepped at the period.
            stepped = false;
            synchronizer.Synchronize(step);
            continue;
        }
        uint32_t start = clock->TickCountMs();
        if (stepped) missedPeriods += PeriodsMissed(start - previousStart);
        stepped = true;
        previousStart = start;
        synchronizer.Synchronize(step);
        clock->SleepMs(SleepAfter(clock->TickCountMs() - start));
    }
}

void Z80Thread::TimedStep() {
    if (pauseRequested) {
        stepped = false;
        RestartTimer(kPausePollMs);
        return;
    }
    if (unthrottled && ran) {
        stepped = false;
        RunStep();
        RestartTimer(0);
        return;
    }
    uint32_t start = clock->TickCountMs();
    if (stepped) missedPeriods += PeriodsMissed(start - previousStart);
    stepped = true;
    previousStart = start;
    RunStep();
    RestartAfterStep(start, clock->TickCountMs(), kPeriodMs);
}
