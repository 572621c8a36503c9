// The "Breakpoints" window: the breakpoint and watchpoint lists, the interrupt stops and the last
// stop. Refreshed by the main window after steps while it is shown; edits only while the machine is
// stopped, through the emulator (so that time travel replays them).
#pragma once

#include <QWidget>

class TEmulator;
class TDebugger;

class TBreakpointsForm : public QWidget {
public:
    TBreakpointsForm(TEmulator& emulator, TDebugger& debugger, QWidget* parent = nullptr);
    // Shows the machine as it is now.
    void RefreshView();

private:
    TEmulator& emulator;
    TDebugger& debugger;
};
