#include "devices/Velkmouse.h"

void TVELKMouse::OnHostByte(uint8_t) {}

void TVELKMouse::Reset() {
    TVELKPS2Device::Reset();
}
