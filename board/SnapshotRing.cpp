#include "board/SnapshotRing.h"

#include <algorithm>
#include <cstring>

#include <zstd.h>

namespace {

// Fast: snapshots are taken while the machine runs.
constexpr int kCompressionLevel = 1;

size_t PageCount(size_t size) {
    return (size + TSnapshotRing::kPageSize - 1) / TSnapshotRing::kPageSize;
}

} // namespace

size_t TSnapshotRing::Cost(const TSnapshot& snapshot) {
    return snapshot.packed.size() + snapshot.pages.size() * sizeof(uint32_t);
}

bool TSnapshotRing::TakeIfDue(const TVELKBoard& board, const TPacedAudioOutput* output) {
    if (!snapshots.empty() && board.CyclesRun() < snapshots.back().cycle + interval) return false;
    Take(board, output);
    return true;
}

void TSnapshotRing::Take(const TVELKBoard& board, const TPacedAudioOutput* output) {
    scratch.clear();
    AppendBoardPayload(board, output, scratch);
    if (!snapshots.empty()) StoreDifference(snapshots.back(), newest, scratch);
    newest.swap(scratch);
    snapshots.push_back({board.CyclesRun(), newest.size(), {}, {}});
    while (snapshots.size() > 1 && (snapshots.size() > capacity || MemoryUsed() > budget))
        DropOldest();
}

void TSnapshotRing::StoreDifference(TSnapshot& snapshot, const std::vector<uint8_t>& bytes,
                                    const std::vector<uint8_t>& next) {
    snapshot.pages.clear();
    changed.clear();
    for (size_t page = 0; page < PageCount(bytes.size()); ++page) {
        const size_t start = page * kPageSize;
        const size_t length = std::min(kPageSize, bytes.size() - start);
        // Undo cuts or extends the bytes to this snapshot's size first: a page is the same when
        // the newer bytes hold it as it is.
        if (start + length <= next.size() &&
            std::memcmp(bytes.data() + start, next.data() + start, length) == 0)
            continue;
        snapshot.pages.push_back(static_cast<uint32_t>(page));
        changed.insert(changed.end(), bytes.begin() + static_cast<ptrdiff_t>(start),
                       bytes.begin() + static_cast<ptrdiff_t>(start + length));
    }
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
    scratch = {};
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
    return newest.capacity() + scratch.capacity() + changed.capacity() + packing.capacity() +
           packedBytes + snapshots.size() * sizeof(TSnapshot);
}
