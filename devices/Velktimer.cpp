// The interval timer: counts CPU cycles in a prescaler, steps the 8-bit counter every 256 cycles
// and, on each overflow, reloads the counter from the seed and raises the interrupt flag.
#include "devices/Velktimer.h"

#include "base/DiagLog.h"

void TVELKTimer::Count() {
    while (state.prescaler >= kCyclesPerCount) {
        state.prescaler -= kCyclesPerCount;
        if (++state.counter != 0) continue;
        // Overflow from 0xFF: reload from the seed, raise the flag unless it is still pending.
        if (!state.irqFlag) {
            state.irqFlag = true;
            DiagLog(DiagTimer, "Timer Elapsed, IRQ Set");
        }
        state.counter = state.seed;
    }
}

void TVELKTimer::SetSeed(uint8_t value) {
    state.seed = value;
    state.counter = value;
    state.prescaler = 0;
    DiagLog(DiagTimer, "New Seed Value: 0x%2.2X", state.seed);
}

void TVELKTimer::ClearIrq() {
    DiagLog(DiagTimer, "IRQ Cleared");
    state.irqFlag = false;
}
