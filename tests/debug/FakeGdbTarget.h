// A GDB target for the protocol tests and the fuzz target: registers and 64 KB of memory in
// arrays, every breakpoint, watchpoint and run call recorded as text, and a stop that the test
// sets when it wants the machine to have stopped.
#pragma once

#include "debug/GdbTarget.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TFakeGdbTarget : TGdbTarget {
    TGdbRegisters ReadRegisters() override { return registers; }
    void WriteRegisters(const TGdbRegisters& values) override { registers = values; }
    uint8_t ReadMemory(uint16_t address) override { return memory[address]; }
    void WriteMemory(uint16_t address, uint8_t value) override { memory[address] = value; }

    bool AddBreakpoint(uint16_t address) override {
        return Record("add break " + Hex(address), accept);
    }
    bool RemoveBreakpoint(uint16_t address) override {
        return Record("remove break " + Hex(address), accept);
    }
    bool AddWatchpoint(TGdbWatch kind, uint16_t address, uint32_t length) override {
        return Record("add " + Kind(kind) + " " + Hex(address) + "," + Hex(length), accept);
    }
    bool RemoveWatchpoint(TGdbWatch kind, uint16_t address, uint32_t length) override {
        return Record("remove " + Kind(kind) + " " + Hex(address) + "," + Hex(length), accept);
    }

    void Continue() override { Record("continue", true); }
    void StepInstruction() override { Record("step", true); }
    void Interrupt() override {
        Record("interrupt", true);
        stop = TGdbStop{2, std::nullopt, 0};
    }
    std::optional<TGdbStop> TakeStop() override {
        std::optional<TGdbStop> taken = stop;
        stop.reset();
        return taken;
    }
    void Detach() override { Record("detach", true); }

    bool Record(const std::string& call, bool result) {
        calls.push_back(call);
        return result;
    }
    static std::string Hex(uint32_t value) {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        do {
            text.insert(text.begin(), digits[value & 15]);
            value >>= 4;
        } while (value);
        return text;
    }
    static std::string Kind(TGdbWatch kind) {
        return kind == TGdbWatch::Write ? "write" : kind == TGdbWatch::Read ? "read" : "access";
    }

    TGdbRegisters registers{};
    std::array<uint8_t, 0x10000> memory{};
    std::vector<std::string> calls;
    bool accept = true; // what the breakpoint and watchpoint calls answer
    std::optional<TGdbStop> stop;
};
