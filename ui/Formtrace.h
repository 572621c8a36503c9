// The "Trace" window: the trace of the last instructions, with labels, and its export.
// Refreshed by the main window after steps while it is shown. The list formats only the lines
// it shows, straight from the debugger's trace ring.
#pragma once

#include "debug/Debugger.h"

#include <QAbstractListModel>
#include <QString>
#include <QWidget>

class TEmulator;
class QCheckBox;
class QLabel;
class QListView;
class QPushButton;

// The debugger's trace as a list of lines, oldest first.
class TTraceModel : public QAbstractListModel {
public:
    explicit TTraceModel(const TDebugger& debugger, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Takes in the lines kept since the last call.
    void Update();

private:
    const TDebugger& debugger;
    int rows = 0;
    // The newest line as last shown.
    TTraceEntry newest;
};

class TTraceForm : public QWidget {
public:
    TTraceForm(TEmulator& emulator, TDebugger& debugger, QWidget* parent = nullptr);
    // Shows the machine as it is now.
    void RefreshView();

    // Writes the trace to path; false with the message shown.
    bool ExportTo(const QString& path, QString& error);

private:
    void ExportClicked();

    TEmulator& emulator;
    TDebugger& debugger;

    QCheckBox* chkKeep = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnExport = nullptr;
    QListView* list = nullptr;
    TTraceModel* model = nullptr;
    QLabel* labelCount = nullptr;
    QLabel* labelMessage = nullptr;
};
