// The "Breakpoints" window.
#include "ui/Formbreakpoints.h"

TBreakpointsForm::TBreakpointsForm(TEmulator& owner, TDebugger& engine, QWidget* parent)
    : QWidget(parent, Qt::Tool), emulator(owner), debugger(engine) {
    setWindowTitle("Breakpoints");
}

void TBreakpointsForm::RefreshView() {}
