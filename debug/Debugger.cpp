// The debugger engine: breakpoints, watchpoints, interrupt stops, Step Out, Run to Cursor,
// the trace and symbols, on the board's debug hooks.
#include "debug/Debugger.h"

#include "base/AtomicFile.h"
#include "base/Utils.h"
#include "board/Velkboard.h"

#include <algorithm>

namespace {

bool IsReturnOpcode(const std::array<uint8_t, 4>& bytes) {
    const uint8_t op = bytes[0];
    if (op == 0xC9 || (op & 0xC7) == 0xC0) return true; // RET, RET cc
    return op == 0xED && (bytes[1] & 0xC7) == 0x45;     // RETN, RETI and their copies
}

const char* WatchAccessName(bool write) {
    return write ? "write" : "read";
}

} // namespace

TDebugger::TDebugger(TVELKBoard& machine) : board(machine) {}

TDebugger::~TDebugger() {
    if (board.DebugHooks() == this) board.AttachDebugger(nullptr, false, false);
}

// ---- Breakpoints -------------------------------------------------------------------------------

std::optional<int> TDebugger::AddBreakpoint(uint16_t address, const std::string& condition,
                                            uint32_t hitCount, std::string& error) {
    TBreakpoint breakpoint;
    breakpoint.address = address;
    breakpoint.hitCount = hitCount;
    // A condition of only spaces and tabs counts as none, so the breakpoint fires on every visit.
    // A condition that fails to parse returns nullopt with the parser's error and uses up no id.
    if (condition.find_first_not_of(" \t") != std::string::npos) {
        breakpoint.compiled = TExpression::Parse(condition, &symbols, error);
        if (!breakpoint.compiled) return std::nullopt;
        breakpoint.condition = condition;
    }
    // Breakpoints and watchpoints take their ids from the same nextId counter.
    breakpoint.id = nextId++;
    breakpoints.push_back(std::move(breakpoint));
    // The map must be rebuilt after every change to the list so that CheckBreakpoints' quick bit
    // test stays in step with it.
    RebuildBreakpointMap();
    return breakpoints.back().id;
}

bool TDebugger::RemoveBreakpoint(int id) {
    auto it = std::find_if(breakpoints.begin(), breakpoints.end(),
                           [id](const TBreakpoint& b) { return b.id == id; });
    if (it == breakpoints.end()) return false;
    breakpoints.erase(it);
    RebuildBreakpointMap();
    return true;
}

bool TDebugger::EnableBreakpoint(int id, bool enabled) {
    for (TBreakpoint& b : breakpoints) {
        if (b.id != id) continue;
        b.enabled = enabled;
        RebuildBreakpointMap();
        return true;
    }
    return false;
}

// The map holds one bit per address, set when any enabled breakpoint sits there. Two breakpoints
// at one address share a bit, so removing one leaves the bit set for the other.
void TDebugger::RebuildBreakpointMap() {
    breakpointMap.reset();
    for (const TBreakpoint& b : breakpoints)
        if (b.enabled) breakpointMap.set(b.address);
    // UpdateHooks reads breakpointMap.any(), so the map must be complete before it runs.
    UpdateHooks();
}

// ---- Watchpoints -------------------------------------------------------------------------------

std::optional<int> TDebugger::AddWatchpoint(TWatchSpace space, uint32_t first, uint32_t last,
                                            bool read, bool write, std::string& error) {
    // The highest address allowed in each space: RAM is bounded by the board's RAM size, ports by
    // the low byte, and the remaining space by the 16-bit CPU address range.
    const uint32_t limit = space == TWatchSpace::Ram    ? TVELKBoard::kRamSize - 1
                           : space == TWatchSpace::Port ? 0xFF
                                                        : 0xFFFF;
    if (!read && !write) {
        error = "A watchpoint watches reads, writes or both.";
        return std::nullopt;
    }
    // For example, a port watch of $80-$1FF fails because $1FF exceeds $FF. A first address
    // greater than the last also fails, so an empty range is never stored.
    if (first > last || last > limit) {
        error = FormatText("The range $%x-$%x is not within $0-$%x.", first, last, limit);
        return std::nullopt;
    }
    TWatchpoint watch;
    watch.id = nextId++;
    watch.space = space;
    watch.first = first;
    watch.last = last;
    watch.read = read;
    watch.write = write;
    // Watchpoints have no map; CheckWatchpoints scans this list on every reported access.
    watchpoints.push_back(watch);
    UpdateHooks();
    return watch.id;
}

