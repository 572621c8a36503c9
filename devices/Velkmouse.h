// The PS/2 mouse: answers the host's commands and reports movement and buttons in packets.
#pragma once

#include "devices/Velkps2devices.h"

class TVELKMouse : public TVELKPS2Device {
public:
    TVELKMouse() { TVELKMouse::Reset(); }
    void OnHostByte(uint8_t value) override;
    void Reset() override;
};
