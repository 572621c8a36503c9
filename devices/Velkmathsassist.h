// The board's multiplication unit: a table of 256 signed 16-bit values, an index selecting one,
// and a signed 16-bit multiplier. The result is the product scaled down by 2^14, computed when
// a result byte is first read after a change. Reached through the board's register area.
#pragma once

#include <cstdint>

class TVELKMathsAssist {
public:
    // Everything the unit holds, at its reset values; a reset keeps nothing, not even the table.
    struct TState {
        bool dirty = false; // an input changed since the result was formed
        int16_t table[256] = {};
        uint8_t tableIndex = 0;
        int16_t multiplier = 0;
        int16_t result = 0;

        template <class S, class V> static void Fields(S& s, V& v) {
            v(s.dirty, s.table, s.tableIndex, s.multiplier, s.result);
        }
        bool operator==(const TState&) const = default;
    };

    void WriteMultiplierLow(uint8_t value);
    void WriteMultiplierHigh(uint8_t value);
    void SelectIndex(uint8_t value);
    // offset 0x000-0x1FF: even offsets write an entry's low byte, odd ones its high byte.
    void WriteTable(uint16_t offset, uint8_t value);
    uint8_t ReadResultLow();
    uint8_t ReadResultHigh();
    // The result the next read would give, without forming it or logging: for a debugger.
    int16_t PeekResult() const;
    void Reset() { state = TState{}; }

    const TState& State() const { return state; }
    void RestoreState(const TState& s) { state = s; }

private:
    void Compute();

    TState state;
};
