// Prefix handling, undefined opcodes, interrupt modes and exchanges, the ED FE trap, RETI/RETN,
// port numbers of the IN/OUT forms, repeating block instructions and R counting. Each row is a
// short program run one single step at a time; the row lists every register that must change (all
// others, R aside unless named, must keep their value), the Tick record of the whole run and the
// port calls.
#include "tests/cpu/Z80TestMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace z80t;
using Call = TZ80TestMachine::Call;
using BusOp = TZ80TestMachine::Op;

struct ProgramCase {
    std::string name;
    std::vector<uint8_t> code;
    std::vector<RegValue> init;
    std::vector<RegValue> expect;
    std::vector<int32_t> ticks;
    std::vector<MemValue> memory = {};
    std::vector<MemValue> expectMemory = {};
    int steps = 1;
    std::vector<Call> ports = {}; // every InPort/OutPort call, in order
    uint8_t in = 0xFF;
    int32_t request = kNoInterrupt; // raised before the run
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

Call In(uint16_t port, uint8_t value) {
    return {BusOp::In, port, value};
}
Call Out(uint16_t port, uint8_t value) {
    return {BusOp::Out, port, value};
}

// The program stands at 0x0000; HL, IX and IY point at 0x4000, DE at 0x5000; the stack at
// 0x8000 holds 0x1000; R starts at 0x7F so that counting past bit 6 shows.
void PrepareProgram(TZ80TestMachine& m, const ProgramCase& c) {
    // HL, IX and IY share one base, so an index row's displacement lands at a known address:
    // LD_H_IXd with d 3 reads 0x4003, and LD_L_IYd with IY 0x4001 and d 0xFF reads 0x4000.
    m.Regs.HL = m.Regs.IX = m.Regs.IY = 0x4000;
    m.Regs.DE = 0x5000;
    m.Regs.SP = 0x8000;
    // The word 0x1000 at the stack top is what POP IX, EX (SP),IX and the loads from 0x8000 (DD
    // 2A, ED 6B, ED 7B) return in the rows below, and it is also the RET target for the return
    // tests.
    m.Mem[0x8000] = 0x00;
    m.Mem[0x8001] = 0x10;
    m.Regs.R = 0x7F;
    m.InValue = c.in;
    // Row values are applied after the defaults so they override them; memory is written before
    // the code, so code wins where the two overlap, and the interrupt is raised last, once IFF1
    // and IM from the row are in place.
    for (const RegValue& r : c.init)
        Set(m.Regs, r.reg, r.value);
    for (const MemValue& b : c.memory)
        m.Mem[b.address] = b.value;
    m.Load(0x0000, c.code);
    if (c.request != kNoInterrupt) m.Raise(c.request);
}

class Z80Program : public testing::TestWithParam<std::tuple<ProgramCase, TZ80Path>> {};

TEST_P(Z80Program, Runs) {
    const auto& [c, path] = GetParam();
    TZ80TestMachine m;
    PrepareProgram(m, c);
    // want starts as a copy of the prepared state and only the listed registers are overlaid, so
    // every register a row leaves out must come out of the run unchanged.
    z80regs want = m.Regs;
    bool rNamed = false;
    for (const RegValue& r : c.expect) {
        Set(want, r.reg, r.value);
        // R moves on every fetch, so the loop below checks it only in rows that name it.
        rNamed |= r.reg == R;
    }

    for (int i = 0; i < c.steps; ++i)
        Step(m, path);

    // The walk covers the Reg enum from AF up to RBit7 by integer value, so only registers inside
    // that range are compared.
    for (int slot = AF; slot <= RBit7; ++slot) {
        Reg reg = static_cast<Reg>(slot);
        if (reg == R && !rNamed) continue;
        if (reg == AF) {
            // The low byte of AF gets a second comparison through FlagText before the raw hex
            // check on the next line.
            EXPECT_EQ(FlagText(m.Regs.AF & 0xFF), FlagText(want.AF & 0xFF)) << "register F";
        }
        EXPECT_EQ(Hex(Get(m.Regs, reg)), Hex(Get(want, reg))) << "register " << RegName(reg);
    }
    ExpectMemory(m, c.expectMemory);
    // Ticks holds the record of the whole run, not of the last step: INIR_TwoIterations expects
    // {21, 16} after two steps.
    std::vector<int32_t> ticks = m.Ticks();
    EXPECT_EQ(ticks, c.ticks);
    std::vector<Call> ports;
    // Memory reads, writes and host calls are dropped here; only In and Out calls take part in the
    // port comparison.
    for (const Call& call : m.Calls)
        if (call.op == BusOp::In || call.op == BusOp::Out) ports.push_back(call);
    // The count is checked on its own, and the loop stops at the shorter list, so a length
    // mismatch never indexes past either vector.
    EXPECT_EQ(ports.size(), c.ports.size()) << "port calls";
    for (size_t i = 0; i < ports.size() && i < c.ports.size(); ++i) {
        EXPECT_TRUE(ports[i] == c.ports[i])
            << "port call " << i << ": " << (ports[i].op == BusOp::In ? "In " : "Out ")
            << Hex(ports[i].address) << " " << Hex(ports[i].value) << ", expected "
            << (c.ports[i].op == BusOp::In ? "In " : "Out ") << Hex(c.ports[i].address) << " "
            << Hex(c.ports[i].value);
    }
}

std::string CaseName(const testing::TestParamInfo<std::tuple<ProgramCase, TZ80Path>>& info) {
    // Each test name joins the row name and the path name, so row names must be unique within a
    // table and made only of characters gtest accepts in names.
    return std::get<0>(info.param).name + "_" + PathName(std::get<1>(info.param));
}

// Every row runs once for each path in kBothPaths, so each table yields two tests per row.
#define Z80_PROGRAM_SUITE(Group, cases)                                                            \
    INSTANTIATE_TEST_SUITE_P(Z80##Group, Z80Program,                                               \
                             testing::Combine(testing::ValuesIn(cases), kBothPaths), CaseName)

// A DD or FD prefix before an opcode without an indexed form costs 0 and leaves that opcode to
// the next loop iteration, where it runs unprefixed with its own cost and fetch.
const ProgramCase kPrefixCases[] = {
    {"DD_NOP", {0xDD, 0x00}, {}, {{PC, 2}, {R, 0x82}}, {0, 4}},
    {"DD_DD_LdIX", {0xDD, 0xDD, 0x21, 0x34, 0x12}, {}, {{IX, 0x1234}, {PC, 5}, {R, 0x83}}, {0, 14}},
    {"DD_FD_LdIY", {0xDD, 0xFD, 0x21, 0x34, 0x12}, {}, {{IY, 0x1234}, {PC, 5}, {R, 0x83}}, {0, 14}},
    {"FD_DD_LdIX", {0xFD, 0xDD, 0x21, 0x34, 0x12}, {}, {{IX, 0x1234}, {PC, 5}, {R, 0x83}}, {0, 14}},
    {"DD_ED_Neg",
     {0xDD, 0xED, 0x44},
     {{A, 0x01}, {F, 0}},
     {{A, 0xFF}, {F, 0x93}, {PC, 3}, {R, 0x83}},
     {0, 8}},
    {"FD_ED_LdHLnn",
     {0xFD, 0xED, 0x6B, 0x00, 0x80},
     {},
     {{HL, 0x1000}, {PC, 5}, {R, 0x83}},
     {0, 20}},
    {"DD_Halt", {0xDD, 0x76}, {}, {{PC, 1}, {Halted, 1}, {R, 0x82}}, {0, 4}},
    {"FD_LdBC", {0xFD, 0x41}, {{BC, 0x0010}}, {{BC, 0x1010}, {PC, 2}, {R, 0x82}}, {0, 4}},
    {"DD_ExDeHl_LeavesIX",
     {0xDD, 0xEB},
     {{IX, 0x9999}},
     {{HL, 0x5000}, {DE, 0x4000}, {PC, 2}},
     {0, 4}},
    {"DD_LdBCnn", {0xDD, 0x01, 0x34, 0x12}, {}, {{BC, 0x1234}, {PC, 4}}, {0, 10}},
    // Index forms
    {"LD_H_IXd", {0xDD, 0x66, 0x03}, {}, {{HL, 0xAB00}, {PC, 3}}, {19}, {{0x4003, 0xAB}}},
    {"LD_L_IYd",
     {0xFD, 0x6E, 0xFF},
     {{IY, 0x4001}},
     {{HL, 0x40CD}, {PC, 3}},
     {19},
     {{0x4000, 0xCD}}},
    {"LD_IXd_H",
     {0xDD, 0x74, 0x01},
     {{IX, 0x5000}, {HL, 0x1234}},
     {{PC, 3}},
     {19},
     {},
     {{0x5001, 0x12}}},
    {"LD_IYd_L",
     {0xFD, 0x75, 0xFE},
     {{IY, 0x5002}, {HL, 0x1234}},
     {{PC, 3}},
     {19},
     {},
     {{0x5000, 0x34}}},
    {"LD_IXh_IXl", {0xDD, 0x65}, {{IX, 0x12AB}}, {{IX, 0xABAB}, {PC, 2}}, {9}},
    {"LD_IYl_IYh", {0xFD, 0x6C}, {{IY, 0x12AB}}, {{IY, 0x1212}, {PC, 2}}, {9}},
    {"LD_IXh_n", {0xDD, 0x26, 0x77}, {{IX, 0x12AB}}, {{IX, 0x77AB}, {PC, 3}}, {9}},
    {"LD_IXl_A", {0xDD, 0x6F}, {{A, 0x77}}, {{IX, 0x4077}, {PC, 2}}, {9}},
    {"LD_B_IYh", {0xFD, 0x44}, {{IY, 0x12AB}}, {{B, 0x12}, {PC, 2}}, {9}},
    {"LD_IXd_n", {0xDD, 0x36, 0x02, 0x99}, {}, {{PC, 4}}, {19}, {}, {{0x4002, 0x99}}},
    {"LD_IX_nnInd", {0xDD, 0x2A, 0x00, 0x80}, {}, {{IX, 0x1000}, {PC, 4}}, {20}},
    {"LD_nnInd_IY",
     {0xFD, 0x22, 0x00, 0x60},
     {{IY, 0xBEEF}},
     {{PC, 4}},
     {20},
     {},
     {{0x6000, 0xEF}, {0x6001, 0xBE}}},
    {"EX_SP_IX",
     {0xDD, 0xE3},
     {{IX, 0x1234}},
     {{IX, 0x1000}, {PC, 2}},
     {23},
     {},
     {{0x8000, 0x34}, {0x8001, 0x12}}},
    {"POP_IX", {0xDD, 0xE1}, {}, {{IX, 0x1000}, {SP, 0x8002}, {PC, 2}}, {14}},
    {"PUSH_IY",
     {0xFD, 0xE5},
     {{IY, 0xBEEF}},
     {{SP, 0x7FFE}, {PC, 2}},
     {15},
     {},
     {{0x7FFE, 0xEF}, {0x7FFF, 0xBE}}},
    {"LD_SP_IY", {0xFD, 0xF9}, {{IY, 0x1234}}, {{SP, 0x1234}, {PC, 2}}, {10}},
    {"JP_IX", {0xDD, 0xE9}, {{IX, 0x2345}}, {{PC, 0x2345}}, {8}},
    {"DEC_IX_Wraps", {0xDD, 0x2B}, {{IX, 0x0000}}, {{IX, 0xFFFF}, {PC, 2}}, {10}},
    {"LD_IXd_Wraps", {0xDD, 0x7E, 0x01}, {{IX, 0xFFFF}}, {{A, 0xDD}, {PC, 3}}, {19}},
    // DD CB d op: defined forms, and the forms that do nothing (PC += 4, 0 cycles, so the single
    // step goes on to the NOP after them)
    {"DDCB_41_IsBit0",
     {0xDD, 0xCB, 0x05, 0x41},
     {{F, 0}},
     {{F, 0x10}, {PC, 4}, {R, 0x81}},
     {20},
     {{0x4005, 0x01}}},
    {"FDCB_Set7",
     {0xFD, 0xCB, 0xFF, 0xFE},
     {{IY, 0x4001}},
     {{PC, 4}, {R, 0x81}},
     {23},
     {{0x4000, 0x01}},
     {{0x4000, 0x81}}},
};

// Each row puts a four-byte DD CB or FD CB form that does nothing at 0x0000, and the step runs on
// to the byte at 0x0004. PC therefore ends at 5, R at 0x7F + 2 + 1 = 0x82, and ticks at {0, 4}.
// The 0xA5 at 0x4005 must stay, and F 0xFF in DDCB_00 and BC 0x8080 in FDCB_11 show that those
// registers are not written either.
const ProgramCase kIndexCbNoOpCases[] = {
    {"DDCB_00",
     {0xDD, 0xCB, 0x05, 0x00},
     {{F, 0xFF}},
     {{PC, 5}, {R, 0x82}},
     {0, 4},
     {{0x4005, 0xA5}},
     {{0x4005, 0xA5}}},
    {"DDCB_07",
     {0xDD, 0xCB, 0x05, 0x07},
     {},
     {{PC, 5}, {R, 0x82}},
     {0, 4},
     {{0x4005, 0xA5}},
     {{0x4005, 0xA5}}},
    {"DDCB_3F",
     {0xDD, 0xCB, 0x05, 0x3F},
     {},
     {{PC, 5}, {R, 0x82}},
     {0, 4},
     {{0x4005, 0xA5}},
     {{0x4005, 0xA5}}},
    {"DDCB_80",
     {0xDD, 0xCB, 0x05, 0x80},
     {},
     {{PC, 5}, {R, 0x82}},
     {0, 4},
     {{0x4005, 0xA5}},
     {{0x4005, 0xA5}}},
    {"DDCB_C7",
     {0xDD, 0xCB, 0x05, 0xC7},
     {},
     {{PC, 5}, {R, 0x82}},
     {0, 4},
     {{0x4005, 0xA5}},
     {{0x4005, 0xA5}}},
    {"FDCB_FF",
     {0xFD, 0xCB, 0x05, 0xFF},
     {},
     {{PC, 5}, {R, 0x82}},
     {0, 4},
     {{0x4005, 0xA5}},
     {{0x4005, 0xA5}}},
    {"FDCB_11",
     {0xFD, 0xCB, 0x05, 0x11},
     {{BC, 0x8080}},
     {{PC, 5}, {R, 0x82}},
     {0, 4},
     {{0x4005, 0xA5}},
     {{0x4005, 0xA5}}},
};

// An ED opcode without an instruction is a two-byte no-op costing 0 cycles (the cost sweep
// covers all of them; these rows check that nothing else changes).
std::vector<ProgramCase> UndefinedEdCases() {
    std::vector<ProgramCase> cases;
    // AF 0x12FF and BC 0x0101 are set so that a stray write to A, F, B or C shows against the
    // prepared copy.
    for (int op : {0x00, 0x3F, 0x77, 0x7F, 0x80, 0x9F, 0xA4, 0xAF, 0xB7, 0xBC, 0xC0, 0xFD, 0xFF}) {
        char name[16];
        // "ED_%02X" yields six characters plus the terminator, well inside the 16-byte buffer, and
        // distinct opcodes give the distinct names CaseName needs.
        std::snprintf(name, sizeof name, "ED_%02X", op);
        // The pair costs 0 and the same step then runs the byte at 0x0002 for 4, hence PC 3, ticks
        // {0, 4} and R 0x7F + 2 + 1 = 0x82.
        cases.push_back({name,
                         {0xED, static_cast<uint8_t>(op)},
                         {{AF, 0x12FF}, {BC, 0x0101}},
                         {{PC, 3}, {R, 0x82}},
                         {0, 4}});
    }
    return cases;
}

// IN A,n and OUT n,A put A in the port's high byte, so A 0x12 with n 0x34 gives 0x1234; the (C)
// forms use all of BC. INI, IND, OUTI, OUTD and their repeats address the port with B already
// decremented: OUTI with BC 0x0510 writes to 0x0410. In the two-step rows, the iteration that
// loops costs 21 and the last one 16. OTIR_FirstIteration leaves PC at 0 after one step, so the
// same instruction runs again.
const ProgramCase kPortCases[] = {
    {"IN_A_n_KeepsF",
     {0xDB, 0x34},
     {{A, 0x12}, {F, 0xD7}},
     {{A, 0x5A}, {PC, 2}},
     {11},
     {},
     {},
     1,
     {In(0x1234, 0x5A)},
     0x5A},
    {"OUT_n_A", {0xD3, 0x34}, {{A, 0x12}}, {{PC, 2}}, {11}, {}, {}, 1, {Out(0x1234, 0x12)}},
    {"IN_D_C",
     {0xED, 0x50},
     {{BC, 0xABCD}, {F, 0}},
     {{D, 0x00}, {F, 0x44}, {PC, 2}},
     {12},
     {},
     {},
     1,
     {In(0xABCD, 0x00)},
     0x00},
    {"IN_F_C",
     {0xED, 0x70},
     {{BC, 0x1234}, {F, 0}},
     {{F, 0x00}, {PC, 2}},
     {12},
     {},
     {},
     1,
     {In(0x1234, 0x01)},
     0x01},
    {"OUT_C_E",
     {0xED, 0x59},
     {{BC, 0xABCD}, {DE, 0x5077}},
     {{PC, 2}},
     {12},
     {},
     {},
     1,
     {Out(0xABCD, 0x77)}},
    {"OUT_C_0",
     {0xED, 0x71},
     {{BC, 0xABCD}, {A, 0x55}},
     {{PC, 2}},
     {12},
     {},
     {},
     1,
     {Out(0xABCD, 0x00)}},
    {"INI",
     {0xED, 0xA2},
     {{BC, 0x0110}},
     {{BC, 0x0010}, {HL, 0x4001}, {F, 0x42}, {PC, 2}},
     {16},
     {},
     {{0x4000, 0x77}},
     1,
     {In(0x0010, 0x77)},
     0x77},
    {"IND",
     {0xED, 0xAA},
     {{BC, 0x0510}},
     {{BC, 0x0410}, {HL, 0x3FFF}, {F, 0x02}, {PC, 2}},
     {16},
     {},
     {{0x4000, 0x66}},
     1,
     {In(0x0410, 0x66)},
     0x66},
    {"OUTI",
     {0xED, 0xA3},
     {{BC, 0x0510}},
     {{BC, 0x0410}, {HL, 0x4001}, {F, 0x02}, {PC, 2}},
     {16},
     {{0x4000, 0x99}},
     {},
     1,
     {Out(0x0410, 0x99)}},
    {"OUTD",
     {0xED, 0xAB},
     {{BC, 0x0110}},
     {{BC, 0x0010}, {HL, 0x3FFF}, {F, 0x42}, {PC, 2}},
     {16},
     {{0x4000, 0x98}},
     {},
     1,
     {Out(0x0010, 0x98)}},
    {"INIR_TwoIterations",
     {0xED, 0xB2},
     {{BC, 0x0210}},
     {{BC, 0x0010}, {HL, 0x4002}, {F, 0x42}, {PC, 2}},
     {21, 16},
     {},
     {{0x4000, 0x44}, {0x4001, 0x44}},
     2,
     {In(0x0110, 0x44), In(0x0010, 0x44)},
     0x44},
    {"INDR_TwoIterations",
     {0xED, 0xBA},
     {{BC, 0x0210}},
     {{BC, 0x0010}, {HL, 0x3FFE}, {F, 0x42}, {PC, 2}},
     {21, 16},
     {},
     {{0x4000, 0x44}, {0x3FFF, 0x44}},
     2,
     {In(0x0110, 0x44), In(0x0010, 0x44)},
     0x44},
    {"OTIR_TwoIterations",
     {0xED, 0xB3},
     {{BC, 0x0210}},
     {{BC, 0x0010}, {HL, 0x4002}, {F, 0x42}, {PC, 2}},
     {21, 16},
     {{0x4000, 0x11}, {0x4001, 0x22}},
     {},
     2,
     {Out(0x0110, 0x11), Out(0x0010, 0x22)}},
    {"OTDR_TwoIterations",
     {0xED, 0xBB},
     {{BC, 0x0210}},
     {{BC, 0x0010}, {HL, 0x3FFE}, {F, 0x42}, {PC, 2}},
     {21, 16},
     {{0x4000, 0x11}, {0x3FFF, 0x22}},
     {},
     2,
     {Out(0x0110, 0x11), Out(0x0010, 0x22)}},
    {"OTIR_FirstIteration",
     {0xED, 0xB3},
     {{BC, 0x0210}, {F, 0xFF}},
     {{BC, 0x0110}, {HL, 0x4001}, {F, 0x02}, {PC, 0}},
     {21},
     {{0x4000, 0x11}},
     {},
     1,
     {Out(0x0110, 0x11)}},
};

// A repeat that loops costs 21 and sets PC back to 0, as LDIR_FirstIteration shows. BC 0 is not a
// stop: LDIR_FromZeroRepeats wraps it to 0xFFFF and repeats. CPIR_StopsOnMatch stops on the second
// byte 0x33 with BC 5 - 2 = 3, while CPIR_RunsOut ends at BC 0 with PC 2.
const ProgramCase kBlockCases[] = {
    {"LDIR_Three",
     {0xED, 0xB0},
     {{BC, 3}, {F, 0x2D}},
     {{BC, 0}, {HL, 0x4003}, {DE, 0x5003}, {F, 0x29}, {PC, 2}},
     {21, 21, 16},
     {{0x4000, 1}, {0x4001, 2}, {0x4002, 3}},
     {{0x5000, 1}, {0x5001, 2}, {0x5002, 3}},
     3},
    {"LDIR_FirstIteration",
     {0xED, 0xB0},
     {{BC, 3}, {F, 0}},
     {{BC, 2}, {HL, 0x4001}, {DE, 0x5001}, {F, 0x04}, {PC, 0}},
     {21},
     {{0x4000, 7}},
     {{0x5000, 7}}},
    {"LDIR_FromZeroRepeats",
     {0xED, 0xB0},
     {{BC, 0}, {F, 0}},
     {{BC, 0xFFFF}, {HL, 0x4001}, {DE, 0x5001}, {F, 0x04}, {PC, 0}},
     {21}},
    {"LDDR_Two",
     {0xED, 0xB8},
     {{BC, 2}, {HL, 0x4001}, {DE, 0x5001}, {F, 0xFF}},
     {{BC, 0}, {HL, 0x3FFF}, {DE, 0x4FFF}, {F, 0xE9}, {PC, 2}},
     {21, 16},
     {{0x4000, 0x0A}, {0x4001, 0x0B}},
     {{0x5000, 0x0A}, {0x5001, 0x0B}},
     2},
    {"CPIR_StopsOnMatch",
     {0xED, 0xB1},
     {{A, 0x33}, {BC, 5}, {F, 0}},
     {{BC, 3}, {HL, 0x4002}, {F, 0x46}, {PC, 2}},
     {21, 16},
     {{0x4000, 0x11}, {0x4001, 0x33}},
     {},
     2},
    {"CPIR_RunsOut",
     {0xED, 0xB1},
     {{A, 0x99}, {BC, 2}, {F, 0}},
     {{BC, 0}, {HL, 0x4002}, {F, 0x82}, {PC, 2}},
     {21, 16},
     {},
     {},
     2},
    {"CPDR_MatchFirst",
     {0xED, 0xB9},
     {{A, 0x00}, {BC, 3}, {F, 0x01}},
     {{BC, 2}, {HL, 0x3FFF}, {F, 0x47}, {PC, 2}},
     {16}},
};

// R: +1 per opcode fetch, +2 for every CB, ED, DD or FD instruction (DD CB d op included),
// nothing for accepting an interrupt. R starts at 0x7F.
const ProgramCase kRCases[] = {
    {"NOP", {0x00}, {}, {{PC, 1}, {R, 0x80}}, {4}},
    {"LD_A_n", {0x3E, 0x12}, {}, {{A, 0x12}, {PC, 2}, {R, 0x80}}, {7}},
    {"CB_Set", {0xCB, 0xC0}, {}, {{B, 0x01}, {PC, 2}, {R, 0x81}}, {8}},
    {"ED_LdIA", {0xED, 0x47}, {{A, 0x12}}, {{I, 0x12}, {PC, 2}, {R, 0x81}}, {9}},
    {"DD_LdIXnn", {0xDD, 0x21, 0x34, 0x12}, {}, {{IX, 0x1234}, {PC, 4}, {R, 0x81}}, {14}},
    {"DDCB_Set", {0xDD, 0xCB, 0x02, 0xC6}, {}, {{PC, 4}, {R, 0x81}}, {23}, {}, {{0x4002, 0x01}}},
    {"FDCB_Bit", {0xFD, 0xCB, 0x02, 0x46}, {{F, 0}}, {{F, 0x50}, {PC, 4}, {R, 0x81}}, {20}},
    {"EI_CountsNextFetch", {0xFB, 0x00}, {}, {{IFF1, 1}, {IFF2, 1}, {PC, 2}, {R, 0x81}}, {8}},
    {"LDIR_PerIteration",
     {0xED, 0xB0},
     {{BC, 2}, {F, 0}},
     {{BC, 1}, {HL, 0x4001}, {DE, 0x5001}, {F, 0x04}, {PC, 0}, {R, 0x81}},
     {21}},
    {"IM1_AcceptNotCounted",
     {0x00},
     {{IM, 1}, {IFF1, 1}, {IFF2, 1}},
     {{IFF1, 0}, {SP, 0x7FFE}, {PC, 0x38}, {R, 0x80}},
     {4},
     {},
     {{0x7FFE, 0x01}, {0x7FFF, 0x00}},
     1,
     {},
     0xFF,
     0xFF},
    {"IM0_LdBcNotCounted",
     {0x00, 0x34, 0x12},
     {{IFF1, 1}},
     {{IFF1, 0}, {BC, 0x1234}, {PC, 3}, {R, 0x80}},
     {4},
     {},
     {},
     1,
     {},
     0xFF,
     0x01},
    {"NMI_NotCounted",
     {0x00},
     {},
     {{SP, 0x7FFE}, {PC, 0x66}, {R, 0x80}},
     {4},
     {},
     {{0x7FFE, 0x01}, {0x7FFF, 0x00}},
     1,
     {},
     0xFF,
     kNmiRequest},
    {"LD_R_A_SetsAll32Bits",
     {0xED, 0x4F},
     {{A, 0x05}, {R, 0x12345678}},
     {{R, 0x05}, {RBit7, 0x05}, {PC, 2}},
     {9}},
    {"LD_R_A_ThenLD_A_R",
     {0xED, 0x4F, 0x00, 0x00, 0x00, 0xED, 0x5F},
     {{A, 0x80}, {F, 0}},
     {{A, 0x85}, {F, 0x80}, {R, 0x85}, {RBit7, 0x80}, {PC, 7}},
     {9, 4, 4, 4, 9},
     {},
     {},
     5},
    {"LD_A_R_Bit7FromRBit7",
     {0xED, 0x4F, 0x00, 0xED, 0x5F},
     {{A, 0x7F}, {F, 0}},
     {{A, 0x02}, {F, 0x00}, {R, 0x82}, {RBit7, 0x7F}, {PC, 5}},
     {9, 4, 9},
     {},
     {},
     3},
};

// Interrupt modes, exchanges, ED loads and address wrap.
const ProgramCase kMiscCases[] = {
    {"IM_46", {0xED, 0x46}, {{IM, 2}}, {{IM, 0}, {PC, 2}}, {8}},
    {"IM_4E", {0xED, 0x4E}, {{IM, 1}}, {{IM, 0}, {PC, 2}}, {8}},
    {"IM_66", {0xED, 0x66}, {{IM, 2}}, {{IM, 0}, {PC, 2}}, {8}},
    {"IM_6E", {0xED, 0x6E}, {{IM, 1}}, {{IM, 0}, {PC, 2}}, {8}},
    {"IM_56", {0xED, 0x56}, {}, {{IM, 1}, {PC, 2}}, {8}},
    {"IM_76_NotHalt", {0xED, 0x76}, {}, {{IM, 1}, {PC, 2}}, {8}},
    {"IM_5E", {0xED, 0x5E}, {}, {{IM, 2}, {PC, 2}}, {8}},
    {"IM_7E", {0xED, 0x7E}, {}, {{IM, 2}, {PC, 2}}, {8}},
    {"EXX",
     {0xD9},
     {{AF, 0x1234}, {BC, 1}, {DE, 2}, {HL, 3}, {AltBC, 4}, {AltDE, 5}, {AltHL, 6}, {AltAF, 7}},
     {{BC, 4}, {DE, 5}, {HL, 6}, {AltBC, 1}, {AltDE, 2}, {AltHL, 3}, {PC, 1}},
     {4}},
    {"LD_nnInd_BC",
     {0xED, 0x43, 0x00, 0x60},
     {{BC, 0x1234}},
     {{PC, 4}},
     {20},
     {},
     {{0x6000, 0x34}, {0x6001, 0x12}}},
    {"LD_SP_nnInd", {0xED, 0x7B, 0x00, 0x80}, {}, {{SP, 0x1000}, {PC, 4}}, {20}},
    {"PC_WrapsDuringFetch", {0x42}, {{PC, 0xFFFF}}, {{A, 0x42}, {PC, 1}}, {7}, {{0xFFFF, 0x3E}}},
};

// DD_DD_LdIX: the first DD costs 0 and adds 2 to R, and the second DD with 21 is the IX load at
// 14, so ticks are {0, 14} and R is 0x7F + 2 + 2 = 0x83. Displacements are signed and addresses
// wrap: FDCB_Set7 with IY 0x4001 and d 0xFF sets bit 7 at 0x4000, and LD_IXd_Wraps with IX 0xFFFF
// and d 1 reads 0x0000, the program's own DD, into A.
Z80_PROGRAM_SUITE(Prefix, kPrefixCases);
// All eight ED IM encodings are covered, including ED 76, which sets IM 1 and does not halt. EXX
// leaves AF and AltAF in place. PC_WrapsDuringFetch runs the byte at 0xFFFF, which takes its
// operand from 0x0000 (0x42), ending with A 0x42 and PC 1.
Z80_PROGRAM_SUITE(Misc, kMiscCases);
Z80_PROGRAM_SUITE(IndexCbNoOp, kIndexCbNoOpCases);
Z80_PROGRAM_SUITE(UndefinedEd, UndefinedEdCases());
Z80_PROGRAM_SUITE(Ports, kPortCases);
Z80_PROGRAM_SUITE(Block, kBlockCases);
// LD_R_A_ThenLD_A_R: LD R,A sets R to 0x80, three NOPs bring it to 0x83, and ED 5F adds 2 for
// 0x85, which A reads with bit 7 taken from RBit7 0x80. In LD_A_R_Bit7FromRBit7, R goes 0x7F to
// 0x82 while RBit7 0x7F has bit 7 clear, so A is 0x02. In the interrupt rows only the NOP counts,
// taking R from 0x7F to 0x80.
Z80_PROGRAM_SUITE(RCount, kRCases);

// The trap tests need no table; each runs once per path.
class Z80Trap : public testing::TestWithParam<TZ80Path> {};

// ED FE hands the register block to Patch once; the core then goes on with whatever Patch left
// there, here a new HL and PC.
TEST_P(Z80Trap, PatchChangesRegisters) {
    TZ80TestMachine m;
    m.Load(0x0000, {0xED, 0xFE});
    m.Mem[0x0010] = 0x7C; // LD A,H
    uint32_t pcSeen = 0;
    // The hook runs inside Step, so capturing pcSeen and the registers by reference stays valid
    // for its whole use.
    m.PatchHook = [&](z80regs* regs) {
        pcSeen = regs->PC;
        regs->HL = 0x1234;
        regs->PC = 0x0010;
    };
    Step(m, GetParam());
    auto patches = m.CallsOf(TZ80TestMachine::Op::Patch);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].value, 1) << "Patch gets the core's own register block";
    // When Patch runs, PC has already passed both trap bytes.
    EXPECT_EQ(pcSeen, 2u);
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{0, 4}));
    // After Patch the core runs from 0x0010: LD A,H copies 0x12 from the new HL and PC ends at
    // 0x0011, while the trap itself records 0 ticks ahead of the 4.
    EXPECT_EQ(Hex(m.Regs.AF >> 8), Hex(0x12));
    EXPECT_EQ(m.Regs.PC, 0x0011u);
}

