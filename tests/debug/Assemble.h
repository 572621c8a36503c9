// Assembles a test program with Debian's z80asm, keeping its label file: what the debugger's
// users give it.
#pragma once

#include "tests/board/FakeHost.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

extern char** environ;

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
    const std::filesystem::path log = dir.path / (name + ".log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string program = VELK_Z80ASM, output = "-o" + out.binary.string(),
                label = "--label=" + out.labels.string(),
                input = (dir.path / (name + ".asm")).string();
    char* argv[] = {program.data(), output.data(), label.data(), input.data(), nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    out.log = dir.Read(name + ".log");
    EXPECT_EQ(status, 0) << "z80asm failed:\n" << out.log;
    const std::string bytes = dir.Read(name + ".bin");
    out.bytes.assign(bytes.begin(), bytes.end());
    return out;
}
