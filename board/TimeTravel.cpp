/*
 * Records the emulated board's run and replays it so the machine can be put back at an earlier
 * instruction boundary. While recording, BeginStep/EndStep wrap each board step as a journal
 * entry, Record adds inputs between steps, and SoundAnswer/PointerAnswer log the host's answers;
 * EndStep also takes snapshots and keeps `marks` parallel to the snapshot ring. Each travel runs
 * through Travel, which saves the present, detaches the breakpoint, debugger and timeline, and
 * runs a work function with `replaying` set. That work restores a snapshot (Start/Restore) and
 * drives the journal forward with RunTo/RunStep. On failure the present is put back; on success
 * Arrive forgets the journal and snapshots after the new present.
 */
#include "board/TimeTravel.h"

#include "audio/AudioOutput.h"
#include "board/MachineState.h"

#include <algorithm>

namespace {

// Given when RunTo returns false or a replay lands on another cycle than the one it aimed at.
constexpr const char* kReplayDiverged =
    "The recorded run could not be replayed as it went: the machine was left as it was.";
// A Step Back looks this far back for instruction boundaries first, then four times as far.
constexpr uint64_t kFirstSearchWindow = 4096;

} // namespace

TTimeTravel::TTimeTravel(TVELKBoard& machine, TSdBase base)
    : board(machine), sdBase(std::move(base)) {}

// ---- Recording -----------------------------------------------------------------------------

void TTimeTravel::SetRecording(bool on) {
    recording = on;
    board.RunEveryInstruction(on);
    // Turning recording on and turning it off both drop the whole history; Restart calls this with
    // true to clear before taking its own snapshot.
    snapshots.Clear();
    journal.Clear();
    marks.clear();
    // Drops the cached SD base image, so the next SdBase asks the owner again.
    base.reset();
    ForgetSearch();
}

void TTimeTravel::BeginStep() {
    // Cleared first, so a skipped step never lets EndStep change the previous step's entry.
    stepRecorded = false;
    if (!recording || replaying) return;
    // A board that was stopped and stays stopped runs nothing, so there is nothing to replay.
    if (board.CurrentState() == RunStopped && board.RequestedState() == RunStopped) return;
    stepRecorded = true;
    // A new entry makes StepBack's cached boundaries stale.
    ForgetSearch();
    // The end is only a placeholder until EndStep fills it in; the breakpoint flag stays false
    // until then.
    journal.Record(board.CyclesRun(), TStepRecord{board.RequestedState(), board.sliceCycles,
                                                  board.CyclesRun(), false});
}

void TTimeTravel::EndStep() {
    if (!recording || replaying) return;
    // LastStep is used only when this step was recorded; otherwise the last step entry belongs to
    // an earlier step.
    TStepRecord* step = stepRecorded ? journal.LastStep() : nullptr;
    if (step) {
        step->end = board.CyclesRun();
        // Replays run with no breakpoint address, so RunStep uses this flag to put the stop back
        // by hand.
        step->breakpoint = board.RequestedState() == RunBreakpoint;
    }
    // The sound output is not in the snapshots: going back leaves it playing on.
    if (!snapshots.TakeIfDue(board)) return;
    // Entry k of `marks` belongs to snapshot k. When the ring drops its oldest snapshot to take a
    // new one, the count goes one above the ring's count, and the loop below pops the oldest mark.
    marks.push_back(Mark());
    // Snapshots past the ring's capacity or budget are gone, and with them the journal before
    // the oldest one left.
    while (marks.size() > snapshots.Count())
        marks.pop_front();
    // No replay can start before the oldest snapshot, so entries before its position are
    // unreachable.
    journal.DropBefore(marks.front().position);
}

void TTimeTravel::Record(TJournalInput input) {
    if (!recording || replaying) return;
    ForgetSearch();
    // Stamped with the current cycle; RunTo later applies it only when the board stands at exactly
    // that cycle.
    journal.Record(board.CyclesRun(), std::move(input));
}

