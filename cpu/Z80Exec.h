// The Z80 instruction handlers and the run loop, written once for any host class.
//
// Z80Exec<Host> holds one handler per opcode of each page (main, CB, ED, DD/FD, DD CB/FD CB).
// Each handler is a small function instantiated for its opcode, so register fields are decoded
// at compile time; which handler an opcode gets is chosen from the opcode's x/y/z fields.
// Dispatch within a page compares the opcode with each value in turn; the compiler turns that
// chain into one jump table with the handlers inlined. Built with GCC, the main page is threaded
// (labels as values): each opcode's handler ends with its own step to the next instruction and
// its own jump to that instruction's handler. Clang and the sanitizer builds run the same
// handlers from one switch instead: with the registers in locals they take many minutes to
// compile the threaded loop.
// With Host = z80cpu every host operation is a virtual call; with a final host class they are
// direct calls that the compiler may inline. Both run this same code. The run loop works on a
// Z80Cached view of the host, which holds the registers it can in locals (below); the bus
// helpers are always inlined, since the compiler's size limits would otherwise leave the
// threaded loop calling them. The prefixed pages, EI's second instruction and interrupt entry
// run on the host object itself, with the registers handed over.
#pragma once

#include "cpu/Z80.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
// Run and the RunThreaded definition both test this macro. Without it, Run uses RunSwitched, and
// the labels-as-values code is never compiled at all.
#define VELK_Z80_THREADED 1
#endif

// The run loop's view of a host. PC, R and the cycle budget live in locals for a slice, which
// the compiler keeps in machine registers. So do the working registers (A, F, BC, DE, HL, SP)
// when the host's work after an instruction comes in two parts: CountInstruction(cycles, pc)
// counts the cycles and says whether anything more is to be done, which FinishInstruction()
// then does. A host with a plain Tick(cycles) is called after every instruction with its
// registers in place, so its working registers stay in the host object. The alternate set, IX,
// IY, the interrupt state, I and R's bit 7 always stay there.
//
// The host sees the exact PC in every memory access (unless it says it has no use for it).
// Port, trap and RETI/RETN calls, interrupts and the host's work after an instruction see every
// register in place and may change any of them: the view hands them over (Store) before and
// takes them back (Load) after.
template <class Host> constexpr bool kTwoPartTick = requires(Host& h) {
    // Both calls must be valid for a host to count as two-part. A host that has only one of them,
    // or neither, is driven through a plain Tick(cycles) instead.
    h.CountInstruction(int32_t{0}, uint32_t{0});
    h.FinishInstruction();
};

// Z80Exec is instantiated with this view as its Host. The view must therefore offer what the
// handlers use on a host: Regs, CycleCount, the flag tables, the bus calls, the port calls, Patch,
// OnReti, OnRetn and Tick. Anything else, such as PollInterrupt, is reached through the host
// member. ExecuteInPlace forces kLocal to false even for a two-part host.
template <class Host, bool kLocal = kTwoPartTick<Host>> struct Z80Cached {
    using HostClass = Host;

    // This choice selects the Registers layout, what Store and Load copy, and which branch of Tick
    // runs.
    static constexpr bool kLocalRegisters = kLocal;

    // Used when the working registers live in locals: A and F are separate values, and BC, DE, HL,
    // PC and SP are plain 16-bit values. Every other field is a reference into the host's z80regs,
    // so a change made while the registers are handed over is visible here at once.
    struct LocalRegisters {
        // The handlers write A and F only through SetA and SetF, which take uint8_t, so both
        // always hold 0-255. Because the field A exists, Z80Exec sees kSplitAF as true for this
        // view.
        uint32_t A, F;
        // In 16 bits, so that the compiler knows each value is an address as it stands.
        uint16_t BC, DE, HL;
        // IX and IY stay references because the DD and FD pages run on the host object. Their
        // changes land directly in the host and need no Load.
        uint32_t &IX, &IY;
        // Every handler masks its 16-bit arithmetic, so storing PC and SP as uint16_t loses
        // nothing.
        uint16_t PC, SP;
        uint32_t &AltAF, &AltBC, &AltDE, &AltHL, &IFF1, &IFF2, &Halted, &IM, &I;
        // R is a local copy that StartInstruction increments on every opcode fetch. Store writes
        // it back before any handover.
        uint32_t R;
        // Bit 7 of R is held apart. LD R,A sets it, and LD A,R merges it over the low seven bits
        // of the counter.
        uint32_t& RBit7;
    };
    // Used when the host ticks after every instruction: every register except PC and R is a
    // reference into the host. AF stays one value here, so kSplitAF is false and A and F are
    // reached by shifting.
    struct HostRegisters {
        uint32_t &AF, &BC, &DE, &HL, &IX, &IY;
        // PC is still a local, even in this layout. Every fetch changes it, and the bus helpers
        // copy it into the host only when the host asks to see it.
        uint16_t PC;
        uint32_t &SP, &AltAF, &AltBC, &AltDE, &AltHL, &IFF1, &IFF2, &Halted, &IM, &I;
        uint32_t R;
        uint32_t& RBit7;
    };
    using Registers = std::conditional_t<kLocalRegisters, LocalRegisters, HostRegisters>;

    // A host whose memory operations never look at the PC says so with a constant
    // kMemoryReadsPc = false; the view then leaves Regs.PC behind between the other operations.
    static constexpr bool kMemoryReadsPc = [] {
        // The constant is optional. A host that does not declare kMemoryReadsPc is treated as
        // reading the PC, so the PC is copied before each access.
        if constexpr (requires { Host::kMemoryReadsPc; })
            return Host::kMemoryReadsPc;
        else
            return true;
    }();

    // The flag tables are bound by reference, so the handlers can write h.flagsSZ on the view
    // exactly as on a host. CycleCount is copied, and Store puts it back.
    explicit Z80Cached(Host& h)
        : host(h), Regs(RegistersOf(h.Regs)), CycleCount(h.CycleCount), flagsSZ(h.flagsSZ),
          flagsSZP(h.flagsSZP), flagsInc(h.flagsInc), flagsDec(h.flagsDec), flagsHVC(h.flagsHVC) {}

    // Builds either register layout from the host's block. The references bind to the host's own
    // fields, so the result must not outlive the host.
    static Registers RegistersOf(z80regs& r) {
        // PC is cut to 16 bits once, at entry. From then on, every change to it is masked by the
        // handler that makes it.
        const auto pc = static_cast<uint16_t>(r.PC);
        if constexpr (kLocalRegisters) {
            // The values are listed in LocalRegisters field order. A is taken from bits 8-15 of AF
            // and F from bits 0-7: AF = 0x12C5 gives A = 0x12 and F = 0xC5.
            return {(r.AF >> 8) & 0xFF,
                    r.AF & 0xFF,
                    static_cast<uint16_t>(r.BC),
                    static_cast<uint16_t>(r.DE),
                    static_cast<uint16_t>(r.HL),
                    r.IX,
                    r.IY,
                    pc,
                    static_cast<uint16_t>(r.SP),
                    r.AltAF,
                    r.AltBC,
                    r.AltDE,
                    r.AltHL,
                    r.IFF1,
                    r.IFF2,
                    r.Halted,
                    r.IM,
                    r.I,
                    r.R,
                    r.RBit7};
        } else {
            // These are in HostRegisters field order. Every entry except pc and r.R binds a
            // reference to the host's own field.
            return {r.AF,    r.BC,    r.DE,   r.HL,   r.IX,     r.IY, pc,  r.SP, r.AltAF, r.AltBC,
                    r.AltDE, r.AltHL, r.IFF1, r.IFF2, r.Halted, r.IM, r.I, r.R,  r.RBit7};
        }
    }

    // Hands the registers to the host: the locals are copied into host.Regs, and the budget into
    // host.CycleCount. A host call after this sees the exact current state.
    [[gnu::always_inline]] void Store() {
        z80regs& r = host.Regs;
        if constexpr (kLocalRegisters) {
            // A and F are joined back into AF. Both are at most 0xFF, so A << 8 | F never spills
            // past 16 bits.
            r.AF = Regs.A << 8 | Regs.F, r.BC = Regs.BC, r.DE = Regs.DE, r.HL = Regs.HL;
            r.SP = Regs.SP;
        }
        // PC and R are locals in both layouts, so they are written back even when the other
        // registers are references.
        r.PC = Regs.PC, r.R = Regs.R;
        host.CycleCount = CycleCount;
    }
    // Takes the registers back after a host call. The call may have changed any register, or the
    // budget, for example through a trap, an interrupt or FinishInstruction.
    [[gnu::always_inline]] void Load() {
        const z80regs& r = host.Regs;
        if constexpr (kLocalRegisters) {
            Regs.A = (r.AF >> 8) & 0xFF, Regs.F = r.AF & 0xFF;
            Regs.BC = static_cast<uint16_t>(r.BC), Regs.DE = static_cast<uint16_t>(r.DE);
            Regs.HL = static_cast<uint16_t>(r.HL), Regs.SP = static_cast<uint16_t>(r.SP);
        }
        // PC and R are reloaded in both layouts, because an interrupt or a trap may have moved the
        // PC.
        Regs.PC = static_cast<uint16_t>(r.PC), Regs.R = r.R;
        // The budget is reloaded, because the host may have spent cycles or ended the slice during
        // the call.
        CycleCount = host.CycleCount;
    }

    // With kMemoryReadsPc set, the host's PC is refreshed before each access. A data read then
    // sees the PC as it stands after the instruction's fetches so far.
    [[gnu::always_inline]] uint8_t ReadMem(uint16_t address) {
        if constexpr (kMemoryReadsPc) host.Regs.PC = Regs.PC;
        return host.ReadMem(address);
    }
    // The constraint is written on a defaulted template parameter, so it is checked only when the
    // member is used. Fetch's own requires test in Z80Exec is therefore true for the view exactly
    // when the host itself has FetchMem.
    template <class H = Host>
    requires requires(H& h) { h.FetchMem(uint16_t{0}); }
    [[gnu::always_inline]] uint8_t FetchMem(uint16_t address) {
        // Fetch calls this before it increments the PC, so the host sees the PC equal to the
        // address being fetched.
        if constexpr (kMemoryReadsPc) host.Regs.PC = Regs.PC;
        return host.FetchMem(address);
    }
    // This follows the same rule as ReadMem: the host sees the current PC before each write when
    // it asks for it.
    [[gnu::always_inline]] void WriteMem(uint16_t address, uint8_t value) {
        if constexpr (kMemoryReadsPc) host.Regs.PC = Regs.PC;
        host.WriteMem(address, value);
    }
    // The registers in place in the host for the guard's lifetime: handed over when it is made,
    // taken back when it ends.
    struct InPlace {
        // Store runs when the guard is made, so the host object holds every register before the
        // call that follows.
        [[gnu::always_inline]] explicit InPlace(Z80Cached& v) : view(v) { view.Store(); }
        // Load runs at scope exit. In a return statement it runs after the returned value has been
        // computed, so InPort's result comes from the host call made with the registers in place.
        [[gnu::always_inline]] ~InPlace() { view.Load(); }
        // A copy would run Load twice, and could restore from a stale state, so copying is
        // forbidden.
        InPlace(const InPlace&) = delete;
        InPlace& operator=(const InPlace&) = delete;
        Z80Cached& view;
    };

    // A port read may do anything to the machine, so the registers are handed over around it. This
    // also covers IN A,(n), where the port's high byte is A.
    [[gnu::always_inline]] uint8_t InPort(uint16_t port) {
        InPlace inPlace(*this);
        return host.InPort(port);
    }
    [[gnu::always_inline]] void OutPort(uint16_t port, uint8_t value) {
        InPlace inPlace(*this);
        host.OutPort(port, value);
    }
    // The Registers pointer is ignored. The host receives its own z80regs, which the guard has
    // just filled.
    [[gnu::always_inline]] void Patch(Registers*) {
        InPlace inPlace(*this);
        host.Patch(&host.Regs);
    }
    // The ED page hands itself to the host before any ED handler runs. The view's PrefixED still
    // instantiates the ED handlers after its if constexpr block, so the view needs this member for
    // them to compile.
    [[gnu::always_inline]] void OnReti() {
        InPlace inPlace(*this);
        host.OnReti();
    }
    [[gnu::always_inline]] void OnRetn() {
        InPlace inPlace(*this);
        host.OnRetn();
    }
    // Reports one instruction's cycles, and returns true when the run loop should poll for an
    // interrupt.
    [[gnu::always_inline]] bool Tick(int32_t cycles) {
        if constexpr (kLocalRegisters) {
            // On the fast path, only the cycle count and the PC cross over, and no register is
            // stored or loaded.
            if (!host.CountInstruction(cycles, Regs.PC)) [[likely]]
                return false;
            // The registers are handed over only when the host has more to do. They are taken back
            // after FinishInstruction returns.
            InPlace inPlace(*this);
            return host.FinishInstruction();
        } else {
            // A plain-Tick host still needs the guard: PC, R and the budget are locals even in
            // this layout.
            InPlace inPlace(*this);
            return host.Tick(cycles);
        }
    }

    // The real host object. Port calls, the prefixed pages, EI's fused instruction and interrupts
    // all run on it.
    Host& host;
    Registers Regs;
    // The remaining budget for the slice. It counts down, and the slice ends once it is zero or
    // below after an instruction.
    int32_t CycleCount;
    // These reference the host's tables, so the flag lookups cost the same on the view as on the
    // host.
    const uint8_t (&flagsSZ)[256];
    const uint8_t (&flagsSZP)[256];
    const uint8_t (&flagsInc)[256];
    const uint8_t (&flagsDec)[256];
    const uint8_t (&flagsHVC)[32];
};

