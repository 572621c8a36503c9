/*
 * Turns debugger expression text into a list of postfix steps and runs them against a machine
 * view. TExpressionParser first cuts the text into tokens, with a final End token, then compiles
 * them by recursive descent from the lowest precedence level, emitting each operator after its
 * operands. Compile accepts the result only when every token was used and the steps fit Evaluate's
 * fixed-size stack. Evaluate reads registers, flags and memory only through TMachineView.
 * ParseAddress and ParseRamAddress parse with bare hex numbers and check the value's range; they
 * need a view for any expression that reads the machine.
 */
#include "debug/Expression.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

// These numbers are the operands of TOp::Register steps. Their order matters: IsPairRegister
// treats RegAF through RegAltHL as one range.
enum TRegister : int64_t {
    RegA,
    RegF,
    RegB,
    RegC,
    RegD,
    RegE,
    RegH,
    RegL,
    RegI,
    RegR,
    RegIXH,
    RegIXL,
    RegIYH,
    RegIYL,
    RegAF,
    RegBC,
    RegDE,
    RegHL,
    RegIX,
    RegIY,
    RegSP,
    RegPC,
    RegAltAF,
    RegAltBC,
    RegAltDE,
    RegAltHL,
    RegIM,
    RegIFF1,
    RegIFF2,
};

struct TNamed {
    std::string_view name;
    int64_t value;
};

// Names are matched without regard to case. Both "AF'" and "AF_" name the alternate AF, so some
// values appear twice.
constexpr TNamed kRegisters[] = {
    {"A", RegA},       {"F", RegF},       {"B", RegB},       {"C", RegC},       {"D", RegD},
    {"E", RegE},       {"H", RegH},       {"L", RegL},       {"I", RegI},       {"R", RegR},
    {"IXH", RegIXH},   {"IXL", RegIXL},   {"IYH", RegIYH},   {"IYL", RegIYL},   {"AF", RegAF},
    {"BC", RegBC},     {"DE", RegDE},     {"HL", RegHL},     {"IX", RegIX},     {"IY", RegIY},
    {"SP", RegSP},     {"PC", RegPC},     {"AF'", RegAltAF}, {"BC'", RegAltBC}, {"DE'", RegAltDE},
    {"HL'", RegAltHL}, {"AF_", RegAltAF}, {"BC_", RegAltBC}, {"DE_", RegAltDE}, {"HL_", RegAltHL},
    {"IM", RegIM},     {"IFF1", RegIFF1}, {"IFF2", RegIFF2},
};

// Each value is a mask that Evaluate tests against AF; a flag reads as 1 when any masked bit is
// set. PF and VF share one mask.
constexpr TNamed kFlags[] = {
    {"ZF", FlagZ}, {"CF", FlagC},  {"SF", FlagS},  {"HF", FlagH},
    {"NF", FlagN}, {"PF", FlagPV}, {"VF", FlagPV},
};

// The cast to unsigned char keeps toupper's argument in range for bytes above 0x7F.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The first entry that matches wins. Callers must test whether the optional holds a value, not the
// value itself, because RegA is 0.
template <size_t N> std::optional<int64_t> LookUp(const TNamed (&table)[N], std::string_view name) {
    for (const TNamed& entry : table) {
        if (SameIgnoringCase(entry.name, name)) return entry.value;
    }
    return std::nullopt;
}

// The range also covers IX, IY, SP and PC, so "(SP)" and "(PC)" are accepted as memory operands.
bool IsPairRegister(int64_t reg) {
    return reg >= RegAF && reg <= RegAltHL;
}

