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

void Z80Thread::Pause(bool pause) {
    pauseAcknowledged = false;
    pauseRequested = pause;
}

void Z80Thread::Loop() {
    // Whether the last step ran the CPU (written by the main thread during the hand-over).
    bool ran = false;
    const std::function<void()> step = [this, &ran] {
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
    };
    bool stepped = false;
    uint32_t previousStart = 0;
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
