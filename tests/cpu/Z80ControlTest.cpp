// The run loop (cycle budget, overshoot, HALT, the EI delay), interrupt entry in every mode and
// the NMI, the byte order of pushes and the reset state, on both run paths.
#include "tests/cpu/Z80TestMachine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace z80t;
using Op = TZ80TestMachine::Op;

class Z80RunLoop : public testing::TestWithParam<TZ80Path> {
protected:
    void Run() { RunSlice(m, GetParam()); }
    TZ80TestMachine m;
};

// The budget is tested after the instruction, so a slice entered with nothing left still runs
// one instruction, and the overshoot is carried into the next period.
TEST_P(Z80RunLoop, NegativeBudgetRunsOneInstruction) {
    m.CyclePeriod = 100;
    m.CycleCount = -5;
    Run();
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{4}));
    EXPECT_EQ(m.Regs.PC, 1u);
    EXPECT_EQ(m.CycleCount, -5 - 4 + 100);
}

TEST_P(Z80RunLoop, OvershootShortensNextSlice) {
    m.CyclePeriod = m.CycleCount = 10;
    Run(); // 4 + 4 + 4 = 12: two cycles over
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{4, 4, 4}));
    EXPECT_EQ(m.CycleCount, 8);
    Run(); // 8 left: two NOPs bring the count to exactly 0, which ends the slice
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{4, 4, 4, 4, 4}));
    EXPECT_EQ(m.Regs.PC, 5u);
    EXPECT_EQ(m.CycleCount, 10);
}

TEST_P(Z80RunLoop, SliceStopsWhereCountReachesZero) {
    m.Load(0x0000, {0x01, 0x00, 0x00, 0x00}); // LD BC,nn (10), NOP
    m.CyclePeriod = m.CycleCount = 10;
    Run();
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{10}));
    EXPECT_EQ(m.Regs.PC, 3u);
}

TEST_P(Z80RunLoop, HostEndsSliceFromTick) {
    m.CyclePeriod = m.CycleCount = 1000;
    m.TickHook = [](TZ80TestMachine& host) {
        if (host.Ticks().size() == 2) host.CycleCount = 0;
    };
    Run();
    EXPECT_EQ(m.Ticks().size(), 2u);
    EXPECT_EQ(m.Regs.PC, 2u);
    EXPECT_EQ(m.CycleCount, 1000);
}

// PollInterrupt is called only after a Tick that returned true, and then at once.
TEST_P(Z80RunLoop, PollsOnlyWhenTickSaysSo) {
    m.CyclePeriod = m.CycleCount = 12;
    m.TickHook = [](TZ80TestMachine& host) {
        if (host.Ticks().size() == 2) host.Raise(kNoInterrupt);
    };
    Run();
    std::vector<Op> order;
    for (const auto& call : m.Calls)
        if (call.op == Op::Tick || call.op == Op::Poll) order.push_back(call.op);
    EXPECT_TRUE(order == (std::vector<Op>{Op::Tick, Op::Tick, Op::Poll, Op::Tick}));
}

// HALT stays on itself and gives the whole rest of the slice to Tick; the next slice runs it
// again with one more fetch.
TEST_P(Z80RunLoop, HaltTakesRestOfSlice) {
    m.Load(0x0000, {0x76});
    m.Regs.R = 0x10;
    m.CyclePeriod = 500;
    m.CycleCount = 1004;
    Run();
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{1004}));
    EXPECT_EQ(m.Regs.PC, 0u);
    EXPECT_EQ(m.Regs.Halted, 1u);
    EXPECT_EQ(m.Regs.R, 0x11u);
    EXPECT_EQ(m.CycleCount, 500);
    Run();
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{1004, 500}));
    EXPECT_EQ(m.Regs.PC, 0u);
    EXPECT_EQ(m.Regs.Halted, 1u);
    EXPECT_EQ(m.Regs.R, 0x12u);
    EXPECT_EQ(m.CycleCount, 500);
}

TEST_P(Z80RunLoop, HaltAfterNop) {
    m.Load(0x0000, {0x00, 0x76});
    m.CyclePeriod = m.CycleCount = 1008;
    Run();
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{4, 1004}));
    EXPECT_EQ(m.Regs.PC, 1u);
}

// Over budget already: the HALT leaves the count as it is.
TEST_P(Z80RunLoop, HaltOverBudgetKeepsOvershoot) {
    m.Load(0x0000, {0x76});
    Step(m, GetParam());
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{4}));
    EXPECT_EQ(m.CycleCount, 2 - 4 + 2);
}

