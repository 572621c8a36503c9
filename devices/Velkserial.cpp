#include "devices/Velkserial.h"

void TVELKSerial::TransmitByte(uint8_t value) {
    timeout = kTimeoutCycles;
    txQueue.push_back(value);
}

uint8_t TVELKSerial::ReceiveByte() {
    timeout = kTimeoutCycles;
    if (rxQueue.empty()) return 0x00;
    uint8_t value = rxQueue.front();
    rxQueue.pop_front();
    return value;
}

void TVELKSerial::ResetLink() {
    txQueue.clear();
    rxQueue.clear();
    active = false;
    receiving = false;
    timeout = 0;
}