void TTimeTravel::Restart() {
    if (!recording) return;
    SetRecording(true);
    // Taken at once rather than at the next due EndStep, so a travel is possible right away.
    snapshots.Take(board);
    marks.push_back(Mark());
}

uint32_t TTimeTravel::SoundAnswer(TAudioOutput& output, int stream) {
    if (replaying) {
        // Replayed answers are read by a running index in the order they were recorded; past the
        // last recorded answer the board gets 0.
        const uint64_t index = cursor.position.sound++;
        return journal.HasSound(index) ? journal.Sound(index) : 0;
    }
    const uint32_t answer = output.QueuedBytes(stream);
    if (recording) journal.RecordSound(answer);
    return answer;
}

void TTimeTravel::PointerAnswer(const std::function<void(int32_t&, int32_t&)>& reader, int32_t& x,
                                int32_t& y) {
    if (replaying) {
        const uint64_t index = cursor.position.pointer++;
        const TPointerAnswer answer =
            journal.HasPointer(index) ? journal.Pointer(index) : TPointerAnswer{};
        x = answer.x;
        y = answer.y;
        return;
    }
    // With no reader, x and y keep the caller's values, and those values are what gets recorded.
    if (reader) reader(x, y);
    if (recording) journal.RecordPointer(x, y);
}

// ---- Replaying -----------------------------------------------------------------------------

bool TTimeTravel::Start(size_t snapshot, std::string& error) {
    TCheckpoint start;
    if (!snapshots.Read(snapshot, start.state)) {
        error = kStateDamaged;
        return false;
    }
    // The cursor's step stays empty, because snapshots are taken only in EndStep, between steps.
    start.cursor.position = marks[snapshot].position;
    start.serialBound = marks[snapshot].serialBound;
    return Restore(start, error);
}

bool TTimeTravel::Restore(const TCheckpoint& checkpoint, std::string& error) {
    // Fetched before the state is applied, so the card's writes have their base image; null for a
    // card without an image.
    const auto image = SdBase(checkpoint.state.machine.sdCard);
    if (!ApplySaveState(board, nullptr, checkpoint.state, image.get(), error)) return false;
    // Set only after the state was applied, so a failed restore leaves the cursor as it was.
    cursor = checkpoint.cursor;
    // What the board writes during a replay goes nowhere.
    board.serial->SetHostSink(checkpoint.serialBound ? [](uint8_t) {}
                                                     : std::function<void(uint8_t)>{});
    return true;
}

std::shared_ptr<const std::vector<uint8_t>> TTimeTravel::SdBase(const TVELKSDCard::TState& card) {
    if (!card.hasImage) return nullptr;
    // Cached by size and hash. Replays from snapshots of the same card reuse one image and ask the
    // owner once.
    if (!base || baseSize != card.baseSize || baseHash != card.baseHash) {
        base = sdBase(card.baseSize, card.baseHash);
        baseSize = card.baseSize;
        baseHash = card.baseHash;
    }
    return base;
}

void TTimeTravel::Capture(TCheckpoint& checkpoint) const {
    CaptureSaveState(board, nullptr, checkpoint.state);
    checkpoint.cursor = cursor;
    // StepBack keeps this with the cursor, so a later Restore resumes the journal in the middle
    // instead of at a snapshot.
    checkpoint.serialBound = board.serial->HostBound();
}

bool TTimeTravel::RunTo(uint64_t target) {
    while (board.CyclesRun() < target) {
        // RunStep paused inside this step earlier; it goes on without putting back the slice and
        // run state again.
        if (cursor.step) {
            // A step the last replay stopped inside goes on.
            if (!RunStep(std::get<TStepRecord>(journal.Entry(*cursor.step).input), target))
                return false;
            continue;
        }
        // The end of the journal is the present; the result is true even when the board is still
        // short of target.
        if (!journal.HasEntry(cursor.position.entry)) return true; // the present
        const TJournalEntry& entry = journal.Entry(cursor.position.entry);
        // An entry must meet the board at its recorded cycle; any other cycle means the replay
        // went another way.
        if (entry.cycle != board.CyclesRun()) return false;
        // The position moves past the entry before the step runs. If the step pauses, cursor.step
        // alone holds its index.
        const uint64_t index = cursor.position.entry++;
        if (const auto* step = std::get_if<TStepRecord>(&entry.input)) {
            // The slice and run state are put back as BeginStep saw them, so the step runs the
            // same instructions.
            board.sliceCycles = step->slice;
            if (board.RequestedState() != step->requested) board.SetRunState(step->requested);
            cursor.step = index;
            if (!RunStep(*step, target)) return false;
        } else {
            Apply(entry.input);
        }
    }
    return true;
}

