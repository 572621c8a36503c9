// Flag and result rules of the Z80 core, one table row per case, each run on both run paths.
// A program is placed at 0x0000 and executed one instruction at a time; the row names the
// registers and memory bytes it starts with and those it must end with. Unless a row says
// otherwise, PC must end just past the program.
#include "tests/cpu/Z80TestMachine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace z80t;

// Flag bits of F.
constexpr uint32_t fS = 0x80, fZ = 0x40, f5 = 0x20, fH = 0x10, f3 = 0x08, fV = 0x04, fN = 0x02,
                   fC = 0x01;

// One table row: the program bytes, the registers set before it runs, and the registers and memory
// bytes it must end with. Rows in the tables give only the first fields and lean on the defaults
// below; a row such as IN_B_C must still spell out the empty memory vectors and the step count to
// reach the port value after them.
struct FlagCase {
    const char* name;
    std::vector<uint8_t> code;
    std::vector<RegValue> init;
    std::vector<RegValue> expect;
    // Bytes poked before the run and bytes checked after it. A row can list a byte in expectMemory
    // that is absent here, as INI_Last does for the byte stored at 0x4000.
    std::vector<MemValue> memory = {};
    std::vector<MemValue> expectMemory = {};
    // How many times Step runs. DAA_AfterAdd uses 2 so that ADD A,n and then DAA both execute, and
    // PC ends at 3.
    int steps = 1;
    uint8_t in = 0xFF; // what the input ports answer
};

// googletest finds this overload through argument lookup and uses it to print a parameter in
// failure messages, so a failing row is shown by its name instead of by its vectors.
void PrintTo(const FlagCase& c, std::ostream* os) {
    *os << c.name;
}

// HL, IX and IY point at data from 0x4000 unless a row sets them.
const FlagCase kAluCases[] = {
    // ADD, ADC
    {"ADD_HalfCarry", {0x80}, {{A, 0x0F}, {B, 0x01}, {F, f5 | f3}}, {{A, 0x10}, {F, fH}}},
    {"ADD_Overflow", {0x80}, {{A, 0x7F}, {B, 0x01}, {F, 0}}, {{A, 0x80}, {F, fS | fH | fV}}},
    {"ADD_n_CarryZero", {0xC6, 0x01}, {{A, 0xFF}, {F, 0}}, {{A, 0x00}, {F, fZ | fH | fC}}},
    {"ADD_A_A_NegativeOverflow", {0x87}, {{A, 0x80}, {F, 0}}, {{A, 0x00}, {F, fZ | fV | fC}}},
    {"ADD_HLind_ClearsAll", {0x86}, {{A, 0x11}, {F, 0xFF}}, {{A, 0x33}, {F, 0}}, {{0x4000, 0x22}}},
    {"ADC_CarryIntoHalf", {0x88}, {{A, 0x0E}, {B, 0x01}, {F, fC}}, {{A, 0x10}, {F, fH}}},
    {"ADC_n_Overflow", {0xCE, 0x00}, {{A, 0x7F}, {F, fC}}, {{A, 0x80}, {F, fS | fH | fV}}},
    {"ADC_AllOnes", {0x88}, {{A, 0xFF}, {B, 0xFF}, {F, fC}}, {{A, 0xFF}, {F, fS | fH | fC}}},
    // SUB, SBC, CP
    {"SUB_HalfBorrow", {0x90}, {{A, 0x10}, {B, 0x01}, {F, 0}}, {{A, 0x0F}, {F, fH | fN}}},
    {"SUB_n_Overflow", {0xD6, 0x01}, {{A, 0x80}, {F, 0}}, {{A, 0x7F}, {F, fH | fV | fN}}},
    {"SUB_A_Zero", {0x97}, {{A, 0x42}, {F, 0xFF}}, {{A, 0x00}, {F, fZ | fN}}},
    {"SUB_Borrow", {0x90}, {{A, 0x00}, {B, 0x01}, {F, 0}}, {{A, 0xFF}, {F, fS | fH | fN | fC}}},
    {"SBC_NoOverflow", {0x98}, {{A, 0x31}, {B, 0xD0}, {F, fC}}, {{A, 0x60}, {F, fN | fC}}},
    {"SBC_BorrowIn", {0x98}, {{A, 0x00}, {B, 0x00}, {F, fC}}, {{A, 0xFF}, {F, fS | fH | fN | fC}}},
    {"SBC_n_Overflow", {0xDE, 0x00}, {{A, 0x80}, {F, fC}}, {{A, 0x7F}, {F, fH | fV | fN}}},
    {"CP_n_Overflow", {0xFE, 0x80}, {{A, 0x7F}, {F, 0}}, {{A, 0x7F}, {F, fS | fV | fN | fC}}},
    {"CP_Equal", {0xB8}, {{A, 0x42}, {B, 0x42}, {F, f5 | f3}}, {{A, 0x42}, {F, fZ | fN}}},
    {"CP_HLind", {0xBE}, {{A, 0x10}, {F, 0}}, {{A, 0x10}, {F, fS | fN | fC}}, {{0x4000, 0x20}}},
    // AND, OR, XOR
    {"AND_Parity", {0xA0}, {{A, 0xF0}, {B, 0x3C}, {F, 0xFF}}, {{A, 0x30}, {F, fH | fV}}},
    {"AND_n_Zero", {0xE6, 0xF0}, {{A, 0x0F}, {F, 0}}, {{A, 0x00}, {F, fZ | fH | fV}}},
    {"OR_Sign", {0xB0}, {{A, 0x80}, {B, 0x01}, {F, 0xFF}}, {{A, 0x81}, {F, fS | fV}}},
    {"OR_HLind_OddParity", {0xB6}, {{A, 0x00}, {F, 0}}, {{A, 0x07}, {F, 0}}, {{0x4000, 0x07}}},
    {"XOR_A", {0xAF}, {{A, 0x5A}, {F, 0xFF}}, {{A, 0x00}, {F, fZ | fV}}},
    {"XOR_n_Sign", {0xEE, 0x01}, {{A, 0xFF}, {F, 0}}, {{A, 0xFE}, {F, fS}}},
    // The same rules through the index registers
    {"ADD_A_IXd_Negative",
     {0xDD, 0x86, 0xFF},
     {{A, 0x7F}, {IX, 0x4001}, {F, 0}},
     {{A, 0x80}, {F, fS | fH | fV}},
     {{0x4000, 0x01}}},
    {"SUB_IXl",
     {0xDD, 0x95},
     {{A, 0x00}, {IX, 0x1201}, {F, 0}},
     {{A, 0xFF}, {F, fS | fH | fN | fC}}},
    {"CP_IYd",
     {0xFD, 0xBE, 0x05},
     {{A, 0x7F}, {F, 0}},
     {{A, 0x7F}, {F, fS | fV | fN | fC}},
     {{0x4005, 0x80}}},
    {"AND_IYh", {0xFD, 0xA4}, {{A, 0xF0}, {IY, 0x0F00}, {F, 0}}, {{A, 0x00}, {F, fZ | fH | fV}}},
    {"ADC_A_IXh", {0xDD, 0x8C}, {{A, 0x01}, {IX, 0x0E00}, {F, fC}}, {{A, 0x10}, {F, fH}}},
    {"OR_IXd", {0xDD, 0xB6, 0x02}, {{A, 0x01}, {F, 0xFF}}, {{A, 0x03}, {F, fV}}, {{0x4002, 0x02}}},
};

