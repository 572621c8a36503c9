// The CP/M machine the exercisers and the CPU benchmarks run on: the console BDOS calls, the end
// at 0x0000 and the cycle limit, through both host bindings of the core.
#include "tools/CpmMachine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// ld c,9 / ld de,0x0112 / call 5 / ld c,2 / ld e,'!' / call 5 / jp 0 / "hi$"
const std::vector<uint8_t> kHello = {0x0E, 0x09, 0x11, 0x12, 0x01, 0xCD, 0x05,
                                     0x00, 0x0E, 0x02, 0x1E, 0x21, 0xCD, 0x05,
                                     0x00, 0xC3, 0x00, 0x00, 'h',  'i',  '$'};
// jr $
const std::vector<uint8_t> kEndless = {0x18, 0xFE};

class CpmMachineTest : public testing::TestWithParam<bool> {
protected:
    std::unique_ptr<TCpmMachine> machine = std::make_unique<TCpmMachine>();
};

TEST_P(CpmMachineTest, PrintsThroughBdosAndEndsAtWarmBoot) {
    ASSERT_TRUE(machine->LoadProgram(kHello));
    machine->Run(1000000, GetParam());
    EXPECT_TRUE(machine->finished);
    EXPECT_EQ(machine->output, "hi!");
    // Each BDOS call: CALL 17, the trap ED FE 0, RET 10. Then JP 10 to 0x0000.
    EXPECT_EQ(machine->cyclesRun, 7u + 10 + 17 + 10 + 7 + 7 + 17 + 10 + 10);
}

TEST_P(CpmMachineTest, StopsAtTheCycleLimit) {
    ASSERT_TRUE(machine->LoadProgram(kEndless));
    machine->Run(3000000, GetParam());
    EXPECT_FALSE(machine->finished);
    EXPECT_GE(machine->cyclesRun, 3000000u);
    EXPECT_LT(machine->cyclesRun, 3000000u + machine->CyclePeriod + 12);
}

INSTANTIATE_TEST_SUITE_P(Bindings, CpmMachineTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Virtual" : "Direct"; });

TEST(CpmMachineBdos, ConsoleFunctionsFromAnotherCore) {
    auto machine = std::make_unique<TCpmMachine>();
    ASSERT_TRUE(machine->LoadProgram({}));
    // A string that runs over the top of memory and ends at 0x0001.
    machine->memory[0xFFFE] = 'o';
    machine->memory[0xFFFF] = 'k';
    machine->memory[0x0000] = ' ';
    machine->memory[0x0001] = '$';
    machine->Bdos(9, 0xFFFE);
    machine->Bdos(2, 0x1233); // '3' in the low byte
    machine->Bdos(1, 0x0041); // console input: nothing printed
    EXPECT_EQ(machine->output, "ok 3");
}

TEST(CpmMachineBdos, RefusesAProgramLargerThanTheTpa) {
    auto machine = std::make_unique<TCpmMachine>();
    EXPECT_FALSE(machine->LoadProgram(std::vector<uint8_t>(0x10000 - 0x100 + 1)));
    EXPECT_TRUE(machine->LoadProgram(std::vector<uint8_t>(0x10000 - 0x100)));
}

} // namespace
