/*
 * Runs a loaded Z80 program on the core in slices and adds up the cycles across slices. It also
 * handles the trap hits: the one at the warm boot stops the run, and the one at the BDOS entry
 * prints console output. LoadProgram must come before Run, because it clears memory, places the
 * traps and resets the finished flag and the cycle total.
 */
#include "tools/CpmMachine.h"

#include "cpu/Z80Exec.h"

namespace {
constexpr uint16_t kProgramStart = 0x0100;
} // namespace

TCpmMachine::TCpmMachine() {
    CyclePeriod = 1000000;
}

bool TCpmMachine::LoadProgram(const std::vector<uint8_t>& program) {
    // At most 65280 bytes fit between 0x0100 and the end of memory.
    if (program.size() > memory.size() - kProgramStart) return false;
    memory.fill(0);
    memory[kWarmBoot] = 0xED;
    memory[kWarmBoot + 1] = 0xFE;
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
        // Worked numbers: with sliceBudget 1000000 and CycleCount ending at 999990, the slice
        // counts 1000000 - (999990 - 1000000) = 1000010 cycles.
        sliceBudget = CycleCount;
        if (viaVirtualHost)
            z80cpu::Execute();
        else
            Execute(*this);
        // The slice ends with CyclePeriod added to what is left of the budget.
        if (!finished) cyclesRun += static_cast<uint64_t>(sliceBudget - (CycleCount - CyclePeriod));
    }
}

// The trap at the warm boot ends the run; the one at the BDOS entry makes the call.
void TCpmMachine::Patch(z80regs* regs) {
    // The PC has already moved past the two trap bytes. The run's cycles are added here, and Run
    // skips its own addition because finished is set.
    if (regs->PC == kWarmBoot + 2) {
        finished = true;
        cyclesRun += static_cast<uint64_t>(sliceBudget - CycleCount);
        CycleCount = 0;
        return;
    }
    Bdos(static_cast<uint8_t>(regs->BC), regs->DE);
}

void TCpmMachine::Bdos(uint8_t function, uint32_t de) {
    switch (function) {
    case 2: Print(static_cast<char>(de & 0xFF)); break;
    case 9:
        // The address wraps at 0xFFFF, and n caps the walk at 65536 bytes when no '$' is found.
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
