// Small pieces the debugger's tool windows share: their monospace font, the test of a machine
// that stands still (edits are allowed only then), and hex formatting.
#pragma once

#include "board/Velkboard.h"

#include <QFont>
#include <QLabel>
#include <QString>

#include <cstdint>

// The line in which a window says why an input was refused.
inline QLabel* MessageLabel(QWidget* window) {
    auto* label = new QLabel(window);
    label->setObjectName("LabelMessage");
    label->setWordWrap(true);
    label->setStyleSheet("color: #b00000;");
    return label;
}

inline QFont DebugMonospaceFont() {
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(12);
    return font;
}

// True when the board is stopped and no run has been asked for.
inline bool MachineStopped(const TVELKBoard& board) {
    return board.CurrentState() == RunStopped && board.RequestedState() == RunStopped;
}

// value as `digits` upper-case hex digits.
inline QString HexText(uint32_t value, int digits) {
    return QString("%1").arg(value, digits, 16, QChar('0')).toUpper();
}