// Runs the recorded step on, ended where it ended or at target, whichever comes first.
bool TTimeTravel::RunStep(const TStepRecord& record, uint64_t target) {
    const uint64_t start = board.CyclesRun();
    // Pauses at whichever comes first. For example, with target 1000 and end 1200 the board stops
    // at the first boundary at or after 1000.
    board.PauseAtCycle(std::min(target, record.end));
    board.Step();
    // Cleared so that later steps are not paused.
    board.PauseAtCycle(TVELKBoard::kNoPause);
    // Stopped inside it, at target; a step that runs nothing cannot reach its end.
    if (board.CyclesRun() < record.end) return board.CyclesRun() > start;
    cursor.step.reset();
    // Running past the recorded end means the run diverged.
    if (board.CyclesRun() != record.end) return false;
    if (record.breakpoint) board.StopAtBreakpoint();
    return true;
}

// Puts back an input between steps, as the live board received it; step records are handled by
// RunTo and never reach here.
void TTimeTravel::Apply(const TJournalInput& input) {
    if (const auto* key = std::get_if<TKeyInput>(&input)) {
        if (key->press)
            board.KeyPress(key->virtualKey, key->modifiers);
        else
            board.KeyRelease(key->virtualKey, key->modifiers);
    } else if (const auto* button = std::get_if<TMouseButtonInput>(&input)) {
        if (button->down)
            board.MouseButtonDown(button->button);
        else
            board.MouseButtonUp(button->button);
    } else if (const auto* move = std::get_if<TMouseMoveInput>(&input)) {
        board.MouseMove(move->x, move->y, move->wheel);
    } else if (std::holds_alternative<TNmiInput>(input)) {
        board.RequestNmi();
    } else if (const auto* reset = std::get_if<TColdResetInput>(&input)) {
        board.ColdReset(*reset->images);
    } else if (std::holds_alternative<TSdCommitInput>(input)) {
        board.sdCard->MarkCommitted();
    } else if (const auto* send = std::get_if<TSerialSendInput>(&input)) {
        board.serial->SendData(*send->data, send->name);
        board.ScheduleDeviceCheck();
    } else if (const auto* host = std::get_if<TSerialHostInput>(&input)) {
        board.serial->ReceiveFromHost(host->bytes.data(), host->bytes.size());
    } else if (const auto* bind = std::get_if<TSerialBindInput>(&input)) {
        // What the board writes during a replay goes nowhere.
        if (bind->bound)
            board.serial->BindHost([](uint8_t) {});
        else
            board.serial->UnbindHost();
    } else if (const auto* write = std::get_if<TMemoryWriteInput>(&input)) {
        WriteBytes(board, write->address, write->bytes);
    } else if (const auto* registers = std::get_if<TRegistersInput>(&input)) {
        board.Regs = registers->regs;
    }
}

bool TTimeTravel::ReplayTo(uint64_t cycle, std::string& error) {
    // When no snapshot is at or before cycle, the oldest one is used; RunTo then lands on the
    // first boundary at or after cycle.
    const size_t snapshot = snapshots.LatestAtOrBefore(cycle).value_or(0);
    if (!Start(snapshot, error)) return false;
    if (!RunTo(cycle)) {
        error = kReplayDiverged;
        return false;
    }
    return true;
}

