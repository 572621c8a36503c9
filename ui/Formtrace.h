// The "Trace" window: the trace of the last instructions, with labels, and its export.
// Refreshed by the main window after steps while it is shown; edits only while the machine is
// stopped, through the emulator (so that time travel replays them).
#pragma once

#include <QWidget>

class TEmulator;
class TDebugger;

class TTraceForm : public QWidget {
public:
    TTraceForm(TEmulator& emulator, TDebugger& debugger, QWidget* parent = nullptr);
    // Shows the machine as it is now.
    void RefreshView();

private:
    TEmulator& emulator;
    TDebugger& debugger;
};
