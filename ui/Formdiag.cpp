/*
 * Builds the diagnostics window and the table model that shows the monitor's rows. The constructor
 * creates the monitor, one box per category, the log-all box, the table view, the four buttons and
 * a refresh timer, then publishes the monitor through the global DiagMonitor pointer. The model
 * holds no rows of its own. It keeps the monitor's added and dropped totals as of its last look,
 * and Sync turns the difference into removals at the front and insertions at the end, or a full
 * reset when the counts do not agree. The timer runs only while the window is shown, and Clear
 * restarts the model.
 */
#include "ui/Formdiag.h"

#include "board/Emulator.h"
#include "ui/WindowFit.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kBoxColumns = 4;
constexpr int kRowHeight = 16;
constexpr int kTypeColumnWidth = 80;

const char* const kLogAllCaption =
    "Log ALL Messages to Log File (CAUTION! Large file produced, VERY SLOW)";

} // namespace

// ---- List model ------------------------------------------------------------------------------

TDiagListModel::TDiagListModel(const TDiagMonitor& source, QObject* parent)
    : QAbstractTableModel(parent), monitor(source) {
    // Taking the monitor's current totals here means the first Sync reports only changes made
    // after the model was built.
    Restart();
}

int TDiagListModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so an index with a parent has no rows or columns.
    return parent.isValid() ? 0 : shownRows;
}

int TDiagListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant TDiagListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // Rows dropped since the last Sync() shift the monitor's rows towards the front.
    const auto& rows = monitor.Rows();
    // For example, after 3 drops view row 5 reads monitor row 2, and view rows 0 to 2 read empty
    // until Sync removes them.
    uint64_t shift = monitor.RowsDropped() - seenDropped;
    if (static_cast<uint64_t>(index.row()) < shift) return {};
    uint64_t at = index.row() - shift;
    // A row the view still counts but the monitor no longer holds reads as empty.
    if (at >= rows.size()) return {};
    const TDiagRow& row = rows[at];
    if (index.column() == 0) return QString::fromLatin1(kDiagTypeLabels[row.category]);
    return QString::fromStdString(row.text);
}

QVariant TDiagListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return section == 0 ? QString("Type") : QString("Diagnostic Message");
}

bool TDiagListModel::Sync() {
    // These are differences between running totals, so any number of changes between two calls is
    // caught at once.
    uint64_t dropped = monitor.RowsDropped() - seenDropped;
    uint64_t added = monitor.RowsAdded() - seenAdded;
    if (dropped == 0 && added == 0) return false;
    int size = static_cast<int>(monitor.Rows().size());
    seenDropped += dropped;
    seenAdded += added;
    // More dropped than were shown, or the rows were cleared: start from the monitor's rows.
    uint64_t shown = static_cast<uint64_t>(shownRows);
    // For example, with 10 shown, 2 dropped and 5 added, the monitor must hold 13 rows. After a
    // clear it holds fewer, so the view is reset instead.
    if (dropped > shown || shown + added - dropped != static_cast<uint64_t>(size)) {
        beginResetModel();
        shownRows = size;
        endResetModel();
        // The result tells SyncList whether to scroll to the newest row.
        return added > 0;
    }
    if (dropped > 0) {
        // seenDropped has already absorbed these drops, so data() maps view rows straight to
        // monitor rows again once they are removed.
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(dropped) - 1);
        shownRows -= static_cast<int>(dropped);
        endRemoveRows();
    }
    // After the removal shownRows is shown minus dropped, and size is that plus added, so exactly
    // the added rows are inserted.
    if (size > shownRows) {
        beginInsertRows(QModelIndex(), shownRows, size - 1);
        shownRows = size;
        endInsertRows();
    }
    return added > 0;
}

void TDiagListModel::Restart() {
    beginResetModel();
    shownRows = static_cast<int>(monitor.Rows().size());
    seenAdded = monitor.RowsAdded();
    seenDropped = monitor.RowsDropped();
    endResetModel();
}

// ---- Window ----------------------------------------------------------------------------------

