// The "Line Coprocessor" window: the coprocessor's state (enabled, start, PC, selected register,
// wait line) and its list decoded from the start address as the coprocessor would run it, the
// instruction it executed last marked.
#pragma once

#include "ui/ViewerWindow.h"

#include <QStringList>

class QLabel;
class QListWidget;

class TLineCopForm : public TViewerWindow {
public:
    TLineCopForm(TEmulator& emulator, QWidget* parent);
    void RefreshView() override;

private:
    QLabel* labelState = nullptr;
    QListWidget* list = nullptr;
    QLabel* labelEnd = nullptr;
    // The list's texts as last shown, and the row marked.
    QStringList shownLines;
    int shownMark = -1;
};
