// Window sizes and places. A window keeps the client size its controls were laid out for where
// they fit in it, and grows where the platform's fonts need more; a window opens centred on its
// screen.
#pragma once

#include <QLayout>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>

// Fixes the window's size at `designed`, or larger where its layout needs more room to show
// every control at its minimum size.
inline void FixWindowSize(QWidget* window, QSize designed) {
    window->ensurePolished();
    if (QLayout* layout = window->layout()) layout->activate();
    window->setFixedSize(designed.expandedTo(window->minimumSizeHint()));
}

// Moves the window so that its frame's centre is the centre of its screen's available area. Before
// the first show the frame is not yet known and the client area stands for it.
inline void CentreOnScreen(QWidget* window) {
    QScreen* where = window->screen();
    if (!where) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(where->availableGeometry().center());
    window->move(frame.topLeft());
}
