// The Z80 instruction handlers and the run loop, written once for any host class.
//
// Z80Exec<Host> holds one handler per opcode of each page (main, CB, ED, DD/FD, DD CB/FD CB).
// Each handler is a small function instantiated for its opcode, so register fields are decoded
// at compile time; which handler an opcode gets is chosen from the opcode's x/y/z fields.
// Dispatch compares the opcode with each value in turn; the compiler turns that chain into one
// jump table with the handlers inlined, which keeps PC and the cycle count in registers.
// With Host = z80cpu every host operation is a virtual call; with a final host class they are
// direct calls that the compiler may inline. Both run this same code.
#pragma once

#include "cpu/Z80.h"

#include <array>
#include <cstddef>
#include <utility>

template <class Host> struct Z80Exec {
    using Handler = void (*)(Host&);

    // ---- Bus access ------------------------------------------------------------------------

    static uint8_t Read(Host& h, uint32_t address) {
        return h.ReadMem(static_cast<uint16_t>(address & 0xFFFF));
    }
    static void Write(Host& h, uint32_t address, uint8_t value) {
        h.WriteMem(static_cast<uint16_t>(address & 0xFFFF), value);
    }
    static uint16_t Read16(Host& h, uint32_t address) {
        uint8_t lo = Read(h, address);
        uint8_t hi = Read(h, address + 1);
        return static_cast<uint16_t>(lo | hi << 8);
    }
    static void Write16(Host& h, uint32_t address, uint32_t value) {
        Write(h, address, static_cast<uint8_t>(value));
        Write(h, address + 1, static_cast<uint8_t>(value >> 8));
    }
    // Opcode and operand bytes; a host may tell them from data reads with a FetchMem of its own.
    static uint8_t Fetch(Host& h) {
        uint8_t v;
        if constexpr (requires { h.FetchMem(uint16_t{0}); })
            v = h.FetchMem(static_cast<uint16_t>(h.Regs.PC & 0xFFFF));
        else
            v = Read(h, h.Regs.PC);
        h.Regs.PC = (h.Regs.PC + 1) & 0xFFFF;
        return v;
    }
    static uint16_t Fetch16(Host& h) {
        uint8_t lo = Fetch(h);
        uint8_t hi = Fetch(h);
        return static_cast<uint16_t>(lo | hi << 8);
    }
    static void SkipOperand(Host& h, uint32_t bytes) { h.Regs.PC = (h.Regs.PC + bytes) & 0xFFFF; }
    static void Push(Host& h, uint32_t value) {
        h.Regs.SP = (h.Regs.SP - 2) & 0xFFFF;
        Write16(h, h.Regs.SP, value);
    }
    static uint16_t Pop(Host& h) {
        uint16_t v = Read16(h, h.Regs.SP);
        h.Regs.SP = (h.Regs.SP + 2) & 0xFFFF;
        return v;
    }

    // ---- Registers -------------------------------------------------------------------------
    // Register codes 0-7 are B, C, D, E, H, L, (HL), A. X selects what H and L mean:
    // 0 the HL pair, 1 the high and low bytes of IX, 2 those of IY.

    template <int X> static uint32_t& IndexPair(Host& h) {
        if constexpr (X == 0)
            return h.Regs.HL;
        else if constexpr (X == 1)
            return h.Regs.IX;
        else
            return h.Regs.IY;
    }
    template <int Code, int X> static uint32_t& SlotOf(Host& h) {
        static_assert(Code >= 0 && Code <= 7 && Code != 6, "register code");
        if constexpr (Code <= 1)
            return h.Regs.BC;
        else if constexpr (Code <= 3)
            return h.Regs.DE;
        else if constexpr (Code <= 5)
            return IndexPair<X>(h);
        else
            return h.Regs.AF;
    }
    template <int Code> static constexpr int kShift = (Code == 7 || Code % 2 == 0) ? 8 : 0;

    template <int Code, int X = 0> static uint8_t Get(Host& h) {
        return static_cast<uint8_t>(SlotOf<Code, X>(h) >> kShift<Code>);
    }
    template <int Code, int X = 0> static void Set(Host& h, uint8_t v) {
        uint32_t& slot = SlotOf<Code, X>(h);
        slot = (slot & ~(0xFFu << kShift<Code>)) | (uint32_t(v) << kShift<Code>);
    }
    static uint8_t A(Host& h) { return static_cast<uint8_t>(h.Regs.AF >> 8); }
    static uint8_t F(Host& h) { return static_cast<uint8_t>(h.Regs.AF); }
    static void SetA(Host& h, uint8_t v) { Set<7>(h, v); }
    static void SetF(Host& h, uint8_t v) { h.Regs.AF = (h.Regs.AF & 0xFF00) | v; }
    static void SetAF(Host& h, uint32_t a, uint32_t f) {
        h.Regs.AF = ((a & 0xFF) << 8) | (f & 0xFF);
    }

    // Pair codes 0-3: BC, DE, HL (or IX/IY), SP; with AF = true, code 3 is AF (PUSH and POP).
    template <int P, int X, bool AF = false> static uint32_t& Pair(Host& h) {
        if constexpr (P == 0)
            return h.Regs.BC;
        else if constexpr (P == 1)
            return h.Regs.DE;
        else if constexpr (P == 2)
            return IndexPair<X>(h);
        else if constexpr (AF)
            return h.Regs.AF;
        else
            return h.Regs.SP;
    }

    // Address of the memory operand: (HL), or (IX+d)/(IY+d) with d fetched from the stream.
    template <int X> static uint32_t MemAddress(Host& h) {
        if constexpr (X == 0) {
            return h.Regs.HL;
        } else {
            int8_t d = static_cast<int8_t>(Fetch(h));
            return (IndexPair<X>(h) + d) & 0xFFFF;
        }
    }

    // Conditions 0-7: NZ, Z, NC, C, PO, PE, P, M.
    template <int Cond> static bool Condition(Host& h) {
        constexpr uint8_t masks[4] = {FlagZ, FlagC, FlagPV, FlagS};
        bool set = (F(h) & masks[Cond >> 1]) != 0;
        return (Cond & 1) ? set : !set;
    }

    // ---- Arithmetic and logic --------------------------------------------------------------

    // Operations 0-7: ADD, ADC, SUB, SBC, AND, XOR, OR, CP.
    template <int Op> static void Alu(Host& h, uint8_t s) {
        uint32_t a = A(h);
        if constexpr (Op <= 1) {
            uint32_t res = a + s + (Op == 1 ? (F(h) & FlagC) : 0);
            uint32_t f = h.flagsSZ[res & 0xFF] | ((a ^ s ^ res) & FlagH) |
                         (((a ^ ~s) & (a ^ res) & 0x80) >> 5) | ((res >> 8) & FlagC);
            SetAF(h, res, f);
        } else if constexpr (Op == 2 || Op == 3 || Op == 7) {
            uint32_t res = a - s - (Op == 3 ? (F(h) & FlagC) : 0);
            uint32_t f = h.flagsSZ[res & 0xFF] | ((a ^ s ^ res) & FlagH) |
                         (((a ^ s) & (a ^ res) & 0x80) >> 5) | FlagN | ((res >> 8) & FlagC);
            SetAF(h, Op == 7 ? a : res, f);
        } else if constexpr (Op == 4) {
            uint32_t res = a & s;
            SetAF(h, res, h.flagsSZP[res] | FlagH);
        } else if constexpr (Op == 5) {
            uint32_t res = a ^ s;
            SetAF(h, res, h.flagsSZP[res]);
        } else {
            uint32_t res = a | s;
            SetAF(h, res, h.flagsSZP[res]);
        }
    }
    static uint8_t Inc8(Host& h, uint8_t v) {
        uint8_t res = static_cast<uint8_t>(v + 1);
        SetF(h, static_cast<uint8_t>((F(h) & FlagC) | h.flagsSZ[res] |
                                     ((v & 0x0F) == 0x0F ? FlagH : 0) | (v == 0x7F ? FlagPV : 0)));
        return res;
    }
    static uint8_t Dec8(Host& h, uint8_t v) {
        uint8_t res = static_cast<uint8_t>(v - 1);
        SetF(h, static_cast<uint8_t>((F(h) & FlagC) | h.flagsSZ[res] | FlagN |
                                     ((v & 0x0F) == 0 ? FlagH : 0) | (v == 0x80 ? FlagPV : 0)));
        return res;
    }
    static uint32_t Add16(Host& h, uint32_t a, uint32_t b) {
        uint32_t res = a + b;
        SetF(h, static_cast<uint8_t>((F(h) & (FlagS | FlagZ | FlagPV)) |
                                     (((a ^ b ^ res) >> 8) & FlagH) | (res >> 16)));
        return res & 0xFFFF;
    }
    static void Adc16(Host& h, uint32_t b) {
        uint32_t a = h.Regs.HL;
        uint32_t res = a + b + (F(h) & FlagC);
        uint32_t f = ((res >> 8) & FlagS) | ((res & 0xFFFF) == 0 ? FlagZ : 0) |
                     (((a ^ b ^ res) >> 8) & FlagH) | (((a ^ ~b) & (a ^ res) & 0x8000) >> 13) |
                     ((res >> 16) & FlagC);
        SetF(h, static_cast<uint8_t>(f));
        h.Regs.HL = res & 0xFFFF;
    }
    static void Sbc16(Host& h, uint32_t b) {
        uint32_t a = h.Regs.HL;
        uint32_t res = a - b - (F(h) & FlagC);
        uint32_t f = ((res >> 8) & FlagS) | ((res & 0xFFFF) == 0 ? FlagZ : 0) |
                     (((a ^ b ^ res) >> 8) & FlagH) | (((a ^ b) & (a ^ res) & 0x8000) >> 13) |
                     FlagN | ((res >> 16) & FlagC);
        SetF(h, static_cast<uint8_t>(f));
        h.Regs.HL = res & 0xFFFF;
    }

    // CB rotates and shifts 0-7: RLC, RRC, RL, RR, SLA, SRA, SLL, SRL.
    template <int Op> static uint8_t Rotate(Host& h, uint8_t v) {
        uint32_t carry = F(h) & FlagC;
        uint32_t res, out;
        if constexpr (Op == 0)
            res = (v << 1) | (v >> 7), out = v >> 7;
        else if constexpr (Op == 1)
            res = (v >> 1) | (v << 7), out = v & 1;
        else if constexpr (Op == 2)
            res = (v << 1) | carry, out = v >> 7;
        else if constexpr (Op == 3)
            res = (v >> 1) | (carry << 7), out = v & 1;
        else if constexpr (Op == 4)
            res = v << 1, out = v >> 7;
        else if constexpr (Op == 5)
            res = (v >> 1) | (v & 0x80), out = v & 1;
        else if constexpr (Op == 6)
            res = (v << 1) | 1, out = v >> 7;
        else
            res = v >> 1, out = v & 1;
        res &= 0xFF;
        SetF(h, static_cast<uint8_t>(h.flagsSZP[res] | out));
        return static_cast<uint8_t>(res);
    }
    template <int Bit> static void TestBit(Host& h, uint8_t v) {
        bool set = (v >> Bit) & 1;
        uint32_t f = (F(h) & FlagC) | FlagH | (set ? 0 : FlagZ) | (Bit == 7 && set ? FlagS : 0);
        SetF(h, static_cast<uint8_t>(f));
    }

    // ---- Main page -------------------------------------------------------------------------

    static void Nop(Host&) {}

    template <int D, int S, int X> static void LdRR(Host& h) { Set<D, X>(h, Get<S, X>(h)); }
    template <int D, int X> static void LdRMem(Host& h) { Set<D>(h, Read(h, MemAddress<X>(h))); }
    template <int S, int X> static void LdMemR(Host& h) {
        uint32_t address = MemAddress<X>(h);
        Write(h, address, Get<S>(h));
    }
    template <int D, int X> static void LdRN(Host& h) { Set<D, X>(h, Fetch(h)); }
    template <int X> static void LdMemN(Host& h) {
        uint32_t address = MemAddress<X>(h);
        Write(h, address, Fetch(h));
    }
    template <int R, int X> static void IncR(Host& h) { Set<R, X>(h, Inc8(h, Get<R, X>(h))); }
    template <int R, int X> static void DecR(Host& h) { Set<R, X>(h, Dec8(h, Get<R, X>(h))); }
    template <int X> static void IncMem(Host& h) {
        uint32_t address = MemAddress<X>(h);
        Write(h, address, Inc8(h, Read(h, address)));
    }
    template <int X> static void DecMem(Host& h) {
        uint32_t address = MemAddress<X>(h);
        Write(h, address, Dec8(h, Read(h, address)));
    }
    template <int Op, int S, int X> static void AluR(Host& h) { Alu<Op>(h, Get<S, X>(h)); }
    template <int Op, int X> static void AluMem(Host& h) { Alu<Op>(h, Read(h, MemAddress<X>(h))); }
    template <int Op> static void AluN(Host& h) { Alu<Op>(h, Fetch(h)); }

    template <int P, int X> static void LdPairNN(Host& h) { Pair<P, X>(h) = Fetch16(h); }
    template <int P, int X> static void IncPair(Host& h) {
        Pair<P, X>(h) = (Pair<P, X>(h) + 1) & 0xFFFF;
    }
    template <int P, int X> static void DecPair(Host& h) {
        Pair<P, X>(h) = (Pair<P, X>(h) - 1) & 0xFFFF;
    }
    template <int P, int X> static void AddPair(Host& h) {
        IndexPair<X>(h) = Add16(h, IndexPair<X>(h), Pair<P, X>(h));
    }
    template <int X> static void StorePairNN(Host& h) { Write16(h, Fetch16(h), IndexPair<X>(h)); }
    template <int X> static void LoadPairNN(Host& h) { IndexPair<X>(h) = Read16(h, Fetch16(h)); }
    template <int P> static void StoreAIndirect(Host& h) { Write(h, Pair<P, 0>(h), A(h)); }
    template <int P> static void LoadAIndirect(Host& h) { SetA(h, Read(h, Pair<P, 0>(h))); }
    static void StoreANN(Host& h) { Write(h, Fetch16(h), A(h)); }
    static void LoadANN(Host& h) { SetA(h, Read(h, Fetch16(h))); }

    // Accumulator rotates: only H, N and C change.
    template <int Op> static void RotateA(Host& h) {
        uint8_t keep = F(h) & (FlagS | FlagZ | FlagPV | Flag5 | Flag3);
        uint8_t res = Rotate<Op>(h, A(h));
        SetAF(h, res, keep | (F(h) & FlagC));
    }
    static void Daa(Host& h) {
        uint32_t f = F(h);
        uint32_t index = A(h) | (f & FlagC) << 8 | (f & FlagH) << 5 | (f & FlagN) << 9;
        h.Regs.AF = kZ80DaaTable[index];
    }
    static void Cpl(Host& h) { SetAF(h, ~A(h), F(h) | FlagH | FlagN); }
    static void Scf(Host& h) {
        SetF(h, static_cast<uint8_t>((F(h) & (FlagS | FlagZ | FlagPV | Flag5 | Flag3)) | FlagC));
    }
    static void Ccf(Host& h) {
        uint8_t f = F(h);
        SetF(h, static_cast<uint8_t>((f & (FlagS | FlagZ | FlagPV | Flag5 | Flag3)) |
                                     ((f & FlagC) ? FlagH : FlagC)));
    }

    static void ExAF(Host& h) { std::swap(h.Regs.AF, h.Regs.AltAF); }
    static void Exx(Host& h) {
        std::swap(h.Regs.BC, h.Regs.AltBC);
        std::swap(h.Regs.DE, h.Regs.AltDE);
        std::swap(h.Regs.HL, h.Regs.AltHL);
    }
    static void ExDEHL(Host& h) { std::swap(h.Regs.DE, h.Regs.HL); }
    template <int X> static void ExSP(Host& h) {
        uint16_t v = Read16(h, h.Regs.SP);
        Write16(h, h.Regs.SP, IndexPair<X>(h));
        IndexPair<X>(h) = v;
    }
    template <int X> static void JpIndirect(Host& h) { h.Regs.PC = IndexPair<X>(h); }
    template <int X> static void LdSP(Host& h) { h.Regs.SP = IndexPair<X>(h); }
    template <int P, int X> static void PushPair(Host& h) { Push(h, Pair<P, X, true>(h)); }
    template <int P, int X> static void PopPair(Host& h) { Pair<P, X, true>(h) = Pop(h); }

    static void JumpRelative(Host& h) {
        int8_t e = static_cast<int8_t>(Fetch(h));
        h.Regs.PC = (h.Regs.PC + e) & 0xFFFF;
        h.CycleCount -= 5;
    }
    static void Djnz(Host& h) {
        Set<0>(h, static_cast<uint8_t>(Get<0>(h) - 1));
        if (Get<0>(h) != 0)
            JumpRelative(h);
        else
            SkipOperand(h, 1);
    }
    static void Jr(Host& h) { JumpRelative(h); }
    template <int Cond> static void JrCond(Host& h) {
        if (Condition<Cond>(h))
            JumpRelative(h);
        else
            SkipOperand(h, 1);
    }
    static void Jp(Host& h) { h.Regs.PC = Fetch16(h); }
    template <int Cond> static void JpCond(Host& h) {
        if (Condition<Cond>(h))
            h.Regs.PC = Fetch16(h);
        else
            SkipOperand(h, 2);
    }
    static void Call(Host& h) {
        uint16_t target = Fetch16(h);
        Push(h, h.Regs.PC);
        h.Regs.PC = target;
        h.CycleCount -= 7;
    }
    template <int Cond> static void CallCond(Host& h) {
        if (Condition<Cond>(h))
            Call(h);
        else
            SkipOperand(h, 2);
    }
    static void Ret(Host& h) {
        h.Regs.PC = Pop(h);
        h.CycleCount -= 6;
    }
    template <int Cond> static void RetCond(Host& h) {
        if (Condition<Cond>(h)) Ret(h);
    }
    template <int Target> static void Rst(Host& h) {
        Push(h, h.Regs.PC);
        h.Regs.PC = Target;
    }
    static void OutNA(Host& h) {
        uint8_t n = Fetch(h);
        h.OutPort(static_cast<uint16_t>(A(h) << 8 | n), A(h));
    }
    static void InAN(Host& h) {
        uint8_t n = Fetch(h);
        SetA(h, h.InPort(static_cast<uint16_t>(A(h) << 8 | n)));
    }
    static void Di(Host& h) { h.Regs.IFF1 = h.Regs.IFF2 = 0; }

    // EI takes the instruction after it into the same step, so no interrupt is accepted
    // between the two.
    static void Ei(Host& h) {
        if (h.Regs.IFF1) {
            h.Regs.IFF2 = 1;
            return;
        }
        h.Regs.IFF1 = h.Regs.IFF2 = 1;
        h.Regs.R++;
        uint8_t op = Fetch(h);
        h.CycleCount -= kZ80CostMain[op];
        ExecuteMain(h, op);
    }
    // HALT stays on itself and ends the slice: the devices see the rest of it pass.
    static void Halt(Host& h) {
        h.Regs.PC = (h.Regs.PC - 1) & 0xFFFF;
        h.Regs.Halted = 1;
        if (h.CycleCount > 0) h.CycleCount = 0;
    }

    static void PrefixCB(Host& h) {
        h.Regs.R++;
        uint8_t op = Fetch(h);
        h.CycleCount -= kZ80CostCB[op];
        Dispatch<Page::CB>(h, op);
    }
    static void PrefixED(Host& h) {
        h.Regs.R++;
        uint8_t op = Fetch(h);
        h.CycleCount -= kZ80CostED[op];
        Dispatch<Page::ED>(h, op);
    }
    template <int X> static void PrefixIndex(Host& h) {
        h.Regs.R++;
        uint8_t op = Fetch(h);
        h.CycleCount -= kZ80CostIndex[op];
        Dispatch<X == 1 ? Page::DD : Page::FD>(h, op);
    }

    template <int Op> static constexpr Handler MainHandler() {
        constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
        if constexpr (x == 1) {
            if constexpr (Op == 0x76)
                return &Halt;
            else if constexpr (y == 6)
                return &LdMemR<z, 0>;
            else if constexpr (z == 6)
                return &LdRMem<y, 0>;
            else
                return &LdRR<y, z, 0>;
        } else if constexpr (x == 2) {
            if constexpr (z == 6)
                return &AluMem<y, 0>;
            else
                return &AluR<y, z, 0>;
        } else if constexpr (x == 0) {
            if constexpr (z == 0) {
                constexpr Handler relative[8] = {&Nop,       &ExAF,      &Djnz,      &Jr,
                                                 &JrCond<0>, &JrCond<1>, &JrCond<2>, &JrCond<3>};
                return relative[y];
            } else if constexpr (z == 1) {
                if constexpr (q == 0)
                    return &LdPairNN<p, 0>;
                else
                    return &AddPair<p, 0>;
            } else if constexpr (z == 2) {
                constexpr Handler indirect[8] = {
                    &StoreAIndirect<0>, &LoadAIndirect<0>, &StoreAIndirect<1>, &LoadAIndirect<1>,
                    &StorePairNN<0>,    &LoadPairNN<0>,    &StoreANN,          &LoadANN};
                return indirect[y];
            } else if constexpr (z == 3) {
                if constexpr (q == 0)
                    return &IncPair<p, 0>;
                else
                    return &DecPair<p, 0>;
            } else if constexpr (z == 4) {
                if constexpr (y == 6)
                    return &IncMem<0>;
                else
                    return &IncR<y, 0>;
            } else if constexpr (z == 5) {
                if constexpr (y == 6)
                    return &DecMem<0>;
                else
                    return &DecR<y, 0>;
            } else if constexpr (z == 6) {
                if constexpr (y == 6)
                    return &LdMemN<0>;
                else
                    return &LdRN<y, 0>;
            } else {
                constexpr Handler accumulator[8] = {
                    &RotateA<0>, &RotateA<1>, &RotateA<2>, &RotateA<3>, &Daa, &Cpl, &Scf, &Ccf};
                return accumulator[y];
            }
        } else {
            if constexpr (z == 0)
                return &RetCond<y>;
            else if constexpr (z == 1) {
                if constexpr (q == 0)
                    return &PopPair<p, 0>;
                else {
                    constexpr Handler misc[4] = {&Ret, &Exx, &JpIndirect<0>, &LdSP<0>};
                    return misc[p];
                }
            } else if constexpr (z == 2)
                return &JpCond<y>;
            else if constexpr (z == 3) {
                constexpr Handler misc[8] = {&Jp,      &PrefixCB, &OutNA, &InAN,
                                             &ExSP<0>, &ExDEHL,   &Di,    &Ei};
                return misc[y];
            } else if constexpr (z == 4)
                return &CallCond<y>;
            else if constexpr (z == 5) {
                if constexpr (q == 0)
                    return &PushPair<p, 0>;
                else {
                    constexpr Handler prefixes[4] = {&Call, &PrefixIndex<1>, &PrefixED,
                                                     &PrefixIndex<2>};
                    return prefixes[p];
                }
            } else if constexpr (z == 6)
                return &AluN<y>;
            else
                return &Rst<y * 8>;
        }
    }

    // ---- CB page ---------------------------------------------------------------------------

    template <int Op, int R> static void RotateR(Host& h) { Set<R>(h, Rotate<Op>(h, Get<R>(h))); }
    template <int Op> static void RotateMem(Host& h, uint32_t address) {
        Write(h, address, Rotate<Op>(h, Read(h, address)));
    }
    template <int Bit, int R> static void BitR(Host& h) { TestBit<Bit>(h, Get<R>(h)); }
    template <int Bit, int R> static void ResR(Host& h) {
        Set<R>(h, static_cast<uint8_t>(Get<R>(h) & ~(1u << Bit)));
    }
    template <int Bit, int R> static void SetR(Host& h) {
        Set<R>(h, static_cast<uint8_t>(Get<R>(h) | (1u << Bit)));
    }
    template <int Bit> static void ResMem(Host& h, uint32_t address) {
        Write(h, address, static_cast<uint8_t>(Read(h, address) & ~(1u << Bit)));
    }
    template <int Bit> static void SetMem(Host& h, uint32_t address) {
        Write(h, address, static_cast<uint8_t>(Read(h, address) | (1u << Bit)));
    }
    template <int Bit> static void BitMem(Host& h, uint32_t address) {
        TestBit<Bit>(h, Read(h, address));
    }

    // (HL) forms of the CB page, and the (IX+d)/(IY+d) forms of the DD CB/FD CB pages, which
    // read the displacement at PC.
    template <int Op, int X> static void CbMem(Host& h) {
        constexpr int x = Op >> 6, y = (Op >> 3) & 7;
        uint32_t address = MemAddress<X>(h);
        if constexpr (x == 0)
            RotateMem<y>(h, address);
        else if constexpr (x == 1)
            BitMem<y>(h, address);
        else if constexpr (x == 2)
            ResMem<y>(h, address);
        else
            SetMem<y>(h, address);
    }

    template <int Op> static constexpr Handler CbHandler() {
        constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
        if constexpr (z == 6)
            return &CbMem<Op, 0>;
        else if constexpr (x == 0)
            return &RotateR<y, z>;
        else if constexpr (x == 1)
            return &BitR<y, z>;
        else if constexpr (x == 2)
            return &ResR<y, z>;
        else
            return &SetR<y, z>;
    }

    // ---- DD and FD pages -------------------------------------------------------------------

    // A prefix without an indexed form: the opcode after it runs as an instruction of its own.
    static void DropPrefix(Host& h) { h.Regs.PC = (h.Regs.PC - 1) & 0xFFFF; }

    // DD CB d op: op stands after the displacement and is not counted as a fetch in R.
    template <int X> static void PrefixIndexCB(Host& h) {
        uint8_t op = Read(h, h.Regs.PC + 1);
        h.CycleCount -= kZ80CostIndexCB[op];
        Dispatch<X == 1 ? Page::DDCB : Page::FDCB>(h, op);
        SkipOperand(h, 1);
    }

    template <int Op, int X> static constexpr Handler IndexHandler() {
        constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
        constexpr bool hl = y == 4 || y == 5;
        if constexpr (x == 1) {
            if constexpr (Op == 0x76)
                return &DropPrefix;
            else if constexpr (y == 6)
                return &LdMemR<z, X>;
            else if constexpr (z == 6)
                return &LdRMem<y, X>;
            else if constexpr (hl || z == 4 || z == 5)
                return &LdRR<y, z, X>;
            else
                return &DropPrefix;
        } else if constexpr (x == 2) {
            if constexpr (z == 6)
                return &AluMem<y, X>;
            else if constexpr (z == 4 || z == 5)
                return &AluR<y, z, X>;
            else
                return &DropPrefix;
        } else if constexpr (x == 0) {
            if constexpr (z == 1 && q == 1)
                return &AddPair<p, X>;
            else if constexpr (Op == 0x21)
                return &LdPairNN<2, X>;
            else if constexpr (Op == 0x22)
                return &StorePairNN<X>;
            else if constexpr (Op == 0x2A)
                return &LoadPairNN<X>;
            else if constexpr (Op == 0x23)
                return &IncPair<2, X>;
            else if constexpr (Op == 0x2B)
                return &DecPair<2, X>;
            else if constexpr (z == 4 && hl)
                return &IncR<y, X>;
            else if constexpr (z == 5 && hl)
                return &DecR<y, X>;
            else if constexpr (z == 6 && hl)
                return &LdRN<y, X>;
            else if constexpr (Op == 0x34)
                return &IncMem<X>;
            else if constexpr (Op == 0x35)
                return &DecMem<X>;
            else if constexpr (Op == 0x36)
                return &LdMemN<X>;
            else
                return &DropPrefix;
        } else {
            if constexpr (Op == 0xCB)
                return &PrefixIndexCB<X>;
            else if constexpr (Op == 0xE1)
                return &PopPair<2, X>;
            else if constexpr (Op == 0xE5)
                return &PushPair<2, X>;
            else if constexpr (Op == 0xE3)
                return &ExSP<X>;
            else if constexpr (Op == 0xE9)
                return &JpIndirect<X>;
            else if constexpr (Op == 0xF9)
                return &LdSP<X>;
            else
                return &DropPrefix;
        }
    }

    // ---- DD CB and FD CB pages -------------------------------------------------------------

    // A form without an instruction: the displacement is passed over, nothing changes.
    static void IndexCBNop(Host& h) { SkipOperand(h, 1); }

    template <int Op, int X> static constexpr Handler IndexCBHandler() {
        constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
        if constexpr (x == 1)
            return &CbMem<0x40 | (y << 3), X>;
        else if constexpr (z == 6)
            return &CbMem<Op, X>;
        else
            return &IndexCBNop;
    }

    // ---- ED page ---------------------------------------------------------------------------

    static void EdNop(Host&) {}
    static void Trap(Host& h) { h.Patch(&h.Regs); }

    template <int R> static void InRC(Host& h) {
        uint8_t v = h.InPort(static_cast<uint16_t>(h.Regs.BC));
        SetF(h, static_cast<uint8_t>((F(h) & FlagC) | h.flagsSZP[v]));
        if constexpr (R != 6) Set<R>(h, v);
    }
    template <int R> static void OutCR(Host& h) {
        uint8_t v = 0;
        if constexpr (R != 6) v = Get<R>(h);
        h.OutPort(static_cast<uint16_t>(h.Regs.BC), v);
    }
    template <int P> static void SbcHL(Host& h) { Sbc16(h, Pair<P, 0>(h)); }
    template <int P> static void AdcHL(Host& h) { Adc16(h, Pair<P, 0>(h)); }
    template <int P> static void StoreNN(Host& h) { Write16(h, Fetch16(h), Pair<P, 0>(h)); }
    template <int P> static void LoadNN(Host& h) { Pair<P, 0>(h) = Read16(h, Fetch16(h)); }
    static void Neg(Host& h) {
        uint8_t a = A(h);
        SetA(h, 0);
        Alu<2>(h, a);
    }
    static void Retn(Host& h) {
        h.Regs.IFF1 = h.Regs.IFF2;
        h.OnRetn();
        Ret(h);
    }
    static void Reti(Host& h) {
        h.OnReti();
        Ret(h);
    }
    template <int Mode> static void Im(Host& h) { h.Regs.IM = Mode; }
    static void LdIA(Host& h) { h.Regs.I = A(h); }
    static void LdRA(Host& h) { h.Regs.R = h.Regs.RBit7 = A(h); }
    static void LoadAWithIFF2(Host& h, uint8_t v) {
        SetAF(h, v, (F(h) & FlagC) | h.flagsSZ[v] | (h.Regs.IFF2 ? FlagPV : 0));
    }
    static void LdAI(Host& h) { LoadAWithIFF2(h, static_cast<uint8_t>(h.Regs.I)); }
    static void LdAR(Host& h) {
        LoadAWithIFF2(h, static_cast<uint8_t>((h.Regs.R & 0x7F) | (h.Regs.RBit7 & 0x80)));
    }
    static void Rrd(Host& h) {
        uint8_t m = Read(h, h.Regs.HL);
        uint8_t a = A(h);
        Write(h, h.Regs.HL, static_cast<uint8_t>((a << 4) | (m >> 4)));
        uint8_t res = static_cast<uint8_t>((a & 0xF0) | (m & 0x0F));
        SetAF(h, res, (F(h) & FlagC) | h.flagsSZP[res]);
    }
    static void Rld(Host& h) {
        uint8_t m = Read(h, h.Regs.HL);
        uint8_t a = A(h);
        Write(h, h.Regs.HL, static_cast<uint8_t>((m << 4) | (a & 0x0F)));
        uint8_t res = static_cast<uint8_t>((a & 0xF0) | (m >> 4));
        SetAF(h, res, (F(h) & FlagC) | h.flagsSZP[res]);
    }

    // Block instructions: Dir is +1 or -1; a repeating form steps PC back onto the ED byte and
    // charges 5 more cycles while it goes on.
    static void Repeat(Host& h) {
        h.Regs.PC = (h.Regs.PC - 2) & 0xFFFF;
        h.CycleCount -= 5;
    }
    static uint32_t StepHL(Host& h, int dir) { return h.Regs.HL = (h.Regs.HL + dir) & 0xFFFF; }
    static uint32_t DecrementBC(Host& h) { return h.Regs.BC = (h.Regs.BC - 1) & 0xFFFF; }

    template <int Dir, bool Rep> static void BlockLd(Host& h) {
        Write(h, h.Regs.DE, Read(h, h.Regs.HL));
        StepHL(h, Dir);
        h.Regs.DE = (h.Regs.DE + Dir) & 0xFFFF;
        uint32_t bc = DecrementBC(h);
        SetF(h, static_cast<uint8_t>((F(h) & (FlagS | FlagZ | FlagC | Flag5 | Flag3)) |
                                     (bc ? FlagPV : 0)));
        if (Rep && bc) Repeat(h);
    }
    template <int Dir, bool Rep> static void BlockCp(Host& h) {
        uint32_t a = A(h), v = Read(h, h.Regs.HL);
        uint32_t res = a - v;
        StepHL(h, Dir);
        uint32_t bc = DecrementBC(h);
        SetF(h, static_cast<uint8_t>((F(h) & FlagC) | h.flagsSZ[res & 0xFF] |
                                     ((a ^ v ^ res) & FlagH) | (bc ? FlagPV : 0) | FlagN));
        if (Rep && bc && (res & 0xFF) != 0) Repeat(h);
    }
    static uint8_t DecrementB(Host& h) {
        uint8_t b = static_cast<uint8_t>(Get<0>(h) - 1);
        Set<0>(h, b);
        SetF(h, b ? FlagN : FlagZ | FlagN);
        return b;
    }
    template <int Dir, bool Rep> static void BlockIn(Host& h) {
        uint8_t b = DecrementB(h);
        Write(h, h.Regs.HL, h.InPort(static_cast<uint16_t>(h.Regs.BC)));
        StepHL(h, Dir);
        if (Rep && b) Repeat(h);
    }
    template <int Dir, bool Rep> static void BlockOut(Host& h) {
        uint8_t b = DecrementB(h);
        uint8_t v = Read(h, h.Regs.HL);
        h.OutPort(static_cast<uint16_t>(h.Regs.BC), v);
        StepHL(h, Dir);
        if (Rep && b) Repeat(h);
    }

    template <int Op> static constexpr Handler EdHandler() {
        constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
        if constexpr (Op == 0xFE)
            return &Trap;
        else if constexpr (x == 1) {
            if constexpr (z == 0)
                return &InRC<y>;
            else if constexpr (z == 1)
                return &OutCR<y>;
            else if constexpr (z == 2) {
                if constexpr (q == 0)
                    return &SbcHL<p>;
                else
                    return &AdcHL<p>;
            } else if constexpr (z == 3) {
                if constexpr (q == 0)
                    return &StoreNN<p>;
                else
                    return &LoadNN<p>;
            } else if constexpr (z == 4)
                return &Neg;
            else if constexpr (z == 5) {
                if constexpr (q == 0)
                    return &Retn;
                else
                    return &Reti;
            } else if constexpr (z == 6) {
                constexpr int modes[8] = {0, 0, 1, 2, 0, 0, 1, 2};
                return &Im<modes[y]>;
            } else {
                constexpr Handler misc[8] = {&LdIA, &LdRA, &LdAI,  &LdAR,
                                             &Rrd,  &Rld,  &EdNop, &EdNop};
                return misc[y];
            }
        } else if constexpr (x == 2 && z <= 3 && y >= 4) {
            constexpr int dir = (y & 1) ? -1 : 1;
            constexpr bool rep = y >= 6;
            if constexpr (z == 0)
                return &BlockLd<dir, rep>;
            else if constexpr (z == 1)
                return &BlockCp<dir, rep>;
            else if constexpr (z == 2)
                return &BlockIn<dir, rep>;
            else
                return &BlockOut<dir, rep>;
        } else {
            return &EdNop;
        }
    }

    // ---- Dispatch --------------------------------------------------------------------------

    enum class Page { Main, CB, ED, DD, FD, DDCB, FDCB };

    template <Page P, int Op> static constexpr Handler HandlerOf() {
        if constexpr (P == Page::Main)
            return MainHandler<Op>();
        else if constexpr (P == Page::CB)
            return CbHandler<Op>();
        else if constexpr (P == Page::ED)
            return EdHandler<Op>();
        else if constexpr (P == Page::DD)
            return IndexHandler<Op, 1>();
        else if constexpr (P == Page::FD)
            return IndexHandler<Op, 2>();
        else if constexpr (P == Page::DDCB)
            return IndexCBHandler<Op, 1>();
        else
            return IndexCBHandler<Op, 2>();
    }
    template <Page P, std::size_t... Op>
    [[gnu::always_inline]] static void DispatchSequence(Host& h, uint8_t op,
                                                        std::index_sequence<Op...>) {
        (void)((op == Op && (HandlerOf<P, Op>()(h), true)) || ...);
    }
    // Runs the handler of opcode op of page P.
    template <Page P> [[gnu::always_inline]] static void Dispatch(Host& h, uint8_t op) {
        DispatchSequence<P>(h, op, std::make_index_sequence<256>{});
    }
    // The main page out of line, for EI and the interrupt entry.
    static void ExecuteMain(Host& h, uint8_t op) { Dispatch<Page::Main>(h, op); }

    // ---- Run loop and interrupt entry ------------------------------------------------------

    static void Run(Host& h) {
        do {
            h.Regs.R++;
            int32_t before = h.CycleCount;
            uint8_t op = Fetch(h);
            h.CycleCount -= kZ80CostMain[op];
            Dispatch<Page::Main>(h, op);
            if (h.Tick(before - h.CycleCount)) Interrupt(h, h.PollInterrupt());
        } while (h.CycleCount > 0);
        h.CycleCount += h.CyclePeriod;
    }

    static void Interrupt(Host& h, int32_t request) {
        if (request == kNoInterrupt) return;
        if (request != kNmiRequest && h.Regs.IFF1 == 0) return;
        h.Regs.IFF1 = 0;
        if (h.Regs.Halted) {
            h.Regs.PC = (h.Regs.PC + 1) & 0xFFFF;
            h.Regs.Halted = 0;
        }
        if (request == kNmiRequest) {
            Push(h, h.Regs.PC);
            h.Regs.PC = 0x0066;
        } else if (h.Regs.IM == 2) {
            Push(h, h.Regs.PC);
            h.Regs.PC = Read16(h, h.Regs.I * 256 + (request & 0xFF));
        } else if (h.Regs.IM == 1) {
            h.CycleCount -= kZ80CostMain[0xFF];
            ExecuteMain(h, 0xFF);
        } else {
            InterruptMode0(h, request);
        }
        // A host may want to know, e.g. for a debugger.
        if constexpr (requires { h.InterruptTaken(request); }) h.InterruptTaken(request);
    }

    // Mode 0: the device's CALL or JP is taken at once; any other byte runs as an instruction.
    static void InterruptMode0(Host& h, int32_t request) {
        uint32_t opcode = (static_cast<uint32_t>(request) >> 16) & 0xFF;
        if (opcode == 0xCD) {
            Push(h, h.Regs.PC);
            h.Regs.PC = request & 0xFFFF;
        } else if (opcode == 0xC3) {
            h.Regs.PC = request & 0xFFFF;
        } else {
            uint8_t op = static_cast<uint8_t>(request);
            h.CycleCount -= kZ80CostMain[op];
            ExecuteMain(h, op);
        }
    }
};

template <class Host> void z80cpu::Execute(Host& host) {
    Z80Exec<Host>::Run(host);
}
