// The board's multiplication unit: a table of 256 signed 16-bit values, an index selecting one,
// and a signed 16-bit multiplier. The result is the product scaled down by 2^14, computed when
// a result byte is first read after a change. Reached through the board's register area.
#pragma once

#include <cstdint>

class TVELKMathsAssist {
public:
    TVELKMathsAssist() { Reset(); }

    void WriteMultiplierLow(uint8_t value);
    void WriteMultiplierHigh(uint8_t value);
    void SelectIndex(uint8_t value);
    // offset 0x000-0x1FF: even offsets write an entry's low byte, odd ones its high byte.
    void WriteTable(uint16_t offset, uint8_t value);
    uint8_t ReadResultLow();
    uint8_t ReadResultHigh();
    void Reset();

    bool dirty = false;
    int16_t table[256] = {};
    uint8_t tableIndex = 0;
    int16_t multiplier = 0;
    int16_t result = 0;

private:
    void Compute();
};
