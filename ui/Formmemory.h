// The "Memory Editor" window: a hex editor of the CPU's view of memory with labels, fill, save and
// load of a range. Refreshed by the main window after steps while it is shown; edits only while the
// machine is stopped, through the emulator (so that time travel replays them).
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

class TEmulator;
class TDebugger;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTableWidget;
class QTableWidgetItem;

// Reads go through the board's PeekMemory, which has no side effects on the devices.
class TMemoryForm : public QWidget {
public:
    static constexpr int kRows = 16;
    static constexpr int kBytesPerRow = 16;
    // The columns after the bytes: the row's text and the labels of its bytes.
    static constexpr int kTextColumn = kBytesPerRow;
    static constexpr int kLabelColumn = kBytesPerRow + 1;

    TMemoryForm(TEmulator& emulator, TDebugger& debugger, QWidget* parent = nullptr);
    // Shows the machine as it is now.
    void RefreshView();

    // The first address shown (a multiple of 16).
    uint16_t FirstAddress() const;
    // Shows the rows from the one holding address (the last rows at most).
    void GoTo(uint16_t address);

    // What the dialogs do with their fields' texts. False with a message, nothing changed.
    // Fill and Load write only while the machine is stopped.
    bool FillRange(const QString& first, const QString& last, const QString& value, QString& error);
    bool SaveRange(const QString& first, const QString& last, const QString& path, QString& error);
    bool LoadFile(const QString& path, const QString& address, QString& error);

private:
    bool ParseRange(const QString& first, const QString& last, uint16_t& from, uint16_t& to,
                    QString& error) const;
    void GoClicked();
    void CellChanged(QTableWidgetItem* item);
    void FillClicked();
    void SaveClicked();
    void LoadClicked();
    void ShowMessage(const QString& text);

    TEmulator& emulator;
    TDebugger& debugger;

    QLineEdit* editAddress = nullptr;
    QPushButton* btnGo = nullptr;
    QTableWidget* grid = nullptr;
    QScrollBar* scroll = nullptr;
    QPushButton* btnFill = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnLoad = nullptr;
    QLabel* labelMessage = nullptr;
    bool stoppedShown = false;
    bool firstRefresh = true;
};