// 8-bit INC and DEC keep C and set N only for DEC. INC_HLind starts with N set and ends with H
// alone. Overflow is flagged from 0x7F to 0x80 on INC and from 0x80 to 0x7F on DEC.
// INC_IXl_NoCarryIntoIXh turns 0x12FF into 0x1200, so only the low byte wraps.
const FlagCase kIncDecCases[] = {
    {"INC_A_Overflow", {0x3C}, {{A, 0x7F}, {F, fC}}, {{A, 0x80}, {F, fS | fH | fV | fC}}},
    {"INC_B_Wrap", {0x04}, {{B, 0xFF}, {F, f5 | f3}}, {{B, 0x00}, {F, fZ | fH}}},
    {"INC_HLind", {0x34}, {{F, fN}}, {{F, fH}}, {{0x4000, 0x0F}}, {{0x4000, 0x10}}},
    {"DEC_C_Overflow", {0x0D}, {{C, 0x80}, {F, fC}}, {{C, 0x7F}, {F, fH | fV | fN | fC}}},
    {"DEC_A_Zero", {0x3D}, {{A, 0x01}, {F, f5 | f3}}, {{A, 0x00}, {F, fZ | fN}}},
    {"DEC_HLind_Wrap", {0x35}, {{F, 0}}, {{F, fS | fH | fN}}, {{0x4000, 0x00}}, {{0x4000, 0xFF}}},
    {"INC_IXh", {0xDD, 0x24}, {{IX, 0x7F00}, {F, 0}}, {{IX, 0x8000}, {F, fS | fH | fV}}},
    {"DEC_IYh", {0xFD, 0x25}, {{IY, 0x0134}, {F, fC}}, {{IY, 0x0034}, {F, fZ | fN | fC}}},
    {"INC_IXl_NoCarryIntoIXh", {0xDD, 0x2C}, {{IX, 0x12FF}, {F, 0}}, {{IX, 0x1200}, {F, fZ | fH}}},
    {"INC_IXd",
     {0xDD, 0x34, 0x02},
     {{F, 0}},
     {{F, fS | fH | fV}},
     {{0x4002, 0x7F}},
     {{0x4002, 0x80}}},
    {"DEC_IYd_Negative",
     {0xFD, 0x35, 0xFE},
     {{IY, 0x4002}, {F, 0}},
     {{F, fH | fN}},
     {{0x4000, 0x10}},
     {{0x4000, 0x0F}}},
    // 16-bit INC and DEC leave F alone.
    {"INC_BC_KeepsF", {0x03}, {{BC, 0xFFFF}, {F, 0}}, {{BC, 0x0000}, {F, 0}}},
    {"DEC_SP_KeepsF", {0x3B}, {{SP, 0x0000}, {F, 0xFF}}, {{SP, 0xFFFF}, {F, 0xFF}}},
    {"INC_IX_KeepsF", {0xDD, 0x23}, {{IX, 0xFFFF}, {F, 0x28}}, {{IX, 0x0000}, {F, 0x28}}},
};

