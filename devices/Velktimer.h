// The board's interval timer: an 8-bit up-counter clocked every 256 CPU cycles, reloaded from
// the seed when it overflows, raising its interrupt flag on overflow. The board advances it
// with the cycles gone by, at least at every overflow (CyclesToOverflow), writes the seed through
// its seed port and clears the flag through the interrupt-acknowledge port.
#pragma once

#include <cstdint>

class TVELKTimer {
public:
    static constexpr uint32_t kCyclesPerCount = 256;

    TVELKTimer() { Reset(); }

    // Counts the cycles gone by; returns the interrupt flag.
    bool Advance(uint32_t cycles) {
        prescaler += cycles;
        if (prescaler >= kCyclesPerCount) Count();
        return irqFlag;
    }
    void SetSeed(uint8_t value);
    void ClearIrq();
    bool IrqPending() const { return irqFlag; }
    // Cycles until Advance next overflows the counter.
    uint32_t CyclesToOverflow() const {
        return (255u - counter) * kCyclesPerCount + (kCyclesPerCount - prescaler);
    }
    void Reset();

    bool irqFlag = false;
    uint8_t seed = 0;
    uint8_t counter = 0;
    uint32_t prescaler = 0;

private:
    // Steps the counter once for every 256 cycles in the prescaler.
    void Count();
};
