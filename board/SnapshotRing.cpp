/*
 * Keeps rewind snapshots as one whole newest payload plus, for each older snapshot, the compressed
 * old contents of the pages in which it differs from the next newer one. Take rewrites the newest
 * payload in place through a page rewriter, which gathers changed pages into changed and their
 * numbers into the previous snapshot's list; Pack then compresses them. Read copies the newest
 * payload and undoes records from newest to oldest down to the wanted index. packedBytes must be
 * adjusted whenever a record is added, emptied or dropped.
 */
#include "board/SnapshotRing.h"

#include "base/PageRewriter.h"

#include <algorithm>
#include <cstring>

#include <zstd.h>

namespace {

// Fast: snapshots are taken while the machine runs.
constexpr int kCompressionLevel = 1;

} // namespace

// Counts the compressed bytes and 4 bytes per listed page, not the vectors' capacities.
size_t TSnapshotRing::Cost(const TSnapshot& snapshot) {
    return snapshot.packed.size() + snapshot.pages.size() * sizeof(uint32_t);
}

bool TSnapshotRing::TakeIfDue(const TVELKBoard& board) {
    // With the default interval and the newest snapshot at cycle 100, the next one is due from
    // cycle 20166766.
    if (!snapshots.empty() && board.CyclesRun() < snapshots.back().cycle + interval) return false;
    Take(board);
    return true;
}

// The new payload is written over the newest one in place: only the pages that change are
// written, and their old bytes become the newest one's record of how it differs.
void TSnapshotRing::Take(const TVELKBoard& board) {
    // The first snapshot has no predecessor to diff against, so its payload is written whole.
    if (snapshots.empty()) {
        newest.clear();
        AppendBoardPayload(board, nullptr, newest);
    } else {
        TSnapshot& previous = snapshots.back();
        // The previous snapshot's record is rebuilt here as its difference from the payload about
        // to become newest.
        previous.pages.clear();
        changed.clear();
        TPageRewriter rewriter(newest, previous.pages, changed, kPageSize);
        RewriteBoardPayload(board, rewriter);
        Pack(previous);
    }
    snapshots.push_back({board.CyclesRun(), newest.size(), {}, {}});
    // At least one snapshot stays even over budget, since the newest payload is the base all
    // others are read from.
    while (snapshots.size() > 1 && (snapshots.size() > capacity || MemoryUsed() > budget))
        DropOldest();
}

void TSnapshotRing::Pack(TSnapshot& snapshot) {
    // The context is made once and reused; if it cannot be made, the plain one-shot call
    // compresses instead.
    if (!compressor) compressor = {ZSTD_createCCtx(), ZSTD_freeCCtx};
    const size_t bound = ZSTD_compressBound(changed.size());
    if (packing.size() < bound) packing.resize(bound);
    const size_t packed = compressor
                              ? ZSTD_compressCCtx(compressor.get(), packing.data(), bound,
                                                  changed.data(), changed.size(), kCompressionLevel)
                              : ZSTD_compress(packing.data(), bound, changed.data(), changed.size(),
                                              kCompressionLevel);
    if (ZSTD_isError(packed))
        snapshot.packed.clear();
    else
        snapshot.packed.assign(packing.begin(), packing.begin() + static_cast<ptrdiff_t>(packed));
    snapshot.pages.shrink_to_fit();
    packedBytes += Cost(snapshot);
}

bool TSnapshotRing::Undo(const TSnapshot& snapshot, std::vector<uint8_t>& bytes) const {
    bytes.resize(snapshot.size);
    // The newest snapshot has no record; resizing alone gives it its own length.
    if (snapshot.pages.empty()) return true;
    const unsigned long long size =
        ZSTD_getFrameContentSize(snapshot.packed.data(), snapshot.packed.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN) return false;
    std::vector<uint8_t> pages(static_cast<size_t>(size));
    const size_t got =
        ZSTD_decompress(pages.data(), pages.size(), snapshot.packed.data(), snapshot.packed.size());
    if (ZSTD_isError(got) || got != pages.size()) return false;
    size_t at = 0;
    for (uint32_t page : snapshot.pages) {
        const size_t start = size_t{page} * kPageSize;
        // Each listed page must lie inside the payload, and the last may be short. The loop must
        // consume exactly the decompressed bytes.
        if (start >= bytes.size()) return false;
        const size_t length = std::min(kPageSize, bytes.size() - start);
        if (at + length > pages.size()) return false;
        std::memcpy(bytes.data() + start, pages.data() + at, length);
        at += length;
    }
    return at == pages.size();
}

std::optional<size_t> TSnapshotRing::LatestAtOrBefore(uint64_t cycle) const {
    for (size_t i = snapshots.size(); i-- > 0;)
        if (snapshots[i].cycle <= cycle) return i;
    return std::nullopt;
}

bool TSnapshotRing::Read(size_t index, TSaveState& state) const {
    if (index >= snapshots.size()) return false;
    std::vector<uint8_t> bytes = newest;
    // Undoes records from the second-newest down to index, each turning bytes into the next older
    // payload.
    for (size_t i = snapshots.size() - 1; i-- > index;)
        if (!Undo(snapshots[i], bytes)) return false;
    std::string error;
    return ReadSaveStatePayload(bytes, state, error);
}

void TSnapshotRing::Keep(size_t count) {
    if (count >= snapshots.size()) return;
    if (count == 0) {
        Clear();
        return;
    }
    // Turns newest back into snapshot count - 1's payload, drops the newer ones, and empties the
    // kept one's record, since it is now the newest.
    for (size_t i = snapshots.size() - 1; i-- > count - 1;)
        Undo(snapshots[i], newest);
    while (snapshots.size() > count) {
        const TSnapshot& gone = snapshots.back();
        packedBytes -= Cost(gone);
        snapshots.pop_back();
    }
    TSnapshot& last = snapshots.back();
    packedBytes -= Cost(last);
    last.pages = {};
    last.packed = {};
}

void TSnapshotRing::Clear() {
    snapshots.clear();
    newest = {};
    changed = {};
    packing = {};
    packedBytes = 0;
}

void TSnapshotRing::DropOldest() {
    const TSnapshot& gone = snapshots.front();
    packedBytes -= Cost(gone);
    snapshots.pop_front();
}

size_t TSnapshotRing::MemoryUsed() const {
    return newest.capacity() + changed.capacity() + packing.capacity() + packedBytes +
           snapshots.size() * sizeof(TSnapshot);
}