// ADD HL/IX/IY,ss keeps S, Z and V and clears N. For example, 0x0FFF + 0x0001 sets H through the
// carry out of bit 11, and 0x8000 + 0x8000 sets C. The ADC and SBC rows take Z from all 16 bits:
// 0x00FF + 0x0001 gives 0x0100 with Z clear. NEG_Alias7C shows that ED 7C negates like ED 44.
const FlagCase kWordCases[] = {
    {"ADD_HL_BC_Clears53",
     {0x09},
     {{HL, 0x0FFF}, {BC, 0x0001}, {F, f5 | f3}},
     {{HL, 0x1000}, {F, fH}}},
    {"ADD_HL_DE_KeepsSZV",
     {0x19},
     {{HL, 0x8000}, {DE, 0x8000}, {F, fS | fZ | fV}},
     {{HL, 0x0000}, {F, fS | fZ | fV | fC}}},
    {"ADD_HL_HL", {0x29}, {{HL, 0x8800}, {F, 0}}, {{HL, 0x1000}, {F, fH | fC}}},
    {"ADD_HL_SP_ClearsN",
     {0x39},
     {{HL, 0x0001}, {SP, 0xFFFF}, {F, fN}},
     {{HL, 0x0000}, {F, fH | fC}}},
    {"ADD_IX_BC",
     {0xDD, 0x09},
     {{IX, 0x0FFF}, {BC, 0x0001}, {F, f5 | f3}},
     {{IX, 0x1000}, {F, fH}}},
    {"ADD_IX_IX", {0xDD, 0x29}, {{IX, 0x8000}, {F, 0}}, {{IX, 0x0000}, {F, fC}}},
    {"ADD_IY_SP_LeavesHL",
     {0xFD, 0x39},
     {{IY, 0xF000}, {SP, 0x1000}, {HL, 0x1111}, {F, 0}},
     {{IY, 0x0000}, {HL, 0x1111}, {F, fC}}},
    {"ADC_HL_BC_Overflow",
     {0xED, 0x4A},
     {{HL, 0x7FFF}, {BC, 0x0000}, {F, fC}},
     {{HL, 0x8000}, {F, fS | fH | fV}}},
    {"ADC_HL_DE_Zero",
     {0xED, 0x5A},
     {{HL, 0xFFFF}, {DE, 0x0001}, {F, 0}},
     {{HL, 0x0000}, {F, fZ | fH | fC}}},
    {"ADC_HL_HL_Overflow", {0xED, 0x6A}, {{HL, 0x8000}, {F, 0}}, {{HL, 0x0000}, {F, fZ | fV | fC}}},
    {"ADC_HL_SP_ZeroIs16Bit",
     {0xED, 0x7A},
     {{HL, 0x00FF}, {SP, 0x0001}, {F, f5 | f3}},
     {{HL, 0x0100}, {F, 0}}},
    {"SBC_HL_DE_Overflow",
     {0xED, 0x52},
     {{HL, 0x8000}, {DE, 0x0001}, {F, 0}},
     {{HL, 0x7FFF}, {F, fH | fV | fN}}},
    {"SBC_HL_BC_BorrowIn",
     {0xED, 0x42},
     {{HL, 0x0000}, {BC, 0x0000}, {F, fC}},
     {{HL, 0xFFFF}, {F, fS | fH | fN | fC}}},
    {"SBC_HL_HL_Zero", {0xED, 0x62}, {{HL, 0x1234}, {F, f5 | f3}}, {{HL, 0x0000}, {F, fZ | fN}}},
    {"SBC_HL_SP_ZeroIs16Bit",
     {0xED, 0x72},
     {{HL, 0x1200}, {SP, 0x1100}, {F, 0}},
     {{HL, 0x0100}, {F, fN}}},
    {"NEG_0x80", {0xED, 0x44}, {{A, 0x80}, {F, 0}}, {{A, 0x80}, {F, fS | fV | fN | fC}}},
    {"NEG_Zero", {0xED, 0x44}, {{A, 0x00}, {F, fC | f5 | f3}}, {{A, 0x00}, {F, fZ | fN}}},
    {"NEG_One", {0xED, 0x44}, {{A, 0x01}, {F, 0}}, {{A, 0xFF}, {F, fS | fH | fN | fC}}},
    {"NEG_Alias7C", {0xED, 0x7C}, {{A, 0x10}, {F, 0}}, {{A, 0xF0}, {F, fS | fN | fC}}},
};

