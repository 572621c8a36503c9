// The line coprocessor (LineCop): writes registers in step with the raster from a list of 16-bit
// instructions in main RAM at 0x70000 + address. At the end of the line it waits for, it runs
// until an instruction stops it: wait for line N; select register R; write value V (optionally
// stepping the register, moving on to the next line, or restarting the list). Its writes go
// through the board's register dispatch, like the CPU's. Each frame the list starts again.
#include "video/Velkvideo.h"

#include "base/DiagLog.h"

// 0x20D: start address bits 7-1 and the run bit, and the PC reloads from the start; 0x20E: start
// address bits 15-8 only. So the high byte is written first and the low byte, with the run bit,
// last.
void TVELKVideo::WriteLineCopStart(uint16_t address, uint8_t value) {
    if ((address & 0xFF) == 0x0D) {
        state.copStart = static_cast<uint16_t>((state.copStart & 0xFF00) | (value & 0xFE));
        state.copEnable = value & 0x01;
        ShowStatus(TVideoStatus::LineCop, state.copEnable ? TextRunning : TextIdle);
        state.copPC = state.copStart;
    } else {
        state.copStart = static_cast<uint16_t>((state.copStart & 0x00FF) | value << 8);
    }
    DiagLog(DiagVideo, "LineCop Start Address set to 0x%5.5X (%s)", kLineCopBase + state.copStart,
            state.copEnable ? "running" : "stopped");
}

// At the end of `line`, if that is the line the list waits for: fetch and execute until an
// instruction stops, the PC wraps past 0xFFFF, or the list switches the LineCop off. At most
// kLineCopMaxInstructions run, so a list that keeps reloading its own PC cannot hang the line,
// and execution also ends once the blits it started have copied kLineCopMaxBlitBytes.
void TVELKVideo::RunLineCop(int32_t line) {
    if (state.copWaitLine != line) return;
    const uint8_t* list = bus.MainRam();
    if (!list) return;
    list += kLineCopBase;
    const uint64_t blitBytesBefore = state.blitBytes;
    for (int32_t executed = 0; executed < kLineCopMaxInstructions; ++executed) {
        lastLineCopInstruction = state.copPC;
        const uint8_t low = list[state.copPC++];
        bool wrapped = state.copPC == 0;
        const uint8_t high = list[state.copPC++];
        wrapped |= state.copPC == 0;
        const bool stopped = ExecuteLineCopInstruction(static_cast<uint16_t>(low | high << 8));
        if (stopped || wrapped || !state.copEnable) return;
        if (state.blitBytes - blitBytesBefore >= kLineCopMaxBlitBytes) return;
    }
}

// Returns true when the instruction stops execution for this line end.
bool TVELKVideo::ExecuteLineCopInstruction(uint16_t instruction) {
    switch (instruction >> 14) {
    case 3: // wait for a line
        state.copWaitLine = instruction & 0x1FF;
        return true;
    case 2: // select a register
        state.copRegister = instruction & 0x7FF;
        return false;
    default: { // write, then step, next line, restart
        bus.HardwareRegisterWrite(state.copRegister, static_cast<uint8_t>(instruction));
        if (instruction & 0x4000) state.copRegister = (state.copRegister + 1) & 0x7FF;
        bool stop = false;
        if (instruction & 0x2000) {
            state.copWaitLine = (state.copWaitLine + 1) & 0x1FF;
            stop = true;
        }
        if (instruction & 0x1000) {
            state.copPC = state.copStart;
            stop = true;
        }
        return stop;
    }
    }
}

// At the frame wrap the list starts again, to run at the end of line 0.
void TVELKVideo::RestartLineCop() {
    state.copPC = state.copStart;
    state.copWaitLine = 0;
}
