// The "Breakpoints" window.
#include "ui/Formbreakpoints.h"

#include "board/Emulator.h"
#include "debug/Debugger.h"
#include "ui/DebugWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <string>

namespace {

enum BreakpointColumn { BpEnabled, BpAddress, BpCondition, BpHitCount, BpHits, BpColumns };
enum WatchColumn { WpSpace, WpRange, WpRead, WpWrite, WpEnabled, WpColumns };

const char* const kSpaceNames[] = {"CPU", "RAM", "Port"};

QString Hex(uint32_t value, int digits) {
    return "$" + QString("%1").arg(value, digits, 16, QChar('0'));
}

QTableWidget* ListTable(QWidget* parent, const char* name, const QStringList& headers) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setFont(DebugMonospaceFont());
    return table;
}

// A cell that shows text, or a tick box when checkable; the row's id goes in its data.
QTableWidgetItem* Cell(const QString& text, int id, bool checkable = false, bool checked = false) {
    auto* item = new QTableWidgetItem;
    item->setData(Qt::UserRole, id);
    if (checkable) {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    } else {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setText(text);
    }
    return item;
}

// Fills table with rows (a text per column, "1"/"0" for the tick columns) when they differ
// from shown.
void FillTable(QTableWidget* table, const std::vector<QStringList>& rows,
               std::vector<QStringList>& shown, const std::vector<int>& ids,
               const std::vector<int>& tickColumns, int lockedRows) {
    if (rows == shown) return;
    shown = rows;
    QSignalBlocker block(table);
    int selected = table->currentRow();
    table->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        for (int column = 0; column < rows[row].size(); ++column) {
            bool tick =
                std::find(tickColumns.begin(), tickColumns.end(), column) != tickColumns.end();
            QTableWidgetItem* item =
                Cell(rows[row][column], ids[row], tick, rows[row][column] == "1");
            if (tick && row < lockedRows) item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            table->setItem(row, column, item);
        }
    }
    if (selected >= 0 && selected < table->rowCount()) table->selectRow(selected);
}

} // namespace

TBreakpointsForm::TBreakpointsForm(TEmulator& owner, TDebugger& engine, QWidget* parent)
    : QWidget(parent, Qt::Tool), emulator(owner), debugger(engine) {
    setWindowTitle("Breakpoints");
    resize(560, 520);

    auto* breakGroup = new QGroupBox(" Breakpoints ", this);
    BuildBreakpoints(breakGroup);
    auto* watchGroup = new QGroupBox(" Watchpoints ", this);
    BuildWatchpoints(watchGroup);

    chkInterrupt = new QCheckBox("Stop on interrupt", this);
    chkInterrupt->setObjectName("ChkStopOnInterrupt");
    chkNmi = new QCheckBox("Stop on NMI", this);
    chkNmi->setObjectName("ChkStopOnNmi");
    for (QCheckBox* box : {chkInterrupt, chkNmi})
        connect(box, &QCheckBox::toggled, this, [this] {
            debugger.SetBreakOnInterrupt(chkInterrupt->isChecked(), chkNmi->isChecked());
        });
    labelStop = new QLabel(this);
    labelStop->setObjectName("LabelLastStop");
    labelStop->setWordWrap(true);
    labelMessage = MessageLabel(this);

    auto* interrupts = new QHBoxLayout;
    interrupts->addWidget(chkInterrupt);
    interrupts->addWidget(chkNmi);
    interrupts->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(breakGroup, 1);
    layout->addWidget(watchGroup, 1);
    layout->addLayout(interrupts);
    layout->addWidget(labelStop);
    layout->addWidget(labelMessage);
    RefreshView();
}

