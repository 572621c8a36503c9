// The PS/2 keyboard's command handler and reset.
#include "devices/Velkkeyboard.h"

#include "base/DiagLog.h"

void TVELKKeyboard::OnHostByte(uint8_t value) {
    // Any byte other than 0xFF is only logged. Nothing is queued, so the host receives no
    // acknowledge for it.
    if (value != kCmdReset) {
        DiagLog(DiagKBMouse, "Keyboard Command (Unknown): %2.2X", value);
        return;
    }
    DiagLog(DiagKBMouse, "Keyboard Command: RESET");
    ClearQueue();
    PutByte(kCmdReset);
    PutByte(kAcknowledge);
    PutByte(kSelfTestPassed);
}

void TVELKKeyboard::Reset() {
    DiagLog(DiagKBMouse, "KB Reset");
    TVELKPS2Device::Reset();
}
