// Tests of the maths assist: products scaled by 2^14, byte-wise register and table writes, the
// result computed once per change, and the log messages.
#include "devices/Velkmathsassist.h"

#include "board/Diagnostics.h"
#include "tests/base/EditState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each test gets its own monitor with only the maths category turned on, installed as the global
// DiagMonitor so the unit's messages land in it. The destructor clears the pointer before the
// member monitor is destroyed.
class MathsTest : public ::testing::Test {
protected:
    MathsTest() {
        monitor.SetCategoryEnabled(DiagMaths, true);
        DiagMonitor = &monitor;
    }
    ~MathsTest() override { DiagMonitor = nullptr; }

    // Writes the low byte and then the high byte; each write replaces one byte, so 0x1234 becomes
    // WriteMultiplierLow(0x34) and then WriteMultiplierHigh(0x12).
    void SetMultiplier(uint16_t value) {
        maths.WriteMultiplierLow(static_cast<uint8_t>(value));
        maths.WriteMultiplierHigh(static_cast<uint8_t>(value >> 8));
    }
    // Entry n occupies table offsets 2n (low byte) and 2n+1 (high byte), so entry 0x5C is written
    // at offsets 0xB8 and 0xB9.
    void SetEntry(uint8_t entry, uint16_t value) {
        maths.WriteTable(static_cast<uint16_t>(entry * 2), static_cast<uint8_t>(value));
        maths.WriteTable(static_cast<uint16_t>(entry * 2 + 1), static_cast<uint8_t>(value >> 8));
    }
    // The low byte is read into a local first because the operands of << and | have no fixed
    // evaluation order. This makes the low read always come before the high read.
    uint16_t ReadResult() {
        const uint8_t low = maths.ReadResultLow();
        return static_cast<uint16_t>(maths.ReadResultHigh() << 8 | low);
    }
    // Every row must come from the maths category; a row from any other category fails the calling
    // test.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const TDiagRow& row : monitor.Rows()) {
            EXPECT_EQ(row.category, DiagMaths);
            texts.push_back(row.text);
        }
        return texts;
    }

    TDiagMonitor monitor;
    TVELKMathsAssist maths;
};

// ---- Products ----------------------------------------------------------------------------------

struct ProductCase {
    // The fields are raw 16-bit patterns of signed values, and the entry is fixed point with
    // 0x4000 as 1.0. For the 0.5 case, 0x1234 * 0x2000 = 0x2468000, and 0x2468000 >> 14 = 0x091A.
    uint16_t multiplier;
    uint16_t entry;
    uint16_t result;
};

class MathsProductTest : public MathsTest, public ::testing::WithParamInterface<ProductCase> {};

// Entries 0x00 and 0xFF hold their own values, so selecting the wrong entry would give a different
// result. The multiplier is written last.
TEST_P(MathsProductTest, ResultIsTheProductShiftedRightBy14) {
    const ProductCase& c = GetParam();
    SetEntry(0x00, 0x1111); // a neighbour that must not be used
    SetEntry(0x5C, c.entry);
    SetEntry(0xFF, 0x2222);
    maths.SelectIndex(0x5C);
    SetMultiplier(c.multiplier);
    EXPECT_EQ(ReadResult(), c.result);
}

// For 0xFFFD * 0x2000 the product is -3 * 8192 = -24576. Shifted right by 14, that is -1.5 floored
// to -2, which reads as 0xFFFE.
INSTANTIATE_TEST_SUITE_P(
    Maths, MathsProductTest,
    ::testing::Values(ProductCase{0x1234, 0x4000, 0x1234}, // x 1.0
                      ProductCase{0x1234, 0x2000, 0x091A}, // x 0.5
                      ProductCase{0x1234, 0xC000, 0xEDCC}, // x -1.0
                      ProductCase{0x8000, 0x4000, 0x8000}, // -32768 x 1.0
                      ProductCase{0x7FFF, 0x7FFF, 0xFFFC}, // bits 14..29 of 0x3FFF0001
                      ProductCase{0x8000, 0x8000, 0x0000}, // 0x40000000: bit 30 is dropped
                      ProductCase{0xFFFF, 0x0001, 0xFFFF}, // -1 >> 14 stays -1
                      ProductCase{0x0003, 0x2000, 0x0001}, // 1.5 truncated
                      ProductCase{0xFFFD, 0x2000, 0xFFFE}, // -1.5 rounds towards minus infinity
                      ProductCase{0x0000, 0x7FFF, 0x0000}));

