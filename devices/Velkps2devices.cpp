#include "devices/Velkps2devices.h"

void TVELKPS2Device::Reset() {
    hostClock = true;
    hostData = true;
    clockOut = false;
    dataOut = false;
    cycleAcc = 0;
    bitCount = 0;
    shiftReg = 0;
    parityBit = 0;
    rxState = 0;
    readIndex = 0;
    writeIndex = 0;
}

void TVELKPS2Device::SetHostLines(bool clockPulled, bool dataPulled) {
    hostClock = !clockPulled;
    hostData = !dataPulled;
}

void TVELKPS2Device::PutByte(uint8_t value) {
    uint8_t next = (writeIndex + 1) % kQueueSize;
    if (next == readIndex) return;
    queue[writeIndex] = value;
    writeIndex = next;
}

uint8_t TVELKPS2Device::ReadByte() {
    if (!HasData()) return 0x00;
    uint8_t value = queue[readIndex];
    readIndex = (readIndex + 1) % kQueueSize;
    return value;
}
