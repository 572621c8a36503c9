#include "devices/Velkkeyboard.h"

void TVELKKeyboard::OnHostByte(uint8_t) {}

void TVELKKeyboard::Reset() {
    TVELKPS2Device::Reset();
}
