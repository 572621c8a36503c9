// The board's entries for the host keyboard and mouse: key events become PS/2 set-2 scan codes
// in the keyboard's queue through the key translation table; mouse hook events go to the mouse.
#include "base/DiagLog.h"
#include "board/KeyTable.h"
#include "board/Velkboard.h"

namespace {

// Key events are logged whenever the monitor exists; the monitor filters them.
void LogKeyEvent(const char* format, uint16_t virtualKey, int32_t modifiers) {
    if (DiagMonitor)
        DiagMonitor->AddMessage(DiagKBMouse, FormatText(format, static_cast<unsigned>(virtualKey),
                                                        static_cast<unsigned>(modifiers)));
}

} // namespace

void TVELKBoard::KeyPress(uint16_t virtualKey, int32_t modifiers) {
    const TKeyTranslation* key = FindKeyTranslation(static_cast<uint8_t>(virtualKey));
    if (!key) return;
    LogKeyEvent("Key Press 0x%4.4x, 0x%4.4x", virtualKey, modifiers);
    if (key->extended) keyboard->PutByte(kScanExtendedPrefix);
    keyboard->PutByte(key->code);
    ScheduleDeviceCheck();
}

void TVELKBoard::KeyRelease(uint16_t virtualKey, int32_t modifiers) {
    const TKeyTranslation* key = FindKeyTranslation(static_cast<uint8_t>(virtualKey));
    if (!key) return;
    LogKeyEvent("Key Release 0x%4.4x, 0x%4.4x", virtualKey, modifiers);
    if (key->extended) keyboard->PutByte(kScanExtendedPrefix);
    keyboard->PutByte(kScanBreakPrefix);
    keyboard->PutByte(key->code);
    ScheduleDeviceCheck();
}

void TVELKBoard::MouseButtonDown(uint8_t button) {
    mouse->ButtonDown(button);
    ScheduleDeviceCheck();
}

void TVELKBoard::MouseButtonUp(uint8_t button) {
    mouse->ButtonUp(button);
    ScheduleDeviceCheck();
}

void TVELKBoard::MouseMove(int32_t x, int32_t y, int32_t wheel) {
    mouse->MoveTo(x, y, wheel);
    ScheduleDeviceCheck();
}
