// Snapshots of the machine for rewinding: one every second of emulated time (interval), for the
// last minute (capacity), within a memory budget.
//
// A snapshot is the machine's save state payload (base/StateIO bytes of every section, the SD
// card as its written blocks; no sound output). The newest is kept whole; each older one is kept as
// the 4 KiB pages in which it differs from the next newer one, compressed together with zstd. Most
// of the machine's memory does not change in a second, so an older snapshot costs what changed.
// Reading snapshot k starts from the newest and puts back the pages of each older one down to k.
// Dropping the oldest costs nothing, as nothing depends on it. The owner takes snapshots between
// steps (TakeIfDue) and reads one back to put the machine where it was.
#pragma once

#include "board/SaveState.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

typedef struct ZSTD_CCtx_s ZSTD_CCtx; // zstd.h's compression context

class TSnapshotRing {
public:
    static constexpr uint64_t kInterval = 20166666; // a second of emulated time
    static constexpr size_t kCapacity = 60;
    static constexpr size_t kBudget = 64u << 20;
    static constexpr size_t kPageSize = 4096;

    // Takes a snapshot when none was taken yet or the newest is at least interval cycles old.
    bool TakeIfDue(const TVELKBoard& board);
    void Take(const TVELKBoard& board);

    size_t Count() const { return snapshots.size(); }
    // The cycle (of CyclesRun) at which snapshot index (0: the oldest) was taken.
    uint64_t Cycle(size_t index) const { return snapshots[index].cycle; }
    // The newest snapshot taken at or before cycle.
    std::optional<size_t> LatestAtOrBefore(uint64_t cycle) const;
    // The snapshot's state. False only if its bytes were damaged in memory.
    bool Read(size_t index, TSaveState& state) const;
    // Keeps the oldest count snapshots and forgets the rest: the run goes on from the newest
    // kept one on another path.
    void Keep(size_t count);
    void Clear();
    // Bytes held: the newest snapshot whole and the older ones' changed pages.
    size_t MemoryUsed() const;

    // Settings.
    uint64_t interval = kInterval;
    size_t capacity = kCapacity;
    size_t budget = kBudget;

private:
    struct TSnapshot {
        uint64_t cycle = 0;
        // Its payload's size, and where it differs from the next newer one: the page numbers and
        // those pages of its own, compressed (empty for the newest).
        size_t size = 0;
        std::vector<uint32_t> pages;
        std::vector<uint8_t> packed;
    };

    // Compresses the changed pages (changed) into the snapshot's record.
    void Pack(TSnapshot& snapshot);
    // Puts back the pages in which snapshot differs from the bytes of the next newer one.
    bool Undo(const TSnapshot& snapshot, std::vector<uint8_t>& bytes) const;
    void DropOldest();
    // What a snapshot's changed pages and their list hold.
    static size_t Cost(const TSnapshot& snapshot);

    std::deque<TSnapshot> snapshots;
    std::vector<uint8_t> newest;  // the newest snapshot's payload
    std::vector<uint8_t> changed; // the changed pages before compression
    std::vector<uint8_t> packing; // and after
    std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> compressor{nullptr, nullptr};
    size_t packedBytes = 0; // all snapshots' packed pages and page lists
};
