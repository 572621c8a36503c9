// Tests of the interval timer: overflow intervals, reload from the seed, the interrupt flag and
// its log messages.
#include "devices/Velktimer.h"

#include "board/Diagnostics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The message the timer logs when an overflow raises the interrupt flag.
const char* const kElapsed = "Timer Elapsed, IRQ Set";

class TimerTest : public ::testing::Test {
protected:
    // Installs this fixture's monitor as the global DiagMonitor with the timer category on, so the
    // timer's messages become rows that Texts() can read.
    TimerTest() {
        monitor.SetCategoryEnabled(DiagTimer, true);
        DiagMonitor = &monitor;
    }
    // Clears the global pointer so nothing writes to this monitor after the fixture is destroyed.
    ~TimerTest() override { DiagMonitor = nullptr; }

    // Returns the logged texts in order and also checks that every row was filed under DiagTimer.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const TDiagRow& row : monitor.Rows()) {
            EXPECT_EQ(row.category, DiagTimer);
            texts.push_back(row.text);
        }
        return texts;
    }

    TDiagMonitor monitor;
    TVELKTimer timer;
};

// ---- Intervals ---------------------------------------------------------------------------------

struct IntervalCase {
    uint8_t seed;
    uint32_t interval;
};

class TimerIntervalTest : public TimerTest, public ::testing::WithParamInterface<IntervalCase> {};

// (256 - seed) x 256 cycles from the seed write to the overflow, whatever the step size.
TEST_P(TimerIntervalTest, OverflowsAfterTheSeedsInterval) {
    const IntervalCase& c = GetParam();
    for (uint32_t step : {1u, 4u, 23u, 256u, 1000u}) {
        timer.Reset();
        timer.SetSeed(c.seed);
        uint32_t spent = 0;
        // Advances in whole steps while a full step still ends before the interval, then advances
        // by the remainder. For seed 0xF0, interval 4096 and step 1000, that is four steps to
        // 4000, then 96.
        while (spent + step < c.interval) {
            ASSERT_FALSE(timer.Advance(step)) << "step " << step << " at " << spent;
            spent += step;
        }
        EXPECT_TRUE(timer.Advance(c.interval - spent)) << "step " << step;
        // After the overflow the counter holds the seed again and the prescaler is 0, so no cycles
        // carry into the next interval.
        EXPECT_EQ(timer.State().counter, c.seed);
        EXPECT_EQ(timer.State().prescaler, 0u);
    }
}

// Each interval is (256 - seed) * 256. For example, 0x80 gives 128 * 256 = 32768, and seed 0 gives
// the full 65536.
INSTANTIATE_TEST_SUITE_P(Timer, TimerIntervalTest,
                         ::testing::Values(IntervalCase{0x00, 65536}, IntervalCase{0x01, 65280},
                                           IntervalCase{0x80, 32768}, IntervalCase{0xF0, 4096},
                                           IntervalCase{0xFF, 256}));

TEST_F(TimerTest, ResetClearsTheFlagAndCountsAFullIntervalWithSeedZero) {
    timer.SetSeed(0xF0);
    timer.Advance(4096 + 1000);
    // The reset comes after an overflow has raised the flag, so it must lower the flag and restart
    // counting as if from seed 0.
    timer.Reset();
    EXPECT_FALSE(timer.IrqPending());
    EXPECT_FALSE(timer.Advance(65535));
    EXPECT_TRUE(timer.Advance(1));
}

TEST_F(TimerTest, SeedFFOverflowsEvery256CyclesAndReloads) {
    timer.SetSeed(0xFF);
    for (int round = 0; round < 3; ++round) {
        timer.ClearIrq();
        EXPECT_FALSE(timer.Advance(255)) << round;
        EXPECT_EQ(timer.State().counter, 0xFF);
        EXPECT_TRUE(timer.Advance(1)) << round;
        EXPECT_EQ(timer.State().counter, 0xFF);
    }
}

