// The PS/2 keyboard: answers the host's commands and queues the scan codes of host key events.
#pragma once

#include "devices/Velkps2devices.h"

class TVELKKeyboard : public TVELKPS2Device {
public:
    TVELKKeyboard() { TVELKKeyboard::Reset(); }
    void OnHostByte(uint8_t value) override;
    void Reset() override;
};
