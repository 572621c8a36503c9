// The interval timer: counts CPU cycles in a prescaler, steps the 8-bit counter every 256 cycles
// and, on each overflow, reloads the counter from the seed and raises the interrupt flag.
#include "devices/Velktimer.h"

#include "base/DiagLog.h"

void TVELKTimer::Count() {
    while (prescaler >= kCyclesPerCount) {
        prescaler -= kCyclesPerCount;
        if (++counter != 0) continue;
        // Overflow from 0xFF: reload from the seed, raise the flag unless it is still pending.
        if (!irqFlag) {
            irqFlag = true;
            DiagLog(DiagTimer, "Timer Elapsed, IRQ Set");
        }
        counter = seed;
    }
}

void TVELKTimer::SetSeed(uint8_t value) {
    seed = value;
    counter = value;
    prescaler = 0;
    DiagLog(DiagTimer, "New Seed Value: 0x%2.2X", seed);
}

void TVELKTimer::ClearIrq() {
    DiagLog(DiagTimer, "IRQ Cleared");
    irqFlag = false;
}

void TVELKTimer::Reset() {
    irqFlag = false;
    seed = 0;
    counter = 0;
    prescaler = 0;
}
