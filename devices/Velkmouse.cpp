// The PS/2 mouse's command handler, host events, movement packet and reset.
#include "devices/Velkmouse.h"

#include "base/DiagLog.h"

void TVELKMouse::OnHostByte(uint8_t value) {
    switch (value) {
    case kCmdGetDeviceId:
        DiagLog(DiagKBMouse, "Mouse Command: GET DEVICE ID");
        PutByte(kCmdGetDeviceId);
        PutByte(kAcknowledge);
        PutByte(kDeviceId);
        break;
    case kCmdEnableReporting:
        DiagLog(DiagKBMouse, "Mouse Command: ENABLE DATA REPORTING");
        PutByte(kCmdEnableReporting);
        PutByte(kAcknowledge);
        report.reporting = true;
        break;
    case kCmdReset:
        // Answers like a reset but keeps the queue and the reporting state.
        DiagLog(DiagKBMouse, "Mouse Command: RESET");
        PutByte(kCmdReset);
        PutByte(kAcknowledge);
        PutByte(kSelfTestPassed);
        PutByte(kDeviceId);
        break;
    default: DiagLog(DiagKBMouse, "Mouse Command (Unknown): %2.2X", value); break;
    }
}

void TVELKMouse::ButtonDown(uint8_t button) {
    if (button < 8) report.buttons = static_cast<uint8_t>(report.buttons | 1u << button);
    ReportIfEnabled();
}

void TVELKMouse::ButtonUp(uint8_t button) {
    if (button < 8) report.buttons = static_cast<uint8_t>(report.buttons & ~(1u << button));
    ReportIfEnabled();
}

void TVELKMouse::MoveTo(int32_t x, int32_t y, int32_t) {
    report.newX = x;
    report.newY = y;
    ReportIfEnabled();
}

// Byte 0: buttons left, right, middle in bits 0-2, bit 3 always set, the signs of dx and dy in
// bits 4 and 5, no overflow bits. Bytes 1 and 2: the low 8 bits of dx and dy, with y growing
// upwards. The differences wrap in 32 bits instead of overflowing.
void TVELKMouse::ReportIfEnabled() {
    if (!report.reporting) return;
    const auto dx = static_cast<int32_t>(static_cast<uint32_t>(report.newX) -
                                         static_cast<uint32_t>(report.lastX));
    const auto dy = static_cast<int32_t>(static_cast<uint32_t>(report.lastY) -
                                         static_cast<uint32_t>(report.newY));
    report.lastX = report.newX;
    report.lastY = report.newY;
    const unsigned left = report.buttons >> kButtonLeft & 1;
    const unsigned right = report.buttons >> kButtonRight & 1;
    const unsigned middle = report.buttons >> kButtonMiddle & 1;
    PutByte(static_cast<uint8_t>(left | right << 1 | middle << 2 | 0x08 | (dx < 0) << 4 |
                                 (dy < 0) << 5));
    PutByte(static_cast<uint8_t>(dx));
    PutByte(static_cast<uint8_t>(dy));
}

// A reset turns reporting off, forgets the buttons and takes the pointer's position as the
// origin of the next packet. The latest event's position stays: a packet straight after the
// reset carries the way from the origin to it.
void TVELKMouse::Reset() {
    DiagLog(DiagKBMouse, "Mouse Reset");
    report.buttons = 0;
    report.reporting = false;
    TVELKPS2Device::Reset();
    int32_t x = 0, y = 0;
    if (pointerReader) pointerReader(x, y);
    report.lastX = x;
    report.lastY = y;
}
