// The PS/2 link: host line changes, the device clock that receives a host frame, and the
// device-to-host byte queue.
#include "devices/Velkps2devices.h"

#include "base/DiagLog.h"

#include <cstring>

namespace {

const char* Level(bool high, const char* name) {
    return high ? name : "---";
}

} // namespace

void TVELKPS2Device::Reset() {
    DiagLog(DiagKBMouse, "PS2 Reset");
    std::memset(queue, 0, sizeof queue);
    ClearQueue();
    hostClock = true;
    hostData = true;
    clockOut = false;
    dataOut = false;
    rxState = 0;
}

void TVELKPS2Device::SetHostLines(bool clockPulled, bool dataPulled) {
    const bool clk = !clockPulled;
    const bool dat = !dataPulled;
    if (logLines) DiagLog(DiagKBMouse, "Write: %3s %3s", Level(clk, "CLK"), Level(dat, "DTA"));
    if (hostClock && !clk) {
        // Inhibit: a frame being received carries on regardless.
        if (logLines) DiagLog(DiagKBMouse, "Comms Inhibited by host");
    } else if (!hostClock && clk && !dat) {
        // Request to send: (re)start a frame. The device clock keeps its level.
        if (logLines) DiagLog(DiagKBMouse, "Host is RTS");
        rxState = 1;
        cycleAcc = 0;
        shiftReg = 0;
        bitCount = 0;
        parityBit = 1;
    }
    hostClock = clk;
    hostData = dat;
}

void TVELKPS2Device::ClockFrame(int32_t cycles) {
    cycleAcc += cycles;
    while (cycleAcc > kHalfPeriodCycles) {
        cycleAcc -= kHalfPeriodCycles;
        clockOut = !clockOut;
        if (logLines)
            DiagLog(DiagKBMouse, "Output Clock: %3s for bit %d (%3s)", Level(clockOut, "CLK"),
                    bitCount, Level(hostData, "DTA"));
        if (!clockOut) continue;
        ++bitCount;
        if (bitCount <= 8) {
            shiftReg = static_cast<uint8_t>(shiftReg >> 1 | hostData << 7);
        } else if (bitCount == 9) {
            parityBit = hostData;
            if (logLines)
                DiagLog(DiagKBMouse, "Received Data: 0x%2.2X with parity %3s", shiftReg,
                        parityBit ? "SET" : "CLR");
            dataOut = false;
        } else {
            // Stop edge: the frame is complete and the device clock rests high until the next
            // request to send.
            rxState = 0;
            dataOut = true;
            clockOut = true;
            OnHostByte(shiftReg);
            return;
        }
    }
}

void TVELKPS2Device::PutByte(uint8_t value) {
    const uint8_t next = static_cast<uint8_t>((writeIndex + 1) % kQueueSize);
    if (next == readIndex) return;
    queue[writeIndex % kQueueSize] = value;
    writeIndex = next;
}

uint8_t TVELKPS2Device::ReadByte() {
    if (!HasData()) return 0x00;
    const uint8_t value = queue[readIndex % kQueueSize];
    readIndex = static_cast<uint8_t>((readIndex + 1) % kQueueSize);
    return value;
}
