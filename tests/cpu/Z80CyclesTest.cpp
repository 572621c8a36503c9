// Cycle costs of every opcode page: each opcode is run alone (single step) and the cycles that
// Tick receives are compared with the Zilog T-states written out below, plus explicit cases of
// the conditional extras of jumps, calls, returns and repeating block instructions.
#include "tests/cpu/Z80TestMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace z80t;

constexpr uint8_t fS = 0x80, fZ = 0x40, fV = 0x04, fC = 0x01;

// clang-format off
// Base costs of the unprefixed page (row = high digit, column = low digit).
constexpr int kMainBase[256] = {
//  x0  x1  x2  x3  x4  x5  x6  x7  x8  x9  xA  xB  xC  xD  xE  xF
     4, 10,  7,  6,  4,  4,  7,  4,  4, 11,  7,  6,  4,  4,  7,  4,  // 0x
     8, 10,  7,  6,  4,  4,  7,  4,  7, 11,  7,  6,  4,  4,  7,  4,  // 1x
     7, 10, 16,  6,  4,  4,  7,  4,  7, 11, 16,  6,  4,  4,  7,  4,  // 2x
     7, 10, 13,  6, 11, 11, 10,  4,  7, 11, 13,  6,  4,  4,  7,  4,  // 3x
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 4x
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 5x
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 6x
     7,  7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7,  4,  // 7x
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 8x
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 9x
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // Ax
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // Bx
     5, 10, 10, 10, 10, 11,  7, 11,  5,  4, 10,  0, 10, 10,  7, 11,  // Cx
     5, 10, 10, 11, 10, 11,  7, 11,  5,  4, 10, 11, 10,  0,  7, 11,  // Dx
     5, 10, 10, 19, 10, 11,  7, 11,  5,  4, 10,  4, 10,  0,  7, 11,  // Ex
     5, 10, 10,  4, 10, 11,  7, 11,  5,  6, 10,  4, 10,  0,  7, 11,  // Fx
};
// clang-format on

bool IsPrefix(int op) {
    return op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD;
}

// Condition cc (NZ, Z, NC, C, PO, PE, P, M) against F.
bool Taken(int cc, uint8_t f) {
    static const uint8_t flag[4] = {fZ, fC, fV, fS};
    bool set = f & flag[cc >> 1];
    return (cc & 1) ? set : !set;
}

// What an unprefixed instruction costs in all, given F and B before it: the base cost plus the
// extras of JR (+5), taken JR cc (+5), DJNZ with B not 0 after the decrement (+5), RET (+6), taken
// RET cc (+6), CALL (+7) and taken CALL cc (+7).
int MainTotal(int op, uint8_t f, uint8_t b) {
    int total = kMainBase[op];
    if (op == 0x18) total += 5;
    if (op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38)
        total += Taken(op >> 3 & 3, f) ? 5 : 0;
    if (op == 0x10) total += static_cast<uint8_t>(b - 1) != 0 ? 5 : 0;
    if (op == 0xC9) total += 6;
    if ((op & 0xC7) == 0xC0) total += Taken(op >> 3 & 7, f) ? 6 : 0;
    if (op == 0xCD) total += 7;
    if ((op & 0xC7) == 0xC4) total += Taken(op >> 3 & 7, f) ? 7 : 0;
    return total;
}

// CB page: 8 with a register, 15 for the (HL) forms, 12 for BIT b,(HL).
int CbCost(int op) {
    if ((op & 7) != 6) return 8;
    return (op >= 0x40 && op < 0x80) ? 12 : 15;
}

using Table = std::array<int, 256>;

void SetCost(Table& t, std::initializer_list<int> ops, int cost) {
    for (int op : ops)
        t[op] = cost;
}