// EI with interrupts disabled runs the next instruction in the same loop iteration: one Tick
// for both, and no interrupt poll between them.
TEST_P(Z80RunLoop, EiRunsNextInstruction) {
    m.Load(0x0000, {0xFB, 0x00, 0x00});
    m.Regs.R = 0;
    Step(m, GetParam());
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{8}));
    EXPECT_EQ(m.Regs.PC, 2u);
    EXPECT_EQ(m.Regs.IFF1, 1u);
    EXPECT_EQ(m.Regs.IFF2, 1u);
    EXPECT_EQ(m.Regs.R, 2u);
}

TEST_P(Z80RunLoop, EiWithPendingInterruptTakesItAfterNextInstruction) {
    m.Load(0x0000, {0xFB, 0x00, 0x00});
    m.Regs.IM = 1;
    m.Raise(0xFF);
    Step(m, GetParam());
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{8}));
    EXPECT_EQ(m.Regs.PC, 0x38u);
    EXPECT_EQ(m.Regs.SP, 0xEFFEu);
    EXPECT_EQ(m.Mem[0xEFFE], 0x02) << "returns after the instruction that followed EI";
    EXPECT_EQ(m.Mem[0xEFFF], 0x00);
}

TEST_P(Z80RunLoop, EiEiSecondOnlySetsIff2) {
    m.Load(0x0000, {0xFB, 0xFB, 0x00});
    Step(m, GetParam());
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{8}));
    EXPECT_EQ(m.Regs.PC, 2u) << "the second EI does not pull the NOP in";
    Step(m, GetParam());
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{8, 4}));
    EXPECT_EQ(m.Regs.PC, 3u);
}

TEST_P(Z80RunLoop, EiWithIff1SetOnlySetsIff2) {
    m.Load(0x0000, {0xFB, 0x00});
    m.Regs.IFF1 = 1;
    m.Regs.IFF2 = 0;
    Step(m, GetParam());
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{4}));
    EXPECT_EQ(m.Regs.PC, 1u);
    EXPECT_EQ(m.Regs.IFF1, 1u);
    EXPECT_EQ(m.Regs.IFF2, 1u);
}

TEST_P(Z80RunLoop, EiHaltWithPendingInterruptReturnsAfterHalt) {
    m.Load(0x0000, {0xFB, 0x76, 0x00});
    m.Regs.IM = 1;
    m.Raise(0xFF);
    m.CyclePeriod = m.CycleCount = 100;
    Run();
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{100}));
    EXPECT_EQ(m.Regs.PC, 0x38u);
    EXPECT_EQ(m.Regs.Halted, 0u);
    EXPECT_EQ(m.Mem[0xEFFE], 0x02);
    EXPECT_EQ(m.Mem[0xEFFF], 0x00);
    EXPECT_EQ(m.CycleCount, 100 - 100 - 11 + 100);
}

TEST_P(Z80RunLoop, DiClearsBothFlipFlops) {
    m.Load(0x0000, {0xF3});
    m.Regs.IFF1 = m.Regs.IFF2 = 1;
    Step(m, GetParam());
    EXPECT_EQ(m.Regs.IFF1, 0u);
    EXPECT_EQ(m.Regs.IFF2, 0u);
}

// A repeating block instruction gives the interrupt a chance between its iterations; the
// return address is the instruction itself.
TEST_P(Z80RunLoop, InterruptBetweenBlockIterations) {
    m.Load(0x0100, {0xED, 0xB0});
    m.Regs.PC = 0x0100;
    m.Regs.HL = 0x4000;
    m.Regs.DE = 0x5000;
    m.Regs.BC = 3;
    m.Regs.IM = 1;
    m.Regs.IFF1 = m.Regs.IFF2 = 1;
    m.Raise(0xFF);
    Step(m, GetParam());
    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{21}));
    EXPECT_EQ(m.Regs.BC, 2u);
    EXPECT_EQ(m.Regs.PC, 0x38u);
    EXPECT_EQ(m.Mem[0xEFFE], 0x00);
    EXPECT_EQ(m.Mem[0xEFFF], 0x01);
}