bool TDebugger::RemoveWatchpoint(int id) {
    const size_t before = watchpoints.size();
    // Removing an unknown id still refreshes the hooks but returns false, since the size is
    // unchanged.
    std::erase_if(watchpoints, [id](const TWatchpoint& w) { return w.id == id; });
    UpdateHooks();
    return watchpoints.size() != before;
}

bool TDebugger::EnableWatchpoint(int id, bool enabled) {
    for (TWatchpoint& w : watchpoints) {
        if (w.id != id) continue;
        w.enabled = enabled;
        UpdateHooks();
        return true;
    }
    return false;
}

void TDebugger::SetBreakOnInterrupt(bool maskable, bool nmi) {
    breakOnMaskable = maskable;
    breakOnNmi = nmi;
    UpdateHooks();
}

// ---- Runs --------------------------------------------------------------------------------------

void TDebugger::ArmStepOut() {
    // Records SP at arming. AfterInstruction later stops when a return leaves SP above this value.
    stepOutSp = static_cast<uint16_t>(board.Regs.SP);
    // Clearing the old stop here means TakeStop reports only stops from the new run.
    lastStop.reset();
    UpdateHooks();
}

void TDebugger::ArmRunToCursor(uint16_t address) {
    runToCursor = address;
    lastStop.reset();
    UpdateHooks();
}

void TDebugger::Disarm() {
    stepOutSp.reset();
    runToCursor.reset();
    UpdateHooks();
}

// Hands the stop over once: a second call returns nothing until another stop is recorded.
std::optional<TStopReason> TDebugger::TakeStop() {
    std::optional<TStopReason> stop = lastStop;
    lastStop.reset();
    return stop;
}

void TDebugger::Stop(TStopKind kind, uint16_t pc, uint16_t nextPc, int id, bool nmi) {
    TStopReason reason;
    reason.kind = kind;
    reason.id = id;
    reason.pc = pc;
    reason.nextPc = nextPc;
    reason.nmi = nmi;
    Stop(reason);
}

// The access details come from the moment of the access, while both pc values come from the
// instruction boundary where the stop is taken.
void TDebugger::StopForWatch(uint16_t pc, uint16_t nextPc) {
    TStopReason reason = *pendingWatch;
    pendingWatch.reset();
    reason.pc = pc;
    reason.nextPc = nextPc;
    Stop(reason);
}

void TDebugger::Stop(const TStopReason& reason) {
    // The board is halted even while replaying, but no reason is recorded and armed runs stay
    // armed, so replay reproduces the pause without reporting it.
    board.StopForDebugger();
    if (replaying) return;
    lastStop = reason;
    // Any stop, including a breakpoint hit before the target, ends an armed Step Out or Run to
    // Cursor.
    if (stepOutSp || runToCursor) Disarm();
}

std::string TDebugger::FormatAddress(uint16_t address) const {
    const std::string label = symbols.Describe(address);
    // With no symbol the address prints as four hex digits, e.g. "$1234"; with one it prints as
    // "$1234 (label)".
    return label.empty() ? FormatText("$%04x", address)
                         : FormatText("$%04x (%s)", address, label.c_str());
}

