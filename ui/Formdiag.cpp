#include "ui/Formdiag.h"

TDiagForm::TDiagForm(QWidget* parent)
    : QWidget(parent, Qt::Tool), monitor(std::make_unique<TDiagMonitor>()) {
    setWindowTitle("Device Diagnostics Monitor");
    resize(640, 480);
    DiagMonitor = monitor.get();
}

TDiagForm::~TDiagForm() {
    if (DiagMonitor == monitor.get()) DiagMonitor = nullptr;
}