// The accumulator rotates change only C and clear H and N. In RLCA_KeepsSZV53, F 0xFE loses H and
// N (0xEC) and gains C, which gives 0xED. The CB and DD CB forms take S, Z and parity from the
// result. SLL shifts a 1 in, so 0x80 becomes 0x01. RLC_IXd_WritesNoRegister checks that the 06
// form leaves B untouched.
const FlagCase kRotateCases[] = {
    {"RLCA_KeepsSZV53", {0x07}, {{A, 0x81}, {F, 0xFE}}, {{A, 0x03}, {F, 0xED}}},
    {"RRCA", {0x0F}, {{A, 0x01}, {F, 0}}, {{A, 0x80}, {F, fC}}},
    {"RLA_CarryOut", {0x17}, {{A, 0x80}, {F, 0}}, {{A, 0x00}, {F, fC}}},
    {"RLA_CarryIn", {0x17}, {{A, 0x00}, {F, fC | f5 | f3}}, {{A, 0x01}, {F, f5 | f3}}},
    {"RRA_CarryIn", {0x1F}, {{A, 0x01}, {F, fC}}, {{A, 0x80}, {F, fC}}},
    {"RRA_ClearsHN",
     {0x1F},
     {{A, 0x02}, {F, fS | fZ | fH | fV | fN}},
     {{A, 0x01}, {F, fS | fZ | fV}}},
    {"RLC_B", {0xCB, 0x00}, {{B, 0x80}, {F, f5 | f3}}, {{B, 0x01}, {F, fC}}},
    {"RRC_C", {0xCB, 0x09}, {{C, 0x01}, {F, 0}}, {{C, 0x80}, {F, fS | fC}}},
    {"RL_D_Zero", {0xCB, 0x12}, {{D, 0x80}, {F, 0}}, {{D, 0x00}, {F, fZ | fV | fC}}},
    {"RR_E_CarryIn", {0xCB, 0x1B}, {{E, 0x01}, {F, fC}}, {{E, 0x80}, {F, fS | fC}}},
    {"SLA_H", {0xCB, 0x24}, {{H, 0xC0}, {F, 0}}, {{H, 0x80}, {F, fS | fC}}},
    {"SRA_L_KeepsBit7", {0xCB, 0x2D}, {{L, 0x81}, {F, 0}}, {{L, 0xC0}, {F, fS | fV | fC}}},
    {"SLL_HLind", {0xCB, 0x36}, {{F, 0}}, {{F, fC}}, {{0x4000, 0x80}}, {{0x4000, 0x01}}},
    {"SLL_A", {0xCB, 0x37}, {{A, 0x00}, {F, 0xFF}}, {{A, 0x01}, {F, 0}}},
    {"SRL_A", {0xCB, 0x3F}, {{A, 0x81}, {F, 0}}, {{A, 0x40}, {F, fC}}},
    {"RLC_HLind_Zero",
     {0xCB, 0x06},
     {{F, 0xFF}},
     {{F, fZ | fV}},
     {{0x4000, 0x00}},
     {{0x4000, 0x00}}},
    {"RR_HLind", {0xCB, 0x1E}, {{F, 0}}, {{F, 0}}, {{0x4000, 0x02}}, {{0x4000, 0x01}}},
    {"RLC_IXd_WritesNoRegister",
     {0xDD, 0xCB, 0x10, 0x06},
     {{B, 0x00}, {F, f5 | f3}},
     {{B, 0x00}, {F, fC}},
     {{0x4010, 0x80}},
     {{0x4010, 0x01}}},
    {"SRL_IYd",
     {0xFD, 0xCB, 0xFF, 0x3E},
     {{IY, 0x4001}, {F, 0}},
     {{F, fZ | fV | fC}},
     {{0x4000, 0x01}},
     {{0x4000, 0x00}}},
    {"SLL_IXd", {0xDD, 0xCB, 0x01, 0x36}, {{F, 0}}, {{F, fC}}, {{0x4001, 0x80}}, {{0x4001, 0x01}}},
    {"RR_IXd_CarryIn",
     {0xDD, 0xCB, 0x00, 0x1E},
     {{F, fC}},
     {{F, fS | fV}},
     {{0x4000, 0x02}},
     {{0x4000, 0x81}}},
};

