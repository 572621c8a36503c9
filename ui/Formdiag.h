// The "Device Diagnostics Monitor" window. It owns the diagnostics monitor that the board and
// the devices log to while the window exists.
#pragma once

#include "board/Diagnostics.h"

#include <QWidget>

#include <memory>

class TDiagForm : public QWidget {
public:
    explicit TDiagForm(QWidget* parent = nullptr);
    ~TDiagForm() override;

private:
    std::unique_ptr<TDiagMonitor> monitor;
};
