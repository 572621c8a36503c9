// Expressions evaluated on a small fixed machine: registers, flags, memory forms, numbers,
// labels, C precedence, the error messages, and the address fields' ParseAddress.
#include "debug/Expression.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Fixed machine state for evaluation: Registers hands out regs and PeekByte indexes the 64 KB
// array, so every 16-bit address is in range.
class TFakeView final : public TMachineView {
public:
    TFakeView() {
        regs.AF = 0x0355; // A 3; F: Z, H, P/V and C set, S and N clear
        regs.BC = 0x1234;
        regs.DE = 0x5678;
        regs.HL = 0x9000;
        regs.IX = 0xA01B;
        regs.IY = 0xB000;
        regs.SP = 0xFFF0;
        regs.PC = 0x8000;
        regs.AltAF = 0x1122;
        regs.AltBC = 0x3344;
        regs.AltDE = 0x5566;
        regs.AltHL = 0x7788;
        regs.IFF1 = 1;
        regs.IFF2 = 0;
        regs.IM = 2;
        regs.I = 0x3F;
        regs.R = 0x123456F5; // counts past 7 bits: the visible R is 0x75 with RBit7 clear
        regs.RBit7 = 0;
        memory[0x1234] = 0x12; // (BC)
        memory[0x5678] = 0x56; // (DE)
        memory[0x9000] = 0x90; // (HL)
        memory[0x9001] = 0x91;
        memory[0xA01B] = 0xA0; // (IX)
        memory[0xA020] = 0xA5; // (IX+5)
        memory[0xA021] = 0xA6;
        memory[0xAFFE] = 0xBE; // (IY-2)
        memory[0xFFF0] = 0x34; // (SP), word(SP) = 0x1234
        memory[0xFFF1] = 0x12;
        memory[0x1122] = 0x11; // (AF')
        memory[0x7000] = 'V';
        memory[0xFFFF] = 0xCD; // word(0xFFFF) wraps to 0x0000
        memory[0x0000] = 0xAB;
    }
    const z80regs& Registers() const override { return regs; }
    uint8_t PeekByte(uint16_t address) const override { return memory[address]; }

    // Zero-filled, so any field the constructor leaves alone reads 0.
    z80regs regs{};
    std::array<uint8_t, 0x10000> memory{};
};

// Label table for the tests; lookups are case-insensitive, as START finds start. count (5) also
// serves as an IX displacement.
TSymbols TestSymbols() {
    TSymbols symbols;
    symbols.Add("start", 0x8000);
    symbols.Add("loop", 0x8002);
    symbols.Add("Data", 0x7000);
    symbols.Add("count", 5);
    symbols.Add("HL", 0x4444);   // hidden by the register
    symbols.Add("byte", 0x0042); // a label only when no parenthesis follows
    return symbols;
}

struct TValueCase {
    const char* text;
    int64_t value;
};

// Each text must parse with the given symbols and radix, evaluate to the expected value on a fresh
// TFakeView, and give back exactly its own text from Text().
void ExpectValues(const TValueCase* begin, const TValueCase* end, TExpression::TRadix radix) {
    const TFakeView view;
    const TSymbols symbols = TestSymbols();
    for (const TValueCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->text);
        std::string error;
        const std::optional<TExpression> expression =
            TExpression::Parse(c->text, &symbols, error, radix);
        ASSERT_TRUE(expression) << error;
        EXPECT_EQ(expression->Evaluate(view), c->value);
        EXPECT_EQ(expression->Text(), c->text);
    }
}

// A is 3, (HL) is 0x90 and the byte at 0x7000 is 'V', so only the first form of each pair holds.
TEST(ExpressionTest, ConditionsFromTheDebugger) {
    const TValueCase cases[] = {
        {"A == 3 && (HL) > 0x80", 1}, {"BC != 0", 1},
        {"byte(0x7000) == 'V'", 1},   {"A == 4 && (HL) > 0x80", 0},
        {"A == 3 && (HL) > 0x90", 0}, {"BC == 0", 0},
        {"byte(0x7000) == 'W'", 0},
    };
    ExpectValues(std::begin(cases), std::end(cases), TExpression::TRadix::Decimal);
}