TDiagForm::TDiagForm(QWidget* parent)
    : QWidget(parent, Qt::Tool), monitor(std::make_unique<TDiagMonitor>()) {
    setWindowTitle("Device Diagnostics Monitor");

    auto* group = new QGroupBox(" Messages to Display ", this);
    auto* boxes = new QGridLayout(group);
    // The boxes fill a grid four columns wide, so category 5 lands in row 1, column 1.
    for (int category = 0; category < kDiagCategoryCount; ++category) {
        auto* box = new QCheckBox(kDiagCaptions[category], group);
        box->setObjectName(QString("ChkType%1").arg(category));
        box->setProperty("tag", category);
        boxes->addWidget(box, category / kBoxColumns, category % kBoxColumns);
        connect(box, &QCheckBox::toggled, this,
                [this, category](bool ticked) { ChkTypeModified(category, ticked); });
        typeBoxes[category] = box;
    }
    chkLogAll = new QCheckBox(kLogAllCaption, group);
    chkLogAll->setObjectName("ChkLogAll");
    // The log-all box spans all four columns at row kDiagCategoryCount / 4.
    boxes->addWidget(chkLogAll, kDiagCategoryCount / kBoxColumns, 0, 1, kBoxColumns);
    connect(chkLogAll, &QCheckBox::toggled, this,
            [this](bool ticked) { monitor->SetLogAll(ticked); });

    model = new TDiagListModel(*monitor, this);
    list = new QTableView(this);
    list->setObjectName("MessageList");
    list->setModel(model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->verticalHeader()->hide();
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setMinimumSectionSize(kRowHeight);
    list->verticalHeader()->setDefaultSectionSize(kRowHeight);
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list->horizontalHeader()->setStretchLastSection(true);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->setColumnWidth(0, kTypeColumnWidth);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // The order of this table fixes the made[] indexes wired below.
    const std::pair<const char*, const char*> captions[] = {{"BtnClear", "Clear"},
                                                            {"BtnCopyAll", "Copy All"},
                                                            {"BtnExportAll", "Export All..."},
                                                            {"BtnClose", "Close"}};
    QPushButton* made[4];
    for (int i = 0; i < 4; ++i) {
        made[i] = new QPushButton(captions[i].second, this);
        made[i]->setObjectName(captions[i].first);
        buttons->addWidget(made[i]);
    }
    connect(made[0], &QPushButton::clicked, this, [this] { BtnClearClick(); });
    connect(made[1], &QPushButton::clicked, this, [this] { BtnCopyAllClick(); });
    connect(made[2], &QPushButton::clicked, this, [this] { BtnExportAllClick(); });
    // Close only hides the window, so the monitor and its rows stay and logging goes on.
    connect(made[3], &QPushButton::clicked, this, [this] { hide(); });

    auto* column = new QVBoxLayout(this);
    column->addWidget(group);
    column->addWidget(list, 1);
    column->addLayout(buttons);
    FixWindowSize(this, QSize(640, 480));

    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(kRefreshMs);
    connect(refreshTimer, &QTimer::timeout, this, [this] { SyncList(); });
    // The board and devices log through this pointer for as long as the window exists.
    DiagMonitor = monitor.get();
}

TDiagForm::~TDiagForm() {
    // The pointer is cleared only if it still names this window's monitor, so a monitor published
    // later is left in place.
    if (DiagMonitor == monitor.get()) DiagMonitor = nullptr;
}

void TDiagForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Rows logged while the window was hidden appear at once instead of at the first timer tick.
    SyncList();
    refreshTimer->start();
}

void TDiagForm::hideEvent(QHideEvent* event) {
    // A hidden window does no refresh work, though messages still reach the monitor.
    refreshTimer->stop();
    QWidget::hideEvent(event);
}

void TDiagForm::SyncList() {
    // The newest row comes into view as it arrives.
    if (model->Sync()) list->scrollToBottom();
}

void TDiagForm::ChkTypeModified(int category, bool ticked) {
    monitor->SetCategoryEnabled(static_cast<DiagCategory>(category), ticked);
}

void TDiagForm::BtnClearClick() {
    monitor->Clear();
    // Restarting at once empties the view now instead of waiting for Sync's reset path at the next
    // tick.
    model->Restart();
}

void TDiagForm::BtnCopyAllClick() {
    QGuiApplication::clipboard()->setText(QString::fromStdString(monitor->CopyAllText()));
}

void TDiagForm::BtnExportAllClick() {
    QFileDialog dialog(this, "Export Diagnostic Messages");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter("Text Files (*.txt)");
    dialog.setDefaultSuffix("txt");
    if (dialog.exec() != QDialog::Accepted) return;
    QStringList chosen = dialog.selectedFiles();
    // A cancelled dialog or an empty selection exports nothing.
    if (!chosen.isEmpty()) ExportTo(std::filesystem::path(chosen.first().toStdString()));
}

bool TDiagForm::ExportTo(const std::filesystem::path& path) {
    std::string error;
    if (monitor->ExportToFile(path, error)) return true;
    QMessageBox::critical(this, kWindowTitle, QString::fromStdString(error));
    return false;
}
