// The "Trace" window.
#include "ui/Formtrace.h"

TTraceForm::TTraceForm(TEmulator& owner, TDebugger& engine, QWidget* parent)
    : QWidget(parent, Qt::Tool), emulator(owner), debugger(engine) {
    setWindowTitle("Trace");
}

void TTraceForm::RefreshView() {}