// After a maskable interrupt IFF2 still holds 1, so LD A,I in the handler reports P/V = 1.
TEST_P(Z80RunLoop, LdAIInHandlerSeesIff2) {
    m.Regs.IM = 1;
    m.Regs.IFF1 = m.Regs.IFF2 = 1;
    m.Mem[0x0038] = 0xED;
    m.Mem[0x0039] = 0x57;
    m.Raise(0xFF);
    Step(m, GetParam());
    ASSERT_EQ(m.Regs.PC, 0x38u);
    Step(m, GetParam());
    EXPECT_EQ(m.Regs.IFF1, 0u);
    EXPECT_EQ(m.Regs.AF & 0x04, 0x04u);
}

// EX (SP),HL reads both stack bytes before it writes either.
TEST_P(Z80RunLoop, ExSpHlReadsBeforeWriting) {
    m.Load(0x0000, {0xE3});
    m.Load(0x8000, {0x78, 0x56});
    m.Regs.SP = 0x8000;
    m.Regs.HL = 0x1234;
    Step(m, GetParam());
    std::vector<std::pair<Op, uint32_t>> stack;
    for (const auto& call : m.Calls)
        if (call.address == 0x8000 || call.address == 0x8001)
            stack.push_back({call.op, call.address});
    std::vector<std::pair<Op, uint32_t>> want = {
        {Op::Read, 0x8000}, {Op::Read, 0x8001}, {Op::Write, 0x8000}, {Op::Write, 0x8001}};
    EXPECT_TRUE(stack == want);
    EXPECT_EQ(m.Regs.HL, 0x5678u);
    EXPECT_EQ(m.Mem[0x8000], 0x34);
    EXPECT_EQ(m.Mem[0x8001], 0x12);
}

INSTANTIATE_TEST_SUITE_P(Z80, Z80RunLoop, kBothPaths, PathParamName);

// Interrupt entry. The interrupted program is a NOP at 0x1000 (or a HALT at 0x1234 when the
// row starts halted), the stack at 0xF000. One single step runs the instruction, Tick reports
// its 4 cycles, and the request is taken; whatever the entry costs is charged afterwards, so
// the count ends at minus that cost.
struct InterruptCase {
    const char* name;
    int32_t request;
    std::vector<RegValue> init;
    std::vector<RegValue> expect;
    int pushed; // return address on the stack, -1 when nothing is pushed
    int32_t cost;
    std::vector<MemValue> memory = {};
};

