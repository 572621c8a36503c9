// Assembles a test program with Debian's z80asm, keeping its label file: what the debugger's
// users give it.
#pragma once

#include "tests/base/RunProgram.h"
#include "tests/board/FakeHost.h"

#include <gtest/gtest.h>

// The program the debugger tests run, at 0x8000: it counts B down from 5 through a routine, then
// writes through the upper half's write page (bank 5) and reads a table.
inline constexpr const char* kDebugProgram = R"(
        org 0x8000
start:  ld sp, 0x7f00
        ld b, 5
outer:  call count
back:   djnz outer
        ld a, 5
        out (0x0b), a       ; the alternate write page: bank 5
        ld a, 0x10
        out (0x00), a       ; upper-half writes go to the alternate page
        ld a, 0x5a
store:  ld (0x9123), a      ; main RAM 0x29123
after:  xor a
        out (0x00), a
        ld hl, (table)
        nop
done:   jr done
count:  ld a, b
        call inner
        ld (0x8f00), a
        ret
inner:  ret
table:  dw 0x1234
)";

struct TAssembled {
    std::vector<uint8_t> bytes;
    std::filesystem::path binary;
    std::filesystem::path labels;
    std::string log;
};

// Writes source to NAME.asm in dir and assembles it into NAME.bin and NAME.lbl. Fails the
// test (with the assembler's messages) when it does not assemble.
inline TAssembled Assemble(const TTempDir& dir, const std::string& name,
                           const std::string& source) {
    TAssembled out;
    dir.Write(name + ".asm", source);
    out.binary = dir.path / (name + ".bin");
    out.labels = dir.path / (name + ".lbl");
    const int status =
        RunProgram({VELK_Z80ASM, "-o" + out.binary.string(), "--label=" + out.labels.string(),
                    (dir.path / (name + ".asm")).string()},
                   (dir.path / (name + ".log")).string());
    out.log = dir.Read(name + ".log");
    EXPECT_EQ(status, 0) << "z80asm failed:\n" << out.log;
    const std::string bytes = dir.Read(name + ".bin");
    out.bytes.assign(bytes.begin(), bytes.end());
    return out;
}
