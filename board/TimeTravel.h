// Going back in emulated time: snapshots of the machine every second for the last minute, the
// journal of everything that reached it from outside since the oldest, and a replay that puts
// back a snapshot and runs the journal from there to any instruction boundary.
//
// The machine is deterministic: its only randomness (R at a cold reset) is in its state, and the
// host's answers inside steps are in the journal. So a replay of the recorded steps and inputs
// from a snapshot goes instruction for instruction as the run did. A replay cuts the recorded
// steps where they were cut (TVELKBoard::PauseAtCycle at their recorded ends, a breakpoint's
// stop put back by hand), so it needs no breakpoint of its own, and one can be watched while it
// runs. Going to a cycle lands on the first instruction boundary at or after it, with the
// machine as the run had it there, and the journal and snapshots after it are forgotten: the
// run goes on from there on another path.
//
// The owner records (BeginStep/EndStep around each step, Record for each input between steps,
// and the host's answers through SoundAnswer/PointerAnswer), and while Replaying() keeps every
// side effect outside the machine back: no sound is pushed, no file written, no title shown.
#pragma once

#include "board/InputJournal.h"
#include "board/SaveState.h"
#include "board/SnapshotRing.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TAudioOutput;

class TTimeTravel {
public:
    // The image the SD card's writes apply to, for a card with this base size and hash; null
    // when there is none.
    using TSdBase =
        std::function<std::shared_ptr<const std::vector<uint8_t>>(uint64_t size, uint64_t hash)>;

    TTimeTravel(TVELKBoard& board, TSdBase sdBase);

    // ---- Recording --------------------------------------------------------------------------
    // Turning recording on starts an empty history (the first snapshot comes after the next
    // step); turning it off forgets it. While it records, the board runs every instruction on
    // its own (TVELKBoard::RunEveryInstruction): no status poll's rounds go by at once.
    void SetRecording(bool on);
    bool Recording() const { return recording; }
    bool Replaying() const { return replaying; }
    // Around each step of the board: BeginStep records how it is asked to run, EndStep where it
    // ended, and takes a snapshot when one is due. A step of a stopped board that changes
    // nothing is left out.
    void BeginStep();
    void EndStep();
    // An input that reached the machine now (between steps).
    void Record(TJournalInput input);
    // The history restarts here, with a snapshot of the machine as it is: after the machine was
    // replaced (a state loaded).
    void Restart();
    // The host's answers inside steps: while recording they are asked and kept, while replaying
    // they come from the journal.
    uint32_t SoundAnswer(TAudioOutput& output, int stream);
    void PointerAnswer(const std::function<void(int32_t&, int32_t&)>& reader, int32_t& x,
                       int32_t& y);

    // ---- Travelling -------------------------------------------------------------------------
    // Each puts the machine back and returns true, or returns false with the machine as it was
    // and a message in error (empty when there is simply nothing to go back to). The run state
    // the board was asked for stays as it was.
    // To the first instruction boundary at or after cycle (the oldest snapshot when cycle is
    // older).
    bool TravelTo(uint64_t cycle, std::string& error);
    // One instruction back.
    bool StepBack(std::string& error);
    // Back to the last instruction before now after which the PC was address (the oldest
    // snapshot when there is none). Addresses beyond 0xFFFF match nothing.
    bool RunBack(int32_t address, std::string& error);
    const TSnapshotRing& Snapshots() const { return snapshots; }

private:
    // Where a replay is: the journal position, and the step entry whose slice is still running
    // when the board stopped inside it.
    struct TCursor {
        TJournalPosition position;
        std::optional<uint64_t> step;
    };
    // A machine and where in the journal it was, to start replays from.
    struct TCheckpoint {
        TSaveState state;
        TCursor cursor;
        bool serialBound = false;
    };

    bool Start(size_t snapshot, std::string& error);
    bool Restore(const TCheckpoint& checkpoint, std::string& error);
    // The image the card's writes apply to, asked of the owner once for each base.
    std::shared_ptr<const std::vector<uint8_t>> SdBase(const TVELKSDCard::TState& card);
    void Capture(TCheckpoint& checkpoint) const;
    // Replays from the cursor to the first instruction boundary at or after target, or to the
    // end of the journal. False when the replay did not go as recorded.
    bool RunTo(uint64_t target);
    bool RunStep(const TStepRecord& record, uint64_t target);
    void Apply(const TJournalInput& input);
    // Replays from the newest snapshot at or before cycle (the oldest when none is).
    bool ReplayTo(uint64_t cycle, std::string& error);
    // The boundaries from the cursor up to now, each one instruction after the last.
    bool Boundaries(uint64_t now, std::vector<uint64_t>& found);
    // Makes the replayed place the present: the journal and snapshots after it are forgotten.
    void Arrive();
    void ForgetSearch() { search.reset(); }
    // Runs work with the board set up for replaying and puts its settings back afterwards; when
    // work fails the present machine is put back.
    bool Travel(const std::function<bool(std::string&)>& work, std::string& error);

    TVELKBoard& board;
    TSdBase sdBase;
    std::shared_ptr<const std::vector<uint8_t>> base;
    uint64_t baseSize = 0, baseHash = 0;
    bool recording = false;
    bool replaying = false;
    // The debugger's hooks as a travel found them: off during its replays, on again after.
    struct TAttachedDebugger {
        TDebugHooks* hooks = nullptr;
        bool watchMemory = false;
        bool watchPorts = false;
    } debugger;
    // BeginStep recorded the step that runs now (a stopped board's steps that change nothing
    // are not recorded).
    bool stepRecorded = false;
    TSnapshotRing snapshots;
    TInputJournal journal;
    // The journal position at each snapshot, and whether the serial port was bound to the host
    // then (the binding is no machine state), oldest first.
    struct TMark {
        TJournalPosition position;
        bool serialBound = false;
    };
    std::deque<TMark> marks;
    TMark Mark() const { return {journal.End(), board.serial->HostBound()}; }
    TCursor cursor;
    // The last Step Back's search: the machine at the first boundary it found, and every
    // boundary from there to where it started. Valid while nothing new was recorded.
    struct TSearch {
        TCheckpoint start;
        std::vector<uint64_t> boundaries;
    };
    std::optional<TSearch> search;
};
