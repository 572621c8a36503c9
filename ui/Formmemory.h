// The "Memory Editor" window: a hex editor of the CPU's view of memory with labels, fill, save and
// load of a range. Refreshed by the main window after steps while it is shown; edits only while the
// machine is stopped, through the emulator (so that time travel replays them).
#pragma once

#include <QWidget>

class TEmulator;
class TDebugger;

class TMemoryForm : public QWidget {
public:
    TMemoryForm(TEmulator& emulator, TDebugger& debugger, QWidget* parent = nullptr);
    // Shows the machine as it is now.
    void RefreshView();

private:
    TEmulator& emulator;
    TDebugger& debugger;
};