// ED page base costs; every entry not listed costs 0 (the trap ED FE included).
Table EdBase() {
    Table t{};
    SetCost(t, {0x40, 0x48, 0x50, 0x58, 0x60, 0x68, 0x78, 0x70}, 12); // IN r,(C), IN (C)
    SetCost(t, {0x41, 0x49, 0x51, 0x59, 0x61, 0x69, 0x79, 0x71}, 12); // OUT (C),r, OUT (C),0
    SetCost(t, {0x42, 0x52, 0x62, 0x72, 0x4A, 0x5A, 0x6A, 0x7A}, 15); // SBC/ADC HL,ss
    SetCost(t, {0x43, 0x53, 0x63, 0x73, 0x4B, 0x5B, 0x6B, 0x7B}, 20); // LD (nn),ss / ss,(nn)
    SetCost(t, {0x44, 0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74, 0x7C}, 8);  // NEG
    SetCost(t, {0x45, 0x55, 0x65, 0x75, 0x4D, 0x5D, 0x6D, 0x7D}, 8);  // RETN, RETI
    SetCost(t, {0x46, 0x4E, 0x66, 0x6E, 0x56, 0x76, 0x5E, 0x7E}, 8);  // IM 0/1/2
    SetCost(t, {0x47, 0x4F, 0x57, 0x5F}, 9);                          // LD I,A ... LD A,R
    SetCost(t, {0x67, 0x6F}, 18);                                     // RRD, RLD
    SetCost(t,
            {0xA0, 0xA1, 0xA2, 0xA3, 0xA8, 0xA9, 0xAA, 0xAB, 0xB0, 0xB1, 0xB2, 0xB3, 0xB8, 0xB9,
             0xBA, 0xBB},
            16); // block instructions
    return t;
}

bool IsRetnReti(int op) {
    return op >= 0x40 && op < 0x80 && (op & 7) == 5;
}
bool IsRepeating(int op) {
    return op >= 0xB0 && (op & 0xF4) == 0xB0;
}
bool IsBlockInOut(int op) {
    return (op & 2) != 0;
}

// DD and FD page base costs; 0 for the entries that drop the prefix (and for the CB entry).
Table IndexBase() {
    Table t{};
    SetCost(t, {0x09, 0x19, 0x29, 0x39}, 15);            // ADD IX,ss
    SetCost(t, {0x21}, 14);                              // LD IX,nn
    SetCost(t, {0x22, 0x2A}, 20);                        // LD (nn),IX / IX,(nn)
    SetCost(t, {0x23, 0x2B}, 10);                        // INC IX, DEC IX
    SetCost(t, {0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E}, 9); // IXh/IXl INC, DEC, LD n
    SetCost(t, {0x34, 0x35}, 23);                        // INC/DEC (IX+d)
    SetCost(t, {0x36}, 19);                              // LD (IX+d),n
    SetCost(t, {0x44, 0x4C, 0x54, 0x5C, 0x7C, 0x45, 0x4D, 0x55, 0x5D, 0x7D}, 9); // LD r,IXh/IXl
    SetCost(t, {0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x7E}, 19);                  // LD r,(IX+d)
    SetCost(t, {0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x67}, 9);                   // LD IXh,r
    SetCost(t, {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F}, 9);                   // LD IXl,r
    SetCost(t, {0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77}, 19);                  // LD (IX+d),r
    SetCost(t,
            {0x84, 0x85, 0x8C, 0x8D, 0x94, 0x95, 0x9C, 0x9D, 0xA4, 0xA5, 0xAC, 0xAD, 0xB4, 0xB5,
             0xBC, 0xBD},
            9);                                                       // ALU A,IXh/IXl
    SetCost(t, {0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE, 0xB6, 0xBE}, 19); // ALU A,(IX+d)
    SetCost(t, {0xE1}, 14);                                           // POP IX
    SetCost(t, {0xE5}, 15);                                           // PUSH IX
    SetCost(t, {0xE3}, 23);                                           // EX (SP),IX
    SetCost(t, {0xE9}, 8);                                            // JP (IX)
    SetCost(t, {0xF9}, 10);                                           // LD SP,IX
    return t;
}

// DD CB d op / FD CB d op: rotates, shifts, RES and SET on (IX+d) 23, every BIT form 20, the
// rest 0.
int IndexCbCost(int op) {
    if (op >= 0x40 && op < 0x80) return 20;
    return (op & 7) == 6 ? 23 : 0;
}

