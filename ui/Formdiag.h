// The "Device Diagnostics Monitor" window. It owns the diagnostics monitor that the board and
// the devices log to while the window exists, and shows it: the twelve category boxes and the
// log-all box switch what is logged, the list shows the monitor's rows, and the buttons clear,
// copy or export them. The list is a view on the monitor's rows that catches up on a timer
// while the window is shown, so thousands of messages a second cost the window a few row
// insertions per refresh and nothing per message.
#pragma once

#include "board/Diagnostics.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <array>
#include <filesystem>
#include <memory>

class QCheckBox;
class QPushButton;
class QTableView;
class QTimer;

// The monitor's rows as the list's two columns, "Type" and "Diagnostic Message".
class TDiagListModel : public QAbstractTableModel {
public:
    explicit TDiagListModel(const TDiagMonitor& monitor, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Tells the views which rows the monitor dropped at the front and added at the end since
    // the last call. True when rows were added.
    bool Sync();
    // Starts again from the monitor's rows as they are (after they were cleared).
    void Restart();

private:
    const TDiagMonitor& monitor;
    int shownRows = 0;
    uint64_t seenAdded = 0;
    uint64_t seenDropped = 0;
};

class TDiagForm : public QWidget {
public:
    static constexpr int kRefreshMs = 50;

    explicit TDiagForm(QWidget* parent = nullptr);
    ~TDiagForm() override;

    TDiagMonitor& Monitor() { return *monitor; }
    // Brings the list up to date with the monitor now (the refresh timer's work).
    void SyncList();
    // Writes the export text to a file; a failure is shown in a message box.
    bool ExportTo(const std::filesystem::path& path);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ChkTypeModified(int category, bool ticked);
    void BtnClearClick();
    void BtnCopyAllClick();
    void BtnExportAllClick();

    std::unique_ptr<TDiagMonitor> monitor;
    std::array<QCheckBox*, kDiagCategoryCount> typeBoxes{};
    QCheckBox* chkLogAll = nullptr;
    TDiagListModel* model = nullptr;
    QTableView* list = nullptr;
    QTimer* refreshTimer = nullptr;
};
