// The PS/2 link between the board and one PS/2 device (keyboard or mouse).
//
// Host to device, the CPU drives the clock and data lines through a board port and the device
// clocks the host's frame in. Device to host, whole bytes wait in a 32-slot ring queue that the
// board reads through the device's data port; a non-empty queue is the device's interrupt
// request. The concrete devices handle the bytes the host sends.
#pragma once

#include <cstdint>

class TVELKPS2Device {
public:
    static constexpr int kQueueSize = 32;

    virtual void OnHostByte(uint8_t value) = 0;
    virtual void Reset();
    virtual ~TVELKPS2Device() = default;

    void SetHostLines(bool clockPulled, bool dataPulled);
    // Spends the cycles of one instruction; returns whether the queue holds a byte.
    bool Advance(int32_t cycles) {
        (void)cycles;
        return HasData();
    }
    void PutByte(uint8_t value);
    uint8_t ReadByte();
    bool HasData() const { return readIndex != writeIndex; }
    bool ClockFlag() const { return clockOut; }
    bool DataFlag() const { return dataOut; }

    bool hostClock = true;
    bool hostData = true;
    bool clockOut = false;
    bool dataOut = false;
    int32_t cycleAcc = 0;
    uint8_t bitCount = 0;
    uint8_t shiftReg = 0;
    uint8_t parityBit = 0;
    int32_t rxState = 0;
    uint8_t queue[kQueueSize] = {};
    uint8_t readIndex = 0;
    uint8_t writeIndex = 0;
    bool logLines = false;
};
