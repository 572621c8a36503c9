// Rewinding: the snapshot ring gives back each machine state as it was taken, whatever was
// dropped or cut since, and the emulator's Rewind and Run Back put the machine back where the
// run had it.
#include "board/SnapshotRing.h"
#include "board/MachineState.h"
#include "tests/board/FakeHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct TRingRig : TEmulatorRig {
    TRingRig() : TEmulatorRig(kCountingRom) { Start(); }
    // Steps, then changes a page of main RAM of its own: each snapshot differs from the last
    // somewhere else too.
    void Advance(int steps, uint8_t mark) {
        for (int i = 0; i < steps; ++i)
            emulator->Step();
        board->MainRam()[0x10000 + mark * 4096] = mark;
    }
};

// Takes count snapshots, each after some running, and returns the states they were taken of.
std::vector<TSaveState> TakeSnapshots(TRingRig& rig, TSnapshotRing& ring, int count) {
    std::vector<TSaveState> taken;
    for (int i = 0; i < count; ++i) {
        rig.Advance(1 + i % 3, static_cast<uint8_t>(i + 1));
        ring.Take(*rig.board);
        taken.push_back(CaptureSaveState(*rig.board, nullptr));
    }
    return taken;
}

void ExpectReads(const TSnapshotRing& ring, const std::vector<TSaveState>& taken, size_t first) {
    ASSERT_EQ(ring.Count(), taken.size() - first);
    for (size_t i = 0; i < ring.Count(); ++i) {
        TSaveState state;
        ASSERT_TRUE(ring.Read(i, state)) << "snapshot " << i;
        EXPECT_TRUE(state.machine == taken[first + i].machine) << "snapshot " << i;
        EXPECT_EQ(ring.Cycle(i), taken[first + i].machine.board.cyclesRun);
    }
}

TEST(SnapshotRing, ReadsBackEveryStateAsTaken) {
    TRingRig rig;
    TSnapshotRing ring;
    ExpectReads(ring, TakeSnapshots(rig, ring, 8), 0);
}

TEST(SnapshotRing, DropsTheOldestBeyondItsCapacity) {
    TRingRig rig;
    TSnapshotRing ring;
    ring.capacity = 3;
    ExpectReads(ring, TakeSnapshots(rig, ring, 7), 4);
}

TEST(SnapshotRing, StaysWithinItsBudgetKeepingTheNewest) {
    TRingRig rig;
    TSnapshotRing ring;
    ring.budget = 1; // below one snapshot: only the newest stays
    ExpectReads(ring, TakeSnapshots(rig, ring, 4), 3);
}

TEST(SnapshotRing, GoesOnFromAKeptSnapshot) {
    TRingRig rig;
    TSnapshotRing ring;
    std::vector<TSaveState> taken = TakeSnapshots(rig, ring, 6);
    ring.Keep(2);
    taken.resize(2);
    ExpectReads(ring, taken, 0);
    // Another path from there.
    const std::vector<TSaveState> more = TakeSnapshots(rig, ring, 3);
    taken.insert(taken.end(), more.begin(), more.end());
    ExpectReads(ring, taken, 0);
}

TEST(SnapshotRing, OlderSnapshotsCostWhatChanged) {
    TRingRig rig;
    TSnapshotRing ring;
    TakeSnapshots(rig, ring, 20);
    // The newest whole (with the buffers it reuses), the others a few pages each.
    TSaveState state;
    ASSERT_TRUE(ring.Read(19, state));
    const size_t whole = SaveStatePayload(state).size();
    EXPECT_LT(ring.MemoryUsed(), 4 * whole);
    EXPECT_GT(ring.MemoryUsed(), whole);
}

TEST(SnapshotRing, TakesOneAnIntervalAfterTheLast) {
    TRingRig rig;
    TSnapshotRing ring;
    ring.interval = 1000000;
    EXPECT_TRUE(ring.TakeIfDue(*rig.board)); // the first at once
    rig.Advance(1, 1);                       // 302500 cycles
    EXPECT_FALSE(ring.TakeIfDue(*rig.board));
    rig.Advance(3, 2);
    EXPECT_TRUE(ring.TakeIfDue(*rig.board));
    EXPECT_EQ(ring.Count(), 2u);
}

// What the host does before each step: a slice of its own length and a debugger's write.
void RewindSession(TEmulatorRig& rig, int step) {
    rig.board->sliceCycles = TVELKBoard::kSliceCycles - step * 7919 % 100000;
    rig.emulator->WriteMemory(static_cast<uint16_t>(0x8000 + step % 4096),
                              static_cast<uint8_t>(step));
}

