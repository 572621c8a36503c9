// What the board tells an attached debugger: the end of each instruction, each interrupt taken
// and, while it asks for them, each data access to memory and to the ports. Called on the
// thread that steps the board, from inside the instruction loop.
#pragma once

#include <cstdint>

class TDebugHooks {
public:
    virtual ~TDebugHooks() = default;
    // After every instruction; the PC is the next one's.
    virtual void AfterInstruction() = 0;
    // An interrupt has been taken (after the instruction's AfterInstruction); the PC is its
    // handler's.
    virtual void InterruptTaken(bool nmi) = 0;
    // A data read or write of the CPU (not an opcode or operand fetch). ramAddress: where in
    // main RAM it lands, or -1 when it reaches the boot ROM, a register or video memory.
    virtual void MemoryAccess(uint16_t address, int32_t ramAddress, uint8_t value, bool write) = 0;
    virtual void PortAccess(uint16_t port, uint8_t value, bool write) = 0;
    // A step of the board begins: the machine may have been changed or put elsewhere since the
    // last one (registers written, a state loaded, a travel in time).
    virtual void StepBegins() = 0;
    // While on, a replay searches back for the last stop: stop where the run would have (the
    // board notes it), but count no hits, keep no trace and leave armed runs alone.
    virtual void SetReplaying(bool on) = 0;
};
