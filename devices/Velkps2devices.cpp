// The PS/2 link: host line changes, the device clock that receives a host frame, and the
// device-to-host byte queue.
#include "devices/Velkps2devices.h"

#include "base/DiagLog.h"

namespace {

const char* Level(bool high, const char* name) {
    return high ? name : "---";
}

} // namespace

// A reset keeps the counters of the last frame (cycleAcc, bitCount, shiftReg, parityBit): the
// next request to send sets them afresh.
void TVELKPS2Device::Reset() {
    DiagLog(DiagKBMouse, "PS2 Reset");
    TState fresh;
    fresh.cycleAcc = state.cycleAcc;
    fresh.bitCount = state.bitCount;
    fresh.shiftReg = state.shiftReg;
    fresh.parityBit = state.parityBit;
    state = fresh;
}

void TVELKPS2Device::SetHostLines(bool clockPulled, bool dataPulled) {
    const bool clk = !clockPulled;
    const bool dat = !dataPulled;
    if (logLines) DiagLog(DiagKBMouse, "Write: %3s %3s", Level(clk, "CLK"), Level(dat, "DTA"));
    if (state.hostClock && !clk) {
        // Inhibit: a frame being received carries on regardless.
        if (logLines) DiagLog(DiagKBMouse, "Comms Inhibited by host");
    } else if (!state.hostClock && clk && !dat) {
        // Request to send: (re)start a frame. The device clock keeps its level.
        if (logLines) DiagLog(DiagKBMouse, "Host is RTS");
        state.rxState = 1;
        state.cycleAcc = 0;
        state.shiftReg = 0;
        state.bitCount = 0;
        state.parityBit = 1;
    }
    state.hostClock = clk;
    state.hostData = dat;
}

void TVELKPS2Device::ClockFrame(int32_t cycles) {
    state.cycleAcc += cycles;
    while (state.cycleAcc > kHalfPeriodCycles) {
        state.cycleAcc -= kHalfPeriodCycles;
        state.clockOut = !state.clockOut;
        if (logLines)
            DiagLog(DiagKBMouse, "Output Clock: %3s for bit %d (%3s)", Level(state.clockOut, "CLK"),
                    state.bitCount, Level(state.hostData, "DTA"));
        if (!state.clockOut) continue;
        ++state.bitCount;
        if (state.bitCount <= 8) {
            state.shiftReg = static_cast<uint8_t>(state.shiftReg >> 1 | state.hostData << 7);
        } else if (state.bitCount == 9) {
            state.parityBit = state.hostData;
            if (logLines)
                DiagLog(DiagKBMouse, "Received Data: 0x%2.2X with parity %3s", state.shiftReg,
                        state.parityBit ? "SET" : "CLR");
            state.dataOut = false;
        } else {
            // Stop edge: the frame is complete and the device clock rests high until the next
            // request to send.
            state.rxState = 0;
            state.dataOut = true;
            state.clockOut = true;
            OnHostByte(state.shiftReg);
            return;
        }
    }
}

void TVELKPS2Device::PutByte(uint8_t value) {
    const uint8_t next = static_cast<uint8_t>((state.writeIndex + 1) % kQueueSize);
    if (next == state.readIndex) return;
    state.queue[state.writeIndex % kQueueSize] = value;
    state.writeIndex = next;
}

uint8_t TVELKPS2Device::ReadByte() {
    if (!HasData()) return 0x00;
    const uint8_t value = state.queue[state.readIndex % kQueueSize];
    state.readIndex = static_cast<uint8_t>((state.readIndex + 1) % kQueueSize);
    return value;
}