// An empty view passes. Callers only give it names, which are never empty.
bool IsHexDigits(std::string_view text) {
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool IsAlphaNumeric(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// R joins its low seven bits with bit 7 kept in RBit7: R = 0x05 and RBit7 = 0x80 read as 0x85.
// IFF1 and IFF2 read as 0 or 1, and an unknown number reads as 0.
int64_t ReadRegister(const z80regs& r, int64_t reg) {
    switch (reg) {
    case RegA: return (r.AF >> 8) & 0xFF;
    case RegF: return r.AF & 0xFF;
    case RegB: return (r.BC >> 8) & 0xFF;
    case RegC: return r.BC & 0xFF;
    case RegD: return (r.DE >> 8) & 0xFF;
    case RegE: return r.DE & 0xFF;
    case RegH: return (r.HL >> 8) & 0xFF;
    case RegL: return r.HL & 0xFF;
    case RegI: return r.I & 0xFF;
    case RegR: return (r.R & 0x7F) | (r.RBit7 & 0x80);
    case RegIXH: return (r.IX >> 8) & 0xFF;
    case RegIXL: return r.IX & 0xFF;
    case RegIYH: return (r.IY >> 8) & 0xFF;
    case RegIYL: return r.IY & 0xFF;
    case RegAF: return r.AF & 0xFFFF;
    case RegBC: return r.BC & 0xFFFF;
    case RegDE: return r.DE & 0xFFFF;
    case RegHL: return r.HL & 0xFFFF;
    case RegIX: return r.IX & 0xFFFF;
    case RegIY: return r.IY & 0xFFFF;
    case RegSP: return r.SP & 0xFFFF;
    case RegPC: return r.PC & 0xFFFF;
    case RegAltAF: return r.AltAF & 0xFFFF;
    case RegAltBC: return r.AltBC & 0xFFFF;
    case RegAltDE: return r.AltDE & 0xFFFF;
    case RegAltHL: return r.AltHL & 0xFFFF;
    case RegIM: return r.IM;
    case RegIFF1: return r.IFF1 != 0;
    case RegIFF2: return r.IFF2 != 0;
    default: return 0;
    }
}

// Arithmetic that wraps instead of overflowing.
int64_t Wrap(uint64_t value) {
    // Callers do the arithmetic in uint64_t, where overflow is defined modulo 2^64. The result is
    // converted back to int64_t here.
    return static_cast<int64_t>(value);
}

// Division by 0 gives 0. Division by -1 negates through unsigned arithmetic, so INT64_MIN / -1
// yields INT64_MIN instead of overflowing.
int64_t Divide(int64_t a, int64_t b) {
    if (b == 0) return 0;
    if (b == -1) return Wrap(0 - uint64_t(a));
    return a / b;
}

// x % -1 is always 0. Returning 0 directly also avoids the overflow of INT64_MIN % -1.
int64_t Modulo(int64_t a, int64_t b) {
    return (b == 0 || b == -1) ? 0 : a % b;
}

// Counts outside 0 to 63 give 0, since shifting by 64 or more is undefined. The shift is done in
// unsigned arithmetic, so high bits simply fall off.
int64_t ShiftLeft(int64_t a, int64_t count) {
    return (count < 0 || count > 63) ? 0 : Wrap(uint64_t(a) << count);
}

// The shift keeps the sign, so -8 >> 1 gives -4. Out-of-range counts give 0, even for a negative
// a.
int64_t ShiftRight(int64_t a, int64_t count) {
    return (count < 0 || count > 63) ? 0 : a >> count;
}

// Reads nothing: what a constant address is evaluated against.
class TNoMachine final : public TMachineView {
public:
    const z80regs& Registers() const override { return regs_; }
    uint8_t PeekByte(uint16_t) const override { return 0; }

private:
    // All registers are zero. It is only used for expressions with no machine steps, so nothing
    // ever reads it.
    z80regs regs_{};
};

// The magnitude is taken in unsigned arithmetic so that INT64_MIN prints too. For example, -16
// gives "-0x10". 24 bytes hold a sign, "0x", 16 digits and the terminator.
std::string HexText(int64_t value) {
    char text[24];
    const uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    std::snprintf(text, sizeof text, "%s0x%llX", value < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude));
    return text;
}

} // namespace

// Reads the text into tokens, then compiles them by recursive descent, one function a
// precedence level, into the expression's steps.
class TExpressionParser {
public:
    using TOp = TExpression::TOp;