TMachineState Machine(const TVELKBoard& board) {
    TMachineState state = CaptureMachineState(board);
    state.cpu.cycleCount = state.cpu.cyclePeriod = 0; // set afresh by every step
    return state;
}

// Rewind goes back that much emulated time exactly: to the first instruction boundary at or
// after it, with the machine a fresh run with the same inputs has there.
TEST(EmulatorRewind, GoesBackToWhereAFreshRunWas) {
    TRingRig rig;
    EXPECT_FALSE(rig.emulator->Rewind(5)); // nothing recorded
    rig.emulator->SetRewindRecording(true);
    const int steps = 500;
    for (int step = 0; step < steps; ++step) {
        RewindSession(rig, step);
        rig.emulator->Step();
    }
    const uint64_t now = rig.board->CyclesRun();
    const uint64_t target = now - 2 * TSnapshotRing::kInterval;
    ASSERT_TRUE(rig.emulator->Rewind(2));
    const uint64_t landed = rig.board->CyclesRun();
    EXPECT_GE(landed, target);
    EXPECT_LT(landed, target + 12); // the longest instruction of the loop
    EXPECT_LT(rig.emulator->Snapshots().Cycle(rig.emulator->Snapshots().Count() - 1), landed);

    TRingRig fresh;
    fresh.board->PauseAtCycle(landed);
    for (int step = 0; step < steps && fresh.board->CyclesRun() < landed; ++step) {
        RewindSession(fresh, step);
        fresh.emulator->Step();
    }
    EXPECT_TRUE(Machine(*rig.board) == Machine(*fresh.board));

    // Further back than the history reaches: its oldest snapshot.
    ASSERT_TRUE(rig.emulator->Rewind(1000));
    EXPECT_EQ(rig.board->CyclesRun(), rig.emulator->Snapshots().Cycle(0));
    EXPECT_EQ(rig.emulator->Snapshots().Count(), 1u);
    // The machine runs on from there, and so does the recording.
    rig.Advance(100, 9);
    EXPECT_GT(rig.emulator->Snapshots().Count(), 1u);
    rig.emulator->SetRewindRecording(false);
    EXPECT_EQ(rig.emulator->Snapshots().Count(), 0u);
}

// Run Back lands after the last instruction before now that left the PC at the breakpoint;
// again, after the one before that; with no breakpoint, at the oldest snapshot.
TEST(EmulatorRewind, RunBackFindsTheLastBreakpointHit) {
    TRingRig rig;
    rig.emulator->SetRewindRecording(true);
    for (int step = 0; step < 150; ++step)
        rig.emulator->Step();
    const uint64_t now = rig.board->CyclesRun();
    BreakpointAddress = 0x0005; // the loop's jr: once a pass
    ASSERT_TRUE(rig.emulator->RunBack());
    const uint64_t hit = rig.board->CyclesRun();
    EXPECT_EQ(rig.board->Regs.PC, 0x0005u);
    EXPECT_LT(hit, now);
    EXPECT_GE(hit + 27, now); // a pass of the loop is 27 cycles
    ASSERT_TRUE(rig.emulator->RunBack());
    EXPECT_EQ(rig.board->Regs.PC, 0x0005u);
    EXPECT_EQ(rig.board->CyclesRun(), hit - 27);

    BreakpointAddress = kNoBreakpoint;
    ASSERT_TRUE(rig.emulator->RunBack());
    EXPECT_EQ(rig.board->CyclesRun(), rig.emulator->Snapshots().Cycle(0));
    EXPECT_TRUE(rig.dialogs.boxes.empty());
}

} // namespace

// The serial port bound to a host device after the last snapshot, and the host's bytes: a
// replay from that snapshot binds it and puts the bytes into its receive queue again, and the
// port stays bound as it is now.
TEST(EmulatorRewind, ReplaysTheSerialBindingAndTheHostBytes) {
    TRingRig rig;
    rig.emulator->SetRewindRecording(true);
    rig.Advance(3, 1);
    ASSERT_EQ(rig.emulator->Snapshots().Count(), 1u);
    Bytes hostGot;
    rig.emulator->BindSerial([&hostGot](uint8_t value) { hostGot.push_back(value); });
    const Bytes sent = {'a', 'b', 'c'};
    ASSERT_EQ(rig.emulator->SerialInput(sent.data(), sent.size()), sent.size());
    rig.Advance(2, 2);
    ASSERT_TRUE(rig.emulator->StepBack());
    const auto& rx = rig.board->serial->State().rxQueue;
    EXPECT_EQ(Bytes(rx.begin(), rx.end()), sent);
    EXPECT_TRUE(rig.emulator->SerialBound());
    rig.board->serial->TransmitByte('z');
    EXPECT_EQ(hostGot, Bytes{'z'});
}