// BIT rows set H, clear N and keep C. S appears only when bit 7 is tested and set, and F bits 5
// and 3 are not copied from the tested bit. In BIT0_IXd_Form41, DD CB d 41 acts as BIT 0 on
// (IX+d). SET and RES rows expect F unchanged.
const FlagCase kBitCases[] = {
    {"BIT7_HLind_Set", {0xCB, 0x7E}, {{F, 0}}, {{F, fS | fH}}, {{0x4000, 0x80}}},
    {"BIT7_HLind_Clear", {0xCB, 0x7E}, {{F, fC}}, {{F, fZ | fH | fC}}, {{0x4000, 0x00}}},
    {"BIT0_A_Clear", {0xCB, 0x47}, {{A, 0xFE}, {F, 0xFF}}, {{A, 0xFE}, {F, fZ | fH | fC}}},
    {"BIT3_B_NoCopyBit", {0xCB, 0x58}, {{B, 0x08}, {F, 0}}, {{F, fH}}},
    {"BIT5_C_NoCopyBit", {0xCB, 0x69}, {{C, 0x20}, {F, fN}}, {{F, fH}}},
    {"BIT6_D_NoSign", {0xCB, 0x72}, {{D, 0xFF}, {F, 0}}, {{F, fH}}},
    {"BIT7_A_Sign", {0xCB, 0x7F}, {{A, 0xFF}, {F, fV | fN}}, {{F, fS | fH}}},
    {"BIT0_IXd_Clear",
     {0xDD, 0xCB, 0x00, 0x46},
     {{F, 0xFF}},
     {{F, fZ | fH | fC}},
     {{0x4000, 0x00}}},
    {"BIT0_IXd_Form41", {0xDD, 0xCB, 0x05, 0x41}, {{F, 0}}, {{F, fZ | fH}}, {{0x4005, 0xFE}}},
    {"BIT0_IXd_Form41_Set", {0xDD, 0xCB, 0x05, 0x41}, {{F, 0}}, {{F, fH}}, {{0x4005, 0x01}}},
    {"BIT7_IYd_Sign",
     {0xFD, 0xCB, 0xFE, 0x7E},
     {{IY, 0x4002}, {F, 0}},
     {{F, fS | fH}},
     {{0x4000, 0x80}}},
    {"BIT3_IXd_NoCopyBit", {0xDD, 0xCB, 0x00, 0x5E}, {{F, 0}}, {{F, fH}}, {{0x4000, 0x08}}},
    // SET and RES leave F alone.
    {"SET0_HLind_KeepsF",
     {0xCB, 0xC6},
     {{F, 0xFF}},
     {{F, 0xFF}},
     {{0x4000, 0x00}},
     {{0x4000, 0x01}}},
    {"RES7_B_KeepsF", {0xCB, 0xB8}, {{B, 0xFF}, {F, 0}}, {{B, 0x7F}, {F, 0}}},
    {"RES0_IXd_KeepsF",
     {0xDD, 0xCB, 0x00, 0x86},
     {{F, 0xFF}},
     {{F, 0xFF}},
     {{0x4000, 0xFF}},
     {{0x4000, 0xFE}}},
    {"SET7_IYd_KeepsF",
     {0xFD, 0xCB, 0x03, 0xFE},
     {{F, 0}},
     {{F, 0}},
     {{0x4003, 0x00}},
     {{0x4003, 0x80}}},
};

