// The maths assist: a signed 16-bit multiplier times the selected entry of a 256-entry table of
// signed 16-bit values, scaled down by 2^14 (0x4000 stands for 1.0). The product is formed when
// a result byte is read after any input changed.
#include "devices/Velkmathsassist.h"

#include "base/DiagLog.h"

namespace {

constexpr int kScaleShift = 14;

int16_t WithLowByte(int16_t word, uint8_t value) {
    return static_cast<int16_t>((static_cast<uint16_t>(word) & 0xFF00) | value);
}

int16_t WithHighByte(int16_t word, uint8_t value) {
    return static_cast<int16_t>((static_cast<uint16_t>(word) & 0x00FF) | (value << 8));
}

} // namespace

void TVELKMathsAssist::WriteMultiplierLow(uint8_t value) {
    state.multiplier = WithLowByte(state.multiplier, value);
    state.dirty = true;
    DiagLog(DiagMaths, "Multiplier Value set to: 0x%4.4X", static_cast<int>(state.multiplier));
}

void TVELKMathsAssist::WriteMultiplierHigh(uint8_t value) {
    state.multiplier = WithHighByte(state.multiplier, value);
    state.dirty = true;
    DiagLog(DiagMaths, "Multiplier Value set to: 0x%4.4X", static_cast<int>(state.multiplier));
}

void TVELKMathsAssist::SelectIndex(uint8_t value) {
    state.tableIndex = value;
    state.dirty = true;
    DiagLog(DiagMaths, "Table Index 0x%2.2X selected", state.tableIndex);
}

void TVELKMathsAssist::WriteTable(uint16_t offset, uint8_t value) {
    const int entry = (offset & 0x1FE) >> 1;
    int16_t& word = state.table[entry];
    word = (offset & 1) ? WithHighByte(word, value) : WithLowByte(word, value);
    state.dirty = true;
    DiagLog(DiagMaths, "Table Entry %d set to 0x%4.4X", entry, static_cast<int>(word));
}

uint8_t TVELKMathsAssist::ReadResultLow() {
    if (state.dirty) Compute();
    const uint8_t low = static_cast<uint8_t>(static_cast<uint16_t>(state.result) & 0xFF);
    DiagLog(DiagMaths, "Maths Result LSB: 0x%2.2X", low);
    return low;
}

uint8_t TVELKMathsAssist::ReadResultHigh() {
    if (state.dirty) Compute();
    const uint8_t high = static_cast<uint8_t>(static_cast<uint16_t>(state.result) >> 8);
    DiagLog(DiagMaths, "Maths Result MSB: 0x%2.2X", high);
    return high;
}

// Bits 14..29 of the 32-bit signed product.
int16_t TVELKMathsAssist::PeekResult() const {
    if (!state.dirty) return state.result;
    const int32_t product = int32_t{state.multiplier} * int32_t{state.table[state.tableIndex]};
    return static_cast<int16_t>(product >> kScaleShift);
}

void TVELKMathsAssist::Compute() {
    state.result = PeekResult();
    state.dirty = false;
}
