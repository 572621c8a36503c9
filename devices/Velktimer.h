// The board's interval timer: an 8-bit up-counter clocked every 256 CPU cycles, reloaded from
// the seed when it overflows, raising its interrupt flag on overflow. The board advances it
// with the cycles gone by, at least at every overflow (CyclesToOverflow), writes the seed through
// its seed port and clears the flag through the interrupt-acknowledge port.
#pragma once

#include <cstdint>

class TVELKTimer {
public:
    static constexpr uint32_t kCyclesPerCount = 256;

    // Everything the timer holds, at its reset values; a reset keeps nothing.
    struct TState {
        bool irqFlag = false;
        uint8_t seed = 0;
        uint8_t counter = 0;
        uint32_t prescaler = 0; // cycles towards the next count, 0..255 between calls

        template <class S, class V> static void Fields(S& s, V& v) {
            v(s.irqFlag, s.seed, s.counter, s.prescaler);
        }
        bool operator==(const TState&) const = default;
    };

    // Counts the cycles gone by; returns the interrupt flag.
    bool Advance(uint32_t cycles) {
        state.prescaler += cycles;
        if (state.prescaler >= kCyclesPerCount) Count();
        return state.irqFlag;
    }
    void SetSeed(uint8_t value);
    void ClearIrq();
    bool IrqPending() const { return state.irqFlag; }
    // Cycles until Advance next overflows the counter.
    uint32_t CyclesToOverflow() const {
        return (255u - state.counter) * kCyclesPerCount + (kCyclesPerCount - state.prescaler);
    }
    void Reset() { state = TState{}; }

    const TState& State() const { return state; }
    void RestoreState(const TState& s) { state = s; }

private:
    // Steps the counter once for every 256 cycles in the prescaler.
    void Count();

    TState state;
};
