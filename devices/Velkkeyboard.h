// The PS/2 keyboard. It answers the host's reset command (0xFF: the queue is emptied, then the
// command byte, the acknowledge 0xFA and the self-test pass 0xAA are queued) and ignores every
// other command with a log line. Scan codes of host key events are queued by the board's key
// translation through PutByte; the keyboard has no enable state of its own: its state is its
// link's.
#pragma once

#include "devices/Velkps2devices.h"

class TVELKKeyboard : public TVELKPS2Device {
public:
    static constexpr uint8_t kCmdReset = 0xFF;
    static constexpr uint8_t kAcknowledge = 0xFA;
    static constexpr uint8_t kSelfTestPassed = 0xAA;

    TVELKKeyboard() { TVELKKeyboard::Reset(); }
    void OnHostByte(uint8_t value) override;
    void Reset() override;
};