// F is AF's low byte 0x55, and L is 0 because HL is 0x9000. R shows 0xF5's low seven bits, 0x75,
// with RBit7 clear. Alternate pairs take either ' or _, and names ignore case.
TEST(ExpressionTest, ReadsRegisters) {
    const TValueCase cases[] = {
        {"A", 0x03},     {"F", 0x55},     {"B", 0x12},     {"C", 0x34},         {"D", 0x56},
        {"E", 0x78},     {"H", 0x90},     {"L", 0x00},     {"I", 0x3F},         {"R", 0x75},
        {"IXH", 0xA0},   {"IXL", 0x1B},   {"IYH", 0xB0},   {"IYL", 0x00},       {"AF", 0x0355},
        {"BC", 0x1234},  {"DE", 0x5678},  {"HL", 0x9000},  {"IX", 0xA01B},      {"IY", 0xB000},
        {"SP", 0xFFF0},  {"PC", 0x8000},  {"AF'", 0x1122}, {"BC'", 0x3344},     {"DE'", 0x5566},
        {"HL'", 0x7788}, {"AF_", 0x1122}, {"BC_", 0x3344}, {"DE_", 0x5566},     {"HL_", 0x7788},
        {"IM", 2},       {"IFF1", 1},     {"IFF2", 0},     {"a", 0x03},         {"hl", 0x9000},
        {"ixl", 0x1B},   {"af'", 0x1122}, {"Iff1", 1},     {"HL' + 1", 0x7789},
    };
    ExpectValues(std::begin(cases), std::end(cases), TExpression::TRadix::Decimal);
}

// Visible R is R's low seven bits with bit 7 taken from RBit7. For example 0x85 with RBit7 0 gives
// 0x05, and 0xFFFFFF7F with 0x80 gives 0xFF.
TEST(ExpressionTest, VisibleRTakesBit7FromRBit7) {
    struct TCase {
        uint32_t r, bit7;
        int64_t visible;
    };
    const TCase cases[] = {
        {0x00000005, 0x00, 0x05},
        {0x00000085, 0x00, 0x05},
        {0x00000005, 0x80, 0x85},
        {0xFFFFFF7F, 0x80, 0xFF},
    };
    std::string error;
    const std::optional<TExpression> r = TExpression::Parse("R", nullptr, error);
    ASSERT_TRUE(r) << error;
    TFakeView view;
    for (const TCase& c : cases) {
        view.regs.R = c.r;
        view.regs.RBit7 = c.bit7;
        EXPECT_EQ(r->Evaluate(view), c.visible) << std::hex << c.r << " " << c.bit7;
    }
}

// Each flag reads its own bit of F: with only that bit set it alone is 1.
TEST(ExpressionTest, EachFlagReadsItsBitOfF) {
    // PF and VF both name bit 0x04. Bits 0x20 and 0x08 have no flag name here. A is kept at 0xFF
    // so only F's bits can decide the result.
    struct TCase {
        const char* flag;
        uint8_t bit;
    };
    const TCase cases[] = {
        {"SF", 0x80}, {"ZF", 0x40}, {"HF", 0x10}, {"PF", 0x04},
        {"VF", 0x04}, {"NF", 0x02}, {"CF", 0x01}, {"zf", 0x40},
    };
    TFakeView view;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.flag);
        std::string error;
        const std::optional<TExpression> flag = TExpression::Parse(c.flag, nullptr, error);
        ASSERT_TRUE(flag) << error;
        for (unsigned bit = 1; bit < 0x100; bit <<= 1) {
            view.regs.AF = 0xFF00 | bit;
            EXPECT_EQ(flag->Evaluate(view), bit == c.bit ? 1 : 0) << "F = " << bit;
        }
    }
}

