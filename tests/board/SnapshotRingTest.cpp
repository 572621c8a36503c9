// Rewinding: the snapshot ring gives back each machine state as it was taken, whatever was
// dropped or cut since, and the emulator's Rewind puts the machine back to one.
#include "board/SnapshotRing.h"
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
        ring.Take(*rig.board, nullptr);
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
    EXPECT_TRUE(ring.TakeIfDue(*rig.board, nullptr)); // the first at once
    rig.Advance(1, 1);                                // 302500 cycles
    EXPECT_FALSE(ring.TakeIfDue(*rig.board, nullptr));
    rig.Advance(3, 2);
    EXPECT_TRUE(ring.TakeIfDue(*rig.board, nullptr));
    EXPECT_EQ(ring.Count(), 2u);
}

TEST(EmulatorRewind, PutsBackTheSnapshotAtLeastThatOld) {
    TRingRig rig;
    EXPECT_FALSE(rig.emulator->Rewind(5)); // nothing recorded
    rig.emulator->SetRewindRecording(true);
    // Steps of 302500 cycles: a snapshot every 67 steps or so.
    std::vector<TMachineState> atSnapshot;
    for (int step = 0; step < 500; ++step) {
        const size_t before = rig.emulator->Snapshots().Count();
        rig.emulator->Step(); // the snapshot is taken at the end of the step
        if (rig.emulator->Snapshots().Count() != before)
            atSnapshot.push_back(CaptureMachineState(*rig.board));
        rig.board->MainRam()[0x10000 + step] = static_cast<uint8_t>(step);
    }
    ASSERT_GE(atSnapshot.size(), 6u);
    const TSnapshotRing& ring = rig.emulator->Snapshots();
    const size_t count = ring.Count();
    const uint64_t now = rig.board->CyclesRun();
    // Two seconds back: the newest snapshot taken two seconds ago or earlier.
    const size_t expected = *ring.LatestAtOrBefore(now - 2 * TSnapshotRing::kInterval);
    ASSERT_TRUE(rig.emulator->Rewind(2));
    EXPECT_TRUE(CaptureMachineState(*rig.board) == atSnapshot[expected]);
    EXPECT_EQ(ring.Count(), expected + 1);
    EXPECT_LT(expected + 1, count);
    // The machine runs on from there, and so does the recording.
    rig.Advance(100, 9);
    EXPECT_GT(ring.Count(), expected + 1);
    rig.emulator->SetRewindRecording(false);
    EXPECT_EQ(ring.Count(), 0u);
}

} // namespace
