// The record of a run that replaying needs: every input that reached the machine from outside,
// with the cycle (of CyclesRun) at which it came, how each step ran, and the answers the host
// gave the machine inside steps.
//
// Entries are kept in the order they happened: steps and the inputs between them. A step
// records the run state and slice it was given and where it ended (its last cycle, and whether
// a breakpoint ended it), so a replay can cut it at the same place whatever ends steps there.
// The host's answers inside steps (how much sound each output stream still holds, where the
// host pointer is when the mouse resets) are kept apart, in the order they were asked. A
// position counts entries and answers from the start of recording; DropBefore forgets the
// oldest, Truncate the newest.
#pragma once

#include "board/Velkboard.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <variant>
#include <vector>

struct TStepRecord {
    TRunState requested = RunRunning; // the run state the step was asked for
    int32_t slice = 0;                // the board's slice length when it began
    uint64_t end = 0;                 // CyclesRun when it ended
    bool breakpoint = false;          // a breakpoint ended it
};
struct TKeyInput {
    uint16_t virtualKey = 0;
    int32_t modifiers = 0;
    bool press = false;
};
struct TMouseButtonInput {
    uint8_t button = 0;
    bool down = false;
};
struct TMouseMoveInput {
    int32_t x = 0, y = 0, wheel = 0;
};
struct TNmiInput {};
// A cold reset, with the images it read.
struct TColdResetInput {
    std::shared_ptr<const TBoardImages> images;
};
// The SD card's image was written back to its file: its writes since the load are its base now.
struct TSdCommitInput {};
// A file sent over the serial link: its contents and the name its header gives.
struct TSerialSendInput {
    std::shared_ptr<const std::vector<uint8_t>> data;
    std::string name;
};
// Bytes from the host device bound to the serial port, taken into its receive queue.
struct TSerialHostInput {
    std::vector<uint8_t> bytes;
};
// The serial port bound to the host device, or given back to the file transfer.
struct TSerialBindInput {
    bool bound = false;
};
// A debugger's or a loader's writes: bytes into the CPU's view from address on (wrapping at
// 64 KB), or every register.
struct TMemoryWriteInput {
    uint16_t address = 0;
    std::vector<uint8_t> bytes;
};
struct TRegistersInput {
    z80regs regs{};
};

using TJournalInput =
    std::variant<TStepRecord, TKeyInput, TMouseButtonInput, TMouseMoveInput, TNmiInput,
                 TColdResetInput, TSdCommitInput, TSerialSendInput, TSerialHostInput,
                 TSerialBindInput, TMemoryWriteInput, TRegistersInput>;

struct TJournalEntry {
    uint64_t cycle = 0; // CyclesRun when it came (when a step began)
    TJournalInput input;
};

// A place in the journal: the next entry, sound answer and pointer answer.
struct TJournalPosition {
    uint64_t entry = 0;
    uint64_t sound = 0;
    uint64_t pointer = 0;
    bool operator==(const TJournalPosition&) const = default;
};

struct TPointerAnswer {
    int32_t x = 0, y = 0;
};

class TInputJournal {
public:
    void Record(uint64_t cycle, TJournalInput input);
    void RecordSound(uint32_t queuedBytes) { sound.push_back(queuedBytes); }
    void RecordPointer(int32_t x, int32_t y) { pointer.push_back({x, y}); }

    TJournalPosition Begin() const { return first; }
    TJournalPosition End() const;
    // Whether index is inside the journal, and the entry or answer there.
    bool HasEntry(uint64_t index) const { return index >= first.entry && index < End().entry; }
    TJournalEntry& Entry(uint64_t index) { return entries[index - first.entry]; }
    const TJournalEntry& Entry(uint64_t index) const { return entries[index - first.entry]; }
    bool HasSound(uint64_t index) const { return index >= first.sound && index < End().sound; }
    uint32_t Sound(uint64_t index) const { return sound[index - first.sound]; }
    bool HasPointer(uint64_t index) const {
        return index >= first.pointer && index < End().pointer;
    }
    TPointerAnswer Pointer(uint64_t index) const { return pointer[index - first.pointer]; }
    // The step recorded last, or null when the newest entry is no step.
    TStepRecord* LastStep();

    // Forgets what came before position, or after it.
    void DropBefore(const TJournalPosition& position);
    void Truncate(const TJournalPosition& position);
    void Clear();

private:
    std::deque<TJournalEntry> entries;
    std::deque<uint32_t> sound;
    std::deque<TPointerAnswer> pointer;
    TJournalPosition first;
};
