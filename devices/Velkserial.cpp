// The serial port's register side: the two queues, the status bits and the link reset.
#include "devices/Velkserial.h"

TVELKSerial::TVELKSerial(std::filesystem::path workDir, TEvents events, TFileAccess& files)
    : workDir(std::move(workDir)), events(std::move(events)), files(&files) {}

uint8_t TVELKSerial::ReceiveByte() {
    state.timeout = kTimeoutCycles;
    if (state.rxQueue.empty()) return 0x00;
    uint8_t value = state.rxQueue.front();
    state.rxQueue.pop_front();
    return value;
}

// The file, its name and what has been sent or received of it stay, for the notice of the
// transfer's end.
void TVELKSerial::ResetLink() {
    state.txQueue.clear();
    state.rxQueue.clear();
    state.active = false;
    state.receiving = false;
    state.timeout = 0;
}