    // Tokens are string_views into text, so the text must outlive the parser.
    TExpressionParser(std::string_view text, const TSymbols* symbols, bool bareHex)
        : text_(text), symbols_(symbols), bareHex_(bareHex) {}

    // A leftover token means the text held more than one expression: "1 2" reports "Unexpected '2'
    // at column 3". The stack check runs last because it needs the finished steps.
    bool Compile(TExpression& out, std::string& error) {
        if (!Tokenize() || !ParseBinary(0)) {
            error = error_;
            return false;
        }
        if (Current().kind != TKind::End) {
            error = Unexpected(Current());
            return false;
        }
        if (StackNeeded() > TExpression::kStackSize) {
            error = "Expression too deeply nested";
            return false;
        }
        out.steps_ = std::move(steps_);
        out.usesMachine_ = usesMachine_;
        return true;
    }

private:
    // A token's value is used only for numbers. Its column is 1-based and appears only in
    // messages.
    enum class TKind { Number, Name, Operator, Open, Close, End };
    struct TToken {
        TKind kind;
        std::string_view text;
        int64_t value;
        size_t column;
    };
    struct TBinary {
        std::string_view text;
        TOp op;
    };

    // The binary operators, lowest precedence first; each level is a list ended by an empty text.
    static constexpr int kLevels = 10;
    // Each row ends at its first empty entry. Level 0 binds loosest, so "A || B && C" groups as A
    // || (B && C), and "1+2*3" as 1+(2*3).
    static constexpr TBinary kBinary[kLevels][5] = {
        {{"||", TOp::LogicalOr}, {}},
        {{"&&", TOp::LogicalAnd}, {}},
        {{"|", TOp::BitOr}, {}},
        {{"^", TOp::BitXor}, {}},
        {{"&", TOp::BitAnd}, {}},
        {{"==", TOp::Equal}, {"!=", TOp::NotEqual}, {}},
        {{"<", TOp::Less},
         {"<=", TOp::LessEqual},
         {">", TOp::Greater},
         {">=", TOp::GreaterEqual},
         {}},
        {{"<<", TOp::ShiftLeft}, {">>", TOp::ShiftRight}, {}},
        {{"+", TOp::Add}, {"-", TOp::Subtract}, {}},
        {{"*", TOp::Multiply}, {"/", TOp::Divide}, {"%", TOp::Modulo}, {}},
    };

    // Returns false so that a caller can write "return Fail(...)" in one step.
    bool Fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    static std::string At(size_t column) { return " at column " + std::to_string(column); }

    static std::string Unexpected(const TToken& token) {
        if (token.kind == TKind::End) return "Missing operand" + At(token.column);
        return "Unexpected '" + std::string(token.text) + "'" + At(token.column);
    }

    // After Tokenize, tokens_ always ends with End. Parsing therefore stops on End without reading
    // past the vector, and Ahead clamps to that last token.
    const TToken& Current() const { return tokens_[next_]; }
    const TToken& Ahead(size_t count) const {
        return tokens_[std::min(next_ + count, tokens_.size() - 1)];
    }

    // --- Tokens ---

    bool ExpectingOperand() const {
        // This decides whether '%' starts a number or means modulo. "A%2" is a modulo, while
        // "%101" or "A+(%101)" start a number. After ')' it is a modulo.
        return tokens_.empty() || tokens_.back().kind == TKind::Operator ||
               tokens_.back().kind == TKind::Open;
    }

    // Returns the first index at or after from where part fails, or the text's size if there is
    // none.
    size_t SpanOf(size_t from, bool (*part)(char)) const {
        size_t end = from;
        while (end < text_.size() && part(text_[end]))
            ++end;
        return end;
    }

