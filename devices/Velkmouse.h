// The PS/2 mouse. It answers get device ID (0xF2), enable data reporting (0xF4) and reset
// (0xFF), each with the command byte, the acknowledge 0xFA and its reply bytes. The board feeds
// it the host's button changes (ButtonDown/ButtonUp with index 0 left, 3 right, 6 middle) and
// pointer positions (MoveTo, screen pixels); while reporting is on, each of them queues a
// three-byte movement packet with the displacement since the previous packet.
//
// At reset the mouse takes the host pointer's position as its origin, read through the pointer
// reader that its owner sets (SetPointerReader); without one the origin is 0,0.
//
// The mouse's state is its link's state and its own report state (State, RestoreState); the
// pointer reader is wiring and stays outside it.
#pragma once

#include "devices/Velkps2devices.h"

#include <functional>

class TVELKMouse : public TVELKPS2Device {
public:
    static constexpr uint8_t kCmdGetDeviceId = 0xF2;
    static constexpr uint8_t kCmdEnableReporting = 0xF4;
    static constexpr uint8_t kCmdReset = 0xFF;
    static constexpr uint8_t kAcknowledge = 0xFA;
    static constexpr uint8_t kSelfTestPassed = 0xAA;
    static constexpr uint8_t kDeviceId = 0x00; // a standard mouse without wheel
    static constexpr uint8_t kButtonLeft = 0, kButtonRight = 3, kButtonMiddle = 6;

    // What the mouse keeps for its movement packets, at their power-on values (a reset clears
    // reporting and the buttons and takes lastX/lastY from the pointer reader).
    struct TReportState {
        bool reporting = false;
        uint8_t buttons = 0;          // bit 0 left, bit 3 right, bit 6 middle
        int32_t lastX = 0, lastY = 0; // pointer position of the last packet (or of the reset)
        int32_t newX = 0, newY = 0;   // pointer position of the latest event

        template <class S, class V> static void Fields(S& s, V& v) {
            v(s.reporting, s.buttons, s.lastX, s.lastY, s.newX, s.newY);
        }
        bool operator==(const TReportState&) const = default;
    };
    // The whole mouse.
    struct TState {
        TVELKPS2Device::TState link;
        TReportState report;

        template <class S, class V> static void Fields(S& s, V& v) { v(s.link, s.report); }
        bool operator==(const TState&) const = default;
    };

    // Reads the host pointer's position in screen pixels.
    using TPointerReader = std::function<void(int32_t& x, int32_t& y)>;

    TVELKMouse() { TVELKMouse::Reset(); }
    void OnHostByte(uint8_t value) override;
    void Reset() override;

    void SetPointerReader(TPointerReader reader) { pointerReader = std::move(reader); }
    // Button indexes 8 and above change nothing.
    void ButtonDown(uint8_t button);
    void ButtonUp(uint8_t button);
    // The wheel value is accepted and ignored.
    void MoveTo(int32_t x, int32_t y, int32_t wheel);

    // A copy: the link's part lives in the link.
    TState State() const { return {TVELKPS2Device::State(), report}; }
    void RestoreState(const TState& s) {
        TVELKPS2Device::RestoreState(s.link);
        report = s.report;
    }

private:
    void ReportIfEnabled();

    TReportState report;
    TPointerReader pointerReader;
};