void PrintTo(const InterruptCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<RegValue> kEnabled = {{IFF1, 1}, {IFF2, 1}};

std::vector<RegValue> With(std::vector<RegValue> a, std::vector<RegValue> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const InterruptCase kInterruptCases[] = {
    {"IM0_Call", 0xCD1234, kEnabled, {{PC, 0x1234}, {IFF1, 0}, {IFF2, 1}}, 0x1001, 0},
    {"IM0_Jump", 0xC35678, kEnabled, {{PC, 0x5678}, {IFF1, 0}}, -1, 0},
    {"IM0_LdBcFromProgram",
     0x01,
     kEnabled,
     {{PC, 0x1003}, {BC, 0x1234}, {IFF1, 0}},
     -1,
     10,
     {{0x1001, 0x34}, {0x1002, 0x12}}},
    {"IM0_Rst38", 0xFF, kEnabled, {{PC, 0x0038}, {IFF1, 0}}, 0x1001, 11},
    {"IM0_Rst08_OtherHighByte", 0xAB00CF, kEnabled, {{PC, 0x0008}}, 0x1001, 11},
    {"IM0_CallWhileHalted",
     0xCD2000,
     With(kEnabled, {{PC, 0x1234}}),
     {{PC, 0x2000}, {Halted, 0}},
     0x1235,
     0,
     {{0x1234, 0x76}}},
    {"IM1", 0x42, With(kEnabled, {{IM, 1}}), {{PC, 0x0038}, {IFF1, 0}, {IFF2, 1}}, 0x1001, 11},
    {"IM1_WhileHalted",
     0xFF,
     With(kEnabled, {{IM, 1}, {PC, 0x1234}}),
     {{PC, 0x0038}, {Halted, 0}},
     0x1235,
     11,
     {{0x1234, 0x76}}},
    {"IM2_OddVector",
     0x01,
     With(kEnabled, {{IM, 2}, {I, 0x80}}),
     {{PC, 0x5678}, {IFF1, 0}},
     0x1001,
     0,
     {{0x8000, 0x11}, {0x8001, 0x78}, {0x8002, 0x56}}},
    {"IM2_VectorWraps",
     0xFF,
     With(kEnabled, {{IM, 2}, {I, 0xFF}}),
     {{PC, 0x1234}},
     0x1001,
     0,
     {{0xFFFF, 0x34}, {0x0000, 0x12}}},
    {"IM2_WhileHalted",
     0x10,
     With(kEnabled, {{IM, 2}, {I, 0x80}, {PC, 0x1234}}),
     {{PC, 0x4321}, {Halted, 0}},
     0x1235,
     0,
     {{0x1234, 0x76}, {0x8010, 0x21}, {0x8011, 0x43}}},
    {"NMI_WhileDisabled",
     kNmiRequest,
     {{IFF1, 0}, {IFF2, 1}},
     {{PC, 0x0066}, {IFF1, 0}, {IFF2, 1}},
     0x1001,
     0},
    {"NMI_WhileEnabled",
     kNmiRequest,
     With(kEnabled, {{IM, 2}}),
     {{PC, 0x0066}, {IFF1, 0}, {IFF2, 1}},
     0x1001,
     0},
    {"NMI_KeepsIff2Clear",
     kNmiRequest,
     {{IFF1, 0}, {IFF2, 0}},
     {{PC, 0x0066}, {IFF2, 0}},
     0x1001,
     0},
    {"NMI_WhileHalted",
     kNmiRequest,
     {{PC, 0x1234}},
     {{PC, 0x0066}, {Halted, 0}},
     0x1235,
     0,
     {{0x1234, 0x76}}},
    {"Maskable_IgnoredWhileDisabled",
     0xFF,
     {{IM, 1}, {IFF1, 0}, {IFF2, 1}},
     {{PC, 0x1001}, {IFF1, 0}, {IFF2, 1}},
     -1,
     0},
    {"Maskable_IgnoredWhileHalted",
     0xFF,
     {{IM, 1}, {PC, 0x1234}},
     {{PC, 0x1234}, {Halted, 1}},
     -1,
     0,
     {{0x1234, 0x76}}},
    {"NothingToTake", kNoInterrupt, With(kEnabled, {{IM, 1}}), {{PC, 0x1001}, {IFF1, 1}}, -1, 0},
};

class Z80Interrupt : public testing::TestWithParam<std::tuple<InterruptCase, TZ80Path>> {};

TEST_P(Z80Interrupt, Entry) {
    const auto& [c, path] = GetParam();
    TZ80TestMachine m;
    m.Regs.PC = 0x1000;
    for (const RegValue& r : c.init)
        Set(m.Regs, r.reg, r.value);
    for (const MemValue& b : c.memory)
        m.Mem[b.address] = b.value;
    uint32_t r = m.Regs.R;
    m.Raise(c.request);
    Step(m, path);

    EXPECT_EQ(m.Ticks(), (std::vector<int32_t>{4})) << "entry cycles are not reported";
    EXPECT_EQ(m.CallsOf(Op::Poll).size(), 1u);
    EXPECT_EQ(m.CycleCount, -c.cost) << "cycles charged for the entry";
    EXPECT_EQ(m.Regs.R, r + 1) << "entry counts no fetch";
    ExpectRegs(m.Regs, c.expect);
    if (c.pushed < 0) {
        EXPECT_EQ(Hex(m.Regs.SP), Hex(0xF000));
        EXPECT_TRUE(m.CallsOf(Op::Write).empty());
    } else {
        EXPECT_EQ(Hex(m.Regs.SP), Hex(0xEFFE));
        EXPECT_EQ(Hex(m.Mem[0xEFFE] | m.Mem[0xEFFF] << 8), Hex(c.pushed));
    }
}

INSTANTIATE_TEST_SUITE_P(Z80, Z80Interrupt,
                         testing::Combine(testing::ValuesIn(kInterruptCases), kBothPaths),
                         CaseAndPathName<InterruptCase>);

// Pushes write the low byte at the new SP first, then the high byte at SP + 1 (wrapping); other
// 16-bit writes are low byte first as well.
struct WriteOrderCase {
    const char* name;
    std::vector<uint8_t> code;
    std::vector<RegValue> init;
    std::vector<MemValue> writes; // every memory write, in order
    int32_t request = kNoInterrupt;
};

void PrintTo(const WriteOrderCase& c, std::ostream* os) {
    *os << c.name;
}

const WriteOrderCase kWriteOrderCases[] = {
    {"PUSH_BC_SpWraps", {0xC5}, {{SP, 0x0001}, {BC, 0x1234}}, {{0xFFFF, 0x34}, {0x0000, 0x12}}},
    {"PUSH_AF", {0xF5}, {{SP, 0x8000}, {AF, 0xABCD}}, {{0x7FFE, 0xCD}, {0x7FFF, 0xAB}}},
    {"PUSH_IX", {0xDD, 0xE5}, {{SP, 0x8000}, {IX, 0x5678}}, {{0x7FFE, 0x78}, {0x7FFF, 0x56}}},
    {"CALL", {0xCD, 0x00, 0x40}, {{SP, 0x8000}}, {{0x7FFE, 0x03}, {0x7FFF, 0x00}}},
    {"RST_38", {0xFF}, {{SP, 0x8000}}, {{0x7FFE, 0x01}, {0x7FFF, 0x00}}},
    {"NMI", {0x00}, {{SP, 0x0001}}, {{0xFFFF, 0x01}, {0x0000, 0x00}}, kNmiRequest},
    {"IM2", {0x00}, {{SP, 0x8000}, {IM, 2}, {IFF1, 1}}, {{0x7FFE, 0x01}, {0x7FFF, 0x00}}, 0x00},
    {"LD_nn_HL", {0x22, 0x00, 0x50}, {{HL, 0x1234}}, {{0x5000, 0x34}, {0x5001, 0x12}}},
    {"LD_nn_SP", {0xED, 0x73, 0xFF, 0xFF}, {{SP, 0xBEEF}}, {{0xFFFF, 0xEF}, {0x0000, 0xBE}}},
    {"EX_SP_HL", {0xE3}, {{SP, 0x8000}, {HL, 0x1234}}, {{0x8000, 0x34}, {0x8001, 0x12}}},
};

class Z80WriteOrder : public testing::TestWithParam<std::tuple<WriteOrderCase, TZ80Path>> {};

TEST_P(Z80WriteOrder, LowByteFirst) {
    const auto& [c, path] = GetParam();
    TZ80TestMachine m;
    for (const RegValue& r : c.init)
        Set(m.Regs, r.reg, r.value);
    m.Load(0x0000, c.code);
    if (c.request != kNoInterrupt) m.Raise(c.request);
    Step(m, path);
    std::vector<TZ80TestMachine::Call> want;
    for (const MemValue& w : c.writes)
        want.push_back({Op::Write, w.address, w.value});
    std::vector<TZ80TestMachine::Call> got = m.CallsOf(Op::Write);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(Hex(got[i].address), Hex(want[i].address)) << "write " << i;
        EXPECT_EQ(Hex(got[i].value), Hex(want[i].value)) << "write " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Z80, Z80WriteOrder,
                         testing::Combine(testing::ValuesIn(kWriteOrderCases), kBothPaths),
                         CaseAndPathName<WriteOrderCase>);

// Construction and reset.
TEST(Z80Reset, ConstructorBudget) {
    TZ80TestMachine m;
    EXPECT_EQ(m.CyclePeriod, 50000);
    EXPECT_EQ(m.CycleCount, 50000);
}

TEST(Z80Reset, ClearsRegisters) {
    TZ80TestMachine m;
    for (int slot = AF; slot <= RBit7; ++slot)
        Set(m.Regs, static_cast<Reg>(slot), 0xFFFFFFFF);
    m.CyclePeriod = 1234;
    m.CycleCount = -7;
    m.Reset();
    for (int slot = AF; slot <= RBit7; ++slot) {
        Reg reg = static_cast<Reg>(slot);
        if (reg == A || reg == F || reg == B || reg == C || reg == D || reg == E || reg == H ||
            reg == L)
            continue;
        uint32_t want = reg == SP ? 0xF000 : 0;
        if (reg == R) {
            EXPECT_LE(m.Regs.R, 0x7FFFu);
        } else {
            EXPECT_EQ(Hex(Get(m.Regs, reg)), Hex(want)) << RegName(reg);
        }
    }
    EXPECT_EQ(m.CycleCount, 1234);
}

class Z80ResetRun : public testing::TestWithParam<TZ80Path> {};

TEST_P(Z80ResetRun, LdARIsSevenBits) {
    for (int i = 0; i < 64; ++i) {
        TZ80TestMachine m;
        m.Load(0x0000, {0xED, 0x5F});
        m.Reset();
        Step(m, GetParam());
        EXPECT_LE(m.Regs.AF >> 8, 0x7Fu);
        EXPECT_EQ(m.Regs.PC, 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Z80, Z80ResetRun, kBothPaths, PathParamName);

} // namespace