    // Only spaces and tabs are skipped. A number's text keeps its prefix and every letter and
    // digit after it, and ParseNumber judges the whole span. A character constant must be exactly
    // three characters: 'A' gives 65.
    bool Tokenize() {
        size_t at = 0;
        while (true) {
            while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t'))
                ++at;
            if (at == text_.size()) break;
            const char c = text_[at];
            const size_t column = at + 1;
            const bool numberPrefix = c == '$' || c == '#' || (c == '%' && ExpectingOperand());
            if (std::isdigit(static_cast<unsigned char>(c)) || numberPrefix) {
                const size_t end = SpanOf(numberPrefix ? at + 1 : at, IsAlphaNumeric);
                const std::string_view digits = text_.substr(at, end - at);
                const std::optional<int64_t> value = ParseNumber(digits, bareHex_);
                if (!value) return Fail("Bad number '" + std::string(digits) + "'" + At(column));
                tokens_.push_back({TKind::Number, digits, *value, column});
                at = end;
            } else if (c == '\'') {
                // This rejects a quote with fewer than two characters after it, or without a
                // closing quote at the third.
                if (at + 2 >= text_.size() || text_[at + 2] != '\'') {
                    return Fail("Bad character constant" + At(column));
                }
                tokens_.push_back({TKind::Number, text_.substr(at, 3),
                                   static_cast<unsigned char>(text_[at + 1]), column});
                at += 3;
            } else if (IsNameStart(c)) {
                size_t end = SpanOf(at, IsNamePart);
                // AF' BC' DE' HL': the quote belongs to the name.
                if (end < text_.size() && text_[end] == '\'' &&
                    LookUp(kRegisters, text_.substr(at, end - at + 1))) {
                    ++end;
                }
                tokens_.push_back({TKind::Name, text_.substr(at, end - at), 0, column});
                at = end;
            } else if (c == '(' || c == ')') {
                tokens_.push_back(
                    {c == '(' ? TKind::Open : TKind::Close, text_.substr(at, 1), 0, column});
                ++at;
            } else {
                const size_t length = OperatorLength(at);
                if (length == 0) {
                    return Fail("Unexpected character '" + std::string(1, c) + "'" + At(column));
                }
                tokens_.push_back({TKind::Operator, text_.substr(at, length), 0, column});
                at += length;
            }
        }
        // The End token's column is one past the last character, so for "1+" the message reads
        // "Missing operand at column 3".
        tokens_.push_back({TKind::End, {}, 0, text_.size() + 1});
        return true;
    }

    // Two-character operators are tried first, so "<=" is not split into "<" and "=". A lone '='
    // has length 0 and is reported as an unexpected character.
    size_t OperatorLength(size_t at) const {
        static constexpr std::string_view kTwo[] = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||"};
        const std::string_view rest = text_.substr(at);
        for (std::string_view op : kTwo) {
            if (rest.substr(0, 2) == op) return 2;
        }
        return std::string_view("+-*/%<>&^|!~").find(rest.front()) == std::string_view::npos ? 0
                                                                                             : 1;
    }

    // --- Names ---

    // The value of a name that stands for a constant: a label, or with hex bare numbers a name
    // of hex digits alone. Registers and flags come first.
    std::optional<int64_t> ConstantNamed(std::string_view name) const {
        // Register and flag names are refused here too. That matters for "(IX+B)", where B is not
        // taken as a constant offset, so the text is parsed as an ordinary group. With bare hex,
        // "DE" stays the register, while "DEAD" is 0xDEAD unless a label DEAD exists, since labels
        // come first.
        if (LookUp(kRegisters, name) || LookUp(kFlags, name)) return std::nullopt;
        if (symbols_) {
            if (const std::optional<uint16_t> value = symbols_->Find(name)) return *value;
        }
        if (bareHex_ && IsHexDigits(name)) {
            int64_t value = 0;
            // The whole name must be consumed. More than 16 hex digits overflow, and the name then
            // ends as an unknown name.
            const auto [end, failure] =
                std::from_chars(name.data(), name.data() + name.size(), value, 16);
            if (failure == std::errc() && end == name.data() + name.size()) return value;
        }
        return std::nullopt;
    }

    // --- Grammar ---

    void Emit(TOp op, int64_t operand = 0) { steps_.push_back({op, operand}); }