TEST_P(Z80Trap, PatchWithoutChange) {
    TZ80TestMachine m;
    m.Load(0x0000, {0xED, 0xFE});
    // A non-default AF makes any change from the trap show up in the comparison below.
    m.Regs.AF = 0x12FF;
    z80regs before = m.Regs;
    Step(m, GetParam());
    EXPECT_EQ(m.CallsOf(TZ80TestMachine::Op::Patch).size(), 1u);
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{0, 4}));
    // With nothing changed, the step goes on past ED FE to the byte at 0x0002, so PC ends at 3.
    EXPECT_EQ(m.Regs.PC, 3u);
    EXPECT_EQ(m.Regs.AF, before.AF);
    EXPECT_EQ(m.Regs.SP, before.SP);
}

INSTANTIATE_TEST_SUITE_P(Z80, Z80Trap, kBothPaths, PathParamName);

// RETN copies IFF2 into IFF1, then calls OnRetn, then pops; RETI calls OnReti, then pops, and
// leaves IFF1 alone.
struct ReturnCase {
    // op is the byte after ED, iff1 and iff2 are the flags before the step, retn selects which
    // host call must appear, and iff1After is both the expected IFF1 after the step and the value
    // the host call must carry.
    const char* name;
    uint8_t op;
    uint32_t iff1, iff2;
    bool retn;
    uint32_t iff1After;
};

