// The debugger engine: breakpoints with conditions and hit counts, watchpoints on memory (in
// the CPU's 64 KB view or at main RAM addresses, so that no bank switch hides an access) and on
// ports, stops on interrupts, Step Out and Run to Cursor, a trace of the last 65536 instructions
// and the symbols of the program being debugged.
//
// It attaches to the board's debug hooks only while something needs them: with no breakpoint,
// watchpoint, interrupt stop, pending Step Out or Run to Cursor, nor trace, the board runs
// without it. Memory accesses are watched only while a memory watchpoint is enabled, ports only
// while a port watchpoint is. A stop ends the board's running step after the instruction that
// caused it, as the debugger window's breakpoint does; LastStop() says why. The window, the
// headless runner and the GDB server all drive the same engine. Main thread only.
//
// The board's own breakpoint (BreakpointAddress, the debugger window's BP box) stays the
// board's: this engine adds to it.
#pragma once

#include "board/DebugHooks.h"
#include "debug/Expression.h"
#include "debug/Symbols.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TVELKBoard;

struct TBreakpoint {
    int id = 0;
    uint16_t address = 0;
    // The condition's text (empty: none) and its parsed form.
    std::string condition;
    std::optional<TExpression> compiled;
    // 0 or 1: every hit stops; N: the Nth hit and every later one stop (the first N - 1 hits
    // only count). A hit is a pass with the condition true.
    uint32_t hitCount = 0;
    uint32_t hits = 0;
    bool enabled = true;
};

// Where a watchpoint looks: the CPU's 64 KB view, main RAM (0 to 0x7FFFF), or the ports (0 to
// 0xFF, the low byte of the port address).
enum class TWatchSpace { Cpu, Ram, Port };

struct TWatchpoint {
    int id = 0;
    TWatchSpace space = TWatchSpace::Cpu;
    uint32_t first = 0;
    uint32_t last = 0;
    bool read = false;
    bool write = true;
    bool enabled = true;
};

enum class TStopKind { Breakpoint, Watchpoint, Interrupt, StepOut, RunToCursor };

// Why the engine stopped the machine.
struct TStopReason {
    TStopKind kind = TStopKind::Breakpoint;
    // The breakpoint's or watchpoint's id.
    int id = 0;
    // The instruction that caused the stop (for a watchpoint: the one that touched it), and
    // where the machine stands now.
    uint16_t pc = 0;
    uint16_t nextPc = 0;
    // A watchpoint's access: the CPU address or port, the main RAM address it reached (-1:
    // none), the value read or written.
    uint16_t address = 0;
    int32_t ramAddress = -1;
    bool port = false;
    uint8_t value = 0;
    bool write = false;
    bool nmi = false;
};

// One instruction the trace keeps: where it stood, its bytes (as they were before it ran),
// and the registers after it.
struct TTraceEntry {
    uint16_t pc = 0;
    std::array<uint8_t, 4> bytes{};
    uint16_t af = 0, bc = 0, de = 0, hl = 0, ix = 0, iy = 0, sp = 0;
    // An interrupt entry, not an instruction: pc is the handler's.
    bool interrupt = false;
};

class TDebugger final : public TDebugHooks, public TMachineView {
public:
    static constexpr size_t kTraceSize = 65536;

    explicit TDebugger(TVELKBoard& board);
    ~TDebugger() override;
    TDebugger(const TDebugger&) = delete;
    TDebugger& operator=(const TDebugger&) = delete;

    // ---- Breakpoints ------------------------------------------------------------------------
    // Adds one and returns its id; nullopt with a message when the condition is not an
    // expression (labels in it are read from the symbols now).
    std::optional<int> AddBreakpoint(uint16_t address, const std::string& condition,
                                     uint32_t hitCount, std::string& error);
    bool RemoveBreakpoint(int id);
    bool EnableBreakpoint(int id, bool enabled);
    const std::vector<TBreakpoint>& Breakpoints() const { return breakpoints; }

    // ---- Watchpoints ------------------------------------------------------------------------
    // Refused with a message for an empty kind, a reversed range or one outside its space.
    std::optional<int> AddWatchpoint(TWatchSpace space, uint32_t first, uint32_t last, bool read,
                                     bool write, std::string& error);
    bool RemoveWatchpoint(int id);
    bool EnableWatchpoint(int id, bool enabled);
    const std::vector<TWatchpoint>& Watchpoints() const { return watchpoints; }

    void SetBreakOnInterrupt(bool maskable, bool nmi);
    bool BreaksOnMaskable() const { return breakOnMaskable; }
    bool BreaksOnNmi() const { return breakOnNmi; }

