// The "Memory Editor" window.
#include "ui/Formmemory.h"

#include "base/AtomicFile.h"
#include "board/Emulator.h"
#include "debug/Debugger.h"
#include "ui/DebugWidgets.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace {

// The largest scroll value: 0x10000 / 16 = 4096 rows of memory, less the 16 shown, is 4080, whose
// first address is 0xFF00, so the last page ends exactly at 0xFFFF.
constexpr int kLastFirstRow = 0x10000 / TMemoryForm::kBytesPerRow - TMemoryForm::kRows;

// A dialog of labelled fields with OK and Cancel; false when cancelled.
bool AskFields(QWidget* parent, const QString& title, const QStringList& names,
               QStringList& values) {
    // One line edit per name, pre-filled from values by index (empty when values is shorter);
    // values is replaced only on OK, so a cancel leaves the caller's texts untouched.
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* form = new QFormLayout(&dialog);
    std::vector<QLineEdit*> edits;
    for (int i = 0; i < names.size(); ++i) {
        auto* edit = new QLineEdit(i < values.size() ? values[i] : QString(), &dialog);
        form->addRow(names[i], edit);
        edits.push_back(edit);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return false;
    values.clear();
    for (QLineEdit* edit : edits)
        values.push_back(edit->text());
    return true;
}

} // namespace

