// Tests of the pacing thread and of the hand-over queue it uses: steps run on the thread that
// services the queue, the sleep after a step, the pause handshake with a cold reset, termination
// and exceptions inside a step.
//
// Every wait is bounded: the queue is serviced a limited number of times, and a call that could
// deadlock runs under a watchdog that releases the queue after a generous bound, so that a
// deadlock ends as a failure instead of a hang.
#include "board/Cputhread.h"
#include "base/HostServices.h"
#include "board/Velkboard.h"
#include "tests/base/EditState.h"
#include "tests/board/FakeHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs work on the calling thread. If it has not returned after a generous bound, release() is
// called from a watchdog thread. False when the watchdog had to step in.
bool FinishesWithoutDeadlock(const std::function<void()>& work,
                             const std::function<void()>& release) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool released = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
            released = true;
            lock.unlock();
            release();
        }
    });
    work();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    return !released;
}

// Records on which thread each step refreshed the view; can throw from the refresh.
struct TRecordingDebugger : TFakeDebugger {
    TRecordingDebugger() { visible = true; }
    void RefreshView() override {
        std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
        if (throwing) throw std::runtime_error("the view failed");
    }
    size_t Refreshes() {
        std::lock_guard lock(mutex);
        return threads.size();
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard lock(mutex);
        return threads;
    }

    std::mutex mutex;
    std::vector<std::thread::id> threads;
    bool throwing = false;
};

// A clock whose tick count moves on by stepMs at every reading. It records the sleeps asked for
// by other threads than its creator's, and sleeps for real only as long as a yield.
class TSteppingClock : public TClock {
public:
    TSteppingClock(uint32_t start, uint32_t stepMs) : now(start), stepMs(stepMs) {}
    uint32_t TickCountMs() override { return now.fetch_add(stepMs); }
    void SleepMs(uint32_t ms) override {
        if (std::this_thread::get_id() != creator) {
            std::lock_guard lock(mutex);
            if (sleeps.size() < 64) sleeps.push_back(ms);
            if (ms != Z80Thread::kPausePollMs) ++periodSleeps;
        }
        std::this_thread::yield();
    }
    std::vector<uint32_t> Sleeps() {
        std::lock_guard lock(mutex);
        return sleeps;
    }
    // Sleeps other than the pause's polls, all of them.
    size_t PeriodSleeps() {
        std::lock_guard lock(mutex);
        return periodSleeps;
    }

private:
    std::atomic<uint32_t> now;
    const uint32_t stepMs;
    const std::thread::id creator = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<uint32_t> sleeps;
    size_t periodSleeps = 0;
};

// Notes whether the pacing thread was paused when the SD commit question came.
struct TPauseCheckingDialogs : TFakeDialogs {
    Answer AskYesNoCancel(const std::string& title, const std::string& text) override {
        pausedWhenAsked = emulator && *emulator && (*emulator)->CpuThread()->IsPaused();
        return TFakeDialogs::AskYesNoCancel(title, text);
    }
    const std::unique_ptr<TEmulator>* emulator = nullptr;
    bool pausedWhenAsked = false;
};

// A board with a TMainThreadQueue as its synchronizer, so that it runs its pacing thread; the
// test's thread is the main thread that services the queue.
class CpuThreadTest : public ::testing::Test {
protected:
    CpuThreadTest() {
        dir.Write("rom.bin", std::string(512, '\0')); // NOPs
        dir.Write("config.txt", "bootrom rom.bin\n");
        queue.onWorkPosted = [this] { ++posted; };
        dialogs.emulator = &emulator;
    }
    ~CpuThreadTest() override {
        queue.Close(); // whatever a failed test left waiting
        emulator.reset();
    }

    // With a timer, the steps run from it instead of the thread.
    void Start(TClock* clock = nullptr, bool running = false, TMainThreadTimer* timer = nullptr) {
        TEmulatorHost host;
        host.dialogs = &dialogs;
        host.debugger = &debugger;
        host.synchronizer = &queue;
        host.clock = clock;
        host.pacingTimer = timer;
        host.workDir = dir.path;
        emulator = std::make_unique<TEmulator>(host);
        board = &emulator->GetBoard();
        // Steps run on this thread only, so the state can be set before the first one.
        if (!running) EditState(*board, [&](TBoardState& s) { s.requestedState = RunStopped; });
    }