// The first read shows the result is 0 before any write. After Reset, the selected entry 1 no
// longer gives 0x4000, and a fresh multiplier of 0x4000 still gives 0 because every entry is 0
// again.
TEST_F(MathsTest, ReadsZeroWithoutAnyWriteAfterReset) {
    EXPECT_EQ(ReadResult(), 0x0000);
    SetEntry(0, 0x4000);
    SetMultiplier(0x1234);
    ASSERT_EQ(ReadResult(), 0x1234);
    SetEntry(1, 0x4000);
    maths.SelectIndex(1);
    maths.Reset();
    EXPECT_EQ(ReadResult(), 0x0000);
    SetMultiplier(0x4000); // the table is empty again
    EXPECT_EQ(ReadResult(), 0x0000);
}

// ---- Writes ------------------------------------------------------------------------------------

TEST_F(MathsTest, EachTableWriteReplacesOneByteOfItsEntry) {
    // Offsets 14 and 15 are the low and high byte of entry 7. Entries 6 and 8 remain 0, so a byte
    // write never spills into a neighbour.
    SetEntry(7, 0x1234);
    maths.WriteTable(14, 0xCD);
    EXPECT_EQ(static_cast<uint16_t>(maths.State().table[7]), 0x12CD);
    maths.WriteTable(15, 0xAB);
    EXPECT_EQ(static_cast<uint16_t>(maths.State().table[7]), 0xABCD);
    EXPECT_EQ(maths.State().table[6], 0);
    EXPECT_EQ(maths.State().table[8], 0);
}

TEST_F(MathsTest, EachMultiplierWriteReplacesOneByte) {
    SetMultiplier(0x1234);
    maths.WriteMultiplierLow(0xCD);
    EXPECT_EQ(static_cast<uint16_t>(maths.State().multiplier), 0x12CD);
    maths.WriteMultiplierHigh(0xAB);
    EXPECT_EQ(static_cast<uint16_t>(maths.State().multiplier), 0xABCD);
}

// The board passes address & 0x1FF; anything above stays within the table.
TEST_F(MathsTest, TableOffsetsStayWithinTheTable) {
    // Offset 0xFFFF & 0x1FF = 0x1FF is the high byte of entry 255, and 0x200 & 0x1FF = 0 is the
    // low byte of entry 0.
    maths.WriteTable(0xFFFF, 0x80);
    maths.WriteTable(0x0200, 0x01);
    EXPECT_EQ(static_cast<uint16_t>(maths.State().table[255]), 0x8000);
    EXPECT_EQ(maths.State().table[0], 0x0001);
}

// ---- Computing once per change -----------------------------------------------------------------

// A table entry changed behind the unit's back shows only after one of its inputs is written.
TEST_F(MathsTest, ResultIsComputedOnceAfterAChange) {
    SetEntry(3, 0x4000);
    maths.SelectIndex(3);
    SetMultiplier(0x1234);
    EXPECT_EQ(maths.ReadResultLow(), 0x34);
    // EditState changes the table without going through a write method, so the cached result is
    // not marked stale.
    EditState(maths, [](TVELKMathsAssist::TState& s) { s.table[3] = 0x2000; });
    EXPECT_EQ(maths.ReadResultHigh(), 0x12); // the same computation as the low byte
    EXPECT_EQ(ReadResult(), 0x1234);
    // Selecting the index already in use still counts as an input write and forces a
    // recomputation: 0x1234 * 0x2000 >> 14 = 0x091A.
    maths.SelectIndex(3);
    EXPECT_EQ(ReadResult(), 0x091A);
}

