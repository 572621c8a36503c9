// The main window's desktop-wide mouse buttons: presses and releases over other programs'
// windows, from the platform's source, reach the board; those over our own windows come through
// Qt's events only.
#include "board/Emulator.h"
#include "ui/Formmain.h"

#include <QCursor>

void TMainForm::SetDesktopButtons(std::unique_ptr<TDesktopButtons> source) {
    desktopButtons = std::move(source);
    desktopButtonRule = {};
    pointerTimer.setInterval(kPointerPollMs);
    if (!desktopButtons) return;
    desktopButtons->SetHandler(
        [this](const TDesktopButtonEvent& event) { TakeDesktopButton(event); });
    desktopButtons->SetMotionHandler([this] {
        if (pointerTimer.interval() != kPointerPollMs) pointerTimer.setInterval(kPointerPollMs);
    });
}

void TMainForm::TakeDesktopButton(const TDesktopButtonEvent& event) {
    const TDesktopButtonRule::TAction action = desktopButtonRule.Take(event);
    if (!board) return;
    switch (action.kind) {
    case TDesktopButtonRule::TAction::None: break;
    case TDesktopButtonRule::TAction::Down: emulator->MouseButtonDown(action.index); break;
    case TDesktopButtonRule::TAction::Up: emulator->MouseButtonUp(action.index); break;
    case TDesktopButtonRule::TAction::Wheel: {
        const QPoint at = QCursor::pos();
        emulator->MouseMove(at.x(), at.y(), action.wheel);
        break;
    }
    }
}
