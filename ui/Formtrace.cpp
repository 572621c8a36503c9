// The "Trace" window.
#include "ui/Formtrace.h"

#include "board/Emulator.h"
#include "debug/Debugger.h"
#include "ui/DebugWidgets.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <string>

namespace {

// Every field that a trace line is built from is compared. Update uses this to tell whether the
// newest line is a new one.
bool SameEntry(const TTraceEntry& a, const TTraceEntry& b) {
    return a.pc == b.pc && a.bytes == b.bytes && a.af == b.af && a.bc == b.bc && a.de == b.de &&
           a.hl == b.hl && a.ix == b.ix && a.iy == b.iy && a.sp == b.sp &&
           a.interrupt == b.interrupt;
}

} // namespace

TTraceModel::TTraceModel(const TDebugger& engine, QObject* parent)
    : QAbstractListModel(parent), debugger(engine) {}

// This is a flat list: a valid parent has no children.
int TTraceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows;
}

// Lines are formatted only when the view asks for them. Rows past the cached count are refused, so
// the model and the view agree between calls to Update.
QVariant TTraceModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows) return {};
    return QString::fromStdString(
        debugger.TraceLine(debugger.TraceAt(static_cast<size_t>(index.row()))));
}

// A shorter trace, as after Clear, resets the model. A longer one appends rows at the end. For
// example, with a full ring of N lines the count stays N after a step, so only the newest line,
// compared with the one remembered, shows that every row moved.
void TTraceModel::Update() {
    const int count = static_cast<int>(debugger.TraceCount());
    if (count < rows) {
        beginResetModel();
        rows = count;
        endResetModel();
        return;
    }
    if (count > rows) {
        beginInsertRows(QModelIndex(), rows, count - 1);
        rows = count;
        endInsertRows();
    }
    // Once the ring is full every new line moves the others up: the view repaints what it
    // shows, when the newest line is a new one.
    if (rows == 0) return;
    const TTraceEntry& last = debugger.TraceAt(static_cast<size_t>(rows - 1));
    if (SameEntry(last, newest)) return;
    newest = last;
    emit dataChanged(index(0), index(rows - 1), {Qt::DisplayRole});
}

// The window is a Qt::Tool window. Trace recording itself is switched on and off through the
// debugger.
TTraceForm::TTraceForm(TEmulator& owner, TDebugger& engine, QWidget* parent)
    : QWidget(parent, Qt::Tool), emulator(owner), debugger(engine) {
    setWindowTitle("Trace");
    resize(960, 480);

    chkKeep = new QCheckBox("Keep trace", this);
    chkKeep->setObjectName("ChkKeepTrace");
    connect(chkKeep, &QCheckBox::toggled, this, [this](bool on) {
        debugger.EnableTrace(on);
        RefreshView();
    });
    btnClear = new QPushButton("Clear", this);
    btnClear->setObjectName("BtnClearTrace");
    // After a clear the debugger's count is lower than the model's rows, so Update resets the
    // list.
    connect(btnClear, &QPushButton::clicked, this, [this] {
        debugger.ClearTrace();
        RefreshView();
    });
    btnExport = new QPushButton("Export...", this);
    btnExport->setObjectName("BtnExportTrace");
    connect(btnExport, &QPushButton::clicked, this, [this] { ExportClicked(); });
    labelCount = new QLabel(this);
    labelCount->setObjectName("LabelTraceCount");

    model = new TTraceModel(debugger, this);
    list = new QListView(this);
    list->setObjectName("TraceList");
    list->setModel(model);
    list->setFont(DebugMonospaceFont());
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    labelMessage = MessageLabel(this);

    auto* top = new QHBoxLayout;
    top->addWidget(chkKeep);
    top->addWidget(btnClear);
    top->addWidget(btnExport);
    top->addStretch();
    top->addWidget(labelCount);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(list, 1);
    layout->addWidget(labelMessage);
    RefreshView();
}

// The debugger writes the file. Its message is returned and shown, and a success clears any
// earlier message.
bool TTraceForm::ExportTo(const QString& path, QString& error) {
    std::string message;
    if (!debugger.ExportTrace(path.toStdString(), message)) {
        error = QString::fromStdString(message);
        labelMessage->setText(error);
        return false;
    }
    labelMessage->clear();
    return true;
}

void TTraceForm::ExportClicked() {
    QString path = QFileDialog::getSaveFileName(this, "Export Trace", QString(),
                                                "Text files (*.txt);;All files (*)");
    if (path.isEmpty()) return;
    QString error;
    ExportTo(path, error);
}

void TTraceForm::RefreshView() {
    {
        // The blocker stops the box from calling EnableTrace back while it is only being set to
        // the debugger's state.
        QSignalBlocker block(chkKeep);
        chkKeep->setChecked(debugger.TraceEnabled());
    }
    QScrollBar* bar = list->verticalScrollBar();
    // The bottom is checked before rows are added. The list follows new lines only if it was at
    // the bottom, so a user who scrolled up keeps their place.
    const bool atBottom = bar->value() >= bar->maximum();
    model->Update();
    if (atBottom) list->scrollToBottom();
    QString count = QString("%1 lines").arg(debugger.TraceCount());
    if (labelCount->text() != count) labelCount->setText(count);
}