void PrintTo(const ReturnCase& c, std::ostream* os) {
    *os << c.name;
}

// RETI_7D starts with IFF1 1 and IFF2 0 and keeps IFF1 at 1, whereas in RETN_IFF2Clear IFF1
// follows IFF2 down to 0.
const ReturnCase kReturnCases[] = {
    {"RETN_45", 0x45, 0, 1, true, 1},        {"RETN_55", 0x55, 0, 1, true, 1},
    {"RETN_65", 0x65, 0, 1, true, 1},        {"RETN_75", 0x75, 0, 1, true, 1},
    {"RETN_IFF2Clear", 0x45, 1, 0, true, 0}, {"RETI_4D", 0x4D, 0, 1, false, 0},
    {"RETI_5D", 0x5D, 0, 1, false, 0},       {"RETI_6D", 0x6D, 0, 1, false, 0},
    {"RETI_7D", 0x7D, 1, 0, false, 1},
};

class Z80Return : public testing::TestWithParam<std::tuple<ReturnCase, TZ80Path>> {};

TEST_P(Z80Return, HostCallAndIff) {
    const auto& [c, path] = GetParam();
    TZ80TestMachine m;
    m.Load(0x0000, {0xED, c.op});
    m.Regs.SP = 0x8000;
    // The stack word 0x1000 is what each return pops into PC.
    m.Load(0x8000, {0x00, 0x10});
    m.Regs.IFF1 = c.iff1;
    m.Regs.IFF2 = c.iff2;
    Step(m, path);

    EXPECT_EQ(m.Regs.PC, 0x1000u);
    EXPECT_EQ(m.Regs.SP, 0x8002u);
    EXPECT_EQ(m.Regs.IFF1, c.iff1After);
    EXPECT_EQ(m.Regs.IFF2, c.iff2);
    using Op = TZ80TestMachine::Op;
    // mine must be called exactly once, and other must not be called at all.
    Op mine = c.retn ? Op::Retn : Op::Reti, other = c.retn ? Op::Reti : Op::Retn;
    EXPECT_TRUE(m.CallsOf(other).empty());
    // Returns the index of the first matching call, or Calls.size() when none matches, so the
    // assert below fails when the host was never called.
    auto at = [&](auto pred) {
        return std::find_if(m.Calls.begin(), m.Calls.end(), pred) - m.Calls.begin();
    };
    auto hostCall = at([&](const TZ80TestMachine::Call& x) { return x.op == mine; });
    // The first read of the stack's low byte marks the pop.
    auto pop =
        at([](const TZ80TestMachine::Call& x) { return x.op == Op::Read && x.address == 0x8000; });
    ASSERT_LT(hostCall, static_cast<long>(m.Calls.size())) << "host not told";
    EXPECT_EQ(m.CallsOf(mine).size(), 1u);
    EXPECT_LT(hostCall, pop) << "host call comes before the pop";
    // For RETN the host call already sees IFF1 copied from IFF2, so RETN_IFF2Clear expects 0 even
    // though IFF1 started at 1.
    EXPECT_EQ(m.Calls[hostCall].value, static_cast<int32_t>(c.iff1After))
        << "IFF1 at the time of the host call";
}

INSTANTIATE_TEST_SUITE_P(Z80, Z80Return,
                         testing::Combine(testing::ValuesIn(kReturnCases), kBothPaths),
                         CaseAndPathName<ReturnCase>);

} // namespace
