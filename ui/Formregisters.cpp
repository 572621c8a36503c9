// The "Registers" window.
#include "ui/Formregisters.h"

TRegistersForm::TRegistersForm(TEmulator& owner, TDebugger& engine, QWidget* parent)
    : QWidget(parent, Qt::Tool), emulator(owner), debugger(engine) {
    setWindowTitle("Registers");
}

void TRegistersForm::RefreshView() {}
