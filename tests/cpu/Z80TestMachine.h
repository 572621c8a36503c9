// A small test machine around the Z80 core: 64 KB of flat RAM, a record of every host call in
// the order the core made it, a programmable input port value and a programmable interrupt
// source. Tests drive it through both run paths of the core: z80cpu::Execute(), which reaches
// the host through virtual calls with the registers kept in the host, and Execute(machine),
// which binds this final class directly and, since its Tick comes in two parts, keeps the
// working registers in the run loop's locals.
#pragma once

#include "cpu/Z80.h"
#include "cpu/Z80Exec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

class TZ80TestMachine final : public z80cpu {
public:
    enum class Op { Read, Write, In, Out, Patch, Reti, Retn, Tick, Poll };

    // One host call. address: memory address or port (unused for the others). value: the byte
    // read or written, Tick's cycles, PollInterrupt's result, or IFF1 at the time of OnReti and
    // OnRetn.
    struct Call {
        Op op;
        uint32_t address;
        int32_t value;
        bool operator==(const Call&) const = default;
    };

    std::array<uint8_t, 0x10000> Mem{};
    std::vector<Call> Calls;

    // What InPort returns.
    uint8_t InValue = 0xFF;

    // Interrupt source: while Pending is set, Tick returns true; PollInterrupt then returns
    // Request and clears Pending (one poll per raised request).
    bool Pending = false;
    int32_t Request = kNoInterrupt;

    // Optional hooks run inside Patch and Tick.
    std::function<void(z80regs*)> PatchHook;
    std::function<void(TZ80TestMachine&)> TickHook;

    TZ80TestMachine() { Reset(); }

    void Raise(int32_t request) {
        Pending = true;
        Request = request;
    }

    void Load(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            Mem[address++] = b;
    }
    void Load(uint16_t address, const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes)
            Mem[address++] = b;
    }

    std::vector<Call> CallsOf(Op op) const {
        std::vector<Call> out;
        for (const Call& c : Calls)
            if (c.op == op) out.push_back(c);
        return out;
    }
    std::vector<int32_t> Ticks() const {
        std::vector<int32_t> out;
        for (const Call& c : CallsOf(Op::Tick))
            out.push_back(c.value);
        return out;
    }

    uint8_t InPort(uint16_t port) override {
        Calls.push_back({Op::In, port, InValue});
        return InValue;
    }
    void OutPort(uint16_t port, uint8_t value) override { Calls.push_back({Op::Out, port, value}); }
    uint8_t Peek(uint16_t address) override { return Mem[address]; }
    void Poke(uint16_t address, uint8_t value) override { Mem[address] = value; }
    uint8_t ReadMem(uint16_t address) override {
        Calls.push_back({Op::Read, address, Mem[address]});
        return Mem[address];
    }
    void WriteMem(uint16_t address, uint8_t value) override {
        Calls.push_back({Op::Write, address, value});
        Mem[address] = value;
    }
    void Patch(z80regs* regs) override {
        Calls.push_back({Op::Patch, 0, regs == &Regs ? 1 : 0});
        if (PatchHook) PatchHook(regs);
    }
    void OnReti() override { Calls.push_back({Op::Reti, 0, static_cast<int32_t>(Regs.IFF1)}); }
    void OnRetn() override { Calls.push_back({Op::Retn, 0, static_cast<int32_t>(Regs.IFF1)}); }
    bool Tick(int32_t cycles) override {
        return CountInstruction(cycles, Regs.PC) && FinishInstruction();
    }
    // Tick in two parts, as the direct binding calls it: the run loop hands the registers over
    // only when a hook or a request is waiting.
    bool CountInstruction(int32_t cycles, uint32_t) {
        Calls.push_back({Op::Tick, 0, cycles});
        return TickHook || Pending;
    }
    bool FinishInstruction() {
        if (TickHook) TickHook(*this);
        return Pending;
    }
    int32_t PollInterrupt() override {
        Calls.push_back({Op::Poll, 0, Request});
        Pending = false;
        return Request;
    }
};

// The two run paths of the core.
enum class TZ80Path { Virtual, Direct };

inline const char* PathName(TZ80Path path) {
    return path == TZ80Path::Virtual ? "Virtual" : "Direct";
}
inline void PrintTo(TZ80Path path, std::ostream* os) {
    *os << PathName(path);
}

inline void RunSlice(TZ80TestMachine& m, TZ80Path path) {
    if (path == TZ80Path::Virtual)
        m.z80cpu::Execute();
    else
        m.Execute(m);
}

