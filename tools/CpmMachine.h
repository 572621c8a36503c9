// A minimal CP/M machine for running Z80 test programs on the core.
//
// 64 KB of flat RAM, the program loaded at 0x0100, and the console part of BDOS: function 2
// prints the character in E, function 9 the string at DE up to '$'. The BDOS entry at 0x0005
// holds the core's trap opcode ED FE followed by RET, so each call reaches Patch(). The run ends
// when the program jumps to 0x0000 (warm boot), where the trap stands too; it costs no cycles.
//
// Another CPU core can run a program on the same machine: it reads and writes memory, calls
// Bdos() when it fetches the opcode at kBdosEntry and stops when it fetches the one at 0x0000.
#pragma once

#include "cpu/Z80.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class TCpmMachine final : public z80cpu {
public:
    TCpmMachine();

    // Puts the program at 0x0100 and resets the CPU to start it. False when it does not fit.
    bool LoadProgram(const std::vector<uint8_t>& program);

    // Runs until the program ends or maxCycles have passed. With viaVirtualHost the core reaches
    // this machine through its virtual operations, otherwise through direct calls.
    void Run(uint64_t maxCycles, bool viaVirtualHost);

    uint8_t InPort(uint16_t) override { return 0xFF; }
    void OutPort(uint16_t, uint8_t) override {}
    uint8_t Peek(uint16_t address) override { return memory[address]; }
    void Poke(uint16_t address, uint8_t value) override { memory[address] = value; }
    uint8_t ReadMem(uint16_t address) override { return memory[address]; }
    void WriteMem(uint16_t address, uint8_t value) override { memory[address] = value; }
    void Patch(z80regs* regs) override;
    void OnReti() override {}
    void OnRetn() override {}
    // The machine counts the T-states of a slice from its budget (Run, Patch), so there is
    // nothing to do after an instruction. For the direct binding, Tick comes in two parts;
    // FinishInstruction is never called.
    bool Tick(int32_t) override { return false; }
    bool CountInstruction(int32_t, uint32_t) { return false; }
    bool FinishInstruction() { return false; }
    int32_t PollInterrupt() override { return kNoInterrupt; }

    // The console BDOS call: function 2 prints the character in the low byte of de, function 9
    // the string at de up to '$'. Other functions do nothing.
    void Bdos(uint8_t function, uint32_t de);

    static constexpr uint16_t kWarmBoot = 0x0000;
    static constexpr uint16_t kBdosEntry = 0x0005;
    // Memory here is plain RAM: its operations need not see the PC.
    static constexpr bool kMemoryReadsPc = false;

    std::array<uint8_t, 65536> memory{};
    std::string output;        // everything the program printed
    std::FILE* echo = nullptr; // where printed text also goes as it comes, if anywhere
    bool finished = false;     // the program jumped to 0x0000
    uint64_t cyclesRun = 0;    // T-states run

private:
    void Print(char c);

    int32_t sliceBudget = 0; // CycleCount at the start of the slice being run
};