    // usesMachine_ tells ParseAddressUpTo that the expression cannot be evaluated without a real
    // view.
    void EmitMachine(TOp op, int64_t operand = 0) {
        usesMachine_ = true;
        Emit(op, operand);
    }

    // Each level parses its left operand at the next level, then loops over its own operators, so
    // operators are left-associative: "8-2-1" emits 8 2 - 1 - and gives 5. An operator of another
    // level ends the loop, so the level that owns it can take it.
    bool ParseBinary(int level) {
        if (level == kLevels) return ParseUnary();
        if (!ParseBinary(level + 1)) return false;
        while (Current().kind == TKind::Operator) {
            const TBinary* match = nullptr;
            for (const TBinary& candidate : kBinary[level]) {
                if (candidate.text.empty()) break;
                if (candidate.text == Current().text) match = &candidate;
            }
            if (!match) break;
            ++next_;
            if (!ParseBinary(level + 1)) return false;
            Emit(match->op);
        }
        return true;
    }

    // Prefixes are gathered first and emitted innermost first after the operand. "-~0" emits 0,
    // Complement, Negate and gives 1. Unary operators bind tighter than any binary one: "-2*3" is
    // (-2)*3.
    bool ParseUnary() {
        const size_t first = next_;
        while (Current().kind == TKind::Operator &&
               (Current().text == "-" || Current().text == "!" || Current().text == "~")) {
            ++next_;
        }
        const size_t last = next_;
        if (!ParsePrimary()) return false;
        for (size_t i = last; i > first; --i) {
            const char op = tokens_[i - 1].text.front();
            Emit(op == '-' ? TOp::Negate : op == '!' ? TOp::Not : TOp::Complement);
        }
        return true;
    }

    // A parenthesis is first tried as a memory operand, which consumes nothing when it fails. So
    // "(HL)" reads the byte at HL, while "(HL+1)" is a plain group whose value is HL+1.
    bool ParsePrimary() {
        const TToken& token = Current();
        switch (token.kind) {
        case TKind::Number:
            ++next_;
            Emit(TOp::Constant, token.value);
            return true;
        case TKind::Name: return ParseName();
        case TKind::Open: return ParseMemoryOperand() || ParseGroup();
        default: return Fail(Unexpected(token));
        }
    }

    // "byte" or "word" reads memory only when a parenthesis follows. Otherwise it falls through to
    // the lookups like any other name.
    bool ParseName() {
        const TToken& token = Current();
        const bool isByte = SameIgnoringCase(token.text, "byte");
        if ((isByte || SameIgnoringCase(token.text, "word")) && Ahead(1).kind == TKind::Open) {
            ++next_;
            if (!ParseGroup()) return false;
            EmitMachine(isByte ? TOp::ReadByte : TOp::ReadWord);
            return true;
        }
        ++next_;
        if (const std::optional<int64_t> reg = LookUp(kRegisters, token.text)) {
            EmitMachine(TOp::Register, *reg);
        } else if (const std::optional<int64_t> mask = LookUp(kFlags, token.text)) {
            EmitMachine(TOp::Flag, *mask);
        } else if (const std::optional<int64_t> value = ConstantNamed(token.text)) {
            Emit(TOp::Constant, *value);
        } else {
            return Fail("Unknown name '" + std::string(token.text) + "'" + At(token.column));
        }
        return true;
    }