// The name labels the generated test; write performs one input write on the unit.
struct InputWrite {
    const char* name;
    std::function<void(TVELKMathsAssist&)> write;
};

class MathsDirtyTest : public MathsTest, public ::testing::WithParamInterface<InputWrite> {};

// Multiplier 0x4000 with entry 1 (at index 1) = 0x4000: every input write forces a new product.
TEST_P(MathsDirtyTest, EveryInputWriteForcesANewProduct) {
    SetEntry(1, 0x4000);
    maths.SelectIndex(1);
    SetMultiplier(0x4000);
    ASSERT_EQ(ReadResult(), 0x4000);
    // All inputs are silently set to 0x1000, while the cached result stays 0x4000. Each
    // parameter's write leaves these values in place: the low byte is already 0x00, the high byte
    // is already 0x10, index 1 is reselected, and offset 0x100 is entry 128. The recomputed
    // product is therefore 0x1000 * 0x1000 >> 14 = 0x0400.
    EditState(maths, [](TVELKMathsAssist::TState& s) {
        s.table[1] = 0x1000;
        s.multiplier = 0x1000;
        s.tableIndex = 1;
    });
    GetParam().write(maths);
    EXPECT_NE(ReadResult(), 0x4000) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Maths, MathsDirtyTest,
    ::testing::Values(
        InputWrite{"multiplier low", [](TVELKMathsAssist& m) { m.WriteMultiplierLow(0x00); }},
        InputWrite{"multiplier high", [](TVELKMathsAssist& m) { m.WriteMultiplierHigh(0x10); }},
        InputWrite{"index", [](TVELKMathsAssist& m) { m.SelectIndex(1); }},
        InputWrite{"table", [](TVELKMathsAssist& m) { m.WriteTable(0x100, 0x00); }}),
    [](const ::testing::TestParamInfo<InputWrite>& info) {
        // Test names may hold only letters, digits and underscores, so spaces become underscores.
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

// ---- Messages ----------------------------------------------------------------------------------

// Negative 16-bit values print as eight hexadecimal digits.
TEST_F(MathsTest, LogTexts) {
    // 0x8034 is negative as a 16-bit value, so it is logged sign-extended as 0xFFFF8034. Table
    // offsets 0x156/0x157 are entry 0xAB = 171, and 0x010 is entry 8. Each byte write logs the
    // whole entry.
    maths.WriteMultiplierLow(0x34);
    maths.WriteMultiplierHigh(0x80);
    maths.WriteMultiplierHigh(0x7F);
    maths.SelectIndex(0xAB);
    maths.WriteTable(0x156, 0x00);
    maths.WriteTable(0x157, 0xC0);
    maths.WriteTable(0x010, 0x5A);
    // Multiplier 0x7F34 times entry 171 = 0xC000 (-1.0) gives -0x7F34, which as 16 bits is 0x80CC:
    // LSB 0xCC, MSB 0x80.
    maths.ReadResultLow();
    maths.ReadResultHigh();
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Multiplier Value set to: 0x0034",
                           "Multiplier Value set to: 0xFFFF8034",
                           "Multiplier Value set to: 0x7F34",
                           "Table Index 0xAB selected",
                           "Table Entry 171 set to 0x0000",
                           "Table Entry 171 set to 0xFFFFC000",
                           "Table Entry 8 set to 0x005A",
                           "Maths Result LSB: 0xCC",
                           "Maths Result MSB: 0x80",
                       }));
}

// With the category off, the unit still computes 0x1234, but the monitor stores no rows.
TEST_F(MathsTest, NothingIsLoggedWhileTheCategoryIsOff) {
    monitor.SetCategoryEnabled(DiagMaths, false);
    SetEntry(0, 0x4000);
    SetMultiplier(0x1234);
    EXPECT_EQ(ReadResult(), 0x1234);
    EXPECT_TRUE(monitor.Rows().empty());
}

} // namespace