// One template serves both the host object itself and its Z80Cached view. Every handler is a
// static function of Host&, so a handler pointer of type Handler fits any page.
template <class Host> struct Z80Exec {
    using Handler = void (*)(Host&);

    // ---- Bus access ------------------------------------------------------------------------

    [[gnu::always_inline]] static uint8_t Read(Host& h, uint32_t address) {
        // Callers pass sums such as address + 1 without masking, so the address wraps here. Read16
        // at 0xFFFF reads 0xFFFF and then 0x0000.
        return h.ReadMem(static_cast<uint16_t>(address & 0xFFFF));
    }
    [[gnu::always_inline]] static void Write(Host& h, uint32_t address, uint8_t value) {
        // The address wraps the same way as in Read, so Write16 at 0xFFFF writes its high byte at
        // 0x0000.
        h.WriteMem(static_cast<uint16_t>(address & 0xFFFF), value);
    }
    [[gnu::always_inline]] static uint16_t Read16(Host& h, uint32_t address) {
        // The low byte is read first and the high byte second, at the next address. A host that
        // watches accesses sees them in that order.
        uint8_t lo = Read(h, address);
        uint8_t hi = Read(h, address + 1);
        return static_cast<uint16_t>(lo | hi << 8);
    }
    [[gnu::always_inline]] static void Write16(Host& h, uint32_t address, uint32_t value) {
        // The low byte goes to address and the high byte to address + 1, in that order.
        Write(h, address, static_cast<uint8_t>(value));
        Write(h, address + 1, static_cast<uint8_t>(value >> 8));
    }
    // Opcode and operand bytes; a host may tell them from data reads with a FetchMem of its own.
    [[gnu::always_inline]] static uint8_t Fetch(Host& h) {
        // A host with FetchMem receives opcode, displacement and immediate bytes through it. Every
        // other host sees them as ordinary reads.
        uint8_t v;
        if constexpr (requires { h.FetchMem(uint16_t{0}); })
            v = h.FetchMem(static_cast<uint16_t>(h.Regs.PC & 0xFFFF));
        else
            v = Read(h, h.Regs.PC);
        // The PC wraps from 0xFFFF to 0x0000 after the fetch.
        h.Regs.PC = (h.Regs.PC + 1) & 0xFFFF;
        return v;
    }
    [[gnu::always_inline]] static uint16_t Fetch16(Host& h) {
        // The operand is little-endian: the bytes 34 12 give 0x1234.
        uint8_t lo = Fetch(h);
        uint8_t hi = Fetch(h);
        return static_cast<uint16_t>(lo | hi << 8);
    }
    // A conditional branch that is not taken passes over its operand bytes this way, so the host
    // sees no memory access for them.
    static void SkipOperand(Host& h, uint32_t bytes) { h.Regs.PC = (h.Regs.PC + bytes) & 0xFFFF; }
    [[gnu::always_inline]] static void Push(Host& h, uint32_t value) {
        // SP is lowered before the write, so the pushed word sits at the new SP. SP = 0x0000
        // becomes 0xFFFE, with the low byte written at 0xFFFE and the high byte at 0xFFFF.
        h.Regs.SP = (h.Regs.SP - 2) & 0xFFFF;
        Write16(h, h.Regs.SP, value);
    }
    [[gnu::always_inline]] static uint16_t Pop(Host& h) {
        // The word is read at SP before SP rises by 2, which mirrors Push.
        uint16_t v = Read16(h, h.Regs.SP);
        h.Regs.SP = (h.Regs.SP + 2) & 0xFFFF;
        return v;
    }

    // ---- Registers -------------------------------------------------------------------------
    // Register codes 0-7 are B, C, D, E, H, L, (HL), A. X selects what H and L mean:
    // 0 the HL pair, 1 the high and low bytes of IX, 2 those of IY.

    template <int X> static auto& IndexPair(Host& h) {
        // Returns a reference, whose type may differ by X. In the local layout HL is a uint16_t,
        // while IX and IY are uint32_t references into the host.
        if constexpr (X == 0)
            return h.Regs.HL;
        else if constexpr (X == 1)
            return h.Regs.IX;
        else
            return h.Regs.IY;
    }
    template <int Code, int X> static auto& SlotOf(Host& h) {
        // Codes 6 and 7 never reach this function: Get and Set handle A (7) themselves, and the
        // handler choosers route (HL) (6) to the memory forms.
        static_assert(Code >= 0 && Code <= 5, "register code");
        if constexpr (Code <= 1)
            return h.Regs.BC;
        else if constexpr (Code <= 3)
            return h.Regs.DE;
        else
            return IndexPair<X>(h);
    }
    // Even codes (B, D, H) sit in the high byte of their pair, and odd codes (C, E, L) sit in the
    // low byte. Code 5 gives a shift of 0 into HL.
    template <int Code> static constexpr int kShift = Code % 2 == 0 ? 8 : 0;

    template <int Code, int X = 0> static uint8_t Get(Host& h) {
        // With X = 1, code 4 reads the high byte of IX and code 5 the low byte. Codes 0-3 and 7
        // ignore X.
        if constexpr (Code == 7)
            return A(h);
        else
            return static_cast<uint8_t>(SlotOf<Code, X>(h) >> kShift<Code>);
    }
    template <int Code, int X = 0> static void Set(Host& h, uint8_t v) {
        if constexpr (Code == 7) {
            SetA(h, v);
        } else {
            auto& slot = SlotOf<Code, X>(h);
            // Only the selected byte is replaced. With HL = 0x1234, Set<4>(h, 0xAB) gives (0x1234
            // & ~0xFF00) | 0xAB00 = 0xAB34.
            slot = (slot & ~(0xFFu << kShift<Code>)) | (uint32_t(v) << kShift<Code>);
        }
    }
    // The run loop's view may keep A and F apart; the host's register block holds them as AF.
    static constexpr bool kSplitAF = requires(Host & h) { h.Regs.A; };
    // Reads A the same way whether the register block keeps it split or inside AF.
    static uint8_t A(Host& h) {
        if constexpr (kSplitAF)
            return static_cast<uint8_t>(h.Regs.A);
        else
            return static_cast<uint8_t>(h.Regs.AF >> 8);
    }
    static uint8_t F(Host& h) {
        if constexpr (kSplitAF)
            return static_cast<uint8_t>(h.Regs.F);
        else
            return static_cast<uint8_t>(h.Regs.AF);
    }
    // With a joined AF, only bits 8-15 are replaced, so F is kept.
    static void SetA(Host& h, uint8_t v) {
        if constexpr (kSplitAF)
            h.Regs.A = v;
        else
            h.Regs.AF = (h.Regs.AF & 0x00FF) | uint32_t(v) << 8;
    }
    static void SetF(Host& h, uint8_t v) {
        if constexpr (kSplitAF)
            h.Regs.F = v;
        else
            h.Regs.AF = (h.Regs.AF & 0xFF00) | v;
    }
    static void SetAF(Host& h, uint32_t a, uint32_t f) {
        // Both values are cut to 8 bits. Callers can therefore pass a raw result with carries
        // above bit 7: ADD 0xFF + 0x01 passes 0x100, and A becomes 0x00.
        SetA(h, static_cast<uint8_t>(a));
        SetF(h, static_cast<uint8_t>(f));
    }
    // Builds the full AF word that PUSH AF and EX AF,AF' need, whichever way A and F are held.
    static uint32_t GetAF(Host& h) { return uint32_t(A(h)) << 8 | F(h); }
    // Splits a popped or exchanged 16-bit word into A (the high byte) and F (the low byte).
    static void PutAF(Host& h, uint32_t af) { SetAF(h, af >> 8, af); }

    // Pair codes 0-3: BC, DE, HL (or IX/IY), SP.
    template <int P, int X> static auto& Pair(Host& h) {
        // Pair code 2 follows X, so a single template gives HL, IX or IY. PUSH and POP handle code
        // 3 as AF before they reach this function.
        if constexpr (P == 0)
            return h.Regs.BC;
        else if constexpr (P == 1)
            return h.Regs.DE;
        else if constexpr (P == 2)
            return IndexPair<X>(h);
        else
            return h.Regs.SP;
    }

    // Address of the memory operand: (HL), or (IX+d)/(IY+d) with d fetched from the stream.
    template <int X> static uint32_t MemAddress(Host& h) {
        // The (HL) form fetches nothing. Any indexed form fetches its displacement byte at this
        // point, so the caller must call this before fetching any later operand.
        if constexpr (X == 0) {
            return h.Regs.HL;
        } else {
            // The displacement is signed: a byte of 0xFE is -2.
            int8_t d = static_cast<int8_t>(Fetch(h));
            // The sum wraps at 64K: IX = 0x0001 with d = -2 gives 0xFFFF.
            return (IndexPair<X>(h) + d) & 0xFFFF;
        }
    }

    // Conditions 0-7: NZ, Z, NC, C, PO, PE, P, M.
    template <int Cond> static bool Condition(Host& h) {
        // Cond >> 1 picks the flag (Z, C, PV or S), and an odd Cond tests for the flag being set.
        // Cond 5 (PE) tests PV set; Cond 0 (NZ) tests Z clear.
        constexpr uint8_t masks[4] = {FlagZ, FlagC, FlagPV, FlagS};
        bool set = (F(h) & masks[Cond >> 1]) != 0;
        return (Cond & 1) ? set : !set;
    }

    // ---- Arithmetic and logic --------------------------------------------------------------

    // Operations 0-7: ADD, ADC, SUB, SBC, AND, XOR, OR, CP.
    template <int Op> static void Alu(Host& h, uint8_t s) {
        // A is read once, at the start. Every operation except CP then writes its result back to
        // A, and every operation writes F.
        uint32_t a = A(h);
        // a ^ s ^ res holds the carries (or borrows) into bits 4, 7 and 8: flagsHVC turns them
        // into H, V and C.
        if constexpr (Op <= 1) {
            uint32_t res = a + s + (Op == 1 ? (F(h) & FlagC) : 0);
            // a ^ s ^ res leaves the carry into each bit. After >> 4 and & 0x1F, the carries into
            // bits 4, 7 and 8 sit at index bits 0, 3 and 4. For example, 0x7F + 0x01 = 0x80 gives
            // index 0x0F.
            uint32_t f = h.flagsSZ[res & 0xFF] | h.flagsHVC[((a ^ s ^ res) >> 4) & 0x1F];
            SetAF(h, res, f);
        } else if constexpr (Op == 2 || Op == 3 || Op == 7) {
            // The uint32_t subtraction wraps, so a borrow out of bit 7 shows as bit 8 set. 0x00 -
            // 0x01 gives a result whose flagsHVC index is 0x1F.
            uint32_t res = a - s - (Op == 3 ? (F(h) & FlagC) : 0);
            uint32_t f = h.flagsSZ[res & 0xFF] | h.flagsHVC[((a ^ s ^ res) >> 4) & 0x1F] | FlagN;
            // CP puts A back unchanged, but keeps the flags of the subtraction.
            SetAF(h, Op == 7 ? a : res, f);
        } else if constexpr (Op == 4) {
            uint32_t res = a & s;
            // AND is the only logical operation that also sets H. XOR and OR take just the sign,
            // zero and parity bits from flagsSZP.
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
        // INC keeps the carry, and the other flags come from a table indexed by the 8-bit result.
        // 0xFF + 1 looks up entry 0x00.
        SetF(h, static_cast<uint8_t>((F(h) & FlagC) | h.flagsInc[res]));
        return res;
    }
    static uint8_t Dec8(Host& h, uint8_t v) {
        uint8_t res = static_cast<uint8_t>(v - 1);
        // This matches Inc8: the carry is kept, and the table is indexed by the decremented value.
        SetF(h, static_cast<uint8_t>((F(h) & FlagC) | h.flagsDec[res]));
        return res;
    }
    static uint32_t Add16(Host& h, uint32_t a, uint32_t b) {
        uint32_t res = a + b;
        // S, Z and PV are kept. H comes from the carry into bit 12, and the carry flag from res >>
        // 16, which is 0 or 1.
        SetF(h, static_cast<uint8_t>((F(h) & (FlagS | FlagZ | FlagPV)) |
                                     (((a ^ b ^ res) >> 8) & FlagH) | (res >> 16)));
        // 0xFFFF + 0x0001 gives 0x10000: 0 is returned, and the carry is set.
        return res & 0xFFFF;
    }
    static void Adc16(Host& h, uint32_t b) {
        uint32_t a = h.Regs.HL;
        uint32_t res = a + b + (F(h) & FlagC);
        // Unlike Add16, every flag is computed. Overflow is set when HL and the operand have the
        // same sign but the result's sign differs. That test's bit 15 is moved down to bit 2.
        uint32_t f = ((res >> 8) & FlagS) | ((res & 0xFFFF) == 0 ? FlagZ : 0) |
                     (((a ^ b ^ res) >> 8) & FlagH) | (((a ^ ~b) & (a ^ res) & 0x8000) >> 13) |
                     ((res >> 16) & FlagC);
        SetF(h, static_cast<uint8_t>(f));
        // Z was taken from the full 16-bit result before it is cut here.
        h.Regs.HL = res & 0xFFFF;
    }
    static void Sbc16(Host& h, uint32_t b) {
        uint32_t a = h.Regs.HL;
        // The subtraction wraps in 32 bits, so a borrow sets the bits above 15, and (res >> 16) &
        // FlagC picks it up.
        uint32_t res = a - b - (F(h) & FlagC);
        // Overflow here needs HL and the operand to differ in sign, and the result's sign to
        // differ from HL's.
        uint32_t f = ((res >> 8) & FlagS) | ((res & 0xFFFF) == 0 ? FlagZ : 0) |
                     (((a ^ b ^ res) >> 8) & FlagH) | (((a ^ b) & (a ^ res) & 0x8000) >> 13) |
                     FlagN | ((res >> 16) & FlagC);
        SetF(h, static_cast<uint8_t>(f));
        h.Regs.HL = res & 0xFFFF;
    }

    // CB rotates and shifts 0-7: RLC, RRC, RL, RR, SLA, SRA, SLL, SRL. Returns the value
    // (bits above 7 left for the caller to drop) and puts the bit shifted out in out.
    template <int Op> static uint32_t Shift(uint32_t v, uint32_t carry, uint32_t& out) {
        // The out parameter receives the bit shifted out (0 or 1). The result may carry a bit
        // above 7 that the caller must drop: RLC of 0x81 gives 0x103 with out = 1, and masking
        // leaves 0x03.
        uint32_t res;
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
        // SLL (Op 6) shifts a 1 into bit 0, and SRA (Op 5) keeps bit 7. Only RL and RR use the
        // incoming carry.
        return res;
    }
    template <int Op> static uint8_t Rotate(Host& h, uint8_t v) {
        uint32_t out;
        // The carry is read from F before SetF replaces F, which is what lets RL and RR take the
        // old C.
        uint32_t res = Shift<Op>(v, F(h) & FlagC, out) & 0xFF;
        // The flags are replaced wholly. Sign, zero and parity come from the masked result, and
        // the shifted-out bit is ORed in as C.
        SetF(h, static_cast<uint8_t>(h.flagsSZP[res] | out));
        return static_cast<uint8_t>(res);
    }
    template <int Bit> static void TestBit(Host& h, uint8_t v) {
        bool set = (v >> Bit) & 1;
        // The carry is kept and H is always set. Z is set when the bit is clear, and S only when
        // bit 7 is tested and found set.
        uint32_t f = (F(h) & FlagC) | FlagH | (set ? 0 : FlagZ) | (Bit == 7 && set ? FlagS : 0);
        SetF(h, static_cast<uint8_t>(f));
    }

    // ---- Main page -------------------------------------------------------------------------

    static void Nop(Host&) {}

    // Both operands use X. DD 65 (LD IXh,IXl) becomes LdRR<4, 5, 1>, while codes 0-3 and 7 still
    // mean B-E and A.
    template <int D, int S, int X> static void LdRR(Host& h) { Set<D, X>(h, Get<S, X>(h)); }
    // The destination ignores X. LD H,(IX+d) loads the real H, not IXh.
    template <int D, int X> static void LdRMem(Host& h) { Set<D>(h, Read(h, MemAddress<X>(h))); }
    // The source ignores X as well. LD (IX+d),L stores L, and the displacement is fetched before
    // the register is read.
    template <int S, int X> static void LdMemR(Host& h) {
        uint32_t address = MemAddress<X>(h);
        Write(h, address, Get<S>(h));
    }
    // The destination follows X, so DD 26 n loads IXh.
    template <int D, int X> static void LdRN(Host& h) { Set<D, X>(h, Fetch(h)); }
    template <int X> static void LdMemN(Host& h) {
        // For DD 36 d n, the displacement is fetched before the immediate byte, as the byte order
        // requires.
        uint32_t address = MemAddress<X>(h);
        Write(h, address, Fetch(h));
    }
    template <int R, int X> static void IncR(Host& h) { Set<R, X>(h, Inc8(h, Get<R, X>(h))); }
    template <int R, int X> static void DecR(Host& h) { Set<R, X>(h, Dec8(h, Get<R, X>(h))); }
    template <int X> static void IncMem(Host& h) {
        // The address is computed once, so the displacement is fetched once, and the read and the
        // write hit the same byte.
        uint32_t address = MemAddress<X>(h);
        Write(h, address, Inc8(h, Read(h, address)));
    }
    template <int X> static void DecMem(Host& h) {
        uint32_t address = MemAddress<X>(h);
        Write(h, address, Dec8(h, Read(h, address)));
    }
    // X lets DD 84 add IXh to A. The flags come from Alu as usual.
    template <int Op, int S, int X> static void AluR(Host& h) { Alu<Op>(h, Get<S, X>(h)); }
    // (IX+d) fetches its displacement inside MemAddress before Alu runs.
    template <int Op, int X> static void AluMem(Host& h) { Alu<Op>(h, Read(h, MemAddress<X>(h))); }
    template <int Op> static void AluN(Host& h) { Alu<Op>(h, Fetch(h)); }

    // Pair code 2 with X gives LD IX,nn on the DD page.
    template <int P, int X> static void LdPairNN(Host& h) { Pair<P, X>(h) = Fetch16(h); }
    template <int P, int X> static void IncPair(Host& h) {
        // 16-bit increments and decrements leave F untouched, and wrap at 0xFFFF.
        Pair<P, X>(h) = (Pair<P, X>(h) + 1) & 0xFFFF;
    }
    template <int P, int X> static void DecPair(Host& h) {
        Pair<P, X>(h) = (Pair<P, X>(h) - 1) & 0xFFFF;
    }
    template <int P, int X> static void AddPair(Host& h) {
        // The destination is always HL, IX or IY. DD 29 adds IX to itself, because Pair<2, 1> is
        // also IX.
        IndexPair<X>(h) = Add16(h, IndexPair<X>(h), Pair<P, X>(h));
    }
    // The address is fetched first, and the pair is then stored little-endian at nn and nn + 1.
    template <int X> static void StorePairNN(Host& h) { Write16(h, Fetch16(h), IndexPair<X>(h)); }
    template <int X> static void LoadPairNN(Host& h) { IndexPair<X>(h) = Read16(h, Fetch16(h)); }
    // Only P = 0 (BC) and P = 1 (DE) are used here. HL's forms are the (HL) loads.
    template <int P> static void StoreAIndirect(Host& h) { Write(h, Pair<P, 0>(h), A(h)); }
    template <int P> static void LoadAIndirect(Host& h) { SetA(h, Read(h, Pair<P, 0>(h))); }
    // LD (nn),A fetches the two address bytes and writes A there, without changing flags.
    static void StoreANN(Host& h) { Write(h, Fetch16(h), A(h)); }
    static void LoadANN(Host& h) { SetA(h, Read(h, Fetch16(h))); }

    // Accumulator rotates (RLCA, RRCA, RLA, RRA): only H, N and C change.
    template <int Op> static void RotateA(Host& h) {
        uint32_t out;
        // A is passed unmasked, and the bit that passes 7 is dropped by SetAF.
        uint32_t res = Shift<Op>(A(h), F(h) & FlagC, out);
        // S, Z, PV and bits 5 and 3 are kept, H and N are cleared, and the shifted-out bit becomes
        // C.
        SetAF(h, res, (F(h) & (FlagS | FlagZ | FlagPV | Flag5 | Flag3)) | out);
    }
    static void Daa(Host& h) {
        uint32_t f = F(h);
        // The table index puts A in the low byte, with the C, H and N flags shifted above it. Each
        // table entry is a full AF word, so DAA replaces both registers.
        uint32_t index = A(h) | (f & FlagC) << 8 | (f & FlagH) << 5 | (f & FlagN) << 9;
        PutAF(h, kZ80DaaTable[index]);
    }
    // ~A has its upper bits set, and SetAF cuts it back to 8 bits. Every other flag is kept, with
    // H and N forced on.
    static void Cpl(Host& h) { SetAF(h, ~A(h), F(h) | FlagH | FlagN); }
    static void Scf(Host& h) {
        // SCF keeps S, Z, PV, 5 and 3, sets C, and clears H and N.
        SetF(h, static_cast<uint8_t>((F(h) & (FlagS | FlagZ | FlagPV | Flag5 | Flag3)) | FlagC));
    }
    static void Ccf(Host& h) {
        uint8_t f = F(h);
        // H takes the old carry, and C becomes its inverse. A clear carry sets C, and a set carry
        // clears C and sets H.
        SetF(h, static_cast<uint8_t>((f & (FlagS | FlagZ | FlagPV | Flag5 | Flag3)) |
                                     ((f & FlagC) ? FlagH : FlagC)));
    }

    static void ExAF(Host& h) {
        // The swap goes through GetAF and PutAF because the working A and F may be held split
        // while AltAF is one word.
        uint32_t af = GetAF(h);
        PutAF(h, h.Regs.AltAF);
        h.Regs.AltAF = af;
    }
    // Swaps a working register with an alternate one, which the run loop may hold in another
    // width.
    template <class W, class Alt> static void Exchange(W& working, Alt& alternate) {
        // In the local layout, the working register is a uint16_t and the alternate a uint32_t in
        // the host. The cast narrows only values written to the working side.
        Alt value = alternate;
        alternate = working;
        working = static_cast<W>(value);
    }
    static void Exx(Host& h) {
        // EXX swaps BC, DE and HL. AF and the index registers are not touched.
        Exchange(h.Regs.BC, h.Regs.AltBC);
        Exchange(h.Regs.DE, h.Regs.AltDE);
        Exchange(h.Regs.HL, h.Regs.AltHL);
    }
    // DE and HL have the same type in either layout, so std::swap exchanges the values, or the
    // host fields they refer to.
    static void ExDEHL(Host& h) { std::swap(h.Regs.DE, h.Regs.HL); }
    template <int X> static void ExSP(Host& h) {
        // The old top of the stack is read before the register is written over it, so the exchange
        // needs no third memory access.
        uint16_t v = Read16(h, h.Regs.SP);
        Write16(h, h.Regs.SP, IndexPair<X>(h));
        IndexPair<X>(h) = v;
    }
    // This jumps to the value in HL, IX or IY itself; no memory is read.
    template <int X> static void JpIndirect(Host& h) { h.Regs.PC = IndexPair<X>(h); }
    template <int X> static void LdSP(Host& h) { h.Regs.SP = IndexPair<X>(h); }
    // PUSH and POP: pair code 3 is AF.
    template <int P, int X> static void PushPair(Host& h) {
        // Pair code 3 is AF here, not SP, so PUSH AF goes through GetAF.
        if constexpr (P == 3)
            Push(h, GetAF(h));
        else
            Push(h, Pair<P, X>(h));
    }
    template <int P, int X> static void PopPair(Host& h) {
        // POP AF splits the popped word through PutAF.
        if constexpr (P == 3)
            PutAF(h, Pop(h));
        else
            Pair<P, X>(h) = Pop(h);
    }

    static void JumpRelative(Host& h) {
        // The displacement is fetched first, so the PC is already past the instruction when it is
        // added. JR at 0x1000 with 0xFE lands on 0x1002 - 2 = 0x1000.
        int8_t e = static_cast<int8_t>(Fetch(h));
        h.Regs.PC = (h.Regs.PC + e) & 0xFFFF;
        // A taken jump costs 5 cycles on top of the opcode's table cost.
        h.CycleCount -= 5;
    }
    static void Djnz(Host& h) {
        // B is decremented without touching F, and wraps from 0x00 to 0xFF, so B = 0 loops 256
        // times.
        Set<0>(h, static_cast<uint8_t>(Get<0>(h) - 1));
        if (Get<0>(h) != 0)
            JumpRelative(h);
        else
            SkipOperand(h, 1);
    }
    static void Jr(Host& h) { JumpRelative(h); }
    template <int Cond> static void JrCond(Host& h) {
        // A branch that is not taken never reads its displacement; SkipOperand only moves the PC
        // past it.
        if (Condition<Cond>(h))
            JumpRelative(h);
        else
            SkipOperand(h, 1);
    }
    static void Jp(Host& h) { h.Regs.PC = Fetch16(h); }
    template <int Cond> static void JpCond(Host& h) {
        // The condition is tested before any operand byte is read.
        if (Condition<Cond>(h))
            h.Regs.PC = Fetch16(h);
        else
            SkipOperand(h, 2);
    }
    static void Call(Host& h) {
        // The target is fetched first, so the PC already points past the operand. That PC is the
        // return address that gets pushed.
        uint16_t target = Fetch16(h);
        Push(h, h.Regs.PC);
        h.Regs.PC = target;
        // A CALL that is taken charges 7 cycles over its table cost. A CALL that is not taken
        // stays at the table cost.
        h.CycleCount -= 7;
    }
    template <int Cond> static void CallCond(Host& h) {
        if (Condition<Cond>(h))
            Call(h);
        else
            SkipOperand(h, 2);
    }
    // RET, RETN, RETI and a taken conditional RET all come through here, and each is charged 6
    // cycles on top of its table cost.
    static void Ret(Host& h) {
        h.Regs.PC = Pop(h);
        h.CycleCount -= 6;
    }
    template <int Cond> static void RetCond(Host& h) {
        // A conditional RET that is not taken has no operand to skip.
        if (Condition<Cond>(h)) Ret(h);
    }
    template <int Target> static void Rst(Host& h) {
        // The PC already points past the one-byte RST, so the pushed address is the next
        // instruction. RST 38h (0xFF) is also the mode 1 interrupt.
        Push(h, h.Regs.PC);
        h.Regs.PC = Target;
    }
    static void OutNA(Host& h) {
        uint8_t n = Fetch(h);
        // A supplies the port's high byte: A = 0x12 with n = 0x34 writes to port 0x1234.
        h.OutPort(static_cast<uint16_t>(A(h) << 8 | n), A(h));
    }
    static void InAN(Host& h) {
        uint8_t n = Fetch(h);
        // IN A,(n) leaves F unchanged. The port's high byte is A as it stood before the read.
        SetA(h, h.InPort(static_cast<uint16_t>(A(h) << 8 | n)));
    }
    // DI clears both flip-flops, so a later RETN restores 0.
    static void Di(Host& h) { h.Regs.IFF1 = h.Regs.IFF2 = 0; }

    // EI takes the instruction after it into the same step, so no interrupt is accepted
    // between the two.
    static void Ei(Host& h) {
        // When interrupts are already enabled, EI only sets IFF2, and the next instruction runs as
        // a step of its own.
        if (h.Regs.IFF1) {
            h.Regs.IFF2 = 1;
            return;
        }
        h.Regs.IFF1 = h.Regs.IFF2 = 1;
        // The fused instruction's opcode fetch is counted in R and charged from the main cost
        // table, as in a normal step.
        h.Regs.R++;
        uint8_t op = Fetch(h);
        // The fused instruction's cycles are added to EI's own. NextOpcode then reports the two as
        // one step, and no interrupt can come between them.
        h.CycleCount -= kZ80CostMain[op];
        if constexpr (kCached) {
            // On the view, the fused instruction runs on the host object, with the registers
            // handed over and taken back.
            typename Host::InPlace inPlace(h);
            Z80Exec<typename Host::HostClass>::ExecuteMain(h.host, op);
        } else {
            // Run directly on a host, the fused instruction goes through the out-of-line
            // ExecuteMain.
            ExecuteMain(h, op);
        }
    }
    // HALT stays on itself and ends the slice: the devices see the rest of it pass.
    static void Halt(Host& h) {
        // The PC is moved back onto HALT, so each later step runs HALT again until an interrupt
        // moves the PC past it.
        h.Regs.PC = (h.Regs.PC - 1) & 0xFFFF;
        h.Regs.Halted = 1;
        // A positive budget is set to zero, so the run loop ends the slice after this step. A
        // budget already below zero is kept.
        if (h.CycleCount > 0) h.CycleCount = 0;
    }

    static void PrefixCB(Host& h) {
        // On the view, the whole CB instruction runs on the host object. The opcode fetch and its
        // R count happen there.
        if constexpr (kCached) {
            typename Host::InPlace inPlace(h);
            Z80Exec<typename Host::HostClass>::PrefixCB(h.host);
            return;
        }
        // The second opcode byte is counted in R as a fetch of its own.
        h.Regs.R++;
        uint8_t op = Fetch(h);
        // The CB opcode's cost comes from its own table, and is added to the prefix byte's cost
        // charged by the run loop.
        h.CycleCount -= kZ80CostCB[op];
        Dispatch<Page::CB>(h, op);
    }
    static void PrefixED(Host& h) {
        if constexpr (kCached) {
            // The ED page runs on the host object, so port calls, traps and RETN/RETI need no
            // further handover.
            typename Host::InPlace inPlace(h);
            Z80Exec<typename Host::HostClass>::PrefixED(h.host);
            return;
        }
        h.Regs.R++;
        uint8_t op = Fetch(h);
        // Each ED opcode is charged from kZ80CostED, including the opcodes that do nothing.
        h.CycleCount -= kZ80CostED[op];
        Dispatch<Page::ED>(h, op);
    }
    template <int X> static void PrefixIndex(Host& h) {
        if constexpr (kCached) {
            // The indexed pages run on the host object, where IX and IY live.
            typename Host::InPlace inPlace(h);
            Z80Exec<typename Host::HostClass>::template PrefixIndex<X>(h.host);
            return;
        }
        h.Regs.R++;
        uint8_t op = Fetch(h);
        // kZ80CostIndex is charged for every DD/FD opcode, including those that DropPrefix then
        // runs again from the main page.
        h.CycleCount -= kZ80CostIndex[op];
        // X = 1 is the DD page (IX), and X = 2 the FD page (IY).
        Dispatch<X == 1 ? Page::DD : Page::FD>(h, op);
    }

    template <int Op> static constexpr Handler MainHandler() {
        // The opcode is split as x = bits 6-7, y = bits 3-5 and z = bits 0-2, with p = y >> 1 and
        // q = y & 1. 0x7E gives x = 1, y = 7, z = 6, which is LdRMem<7, 0>, LD A,(HL).
        constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
        if constexpr (x == 1) {
            // 0x76 lies in the LD r,r' block, where it would be LD (HL),(HL), so it is taken out
            // first as HALT.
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
                // Row z = 0 of block 0, by y: 0x00, 0x08, 0x10, 0x18, then JR NZ, Z, NC, C.
                constexpr Handler relative[8] = {&Nop,       &ExAF,      &Djnz,      &Jr,
                                                 &JrCond<0>, &JrCond<1>, &JrCond<2>, &JrCond<3>};
                return relative[y];
            } else if constexpr (z == 1) {
                // The q bit splits LD pp,nn (q = 0) from ADD HL,pp (q = 1).
                if constexpr (q == 0)
                    return &LdPairNN<p, 0>;
                else
                    return &AddPair<p, 0>;
            } else if constexpr (z == 2) {
                // These are 0x02 to 0x3A in steps of 8: the stores and loads of A through BC and
                // DE, LD (nn),HL, LD HL,(nn), LD (nn),A and LD A,(nn).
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
                // y = 6 is (HL), which needs a read-modify-write of memory instead of a register
                // slot.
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
                // 0x07 to 0x3F in steps of 8: RLCA, RRCA, RLA, RRA, DAA, CPL, SCF, CCF.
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
                    // Indexed by p for 0xC9, 0xD9, 0xE9 and 0xF9: RET, EXX, JP (HL) and LD SP,HL.
                    constexpr Handler misc[4] = {&Ret, &Exx, &JpIndirect<0>, &LdSP<0>};
                    return misc[p];
                }
            } else if constexpr (z == 2)
                return &JpCond<y>;
            else if constexpr (z == 3) {
                // 0xC3 + 8y: JP nn, the CB prefix, OUT (n),A, IN A,(n), EX (SP),HL, EX DE,HL, DI
                // and EI.
                constexpr Handler misc[8] = {&Jp,      &PrefixCB, &OutNA, &InAN,
                                             &ExSP<0>, &ExDEHL,   &Di,    &Ei};
                return misc[y];
            } else if constexpr (z == 4)
                return &CallCond<y>;
            else if constexpr (z == 5) {
                if constexpr (q == 0)
                    return &PushPair<p, 0>;
                else {
                    // 0xCD, 0xDD, 0xED and 0xFD, indexed by p: CALL nn and the three prefixes.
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
        // Rotate sets F from the value read; the rotated byte is then written back to the same
        // address.
        Write(h, address, Rotate<Op>(h, Read(h, address)));
    }
    // The CB register forms take no X. Indexed CB forms always go through CbMem.
    template <int Bit, int R> static void BitR(Host& h) { TestBit<Bit>(h, Get<R>(h)); }
    template <int Bit, int R> static void ResR(Host& h) {
        // RES and SET change no flags.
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
        // BIT only reads memory; nothing is written back.
        TestBit<Bit>(h, Read(h, address));
    }

    // (HL) forms of the CB page, and the (IX+d)/(IY+d) forms of the DD CB/FD CB pages, which
    // read the displacement at PC.
    template <int Op, int X> static void CbMem(Host& h) {
        // Only x and y of Op are used here, so opcodes that differ only in z give the same
        // behaviour.
        constexpr int x = Op >> 6, y = (Op >> 3) & 7;
        // For DD CB d op, the PC points at d when this runs, so the displacement is fetched here
        // and the PC moves onto op.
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
        // Every z = 6 opcode, whether rotate, BIT, RES or SET, goes to the (HL) form. The rest act
        // on the register in z.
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
        // op sits after the displacement and is read as data, not fetched: it reaches the host
        // through ReadMem, R is not incremented, and the PC is not moved.
        uint8_t op = Read(h, h.Regs.PC + 1);
        h.CycleCount -= kZ80CostIndexCB[op];
        // The handler fetches d through MemAddress, or skips it in IndexCBNop, which leaves the PC
        // on op.
        Dispatch<X == 1 ? Page::DDCB : Page::FDCB>(h, op);
        // Stepping over op ends the four-byte instruction. For DD CB 05 16, d is at 05, op at 16,
        // and the PC ends past 16.
        SkipOperand(h, 1);
    }

    // hl marks y = 4 or 5, where H and L mean the index register's halves. Opcodes without an
    // indexed form go to DropPrefix: it moves the PC back one byte, so the next step fetches that
    // opcode again, counts it in R, and runs it from the main page. Its kZ80CostIndex cost has
    // already been charged.
    template <int Op, int X> static constexpr Handler IndexHandler() {
        constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
        constexpr bool hl = y == 4 || y == 5;
        if constexpr (x == 1) {
            // DD 76 is not an indexed HALT. It drops the prefix, and HALT runs as the next step.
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
            // Only z = 4, 5 (IXh, IXl) and z = 6 ((IX+d)) have indexed ALU forms. DD 80, for
            // example, drops the prefix.
            if constexpr (z == 6)
                return &AluMem<y, X>;
            else if constexpr (z == 4 || z == 5)
                return &AluR<y, z, X>;
            else
                return &DropPrefix;
        } else if constexpr (x == 0) {
            // This covers ADD IX,pp for every p; p = 2 adds IX to itself.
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
            // DD CB starts the four-byte bit page, whose op byte comes after the displacement.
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

    // The eight z values of BIT n,(IX+d) all act the same. They are sent to one CbMem
    // instantiation by clearing z with 0x40 | (y << 3).
    template <int Op, int X> static constexpr Handler IndexCBHandler() {
        constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
        // Rotate, RES and SET with z other than 6 are sent to IndexCBNop, which only passes over
        // the displacement.
        if constexpr (x == 1)
            return &CbMem<0x40 | (y << 3), X>;
        else if constexpr (z == 6)
            return &CbMem<Op, X>;
        else
            return &IndexCBNop;
    }

    // ---- ED page ---------------------------------------------------------------------------

    static void EdNop(Host&) {}
    // ED FE is passed to the host as a trap, with its register block. On the view, the ED page has
    // already handed the registers over.
    static void Trap(Host& h) { h.Patch(&h.Regs); }

    template <int R> static void InRC(Host& h) {
        // The whole of BC is the port, with B as the high byte.
        uint8_t v = h.InPort(static_cast<uint16_t>(h.Regs.BC));
        // The carry is kept; the other flags follow the byte read.
        SetF(h, static_cast<uint8_t>((F(h) & FlagC) | h.flagsSZP[v]));
        // ED 70 (R = 6) sets the flags but stores the byte nowhere.
        if constexpr (R != 6) Set<R>(h, v);
    }
    template <int R> static void OutCR(Host& h) {
        uint8_t v = 0;
        // ED 71 (R = 6) outputs 0.
        if constexpr (R != 6) v = Get<R>(h);
        h.OutPort(static_cast<uint16_t>(h.Regs.BC), v);
    }
    template <int P> static void SbcHL(Host& h) { Sbc16(h, Pair<P, 0>(h)); }
    template <int P> static void AdcHL(Host& h) { Adc16(h, Pair<P, 0>(h)); }
    // Pair code 2 here is always HL, because the ED page has no indexed forms.
    template <int P> static void StoreNN(Host& h) { Write16(h, Fetch16(h), Pair<P, 0>(h)); }
    template <int P> static void LoadNN(Host& h) { Pair<P, 0>(h) = Read16(h, Fetch16(h)); }
    static void Neg(Host& h) {
        // A is saved, and then cleared, so that NEG becomes 0 - a through SUB, with SUB's flags. a
        // = 0x01 gives 0xFF.
        uint8_t a = A(h);
        SetA(h, 0);
        Alu<2>(h, a);
    }
    static void Retn(Host& h) {
        // IFF1 is restored before OnRetn, so the host sees the restored state. The return address
        // is popped only afterwards.
        h.Regs.IFF1 = h.Regs.IFF2;
        h.OnRetn();
        Ret(h);
    }
    static void Reti(Host& h) {
        // OnReti is called before the return address is popped, so the host still sees SP pointing
        // at it.
        h.OnReti();
        Ret(h);
    }
    // The ED 46-7E IM opcodes map their y values to modes 0, 1 and 2 through the modes table in
    // EdHandler.
    template <int Mode> static void Im(Host& h) { h.Regs.IM = Mode; }
    static void LdIA(Host& h) { h.Regs.I = A(h); }
    // R takes all of A, and RBit7 keeps a copy. Only bit 7 of RBit7 is used later, because
    // StartInstruction increments R.
    static void LdRA(Host& h) { h.Regs.R = h.Regs.RBit7 = A(h); }
    static void LoadAWithIFF2(Host& h, uint8_t v) {
        // PV reports IFF2, and C is kept. S and Z come from the loaded value.
        SetAF(h, v, (F(h) & FlagC) | h.flagsSZ[v] | (h.Regs.IFF2 ? FlagPV : 0));
    }
    static void LdAI(Host& h) { LoadAWithIFF2(h, static_cast<uint8_t>(h.Regs.I)); }
    static void LdAR(Host& h) {
        // The low 7 bits come from the counter, and bit 7 from RBit7. With R = 0x1234 and RBit7 =
        // 0x80, A gets 0x34 | 0x80 = 0xB4.
        LoadAWithIFF2(h, static_cast<uint8_t>((h.Regs.R & 0x7F) | (h.Regs.RBit7 & 0x80)));
    }
    static void Rrd(Host& h) {
        uint8_t m = Read(h, h.Regs.HL);
        uint8_t a = A(h);
        // With A = 0x12 and (HL) = 0x34, memory gets (0x120 | 0x03), cut to 0x23.
        Write(h, h.Regs.HL, static_cast<uint8_t>((a << 4) | (m >> 4)));
        // The same example leaves A = 0x10 | 0x04 = 0x14. The high nibble of A is never changed.
        uint8_t res = static_cast<uint8_t>((a & 0xF0) | (m & 0x0F));
        SetAF(h, res, (F(h) & FlagC) | h.flagsSZP[res]);
    }
    static void Rld(Host& h) {
        uint8_t m = Read(h, h.Regs.HL);
        uint8_t a = A(h);
        // With A = 0x12 and (HL) = 0x34, memory gets (0x340 | 0x02), cut to 0x42.
        Write(h, h.Regs.HL, static_cast<uint8_t>((m << 4) | (a & 0x0F)));
        // The same example leaves A = 0x10 | 0x03 = 0x13.
        uint8_t res = static_cast<uint8_t>((a & 0xF0) | (m >> 4));
        SetAF(h, res, (F(h) & FlagC) | h.flagsSZP[res]);
    }

    // Block instructions: Dir is +1 or -1; a repeating form steps PC back onto the ED byte and
    // charges 5 more cycles while it goes on.
    static void Repeat(Host& h) {
        // The PC steps back over both bytes, ED and the opcode, so each repeat runs as a separate
        // step, and an interrupt or the slice's end can fall between repeats.
        h.Regs.PC = (h.Regs.PC - 2) & 0xFFFF;
        // Each repeat charges 5 cycles over the opcode's table cost. The final pass charges only
        // the table cost.
        h.CycleCount -= 5;
    }
    // The new HL is returned as well as stored. Dir -1 wraps 0x0000 to 0xFFFF.
    static uint32_t StepHL(Host& h, int dir) { return h.Regs.HL = (h.Regs.HL + dir) & 0xFFFF; }
    // BC = 0 wraps to 0xFFFF, so LDIR started with BC = 0 runs 65536 times.
    static uint32_t DecrementBC(Host& h) { return h.Regs.BC = (h.Regs.BC - 1) & 0xFFFF; }

    template <int Dir, bool Rep> static void BlockLd(Host& h) {
        // The byte is copied before HL, DE and BC are stepped, so the first byte moved is the one
        // at the starting HL.
        Write(h, h.Regs.DE, Read(h, h.Regs.HL));
        StepHL(h, Dir);
        h.Regs.DE = (h.Regs.DE + Dir) & 0xFFFF;
        uint32_t bc = DecrementBC(h);
        // S, Z, C, 5 and 3 are kept, and H and N are cleared. PV says whether BC is still
        // non-zero.
        SetF(h, static_cast<uint8_t>((F(h) & (FlagS | FlagZ | FlagC | Flag5 | Flag3)) |
                                     (bc ? FlagPV : 0)));
        if (Rep && bc) Repeat(h);
    }
    template <int Dir, bool Rep> static void BlockCp(Host& h) {
        uint32_t a = A(h), v = Read(h, h.Regs.HL);
        // A is compared with the byte at HL, which is not stored anywhere. The comparison sets the
        // flags below.
        uint32_t res = a - v;
        StepHL(h, Dir);
        uint32_t bc = DecrementBC(h);
        SetF(h, static_cast<uint8_t>((F(h) & FlagC) | h.flagsSZ[res & 0xFF] |
                                     ((a ^ v ^ res) & FlagH) | (bc ? FlagPV : 0) | FlagN));
        // CPIR and CPDR stop when BC reaches 0 or a byte equals A.
        if (Rep && bc && (res & 0xFF) != 0) Repeat(h);
    }
    static uint8_t DecrementB(Host& h) {
        uint8_t b = static_cast<uint8_t>(Get<0>(h) - 1);
        Set<0>(h, b);
        // Every other flag is replaced: N is always set, Z is set when B reaches 0, and C is
        // cleared.
        SetF(h, b ? FlagN : FlagZ | FlagN);
        return b;
    }
    template <int Dir, bool Rep> static void BlockIn(Host& h) {
        // B is decremented before the port is read, so the port address uses the new B. B = 0x03
        // with C = 0x10 reads port 0x0210.
        uint8_t b = DecrementB(h);
        Write(h, h.Regs.HL, h.InPort(static_cast<uint16_t>(h.Regs.BC)));
        StepHL(h, Dir);
        if (Rep && b) Repeat(h);
    }
    template <int Dir, bool Rep> static void BlockOut(Host& h) {
        // B is again decremented first. The byte is read from (HL) before it is written to the
        // port.
        uint8_t b = DecrementB(h);
        uint8_t v = Read(h, h.Regs.HL);
        h.OutPort(static_cast<uint16_t>(h.Regs.BC), v);
        StepHL(h, Dir);
        if (Rep && b) Repeat(h);
    }

    template <int Op> static constexpr Handler EdHandler() {
        constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
        // ED FE is checked first. It lies in block x = 3, where every other opcode does nothing.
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
                // y = 0, 1, 4, 5 give mode 0, y = 2, 6 give mode 1, and y = 3, 7 give mode 2, so
                // the duplicate IM opcodes all set a mode.
                constexpr int modes[8] = {0, 0, 1, 2, 0, 0, 1, 2};
                return &Im<modes[y]>;
            } else {
                // By y, these are 0x47 LD I,A, 0x4F LD R,A, 0x57 LD A,I, 0x5F LD A,R, 0x67 RRD,
                // 0x6F RLD, and ED 77 and 7F, which do nothing.
                constexpr Handler misc[8] = {&LdIA, &LdRA, &LdAI,  &LdAR,
                                             &Rrd,  &Rld,  &EdNop, &EdNop};
                return misc[y];
            }
        } else if constexpr (x == 2 && z <= 3 && y >= 4) {
            // The block opcodes are A0-A3, A8-AB, B0-B3 and B8-BB. An odd y counts down: A8 has y
            // = 5 and is LDD.
            constexpr int dir = (y & 1) ? -1 : 1;
            // y = 6 and y = 7 (B0-BB) are the repeating forms.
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
            // Every other ED opcode is charged its table cost and changes nothing else.
            return &EdNop;
        }
    }

    // ---- Dispatch --------------------------------------------------------------------------

    enum class Page { Main, CB, ED, DD, FD, DDCB, FDCB };

    template <Page P, int Op> static constexpr Handler HandlerOf() {
        // Each page maps to one chooser, and the index pages pass X = 1 for DD and X = 2 for FD.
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
    // The fold compares op with each of the 256 values, and stops at the first match because ||
    // short-circuits. Each handler pointer is a constant, so the call is direct.
    template <Page P, std::size_t... Op>
    [[gnu::always_inline]] static void DispatchSequence(Host& h, uint8_t op,
                                                        std::index_sequence<Op...>) {
        (void)((op == Op && (HandlerOf<P, Op>()(h), true)) || ...);
    }
    // Runs the handler of opcode op of page P.
    template <Page P> [[gnu::always_inline]] static void Dispatch(Host& h, uint8_t op) {
        // Every op from 0 to 255 matches exactly one entry, so a handler always runs.
        DispatchSequence<P>(h, op, std::make_index_sequence<256>{});
    }
    // The main page out of line, for EI and the interrupt entry.
    [[gnu::noinline]] static void ExecuteMain(Host& h, uint8_t op) { Dispatch<Page::Main>(h, op); }

    // ---- Run loop and interrupt entry ------------------------------------------------------

    // Runs instructions until the cycle budget is spent, then gives the next slice its period.
    // The loop itself runs on a Z80Cached view of the host; with kLocal false the view leaves
    // the working registers in the host object throughout.
    template <bool kLocal = kTwoPartTick<Host>> static void Run(Host& h) {
#if defined(VELK_Z80_THREADED)
        // The Z80Exec instantiated here takes Z80Cached as its Host. Its run loop builds the view
        // from h and stores it back before returning.
        Z80Exec<Z80Cached<Host, kLocal>>::RunThreaded(h);
#else
        Z80Exec<Z80Cached<Host, kLocal>>::RunSwitched(h);
#endif
        // The budget usually ends at zero or slightly below, and that overshoot is carried into
        // the next slice. Ending at -3 with a period of 1000 leaves 997.
        h.CycleCount += h.CyclePeriod;
    }

    // Whether h is the run loop's cached view (true) or the host object itself.
    static constexpr bool kCached = requires(Host & h) {
        // The test is for a member named host: only the view has it. The handlers use this to
        // decide whether to hand the registers over before running on the host object.
        h.host;
    };

    // The instruction's first fetch, counted in R.
    [[gnu::always_inline]] static uint8_t StartInstruction(Host& h) {
        // R counts every opcode fetch. The prefix handlers add one more for their second byte.
        h.Regs.R++;
        return Fetch(h);
    }
    // After an instruction: reports its cycles, takes an interrupt the host asks for, and starts
    // the next instruction while budget is left. Returns its opcode, or 256 at the slice's end.
    [[gnu::always_inline]] static unsigned NextOpcode(Host& h, int32_t& before) {
        // before - CycleCount is the whole cost of the instruction, including branch extras and
        // any fused instruction. With before = 100 and the budget now 89, Tick is called with 11.
        if (h.Tick(before - h.CycleCount)) {
            if constexpr (kCached) {
                typename Host::InPlace inPlace(h);
                // The interrupt is polled and taken on the host object, with the registers handed
                // over and then reloaded.
                Z80Exec<typename Host::HostClass>::Interrupt(h.host, h.host.PollInterrupt());
            } else {
                Interrupt(h, h.PollInterrupt());
            }
        }
        // The budget is tested after a possible interrupt, so the interrupt's cycles count against
        // this slice. 256 is the label index for the slice's end.
        if (h.CycleCount <= 0) return 256;
        return StartInstruction(h);
    }
    // Runs an opcode of the main page, noting the budget it starts from in before.
    template <int Op> [[gnu::always_inline]] static void RunMain(Host& h, int32_t& before) {
        // before is noted before the cost is charged, so NextOpcode can see everything this
        // instruction spent.
        before = h.CycleCount;
        h.CycleCount -= kZ80CostMain[Op];
        HandlerOf<Page::Main, Op>()(h);
    }

    // One shared jump to the handler of each opcode, where the loop is not threaded.
    template <class Base> static void RunSwitched(Base& base) {
        // Host is the view here, built from the real host. The first opcode is fetched before the
        // loop, so at least one instruction runs even when the budget starts at zero or below.
        Host h(base);
        int32_t before;
        unsigned op = StartInstruction(h);
        do {
            before = h.CycleCount;
            h.CycleCount -= kZ80CostMain[op];
            // The instruction's table cost has already been charged, so handlers only add extras
            // such as a taken branch.
            Dispatch<Page::Main>(h, static_cast<uint8_t>(op));
            op = NextOpcode(h, before);
        } while (op != 256);
        // Writes back the locals, the PC, R and the budget once the loop ends.
        h.Store();
    }

#if defined(VELK_Z80_THREADED)
    // Threaded dispatch: every opcode's handler ends with its own copy of the step to the next
    // instruction and its own indirect jump, so the host processor predicts each jump from the
    // opcode before it rather than from one shared jump. Entry 256 ends the slice.
    template <class Base> static void RunThreaded(Base& base) {
        // The labels array has entry 256 for the slice's end, which is the value NextOpcode
        // returns once the budget is spent.
        Host h(base);
        // clang-format off
        static const void* const labels[257] = {
            &&main00, &&main01, &&main02, &&main03, &&main04, &&main05, &&main06, &&main07,
            &&main08, &&main09, &&main0A, &&main0B, &&main0C, &&main0D, &&main0E, &&main0F,
            &&main10, &&main11, &&main12, &&main13, &&main14, &&main15, &&main16, &&main17,
            &&main18, &&main19, &&main1A, &&main1B, &&main1C, &&main1D, &&main1E, &&main1F,
            &&main20, &&main21, &&main22, &&main23, &&main24, &&main25, &&main26, &&main27,
            &&main28, &&main29, &&main2A, &&main2B, &&main2C, &&main2D, &&main2E, &&main2F,
            &&main30, &&main31, &&main32, &&main33, &&main34, &&main35, &&main36, &&main37,
            &&main38, &&main39, &&main3A, &&main3B, &&main3C, &&main3D, &&main3E, &&main3F,
            &&main40, &&main41, &&main42, &&main43, &&main44, &&main45, &&main46, &&main47,
            &&main48, &&main49, &&main4A, &&main4B, &&main4C, &&main4D, &&main4E, &&main4F,
            &&main50, &&main51, &&main52, &&main53, &&main54, &&main55, &&main56, &&main57,
            &&main58, &&main59, &&main5A, &&main5B, &&main5C, &&main5D, &&main5E, &&main5F,
            &&main60, &&main61, &&main62, &&main63, &&main64, &&main65, &&main66, &&main67,
            &&main68, &&main69, &&main6A, &&main6B, &&main6C, &&main6D, &&main6E, &&main6F,
            &&main70, &&main71, &&main72, &&main73, &&main74, &&main75, &&main76, &&main77,
            &&main78, &&main79, &&main7A, &&main7B, &&main7C, &&main7D, &&main7E, &&main7F,
            &&main80, &&main81, &&main82, &&main83, &&main84, &&main85, &&main86, &&main87,
            &&main88, &&main89, &&main8A, &&main8B, &&main8C, &&main8D, &&main8E, &&main8F,
            &&main90, &&main91, &&main92, &&main93, &&main94, &&main95, &&main96, &&main97,
            &&main98, &&main99, &&main9A, &&main9B, &&main9C, &&main9D, &&main9E, &&main9F,
            &&mainA0, &&mainA1, &&mainA2, &&mainA3, &&mainA4, &&mainA5, &&mainA6, &&mainA7,
            &&mainA8, &&mainA9, &&mainAA, &&mainAB, &&mainAC, &&mainAD, &&mainAE, &&mainAF,
            &&mainB0, &&mainB1, &&mainB2, &&mainB3, &&mainB4, &&mainB5, &&mainB6, &&mainB7,
            &&mainB8, &&mainB9, &&mainBA, &&mainBB, &&mainBC, &&mainBD, &&mainBE, &&mainBF,
            &&mainC0, &&mainC1, &&mainC2, &&mainC3, &&mainC4, &&mainC5, &&mainC6, &&mainC7,
            &&mainC8, &&mainC9, &&mainCA, &&mainCB, &&mainCC, &&mainCD, &&mainCE, &&mainCF,
            &&mainD0, &&mainD1, &&mainD2, &&mainD3, &&mainD4, &&mainD5, &&mainD6, &&mainD7,
            &&mainD8, &&mainD9, &&mainDA, &&mainDB, &&mainDC, &&mainDD, &&mainDE, &&mainDF,
            &&mainE0, &&mainE1, &&mainE2, &&mainE3, &&mainE4, &&mainE5, &&mainE6, &&mainE7,
            &&mainE8, &&mainE9, &&mainEA, &&mainEB, &&mainEC, &&mainED, &&mainEE, &&mainEF,
            &&mainF0, &&mainF1, &&mainF2, &&mainF3, &&mainF4, &&mainF5, &&mainF6, &&mainF7,
            &&mainF8, &&mainF9, &&mainFA, &&mainFB, &&mainFC, &&mainFD, &&mainFE, &&mainFF,
            &&sliceEnd,
        };
        // clang-format on
        // The loop jumps through a copy on the stack, which it reaches from the stack pointer: the
        // table's own address would take one of the machine registers that the Z80's registers
        // need.
        const void* next[257];
        // The copy is made once per slice, and every jump in the loop reads from it.
        std::memcpy(next, labels, sizeof next);
        int32_t before;
        // The first instruction is fetched and entered directly, without checking the budget
        // first.
        goto* next[StartInstruction(h)];
    main00:
        RunMain<0x00>(h, before);
        goto* next[NextOpcode(h, before)];
    main01:
        RunMain<0x01>(h, before);
        goto* next[NextOpcode(h, before)];
    main02:
        RunMain<0x02>(h, before);
        goto* next[NextOpcode(h, before)];
    main03:
        RunMain<0x03>(h, before);
        goto* next[NextOpcode(h, before)];
    main04:
        RunMain<0x04>(h, before);
        goto* next[NextOpcode(h, before)];
    main05:
        RunMain<0x05>(h, before);
        goto* next[NextOpcode(h, before)];
    main06:
        RunMain<0x06>(h, before);
        goto* next[NextOpcode(h, before)];
    main07:
        RunMain<0x07>(h, before);
        goto* next[NextOpcode(h, before)];
    main08:
        RunMain<0x08>(h, before);
        goto* next[NextOpcode(h, before)];
    main09:
        RunMain<0x09>(h, before);
        goto* next[NextOpcode(h, before)];
    main0A:
        RunMain<0x0A>(h, before);
        goto* next[NextOpcode(h, before)];
    main0B:
        RunMain<0x0B>(h, before);
        goto* next[NextOpcode(h, before)];
    main0C:
        RunMain<0x0C>(h, before);
        goto* next[NextOpcode(h, before)];
    main0D:
        RunMain<0x0D>(h, before);
        goto* next[NextOpcode(h, before)];
    main0E:
        RunMain<0x0E>(h, before);
        goto* next[NextOpcode(h, before)];
    main0F:
        RunMain<0x0F>(h, before);
        goto* next[NextOpcode(h, before)];
    main10:
        RunMain<0x10>(h, before);
        goto* next[NextOpcode(h, before)];
    main11:
        RunMain<0x11>(h, before);
        goto* next[NextOpcode(h, before)];
    main12:
        RunMain<0x12>(h, before);
        goto* next[NextOpcode(h, before)];
    main13:
        RunMain<0x13>(h, before);
        goto* next[NextOpcode(h, before)];
    main14:
        RunMain<0x14>(h, before);
        goto* next[NextOpcode(h, before)];
    main15:
        RunMain<0x15>(h, before);
        goto* next[NextOpcode(h, before)];
    main16:
        RunMain<0x16>(h, before);
        goto* next[NextOpcode(h, before)];
    main17:
        RunMain<0x17>(h, before);
        goto* next[NextOpcode(h, before)];
    main18:
        RunMain<0x18>(h, before);
        goto* next[NextOpcode(h, before)];
    main19:
        RunMain<0x19>(h, before);
        goto* next[NextOpcode(h, before)];
    main1A:
        RunMain<0x1A>(h, before);
        goto* next[NextOpcode(h, before)];
    main1B:
        RunMain<0x1B>(h, before);
        goto* next[NextOpcode(h, before)];
    main1C:
        RunMain<0x1C>(h, before);
        goto* next[NextOpcode(h, before)];
    main1D:
        RunMain<0x1D>(h, before);
        goto* next[NextOpcode(h, before)];
    main1E:
        RunMain<0x1E>(h, before);
        goto* next[NextOpcode(h, before)];
    main1F:
        RunMain<0x1F>(h, before);
        goto* next[NextOpcode(h, before)];
    main20:
        RunMain<0x20>(h, before);
        goto* next[NextOpcode(h, before)];
    main21:
        RunMain<0x21>(h, before);
        goto* next[NextOpcode(h, before)];
    main22:
        RunMain<0x22>(h, before);
        goto* next[NextOpcode(h, before)];
    main23:
        RunMain<0x23>(h, before);
        goto* next[NextOpcode(h, before)];
    main24:
        RunMain<0x24>(h, before);
        goto* next[NextOpcode(h, before)];
    main25:
        RunMain<0x25>(h, before);
        goto* next[NextOpcode(h, before)];
    main26:
        RunMain<0x26>(h, before);
        goto* next[NextOpcode(h, before)];
    main27:
        RunMain<0x27>(h, before);
        goto* next[NextOpcode(h, before)];
    main28:
        RunMain<0x28>(h, before);
        goto* next[NextOpcode(h, before)];
    main29:
        RunMain<0x29>(h, before);
        goto* next[NextOpcode(h, before)];
    main2A:
        RunMain<0x2A>(h, before);
        goto* next[NextOpcode(h, before)];
    main2B:
        RunMain<0x2B>(h, before);
        goto* next[NextOpcode(h, before)];
    main2C:
        RunMain<0x2C>(h, before);
        goto* next[NextOpcode(h, before)];
    main2D:
        RunMain<0x2D>(h, before);
        goto* next[NextOpcode(h, before)];
    main2E:
        RunMain<0x2E>(h, before);
        goto* next[NextOpcode(h, before)];
    main2F:
        RunMain<0x2F>(h, before);
        goto* next[NextOpcode(h, before)];
    main30:
        RunMain<0x30>(h, before);
        goto* next[NextOpcode(h, before)];
    main31:
        RunMain<0x31>(h, before);
        goto* next[NextOpcode(h, before)];
    main32:
        RunMain<0x32>(h, before);
        goto* next[NextOpcode(h, before)];
    main33:
        RunMain<0x33>(h, before);
        goto* next[NextOpcode(h, before)];
    main34:
        RunMain<0x34>(h, before);
        goto* next[NextOpcode(h, before)];
    main35:
        RunMain<0x35>(h, before);
        goto* next[NextOpcode(h, before)];
    main36:
        RunMain<0x36>(h, before);
        goto* next[NextOpcode(h, before)];
    main37:
        RunMain<0x37>(h, before);
        goto* next[NextOpcode(h, before)];
    main38:
        RunMain<0x38>(h, before);
        goto* next[NextOpcode(h, before)];
    main39:
        RunMain<0x39>(h, before);
        goto* next[NextOpcode(h, before)];
    main3A:
        RunMain<0x3A>(h, before);
        goto* next[NextOpcode(h, before)];
    main3B:
        RunMain<0x3B>(h, before);
        goto* next[NextOpcode(h, before)];
    main3C:
        RunMain<0x3C>(h, before);
        goto* next[NextOpcode(h, before)];
    main3D:
        RunMain<0x3D>(h, before);
        goto* next[NextOpcode(h, before)];
    main3E:
        RunMain<0x3E>(h, before);
        goto* next[NextOpcode(h, before)];
    main3F:
        RunMain<0x3F>(h, before);
        goto* next[NextOpcode(h, before)];
    main40:
        RunMain<0x40>(h, before);
        goto* next[NextOpcode(h, before)];
    main41:
        RunMain<0x41>(h, before);
        goto* next[NextOpcode(h, before)];
    main42:
        RunMain<0x42>(h, before);
        goto* next[NextOpcode(h, before)];
    main43:
        RunMain<0x43>(h, before);
        goto* next[NextOpcode(h, before)];
    main44:
        RunMain<0x44>(h, before);
        goto* next[NextOpcode(h, before)];
    main45:
        RunMain<0x45>(h, before);
        goto* next[NextOpcode(h, before)];
    main46:
        RunMain<0x46>(h, before);
        goto* next[NextOpcode(h, before)];
    main47:
        RunMain<0x47>(h, before);
        goto* next[NextOpcode(h, before)];
    main48:
        RunMain<0x48>(h, before);
        goto* next[NextOpcode(h, before)];
    main49:
        RunMain<0x49>(h, before);
        goto* next[NextOpcode(h, before)];
    main4A:
        RunMain<0x4A>(h, before);
        goto* next[NextOpcode(h, before)];
    main4B:
        RunMain<0x4B>(h, before);
        goto* next[NextOpcode(h, before)];
    main4C:
        RunMain<0x4C>(h, before);
        goto* next[NextOpcode(h, before)];
    main4D:
        RunMain<0x4D>(h, before);
        goto* next[NextOpcode(h, before)];
    main4E:
        RunMain<0x4E>(h, before);
        goto* next[NextOpcode(h, before)];
    main4F:
        RunMain<0x4F>(h, before);
        goto* next[NextOpcode(h, before)];
    main50:
        RunMain<0x50>(h, before);
        goto* next[NextOpcode(h, before)];
    main51:
        RunMain<0x51>(h, before);
        goto* next[NextOpcode(h, before)];
    main52:
        RunMain<0x52>(h, before);
        goto* next[NextOpcode(h, before)];
    main53:
        RunMain<0x53>(h, before);
        goto* next[NextOpcode(h, before)];
    main54:
        RunMain<0x54>(h, before);
        goto* next[NextOpcode(h, before)];
    main55:
        RunMain<0x55>(h, before);
        goto* next[NextOpcode(h, before)];
    main56:
        RunMain<0x56>(h, before);
        goto* next[NextOpcode(h, before)];
    main57:
        RunMain<0x57>(h, before);
        goto* next[NextOpcode(h, before)];
    main58:
        RunMain<0x58>(h, before);
        goto* next[NextOpcode(h, before)];
    main59:
        RunMain<0x59>(h, before);
        goto* next[NextOpcode(h, before)];
    main5A:
        RunMain<0x5A>(h, before);
        goto* next[NextOpcode(h, before)];
    main5B:
        RunMain<0x5B>(h, before);
        goto* next[NextOpcode(h, before)];
    main5C:
        RunMain<0x5C>(h, before);
        goto* next[NextOpcode(h, before)];
    main5D:
        RunMain<0x5D>(h, before);
        goto* next[NextOpcode(h, before)];
    main5E:
        RunMain<0x5E>(h, before);
        goto* next[NextOpcode(h, before)];
    main5F:
        RunMain<0x5F>(h, before);
        goto* next[NextOpcode(h, before)];
    main60:
        RunMain<0x60>(h, before);
        goto* next[NextOpcode(h, before)];
    main61:
        RunMain<0x61>(h, before);
        goto* next[NextOpcode(h, before)];
    main62:
        RunMain<0x62>(h, before);
        goto* next[NextOpcode(h, before)];
    main63:
        RunMain<0x63>(h, before);
        goto* next[NextOpcode(h, before)];
    main64:
        RunMain<0x64>(h, before);
        goto* next[NextOpcode(h, before)];
    main65:
        RunMain<0x65>(h, before);
        goto* next[NextOpcode(h, before)];
    main66:
        RunMain<0x66>(h, before);
        goto* next[NextOpcode(h, before)];
    main67:
        RunMain<0x67>(h, before);
        goto* next[NextOpcode(h, before)];
    main68:
        RunMain<0x68>(h, before);
        goto* next[NextOpcode(h, before)];
    main69:
        RunMain<0x69>(h, before);
        goto* next[NextOpcode(h, before)];
    main6A:
        RunMain<0x6A>(h, before);
        goto* next[NextOpcode(h, before)];
    main6B:
        RunMain<0x6B>(h, before);
        goto* next[NextOpcode(h, before)];
    main6C:
        RunMain<0x6C>(h, before);
        goto* next[NextOpcode(h, before)];
    main6D:
        RunMain<0x6D>(h, before);
        goto* next[NextOpcode(h, before)];
    main6E:
        RunMain<0x6E>(h, before);
        goto* next[NextOpcode(h, before)];
    main6F:
        RunMain<0x6F>(h, before);
        goto* next[NextOpcode(h, before)];
    main70:
        RunMain<0x70>(h, before);
        goto* next[NextOpcode(h, before)];
    main71:
        RunMain<0x71>(h, before);
        goto* next[NextOpcode(h, before)];
    main72:
        RunMain<0x72>(h, before);
        goto* next[NextOpcode(h, before)];
    main73:
        RunMain<0x73>(h, before);
        goto* next[NextOpcode(h, before)];
    main74:
        RunMain<0x74>(h, before);
        goto* next[NextOpcode(h, before)];
    main75:
        RunMain<0x75>(h, before);
        goto* next[NextOpcode(h, before)];
    main76:
        // HALT zeroes a positive budget, so this step usually ends at sliceEnd unless an interrupt
        // refills the budget.
        RunMain<0x76>(h, before);
        goto* next[NextOpcode(h, before)];
    main77:
        RunMain<0x77>(h, before);
        goto* next[NextOpcode(h, before)];
    main78:
        RunMain<0x78>(h, before);
        goto* next[NextOpcode(h, before)];
    main79:
        RunMain<0x79>(h, before);
        goto* next[NextOpcode(h, before)];
    main7A:
        RunMain<0x7A>(h, before);
        goto* next[NextOpcode(h, before)];
    main7B:
        RunMain<0x7B>(h, before);
        goto* next[NextOpcode(h, before)];
    main7C:
        RunMain<0x7C>(h, before);
        goto* next[NextOpcode(h, before)];
    main7D:
        RunMain<0x7D>(h, before);
        goto* next[NextOpcode(h, before)];
    main7E:
        RunMain<0x7E>(h, before);
        goto* next[NextOpcode(h, before)];
    main7F:
        RunMain<0x7F>(h, before);
        goto* next[NextOpcode(h, before)];
    main80:
        RunMain<0x80>(h, before);
        goto* next[NextOpcode(h, before)];
    main81:
        RunMain<0x81>(h, before);
        goto* next[NextOpcode(h, before)];
    main82:
        RunMain<0x82>(h, before);
        goto* next[NextOpcode(h, before)];
    main83:
        RunMain<0x83>(h, before);
        goto* next[NextOpcode(h, before)];
    main84:
        RunMain<0x84>(h, before);
        goto* next[NextOpcode(h, before)];
    main85:
        RunMain<0x85>(h, before);
        goto* next[NextOpcode(h, before)];
    main86:
        RunMain<0x86>(h, before);
        goto* next[NextOpcode(h, before)];
    main87:
        RunMain<0x87>(h, before);
        goto* next[NextOpcode(h, before)];
    main88:
        RunMain<0x88>(h, before);
        goto* next[NextOpcode(h, before)];
    main89:
        RunMain<0x89>(h, before);
        goto* next[NextOpcode(h, before)];
    main8A:
        RunMain<0x8A>(h, before);
        goto* next[NextOpcode(h, before)];
    main8B:
        RunMain<0x8B>(h, before);
        goto* next[NextOpcode(h, before)];
    main8C:
        RunMain<0x8C>(h, before);
        goto* next[NextOpcode(h, before)];
    main8D:
        RunMain<0x8D>(h, before);
        goto* next[NextOpcode(h, before)];
    main8E:
        RunMain<0x8E>(h, before);
        goto* next[NextOpcode(h, before)];
    main8F:
        RunMain<0x8F>(h, before);
        goto* next[NextOpcode(h, before)];
    main90:
        RunMain<0x90>(h, before);
        goto* next[NextOpcode(h, before)];
    main91:
        RunMain<0x91>(h, before);
        goto* next[NextOpcode(h, before)];
    main92:
        RunMain<0x92>(h, before);
        goto* next[NextOpcode(h, before)];
    main93:
        RunMain<0x93>(h, before);
        goto* next[NextOpcode(h, before)];
    main94:
        RunMain<0x94>(h, before);
        goto* next[NextOpcode(h, before)];
    main95:
        RunMain<0x95>(h, before);
        goto* next[NextOpcode(h, before)];
    main96:
        RunMain<0x96>(h, before);
        goto* next[NextOpcode(h, before)];
    main97:
        RunMain<0x97>(h, before);
        goto* next[NextOpcode(h, before)];
    main98:
        RunMain<0x98>(h, before);
        goto* next[NextOpcode(h, before)];
    main99:
        RunMain<0x99>(h, before);
        goto* next[NextOpcode(h, before)];
    main9A:
        RunMain<0x9A>(h, before);
        goto* next[NextOpcode(h, before)];
    main9B:
        RunMain<0x9B>(h, before);
        goto* next[NextOpcode(h, before)];
    main9C:
        RunMain<0x9C>(h, before);
        goto* next[NextOpcode(h, before)];
    main9D:
        RunMain<0x9D>(h, before);
        goto* next[NextOpcode(h, before)];
    main9E:
        RunMain<0x9E>(h, before);
        goto* next[NextOpcode(h, before)];
    main9F:
        RunMain<0x9F>(h, before);
        goto* next[NextOpcode(h, before)];
    mainA0:
        RunMain<0xA0>(h, before);
        goto* next[NextOpcode(h, before)];
    mainA1:
        RunMain<0xA1>(h, before);
        goto* next[NextOpcode(h, before)];
    mainA2:
        RunMain<0xA2>(h, before);
        goto* next[NextOpcode(h, before)];
    mainA3:
        RunMain<0xA3>(h, before);
        goto* next[NextOpcode(h, before)];
    mainA4:
        RunMain<0xA4>(h, before);
        goto* next[NextOpcode(h, before)];
    mainA5:
        RunMain<0xA5>(h, before);
        goto* next[NextOpcode(h, before)];
    mainA6:
        RunMain<0xA6>(h, before);
        goto* next[NextOpcode(h, before)];
    mainA7:
        RunMain<0xA7>(h, before);
        goto* next[NextOpcode(h, before)];
    mainA8:
        RunMain<0xA8>(h, before);
        goto* next[NextOpcode(h, before)];
    mainA9:
        RunMain<0xA9>(h, before);
        goto* next[NextOpcode(h, before)];
    mainAA:
        RunMain<0xAA>(h, before);
        goto* next[NextOpcode(h, before)];
    mainAB:
        RunMain<0xAB>(h, before);
        goto* next[NextOpcode(h, before)];
    mainAC:
        RunMain<0xAC>(h, before);
        goto* next[NextOpcode(h, before)];
    mainAD:
        RunMain<0xAD>(h, before);
        goto* next[NextOpcode(h, before)];
    mainAE:
        RunMain<0xAE>(h, before);
        goto* next[NextOpcode(h, before)];
    mainAF:
        RunMain<0xAF>(h, before);
        goto* next[NextOpcode(h, before)];
    mainB0:
        RunMain<0xB0>(h, before);
        goto* next[NextOpcode(h, before)];
    mainB1:
        RunMain<0xB1>(h, before);
        goto* next[NextOpcode(h, before)];
    mainB2:
        RunMain<0xB2>(h, before);
        goto* next[NextOpcode(h, before)];
    mainB3:
        RunMain<0xB3>(h, before);
        goto* next[NextOpcode(h, before)];
    mainB4:
        RunMain<0xB4>(h, before);
        goto* next[NextOpcode(h, before)];
    mainB5:
        RunMain<0xB5>(h, before);
        goto* next[NextOpcode(h, before)];
    mainB6:
        RunMain<0xB6>(h, before);
        goto* next[NextOpcode(h, before)];
    mainB7:
        RunMain<0xB7>(h, before);
        goto* next[NextOpcode(h, before)];
    mainB8:
        RunMain<0xB8>(h, before);
        goto* next[NextOpcode(h, before)];
    mainB9:
        RunMain<0xB9>(h, before);
        goto* next[NextOpcode(h, before)];
    mainBA:
        RunMain<0xBA>(h, before);
        goto* next[NextOpcode(h, before)];
    mainBB:
        RunMain<0xBB>(h, before);
        goto* next[NextOpcode(h, before)];
    mainBC:
        RunMain<0xBC>(h, before);
        goto* next[NextOpcode(h, before)];
    mainBD:
        RunMain<0xBD>(h, before);
        goto* next[NextOpcode(h, before)];
    mainBE:
        RunMain<0xBE>(h, before);
        goto* next[NextOpcode(h, before)];
    mainBF:
        RunMain<0xBF>(h, before);
        goto* next[NextOpcode(h, before)];
    mainC0:
        RunMain<0xC0>(h, before);
        goto* next[NextOpcode(h, before)];
    mainC1:
        RunMain<0xC1>(h, before);
        goto* next[NextOpcode(h, before)];
    mainC2:
        RunMain<0xC2>(h, before);
        goto* next[NextOpcode(h, before)];
    mainC3:
        RunMain<0xC3>(h, before);
        goto* next[NextOpcode(h, before)];
    mainC4:
        RunMain<0xC4>(h, before);
        goto* next[NextOpcode(h, before)];
    mainC5:
        RunMain<0xC5>(h, before);
        goto* next[NextOpcode(h, before)];
    mainC6:
        RunMain<0xC6>(h, before);
        goto* next[NextOpcode(h, before)];
    mainC7:
        RunMain<0xC7>(h, before);
        goto* next[NextOpcode(h, before)];
    mainC8:
        RunMain<0xC8>(h, before);
        goto* next[NextOpcode(h, before)];
    mainC9:
        RunMain<0xC9>(h, before);
        goto* next[NextOpcode(h, before)];
    mainCA:
        RunMain<0xCA>(h, before);
        goto* next[NextOpcode(h, before)];
    mainCB:
        // Any CB instruction runs entirely on the host object, inside PrefixCB, and comes back
        // here for the next step.
        RunMain<0xCB>(h, before);
        goto* next[NextOpcode(h, before)];
    mainCC:
        RunMain<0xCC>(h, before);
        goto* next[NextOpcode(h, before)];
    mainCD:
        RunMain<0xCD>(h, before);
        goto* next[NextOpcode(h, before)];
    mainCE:
        RunMain<0xCE>(h, before);
        goto* next[NextOpcode(h, before)];
    mainCF:
        RunMain<0xCF>(h, before);
        goto* next[NextOpcode(h, before)];
    mainD0:
        RunMain<0xD0>(h, before);
        goto* next[NextOpcode(h, before)];
    mainD1:
        RunMain<0xD1>(h, before);
        goto* next[NextOpcode(h, before)];
    mainD2:
        RunMain<0xD2>(h, before);
        goto* next[NextOpcode(h, before)];
    mainD3:
        RunMain<0xD3>(h, before);
        goto* next[NextOpcode(h, before)];
    mainD4:
        RunMain<0xD4>(h, before);
        goto* next[NextOpcode(h, before)];
    mainD5:
        RunMain<0xD5>(h, before);
        goto* next[NextOpcode(h, before)];
    mainD6:
        RunMain<0xD6>(h, before);
        goto* next[NextOpcode(h, before)];
    mainD7:
        RunMain<0xD7>(h, before);
        goto* next[NextOpcode(h, before)];
    mainD8:
        RunMain<0xD8>(h, before);
        goto* next[NextOpcode(h, before)];
    mainD9:
        RunMain<0xD9>(h, before);
        goto* next[NextOpcode(h, before)];
    mainDA:
        RunMain<0xDA>(h, before);
        goto* next[NextOpcode(h, before)];
    mainDB:
        RunMain<0xDB>(h, before);
        goto* next[NextOpcode(h, before)];
    mainDC:
        RunMain<0xDC>(h, before);
        goto* next[NextOpcode(h, before)];
    mainDD:
        RunMain<0xDD>(h, before);
        goto* next[NextOpcode(h, before)];
    mainDE:
        RunMain<0xDE>(h, before);
        goto* next[NextOpcode(h, before)];
    mainDF:
        RunMain<0xDF>(h, before);
        goto* next[NextOpcode(h, before)];
    mainE0:
        RunMain<0xE0>(h, before);
        goto* next[NextOpcode(h, before)];
    mainE1:
        RunMain<0xE1>(h, before);
        goto* next[NextOpcode(h, before)];
    mainE2:
        RunMain<0xE2>(h, before);
        goto* next[NextOpcode(h, before)];
    mainE3:
        RunMain<0xE3>(h, before);
        goto* next[NextOpcode(h, before)];
    mainE4:
        RunMain<0xE4>(h, before);
        goto* next[NextOpcode(h, before)];
    mainE5:
        RunMain<0xE5>(h, before);
        goto* next[NextOpcode(h, before)];
    mainE6:
        RunMain<0xE6>(h, before);
        goto* next[NextOpcode(h, before)];
    mainE7:
        RunMain<0xE7>(h, before);
        goto* next[NextOpcode(h, before)];
    mainE8:
        RunMain<0xE8>(h, before);
        goto* next[NextOpcode(h, before)];
    mainE9:
        RunMain<0xE9>(h, before);
        goto* next[NextOpcode(h, before)];
    mainEA:
        RunMain<0xEA>(h, before);
        goto* next[NextOpcode(h, before)];
    mainEB:
        RunMain<0xEB>(h, before);
        goto* next[NextOpcode(h, before)];
    mainEC:
        RunMain<0xEC>(h, before);
        goto* next[NextOpcode(h, before)];
    mainED:
        RunMain<0xED>(h, before);
        goto* next[NextOpcode(h, before)];
    mainEE:
        RunMain<0xEE>(h, before);
        goto* next[NextOpcode(h, before)];
    mainEF:
        RunMain<0xEF>(h, before);
        goto* next[NextOpcode(h, before)];
    mainF0:
        RunMain<0xF0>(h, before);
        goto* next[NextOpcode(h, before)];
    mainF1:
        RunMain<0xF1>(h, before);
        goto* next[NextOpcode(h, before)];
    mainF2:
        RunMain<0xF2>(h, before);
        goto* next[NextOpcode(h, before)];
    mainF3:
        RunMain<0xF3>(h, before);
        goto* next[NextOpcode(h, before)];
    mainF4:
        RunMain<0xF4>(h, before);
        goto* next[NextOpcode(h, before)];
    mainF5:
        RunMain<0xF5>(h, before);
        goto* next[NextOpcode(h, before)];
    mainF6:
        RunMain<0xF6>(h, before);
        goto* next[NextOpcode(h, before)];
    mainF7:
        RunMain<0xF7>(h, before);
        goto* next[NextOpcode(h, before)];
    mainF8:
        RunMain<0xF8>(h, before);
        goto* next[NextOpcode(h, before)];
    mainF9:
        RunMain<0xF9>(h, before);
        goto* next[NextOpcode(h, before)];
    mainFA:
        RunMain<0xFA>(h, before);
        goto* next[NextOpcode(h, before)];
    mainFB:
        // For EI, the instruction after it may also run inside this step, and NextOpcode reports
        // both together.
        RunMain<0xFB>(h, before);
        goto* next[NextOpcode(h, before)];
    mainFC:
        RunMain<0xFC>(h, before);
        goto* next[NextOpcode(h, before)];
    mainFD:
        RunMain<0xFD>(h, before);
        goto* next[NextOpcode(h, before)];
    mainFE:
        RunMain<0xFE>(h, before);
        goto* next[NextOpcode(h, before)];
    mainFF:
        RunMain<0xFF>(h, before);
        goto* next[NextOpcode(h, before)];
    sliceEnd:
        // The slice ends here: the view's locals are written back to the host before Run adds the
        // next period.
        h.Store();
    }
#endif

    [[gnu::noinline]] static void Interrupt(Host& h, int32_t request) {
        // The values kNoInterrupt and kNmiRequest come from the shared header. No request means
        // nothing changes.
        if (request == kNoInterrupt) return;
        // A maskable request is dropped while IFF1 is clear. An NMI is always taken.
        if (request != kNmiRequest && h.Regs.IFF1 == 0) return;
        // Only IFF1 is cleared, so after an NMI, RETN can restore the earlier state from IFF2.
        h.Regs.IFF1 = 0;
        if (h.Regs.Halted) {
            // HALT left the PC on itself, so stepping past it makes the pushed return address the
            // next instruction.
            h.Regs.PC = (h.Regs.PC + 1) & 0xFFFF;
            h.Regs.Halted = 0;
        }
        if (request == kNmiRequest) {
            Push(h, h.Regs.PC);
            // An NMI pushes the PC and jumps to 0x0066.
            h.Regs.PC = 0x0066;
        } else if (h.Regs.IM == 2) {
            Push(h, h.Regs.PC);
            // Mode 2 reads the vector from I * 256 plus the request's low byte. I = 0x80 with low
            // byte 0xFE reads 0x80FE, then 0x80FF.
            h.Regs.PC = Read16(h, h.Regs.I * 256 + (request & 0xFF));
        } else if (h.Regs.IM == 1) {
            // Mode 1 runs opcode 0xFF (RST 38h) through the main page at its table cost.
            h.CycleCount -= kZ80CostMain[0xFF];
            ExecuteMain(h, 0xFF);
        } else {
            // Any IM value other than 1 or 2 is handled as mode 0.
            InterruptMode0(h, request);
        }
        // A host may want to know, e.g. for a debugger.
        if constexpr (requires { h.InterruptTaken(request); }) h.InterruptTaken(request);
    }

    // Mode 0: the device's CALL or JP is taken at once; any other byte runs as an instruction.
    static void InterruptMode0(Host& h, int32_t request) {
        // Bits 16-23 of the request carry the device's opcode, and bits 0-15 carry its target.
        // Request 0x00CD1234 gives CALL 0x1234.
        uint32_t opcode = (static_cast<uint32_t>(request) >> 16) & 0xFF;
        if (opcode == 0xCD) {
            Push(h, h.Regs.PC);
            // CALL pushes the current PC as the return address, then jumps to the low 16 bits of
            // the request.
            h.Regs.PC = request & 0xFFFF;
        } else if (opcode == 0xC3) {
            h.Regs.PC = request & 0xFFFF;
        } else {
            // Any other byte is taken from the request's low byte and run as a main-page opcode,
            // such as 0xFF for RST 38h.
            uint8_t op = static_cast<uint8_t>(request);
            h.CycleCount -= kZ80CostMain[op];
            ExecuteMain(h, op);
        }
    }
};

template <class Host> void z80cpu::Execute(Host& host) {
    // kLocal takes its default, so a host with CountInstruction and FinishInstruction gets its
    // working registers kept in locals.
    Z80Exec<Host>::Run(host);
}

template <class Host> void z80cpu::ExecuteInPlace(Host& host) {
    // This forces the host-register layout even for a two-part host. Such a host must then also
    // provide Tick, because the view's Tick calls it in this mode.
    Z80Exec<Host>::template Run<false>(host);
}