std::string TDebugger::Describe(const TStopReason& stop) const {
    switch (stop.kind) {
    case TStopKind::Breakpoint:
        return FormatText("Breakpoint %d at %s", stop.id, FormatAddress(stop.pc).c_str());
    case TStopKind::Watchpoint: {
        const std::string by = FormatAddress(stop.pc);
        // Port stops show the full 16-bit port address as seen on the bus, although matching used
        // only its low byte.
        if (stop.port)
            return FormatText("Watchpoint %d: %s of $%02x %s port $%04x by the instruction at %s",
                              stop.id, WatchAccessName(stop.write), stop.value,
                              stop.write ? "to" : "from", stop.address, by.c_str());
        std::string where = FormatText("$%04x", stop.address);
        // A negative ramAddress marks an access with no RAM address, so the suffix is left off.
        if (stop.ramAddress >= 0) where += FormatText(" (RAM $%05x)", stop.ramAddress);
        return FormatText("Watchpoint %d: %s of $%02x %s %s by the instruction at %s", stop.id,
                          WatchAccessName(stop.write), stop.value, stop.write ? "to" : "from",
                          where.c_str(), by.c_str());
    }
    // Interrupt, Step Out and Run to Cursor stops name nextPc, where execution resumes, rather
    // than the instruction that triggered them.
    case TStopKind::Interrupt:
        return FormatText("%s taken: handler at %s", stop.nmi ? "NMI" : "Interrupt",
                          FormatAddress(stop.nextPc).c_str());
    case TStopKind::StepOut: return "Returned to " + FormatAddress(stop.nextPc);
    case TStopKind::RunToCursor: return "Reached " + FormatAddress(stop.nextPc);
    }
    return {};
}

// ---- Hooks -------------------------------------------------------------------------------------

void TDebugger::UpdateHooks() {
    // Memory and port hooks are requested separately, so port watches alone don't make the board
    // report every memory access.
    bool memory = false, ports = false;
    for (const TWatchpoint& w : watchpoints) {
        if (!w.enabled) continue;
        (w.space == TWatchSpace::Port ? ports : memory) = true;
    }
    anyBreakpoint = breakpointMap.any();
    // Hooks stay attached while anything might stop or record. With nothing left the debugger
    // detaches entirely, so the board runs without callbacks.
    const bool needed = anyBreakpoint || memory || ports || breakOnMaskable || breakOnNmi ||
                        stepOutSp || runToCursor || traceOn;
    const bool wasAttached = board.DebugHooks() == this;
    if (!needed) {
        if (wasAttached) board.AttachDebugger(nullptr, false, false);
        return;
    }
    board.AttachDebugger(this, memory, ports);
    // On first attaching, the current instruction has not passed through AfterInstruction, so its
    // pc and bytes are captured here. Without this, the first trace entry or Step Out check would
    // use stale bytes.
    if (!wasAttached) StepBegins();
}

void TDebugger::StepBegins() {
    currentPc = static_cast<uint16_t>(board.Regs.PC);
    ReadInstructionBytes(currentPc, currentBytes);
    // A watch hit seen before this point belongs to no tracked instruction, so it is dropped.
    pendingWatch.reset();
}

void TDebugger::SetReplaying(bool on) {
    replaying = on;
}

void TDebugger::ReadInstructionBytes(uint16_t pc, std::array<uint8_t, 4>& bytes) const {
    board.PeekBytes(pc, bytes.data(), bytes.size());
}

const z80regs& TDebugger::Registers() const {
    return board.Regs;
}

uint8_t TDebugger::PeekByte(uint16_t address) const {
    return board.PeekMemory(address);
}