    // "(pair)", "(IX+d)", "(IY-d)": the byte at that address. False, leaving the tokens where
    // they were, when the parenthesis holds anything else.
    bool ParseMemoryOperand() {
        // Only the exact shape "( IX sign offset )" reads memory. "(IX+5)" emits IX, 5, Add,
        // ReadByte, while "(IX+5+1)" fails the closing check and becomes a group whose value is
        // IX+6.
        if (Ahead(1).kind != TKind::Name) return false;
        const std::optional<int64_t> reg = LookUp(kRegisters, Ahead(1).text);
        if (!reg || !IsPairRegister(*reg)) return false;
        if (Ahead(2).kind == TKind::Close) {
            next_ += 3;
            EmitMachine(TOp::Register, *reg);
            EmitMachine(TOp::ReadByte);
            return true;
        }
        if (*reg != RegIX && *reg != RegIY) return false;
        const TToken& sign = Ahead(2);
        if (sign.kind != TKind::Operator || (sign.text != "+" && sign.text != "-")) return false;
        const TToken& offset = Ahead(3);
        std::optional<int64_t> value;
        if (offset.kind == TKind::Number) value = offset.value;
        if (offset.kind == TKind::Name) value = ConstantNamed(offset.text);
        if (!value || Ahead(4).kind != TKind::Close) return false;
        next_ += 5;
        EmitMachine(TOp::Register, *reg);
        Emit(TOp::Constant, *value);
        Emit(sign.text == "+" ? TOp::Add : TOp::Subtract);
        EmitMachine(TOp::ReadByte);
        return true;
    }

    // "(" expression ")", at the opening parenthesis.
    bool ParseGroup() {
        // The limit bounds the recursion of ParseBinary. Groups made by byte( and word( count too.
        // A failure ends the whole parse, so skipping the decrement on that path does no harm.
        if (++nesting_ > TExpression::kMaxNesting) return Fail("Expression too deeply nested");
        ++next_;
        if (!ParseBinary(0)) return false;
        if (Current().kind != TKind::Close) return Fail("Missing ')'" + At(Current().column));
        ++next_;
        --nesting_;
        return true;
    }

    // The most values pending at once while the steps run.
    size_t StackNeeded() const {
        // Pushes add one value. Memory reads and unary operators replace the top value, and every
        // other step is binary and removes one. "1+2*3" emits 1 2 3 * + and needs 3. Evaluate
        // indexes a fixed array without checks, so Compile refuses anything deeper.
        size_t depth = 0, most = 0;
        for (const TExpression::TStep& step : steps_) {
            switch (step.op) {
            case TOp::Constant:
            case TOp::Register:
            case TOp::Flag: most = std::max(most, ++depth); break;
            case TOp::ReadByte:
            case TOp::ReadWord:
            case TOp::Negate:
            case TOp::Not:
            case TOp::Complement: break;
            default: --depth; break;
            }
        }
        return most;
    }

    std::string_view text_;
    const TSymbols* symbols_;
    bool bareHex_;
    std::vector<TToken> tokens_;
    size_t next_ = 0;
    int nesting_ = 0;
    std::vector<TExpression::TStep> steps_;
    bool usesMachine_ = false;
    std::string error_;
};

std::optional<TExpression> TExpression::Parse(std::string_view text, const TSymbols* symbols,
                                              std::string& error, TRadix bareNumbers) {
    // Both checks run before tokenizing. The blank test skips exactly what Tokenize skips.
    if (text.size() > kMaxLength) {
        error = "Expression too long (more than " + std::to_string(kMaxLength) + " characters)";
        return std::nullopt;
    }
    if (text.find_first_not_of(" \t") == std::string_view::npos) {
        error = "Empty expression";
        return std::nullopt;
    }
    TExpression expression;
    TExpressionParser parser(text, symbols, bareNumbers == TRadix::Hex);
    if (!parser.Compile(expression, error)) return std::nullopt;
    // The text is stored only on success. The parser's views into text are not used after Compile
    // returns.
    expression.text_ = std::string(text);
    return expression;
}