// A machine where every instruction can run: HL, IX and IY point at zeroed data, the stack
// holds the return address 0x1000, interrupts are enabled (so EI executes alone), A = 0xFF.
void Prepare(TZ80TestMachine& m, uint8_t f, uint16_t bc, std::initializer_list<uint8_t> code) {
    m.Regs.AF = 0xFF00 | f;
    m.Regs.BC = bc;
    m.Regs.DE = 0x5000;
    m.Regs.HL = m.Regs.IX = m.Regs.IY = 0x4000;
    m.Regs.SP = 0x8000;
    m.Mem[0x8000] = 0x00;
    m.Mem[0x8001] = 0x10;
    m.Regs.IFF1 = m.Regs.IFF2 = 1;
    m.Load(0x0000, code);
}

std::string TicksText(const std::vector<int32_t>& ticks) {
    std::string s = "{";
    for (size_t i = 0; i < ticks.size(); ++i)
        s += (i ? ", " : "") + std::to_string(ticks[i]);
    return s + "}";
}

// Collects the opcodes whose Tick record differs from the expected one.
struct Mismatches {
    std::vector<std::string> lines;
    void Check(const std::string& what, const std::vector<int32_t>& got,
               const std::vector<int32_t>& want) {
        if (got != want)
            lines.push_back(what + ": Tick got " + TicksText(got) + ", expected " +
                            TicksText(want));
    }
    std::string Text() const {
        std::string s = std::to_string(lines.size()) + " opcodes differ:\n";
        for (size_t i = 0; i < lines.size() && i < 40; ++i)
            s += lines[i] + "\n";
        return s;
    }
};

class Z80Cycles : public testing::TestWithParam<TZ80Path> {};

TEST_P(Z80Cycles, MainPage) {
    Mismatches bad;
    // F = 0 takes NZ, NC, PO, P and B = 1 makes DJNZ fall through; F = 0xFF and B = 2 the others.
    const std::pair<uint8_t, uint8_t> states[] = {{0x00, 1}, {0xFF, 2}};
    for (auto [f, b] : states) {
        for (int op = 0; op < 256; ++op) {
            if (IsPrefix(op)) continue;
            TZ80TestMachine m;
            Prepare(m, f, static_cast<uint16_t>(b << 8 | 0x10), {static_cast<uint8_t>(op), 0, 0});
            Step(m, GetParam());
            bad.Check(Hex(op) + " F=" + Hex(f), m.Ticks(), {MainTotal(op, f, b)});
        }
    }
    EXPECT_TRUE(bad.lines.empty()) << bad.Text();
}

TEST_P(Z80Cycles, CbPage) {
    Mismatches bad;
    for (int op = 0; op < 256; ++op) {
        TZ80TestMachine m;
        Prepare(m, 0, 0x0110, {0xCB, static_cast<uint8_t>(op)});
        Step(m, GetParam());
        bad.Check("CB " + Hex(op), m.Ticks(), {CbCost(op)});
    }
    EXPECT_TRUE(bad.lines.empty()) << bad.Text();
}

TEST_P(Z80Cycles, EdPage) {
    const Table base = EdBase();
    Mismatches bad;
    for (bool repeat : {true, false}) {
        for (int op = 0; op < 256; ++op) {
            // Repeating: BC = 0x0210 and A (0xFF) differs from (HL) (0), so every repeating
            // block instruction goes round again. Last: BC reaches 0 (LD/CP forms) or B does.
            uint16_t bc = repeat ? 0x0210 : IsBlockInOut(op) ? 0x0110 : 0x0001;
            TZ80TestMachine m;
            Prepare(m, 0, bc, {0xED, static_cast<uint8_t>(op)});
            Step(m, GetParam());
            int cost = base[op];
            if (IsRetnReti(op)) cost += 6;
            if (IsRepeating(op) && repeat) cost += 5;
            // A 0-cycle form lets the single step go on to the NOP after it.
            std::vector<int32_t> want =
                cost ? std::vector<int32_t>{cost} : std::vector<int32_t>{0, 4};
            bad.Check("ED " + Hex(op) + (repeat ? " repeating" : " last"), m.Ticks(), want);
        }
    }
    EXPECT_TRUE(bad.lines.empty()) << bad.Text();
}

