// The board's RS232 port: a transmit queue the firmware fills and a receive queue it drains,
// and the packet file transfer spoken over it.
#pragma once

#include <cstdint>
#include <deque>

class TVELKSerial {
public:
    static constexpr int32_t kTimeoutCycles = 200000000;

    TVELKSerial() { ResetLink(); }

    void TransmitByte(uint8_t value);
    uint8_t ReceiveByte();
    bool HasReceivedData() const { return !rxQueue.empty(); }
    bool IsPacketPending() const { return txQueue.size() == 258; }
    bool IsTransferActive() const { return active; }
    void Advance(int32_t cycles) { (void)cycles; }
    void ResetLink();

    std::deque<uint8_t> txQueue;
    std::deque<uint8_t> rxQueue;
    bool active = false;
    bool receiving = false;
    int32_t timeout = 0;
};
