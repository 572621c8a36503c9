#include "tools/CpmMachine.h"

#include "cpu/Z80Exec.h"

namespace {
constexpr uint16_t kProgramStart = 0x0100;
} // namespace

TCpmMachine::TCpmMachine() {
    CyclePeriod = 1000000;
}

bool TCpmMachine::LoadProgram(const std::vector<uint8_t>& program) {
    if (program.size() > memory.size() - kProgramStart) return false;
    memory.fill(0);
    memory[0x0000] = 0x76; // HALT, never reached: the run ends on the jump to 0x0000
    memory[kBdosEntry] = 0xED;
    memory[kBdosEntry + 1] = 0xFE;
    memory[kBdosEntry + 2] = 0xC9; // RET
    std::copy(program.begin(), program.end(), memory.begin() + kProgramStart);
    Reset();
    Regs.PC = kProgramStart;
    output.clear();
    finished = false;
    cyclesRun = 0;
    return true;
}

void TCpmMachine::Run(uint64_t maxCycles, bool viaVirtualHost) {
    while (!finished && cyclesRun < maxCycles) {
        if (viaVirtualHost)
            z80cpu::Execute();
        else
            Execute(*this);
    }
}

void TCpmMachine::Bdos(uint8_t function, uint32_t de) {
    switch (function) {
    case 2: Print(static_cast<char>(de & 0xFF)); break;
    case 9:
        for (uint32_t a = de & 0xFFFF, n = 0; n < memory.size(); a = (a + 1) & 0xFFFF, ++n) {
            if (memory[a] == '$') break;
            Print(static_cast<char>(memory[a]));
        }
        break;
    default: break;
    }
}

void TCpmMachine::Print(char c) {
    output.push_back(c);
    if (echo) {
        std::fputc(c, echo);
        if (c == '\n') std::fflush(echo);
    }
}