    // ---- Runs -------------------------------------------------------------------------------
    // Arms a stop at the first return (RET, a taken RET cc, RETI, RETN) that leaves SP above
    // its value now; the caller then sets the machine running.
    void ArmStepOut();
    // Arms a stop when the PC reaches address.
    void ArmRunToCursor(uint16_t address);
    // Forgets an armed Step Out or Run to Cursor (the user stopped the machine).
    void Disarm();

    // The last stop this engine made, until taken or a new run is armed.
    const std::optional<TStopReason>& LastStop() const { return lastStop; }
    std::optional<TStopReason> TakeStop();
    // "Breakpoint 2 at $8005 (loop+3)", "Watchpoint 1: write of $3C to $8123 (RAM $18123)
    // by the instruction at $8005 (start+5)", and so on.
    std::string Describe(const TStopReason& stop) const;

    // ---- Trace ------------------------------------------------------------------------------
    void EnableTrace(bool on);
    bool TraceEnabled() const { return traceOn; }
    void ClearTrace();
    // The instructions kept, oldest first.
    size_t TraceCount() const { return traceCount; }
    const TTraceEntry& TraceAt(size_t index) const;
    // One line: "8005  loop+3      3E 05        ld     a,$05         AF=0540 BC=... SP=F000".
    std::string TraceLine(const TTraceEntry& entry) const;
    // Writes every kept line, oldest first; false with a message when the file cannot be written.
    bool ExportTrace(const std::filesystem::path& path, std::string& error) const;

    // ---- Symbols ----------------------------------------------------------------------------
    TSymbols& Symbols() { return symbols; }
    const TSymbols& Symbols() const { return symbols; }
    // "$8005 (loop+3)", or "$8005" without a label near.
    std::string FormatAddress(uint16_t address) const;

    // ---- Machine view (TMachineView) --------------------------------------------------------
    const z80regs& Registers() const override;
    uint8_t PeekByte(uint16_t address) const override;

    // ---- Replays ----------------------------------------------------------------------------
    // While a replay searches back for a stop (Run Back), the engine stops where it would have
    // (the board notes it: breakpoints with their conditions, watchpoints, interrupts) but
    // counts no hits, keeps no trace and ignores armed runs.
    void SetReplaying(bool on) override;

    // ---- Board hooks (TDebugHooks) ----------------------------------------------------------
    void AfterInstruction() override;
    void InterruptTaken(bool nmi) override;
    void MemoryAccess(uint16_t address, int32_t ramAddress, uint8_t value, bool write) override;
    void PortAccess(uint16_t port, uint8_t value, bool write) override;
    void StepBegins() override;

private:
    // Attaches the hooks when something needs them, with memory and port watching as enabled
    // watchpoints need, and detaches them otherwise.
    void UpdateHooks();
    void RebuildBreakpointMap();
    bool CheckBreakpoints(uint16_t pc);
    bool IsReturnFrom(uint16_t pc) const;
    void Stop(const TStopReason& reason);
    void Stop(TStopKind kind, uint16_t pc, uint16_t nextPc, int id = 0, bool nmi = false);
    // Stops for the watchpoint the instruction (or interrupt entry) touched.
    void StopForWatch(uint16_t pc, uint16_t nextPc);
    void CheckWatchpoints(bool port, uint16_t address, int32_t ramAddress, uint8_t value,
                          bool write);
    void RecordTrace(uint16_t pc, bool interrupt);
    void ReadInstructionBytes(uint16_t pc, std::array<uint8_t, 4>& bytes) const;

    TVELKBoard& board;
    TSymbols symbols;
    std::vector<TBreakpoint> breakpoints;
    std::vector<TWatchpoint> watchpoints;
    std::bitset<65536> breakpointMap;
    bool anyBreakpoint = false;
    int nextId = 1;
    bool breakOnMaskable = false;
    bool breakOnNmi = false;
    std::optional<uint16_t> stepOutSp;
    std::optional<uint16_t> runToCursor;
    bool replaying = false;
    std::optional<TStopReason> lastStop;
    // A watchpoint hit during the current instruction, stopped at its end.
    std::optional<TStopReason> pendingWatch;
    // The PC and bytes of the instruction now running (taken at the end of the one before).
    uint16_t currentPc = 0;
    std::array<uint8_t, 4> currentBytes{};
    bool traceOn = false;
    std::unique_ptr<TTraceEntry[]> trace;
    size_t traceNext = 0;
    size_t traceCount = 0;
};