// One instruction of 600 cycles from 0xFE: 0xFF, then the overflow reloads 0x10; 88 cycles left.
TEST_F(TimerTest, LongAdvanceCountsEveryStep) {
    timer.SetSeed(0x10);
    // The 238 * 256 = 60928 cycles step the counter from 0x10 up to 0xFE with no overflow.
    ASSERT_FALSE(timer.Advance((0xFE - 0x10) * 256));
    ASSERT_EQ(timer.State().counter, 0xFE);
    // Drops the earlier rows, so only the messages from the 600-cycle advance are compared.
    monitor.Clear();
    EXPECT_TRUE(timer.Advance(600));
    EXPECT_EQ(timer.State().counter, 0x10);
    EXPECT_EQ(timer.State().prescaler, 88u);
    EXPECT_EQ(Texts(), std::vector<std::string>{kElapsed});
}

// Writing the seed restarts the interval: the cycles already counted are dropped.
TEST_F(TimerTest, SetSeedRestartsTheInterval) {
    timer.Advance(200);
    timer.SetSeed(0xFF);
    EXPECT_EQ(timer.State().prescaler, 0u);
    EXPECT_EQ(timer.State().counter, 0xFF);
    EXPECT_FALSE(timer.Advance(255));
    EXPECT_TRUE(timer.Advance(1));
}

// ---- Interrupt flag and messages ---------------------------------------------------------------

TEST_F(TimerTest, OverflowWhileFlagSetReloadsSilently) {
    timer.SetSeed(0xFF);
    monitor.Clear();
    // The second overflow still returns true but logs nothing while the flag is up, so only one
    // message is expected.
    EXPECT_TRUE(timer.Advance(256));
    EXPECT_TRUE(timer.Advance(256));
    EXPECT_TRUE(timer.IrqPending());
    EXPECT_EQ(timer.State().counter, 0xFF);
    EXPECT_EQ(Texts(), std::vector<std::string>{kElapsed});
}

// The flag stays down once cleared, the counter keeps running, and the next overflow raises it.
TEST_F(TimerTest, ClearIrqLowersTheFlagAndLetsTheCounterRun) {
    timer.SetSeed(0xFE);
    // From 0xFE, 512 cycles reach the overflow and 100 remain in the prescaler. The later 411
    // cycles then leave the timer one cycle short of the next 512.
    timer.Advance(512 + 100);
    ASSERT_TRUE(timer.IrqPending());
    timer.ClearIrq();
    EXPECT_FALSE(timer.IrqPending());
    EXPECT_EQ(timer.State().counter, 0xFE);
    EXPECT_EQ(timer.State().prescaler, 100u);
    EXPECT_FALSE(timer.Advance(411));
    EXPECT_TRUE(timer.Advance(1));
}

TEST_F(TimerTest, LogTexts) {
    timer.SetSeed(0xAB);
    timer.ClearIrq(); // logged although no interrupt is pending
    timer.SetSeed(0x0F);
    // 0xF1 * 256 cycles is exactly (256 - 0x0F) * 256, one full interval, so exactly one overflow
    // message is logged.
    timer.Advance(0xF1 * 256);
    timer.ClearIrq();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"New Seed Value: 0xAB", "IRQ Cleared",
                                                 "New Seed Value: 0x0F", kElapsed, "IRQ Cleared"}));
}

TEST_F(TimerTest, NothingIsLoggedWhileTheCategoryIsOff) {
    monitor.SetCategoryEnabled(DiagTimer, false);
    timer.SetSeed(0xFF);
    timer.Advance(256);
    timer.ClearIrq();
    EXPECT_TRUE(monitor.Rows().empty());
    // With no monitor installed at all, the timer still counts and overflows.
    DiagMonitor = nullptr;
    timer.SetSeed(0xFF);
    EXPECT_TRUE(timer.Advance(256));
}

} // namespace
