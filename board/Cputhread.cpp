#include "board/Cputhread.h"

#include "board/Velkboard.h"

Z80Thread::Z80Thread(TVELKBoard& owner, TSynchronizer& sync, TClock* clk)
    : TStepThread("MainCPU", sync, clk), board(owner) {}

Z80Thread::~Z80Thread() {
    Terminate();
}

void Z80Thread::Pause(bool pause) {
    pauseAcknowledged = false;
    pauseRequested = pause;
}

void Z80Thread::Loop() {
    const std::function<void()> step = [this] {
        try {
            board.Step();
        } catch (...) {
            // A fault inside one step must not stop the machine: the next step runs normally.
        }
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
        uint32_t start = clock->TickCountMs();
        if (stepped) missedPeriods += PeriodsMissed(start - previousStart);
        stepped = true;
        previousStart = start;
        synchronizer.Synchronize(step);
        clock->SleepMs(SleepAfter(clock->TickCountMs() - start));
    }
}