// Only (reg) and (IX/IY±d) read memory, and a plain parenthesis only groups. So (HL+1) is 0x9001
// and (C) is C's value 0x34. byte((HL)) reads address 0x90, which holds 0. Addresses wrap at 16
// bits: word(0xFFFF) takes 0xCD from 0xFFFF and 0xAB from 0x0000.
TEST(ExpressionTest, ReadsMemory) {
    const TValueCase cases[] = {
        {"(HL)", 0x90},
        {"(BC)", 0x12},
        {"(DE)", 0x56},
        {"(SP)", 0x34},
        {"(IX)", 0xA0},
        {"(IX+5)", 0xA5},
        {"( ix + 5 )", 0xA5},
        {"(IX+count)", 0xA5},
        {"(IY-2)", 0xBE},
        {"(AF')", 0x11},
        {"(HL+1)", 0x9001}, // any other parenthesis only groups
        {"(IX+5+1)", 0xA021},
        {"(C)", 0x34},
        {"byte(HL)", 0x90},
        {"byte(HL + 1)", 0x91},
        {"BYTE(0x7000)", 'V'},
        {"word(SP)", 0x1234},
        {"Word(sp)", 0x1234},
        {"word(0xFFFF)", 0xABCD},
        {"byte(0x10000 + 0x7000)", 'V'},
        {"byte((HL))", 0},
        {"word(IX+5)", 0xA6A5},
    };
    ExpectValues(std::begin(cases), std::end(cases), TExpression::TRadix::Decimal);
}

// A trailing-h number must start with a digit, as 0BEEFh does. The largest int64 still parses. A
// register name wins over a label of the same name.
TEST(ExpressionTest, ReadsNumbersAndLabels) {
    const TValueCase cases[] = {
        {"$1234", 0x1234},
        {"#1234", 0x1234},
        {"0x1234", 0x1234},
        {"0XabCD", 0xABCD},
        {"1234h", 0x1234},
        {"0BEEFh", 0xBEEF},
        {"%1010", 10},
        {"4660", 4660},
        {"'V'", 'V'},
        {"' '", ' '},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"start", 0x8000},
        {"START", 0x8000},
        {"loop - start", 2},
        {"Data + count", 0x7005},
        {"HL", 0x9000}, // the register, not the label
        {"byte", 0x42},
        {"byte + 1", 0x43},
    };
    ExpectValues(std::begin(cases), std::end(cases), TExpression::TRadix::Decimal);
}

// For example, 6 & 3 == 3 compares first: 6 & 1 gives 0. In 1 | 2 ^ 3 & 6, 3 & 6 is 2, 2 ^ 2 is 0
// and 1 | 0 is 1. -16 >> 2 keeps the sign and gives -4.
TEST(ExpressionTest, FollowsCPrecedence) {
    const TValueCase cases[] = {
        {"2 + 3 * 4", 14}, {"(2 + 3) * 4", 20},  {"10 - 4 - 3", 3},  {"100 / 10 / 5", 2},
        {"7 % 4 * 2", 6},  {"7 - 4 % 3", 6},     {"1 + 2 << 3", 24}, {"1 << 2 + 3", 32},
        {"1 << 3 < 9", 1}, {"2 == 2 < 1", 0},    {"1 < 2 == 1", 1},  {"6 & 3 == 3", 0},
        {"5 & 3 != 0", 1}, {"1 | 2 ^ 3 & 6", 1}, {"3 ^ 1 | 4", 6},   {"6 ^ 3 & 5", 7},
        {"1 | 2 ^ 3", 1},  {"1 || 0 && 0", 1},   {"0 && 1 || 1", 1}, {"2 | 1 && 4", 1},
        {"-2 * 3", -6},    {"- -3", 3},          {"-(2 + 3)", -5},   {"!0 + 1", 2},
        {"!5", 0},         {"!!5", 1},           {"~0", -1},         {"~0 & 0xFF", 0xFF},
        {"-A", -3},        {"5 > 3", 1},         {"3 > 5", 0},       {"3 >= 3", 1},
        {"3 <= 2", 0},     {"-1 < 0", 1},        {"16 >> 2", 4},     {"-16 >> 2", -4},
        {"7 % 3", 1},      {"5 && 7", 1},        {"0 || 0", 0},
    };
    ExpectValues(std::begin(cases), std::end(cases), TExpression::TRadix::Decimal);
}

