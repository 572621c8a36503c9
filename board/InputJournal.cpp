/*
 * Stores the journal in three deques addressed by absolute index; first holds each front's index,
 * so a position keeps its meaning while the front is dropped or the back cut.
 */
#include "board/InputJournal.h"

#include <algorithm>

namespace {

// Removes the front of a deque up to the absolute index, the deque starting at first.
template <class T> void DropFront(std::deque<T>& items, uint64_t& first, uint64_t index) {
    // Clamped to the deque's size, and an index at or before first drops nothing. With first 10,
    // five items and index 13, three items go and first becomes 13.
    const uint64_t count = std::min<uint64_t>(index > first ? index - first : 0, items.size());
    items.erase(items.begin(), items.begin() + static_cast<ptrdiff_t>(count));
    first += count;
}

template <class T> void KeepFront(std::deque<T>& items, uint64_t first, uint64_t end) {
    // An end at or before first empties the deque; an end past its back leaves it whole.
    const uint64_t count = end > first ? end - first : 0;
    if (count < items.size()) items.resize(static_cast<size_t>(count));
}

} // namespace

void TInputJournal::Record(uint64_t cycle, TJournalInput input) {
    entries.push_back({cycle, std::move(input)});
}

TJournalPosition TInputJournal::End() const {
    return {first.entry + entries.size(), first.sound + sound.size(),
            first.pointer + pointer.size()};
}

TStepRecord* TInputJournal::LastStep() {
    return entries.empty() ? nullptr : std::get_if<TStepRecord>(&entries.back().input);
}

void TInputJournal::DropBefore(const TJournalPosition& position) {
    DropFront(entries, first.entry, position.entry);
    DropFront(sound, first.sound, position.sound);
    DropFront(pointer, first.pointer, position.pointer);
}

void TInputJournal::Truncate(const TJournalPosition& position) {
    KeepFront(entries, first.entry, position.entry);
    KeepFront(sound, first.sound, position.sound);
    KeepFront(pointer, first.pointer, position.pointer);
}

void TInputJournal::Clear() {
    // First moves to the old end rather than back to zero, so indices keep counting from the start
    // of recording.
    first = End();
    entries.clear();
    sound.clear();
    pointer.clear();
}
