// The debugger's expressions: conditions of breakpoints and watchpoints, and the address fields
// of its windows. Parse() reads the text once, looks up its labels, and compiles it into a flat
// list of operations in reverse Polish order; Evaluate() then runs that list against the
// registers and memory of a TMachineView, without allocating and without side effects.
//
// Grammar (names of registers, flags and functions in any letter case):
//   expression := binary expression over unary, with C's operators and precedence, lowest first:
//                 ||   &&   |   ^   &   == !=   < <= > >=   << >>   + -   * / %
//   unary      := { '-' | '!' | '~' } primary
//   primary    := number | 'c' | register | flag | label
//               | byte( expression ) | word( expression )       byte, or little-endian word
//               | ( pair )  | ( IX + constant ) | ( IX - constant )  (also IY): the byte there
//               | ( expression )                                 any other parenthesis groups
//   number     := $1234 | #1234 | 0x1234 | 1234h | 0BEEFh | %1010 | digits alone, which are
//                 decimal or hex as the caller asks (the "bare numbers" radix)
//   'c'        := one character between single quotes: its code
//   register   := A F B C D E H L I R | AF BC DE HL IX IY SP PC | IXH IXL IYH IYL
//               | AF' BC' DE' HL' (also AF_ BC_ DE_ HL_) | IM IFF1 IFF2
//                 (R is the visible R: its low 7 bits count, bit 7 as last loaded)
//   flag       := ZF CF SF HF NF PF VF: 1 when the flag of F is set, else 0 (PF and VF are both
//                 P/V). C alone is the register C, never the carry.
//   pair       := any 16-bit register name above; a constant is a number, 'c' or label.
//   label      := a name from the symbols given to Parse(), resolved to its value then.
// A name is looked up in this order: byte/word followed by '(', register, flag, label; a label
// named like a register or flag is therefore hidden by it. With hex bare numbers, a name made of
// hex digits alone that is none of these reads as a number ("C000", "FF"), so "BC", "A", "CF"
// stay registers and flags: write "0BCh" or "$BC" for the number.
// Arithmetic is in int64_t and wraps; comparisons and logic give 0 or 1; division or modulo by
// zero gives 0; a shift by a count outside 0..63 gives 0. Addresses wrap to 16 bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/Z80.h"
#include "debug/Symbols.h"

// What an expression reads: the registers and bytes of the CPU's 64 KB view (without side effects).
class TMachineView {
public:
    virtual ~TMachineView() = default;
    virtual const z80regs& Registers() const = 0;
    virtual uint8_t PeekByte(uint16_t address) const = 0;
};

class TExpression {
public:
    enum class TRadix { Decimal, Hex };

    // Limits of what Parse() accepts.
    static constexpr size_t kMaxLength = 1000; // characters of text
    static constexpr int kMaxNesting = 63;     // parentheses and function calls within each other
    static constexpr size_t kStackSize = 512;  // values pending at once while evaluating

    // Parses text. Labels are looked up in symbols (may be null) when parsing, so later changes
    // to the symbols do not change a parsed expression. nullopt with a message
    // (e.g. "Unknown name 'FOO' at column 5", "Missing ')' at column 9", "Empty expression")
    // when the text is not an expression. bareNumbers: how digits without prefix or suffix read.
    static std::optional<TExpression> Parse(std::string_view text, const TSymbols* symbols,
                                            std::string& error,
                                            TRadix bareNumbers = TRadix::Decimal);
    int64_t Evaluate(const TMachineView& view) const;
    // True when it reads registers or memory (false: a constant).
    bool UsesMachine() const { return usesMachine_; }
    const std::string& Text() const { return text_; }

private:
    friend class TExpressionParser;

    // What a step of the compiled list does.
    enum class TOp : uint8_t {
        Constant,
        Register,
        Flag,
        ReadByte,
        ReadWord,
        Negate,
        Not,
        Complement,
        Multiply,
        Divide,
        Modulo,
        Add,
        Subtract,
        ShiftLeft,
        ShiftRight,
        Less,
        LessEqual,
        Greater,
        GreaterEqual,
        Equal,
        NotEqual,
        BitAnd,
        BitXor,
        BitOr,
        LogicalAnd,
        LogicalOr,
    };
    struct TStep {
        TOp op;
        int64_t operand; // the constant, the register (TRegister) or the flag's bit mask
    };

    std::string text_;
    std::vector<TStep> steps_;
    bool usesMachine_ = false;
};

// An address field of the debugger's windows: any expression whose bare numbers are hex
// ("8000", "$8000", "0x8000", "8000h", "start", "start+3", "HL+2", "word(SP)"), evaluated with
// view (null: registers and memory are refused with "An address here cannot use registers or
// memory"). nullopt with a message when it is not an expression or its value is outside 0..0xFFFF
// ("Address out of range: 0x12345").
std::optional<uint16_t> ParseAddress(std::string_view text, const TSymbols* symbols,
                                     const TMachineView* view, std::string& error);
// An address of main RAM (0 to ramSize - 1) in a field: the same expressions, without registers
// or memory.
std::optional<uint32_t> ParseRamAddress(std::string_view text, const TSymbols* symbols,
                                        uint32_t ramSize, std::string& error);
