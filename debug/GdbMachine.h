// The emulated machine as a GDB remote protocol target: registers, memory, breakpoints and
// watchpoints through the debugger engine, and runs through a switch the front end gives (the
// window presses its debugger's Run/Stop, the headless runner sets the board's run state).
// Memory and register writes go through the emulator, so that time travel replays them.
#pragma once

#include "debug/Debugger.h"
#include "debug/GdbTarget.h"

#include <functional>
#include <map>
#include <tuple>

class TEmulator;

class TGdbMachine final : public TGdbTarget {
public:
    // setRunning(true) starts the machine running, setRunning(false) stops it.
    TGdbMachine(TEmulator& emulator, TDebugger& debugger, std::function<void(bool)> setRunning);
    ~TGdbMachine() override;

    TGdbRegisters ReadRegisters() override;
    void WriteRegisters(const TGdbRegisters& registers) override;
    uint8_t ReadMemory(uint16_t address) override;
    void WriteMemory(uint16_t address, uint8_t value) override;
    bool AddBreakpoint(uint16_t address) override;
    bool RemoveBreakpoint(uint16_t address) override;
    bool AddWatchpoint(TGdbWatch kind, uint16_t address, uint32_t length) override;
    bool RemoveWatchpoint(TGdbWatch kind, uint16_t address, uint32_t length) override;
    void Continue() override;
    void StepInstruction() override;
    void Interrupt() override;
    std::optional<TGdbStop> TakeStop() override;
    void Detach() override;

    // A client attaches: the machine stops (a client expects a stopped target), and is
    // reported stopped.
    void Attach();
    // The machine stands still (stopped, or at a breakpoint about to stop).
    bool MachineStopped() const;

private:
    void RemoveAll();

    TEmulator& emulator;
    TDebugger& debugger;
    std::function<void(bool)> setRunning;
    // The breakpoints and watchpoints this client set, by the engine's ids.
    std::multimap<uint16_t, int> breakpoints;
    std::multimap<std::tuple<int, uint16_t, uint32_t>, int> watchpoints;
    enum class TWaiting { Nothing, Run, Step } waiting = TWaiting::Nothing;
    bool interruptRequested = false;
};
