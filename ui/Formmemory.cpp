// The "Memory Editor" window.
#include "ui/Formmemory.h"

TMemoryForm::TMemoryForm(TEmulator& owner, TDebugger& engine, QWidget* parent)
    : QWidget(parent, Qt::Tool), emulator(owner), debugger(engine) {
    setWindowTitle("Memory Editor");
}

void TMemoryForm::RefreshView() {}
