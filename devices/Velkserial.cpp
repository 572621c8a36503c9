// The serial port's register side: the two queues, the status bits, the link reset and the
// binding to a host device.
#include "devices/Velkserial.h"

#include <algorithm>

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

void TVELKSerial::BindHost(std::function<void(uint8_t)> sink) {
    if (state.active) {
        const bool inbound = state.receiving;
        ResetLink();
        Ended(false, inbound, "the port was bound to the host");
        state.fileData.reset();
    }
    ResetLink();
    SetHostSink(std::move(sink));
}

void TVELKSerial::UnbindHost() {
    SetHostSink(nullptr);
    ResetLink();
}

size_t TVELKSerial::ReceiveFromHost(const uint8_t* bytes, size_t count) {
    const size_t taken = std::min(count, HostReceiveRoom());
    state.rxQueue.insert(state.rxQueue.end(), bytes, bytes + taken);
    return taken;
}