bool TTimeTravel::Boundaries(uint64_t now, std::vector<uint64_t>& found) {
    found.clear();
    found.push_back(board.CyclesRun());
    while (board.CyclesRun() < now) {
        // Aiming one cycle ahead runs exactly one instruction. For example, from 100 with
        // instructions of 4 and 7 cycles, `found` becomes [100, 104, 111].
        if (!RunTo(board.CyclesRun() + 1)) return false;
        found.push_back(board.CyclesRun());
    }
    // True only when the last boundary found is now itself; StepBack takes the one before it.
    return board.CyclesRun() == now;
}

void TTimeTravel::Arrive() {
    const uint64_t now = board.CyclesRun();
    // A step stopped inside ends here on this path.
    if (cursor.step) {
        TStepRecord& cut = std::get<TStepRecord>(journal.Entry(*cursor.step).input);
        // The step that was stopped inside now ends here and has no breakpoint stop, so later
        // replays end it at the same place.
        cut.end = now;
        cut.breakpoint = false;
        cursor.step.reset();
    }
    journal.Truncate(cursor.position);
    // Keeps snapshots up to the newest at or before now. For example, with now between snapshots 3
    // and 4, four are kept (0 to 3).
    const size_t keep = snapshots.LatestAtOrBefore(now).value_or(0) + 1;
    snapshots.Keep(keep);
    while (marks.size() > snapshots.Count())
        marks.pop_back();
}

bool TTimeTravel::Travel(const std::function<bool(std::string&)>& work, std::string& error) {
    error.clear();
    // Returns false with an empty error, because there is nothing to go back to.
    if (!recording || snapshots.Count() == 0) return false;
    // The present machine, whole, to put back if the travel fails.
    const TMachineState present = CaptureMachineState(board);
    const TCursor presentCursor = cursor;
    const int32_t breakpoint = BreakpointAddress;
    const int32_t slice = board.sliceCycles;
    const TRunState requested = board.RequestedState();
    // The port stays bound to the host device as it is now, wherever the machine goes.
    const std::function<void(uint8_t)> serialSink = board.serial->HostSink();
    // The global breakpoint is turned off so replays do not stop at it; it comes back after the
    // work.
    BreakpointAddress = kNoBreakpoint;
    // A debugger's stops are the recorded ones during the replays.
    TDebugHooks* const hooks = board.DebugHooks();
    debugger = {hooks, board.WatchesMemory(), board.WatchesPorts()};
    board.AttachDebugger(nullptr, false, false);
    // A timeline records the present only: the replays run without it, and it starts a new
    // frame afterwards.
    TFrameTimeline* const timeline = board.Timeline();
    board.AttachTimeline(nullptr);
    replaying = true;
    bool done = work(error);
    replaying = false;
    // Clears any noting that work left on when it failed partway.
    board.NoteBreakpoints(std::nullopt);
    BreakpointAddress = breakpoint;
    if (debugger.hooks) debugger.hooks->SetReplaying(false);
    board.AttachDebugger(debugger.hooks, debugger.watchMemory, debugger.watchPorts);
    debugger = {};
    board.sliceCycles = slice;
    // Put back after Restore replaced the sink.
    board.serial->SetHostSink(serialSink);
    if (!done) {
        // The journal and snapshots are still whole here, because Arrive runs only on success.
        RestoreMachineState(board, present);
        cursor = presentCursor;
    }
    board.AttachTimeline(timeline);
    if (!done) return false;
    Arrive();
    // A replay may leave the board asking for a breakpoint stop or a halt; the present's request
    // is put back.
    if (board.RequestedState() != requested) board.SetRunState(requested);
    return true;
}

// ---- Travelling ----------------------------------------------------------------------------

bool TTimeTravel::TravelTo(uint64_t cycle, std::string& error) {
    ForgetSearch();
    const uint64_t now = board.CyclesRun();
    // Clamped to now: a travel never goes forward.
    return Travel([&](std::string& why) { return ReplayTo(std::min(cycle, now), why); }, error);
}