// In LD A,R, R starts at 0x17D and ends at 0x17F, and A = 0xFF: the low seven bits of R after its
// two increments (0x7F) plus bit 7 from RBit7. Reading before the increments would give 0xFD. RLD
// with A 0x7A and (HL) 0x31 gives A 0x73 and (HL) 0x1A. IN_C_FlagsOnly (ED 70) changes only F; the
// port value 0x03 has even parity, which sets V.
const FlagCase kMiscCases[] = {
    // DAA
    {"DAA_AfterAdd", {0xC6, 0x09, 0x27}, {{A, 0x09}, {F, 0}}, {{A, 0x18}, {F, f3 | fV}}, {}, {}, 2},
    {"DAA_BothDigits", {0x27}, {{A, 0x9A}, {F, 0}}, {{A, 0x00}, {F, fZ | fH | fV | fC}}},
    {"DAA_AfterSub",
     {0xD6, 0x01, 0x27},
     {{A, 0x10}, {F, 0}},
     {{A, 0x09}, {F, f3 | fV | fN}},
     {},
     {},
     2},
    {"DAA_SubKeepsHalf",
     {0x27},
     {{A, 0x03}, {F, fH | fN}},
     {{A, 0xFD}, {F, fS | f5 | fH | f3 | fN}}},
    {"DAA_CarryIn", {0x27}, {{A, 0x20}, {F, fC}}, {{A, 0x80}, {F, fS | fC}}},
    {"DAA_SubCarry", {0x27}, {{A, 0xA0}, {F, fN | fC}}, {{A, 0x40}, {F, fN | fC}}},
    // CPL, SCF, CCF keep bits 5 and 3
    {"CPL", {0x2F}, {{A, 0x5A}, {F, 0}}, {{A, 0xA5}, {F, fH | fN}}},
    {"CPL_KeepsOthers",
     {0x2F},
     {{A, 0xFF}, {F, fS | fZ | f5 | f3 | fV | fC}},
     {{A, 0x00}, {F, 0xFF}}},
    {"SCF_AllSet", {0x37}, {{F, 0xFF}}, {{F, 0xED}}},
    {"SCF_Keeps53", {0x37}, {{F, f5 | f3}}, {{F, f5 | f3 | fC}}},
    {"CCF_HalfFromCarry", {0x3F}, {{F, fC}}, {{F, fH}}},
    {"CCF_SetsCarry", {0x3F}, {{F, 0xFE}}, {{F, 0xED}}},
    // Loads that carry F whole or leave it alone
    {"EX_AF_AF", {0x08}, {{AF, 0x1234}, {AltAF, 0x56FF}}, {{AF, 0x56FF}, {AltAF, 0x1234}}},
    {"POP_AF_LoadsF",
     {0xF1},
     {{SP, 0x8000}, {AF, 0}},
     {{AF, 0x12FF}, {SP, 0x8002}},
     {{0x8000, 0xFF}, {0x8001, 0x12}}},
    {"LD_A_B_KeepsF", {0x78}, {{B, 0x00}, {F, 0x28}}, {{A, 0x00}, {F, 0x28}}},
    {"LD_I_A_KeepsF", {0xED, 0x47}, {{A, 0x9C}, {F, 0xD7}}, {{I, 0x9C}, {F, 0xD7}}},
    // LD A,I and LD A,R: P/V = IFF2
    {"LD_A_I_IFF2",
     {0xED, 0x57},
     {{I, 0x80}, {IFF2, 1}, {F, f5 | f3 | fN | fC}},
     {{A, 0x80}, {F, fS | fV | fC}}},
    {"LD_A_I_Zero",
     {0xED, 0x57},
     {{A, 0x55}, {I, 0x00}, {IFF2, 0}, {F, 0xFF}},
     {{A, 0x00}, {F, fZ | fC}}},
    {"LD_A_R",
     {0xED, 0x5F},
     {{R, 0x17D}, {RBit7, 0x80}, {IFF2, 1}, {F, 0}},
     {{A, 0xFF}, {R, 0x17F}, {F, fS | fV}}},
    {"LD_A_R_Bit7FromRBit7",
     {0xED, 0x5F},
     {{A, 0x55}, {R, 0xFE}, {RBit7, 0x00}, {IFF2, 0}, {F, fC}},
     {{A, 0x00}, {R, 0x100}, {F, fZ | fC}}},
    // IN r,(C)
    {"IN_B_C",
     {0xED, 0x40},
     {{BC, 0x1234}, {F, f5 | f3 | fC}},
     {{B, 0x80}, {F, fS | fC}},
     {},
     {},
     1,
     0x80},
    {"IN_A_C_Zero",
     {0xED, 0x78},
     {{A, 0x55}, {F, 0xFE}},
     {{A, 0x00}, {F, fZ | fV}},
     {},
     {},
     1,
     0x00},
    {"IN_L_C_OddParity", {0xED, 0x68}, {{F, 0}}, {{L, 0x7F}, {F, 0}}, {}, {}, 1, 0x7F},
    {"IN_C_FlagsOnly",
     {0xED, 0x70},
     {{A, 0x55}, {BC, 0x1122}, {HL, 0x4000}, {F, fC}},
     {{A, 0x55}, {BC, 0x1122}, {HL, 0x4000}, {F, fV | fC}},
     {},
     {},
     1,
     0x03},
    // RLD, RRD
    {"RLD",
     {0xED, 0x6F},
     {{A, 0x7A}, {F, f5 | f3 | fC}},
     {{A, 0x73}, {F, fC}},
     {{0x4000, 0x31}},
     {{0x4000, 0x1A}}},
    {"RLD_Zero_ClearsHN",
     {0xED, 0x6F},
     {{A, 0x00}, {F, fH | fN}},
     {{A, 0x00}, {F, fZ | fV}},
     {{0x4000, 0x00}},
     {{0x4000, 0x00}}},
    {"RRD",
     {0xED, 0x67},
     {{A, 0x84}, {F, 0}},
     {{A, 0x80}, {F, fS}},
     {{0x4000, 0x20}},
     {{0x4000, 0x42}}},
    {"RRD_Parity",
     {0xED, 0x67},
     {{A, 0x12}, {F, fN}},
     {{A, 0x14}, {F, fV}},
     {{0x4000, 0x34}},
     {{0x4000, 0x23}}},
};