// Compiled steps are well-formed postfix, so the stack never underflows. An expression with no
// steps evaluates to 0.
int64_t TExpression::Evaluate(const TMachineView& view) const {
    std::array<int64_t, kStackSize> stack;
    size_t top = 0;
    for (const TStep& step : steps_) {
        if (step.op == TOp::Constant) {
            stack[top++] = step.operand;
            continue;
        }
        if (step.op == TOp::Register || step.op == TOp::Flag) {
            const z80regs& regs = view.Registers();
            stack[top++] = step.op == TOp::Register ? ReadRegister(regs, step.operand)
                                                    : (regs.AF & step.operand) != 0;
            continue;
        }
        int64_t& a = stack[top - 1];
        switch (step.op) {
        // The address is cut to 16 bits, so 0x18000 reads the byte at 0x8000.
        case TOp::ReadByte: a = view.PeekByte(uint16_t(a)); continue;
        case TOp::ReadWord:
            // The low byte comes first. The second address wraps too, so word($FFFF) reads $FFFF
            // and then $0000.
            a = view.PeekByte(uint16_t(a)) | view.PeekByte(uint16_t(uint16_t(a) + 1)) << 8;
            continue;
        case TOp::Negate: a = Wrap(0 - uint64_t(a)); continue;
        case TOp::Not: a = a == 0; continue;
        case TOp::Complement: a = ~a; continue;
        default: break;
        }
        // A binary operator: the left operand below the right.
        const int64_t b = stack[--top];
        int64_t& l = stack[top - 1];
        switch (step.op) {
        case TOp::Multiply: l = Wrap(uint64_t(l) * uint64_t(b)); break;
        case TOp::Divide: l = Divide(l, b); break;
        case TOp::Modulo: l = Modulo(l, b); break;
        case TOp::Add: l = Wrap(uint64_t(l) + uint64_t(b)); break;
        case TOp::Subtract: l = Wrap(uint64_t(l) - uint64_t(b)); break;
        case TOp::ShiftLeft: l = ShiftLeft(l, b); break;
        case TOp::ShiftRight: l = ShiftRight(l, b); break;
        case TOp::Less: l = l < b; break;
        case TOp::LessEqual: l = l <= b; break;
        case TOp::Greater: l = l > b; break;
        case TOp::GreaterEqual: l = l >= b; break;
        case TOp::Equal: l = l == b; break;
        case TOp::NotEqual: l = l != b; break;
        case TOp::BitAnd: l &= b; break;
        case TOp::BitXor: l ^= b; break;
        case TOp::BitOr: l |= b; break;
        // Both sides were already evaluated, so && and || never short-circuit. They give 0 or 1.
        case TOp::LogicalAnd: l = l != 0 && b != 0; break;
        case TOp::LogicalOr: l = l != 0 || b != 0; break;
        default: break;
        }
    }
    return top == 0 ? 0 : stack[top - 1];
}

namespace {

// An address field's value, 0 to last.
std::optional<uint32_t> ParseAddressUpTo(std::string_view text, const TSymbols* symbols,
                                         const TMachineView* view, uint32_t last,
                                         std::string& error) {
    const std::optional<TExpression> expression =
        TExpression::Parse(text, symbols, error, TExpression::TRadix::Hex);
    if (!expression) return std::nullopt;
    if (expression->UsesMachine() && !view) {
        error = "An address here cannot use registers or memory";
        return std::nullopt;
    }
    // A constant expression never calls the view, so this shared empty view is never read.
    static const TNoMachine noMachine;
    const int64_t value = expression->Evaluate(view ? *view : noMachine);
    // The check runs on the full 64-bit value before narrowing, so "$10000" or "-1" is refused
    // rather than wrapped.
    if (value < 0 || value > last) {
        error = "Address out of range: " + HexText(value);
        return std::nullopt;
    }
    return uint32_t(value);
}

} // namespace

std::optional<uint16_t> ParseAddress(std::string_view text, const TSymbols* symbols,
                                     const TMachineView* view, std::string& error) {
    const std::optional<uint32_t> value = ParseAddressUpTo(text, symbols, view, 0xFFFF, error);
    if (!value) return std::nullopt;
    return uint16_t(*value);
}

std::optional<uint32_t> ParseRamAddress(std::string_view text, const TSymbols* symbols,
                                        uint32_t ramSize, std::string& error) {
    // With no view, any register or memory use is refused. For a ramSize of 0x80000 the accepted
    // range is 0 to 0x7FFFF.
    return ParseAddressUpTo(text, symbols, nullptr, ramSize - 1, error);
}
