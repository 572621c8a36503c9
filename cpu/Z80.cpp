// The Z80 core's fixed data (flag tables, DAA results), its reset and the entry
// points that reach the host through its virtual operations.
#include "cpu/Z80.h"

#include "cpu/Z80Exec.h"

#include <array>

namespace {

// Folds the byte onto itself so bit 0 ends up as the XOR of bits 0-7; true when an even number of
// bits is set, e.g. 0x03 gives true.
constexpr bool EvenParity(unsigned v) {
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return (v & 1) == 0;
}

// DAA: correct A after a BCD addition (N = 0) or subtraction (N = 1).
constexpr uint16_t DaaResult(unsigned a, bool carry, bool half, bool subtract) {
    unsigned correction = 0;
    bool newCarry = carry;
    if (half || (a & 0x0F) > 9) correction |= 0x06;
    // Example: A = 0x9A after an addition has low nibble 0xA > 9 and A > 0x99, so the correction
    // is 0x66, the result is 0x00 with Z and C set.
    if (carry || a > 0x99) {
        correction |= 0x60;
        newCarry = true;
    }
    unsigned result = (subtract ? a - correction : a + correction) & 0xFF;
    // After a subtraction, H stays set only when it was set and the low nibble is below 6.
    bool newHalf = subtract ? (half && (a & 0x0F) < 6) : (a & 0x0F) > 9;
    unsigned f = (result & (FlagS | Flag5 | Flag3)) | (result == 0 ? FlagZ : 0) |
                 (EvenParity(result) ? FlagPV : 0) | (newHalf ? FlagH : 0) |
                 (subtract ? FlagN : 0) | (newCarry ? FlagC : 0);
    return static_cast<uint16_t>(result << 8 | f);
}

constexpr std::array<uint16_t, 2048> MakeDaaTable() {
    std::array<uint16_t, 2048> table{};
    for (unsigned i = 0; i < 2048; ++i)
        table[i] = DaaResult(i & 0xFF, i & 0x100, i & 0x200, i & 0x400);
    return table;
}

} // namespace

const std::array<uint16_t, 2048> kZ80DaaTable = MakeDaaTable();

z80cpu::z80cpu() {
    for (unsigned v = 0; v < 256; ++v) {
        uint8_t p = EvenParity(v) ? FlagPV : 0;
        uint8_t sz = static_cast<uint8_t>((v & FlagS) | (v == 0 ? FlagZ : 0));
        flagsP[v] = p;
        flagsPC[v] = p | FlagC;
        flagsSZ[v] = sz;
        flagsSZC[v] = sz | FlagC;
        flagsSZP[v] = sz | p;
        flagsSZPC[v] = sz | p | FlagC;
        // H when the low nibble wrapped to 0; P/V only for 0x80, the overflow from 0x7F.
        flagsInc[v] = sz | ((v & 0x0F) == 0 ? FlagH : 0) | (v == 0x80 ? FlagPV : 0);
        flagsDec[v] = sz | FlagN | ((v & 0x0F) == 0x0F ? FlagH : 0) | (v == 0x7F ? FlagPV : 0);
    }
    for (unsigned bits = 0; bits < 32; ++bits) {
        // Example: bits = 0x08 is a carry into bit 7 but not into bit 8, giving P/V alone.
        const unsigned into4 = bits & 1, into7 = (bits >> 3) & 1, into8 = bits >> 4;
        flagsHVC[bits] = static_cast<uint8_t>((into4 ? FlagH : 0) | (into7 != into8 ? FlagPV : 0) |
                                              (into8 ? FlagC : 0));
    }
}

void z80cpu::Reset(uint32_t r) {
    Regs = z80regs{};
    Regs.SP = 0xF000;
    Regs.R = r & 0x7FFF;
    CycleCount = CyclePeriod;
}

void z80cpu::Execute() {
    // With Host = z80cpu, every host operation goes through the virtual calls.
    Execute(*this);
}

void z80cpu::Interrupt(int32_t request) {
    Z80Exec<z80cpu>::Interrupt(*this, request);
}
