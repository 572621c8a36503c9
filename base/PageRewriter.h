// Writes new bytes over old ones in place, page by page, keeping the old bytes of every page that
// changes: what a newer snapshot needs to turn back into the one before it, without writing the
// new bytes anywhere else first.
//
// It takes bytes the way a state writer appends them (push_back, insert at end(), Skip for a
// field filled in later with WriteAt). A write compares first and touches only bytes that
// differ; the first time a page differs, its old bytes are kept (in the order pages first
// differ). Bytes past the old end are written as they come. Finish ends the new bytes: old pages
// past the new end are kept too, and the bytes are cut to the new length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

class TPageRewriter {
public:
    struct TEnd {};

    // bytes holds the old bytes and receives the new; pages and oldPages receive the numbers and
    // old bytes of the pages that change.
    TPageRewriter(std::vector<uint8_t>& bytes, std::vector<uint32_t>& pages,
                  std::vector<uint8_t>& oldPages, size_t pageSize)
        : bytes(bytes), pages(pages), oldPages(oldPages), pageSize(pageSize), oldSize(bytes.size()),
          kept((oldSize + pageSize - 1) / pageSize, false) {}

    size_t size() const { return position; }
    TEnd end() const { return {}; }
    void push_back(uint8_t value) { Append(&value, 1); }
    template <class It> void insert(TEnd, It first, It last) {
        if constexpr (std::contiguous_iterator<It>) {
            const size_t count = static_cast<size_t>(last - first);
            if (count) Append(reinterpret_cast<const uint8_t*>(std::to_address(first)), count);
        } else {
            for (; first != last; ++first)
                push_back(static_cast<uint8_t>(*first));
        }
    }
    // Leaves count bytes to be written later (WriteAt).
    void Skip(size_t count) {
        position += count;
        if (bytes.size() < position) bytes.resize(position);
    }
    void WriteAt(size_t offset, const uint8_t* data, size_t count) {
        const size_t inOld = offset < oldSize ? std::min(count, oldSize - offset) : 0;
        if (inOld) Rewrite(offset, data, inOld);
        if (count > inOld) {
            if (bytes.size() < offset + count) bytes.resize(offset + count);
            std::memcpy(bytes.data() + offset + inOld, data + inOld, count - inOld);
        }
    }
    void Finish() {
        if (position < oldSize) {
            for (size_t page = position / pageSize; page < kept.size(); ++page)
                Keep(page);
        }
        bytes.resize(position);
    }

private:
    void Append(const uint8_t* data, size_t count) {
        WriteAt(position, data, count);
        position += count;
    }
    // Old bytes at offset, all of them before the old end.
    void Rewrite(size_t offset, const uint8_t* data, size_t count) {
        if (std::memcmp(bytes.data() + offset, data, count) == 0) return;
        const size_t end = offset + count;
        for (size_t at = offset; at < end;) {
            const size_t page = at / pageSize;
            const size_t stop = std::min(end, (page + 1) * pageSize);
            const uint8_t* from = data + (at - offset);
            if (std::memcmp(bytes.data() + at, from, stop - at) != 0) {
                Keep(page);
                std::memcpy(bytes.data() + at, from, stop - at);
            }
            at = stop;
        }
    }
    // Earlier writes into a page that was not kept yet changed nothing in it: it is still old.
    void Keep(size_t page) {
        if (kept[page]) return;
        kept[page] = true;
        pages.push_back(static_cast<uint32_t>(page));
        const size_t start = page * pageSize;
        const size_t length = std::min(pageSize, oldSize - start);
        oldPages.insert(oldPages.end(), bytes.begin() + static_cast<ptrdiff_t>(start),
                        bytes.begin() + static_cast<ptrdiff_t>(start + length));
    }

    std::vector<uint8_t>& bytes;
    std::vector<uint32_t>& pages;
    std::vector<uint8_t>& oldPages;
    const size_t pageSize;
    const size_t oldSize;
    std::vector<bool> kept;
    size_t position = 0;
};