// Division or remainder by zero gives 0; here B - 0x12 is 0. Overflow wraps in 64 bits, as
// INT64_MIN / -1 gives INT64_MIN. Shifts by 64 or by a negative count give 0. Division truncates
// toward zero: -7 / 2 is -3 and -7 % 2 is -1.
TEST(ExpressionTest, ArithmeticEdgesGiveValuesNotCrashes) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const TValueCase cases[] = {
        {"5 / 0", 0},
        {"5 % 0", 0},
        {"A / (B - 0x12)", 0},
        {"(-9223372036854775807 - 1) / -1", kMin},
        {"(-9223372036854775807 - 1) % -1", 0},
        {"9223372036854775807 + 1", kMin},
        {"-(-9223372036854775807 - 1)", kMin},
        {"0x4000000000000000 * 4", 0},
        {"1 << 63", kMin},
        {"1 << 64", 0},
        {"1 << -1", 0},
        {"-1 >> 64", 0},
        {"-7 / 2", -3},
        {"-7 % 2", -1},
    };
    ExpectValues(std::begin(cases), std::end(cases), TExpression::TRadix::Decimal);
}

// In hex radix bare digits are hex, so 10 + 10 is 0x20 and 9 + 1 is 0xA. Register, flag and label
// names still win: CF is 1 because F 0x55 has C set. C000 names none of these and reads as a
// number. (IX+1F) reads 0xA03A, which holds 0.
TEST(ExpressionTest, HexBareNumbersLeaveNamesToRegistersAndLabels) {
    const TValueCase cases[] = {
        {"8000", 0x8000},  {"10 + 10", 0x20}, {"0BCh", 0xBC},   {"BC", 0x1234}, {"A", 3},
        {"CF", 1},         {"C000", 0xC000},  {"ff", 0xFF},     {"$10", 0x10},  {"%11", 3},
        {"start", 0x8000}, {"Data", 0x7000},  {"(IX+5)", 0xA5}, {"(IX+1F)", 0}, {"9 + 1", 0xA},
    };
    ExpectValues(std::begin(cases), std::end(cases), TExpression::TRadix::Hex);
}

// Columns count from 1. C000 is a name in decimal radix, and BEEFh lacks a leading digit even in
// hex. word with no parenthesis is not a label here, unlike byte. byte( counts as one nesting
// level, so it plus kMaxNesting parentheses is one too many.
TEST(ExpressionTest, ReportsErrors) {
    struct TCase {
        std::string text;
        const char* message;
        TExpression::TRadix radix = TExpression::TRadix::Decimal;
    };
    const TCase cases[] = {
        {"", "Empty expression"},
        {"  \t ", "Empty expression"},
        {"A + FOO", "Unknown name 'FOO' at column 5"},
        {"(A + 3 * 2", "Missing ')' at column 11"},
        {"byte(1", "Missing ')' at column 7"},
        {"(1 2)", "Missing ')' at column 4"},
        {"3 +", "Missing operand at column 4"},
        {"3 3", "Unexpected '3' at column 3"},
        {"A + 3)", "Unexpected ')' at column 6"},
        {"()", "Unexpected ')' at column 2"},
        {"3 * * 2", "Unexpected '*' at column 5"},
        {"12AB", "Bad number '12AB' at column 1"},
        {"1 + $", "Bad number '$' at column 5"},
        {"%102", "Bad number '%102' at column 1"},
        {"0x", "Bad number '0x' at column 1"},
        {"99999999999999999999", "Bad number '99999999999999999999' at column 1"},
        {"'AB'", "Bad character constant at column 1"},
        {"A == '", "Bad character constant at column 6"},
        {"A @ 3", "Unexpected character '@' at column 3"},
        {"C000", "Unknown name 'C000' at column 1"},
        {"BEEFh", "Unknown name 'BEEFh' at column 1", TExpression::TRadix::Hex},
        {"word", "Unknown name 'word' at column 1"},
        {"(IX+FOO)", "Unknown name 'FOO' at column 5"},
        {std::string(TExpression::kMaxNesting + 1, '(') + "1" +
             std::string(TExpression::kMaxNesting + 1, ')'),
         "Expression too deeply nested"},
        {"byte(" + std::string(TExpression::kMaxNesting, '(') + "1" +
             std::string(TExpression::kMaxNesting + 1, ')'),
         "Expression too deeply nested"},
        {std::string(TExpression::kMaxLength + 1, '1'),
         "Expression too long (more than 1000 characters)"},
    };
    const TSymbols symbols = TestSymbols();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(TExpression::Parse(c.text, &symbols, error, c.radix));
        EXPECT_EQ(error, c.message);
    }
}