// A tool window whose grid always holds exactly kRows rows; scrolling reloads their contents
// rather than moving the grid.
TMemoryForm::TMemoryForm(TEmulator& owner, TDebugger& engine, QWidget* parent)
    : QWidget(parent, Qt::Tool), emulator(owner), debugger(engine) {
    setWindowTitle("Memory Editor");
    resize(760, 440);

    editAddress = new QLineEdit(this);
    editAddress->setObjectName("EditMemoryAddress");
    editAddress->setPlaceholderText("address");
    btnGo = new QPushButton("Go", this);
    btnGo->setObjectName("BtnMemoryGo");
    connect(btnGo, &QPushButton::clicked, this, [this] { GoClicked(); });
    connect(editAddress, &QLineEdit::returnPressed, this, [this] { GoClicked(); });

    grid = new QTableWidget(kRows, kBytesPerRow + 2, this);
    grid->setObjectName("MemoryTable");
    grid->setFont(DebugMonospaceFont());
    QStringList headers;
    for (int i = 0; i < kBytesPerRow; ++i)
        headers << QString::number(i, 16).toUpper();
    headers << "Text"
            << "Labels";
    grid->setHorizontalHeaderLabels(headers);
    grid->horizontalHeader()->setMinimumSectionSize(8);
    for (int i = 0; i < kBytesPerRow; ++i)
        grid->setColumnWidth(i, 26);
    grid->setColumnWidth(kTextColumn, 140);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every cell gets an item up front, so RefreshView and CellChanged call item() without null
    // checks; the text and label cells lack ItemIsEditable, so only the byte cells can be edited.
    for (int row = 0; row < kRows; ++row) {
        grid->setVerticalHeaderItem(row, new QTableWidgetItem);
        for (int column = 0; column < kBytesPerRow + 2; ++column) {
            auto* item = new QTableWidgetItem;
            if (column >= kBytesPerRow) item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            grid->setItem(row, column, item);
        }
    }
    // itemChanged also fires when code sets a cell's text; RefreshView blocks the grid's signals
    // so that its own updates never reach CellChanged.
    connect(grid, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { CellChanged(item); });

    // The scroll value is the index of the first row shown, one step per 16 bytes, and a page is
    // the 16 rows shown; the grid's own scroll bars are off.
    scroll = new QScrollBar(Qt::Vertical, this);
    scroll->setObjectName("MemoryScroll");
    scroll->setRange(0, kLastFirstRow);
    scroll->setPageStep(kRows);
    connect(scroll, &QScrollBar::valueChanged, this, [this] { RefreshView(); });

    btnFill = new QPushButton("Fill...", this);
    btnFill->setObjectName("BtnMemoryFill");
    btnSave = new QPushButton("Save Range...", this);
    btnSave->setObjectName("BtnMemorySave");
    btnLoad = new QPushButton("Load File...", this);
    btnLoad->setObjectName("BtnMemoryLoad");
    connect(btnFill, &QPushButton::clicked, this, [this] { FillClicked(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveClicked(); });
    connect(btnLoad, &QPushButton::clicked, this, [this] { LoadClicked(); });
    labelMessage = MessageLabel(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Address", this));
    top->addWidget(editAddress);
    top->addWidget(btnGo);
    top->addStretch();
    top->addWidget(btnFill);
    top->addWidget(btnSave);
    top->addWidget(btnLoad);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(grid, 1);
    middle->addWidget(scroll);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addWidget(labelMessage);
    // firstRefresh makes this call set the edit triggers and buttons to the machine's state.
    RefreshView();
}

uint16_t TMemoryForm::FirstAddress() const {
    // At most 4080 * 16 = 0xFF00, so the product fits in 16 bits.
    return static_cast<uint16_t>(scroll->value() * kBytesPerRow);
}

void TMemoryForm::GoTo(uint16_t address) {
    // The row is clamped so the page never runs past 0xFFFF: 0xFFF0 gives row 4095, clamped to
    // 4080, showing 0xFF00 to 0xFFFF with the address in the last row. setValue refreshes only
    // when the value changes, so the explicit refresh covers an unchanged value.
    scroll->setValue(std::min(address / kBytesPerRow, kLastFirstRow));
    RefreshView();
}

void TMemoryForm::GoClicked() {
    std::string error;
    // The text is parsed with the debugger's symbol table and the debugger itself; on failure the
    // parser's message is shown and the view stays where it was.
    std::optional<uint16_t> address =
        ParseAddress(editAddress->text().toStdString(), &debugger.Symbols(), &debugger, error);
    if (!address) {
        ShowMessage("Address: " + QString::fromStdString(error));
        return;
    }
    ShowMessage("");
    GoTo(*address);
}

// ---- Edits -----------------------------------------------------------------------------------

void TMemoryForm::CellChanged(QTableWidgetItem* item) {
    // The text and label columns are shown, not edited, so their changes are ignored.
    if (item->column() >= kBytesPerRow) return;
    // The cell's position gives its address, e.g. row 2, column 5 on the page from 0x1000 is
    // 0x1025.
    const uint16_t address =
        static_cast<uint16_t>(FirstAddress() + item->row() * kBytesPerRow + item->column());
    // One or two hex digits only: "7" writes 0x07, "fF" writes 0xFF, and "100" or "0x10" is
    // rejected.
    static const QRegularExpression byteText("^[0-9A-Fa-f]{1,2}$");
    const QString text = item->text().trimmed();
    // The machine's state is checked before the text, so while running every edit is refused with
    // the same message.
    if (!MachineStopped(emulator.GetBoard())) {
        ShowMessage("Memory can be changed only while the machine is stopped.");
    } else if (!byteText.match(text).hasMatch()) {
        ShowMessage("Not a byte: '" + text + "' (one or two hex digits)");
    } else {
        emulator.WriteMemory(address, static_cast<uint8_t>(text.toUInt(nullptr, 16)));
        ShowMessage("");
    }
    // Shows what memory holds now, whether the byte was written or not.
    RefreshView();
}

// Both ends are inclusive and may be equal, giving one byte; each error names the field that
// failed, and from and to are left alone on any failure.
bool TMemoryForm::ParseRange(const QString& first, const QString& last, uint16_t& from,
                             uint16_t& to, QString& error) const {
    std::string message;
    std::optional<uint16_t> start =
        ParseAddress(first.toStdString(), &debugger.Symbols(), &debugger, message);
    if (!start) {
        error = "First: " + QString::fromStdString(message);
        return false;
    }
    std::optional<uint16_t> end =
        ParseAddress(last.toStdString(), &debugger.Symbols(), &debugger, message);
    if (!end) {
        error = "Last: " + QString::fromStdString(message);
        return false;
    }
    if (*end < *start) {
        error = "The last address is below the first.";
        return false;
    }
    from = *start;
    to = *end;
    return true;
}

bool TMemoryForm::FillRange(const QString& first, const QString& last, const QString& value,
                            QString& error) {
    uint16_t from = 0, to = 0;
    if (!ParseRange(first, last, from, to, error)) return false;
    std::optional<int64_t> byte = ParseNumber(value.trimmed().toStdString(), true);
    // Anything that does not parse or lies outside 0 to 0xFF is rejected with the trimmed text in
    // the message.
    if (!byte || *byte < 0 || *byte > 0xFF) {
        error = "Value: not a byte: '" + value.trimmed() + "'";
        return false;
    }
    // Checked after parsing, so mistakes in the fields are reported even while the machine runs.
    if (!MachineStopped(emulator.GetBoard())) {
        error = "Memory can be changed only while the machine is stopped.";
        return false;
    }
    // One write of the whole range: 0x1000 to 0x10FF gives 256 bytes; the length is computed
    // unsigned, so 0x0000 to 0xFFFF gives 65536 without wrapping.
    emulator.WriteMemory(from, std::vector<uint8_t>(to - from + 1u, static_cast<uint8_t>(*byte)));
    RefreshView();
    return true;
}

bool TMemoryForm::SaveRange(const QString& first, const QString& last, const QString& path,
                            QString& error) {
    uint16_t from = 0, to = 0;
    if (!ParseRange(first, last, from, to, error)) return false;
    std::vector<uint8_t> bytes;
    // The counter is 32 bits so a range ending at 0xFFFF ends the loop; saving does not need the
    // machine stopped, as it only reads through PeekMemory.
    for (uint32_t address = from; address <= to; ++address)
        bytes.push_back(emulator.GetBoard().PeekMemory(static_cast<uint16_t>(address)));
    std::string reason;
    // On failure the message names the file and gives the writer's reason.
    if (!ReplaceFileContents(path.toStdString(), bytes.data(), bytes.size(), reason)) {
        error = path + " could not be written: " + QString::fromStdString(reason);
        return false;
    }
    return true;
}

bool TMemoryForm::LoadFile(const QString& path, const QString& addressText, QString& error) {
    std::string message;
    std::optional<uint16_t> address =
        ParseAddress(addressText.toStdString(), &debugger.Symbols(), &debugger, message);
    if (!address) {
        error = "Address: " + QString::fromStdString(message);
        return false;
    }
    // Like Fill, the address is parsed before the stopped check, so its errors come first.
    if (!MachineStopped(emulator.GetBoard())) {
        error = "Memory can be changed only while the machine is stopped.";
        return false;
    }
    // The emulator loads the file at the parsed address; its message is passed on as it stands.
    if (!emulator.LoadProgram(path.toStdString(), *address, message)) {
        error = QString::fromStdString(message);
        return false;
    }
    RefreshView();
    return true;
}

void TMemoryForm::FillClicked() {
    // The defaults cover the page shown: its first address and 0xFF more, i.e. 256 bytes in 16
    // rows, e.g. 0xFF00 to 0xFFFF on the last page, with 00 as the value.
    QStringList values{HexText(FirstAddress(), 4), HexText(FirstAddress() + 0xFF, 4), "00"};
    if (!AskFields(this, "Fill", {"First", "Last", "Value"}, values)) return;
    QString error;
    // An empty message on success clears any earlier error.
    ShowMessage(FillRange(values[0], values[1], values[2], error) ? QString() : error);
}

void TMemoryForm::SaveClicked() {
    QStringList values{HexText(FirstAddress(), 4), HexText(FirstAddress() + 0xFF, 4)};
    if (!AskFields(this, "Save Range", {"First", "Last"}, values)) return;
    // The file is asked for after the range; cancelling either dialog does nothing.
    QString path = QFileDialog::getSaveFileName(this, "Save Range");
    if (path.isEmpty()) return;
    QString error;
    ShowMessage(SaveRange(values[0], values[1], path, error) ? QString() : error);
}

void TMemoryForm::LoadClicked() {
    // Unlike Save, the file comes first and then the load address, pre-filled with the page's
    // first address.
    QString path = QFileDialog::getOpenFileName(this, "Load File");
    if (path.isEmpty()) return;
    QStringList values{HexText(FirstAddress(), 4)};
    if (!AskFields(this, "Load File", {"Address"}, values)) return;
    QString error;
    ShowMessage(LoadFile(path, values[0], error) ? QString() : error);
}

void TMemoryForm::ShowMessage(const QString& text) {
    labelMessage->setText(text);
}

// ---- View ------------------------------------------------------------------------------------

void TMemoryForm::RefreshView() {
    // Edit triggers and the Fill and Load buttons change only when the stopped state differs from
    // the one last shown, or on the first refresh; Save Range stays enabled in both states.
    const TVELKBoard& board = emulator.GetBoard();
    const bool stopped = MachineStopped(board);
    if (stopped != stoppedShown || firstRefresh) {
        stoppedShown = stopped;
        firstRefresh = false;
        grid->setEditTriggers(stopped ? QAbstractItemView::DoubleClicked |
                                            QAbstractItemView::EditKeyPressed |
                                            QAbstractItemView::AnyKeyPressed
                                      : QAbstractItemView::NoEditTriggers);
        btnFill->setEnabled(stopped);
        btnLoad->setEnabled(stopped);
    }
    // Blocks itemChanged for the rest of the refresh, so setting texts here is not taken as an
    // edit.
    QSignalBlocker block(grid);
    const uint16_t first = FirstAddress();
    for (int row = 0; row < kRows; ++row) {
        const uint16_t rowAddress = static_cast<uint16_t>(first + row * kBytesPerRow);
        QString header = HexText(rowAddress, 4);
        // Texts are set only when they differ, here and for every cell below, so a refresh of an
        // unchanged page leaves the items alone.
        if (grid->verticalHeaderItem(row)->text() != header)
            grid->verticalHeaderItem(row)->setText(header);
        QString text;
        QStringList labels;
        for (int column = 0; column < kBytesPerRow; ++column) {
            const uint16_t address = static_cast<uint16_t>(rowAddress + column);
            const uint8_t value = board.PeekMemory(address);
            QString cell = HexText(value, 2);
            QTableWidgetItem* item = grid->item(row, column);
            if (item->text() != cell) item->setText(cell);
            // Printable ASCII 0x20 to 0x7E is shown as itself and anything else as a dot, e.g.
            // 0x41 gives 'A' and 0x0A gives '.'.
            text +=
                value >= 0x20 && value < 0x7F ? QChar(static_cast<char16_t>(value)) : QChar('.');
            // Each labelled byte in the row adds its label and address, e.g. "start@1000", joined
            // with spaces in the last column.
            if (const std::string* label = debugger.Symbols().LabelAt(address))
                labels << QString::fromStdString(*label) + "@" + HexText(address, 4);
        }
        if (grid->item(row, kTextColumn)->text() != text)
            grid->item(row, kTextColumn)->setText(text);
        QString labelText = labels.join(' ');
        if (grid->item(row, kLabelColumn)->text() != labelText)
            grid->item(row, kLabelColumn)->setText(labelText);
    }
}