void TBreakpointsForm::BuildBreakpoints(QWidget* group) {
    breakpointTable = ListTable(group, "BreakpointTable",
                                {"Enabled", "Address", "Condition", "Hit count", "Hits"});
    breakpointTable->horizontalHeader()->setSectionResizeMode(BpCondition, QHeaderView::Stretch);
    connect(breakpointTable, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { BreakpointItemChanged(item); });
    editAddress = new QLineEdit(group);
    editAddress->setObjectName("EditBreakAddress");
    editAddress->setPlaceholderText("address");
    editCondition = new QLineEdit(group);
    editCondition->setObjectName("EditBreakCondition");
    editCondition->setPlaceholderText("condition (empty: none)");
    editHitCount = new QLineEdit(group);
    editHitCount->setObjectName("EditBreakHitCount");
    editHitCount->setPlaceholderText("hit count");
    editHitCount->setMaximumWidth(80);
    btnAdd = new QPushButton("Add", group);
    btnAdd->setObjectName("BtnAddBreakpoint");
    btnRemove = new QPushButton("Remove", group);
    btnRemove->setObjectName("BtnRemoveBreakpoint");
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        if (AddBreakpoint(editAddress->text(), editCondition->text(), editHitCount->text())) {
            editAddress->clear();
            editCondition->clear();
            editHitCount->clear();
        }
    });
    connect(btnRemove, &QPushButton::clicked, this, [this] { RemoveSelectedBreakpoint(); });

    auto* fields = new QHBoxLayout;
    fields->addWidget(editAddress, 1);
    fields->addWidget(editCondition, 2);
    fields->addWidget(editHitCount);
    fields->addWidget(btnAdd);
    fields->addWidget(btnRemove);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(breakpointTable);
    layout->addLayout(fields);
}

void TBreakpointsForm::BuildWatchpoints(QWidget* group) {
    watchTable =
        ListTable(group, "WatchpointTable", {"Space", "Range", "Read", "Write", "Enabled"});
    watchTable->horizontalHeader()->setStretchLastSection(true);
    connect(watchTable, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { WatchpointItemChanged(item); });
    comboSpace = new QComboBox(group);
    comboSpace->setObjectName("ComboWatchSpace");
    for (const char* name : kSpaceNames)
        comboSpace->addItem(name);
    editFirst = new QLineEdit(group);
    editFirst->setObjectName("EditWatchFirst");
    editFirst->setPlaceholderText("first");
    editLast = new QLineEdit(group);
    editLast->setObjectName("EditWatchLast");
    editLast->setPlaceholderText("last (empty: first)");
    chkRead = new QCheckBox("Read", group);
    chkRead->setObjectName("ChkWatchRead");
    chkWrite = new QCheckBox("Write", group);
    chkWrite->setObjectName("ChkWatchWrite");
    chkWrite->setChecked(true);
    btnAddWatch = new QPushButton("Add", group);
    btnAddWatch->setObjectName("BtnAddWatchpoint");
    btnRemoveWatch = new QPushButton("Remove", group);
    btnRemoveWatch->setObjectName("BtnRemoveWatchpoint");
    connect(btnAddWatch, &QPushButton::clicked, this, [this] {
        if (AddWatchpoint(comboSpace->currentIndex(), editFirst->text(), editLast->text(),
                          chkRead->isChecked(), chkWrite->isChecked())) {
            editFirst->clear();
            editLast->clear();
        }
    });
    connect(btnRemoveWatch, &QPushButton::clicked, this, [this] { RemoveSelectedWatchpoint(); });

    auto* fields = new QHBoxLayout;
    fields->addWidget(comboSpace);
    fields->addWidget(editFirst, 1);
    fields->addWidget(editLast, 1);
    fields->addWidget(chkRead);
    fields->addWidget(chkWrite);
    fields->addWidget(btnAddWatch);
    fields->addWidget(btnRemoveWatch);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(watchTable);
    layout->addLayout(fields);
}

// ---- Edits -----------------------------------------------------------------------------------

bool TBreakpointsForm::AddBreakpoint(const QString& addressText, const QString& condition,
                                     const QString& hitCountText) {
    std::string error;
    std::optional<uint16_t> address =
        ParseAddress(addressText.toStdString(), &debugger.Symbols(), &debugger, error);
    if (!address) {
        ShowMessage("Address: " + QString::fromStdString(error));
        return false;
    }
    uint32_t hitCount = 0;
    if (!hitCountText.trimmed().isEmpty()) {
        bool ok = false;
        hitCount = hitCountText.trimmed().toUInt(&ok);
        if (!ok) {
            ShowMessage("Hit count: not a number: '" + hitCountText + "'");
            return false;
        }
    }
    if (!debugger.AddBreakpoint(*address, condition.trimmed().toStdString(), hitCount, error)) {
        ShowMessage("Condition: " + QString::fromStdString(error));
        return false;
    }
    ShowMessage("");
    RefreshView();
    return true;
}