// kMaxNesting parentheses are allowed. kMaxLength is 1000: "1" plus 499 "+1" is 999 characters,
// and the appended digit makes the last term 10, so the sum is 499 + 10.
TEST(ExpressionTest, AcceptsTheLimitsThemselves) {
    const TFakeView view;
    std::string error;
    const std::string nested = std::string(TExpression::kMaxNesting, '(') + "A" +
                               std::string(TExpression::kMaxNesting, ')');
    const std::optional<TExpression> deep = TExpression::Parse(nested, nullptr, error);
    ASSERT_TRUE(deep) << error;
    EXPECT_EQ(deep->Evaluate(view), 3);

    // 500 ones added up, in 999 characters, then one more digit.
    std::string sum = "1";
    for (int i = 1; i < 500; ++i)
        sum += "+1";
    sum += "0";
    ASSERT_EQ(sum.size(), TExpression::kMaxLength);
    const std::optional<TExpression> longest = TExpression::Parse(sum, nullptr, error);
    ASSERT_TRUE(longest) << error;
    EXPECT_EQ(longest->Evaluate(view), 499 + 10);
}

// The deepest pile of pending values the length limit allows still evaluates.
TEST(ExpressionTest, EvaluatesRightNestedChains) {
    // Each level leaves a value pending at each of the ten precedence levels.
    const std::string level = "1||1&&1|1^1&1==1<1<<1+1*(";
    std::string text;
    int levels = 0;
    // Each level costs its 25 characters plus one closing parenthesis, and the final 1 adds one
    // more. With kMaxLength 1000 that allows 38 levels (989 characters) unless kMaxNesting stops
    // sooner.
    while ((levels + 1) * (level.size() + 1) + 1 <= TExpression::kMaxLength &&
           levels < TExpression::kMaxNesting) {
        text += level;
        ++levels;
    }
    text += '1';
    text.append(size_t(levels), ')');
    std::string error;
    const std::optional<TExpression> chain = TExpression::Parse(text, nullptr, error);
    ASSERT_TRUE(chain) << error;
    // Inside out, each level yields 1: 1*1=1, 1+1=2, 1<<2=4, 1<4 is 1, 1==1 is 1, 1&1=1, 1^1=0,
    // 1|0=1, and 1&&1 and 1||1 are 1.
    EXPECT_EQ(chain->Evaluate(TFakeView()), 1);
}

// Labels, numbers, character constants and grouping need no machine; any register, flag or memory
// read does.
TEST(ExpressionTest, UsesMachineOnlyForRegistersFlagsAndMemory) {
    struct TCase {
        const char* text;
        bool usesMachine;
    };
    const TCase cases[] = {
        {"1 + 2", false},  {"start + 1", false}, {"(1)", false},   {"'V'", false},
        {"A", true},       {"ZF", true},         {"(HL)", true},   {"byte(1)", true},
        {"word(1)", true}, {"1 + PC", true},     {"(IX+5)", true}, {"-IFF1", true},
    };
    const TSymbols symbols = TestSymbols();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<TExpression> expression = TExpression::Parse(c.text, &symbols, error);
        ASSERT_TRUE(expression) << error;
        EXPECT_EQ(expression->UsesMachine(), c.usesMachine);
    }
}

