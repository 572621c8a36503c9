// The "Registers" window: an editor of the CPU's registers while the machine is stopped.
// Refreshed by the main window after steps while it is shown; edits only while the machine is
// stopped, through the emulator (so that time travel replays them).
#pragma once

#include <QWidget>

class TEmulator;
class TDebugger;

class TRegistersForm : public QWidget {
public:
    TRegistersForm(TEmulator& emulator, TDebugger& debugger, QWidget* parent = nullptr);
    // Shows the machine as it is now.
    void RefreshView();

private:
    TEmulator& emulator;
    TDebugger& debugger;
};