    // Services the queue until count steps have run in all, at most maxWaits times.
    bool ServiceUntil(size_t count, int maxWaits = 200) {
        for (int i = 0; i < maxWaits && debugger.Refreshes() < count; ++i)
            queue.WaitAndService(100);
        return debugger.Refreshes() >= count;
    }

    // Waits, boundedly and without servicing, until the thread has handed over a step that has
    // not run: it is then waiting inside Synchronize.
    bool WaitForWaitingStep() {
        for (int i = 0; i < 5000; ++i) {
            if (posted > debugger.Refreshes()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    TTempDir dir;
    TPauseCheckingDialogs dialogs;
    TRecordingDebugger debugger;
    TMainThreadQueue queue;
    std::atomic<size_t> posted{0};
    TFakeTimer timer; // for the emulators that are paced by a timer
    std::unique_ptr<TEmulator> emulator;
    TVELKBoard* board = nullptr;
};

TEST_F(CpuThreadTest, NoSynchronizerNoThread) {
    TEmulatorHost host;
    host.dialogs = &dialogs;
    host.workDir = dir.path;
    TEmulator plain(host);
    EXPECT_EQ(plain.CpuThread(), nullptr);
    Start();
    EXPECT_NE(emulator->CpuThread(), nullptr);
}

// The thread hands each step over; it runs on the thread that services the queue, and the CPU
// executes there.
TEST_F(CpuThreadTest, StepsRunOnTheServicingThread) {
    Start(nullptr, true);
    ASSERT_TRUE(ServiceUntil(3));
    for (std::thread::id id : debugger.Threads())
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_GE(board->State().cyclesRun, 3u * TVELKBoard::kSliceCycles);
}

struct SleepCase {
    const char* name;
    uint32_t start;
    uint32_t stepMs;
    uint32_t sleepMs;
};
void PrintTo(const SleepCase& c, std::ostream* os) {
    *os << c.name;
}

class CpuThreadSleepTest : public CpuThreadTest, public ::testing::WithParamInterface<SleepCase> {};

// After a step the thread sleeps for the rest of the 15 ms period, or 1 ms after a step of 15 ms
// or more; the elapsed time is measured across a wrap of the tick count too.
TEST_P(CpuThreadSleepTest, SleepsForTheRestOfThePeriod) {
    const SleepCase& c = GetParam();
    EXPECT_EQ(Z80Thread::SleepAfter(c.stepMs), c.sleepMs);
    TSteppingClock clock(c.start, c.stepMs);
    Start(&clock);
    ASSERT_TRUE(ServiceUntil(2)); // the second hand-over comes after the first sleep
    const std::vector<uint32_t> sleeps = clock.Sleeps();
    ASSERT_FALSE(sleeps.empty());
    EXPECT_EQ(sleeps[0], c.sleepMs);
    emulator.reset(); // before the clock goes
}

INSTANTIATE_TEST_SUITE_P(CpuThread, CpuThreadSleepTest,
                         ::testing::Values(SleepCase{"Instant", 0, 0, 15},
                                           SleepCase{"ThreeMs", 100, 3, 12},
                                           SleepCase{"FourteenMs", 100, 14, 1},
                                           SleepCase{"OnePeriod", 100, 15, 1},
                                           SleepCase{"TwentyMs", 100, 20, 1},
                                           SleepCase{"TickCountWraps", 0xFFFFFFFE, 3, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

// While paused the thread hands nothing over; resumed, it goes on.
TEST_F(CpuThreadTest, PauseHoldsTheThread) {
    Start();
    ASSERT_TRUE(ServiceUntil(1));
    emulator->CpuThread()->Pause(true);
    for (int i = 0; i < 1000 && !emulator->CpuThread()->IsPaused(); ++i) {
        queue.ServicePending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(emulator->CpuThread()->IsPaused());
    const size_t paused = debugger.Refreshes();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(queue.WaitAndService(20));
    EXPECT_EQ(debugger.Refreshes(), paused);
    emulator->CpuThread()->Pause(false);
    EXPECT_FALSE(emulator->CpuThread()->IsPaused());
    EXPECT_TRUE(ServiceUntil(paused + 2));
}

// The thread waits in Synchronize for a step that only this thread can run, while ColdReset waits
// here for the thread to acknowledge its pause: the reset must service the step.
TEST_F(CpuThreadTest, ColdResetWhileAStepWaits) {
    Start();
    ASSERT_TRUE(ServiceUntil(1));
    ASSERT_TRUE(WaitForWaitingStep());
    board->MainRam()[0x40000] = 0x5A;
    const size_t before = debugger.Refreshes();
    EXPECT_TRUE(FinishesWithoutDeadlock([&] { emulator->ColdReset(); }, [&] { queue.Close(); }))
        << "ColdReset deadlocked with the pacing thread";
    EXPECT_EQ(board->MainRam()[0x40000], 0);
    EXPECT_EQ(debugger.Refreshes(), before + 1) << "the waiting step ran during the reset";
    EXPECT_FALSE(emulator->CpuThread()->IsPaused());
    EXPECT_TRUE(ServiceUntil(before + 3)) << "the thread goes on after the reset";
}

// The reset holds the thread paused while it asks about the SD writes; cancelled there, it
// resumes the thread all the same.
TEST_F(CpuThreadTest, CancelledResetResumesTheThread) {
    dir.Write("config.txt", "bootrom rom.bin\nwriteenable\n");
    Start();
    EditState(*board->sdCard, [](TVELKSDCard::TState& s) { s.dirty = true; });
    dialogs.answer = THostDialogs::Answer::Cancel;
    ASSERT_TRUE(ServiceUntil(1));
    board->MainRam()[0x40000] = 0x5A;
    EXPECT_TRUE(FinishesWithoutDeadlock([&] { emulator->ColdReset(); }, [&] { queue.Close(); }));
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.pausedWhenAsked);
    EXPECT_EQ(board->MainRam()[0x40000], 0x5A);
    EXPECT_TRUE(ServiceUntil(debugger.Refreshes() + 2)) << "the thread goes on after the cancel";
}

// Shutdown terminates the thread while it waits in Synchronize, then writes the dumps.
TEST_F(CpuThreadTest, ShutdownWhileAStepWaits) {
    Start();
    ASSERT_TRUE(ServiceUntil(1));
    ASSERT_TRUE(WaitForWaitingStep());
    const size_t before = debugger.Refreshes();
    bool written = false;
    EXPECT_TRUE(
        FinishesWithoutDeadlock([&] { written = emulator->Shutdown(); }, [&] { queue.Close(); }))
        << "Shutdown deadlocked with the pacing thread";
    EXPECT_TRUE(written);
    EXPECT_EQ(emulator->CpuThread(), nullptr);
    EXPECT_LE(debugger.Refreshes(), before + 1);
    EXPECT_FALSE(queue.WaitAndService(20)) << "nothing is handed over after the end";
    EXPECT_EQ(dir.Read("main.ram").size(), TVELKBoard::kRamSize);
}

// A step that throws is abandoned; the thread goes on handing steps over.
TEST_F(CpuThreadTest, ExceptionInAStepDoesNotStopTheThread) {
    TScopedMonitor log;
    log.monitor.SetCategoryEnabled(DiagCPU, true);
    debugger.throwing = true;
    Start();
    int escaped = 0;
    for (int i = 0; i < 200 && debugger.Refreshes() < 3; ++i) {
        try {
            queue.WaitAndService(100);
        } catch (...) {
            ++escaped;
            break;
        }
    }
    EXPECT_EQ(escaped, 0) << "the exception reached the servicing thread";
    EXPECT_GE(debugger.Refreshes(), 3u);
    emulator.reset(); // no step runs while the log is read
    ASSERT_FALSE(log.monitor.Rows().empty()) << "the failed step was not logged";
    EXPECT_EQ(log.monitor.Rows().front().text, "A step of the emulation failed: the view failed");
}

// ---- Paced by a main-thread timer -----------------------------------------------------------

// Each timeout runs one step here and starts the timer for the rest of the period; nothing is
// handed over. A timeout whole periods late counts them as missed. A pause is acknowledged at
// once and holds the steps, polling at the pause's period; a cold reset goes through without a
// wait; the end stops the timer.
TEST_F(CpuThreadTest, TimerPacesTheStepsOnThisThread) {
    TSetClock clock(3); // a step takes 3 ms
    Start(&clock, false, &timer);
    ASSERT_TRUE(timer.active);
    EXPECT_EQ(timer.delay, 0u);
    auto fireAt = [&](uint32_t at) {
        clock.now = at;
        return timer.Fire();
    };
    for (uint32_t at : {100u, 115u, 130u}) {
        ASSERT_TRUE(fireAt(at));
        EXPECT_EQ(timer.delay, Z80Thread::kPeriodMs - 3);
    }
    EXPECT_EQ(debugger.Refreshes(), 3u);
    EXPECT_EQ(debugger.Threads().back(), std::this_thread::get_id());
    EXPECT_EQ(emulator->CpuThread()->MissedPeriods(), 0u);
    ASSERT_TRUE(fireAt(190)); // due at 145: three periods without a step
    EXPECT_EQ(emulator->CpuThread()->MissedPeriods(), 3u);
    EXPECT_EQ(timer.delay, 1u);

    emulator->CpuThread()->Pause(true);
    const bool pausedAtOnce = emulator->CpuThread()->IsPaused();
    if (!pausedAtOnce) emulator->CpuThread()->Pause(false); // the teardown would wait for it
    ASSERT_TRUE(pausedAtOnce);
    ASSERT_TRUE(fireAt(200));
    EXPECT_EQ(debugger.Refreshes(), 4u);
    EXPECT_EQ(timer.delay, Z80Thread::kPausePollMs);
    emulator->CpuThread()->Pause(false);
    EXPECT_FALSE(emulator->CpuThread()->IsPaused());
    ASSERT_TRUE(fireAt(300));
    EXPECT_EQ(debugger.Refreshes(), 5u);
    EXPECT_EQ(emulator->CpuThread()->MissedPeriods(), 3u) << "a pause misses nothing";

    board->MainRam()[0x40000] = 0x5A;
    EXPECT_TRUE(FinishesWithoutDeadlock([&] { emulator->ColdReset(); }, [&] { queue.Close(); }));
    EXPECT_EQ(board->MainRam()[0x40000], 0);
    ASSERT_TRUE(fireAt(315));
    EXPECT_EQ(debugger.Refreshes(), 6u);
    EXPECT_EQ(posted, 0u) << "a step was handed over";

    EXPECT_TRUE(emulator->Shutdown());
    EXPECT_FALSE(timer.active);
    EXPECT_FALSE(timer.Fire());
    EXPECT_EQ(debugger.Refreshes(), 6u);
}

// Unthrottled, a step that ran the CPU starts the timer for at once; a stopped machine keeps
// the period.
TEST_F(CpuThreadTest, TimerUnthrottledStepsFollowAtOnce) {
    for (bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        TSetClock clock(3);
        Start(&clock, running, &timer);
        emulator->CpuThread()->SetUnthrottled(true);
        clock.now = 100;
        ASSERT_TRUE(timer.Fire());
        clock.now = 115;
        ASSERT_TRUE(timer.Fire());
        EXPECT_EQ(timer.delay, running ? 0u : Z80Thread::kPeriodMs - 3);
        emulator.reset();
    }
}

// ---- The hand-over queue -------------------------------------------------------------------

class CpuThreadQueueTest : public ::testing::Test {
protected:
    // Calls Synchronize(work) on a new thread.
    std::future<void> Post(const std::function<void()>& work) {
        return std::async(std::launch::async, [this, work] { queue.Synchronize(work); });
    }
    // Waits for a hand-over, boundedly, servicing it; false when none came.
    bool ServiceOne() {
        for (int i = 0; i < 100; ++i)
            if (queue.WaitAndService(100)) return true;
        return false;
    }
    // Gets a worker that is stuck in Synchronize out, by running what it handed over.
    bool Returns(std::future<void>& worker) {
        for (int i = 0; i < 100; ++i) {
            if (worker.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready)
                return true;
        }
        queue.ServicePending();
        worker.wait();
        return false;
    }

    TMainThreadQueue queue;
};

TEST_F(CpuThreadQueueTest, NothingQueuedNothingRuns) {
    EXPECT_FALSE(queue.WaitAndService(0));
    queue.ServicePending();
}

// Work handed over runs on the servicing thread; Synchronize returns only after it has run.
TEST_F(CpuThreadQueueTest, WorkRunsOnTheServicingThread) {
    std::thread::id ranOn;
    std::atomic<bool> seenDone{false};
    bool ran = false;
    auto worker = std::async(std::launch::async, [&] {
        queue.Synchronize([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
        seenDone = ran;
    });
    EXPECT_TRUE(ServiceOne());
    EXPECT_TRUE(Returns(worker));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(seenDone);
}

// onWorkPosted runs on the worker's thread once the work is queued; ServicePending then runs it.
TEST_F(CpuThreadQueueTest, PostedWorkIsAnnouncedAndServiced) {
    std::promise<std::thread::id> announced;
    std::atomic<int> runs{0};
    queue.onWorkPosted = [&, first = true]() mutable {
        if (first) announced.set_value(std::this_thread::get_id());
        first = false;
    };
    std::thread::id workerId;
    auto worker = std::async(std::launch::async, [&] {
        workerId = std::this_thread::get_id();
        queue.Synchronize([&] { ++runs; });
    });
    auto announcement = announced.get_future();
    ASSERT_EQ(announcement.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const std::thread::id announcer = announcement.get();
    queue.ServicePending();
    EXPECT_TRUE(Returns(worker));
    EXPECT_EQ(announcer, workerId);
    EXPECT_EQ(runs, 1);
}

// Close lets a waiting worker go without running its work, and later hand-overs return at once.
TEST_F(CpuThreadQueueTest, CloseReleasesWaitingWorkers) {
    std::promise<void> announced;
    queue.onWorkPosted = [&, first = true]() mutable {
        if (first) announced.set_value();
        first = false;
    };
    std::atomic<int> runs{0};
    auto first = Post([&] { ++runs; });
    ASSERT_EQ(announced.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    queue.Close();
    EXPECT_TRUE(Returns(first));
    auto second = Post([&] { ++runs; });
    EXPECT_TRUE(Returns(second));
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(queue.WaitAndService(0));
}

} // namespace

// At full speed the thread hands the next step over as soon as the last one is done: no sleep
// between steps that run the CPU. A stopped machine, and full speed off again, keep the period.
TEST_F(CpuThreadTest, FullSpeedStepsWithoutSleeping) {
    TSteppingClock clock(100, 3);
    Start(&clock, true);
    ASSERT_TRUE(ServiceUntil(1));
    emulator->SetFullSpeed(true);
    EXPECT_TRUE(emulator->FullSpeed());
    size_t from = clock.PeriodSleeps();
    ASSERT_TRUE(ServiceUntil(debugger.Refreshes() + 5));
    EXPECT_EQ(clock.PeriodSleeps(), from);
    // A stopped machine is not stepped back to back.
    board->SetRunState(RunStopped);
    ASSERT_TRUE(ServiceUntil(debugger.Refreshes() + 2));
    from = clock.PeriodSleeps();
    ASSERT_TRUE(ServiceUntil(debugger.Refreshes() + 3));
    EXPECT_GE(clock.PeriodSleeps(), from + 2);
    board->SetRunState(RunRunning);
    emulator->SetFullSpeed(false);
    from = clock.PeriodSleeps();
    ASSERT_TRUE(ServiceUntil(debugger.Refreshes() + 3));
    EXPECT_GE(clock.PeriodSleeps(), from + 2);
    emulator.reset(); // before the clock goes
}
