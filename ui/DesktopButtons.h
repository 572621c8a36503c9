// Mouse buttons of the whole desktop: a press or release anywhere, also over other programs'
// windows, reaches the emulated mouse. On X11 the buttons come from XInput2's raw button events
// on the root window (and its raw motion events tell when the pointer moves), read over a
// connection of our own (DesktopButtonsX11.cpp); elsewhere there is no source, and only Qt's events
// over our own windows carry the buttons.
//
// Qt's events already carry every click over our own windows, so a desktop-wide event must not
// give the same click a second time: TDesktopButtonRule lets through only the presses made over
// other programs' windows, and the releases of those presses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// One desktop-wide button change, with the buttons numbered as X numbers them: 1 left, 2 middle,
// 3 right, 4 and 5 one notch of the wheel up and down, 6 and up the others.
struct TDesktopButtonEvent {
    int button = 0;
    bool press = false;
    // Whether one of our windows had the pointer (it was over it, or a popup or grab of ours
    // held it): Qt delivers this click to us as well.
    bool onOwnWindow = false;
};

// A source of desktop-wide button changes. It reports them to its handler on the main thread.
// A source that also sees every move of the pointer reports the moves to its motion handler,
// so that the window can poll the pointer's position slowly while it stands still.
class TDesktopButtons {
public:
    using THandler = std::function<void(const TDesktopButtonEvent&)>;
    virtual ~TDesktopButtons() = default;
    void SetHandler(THandler h) { handler = std::move(h); }
    void SetMotionHandler(std::function<void()> h) { motionHandler = std::move(h); }
    // Whether every move of the pointer is reported.
    virtual bool ReportsMotion() const { return false; }

protected:
    void Report(const TDesktopButtonEvent& event) {
        if (handler) handler(event);
    }
    void ReportMotion() {
        if (motionHandler) motionHandler();
    }

private:
    THandler handler;
    std::function<void()> motionHandler;
};

// The platform's desktop-wide buttons: XInput2 raw events when the application runs on X11 with
// that extension; null elsewhere.
std::unique_ptr<TDesktopButtons> OpenDesktopButtons();

// What the board gets from a desktop-wide button change.
class TDesktopButtonRule {
public:
    static constexpr int32_t kWheelNotch = 120; // one notch, as Qt's wheel events count it
    struct TAction {
        enum TKind { None, Down, Up, Wheel } kind = None;
        uint8_t index = 0; // the board's button index for Down and Up: 0 left, 3 right, 6 middle
        int32_t wheel = 0; // for Wheel: +kWheelNotch away from the user, -kWheelNotch towards
        bool operator==(const TAction&) const = default;
    };

    // A press over our own windows is Qt's, and so is its release; a press elsewhere becomes a
    // button down or a wheel notch, and its release a button up.
    TAction Take(const TDesktopButtonEvent& event);

private:
    uint32_t pressedElsewhere = 0; // bit n: X button n was pressed over another program
};
