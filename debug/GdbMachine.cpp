// The emulated machine as a GDB remote protocol target.
#include "debug/GdbMachine.h"

#include "board/Emulator.h"

TGdbMachine::TGdbMachine(TEmulator& owner, TDebugger& engine, std::function<void(bool)> run)
    : emulator(owner), debugger(engine), setRunning(std::move(run)) {}

// Removes the breakpoints and watchpoints this client set from the engine, so none stay in the
// debugger after the target object is gone.
TGdbMachine::~TGdbMachine() {
    RemoveAll();
}

TGdbRegisters TGdbMachine::ReadRegisters() {
    const z80regs& r = emulator.GetBoard().Regs;
    // The order of these twelve values is the order of the client's register numbers, and it must
    // stay the same as the slots in WriteRegisters; each value is cut to 16 bits on the way out.
    const uint32_t values[12] = {r.AF,    r.BC,    r.DE, r.HL, r.AltAF, r.AltBC,
                                 r.AltDE, r.AltHL, r.IX, r.IY, r.SP,    r.PC};
    TGdbRegisters registers{};
    for (size_t i = 0; i < registers.size(); ++i)
        registers[i] = static_cast<uint16_t>(values[i]);
    return registers;
}

void TGdbMachine::WriteRegisters(const TGdbRegisters& v) {
    // Starts from a copy of the board's registers, so that fields not among the twelve slots keep
    // their values when the whole set is handed back through emulator.SetRegisters.
    z80regs r = emulator.GetBoard().Regs;
    uint32_t* slots[12] = {&r.AF,    &r.BC,    &r.DE, &r.HL, &r.AltAF, &r.AltBC,
                           &r.AltDE, &r.AltHL, &r.IX, &r.IY, &r.SP,    &r.PC};
    for (size_t i = 0; i < v.size(); ++i)
        *slots[i] = v[i];
    emulator.SetRegisters(r);
}

uint8_t TGdbMachine::ReadMemory(uint16_t address) {
    return emulator.GetBoard().PeekMemory(address);
}

void TGdbMachine::WriteMemory(uint16_t address, uint8_t value) {
    emulator.WriteMemory(address, value);
}

bool TGdbMachine::AddBreakpoint(uint16_t address) {
    std::string error;
    // The engine's id is kept under the address. A multimap lets the same address be set twice,
    // each with its own id, and RemoveBreakpoint then removes one of them per call.
    std::optional<int> id = debugger.AddBreakpoint(address, "", 0, error);
    if (!id) return false;
    breakpoints.emplace(address, *id);
    return true;
}

bool TGdbMachine::RemoveBreakpoint(uint16_t address) {
    auto it = breakpoints.find(address);
    if (it == breakpoints.end()) return false;
    debugger.RemoveBreakpoint(it->second);
    breakpoints.erase(it);
    return true;
}

bool TGdbMachine::AddWatchpoint(TGdbWatch kind, uint16_t address, uint32_t length) {
    // The last address watched must fit in 16 bits: address 0xFFF0 with length 0x20 gives 0xFFF0 +
    // 0x1F = 0x1000F, which is refused. The sum is done in uint32_t, so it cannot wrap.
    if (length == 0 || address + length - 1 > 0xFFFF) return false;
    std::string error;
    // Write watches writes only, Read watches reads only, and any other kind watches both.
    const bool read = kind != TGdbWatch::Write, write = kind != TGdbWatch::Read;
    std::optional<int> id =
        debugger.AddWatchpoint(TWatchSpace::Cpu, address, address + length - 1, read, write, error);
    if (!id) return false;
    // The key is the whole (kind, address, length) triple, so a removal must repeat the same three
    // values to find this id.
    watchpoints.emplace(std::make_tuple(static_cast<int>(kind), address, length), *id);
    return true;
}

bool TGdbMachine::RemoveWatchpoint(TGdbWatch kind, uint16_t address, uint32_t length) {
    auto it = watchpoints.find(std::make_tuple(static_cast<int>(kind), address, length));
    if (it == watchpoints.end()) return false;
    debugger.RemoveWatchpoint(it->second);
    watchpoints.erase(it);
    return true;
}

void TGdbMachine::Continue() {
    // Throws away any stop reason left over, so that the next TakeStop reports only what stopped
    // this run.
    debugger.TakeStop();
    interruptRequested = false;
    waiting = TWaiting::Run;
    setRunning(true);
}

void TGdbMachine::StepInstruction() {
    debugger.TakeStop();
    interruptRequested = false;
    waiting = TWaiting::Step;
    // A step goes through the board's single-step run state instead of setRunning.
    emulator.GetBoard().SetRunState(RunSingleStep);
}

void TGdbMachine::Interrupt() {
    interruptRequested = true;
    // An interrupt while nothing is awaited still sets waiting, so that TakeStop reports the stop,
    // with signal 2.
    if (waiting == TWaiting::Nothing) waiting = TWaiting::Run;
    setRunning(false);
}

bool TGdbMachine::MachineStopped() const {
    const TRunState requested = emulator.GetBoard().RequestedState();
    return requested == RunStopped || requested == RunBreakpoint;
}

std::optional<TGdbStop> TGdbMachine::TakeStop() {
    // Reports at most one stop for each Continue, StepInstruction or Interrupt, and only once the
    // board's requested state is stopped or at a breakpoint.
    if (waiting == TWaiting::Nothing || !MachineStopped()) return std::nullopt;
    waiting = TWaiting::Nothing;
    TGdbStop stop;
    std::optional<TStopReason> reason = debugger.TakeStop();
    if (interruptRequested) {
        stop.signal = 2;
    } else if (reason && reason->kind == TStopKind::Watchpoint && !reason->port) {
        // A memory watchpoint (not a port) first gets its kind from the engine's write flag. The
        // kind is then replaced by the kind of the client's watchpoint with the same id, so an
        // Access watch is reported as such even though one access triggered it.
        stop.watch = reason->write ? TGdbWatch::Write : TGdbWatch::Read;
        for (const auto& [key, id] : watchpoints)
            if (id == reason->id) stop.watch = static_cast<TGdbWatch>(std::get<0>(key));
        stop.watchAddress = reason->address;
    }
    interruptRequested = false;
    // The front end takes its stopped appearance now, not a step or two later.
    setRunning(false);
    return stop;
}

void TGdbMachine::Attach() {
    // Clears any wait left from before, so a stop that happens before the client's first resume is
    // not reported on its own.
    waiting = TWaiting::Nothing;
    interruptRequested = false;
    setRunning(false);
}

void TGdbMachine::RemoveAll() {
    for (const auto& [address, id] : breakpoints)
        debugger.RemoveBreakpoint(id);
    for (const auto& [key, id] : watchpoints)
        debugger.RemoveWatchpoint(id);
    breakpoints.clear();
    watchpoints.clear();
}

void TGdbMachine::Detach() {
    // Removes the client's points first, and only then lets the machine run on.
    RemoveAll();
    waiting = TWaiting::Nothing;
    interruptRequested = false;
    setRunning(true);
}