TEST_P(Z80Cycles, IndexPages) {
    const Table base = IndexBase();
    Mismatches bad;
    const std::pair<uint8_t, uint8_t> states[] = {{0x00, 1}, {0xFF, 2}};
    for (uint8_t prefix : {0xDD, 0xFD}) {
        for (auto [f, b] : states) {
            for (int op = 0; op < 256; ++op) {
                if (op == 0xCB) continue;
                TZ80TestMachine m;
                Prepare(m, f, static_cast<uint16_t>(b << 8 | 0x10),
                        {prefix, static_cast<uint8_t>(op), 0, 0});
                Step(m, GetParam());
                std::string what = Hex(prefix) + " " + Hex(op) + " F=" + Hex(f);
                if (base[op]) {
                    bad.Check(what, m.Ticks(), {base[op]});
                } else if (!IsPrefix(op)) {
                    // The prefix is dropped at 0 cycles; the opcode then runs as an unprefixed
                    // instruction of its own.
                    bad.Check(what, m.Ticks(), {0, MainTotal(op, f, b)});
                } else {
                    std::vector<int32_t> ticks = m.Ticks();
                    if (ticks.empty() || ticks[0] != 0) bad.Check(what, ticks, {0, -1});
                }
            }
        }
    }
    EXPECT_TRUE(bad.lines.empty()) << bad.Text();
}

TEST_P(Z80Cycles, IndexCbPages) {
    Mismatches bad;
    for (uint8_t prefix : {0xDD, 0xFD}) {
        for (int op = 0; op < 256; ++op) {
            TZ80TestMachine m;
            Prepare(m, 0, 0x0110, {prefix, 0xCB, 0x05, static_cast<uint8_t>(op)});
            Step(m, GetParam());
            int cost = IndexCbCost(op);
            std::vector<int32_t> want =
                cost ? std::vector<int32_t>{cost} : std::vector<int32_t>{0, 4};
            bad.Check(Hex(prefix) + " CB 05 " + Hex(op), m.Ticks(), want);
        }
    }
    EXPECT_TRUE(bad.lines.empty()) << bad.Text();
}

INSTANTIATE_TEST_SUITE_P(Z80, Z80Cycles, kBothPaths, PathParamName);

// Flow changes with their totals, where they go, and which bytes they must not read (the
// operand of an untaken JR, JP or CALL, the stack of an untaken RET).
struct BranchCase {
    const char* name;
    std::vector<uint8_t> code;
    std::vector<RegValue> init;
    int32_t cycles;
    uint32_t pc;
    std::vector<uint16_t> notRead = {};
};

void PrintTo(const BranchCase& c, std::ostream* os) {
    *os << c.name;
}