// In these rows V shows whether BC is nonzero after the decrement, and LDD_CountWraps takes BC
// from 0 to 0xFFFF with V set. For LDI, F 0xFF becomes 0xED, so H and N are cleared and the other
// bits kept. The INI/OUTI/IND/OUTD rows decrement only B: INI_FromZero wraps B from 0x00 to 0xFF.
// The final F values read as fZ|fN (0x42) or fN (0x02).
const FlagCase kBlockCases[] = {
    {"LDI_KeepsOthers",
     {0xED, 0xA0},
     {{DE, 0x5000}, {BC, 2}, {F, 0xFF}},
     {{HL, 0x4001}, {DE, 0x5001}, {BC, 1}, {F, 0xED}},
     {{0x4000, 0x55}},
     {{0x5000, 0x55}}},
    {"LDI_Last_Keeps53",
     {0xED, 0xA0},
     {{DE, 0x5000}, {BC, 1}, {F, f5 | f3 | fV}},
     {{HL, 0x4001}, {DE, 0x5001}, {BC, 0}, {F, f5 | f3}},
     {{0x4000, 0x55}},
     {{0x5000, 0x55}}},
    {"LDD_CountWraps",
     {0xED, 0xA8},
     {{DE, 0x5000}, {BC, 0}, {F, 0}},
     {{HL, 0x3FFF}, {DE, 0x4FFF}, {BC, 0xFFFF}, {F, fV}},
     {{0x4000, 0x66}},
     {{0x5000, 0x66}}},
    {"CPI",
     {0xED, 0xA1},
     {{A, 0x10}, {BC, 2}, {F, f5 | f3 | fC}},
     {{A, 0x10}, {HL, 0x4001}, {BC, 1}, {F, fH | fV | fN | fC}},
     {{0x4000, 0x01}}},
    {"CPI_EqualLast",
     {0xED, 0xA1},
     {{A, 0x42}, {BC, 1}, {F, 0}},
     {{HL, 0x4001}, {BC, 0}, {F, fZ | fN}},
     {{0x4000, 0x42}}},
    {"CPD",
     {0xED, 0xA9},
     {{A, 0x00}, {BC, 5}, {F, 0}},
     {{HL, 0x3FFF}, {BC, 4}, {F, fS | fH | fV | fN}},
     {{0x4000, 0x01}}},
    {"INI_Last",
     {0xED, 0xA2},
     {{BC, 0x0110}, {F, 0xFF}},
     {{BC, 0x0010}, {HL, 0x4001}, {F, 0x42}},
     {},
     {{0x4000, 0x77}},
     1,
     0x77},
    {"INI_More",
     {0xED, 0xA2},
     {{BC, 0x0210}, {F, 0xFF}},
     {{BC, 0x0110}, {HL, 0x4001}, {F, 0x02}},
     {},
     {{0x4000, 0x77}},
     1,
     0x77},
    {"INI_FromZero", {0xED, 0xA2}, {{BC, 0x0010}, {F, 0}}, {{BC, 0xFF10}, {F, 0x02}}},
    {"IND",
     {0xED, 0xAA},
     {{BC, 0x0320}, {F, fC}},
     {{BC, 0x0220}, {HL, 0x3FFF}, {F, 0x02}},
     {},
     {{0x4000, 0x5A}},
     1,
     0x5A},
    {"OUTI_Last",
     {0xED, 0xA3},
     {{BC, 0x0130}, {F, 0xFF}},
     {{BC, 0x0030}, {HL, 0x4001}, {F, 0x42}},
     {{0x4000, 0x99}}},
    {"OUTD", {0xED, 0xAB}, {{BC, 0x1030}, {F, 0xFD}}, {{BC, 0x0F30}, {HL, 0x3FFF}, {F, 0x02}}},
};

// Each parameter pairs one table row with one run path, so every row runs once on each path in
// kBothPaths.
class Z80Flags : public testing::TestWithParam<std::tuple<FlagCase, TZ80Path>> {};

TEST_P(Z80Flags, Executes) {
    const auto& [c, path] = GetParam();
    TZ80TestMachine m;
    // These defaults are set before the row's init is applied, so a row that names HL, IX, IY or
    // SP overrides them. Reversing the order would make those rows ignore their own values.
    m.Regs.HL = m.Regs.IX = m.Regs.IY = 0x4000;
    // SP is placed away from the data at 0x4000 and the program at 0x0000. POP_AF_LoadsF sets SP
    // to 0x8000 itself, to read the bytes it stored there.
    m.Regs.SP = 0xF000;
    // The port answer has to be set before any Step. Rows that do not name it get 0xFF.
    m.InValue = c.in;
    for (const RegValue& r : c.init)
        Set(m.Regs, r.reg, r.value);
    // Memory bytes go in before the code is loaded at 0x0000. All the row addresses lie at 0x3FFF
    // and above, so the two never overlap.
    for (const MemValue& b : c.memory)
        m.Mem[b.address] = b.value;
    m.Load(0x0000, c.code);

    // Each Step executes one instruction, so a row with steps 2 runs exactly its first two
    // instructions.
    for (int i = 0; i < c.steps; ++i)
        Step(m, path);

    ExpectRegs(m.Regs, c.expect);
    ExpectMemory(m, c.expectMemory);
    // PC counts as named only if some expect entry is PC. In that case ExpectRegs has already
    // checked it and the default check below is skipped.
    bool pcNamed = false;
    for (const RegValue& r : c.expect)
        pcNamed |= r.reg == PC;
    if (!pcNamed) {
        // Without a named PC, the program must have run straight through, so PC equals the code
        // length. For example, DD CB 10 06 ends at 0x0004. Both sides go through Hex so that a
        // failure prints readable hex values.
        EXPECT_EQ(Hex(m.Regs.PC), Hex(static_cast<uint32_t>(c.code.size()))) << "PC";
    }
}