bool TBreakpointsForm::AddWatchpoint(int spaceIndex, const QString& firstText,
                                     const QString& lastText, bool read, bool write) {
    const TWatchSpace space = static_cast<TWatchSpace>(spaceIndex);
    auto parse = [&](const QString& text, const char* field) -> std::optional<uint32_t> {
        std::string error;
        std::optional<uint32_t> value;
        if (space == TWatchSpace::Ram) {
            value = ParseRamAddress(text.toStdString(), &debugger.Symbols(), TVELKBoard::kRamSize,
                                    error);
        } else if (auto address =
                       ParseAddress(text.toStdString(), &debugger.Symbols(), &debugger, error)) {
            value = *address;
        }
        if (!value) ShowMessage(QString(field) + ": " + QString::fromStdString(error));
        return value;
    };
    std::optional<uint32_t> first = parse(firstText, "First");
    if (!first) return false;
    std::optional<uint32_t> last = first;
    if (!lastText.trimmed().isEmpty()) last = parse(lastText, "Last");
    if (!last) return false;
    std::string error;
    if (!debugger.AddWatchpoint(space, *first, *last, read, write, error)) {
        ShowMessage(QString::fromStdString(error));
        return false;
    }
    ShowMessage("");
    RefreshView();
    return true;
}

void TBreakpointsForm::RemoveSelectedBreakpoint() {
    int row = breakpointTable->currentRow();
    if (row < 0) return;
    if (row == 0) {
        ShowMessage("The BP box is set in the debugger window.");
        return;
    }
    debugger.RemoveBreakpoint(breakpointTable->item(row, BpAddress)->data(Qt::UserRole).toInt());
    ShowMessage("");
    RefreshView();
}

void TBreakpointsForm::RemoveSelectedWatchpoint() {
    int row = watchTable->currentRow();
    if (row < 0) return;
    debugger.RemoveWatchpoint(watchTable->item(row, WpRange)->data(Qt::UserRole).toInt());
    ShowMessage("");
    RefreshView();
}

void TBreakpointsForm::BreakpointItemChanged(QTableWidgetItem* item) {
    if (item->column() != BpEnabled || item->row() == 0) return;
    debugger.EnableBreakpoint(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
    RefreshView();
}

void TBreakpointsForm::WatchpointItemChanged(QTableWidgetItem* item) {
    if (item->column() != WpEnabled) return;
    debugger.EnableWatchpoint(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
    RefreshView();
}

void TBreakpointsForm::ShowMessage(const QString& text) {
    labelMessage->setText(text);
}

// ---- View ------------------------------------------------------------------------------------

void TBreakpointsForm::RefreshView() {
    ShowBreakpoints();
    ShowWatchpoints();
    {
        QSignalBlocker blockInterrupt(chkInterrupt);
        QSignalBlocker blockNmi(chkNmi);
        chkInterrupt->setChecked(debugger.BreaksOnMaskable());
        chkNmi->setChecked(debugger.BreaksOnNmi());
    }
    const std::optional<TStopReason>& stop = debugger.LastStop();
    QString stopText =
        stop ? "Last stop: " + QString::fromStdString(debugger.Describe(*stop)) : QString();
    if (labelStop->text() != stopText) labelStop->setText(stopText);
}

void TBreakpointsForm::ShowBreakpoints() {
    std::vector<QStringList> rows;
    std::vector<int> ids;
    const bool boxSet = BreakpointAddress >= 0 && BreakpointAddress <= 0xFFFF;
    rows.push_back({boxSet ? "1" : "0",
                    boxSet ? QString::fromStdString(
                                 debugger.FormatAddress(static_cast<uint16_t>(BreakpointAddress)))
                           : QString("-"),
                    "BP box", "", ""});
    ids.push_back(0);
    for (const TBreakpoint& b : debugger.Breakpoints()) {
        rows.push_back({b.enabled ? "1" : "0",
                        QString::fromStdString(debugger.FormatAddress(b.address)),
                        QString::fromStdString(b.condition), QString::number(b.hitCount),
                        QString::number(b.hits)});
        ids.push_back(b.id);
    }
    FillTable(breakpointTable, rows, shownBreakpoints, ids, {BpEnabled}, 1);
}

void TBreakpointsForm::ShowWatchpoints() {
    std::vector<QStringList> rows;
    std::vector<int> ids;
    for (const TWatchpoint& w : debugger.Watchpoints()) {
        const int digits = w.space == TWatchSpace::Ram ? 5 : w.space == TWatchSpace::Port ? 2 : 4;
        rows.push_back({kSpaceNames[static_cast<int>(w.space)],
                        Hex(w.first, digits) + "-" + Hex(w.last, digits), w.read ? "yes" : "",
                        w.write ? "yes" : "", w.enabled ? "1" : "0"});
        ids.push_back(w.id);
    }
    FillTable(watchTable, rows, shownWatchpoints, ids, {WpEnabled}, 0);
}