bool TDebugger::CheckBreakpoints(uint16_t pc) {
    // The bitmap rejects most addresses cheaply; the list is scanned only where some enabled
    // breakpoint sits at pc.
    if (!anyBreakpoint || !breakpointMap[pc]) return false;
    for (TBreakpoint& b : breakpoints) {
        if (b.address != pc || !b.enabled) continue;
        // A condition that evaluates to zero skips the breakpoint without counting a hit.
        if (b.compiled && b.compiled->Evaluate(*this) == 0) continue;
        // Hits are counted only outside replay, and the breakpoint stops once hits reach hitCount.
        // For example, with hitCount 3 the first two passing visits continue and the third stops;
        // hitCount 0 or 1 stops on the first. During replay any passing condition stops.
        if (!replaying && ++b.hits < b.hitCount) continue;
        // Only the first matching breakpoint stops, so later ones at the same address don't count
        // this visit.
        Stop(TStopKind::Breakpoint, pc, pc, b.id);
        return true;
    }
    return false;
}

void TDebugger::AfterInstruction() {
    const uint16_t pc = static_cast<uint16_t>(board.Regs.PC);
    // ranPc and currentBytes still describe the instruction that just finished, while pc is the
    // next one to run.
    const uint16_t ranPc = currentPc;
    if (traceOn && !replaying) RecordTrace(ranPc, false);
    // A watch hit during the instruction is reported only now, after it completed, with that
    // instruction's address as pc.
    if (pendingWatch) StopForWatch(ranPc, pc);
    // A RET cc that fell through leaves SP unchanged and does not stop; only a return that pops SP
    // above the armed value does.
    if (!replaying && stepOutSp && IsReturnOpcode(currentBytes) &&
        static_cast<uint16_t>(board.Regs.SP) > *stepOutSp)
        Stop(TStopKind::StepOut, ranPc, pc);
    currentPc = pc;
    // Bytes are fetched only when the trace or Step Out will read them.
    if (traceOn || stepOutSp) ReadInstructionBytes(pc, currentBytes);
    // Breakpoints are checked against the instruction about to run, so a breakpoint stops before
    // its instruction executes.
    CheckBreakpoints(pc);
    if (!replaying && runToCursor && *runToCursor == pc) Stop(TStopKind::RunToCursor, pc, pc);
}

void TDebugger::InterruptTaken(bool nmi) {
    // By now PC is already the handler address, which the trace entry records with the interrupt
    // flag set.
    const uint16_t pc = static_cast<uint16_t>(board.Regs.PC);
    currentPc = pc;
    if (traceOn && !replaying) RecordTrace(pc, true);
    if (traceOn || stepOutSp) ReadInstructionBytes(pc, currentBytes);
    // The interrupt's own push or vector read may have touched a watchpoint.
    if (pendingWatch) StopForWatch(pc, pc);
    // Id 0 is used because an interrupt stop belongs to no breakpoint or watchpoint.
    if (nmi ? breakOnNmi : breakOnMaskable) Stop(TStopKind::Interrupt, pc, pc, 0, nmi);
    // The handler's first instruction is checked for breakpoints here, because AfterInstruction
    // only checks that pc after the instruction has run.
    CheckBreakpoints(pc);
}

void TDebugger::MemoryAccess(uint16_t address, int32_t ramAddress, uint8_t value, bool write) {
    CheckWatchpoints(false, address, ramAddress, value, write);
}

void TDebugger::PortAccess(uint16_t port, uint8_t value, bool write) {
    CheckWatchpoints(true, port, -1, value, write);
}

// The first enabled watchpoint the access touches is stopped at after the instruction.
void TDebugger::CheckWatchpoints(bool port, uint16_t address, int32_t ramAddress, uint8_t value,
                                 bool write) {
    // Only one watch can be pending, so the first matching access in an instruction wins and later
    // ones are ignored until it is stopped at.
    if (pendingWatch) return;
    for (const TWatchpoint& w : watchpoints) {
        if (!w.enabled || (w.space == TWatchSpace::Port) != port || !(write ? w.write : w.read))
            continue;
        // The low byte names a port; the Z80 puts A, B or C on the upper half.
        const int64_t at = w.space == TWatchSpace::Ram    ? ramAddress
                           : w.space == TWatchSpace::Port ? (address & 0xFF)
                                                          : address;
        if (at < w.first || at > w.last) continue;
        TStopReason reason;
        reason.kind = TStopKind::Watchpoint;
        reason.id = w.id;
        reason.address = address;
        reason.ramAddress = ramAddress;
        reason.port = port;
        reason.value = value;
        reason.write = write;
        pendingWatch = reason;
        return;
    }
}

