// The page rewriter leaves the new bytes in place and keeps exactly the old pages that differ:
// putting them back over the new bytes gives the old bytes again.
#include "base/PageRewriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kPage = 8;

Bytes Counting(size_t size, uint8_t from = 0) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(from + i);
    return bytes;
}

Bytes With(Bytes bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
}

TEST(PageRewriter, KeepsTheOldPagesThatDiffer) {
    const Bytes old = Counting(40); // five pages
    const struct {
        const char* name;
        Bytes next;
        std::vector<uint32_t> pages;
    } cases[] = {
        {"the same", old, {}},
        {"one byte in the third page", With(old, 17, 0xEE), {2}},
        {"the first and the last byte", With(With(old, 0, 0xEE), 39, 0xEE), {0, 4}},
        {"longer, the old bytes kept", Counting(53), {}},
        {"longer, a byte of the old last page", With(Counting(53), 35, 0xEE), {4}},
        {"shorter at a page's end", Counting(24), {3, 4}},
        {"shorter inside a page", Counting(21), {2, 3, 4}},
        {"empty", {}, {0, 1, 2, 3, 4}},
        {"all different", Counting(40, 100), {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written in pieces of several lengths, the first eight bytes as a number filled in late.
        Bytes bytes = old, kept;
        std::vector<uint32_t> pages;
        TPageRewriter rewriter(bytes, pages, kept, kPage);
        const bool late = c.next.size() >= 8;
        if (late) rewriter.Skip(8);
        for (size_t at = late ? 8 : 0, piece = 1; at < c.next.size();
             at += piece, piece = piece % 5 + 1) {
            const size_t end = std::min(c.next.size(), at + piece);
            if (piece == 1)
                rewriter.push_back(c.next[at]);
            else
                rewriter.insert(rewriter.end(), c.next.begin() + at, c.next.begin() + end);
        }
        if (late) rewriter.WriteAt(0, c.next.data(), 8);
        rewriter.Finish();
        EXPECT_EQ(bytes, c.next);
        std::vector<uint32_t> sorted = pages; // kept in the order they first differed
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, c.pages);
        // Back to the old bytes.
        bytes.resize(old.size());
        size_t from = 0;
        for (uint32_t page : pages) {
            const size_t length = std::min(kPage, old.size() - page * kPage);
            std::copy_n(kept.begin() + from, length, bytes.begin() + page * kPage);
            from += length;
        }
        EXPECT_EQ(from, kept.size());
        EXPECT_EQ(bytes, old);
    }
}

} // namespace
