// The "Registers" window: an editor of the CPU's registers while the machine is stopped.
// Refreshed by the main window after steps while it is shown; edits only while the machine is
// stopped, through the emulator (so that time travel replays them). A field the user has
// changed keeps its text until Apply, Revert or the machine moving on.
#pragma once

#include "cpu/Z80.h"

#include <QString>
#include <QWidget>

#include <array>

class TEmulator;
class TDebugger;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TRegistersForm : public QWidget {
public:
    // AF BC DE HL AF' BC' DE' HL' IX IY SP PC, then I, R and IM.
    static constexpr int kPairs = 12;
    static constexpr int kFields = kPairs + 3;

    TRegistersForm(TEmulator& emulator, TDebugger& debugger, QWidget* parent = nullptr);
    // Shows the machine as it is now.
    void RefreshView();

    // Writes every field to the CPU; false with the message shown, nothing changed, when a
    // field is not a value or the machine is running.
    bool Apply();
    // Shows the registers as they are, forgetting the user's changes.
    void Revert();

private:
    void Load(const z80regs& regs);

    TEmulator& emulator;
    TDebugger& debugger;

    std::array<QLineEdit*, kFields> edits{};
    QCheckBox* chkIff1 = nullptr;
    QCheckBox* chkIff2 = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnRevert = nullptr;
    QLabel* labelMessage = nullptr;
    // The registers the fields were loaded from: the fields are loaded again only when the
    // machine's differ, so that a field the user is changing keeps its text.
    z80regs shown{};
    bool loaded = false;
    bool stoppedShown = false;
};