bool TTimeTravel::StepBack(std::string& error) {
    const uint64_t now = board.CyclesRun();
    return Travel(
        [&](std::string& why) {
            // The last search knows the boundaries before now when it began before them.
            if (search && search->boundaries.front() < now &&
                std::find(search->boundaries.begin(), search->boundaries.end(), now) !=
                    search->boundaries.end()) {
                // Now is found among the cached boundaries, and the one before it is taken. With
                // [100, 104, 111] and now 111 the target is 104; at 100 the condition fails and a
                // new search runs.
                const uint64_t target = *std::prev(
                    std::lower_bound(search->boundaries.begin(), search->boundaries.end(), now));
                if (!Restore(search->start, why)) return false;
                if (RunTo(target) && board.CyclesRun() == target) return true;
                why = kReplayDiverged;
                return false;
            }
            const uint64_t oldest = snapshots.Cycle(0);
            if (now <= oldest) return false; // nothing older
            for (uint64_t window = kFirstSearchWindow;; window *= 4) {
                // The window grows from 4096 by four each round and is capped at the oldest
                // snapshot. For example, with now 10000 and oldest 0, the first from is 5904.
                const uint64_t from = now - std::min(window, now - oldest);
                if (!ReplayTo(from, why)) return false;
                // A single instruction spans the whole window; if the window already reaches the
                // oldest snapshot, no earlier boundary exists.
                if (board.CyclesRun() >= now) {
                    if (from == oldest) return false; // no instruction between
                    continue;
                }
                TSearch found;
                Capture(found.start);
                if (!Boundaries(now, found.boundaries)) {
                    why = kReplayDiverged;
                    return false;
                }
                // The boundary one instruction before now.
                const uint64_t target = found.boundaries[found.boundaries.size() - 2];
                if (!Restore(found.start, why)) return false;
                if (!RunTo(target) || board.CyclesRun() != target) {
                    why = kReplayDiverged;
                    return false;
                }
                // Kept for the next Step Back until anything new is recorded.
                search = std::move(found);
                return true;
            }
        },
        error);
}

bool TTimeTravel::RunBack(int32_t address, std::string& error) {
    ForgetSearch();
    const uint64_t now = board.CyclesRun();
    return Travel(
        [&](std::string& why) {
            std::optional<uint64_t> hit;
            // With an address out of range and no debugger, `hit` stays empty and the travel goes
            // to the oldest snapshot.
            if ((address >= 0 && address <= 0xFFFF) || debugger.hooks) {
                // Each second from the newest back, until one holds a hit: the breakpoint, or
                // where the debugger would have stopped.
                BreakpointAddress = address;
                if (debugger.hooks) {
                    debugger.hooks->SetReplaying(true);
                    board.AttachDebugger(debugger.hooks, debugger.watchMemory, debugger.watchPorts);
                }
                // k counts down from the newest snapshot at or before now. Each interval runs from
                // snapshot k to the next snapshot's cycle, or to now for the last, and the loop
                // stops at the first interval with a hit.
                for (size_t k = snapshots.LatestAtOrBefore(now).value_or(0) + 1; k-- > 0 && !hit;) {
                    const uint64_t end = k + 1 < snapshots.Count() ? snapshots.Cycle(k + 1) : now;
                    if (!Start(k, why)) return false;
                    // HitBreakpoint notes the cycle instead of stopping, and each later hit
                    // overwrites it, so the last hit before now wins.
                    board.NoteBreakpoints(now);
                    if (!RunTo(end)) {
                        why = kReplayDiverged;
                        return false;
                    }
                    hit = board.NotedBreakpoint();
                }
                BreakpointAddress = kNoBreakpoint;
                board.NoteBreakpoints(std::nullopt);
                board.AttachDebugger(nullptr, false, false);
                if (debugger.hooks) debugger.hooks->SetReplaying(false);
            }
            if (!ReplayTo(hit.value_or(snapshots.Cycle(0)), why)) return false;
            // The replay must land on the noted cycle itself.
            if (hit && board.CyclesRun() != *hit) {
                why = kReplayDiverged;
                return false;
            }
            return true;
        },
        error);
}