// One instantiation per table. Group gives each its own prefix, such as Z80Alu, so the test names
// stay distinct across the seven tables. Combine crosses every row with both run paths.
#define Z80_FLAG_SUITE(Group, cases)                                                               \
    INSTANTIATE_TEST_SUITE_P(Z80##Group, Z80Flags,                                                 \
                             testing::Combine(testing::ValuesIn(cases), kBothPaths),               \
                             CaseAndPathName<FlagCase>)

Z80_FLAG_SUITE(Alu, kAluCases);
Z80_FLAG_SUITE(IncDec, kIncDecCases);
Z80_FLAG_SUITE(Word, kWordCases);
Z80_FLAG_SUITE(Rotate, kRotateCases);
Z80_FLAG_SUITE(Bit, kBitCases);
Z80_FLAG_SUITE(Misc, kMiscCases);
Z80_FLAG_SUITE(Block, kBlockCases);

// DAA over all 2048 combinations of A, C, H and N, against the correction rule: add (or, after
// a subtraction, subtract) 0x06 when H is set or the low digit is above 9, and 0x60 when C is set
// or A is above 0x99, which also sets C. Bits S, Z, 5 and 3 of F and parity come from the result;
// the other flag bits of the input must not matter.
class Z80Daa : public testing::TestWithParam<TZ80Path> {};

// Returns the expected AF, with the result in the high byte and F in the low byte. For a = 0x9A
// with no flags: the low digit is above 9, so 0x06 is added; a is above 0x99, so 0x60 is added and
// C is set. 0x9A + 0x66 wraps to 0x00, giving Z, H, V (even parity) and C. This matches the
// DAA_BothDigits row.
uint16_t DaaByRule(unsigned a, bool carry, bool half, bool subtract) {
    unsigned correction = 0;
    bool newCarry = carry;
    if (half || (a & 0x0F) > 9) correction += 0x06;
    if (carry || a > 0x99) {
        correction += 0x60;
        newCarry = true;
    }
    // Masking with 0xFF also wraps the unsigned subtraction. For a = 0x03 with H and N set, the
    // correction is 0x06 and 0x03 - 0x06 gives 0xFD, which is DAA_SubKeepsHalf.
    unsigned result = (subtract ? a - correction : a + correction) & 0xFF;
    // After an addition, H shows whether the low digit was above 9. After a subtraction, H stays
    // set only if it was set and the low digit is below 6.
    bool newHalf = subtract ? half && (a & 0x0F) < 6 : (a & 0x0F) > 9;
    // Counts the set bits of the result. An even count sets V, so 0xFD with seven ones leaves V
    // clear.
    int ones = 0;
    for (unsigned v = result; v; v >>= 1)
        ones += v & 1;
    // fS, f5 and f3 are copied straight from the result bits 0x80, 0x20 and 0x08.
    unsigned f = (result & (fS | f5 | f3)) | (result == 0 ? fZ : 0) | (newHalf ? fH : 0) |
                 (ones % 2 == 0 ? fV : 0) | (subtract ? fN : 0) | (newCarry ? fC : 0);
    return static_cast<uint16_t>(result << 8 | f);
}

TEST_P(Z80Daa, AllInputsFollowTheRule) {
    std::vector<std::string> wrong;
    // Bits 0 to 7 of index give A, bit 8 gives C, bit 9 gives H and bit 10 gives N, so 2048 values
    // cover every combination exactly once.
    for (unsigned index = 0; index < 2048; ++index) {
        unsigned a = index & 0xFF;
        bool carry = index & 0x100, half = index & 0x200, subtract = index & 0x400;
        // Fills the S, Z, 5, 3 and V bits of the input F with a pattern that varies with A and the
        // flag combination. DaaByRule never reads these bits, so any effect they have on DAA shows
        // up as a mismatch.
        unsigned noise = (a * 37 + index / 256) & (fS | fZ | f5 | f3 | fV);
        TZ80TestMachine m;
        // Only AF is set. The machine is freshly built for each input, so no state carries over
        // between iterations.
        m.Regs.AF = a << 8 | noise | (carry ? fC : 0) | (half ? fH : 0) | (subtract ? fN : 0);
        m.Load(0x0000, {0x27});
        Step(m, GetParam());
        uint16_t expected = DaaByRule(a, carry, half, subtract);
        // The whole of AF is compared, which catches a wrong result and any stray flag bit in a
        // single test.
        if (m.Regs.AF != expected)
            wrong.push_back("A=" + Hex(a) + " C=" + std::to_string(carry) +
                            " H=" + std::to_string(half) + " N=" + std::to_string(subtract) +
                            ": AF " + Hex(m.Regs.AF) + ", expected " + Hex(expected));
    }
    // At most the first 20 mismatches are listed, and the message also gives the total count.
    std::string list;
    for (size_t i = 0; i < wrong.size() && i < 20; ++i)
        list += wrong[i] + "\n";
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong results, first ones:\n" << list;
}

// Runs the exhaustive DAA check once per run path, with test names built by PathParamName.
INSTANTIATE_TEST_SUITE_P(Z80, Z80Daa, kBothPaths, PathParamName);

} // namespace
