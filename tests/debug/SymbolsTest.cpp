// Label files in each accepted form, one produced by z80asm itself, and the lookups by name and
// by address that the listing and the trace use.
#include "debug/Symbols.h"
#include "tests/debug/Assemble.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with the object.
struct TTempFolder {
    TTempFolder() {
        std::random_device seed;
        // The name joins two draws from std::random_device, so test runs going on at the same time
        // are unlikely to pick the same folder; create_directories throws if the folder cannot be
        // made.
        path = fs::temp_directory_path() /
               ("velk-symbols-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(path);
    }
    ~TTempFolder() {
        // The error_code overload keeps the destructor from throwing; a folder that cannot be
        // removed is left behind without any report.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// Every value form is read: $, 0x and # hex, hex with a trailing h and a leading digit (0BEEFh), %
// binary, and plain decimal. A trailing comment, leading spaces and a carriage return are all
// dropped.
TEST(SymbolsTest, ReadsEachLineForm) {
    struct TCase {
        const char* line;
        const char* name;
        uint16_t value;
    };
    const TCase cases[] = {
        {"start:\tequ $8000", "start", 0x8000},
        {"NAME: EQU $1234", "NAME", 0x1234},
        {"NAME EQU 1234h", "NAME", 0x1234},
        {"NAME = 0x1234", "NAME", 0x1234},
        {"NAME EQU 4660", "NAME", 4660},
        {"NAME: equ 0x1234", "NAME", 0x1234},
        {"NAME .equ $1234", "NAME", 0x1234},
        {"NAME = $1234", "NAME", 0x1234},
        {"NAME=$1234", "NAME", 0x1234},
        {"NAME EQU 0BEEFh", "NAME", 0xBEEF},
        {"NAME EQU #12aB", "NAME", 0x12AB},
        {"NAME EQU %1010", "NAME", 10},
        {"NAME EQU 0", "NAME", 0},
        {"NAME EQU 65535", "NAME", 0xFFFF},
        {"  NAME EQU $1234 ; a comment", "NAME", 0x1234},
        {"NAME EQU $1234\r", "NAME", 0x1234},
        {"_x.y$?: equ $0003", "_x.y$?", 3},
        {".local = 7", ".local", 7},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Each line gets a fresh table, so a count of 1 shows that the line made exactly one
        // label.
        TSymbols symbols;
        std::string error;
        ASSERT_TRUE(symbols.LoadText(c.line, "t.lbl", error)) << error;
        EXPECT_EQ(symbols.Count(), 1u);
        EXPECT_EQ(symbols.Find(c.name), std::optional<uint16_t>(c.value));
    }
}

// Only the EQU, = and .equ forms define labels here. "loop: dec a" carries an instruction, and
// EQUAL is not EQU, so those lines are skipped without an error.
TEST(SymbolsTest, SkipsLinesThatDefineNoLabel) {
    const char* text = "; a label file\n"
                       "\n"
                       "8000 3E 05     ld a,5\n"
                       "loop: dec a\n"
                       "   jr nz,loop\n"
                       "NAME EQUAL 5\n"
                       "count EQU 5\n";
    TSymbols symbols;
    std::string error;
    ASSERT_TRUE(symbols.LoadText(text, "t.lbl", error)) << error;
    EXPECT_EQ(symbols.Count(), 1u);
    EXPECT_EQ(symbols.Find("count"), std::optional<uint16_t>(5));
    EXPECT_EQ(symbols.Find("loop"), std::nullopt);
}

// Line numbers in the messages count from 1, and the value is quoted as it was written, even when
// it is empty. $10000 is 65536, one past the 16-bit range. A file with no label at all is refused
// too.
TEST(SymbolsTest, RefusesBadValuesNamingFileAndLine) {
    struct TCase {
        const char* text;
        const char* message;
    };
    const TCase cases[] = {
        {"ok EQU 1\nBIG EQU $10000\n", "t.lbl:2: bad value '$10000' for label BIG"},
        {"X EQU\n", "t.lbl:1: bad value '' for label X"},
        {"X = 12AB\n", "t.lbl:1: bad value '12AB' for label X"},
        {"X EQU 0xZZ\n", "t.lbl:1: bad value '0xZZ' for label X"},
        {"X EQU -1\n", "t.lbl:1: bad value '-1' for label X"},
        {"X EQU BEEFh\n", "t.lbl:1: bad value 'BEEFh' for label X"},
        {"X EQU $12 $34\n", "t.lbl:1: bad value '$12 $34' for label X"},
        {"\n; nothing here\n  ld a,5\n", "No labels in t.lbl"},
        {"", "No labels in t.lbl"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        TSymbols symbols;
        // The table already holds "kept". A count still at 1 shows two things: a refused file
        // keeps the labels that were there before, and it adds none of its own good lines, such as
        // "ok EQU 1" in the first case.
        symbols.Add("kept", 1);
        std::string error;
        EXPECT_FALSE(symbols.LoadText(c.text, "t.lbl", error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(symbols.Count(), 1u) << "a refused file adds no label";
    }
}

// When a name is defined again, its value changes but the count does not. Address 1 then names
// only b, and address 2 names a.
TEST(SymbolsTest, LaterLabelReplacesEarlier) {
    TSymbols symbols;
    std::string error;
    ASSERT_TRUE(symbols.LoadText("a EQU 1\nb EQU 1\na EQU 2\n", "t.lbl", error)) << error;
    EXPECT_EQ(symbols.Count(), 2u);
    EXPECT_EQ(symbols.Find("a"), std::optional<uint16_t>(2));
    ASSERT_NE(symbols.LabelAt(1), nullptr);
    EXPECT_EQ(*symbols.LabelAt(1), "b");
    ASSERT_NE(symbols.LabelAt(2), nullptr);
    EXPECT_EQ(*symbols.LabelAt(2), "a");

    // Moving b to 3 leaves no label at or below address 1. LabelAt then gives null and Describe
    // gives an empty string.
    symbols.Add("b", 3);
    EXPECT_EQ(symbols.LabelAt(1), nullptr);
    EXPECT_EQ(symbols.Describe(1), "");
}

// An exact match comes first. Otherwise the match ignores case, and among names equal up to case
// the first in byte order wins. "LOOP" comes before "Loop" because 'O' (0x4F) is below 'o' (0x6F).
// A prefix or an empty name matches nothing.
TEST(SymbolsTest, FindsExactNameFirstThenAnyCase) {
    TSymbols symbols;
    symbols.Add("Loop", 1);
    symbols.Add("LOOP", 2);
    symbols.Add("start", 3);
    EXPECT_EQ(symbols.Find("Loop"), std::optional<uint16_t>(1));
    EXPECT_EQ(symbols.Find("LOOP"), std::optional<uint16_t>(2));
    EXPECT_EQ(symbols.Find("loop"), std::optional<uint16_t>(2)); // "LOOP" sorts first
    EXPECT_EQ(symbols.Find("START"), std::optional<uint16_t>(3));
    EXPECT_EQ(symbols.Find("star"), std::nullopt);
    EXPECT_EQ(symbols.Find(""), std::nullopt);
}

// Two labels share 0x8000, and the lookup is expected to return "main", the one added later and
// first in sort order.
TEST(SymbolsTest, LabelAtAndDescribeNearAtAndBeyondLabels) {
    TSymbols symbols;
    symbols.Add("start", 0x8000);
    symbols.Add("main", 0x8000);
    symbols.Add("loop", 0x8010);
    symbols.Add("top", 0xFFFF);
    struct TCase {
        uint16_t address;
        const char* label; // LabelAt, or null
        const char* description;
    };
    // Describe gives the nearest label at or below the address plus a decimal offset, up to 255.
    // 0x810F is 0x8010+255, giving "loop+255". 0x8110 would be +256, so it gives an empty string.
    // 0xFFFF checks the top address.
    const TCase cases[] = {
        {0x0000, nullptr, ""},       {0x7FFF, nullptr, ""},         {0x8000, "main", "main"},
        {0x8001, nullptr, "main+1"}, {0x800F, nullptr, "main+15"},  {0x8010, "loop", "loop"},
        {0x8011, nullptr, "loop+1"}, {0x810F, nullptr, "loop+255"}, {0x8110, nullptr, ""},
        {0xFFFE, nullptr, ""},       {0xFFFF, "top", "top"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.address);
        const std::string* label = symbols.LabelAt(c.address);
        if (c.label) {
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(*label, c.label);
        } else {
            EXPECT_EQ(label, nullptr);
        }
        EXPECT_EQ(symbols.Describe(c.address), c.description);
    }
}

TEST(SymbolsTest, ClearForgetsEveryLabel) {
    TSymbols symbols;
    symbols.Add("start", 0x8000);
    symbols.Clear();
    EXPECT_EQ(symbols.Count(), 0u);
    EXPECT_EQ(symbols.Find("start"), std::nullopt);
    EXPECT_EQ(symbols.LabelAt(0x8000), nullptr);
    EXPECT_EQ(symbols.Describe(0x8001), "");
}

// Two failures are told apart in the message: a path that does not exist, and a path that is a
// folder.
TEST(SymbolsTest, FileThatCannotBeReadIsAnError) {
    TTempFolder folder;
    TSymbols symbols;
    std::string error;
    const fs::path missing = folder.path / "missing.lbl";
    EXPECT_FALSE(symbols.LoadFile(missing, error));
    EXPECT_EQ(error, "Cannot read " + missing.string());
    EXPECT_FALSE(symbols.LoadFile(folder.path, error));
    EXPECT_EQ(error, "Cannot read " + folder.path.string() + ": it is a folder");
    EXPECT_EQ(symbols.Count(), 0u);
}

TEST(SymbolsTest, BadLineInFileNamesTheFile) {
    TTempFolder folder;
    const fs::path file = folder.path / "bad.lbl";
    std::ofstream(file) << "a EQU 1\nb EQU 2\nc EQU $FFFFF\n";
    TSymbols symbols;
    std::string error;
    EXPECT_FALSE(symbols.LoadFile(file, error));
    EXPECT_EQ(error, file.string() + ":3: bad value '$FFFFF' for label c");
}

// The expected addresses follow from instruction sizes. ld a,5 takes 2 bytes, so loop is at
// 0x8002. dec a takes 1 byte and jr 2, so buffer is at 0x8005. defs 0x7FF0 then puts last at
// 0x8005+0x7FF0 = 0xFFF5.
TEST(SymbolsTest, ReadsZ80asmLabelFile) {
    ASSERT_TRUE(fs::exists(VELK_Z80ASM)) << "the z80asm assembler (" << VELK_Z80ASM
                                         << ") is needed; install the Debian package z80asm";
    TTempDir folder;
    const fs::path labels = Assemble(folder, "t",
                                     "        org 0x8000\n"
                                     "start:  ld a,5\n"
                                     "loop:   dec a\n"
                                     "        jr nz,loop\n"
                                     "_x.y$?: equ 3\n"
                                     "buffer: defs 0x7FF0\n"
                                     "last:   nop\n")
                                .labels;

    TSymbols symbols;
    std::string error;
    ASSERT_TRUE(symbols.LoadFile(labels, error)) << error;
    EXPECT_EQ(symbols.Count(), 5u);
    EXPECT_EQ(symbols.Find("start"), std::optional<uint16_t>(0x8000));
    EXPECT_EQ(symbols.Find("loop"), std::optional<uint16_t>(0x8002));
    EXPECT_EQ(symbols.Find("_x.y$?"), std::optional<uint16_t>(3));
    EXPECT_EQ(symbols.Find("buffer"), std::optional<uint16_t>(0x8005));
    EXPECT_EQ(symbols.Find("last"), std::optional<uint16_t>(0xFFF5));
    // 0x8004 is the jr instruction, 2 bytes past loop.
    EXPECT_EQ(symbols.Describe(0x8004), "loop+2");
}

} // namespace
