// What the host's keyboard, mouse and NMI button reach: the board itself, or the program around
// it, which keeps them for replays before it hands them on.
#pragma once

#include <cstdint>

class TInputTarget {
public:
    // Key events by Windows virtual-key code (low byte used) and the host's modifier set (used
    // for the log only); mouse events with button index 0 left, 3 right, 6 middle.
    virtual void KeyPress(uint16_t virtualKey, int32_t modifiers) = 0;
    virtual void KeyRelease(uint16_t virtualKey, int32_t modifiers) = 0;
    virtual void MouseButtonDown(uint8_t button) = 0;
    virtual void MouseButtonUp(uint8_t button) = 0;
    virtual void MouseMove(int32_t x, int32_t y, int32_t wheel) = 0;
    // An NMI, taken after the next instruction.
    virtual void RequestNmi() = 0;

protected:
    ~TInputTarget() = default;
};