// ---- Trace -------------------------------------------------------------------------------------

void TDebugger::EnableTrace(bool on) {
    // The buffer is allocated on first enable and kept when the trace is turned off, so the
    // recorded history survives.
    if (on && !trace) trace = std::make_unique<TTraceEntry[]>(kTraceSize);
    traceOn = on;
    UpdateHooks();
}

void TDebugger::ClearTrace() {
    // Only the counters are reset; old entries stay in memory but are no longer reachable through
    // TraceAt.
    traceNext = 0;
    traceCount = 0;
}

void TDebugger::RecordTrace(uint16_t pc, bool interrupt) {
    // Writes into a ring buffer: once kTraceSize entries exist, each new entry overwrites the
    // oldest.
    TTraceEntry& entry = trace[traceNext];
    const z80regs& r = board.Regs;
    entry.pc = pc;
    entry.bytes = currentBytes;
    entry.interrupt = interrupt;
    entry.af = static_cast<uint16_t>(r.AF);
    entry.bc = static_cast<uint16_t>(r.BC);
    entry.de = static_cast<uint16_t>(r.DE);
    entry.hl = static_cast<uint16_t>(r.HL);
    entry.ix = static_cast<uint16_t>(r.IX);
    entry.iy = static_cast<uint16_t>(r.IY);
    entry.sp = static_cast<uint16_t>(r.SP);
    traceNext = (traceNext + 1) % kTraceSize;
    if (traceCount < kTraceSize) ++traceCount;
}

const TTraceEntry& TDebugger::TraceAt(size_t index) const {
    // Index 0 is the oldest entry. For example, with kTraceSize 8, traceCount 8 and traceNext 3,
    // oldest is (3+8-8)%8 = 3.
    const size_t oldest = (traceNext + kTraceSize - traceCount) % kTraceSize;
    return trace[(oldest + index) % kTraceSize];
}

std::string TDebugger::TraceLine(const TTraceEntry& e) const {
    std::string label = symbols.Describe(e.pc);
    // Labels are cut to 16 characters so the columns stay aligned.
    if (label.size() > 16) label.resize(16);
    const std::string registers =
        FormatText("AF=%04x BC=%04x DE=%04x HL=%04x IX=%04x IY=%04x SP=%04x", e.af, e.bc, e.de,
                   e.hl, e.ix, e.iy, e.sp);
    if (e.interrupt)
        return FormatText("%04x  %-16s %-12s %-20s %s", e.pc, label.c_str(), "",
                          "(interrupt taken)", registers.c_str());
    char text[32];
    const int length = Disassemble(e.bytes.data(), text, e.pc);
    std::string bytes;
    // Disassemble returns the instruction length; the byte dump is capped at the four bytes
    // captured per entry.
    for (int i = 0; i < length && i < 4; ++i)
        bytes += FormatText(i ? " %02x" : "%02x", e.bytes[static_cast<size_t>(i)]);
    return FormatText("%04x  %-16s %-12s %-20s %s", e.pc, label.c_str(), bytes.c_str(), text,
                      registers.c_str());
}

bool TDebugger::ExportTrace(const std::filesystem::path& path, std::string& error) const {
    std::string text;
    // Reserves about 110 characters per line as a size estimate for the text.
    text.reserve(traceCount * 110);
    for (size_t i = 0; i < traceCount; ++i) {
        text += TraceLine(TraceAt(i));
        text += '\n';
    }
    std::string reason;
    if (ReplaceFileContents(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                            reason))
        return true;
    // On failure the writer's reason is reported together with the target path.
    error = "The trace could not be written to " + path.string() + ": " + reason;
    return false;
}