const BranchCase kBranchCases[] = {
    {"JR", {0x18, 0x10}, {}, 12, 0x0012},
    {"JR_Backward", {0x18, 0xFE}, {}, 12, 0x0000},
    {"JR_WrapsBelowZero", {0x18, 0xFC}, {}, 12, 0xFFFE},
    {"JR_NZ_Taken", {0x20, 0x10}, {{F, 0}}, 12, 0x0012},
    {"JR_NZ_NotTaken", {0x20, 0x10}, {{F, fZ}}, 7, 0x0002, {0x0001}},
    {"JR_C_Taken", {0x38, 0x10}, {{F, fC}}, 12, 0x0012},
    {"JR_C_NotTaken", {0x38, 0x10}, {{F, 0}}, 7, 0x0002, {0x0001}},
    {"DJNZ_FallsThrough", {0x10, 0x10}, {{B, 1}}, 8, 0x0002, {0x0001}},
    {"DJNZ_Taken", {0x10, 0x10}, {{B, 2}}, 13, 0x0012},
    {"DJNZ_FromZero", {0x10, 0x10}, {{B, 0}}, 13, 0x0012},
    {"RET", {0xC9}, {}, 10, 0x1000},
    {"RET_Z_Taken", {0xC8}, {{F, fZ}}, 11, 0x1000},
    {"RET_Z_NotTaken", {0xC8}, {{F, 0}}, 5, 0x0001, {0x8000, 0x8001}},
    {"RET_PE_Taken", {0xE8}, {{F, fV}}, 11, 0x1000},
    {"RET_M_NotTaken", {0xF8}, {{F, 0}}, 5, 0x0001, {0x8000, 0x8001}},
    {"CALL", {0xCD, 0x34, 0x12}, {}, 17, 0x1234},
    {"CALL_NC_Taken", {0xD4, 0x34, 0x12}, {{F, 0}}, 17, 0x1234},
    {"CALL_NC_NotTaken", {0xD4, 0x34, 0x12}, {{F, fC}}, 10, 0x0003, {0x0001, 0x0002}},
    {"CALL_PO_NotTaken", {0xE4, 0x34, 0x12}, {{F, fV}}, 10, 0x0003, {0x0001, 0x0002}},
    {"JP_Z_Taken", {0xCA, 0x34, 0x12}, {{F, fZ}}, 10, 0x1234},
    {"JP_Z_NotTaken", {0xCA, 0x34, 0x12}, {{F, 0}}, 10, 0x0003, {0x0001, 0x0002}},
    {"JP_M_Taken", {0xFA, 0x34, 0x12}, {{F, fS}}, 10, 0x1234},
    {"RST_28", {0xEF}, {}, 11, 0x0028},
    {"JP_HL", {0xE9}, {{HL, 0x4321}}, 4, 0x4321},
    {"JP_IY", {0xFD, 0xE9}, {{IY, 0x4321}}, 8, 0x4321},
    {"RETN", {0xED, 0x45}, {}, 14, 0x1000},
    {"RETI", {0xED, 0x4D}, {}, 14, 0x1000},
    {"LDIR_Repeats", {0xED, 0xB0}, {{BC, 2}}, 21, 0x0000},
    {"LDIR_Last", {0xED, 0xB0}, {{BC, 1}}, 16, 0x0002},
    {"CPIR_StopsOnMatch", {0xED, 0xB1}, {{A, 0x00}, {BC, 5}}, 16, 0x0002},
    {"CPDR_Repeats", {0xED, 0xB9}, {{A, 0x01}, {BC, 5}}, 21, 0x0000},
    {"INIR_Repeats", {0xED, 0xB2}, {{BC, 0x0210}}, 21, 0x0000},
    {"OTDR_Last", {0xED, 0xBB}, {{BC, 0x0110}}, 16, 0x0002},
    {"HALT", {0x76}, {}, 4, 0x0000},
};

class Z80Branch : public testing::TestWithParam<std::tuple<BranchCase, TZ80Path>> {};

TEST_P(Z80Branch, CostAndTarget) {
    const auto& [c, path] = GetParam();
    TZ80TestMachine m;
    Prepare(m, 0, 0x0110, {});
    for (const RegValue& r : c.init)
        Set(m.Regs, r.reg, r.value);
    m.Load(0x0000, c.code);
    Step(m, path);
    EXPECT_EQ(TicksText(m.Ticks()), TicksText({c.cycles}));
    EXPECT_EQ(Hex(m.Regs.PC), Hex(c.pc));
    for (const auto& call : m.CallsOf(TZ80TestMachine::Op::Read))
        EXPECT_TRUE(std::find(c.notRead.begin(), c.notRead.end(), call.address) == c.notRead.end())
            << "read " << Hex(call.address);
}

INSTANTIATE_TEST_SUITE_P(Z80, Z80Branch,
                         testing::Combine(testing::ValuesIn(kBranchCases), kBothPaths),
                         CaseAndPathName<BranchCase>);

} // namespace
