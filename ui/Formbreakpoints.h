// The "Breakpoints" window: the breakpoint and watchpoint lists, the interrupt stops and the last
// stop. Refreshed by the main window after steps while it is shown; edits only while the machine is
// stopped, through the emulator (so that time travel replays them).
// Breakpoints and watchpoints are the debugger engine's, not the machine's: they change at any
// time. The first row of the breakpoint list is the debugger window's own breakpoint (the BP
// box), shown here but edited only there.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class TEmulator;
class TDebugger;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class TBreakpointsForm : public QWidget {
public:
    TBreakpointsForm(TEmulator& emulator, TDebugger& debugger, QWidget* parent = nullptr);
    // Shows the machine as it is now.
    void RefreshView();

    // What the Add buttons do with the fields' texts; false with the message shown in the
    // window, nothing added.
    bool AddBreakpoint(const QString& address, const QString& condition, const QString& hitCount);
    bool AddWatchpoint(int space, const QString& first, const QString& last, bool read, bool write);

private:
    void BuildBreakpoints(QWidget* group);
    void BuildWatchpoints(QWidget* group);
    void ShowBreakpoints();
    void ShowWatchpoints();
    void RemoveSelectedBreakpoint();
    void RemoveSelectedWatchpoint();
    void BreakpointItemChanged(QTableWidgetItem* item);
    void WatchpointItemChanged(QTableWidgetItem* item);
    void ShowMessage(const QString& text);

    TEmulator& emulator;
    TDebugger& debugger;

    QTableWidget* breakpointTable = nullptr;
    QLineEdit* editAddress = nullptr;
    QLineEdit* editCondition = nullptr;
    QLineEdit* editHitCount = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;

    QTableWidget* watchTable = nullptr;
    QComboBox* comboSpace = nullptr;
    QLineEdit* editFirst = nullptr;
    QLineEdit* editLast = nullptr;
    QCheckBox* chkRead = nullptr;
    QCheckBox* chkWrite = nullptr;
    QPushButton* btnAddWatch = nullptr;
    QPushButton* btnRemoveWatch = nullptr;

    QCheckBox* chkInterrupt = nullptr;
    QCheckBox* chkNmi = nullptr;
    QLabel* labelStop = nullptr;
    QLabel* labelMessage = nullptr;

    // The rows as last shown, to rebuild a table only when they change.
    std::vector<QStringList> shownBreakpoints;
    std::vector<QStringList> shownWatchpoints;
};