// The label's value is fixed at parse time. Re-adding start and destroying the symbol table change
// nothing, and a copy keeps both value and text.
TEST(ExpressionTest, LabelsAreBoundWhenParsed) {
    const TFakeView view;
    std::string error;
    std::optional<TExpression> expression;
    {
        TSymbols symbols = TestSymbols();
        expression = TExpression::Parse("start + 1", &symbols, error);
        ASSERT_TRUE(expression) << error;
        symbols.Add("start", 0x9000);
        EXPECT_EQ(expression->Evaluate(view), 0x8001);
    }
    const TExpression copy = *expression;
    EXPECT_EQ(copy.Evaluate(view), 0x8001);
    EXPECT_EQ(copy.Text(), "start + 1");
}

// (HL) 0x90 plus A 3 gives 0x93. With A 0x10 and the byte at 0x9000 set to 1, the same expression
// gives 0x11.
TEST(ExpressionTest, EvaluatesAgainstTheViewOfTheMoment) {
    TFakeView view;
    std::string error;
    const std::optional<TExpression> expression = TExpression::Parse("(HL) + A", nullptr, error);
    ASSERT_TRUE(expression) << error;
    EXPECT_EQ(expression->Evaluate(view), 0x93);
    view.regs.AF = 0x1000;
    view.memory[0x9000] = 1;
    EXPECT_EQ(expression->Evaluate(view), 0x11);
}

// Bare numbers read as hex, and spaces around the text are dropped. (HL) is the byte at HL, 0x90,
// not HL itself.
TEST(ExpressionTest, ParseAddressReadsTheAddressForms) {
    const TFakeView view;
    const TSymbols symbols = TestSymbols();
    struct TCase {
        const char* text;
        uint16_t address;
    };
    const TCase cases[] = {
        {"8000", 0x8000},  {"$8000", 0x8000},   {"0x8000", 0x8000}, {"8000h", 0x8000},
        {"start", 0x8000}, {"start+3", 0x8003}, {"HL+2", 0x9002},   {"word(SP)", 0x1234},
        {"0", 0},          {"FFFF", 0xFFFF},    {"c000", 0xC000},   {"(HL)", 0x90},
        {"PC", 0x8000},    {" 1234 ", 0x1234},  {"loop-2", 0x8000}, {"10000-1", 0xFFFF},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_EQ(ParseAddress(c.text, &symbols, &view, error), std::optional<uint16_t>(c.address))
            << error;
    }
}

// With no view, constant expressions still work, with or without a symbol table.
TEST(ExpressionTest, ParseAddressWithoutViewTakesConstantsOnly) {
    const TSymbols symbols = TestSymbols();
    std::string error;
    EXPECT_EQ(ParseAddress("start+10", &symbols, nullptr, error), std::optional<uint16_t>(0x8010));
    EXPECT_EQ(ParseAddress("C000", nullptr, nullptr, error), std::optional<uint16_t>(0xC000));
}

// Results must fall within 0 to 0xFFFF and are shown in hex with a sign; for example HL - 9001 is
// 0x9000 - 0x9001 = -0x1. Without a view, any register or memory use is refused, even word(8000)
// with a constant address. Parse errors pass through unchanged.
TEST(ExpressionTest, ParseAddressRefusals) {
    const TFakeView view;
    const TSymbols symbols = TestSymbols();
    struct TCase {
        const char* text;
        bool withView;
        const char* message;
    };
    const TCase cases[] = {
        {"10000", true, "Address out of range: 0x10000"},
        {"12345", true, "Address out of range: 0x12345"},
        {"0 - 1", true, "Address out of range: -0x1"},
        {"HL - 9001", true, "Address out of range: -0x1"},
        {"HL", false, "An address here cannot use registers or memory"},
        {"(HL)", false, "An address here cannot use registers or memory"},
        {"word(8000)", false, "An address here cannot use registers or memory"},
        {"FOO", true, "Unknown name 'FOO' at column 1"},
        {"", true, "Empty expression"},
        {"8000 +", true, "Missing operand at column 7"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_EQ(ParseAddress(c.text, &symbols, c.withView ? &view : nullptr, error),
                  std::nullopt);
        EXPECT_EQ(error, c.message);
    }
}

} // namespace