// The board's single step: a budget of 2 cycles runs one instruction (EI and 0-cycle forms
// excepted).
inline void Step(TZ80TestMachine& m, TZ80Path path) {
    m.CyclePeriod = 2;
    m.CycleCount = 2;
    RunSlice(m, path);
}

// Registers by name, for tables of cases.
namespace z80t {

// clang-format off
enum Reg {
    A, F, B, C, D, E, H, L, AF, BC, DE, HL, IX, IY, SP, PC,
    AltAF, AltBC, AltDE, AltHL, IFF1, IFF2, Halted, IM, I, R, RBit7
};
// clang-format on

inline const char* RegName(Reg r) {
    static const char* const names[] = {"A",    "F",      "B",   "C",   "D",   "E",    "H",
                                        "L",    "AF",     "BC",  "DE",  "HL",  "IX",   "IY",
                                        "SP",   "PC",     "AF'", "BC'", "DE'", "HL'",  "IFF1",
                                        "IFF2", "Halted", "IM",  "I",   "R",   "RBit7"};
    return names[r];
}

inline uint32_t* Slot(z80regs& regs, Reg r) {
    switch (r) {
    case A:
    case F:
    case AF: return &regs.AF;
    case B:
    case C:
    case BC: return &regs.BC;
    case D:
    case E:
    case DE: return &regs.DE;
    case H:
    case L:
    case HL: return &regs.HL;
    case IX: return &regs.IX;
    case IY: return &regs.IY;
    case SP: return &regs.SP;
    case PC: return &regs.PC;
    case AltAF: return &regs.AltAF;
    case AltBC: return &regs.AltBC;
    case AltDE: return &regs.AltDE;
    case AltHL: return &regs.AltHL;
    case IFF1: return &regs.IFF1;
    case IFF2: return &regs.IFF2;
    case Halted: return &regs.Halted;
    case IM: return &regs.IM;
    case I: return &regs.I;
    case R: return &regs.R;
    case RBit7: return &regs.RBit7;
    }
    return nullptr;
}

// High registers sit in bits 8-15 of their pair's slot, low registers in bits 0-7.
inline bool IsHigh(Reg r) {
    return r == A || r == B || r == D || r == H;
}
inline bool IsLow(Reg r) {
    return r == F || r == C || r == E || r == L;
}

inline uint32_t Get(z80regs regs, Reg r) {
    uint32_t v = *Slot(regs, r);
    if (IsHigh(r)) return (v >> 8) & 0xFF;
    if (IsLow(r)) return v & 0xFF;
    return v;
}

inline void Set(z80regs& regs, Reg r, uint32_t value) {
    uint32_t* s = Slot(regs, r);
    if (IsHigh(r))
        *s = (*s & 0x00FF) | (value & 0xFF) << 8;
    else if (IsLow(r))
        *s = (*s & 0xFF00) | (value & 0xFF);
    else
        *s = value;
}

struct RegValue {
    Reg reg;
    uint32_t value;
};
struct MemValue {
    uint16_t address;
    uint8_t value;
};

// "0x94 S...H.V.." style text of a flag byte, for failure messages.
inline std::string FlagText(uint32_t f) {
    static const char letters[] = "SZ5H3VNC";
    char text[24];
    std::snprintf(text, sizeof text, "0x%02X ", f & 0xFF);
    std::string out = text;
    for (int bit = 7; bit >= 0; --bit)
        out += (f >> bit & 1) ? letters[7 - bit] : '.';
    return out;
}

inline std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

inline void ExpectRegs(const z80regs& regs, const std::vector<RegValue>& expected) {
    for (const RegValue& e : expected) {
        uint32_t got = Get(regs, e.reg);
        if (e.reg == F)
            EXPECT_EQ(FlagText(got), FlagText(e.value)) << "register F";
        else
            EXPECT_EQ(Hex(got), Hex(e.value)) << "register " << RegName(e.reg);
    }
}

inline void ExpectMemory(const TZ80TestMachine& m, const std::vector<MemValue>& expected) {
    for (const MemValue& e : expected)
        EXPECT_EQ(Hex(m.Mem[e.address]), Hex(e.value)) << "memory at " << Hex(e.address);
}

// Test names of a (case, path) parameter: the case's name, then the path.
template <class Case>
std::string CaseAndPathName(const testing::TestParamInfo<std::tuple<Case, TZ80Path>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + PathName(std::get<1>(info.param));
}

inline std::string PathParamName(const testing::TestParamInfo<TZ80Path>& info) {
    return PathName(info.param);
}

inline const auto kBothPaths = testing::Values(TZ80Path::Virtual, TZ80Path::Direct);

} // namespace z80t
