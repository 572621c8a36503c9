// The Z80 processor core.
//
// z80cpu holds the register file and executes whole instructions against a signed cycle budget.
// It owns no memory and no ports: every memory access, port access, trap, per-instruction time
// report and interrupt poll goes through the eleven pure virtual host operations, which a
// deriving class (the board, a CP/M test machine, a test fixture) implements.
//
// Driving it: call Reset() once, set CycleCount (and CyclePeriod), then call Execute() for each
// slice. Execute() runs instructions until CycleCount drops to 0 or below, calling Tick() after
// each one and PollInterrupt()/Interrupt() when Tick() says a request may be pending.
//
// Execute() reaches the host through its virtual operations. A host class declared `final` can
// call Execute(*this) instead (Z80Exec.h), which runs the very same instruction code with the
// host's operations bound directly, so the compiler can inline them. Such a host may split Tick
// in two, CountInstruction(cycles, pc) and FinishInstruction() (see Z80Cached in Z80Exec.h);
// the run loop then keeps the working registers in machine registers between the calls that
// need them in Regs.
//
// Where this core deliberately differs from a documented Z80:
//  - flag bits 5 and 3 are cleared, kept or loaded, never computed from a result (DAA excepted);
//  - BIT b,s leaves P/V = 0 and sets S only for bit 7 when the bit is set;
//  - INI/IND/OUTI/OUTD and their repeats set F to 0x02, or 0x42 when B reaches 0;
//  - ED 5D/6D/7D are RETI; undefined ED and DD CB/FD CB opcodes are no-ops costing 0 cycles;
//  - a DD/FD prefix without an indexed form costs 0 cycles and the opcode after it is fetched
//    again as an instruction of its own;
//  - accepting a maskable interrupt clears IFF1 only; push writes the low byte first;
//  - ED FE is a trap that calls Patch().
#pragma once

#include "cpu/Z80Costs.h"

#include <array>
#include <cstdint>

// The register block: 19 consecutive 32-bit slots in this order. Pairs keep their value in bits
// 0-15 (high register in bits 8-15); R alone is a free-running 32-bit fetch count.
struct z80regs {
    uint32_t AF;
    uint32_t BC;
    uint32_t DE;
    uint32_t HL;
    uint32_t IX;
    uint32_t IY;
    uint32_t PC;
    uint32_t SP;
    uint32_t AltAF;
    uint32_t AltBC;
    uint32_t AltDE;
    uint32_t AltHL;
    uint32_t IFF1;
    uint32_t IFF2;
    uint32_t Halted;
    uint32_t IM;
    uint32_t I;
    uint32_t R;
    uint32_t RBit7;
};
static_assert(sizeof(z80regs) == 19 * 4, "the register block is 19 packed 32-bit slots");

// PollInterrupt() results other than a maskable request.
constexpr int32_t kNoInterrupt = -1;
constexpr int32_t kNmiRequest = -2;

// Flag bits of F.
enum Z80Flag : uint8_t {
    FlagC = 0x01,
    FlagN = 0x02,
    FlagPV = 0x04,
    Flag3 = 0x08,
    FlagH = 0x10,
    Flag5 = 0x20,
    FlagZ = 0x40,
    FlagS = 0x80,
};

template <class Host> struct Z80Exec;

class z80cpu {
public:
    z80cpu();

    // Host interface, in this order.
    virtual uint8_t InPort(uint16_t port) = 0;
    virtual void OutPort(uint16_t port, uint8_t value) = 0;
    virtual uint8_t Peek(uint16_t address) = 0;
    virtual void Poke(uint16_t address, uint8_t value) = 0;
    virtual uint8_t ReadMem(uint16_t address) = 0;
    virtual void WriteMem(uint16_t address, uint8_t value) = 0;
    virtual void Patch(z80regs* regs) = 0;
    virtual void OnReti() = 0;
    virtual void OnRetn() = 0;
    virtual bool Tick(int32_t cycles) = 0;
    virtual int32_t PollInterrupt() = 0;

    virtual ~z80cpu() = default;

    // Clears every register, then SP = 0xF000, R = r (15 bits are kept), CycleCount =
    // CyclePeriod. The host chooses R: a real Z80 comes out of reset with an unpredictable R.
    void Reset(uint32_t r = 0);

    // Runs one slice through the virtual host operations.
    void Execute();

    // Runs one slice with the host's operations bound statically. Host must derive from z80cpu;
    // declare it final so the calls are not virtual. Defined in Z80Exec.h.
    template <class Host> void Execute(Host& host);
    // The same with every register kept in Regs throughout: for a slice in which a host with a
    // two-part Tick needs them after nearly every instruction anyway (a debugger attached).
    template <class Host> void ExecuteInPlace(Host& host);

    // Interrupt entry with a PollInterrupt() value: -1 nothing, -2 NMI, else a maskable request.
    void Interrupt(int32_t request);

    void GetRegs(z80regs* out) const { *out = Regs; }
    int32_t GetPC() const { return static_cast<int32_t>(Regs.PC); }

    z80regs Regs{};
    int32_t CyclePeriod = 50000;
    int32_t CycleCount = 50000;

    // Flag bytes by value: P, P|C, S|Z, S|Z|C, S|Z|P, S|Z|P|C. None sets bit 5 or bit 3.
    // flagsInc and flagsDec: S, Z, H, P/V (and N) of INC and DEC by their result, C left out.
    uint8_t flagsInc[256];
    uint8_t flagsDec[256];
    uint8_t flagsP[256];
    uint8_t flagsPC[256];
    uint8_t flagsSZ[256];
    uint8_t flagsSZC[256];
    uint8_t flagsSZP[256];
    uint8_t flagsSZPC[256];
    // H, V and C of an 8-bit addition or subtraction by bits 4-8 of operand ^ operand ^ result:
    // the carries (or borrows) into bits 4, 7 and 8. V is set when those into bits 7 and 8 differ.
    uint8_t flagsHVC[32];

private:
    template <class Host> friend struct Z80Exec;
};

// The AF value DAA produces, indexed by A + 256 * C + 512 * H + 1024 * N.
extern const std::array<uint16_t, 2048> kZ80DaaTable;

// Writes one line of assembler text for the instruction at bytes[0..3] into text (at least 32
// bytes) and returns how many bytes the instruction occupies. Reads no more than four bytes.
// address is where the instruction stands, used for relative jumps.
int Disassemble(const uint8_t* bytes, char* text, int address);
