// The serial port's register side: the two queues, the status bits and the link reset.
#include "devices/Velkserial.h"

TVELKSerial::TVELKSerial(std::filesystem::path workDir, TEvents events)
    : workDir(std::move(workDir)), events(std::move(events)) {
    ResetLink();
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
