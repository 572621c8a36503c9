// What a GDB remote protocol session drives: the machine seen as a Z80 with twelve 16-bit
// registers, 64 KB of memory, breakpoints and watchpoints, and a run that stops later. The
// session (GdbSession) calls these on the thread that polls the server; an implementation
// reaches the emulator from there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The registers in the order the client sees them: af, bc, de, hl, af', bc', de', hl', ix, iy,
// sp, pc.
using TGdbRegisters = std::array<uint16_t, 12>;

enum class TGdbWatch { Write, Read, Access };

// Why the machine stopped, for the stop reply: the signal (5: a trap, a breakpoint or a step;
// 2: the client's interrupt) and, for a watchpoint, its kind and the address that was touched.
struct TGdbStop {
    int signal = 5;
    std::optional<TGdbWatch> watch;
    uint16_t watchAddress = 0;
};

class TGdbTarget {
public:
    virtual ~TGdbTarget() = default;

    virtual TGdbRegisters ReadRegisters() = 0;
    virtual void WriteRegisters(const TGdbRegisters& registers) = 0;
    // Reads without side effects on the devices.
    virtual uint8_t ReadMemory(uint16_t address) = 0;
    virtual void WriteMemory(uint16_t address, uint8_t value) = 0;

    // False when the target cannot set or find it.
    virtual bool AddBreakpoint(uint16_t address) = 0;
    virtual bool RemoveBreakpoint(uint16_t address) = 0;
    virtual bool AddWatchpoint(TGdbWatch kind, uint16_t address, uint32_t length) = 0;
    virtual bool RemoveWatchpoint(TGdbWatch kind, uint16_t address, uint32_t length) = 0;

    // Starts the machine running, or running one instruction; the stop comes later through
    // TakeStop.
    virtual void Continue() = 0;
    virtual void StepInstruction() = 0;
    // The client's interrupt: stops a running machine (TakeStop then reports signal 2).
    virtual void Interrupt() = 0;
    // The stop of the last Continue or StepInstruction once the machine has stopped; nullopt
    // while it still runs. Each stop is taken once.
    virtual std::optional<TGdbStop> TakeStop() = 0;
    // The client has gone (detached, killed or disconnected): its breakpoints and watchpoints
    // are removed and the machine runs on.
    virtual void Detach() = 0;
};
