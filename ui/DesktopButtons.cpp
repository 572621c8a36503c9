// The rule that keeps desktop-wide buttons from giving a click twice, and the platform's source.
#include "ui/DesktopButtons.h"

#include "devices/Velkmouse.h"

#ifdef VELK_HAVE_XINPUT
std::unique_ptr<TDesktopButtons> OpenXInputButtons(); // DesktopButtonsX11.cpp
#endif

std::unique_ptr<TDesktopButtons> OpenDesktopButtons() {
#ifdef VELK_HAVE_XINPUT
    return OpenXInputButtons();
#else
    return nullptr;
#endif
}

namespace {

// The board's index of an X button that is a button; -1 for the others.
int BoardIndex(int button) {
    switch (button) {
    case 1: return TVELKMouse::kButtonLeft;
    case 2: return TVELKMouse::kButtonMiddle;
    case 3: return TVELKMouse::kButtonRight;
    default: return -1;
    }
}

} // namespace

TDesktopButtonRule::TAction TDesktopButtonRule::Take(const TDesktopButtonEvent& event) {
    if (event.button < 1 || event.button > 31) return {};
    const uint32_t bit = 1u << event.button;
    if (!event.press) {
        // X sends a release to the window that had the press: Qt gives the releases of its own.
        if (!(pressedElsewhere & bit)) return {};
        pressedElsewhere &= ~bit;
        const int index = BoardIndex(event.button);
        if (index < 0) return {};
        return {TAction::Up, static_cast<uint8_t>(index), 0};
    }
    if (event.onOwnWindow) {
        pressedElsewhere &= ~bit;
        return {};
    }
    pressedElsewhere |= bit;
    if (event.button == 4) return {TAction::Wheel, 0, kWheelNotch};
    if (event.button == 5) return {TAction::Wheel, 0, -kWheelNotch};
    const int index = BoardIndex(event.button);
    if (index < 0) return {};
    return {TAction::Down, static_cast<uint8_t>(index), 0};
}
