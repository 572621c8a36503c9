#include "ui/Formdebug.h"

#include "debug/Debugger.h"

#include "base/Utils.h"
#include "board/Emulator.h"
#include "cpu/Z80.h"
#include "ui/WindowFit.h"
#include "video/FrameCompose.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>

namespace {

constexpr int kClientWidth = 550;
constexpr int kClientHeight = 464;
constexpr int kMemoryRows = 8;
constexpr int kMemoryColumns = 10;
constexpr int kBytesPerRow = 8;
constexpr QMargins kGroupMargins(6, 2, 6, 4);
// Space between a label and its box, and between one labelled box and the next.
constexpr int kLabelGap = 4;
constexpr int kPairGap = 8;

const char* const kRegisterNames[12] = {"AF",  "BC",  "DE", "HL", "AF'", "BC'",
                                        "DE'", "HL'", "IX", "IY", "SP",  "PC"};
const char* const kRegisterEditNames[12] = {"EditAF",  "EditBC",  "EditDE",  "EditHL",
                                            "EditAAF", "EditABC", "EditADE", "EditAHL",
                                            "EditIX",  "EditIY",  "EditSP",  "EditPC"};
const char* const kFlagLabels[8] = {"S", "Z", "5", "H", "3", "P", "N", "C"};

QFont MonospaceFont() {
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(12);
    return font;
}

// A box as wide as its digits need, and as high as its font needs.
void FixBoxSize(QLineEdit* edit, int digits) {
    edit->setFixedSize(12 + 8 * digits, std::max(20, edit->sizeHint().height()));
}

// A display box for hexadecimal digits, shown in upper case.
QLineEdit* HexEdit(QWidget* parent, const char* name, int digits, const char* initial) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setInputMask(QString(">") + QString(digits, 'H') + "; ");
    edit->setText(initial);
    edit->setFont(MonospaceFont());
    FixBoxSize(edit, digits);
    return edit;
}

// Takes any text, in upper case: text that is not hexadecimal means no breakpoint.
class TUpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// The breakpoint box: up to four characters of any kind.
QLineEdit* BreakpointEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName("EditBP");
    edit->setMaxLength(4);
    edit->setValidator(new TUpperCaseValidator(edit));
    edit->setText("FFFF");
    edit->setFont(MonospaceFont());
    FixBoxSize(edit, 4);
    return edit;
}

// A check box that shows a bit and takes no input.
QCheckBox* FlagBox(QWidget* parent, const QString& name) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

void SetText(QLineEdit* edit, const std::string& text) {
    QString value = QString::fromStdString(text).toUpper();
    if (edit->text() != value) edit->setText(value);
}

void ShowFlagBits(const std::array<QCheckBox*, 8>& boxes, uint32_t af) {
    for (int i = 0; i < 8; ++i)
        boxes[i]->setChecked(af & (0x80u >> i));
}

// The array a listing address reads from and the index of its byte there.
const uint8_t* ListingSource(const TVELKBoard& board, uint32_t address, size_t& index,
                             size_t& size) {
    uint32_t bank = board.State().sys_mem_select & 0x0F;
    size = TVELKBoard::kRamSize;
    if (address < TVELKBoard::kRomSize) {
        index = address;
        size = TVELKBoard::kRomSize;
        return board.State().rom.data();
    }
    if (address >= 0x8000 && bank >= 2)
        index = bank * 0x8000 + (address & 0x7FFF);
    else
        index = address;
    return board.MainRam();
}

} // namespace

bool SpeedDisplayTexts(uint32_t elapsedMs, uint32_t cycles, uint32_t frames, std::string& speed,
                       std::string& rate) {
    if (elapsedMs <= 500) return false;
    double elapsed = elapsedMs;
    speed = FormatText("%4.1f MHz", cycles * elapsed / 320000000.0);
    rate = FormatText("%3.0f FPS", frames * 500.0 / elapsed);
    return true;
}

void ListingBytes(const TVELKBoard& board, uint32_t address, uint8_t bytes[4]) {
    size_t index = 0;
    size_t size = 0;
    const uint8_t* source = ListingSource(board, address, index, size);
    for (size_t i = 0; i < 4; ++i)
        bytes[i] = index + i < size ? source[index + i] : 0;
}

int StepOverLength(const uint8_t bytes[4], uint16_t address) {
    uint8_t op = bytes[0];
    bool call = op == 0xCD || (op & 0xC7) == 0xC4;
    bool restart = (op & 0xC7) == 0xC7;
    // LDIR, CPIR, INIR, OTIR, LDDR, CPDR, INDR, OTDR.
    bool repeat = op == 0xED && (bytes[1] & 0xF4) == 0xB0;
    if (!call && !restart && !repeat) return 0;
    char text[32];
    return Disassemble(bytes, text, address);
}

// ---- Window ----------------------------------------------------------------------------------

TDebugForm::TDebugForm(TMainWindowHost* window, QWidget* parent)
    : QWidget(parent, Qt::Tool), mainWindow(window), cpuTimer(new QTimer(this)) {
    setWindowTitle("Z80 Debugger");

    auto* listingGroup = new QGroupBox(" Disassembly Listing ", this);
    sourceList = new QListWidget(listingGroup);
    sourceList->setObjectName("SourceList");
    sourceList->setFont(MonospaceFont());
    sourceList->setUniformItemSizes(true);
    auto* listing = new QVBoxLayout(listingGroup);
    listing->setContentsMargins(kGroupMargins);
    listing->addWidget(sourceList);

    auto* registersGroup = new QGroupBox(" Registers ", this);
    BuildRegisters(registersGroup);
    auto* flagsGroup = new QGroupBox(" Flags ", this);
    BuildFlags(flagsGroup);
    auto* memoryGroup = new QGroupBox(" Memory ", this);
    BuildMemory(memoryGroup);
    auto* controlGroup = new QGroupBox(" Control ", this);
    BuildControl(controlGroup);

    auto* top = new QHBoxLayout;
    top->addWidget(registersGroup);
    top->addWidget(flagsGroup);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    left->addLayout(top);
    left->addWidget(memoryGroup);
    left->addWidget(controlGroup);
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(6, 6, 6, 6);
    columns->addLayout(left);
    columns->addWidget(listingGroup, 1);
    FixWindowSize(this, QSize(kClientWidth, kClientHeight));

    cpuTimer->setInterval(kTimerMs);
    connect(cpuTimer, &QTimer::timeout, this, [this] { DoCPU(); });
}

void TDebugForm::BuildRegisters(QWidget* group) {
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(kGroupMargins);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    for (int i = 0; i < 12; ++i) {
        registerEdits[i] = HexEdit(group, kRegisterEditNames[i], 4, "FFFF");
        registerEdits[i]->setReadOnly(true);
        // Main set, alternate set, then IX, IY, SP and PC: one column pair each.
        int row = i % 4;
        int column = (i / 4) * 2;
        grid->addWidget(new QLabel(kRegisterNames[i], group), row, column);
        grid->addWidget(registerEdits[i], row, column + 1);
    }
    editI = HexEdit(group, "EditI", 2, "FF");
    editIM = HexEdit(group, "EditIM", 2, "FF");
    // R is a 32-bit fetch counter: the box shows all eight digits.
    editR = HexEdit(group, "EditR", 8, "FFFFFF");
    editI->setReadOnly(true);
    editIM->setReadOnly(true);
    editIM->setEnabled(false);
    editR->setReadOnly(true);
    // Each label stands a little apart from its box, and each pair further from the next.
    auto* lastRow = new QHBoxLayout;
    lastRow->setSpacing(kLabelGap);
    for (auto [label, edit] : {std::pair{"I", editI}, {"IM", editIM}, {"R", editR}}) {
        if (edit != editI) lastRow->addSpacing(kPairGap);
        lastRow->addWidget(new QLabel(label, group));
        lastRow->addWidget(edit);
    }
    lastRow->addStretch();
    grid->addLayout(lastRow, 4, 0, 1, 6);
}

void TDebugForm::BuildFlags(QWidget* group) {
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(kGroupMargins);
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(6);
    grid->addWidget(new QLabel("Pri", group), 0, 1);
    grid->addWidget(new QLabel("Alt", group), 0, 2);
    for (int i = 0; i < 8; ++i) {
        grid->addWidget(new QLabel(kFlagLabels[i], group), i + 1, 0);
        flags[i] = FlagBox(group, QString("Flag") + kFlagLabels[i]);
        altFlags[i] = FlagBox(group, QString("FlagA") + kFlagLabels[i]);
        grid->addWidget(flags[i], i + 1, 1);
        grid->addWidget(altFlags[i], i + 1, 2);
    }
}

void TDebugForm::BuildMemory(QWidget* group) {
    memoryGrid = new QTableWidget(kMemoryRows, kMemoryColumns, group);
    memoryGrid->setObjectName("MemoryGrid");
    memoryGrid->setFont(MonospaceFont());
    memoryGrid->horizontalHeader()->hide();
    memoryGrid->verticalHeader()->hide();
    memoryGrid->horizontalHeader()->setMinimumSectionSize(8);
    memoryGrid->horizontalHeader()->setDefaultSectionSize(20);
    memoryGrid->verticalHeader()->setMinimumSectionSize(8);
    memoryGrid->verticalHeader()->setDefaultSectionSize(18);
    memoryGrid->setColumnWidth(0, 40);
    memoryGrid->setColumnWidth(kMemoryColumns - 1, 80);
    memoryGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    memoryGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    memoryGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    memoryGrid->setTextElideMode(Qt::ElideNone);
    memoryGrid->setStyleSheet("QTableWidget::item { padding: 0px; }");
    memoryGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoryGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoryGrid->setFixedSize(40 + 8 * 20 + 80 + 2, kMemoryRows * 18 + 2);
    for (int row = 0; row < kMemoryRows; ++row)
        for (int column = 0; column < kMemoryColumns; ++column)
            memoryGrid->setItem(row, column, new QTableWidgetItem);

    memoryScroll = new QScrollBar(Qt::Vertical, group);
    memoryScroll->setObjectName("MemoryScroll");
    memoryScroll->setRange(0, kMemoryScrollMax);
    memoryScroll->setSingleStep(1);
    memoryScroll->setPageStep(kBytesPerRow);
    connect(memoryScroll, &QScrollBar::valueChanged, this, [this] { RefreshView(); });

    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(kGroupMargins);
    row->setSpacing(0);
    row->addWidget(memoryGrid);
    row->addWidget(memoryScroll);
}

void TDebugForm::BuildControl(QWidget* group) {
    btnStep = new QPushButton("Step Into", group);
    btnRun = new QPushButton("Run", group);
    btnTrace = new QPushButton("Trace", group);
    btnStepOver = new QPushButton("Step Over", group);
    btnReset = new QPushButton("Reset", group);
    btnStep->setObjectName("BtnStep");
    btnRun->setObjectName("BtnRun");
    btnTrace->setObjectName("BtnTrace");
    btnStepOver->setObjectName("BtnStepOver");
    btnReset->setObjectName("BtnReset");
    btnStepBack = new QPushButton("Step Back", group);
    btnRunBack = new QPushButton("Run Back", group);
    btnStepBack->setObjectName("BtnStepBack");
    btnRunBack->setObjectName("BtnRunBack");
    btnStepOut = new QPushButton("Step Out", group);
    btnRunToCursor = new QPushButton("Run to Cursor", group);
    btnStepOut->setObjectName("BtnStepOut");
    btnRunToCursor->setObjectName("BtnRunToCursor");
    btnStepOut->setEnabled(false);
    btnRunToCursor->setEnabled(false);
    btnTrace->setEnabled(false);
    btnStepOver->setEnabled(false);
    editBP = BreakpointEdit(group);
    chkBP = new QCheckBox(group);
    chkBP->setObjectName("ChkBP");
    tagSourceTrace = new QCheckBox("Follow PC in Source Listing", group);
    tagSourceTrace->setObjectName("TagSourceTrace");

    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(kGroupMargins);
    grid->setSpacing(4);
    grid->addWidget(btnStep, 0, 0);
    grid->addWidget(btnStepOver, 0, 1);
    grid->addWidget(btnTrace, 0, 2);
    grid->addWidget(btnRun, 1, 0);
    grid->addWidget(btnReset, 1, 1);
    auto* breakpoint = new QHBoxLayout;
    breakpoint->addWidget(new QLabel("BP", group));
    breakpoint->addWidget(editBP);
    breakpoint->addWidget(chkBP);
    breakpoint->addStretch();
    grid->addLayout(breakpoint, 1, 2);
    grid->addWidget(tagSourceTrace, 2, 0, 1, 3);
    grid->addWidget(btnStepBack, 3, 0);
    grid->addWidget(btnRunBack, 3, 1);
    grid->addWidget(btnStepOut, 4, 0);
    grid->addWidget(btnRunToCursor, 4, 1);

    connect(btnStep, &QPushButton::clicked, this, [this] { BtnStepClick(); });
    connect(btnRun, &QPushButton::clicked, this, [this] { PressRunStop(); });
    connect(btnStepOver, &QPushButton::clicked, this, [this] { BtnStepOverClick(); });
    connect(btnReset, &QPushButton::clicked, this, [this] { BtnResetClick(); });
    connect(btnStepBack, &QPushButton::clicked, this, [this] {
        if (emulator) emulator->StepBack();
        RefreshView();
    });
    connect(btnRunBack, &QPushButton::clicked, this, [this] {
        if (emulator) emulator->RunBack();
        RefreshView();
    });
    connect(btnStepOut, &QPushButton::clicked, this, [this] { BtnStepOutClick(); });
    connect(btnRunToCursor, &QPushButton::clicked, this, [this] { BtnRunToCursorClick(); });
    connect(editBP, &QLineEdit::textChanged, this, [this] { BPChange(); });
    connect(chkBP, &QCheckBox::toggled, this, [this] { ChkBPClick(); });
}

void TDebugForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!centred) {
        centred = true;
        if (QScreen* where = screen()) move(where->availableGeometry().center() - rect().center());
    }
    PrepareGrids();
}

void TDebugForm::PrepareGrids() {
    memoryGrid->setColumnWidth(0, 40);
    memoryGrid->setColumnWidth(kMemoryColumns - 1, 80);
    memoryGridPosition = -1;
    RefreshView();
}

// ---- Run control -----------------------------------------------------------------------------

bool TDebugForm::IsRunningMode() {
    return cpuTimer->isActive();
}

void TDebugForm::PressRunStop() {
    bool running = cpuTimer->isActive();
    if (mainWindow) mainWindow->SetStatusPanel(PanelRunState, running ? "IDLE" : "RUN");
    btnStep->setEnabled(running);
    btnStepOver->setEnabled(running);
    btnReset->setEnabled(running);
    btnStepBack->setEnabled(running);
    btnRunBack->setEnabled(running);
    btnStepOut->setEnabled(running && engine);
    btnRunToCursor->setEnabled(running && engine);
    btnRun->setText(running ? "Run" : "Stop");
    if (running) {
        cpuTimer->stop();
        if (engine) engine->Disarm();
        if (stepOverActive) {
            stepOverActive = false;
            BreakpointAddress = userBreakpoint;
        }
        if (board) board->SetRunState(RunStopped);
    } else {
        if (board) board->SetRunState(RunRunning);
        cpuTimer->start();
    }
}

void TDebugForm::BtnStepClick() {
    if (board) board->SetRunState(RunSingleStep);
    RefreshView();
}

// A call, restart or repeating block instruction runs to the instruction after it, with a
// breakpoint there in place of the user's until the machine stops; anything else is one step.
void TDebugForm::BtnStepOverClick() {
    if (!board) return;
    uint16_t pc = static_cast<uint16_t>(board->GetPC());
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = board->ReadMem(static_cast<uint16_t>(pc + i));
    int length = StepOverLength(bytes, pc);
    if (length == 0) {
        BtnStepClick();
        return;
    }
    userBreakpoint = BreakpointAddress;
    stepOverActive = true;
    BreakpointAddress = (pc + length) & 0xFFFF;
    PressRunStop();
}

void TDebugForm::SetEmulator(TEmulator* owner) {
    emulator = owner;
    board = owner ? &owner->GetBoard() : nullptr;
}

void TDebugForm::SetEngine(TDebugger* debugger) {
    engine = debugger;
    listingPC = -1;
}

void TDebugForm::BtnStepOutClick() {
    if (!engine || IsRunningMode()) return;
    engine->ArmStepOut();
    PressRunStop();
}

// Runs to the listing line chosen; nothing without one.
void TDebugForm::BtnRunToCursorClick() {
    if (!engine || IsRunningMode()) return;
    QListWidgetItem* item = sourceList->currentItem();
    if (!item) return;
    bool ok = false;
    const uint32_t address = item->text().section(':', 0, 0).toUInt(&ok, 16);
    if (!ok || address > 0xFFFF) return;
    engine->ArmRunToCursor(static_cast<uint16_t>(address));
    PressRunStop();
}

void TDebugForm::BtnResetClick() {
    if (emulator) emulator->ColdReset();
    RefreshView();
}

void TDebugForm::BPChange() {
    chkBP->setChecked(false);
}

void TDebugForm::ChkBPClick() {
    int32_t address = chkBP->isChecked() ? HexToInt(editBP->text().toStdString()) : kNoBreakpoint;
    if (stepOverActive)
        userBreakpoint = address;
    else
        BreakpointAddress = address;
}

void TDebugForm::DoCPU() {
    uint32_t now = clock->TickCountMs();
    std::string speed, rate;
    if (SpeedDisplayTexts(now - speedTime, SpeedCycleCount, PresentedFrameCount, speed, rate)) {
        if (mainWindow) {
            mainWindow->SetStatusPanel(PanelSpeed, speed);
            mainWindow->SetStatusPanel(PanelFrameRate, rate);
            mainWindow->RedrawStatusBar();
        }
        speedTime = now;
        SpeedCycleCount = 0;
        PresentedFrameCount = 0;
    }
    if (isVisible()) RefreshView();
}

// ---- View ------------------------------------------------------------------------------------

void TDebugForm::RefreshView() {
    if (!board) return;
    z80regs regs;
    board->GetRegs(&regs);
    ShowFlagBits(flags, regs.AF);
    ShowFlagBits(altFlags, regs.AltAF);
    ShowRegisters(regs);
    int position = memoryScroll->value();
    if (position != memoryGridPosition) ShowMemoryPage(position);
    if (tagSourceTrace->isChecked() && static_cast<int32_t>(regs.PC) != listingPC)
        ShowListing(regs.PC);
}

void TDebugForm::ShowRegisters(const z80regs& regs) {
    const uint32_t values[12] = {regs.AF,    regs.BC,    regs.DE, regs.HL, regs.AltAF, regs.AltBC,
                                 regs.AltDE, regs.AltHL, regs.IX, regs.IY, regs.SP,    regs.PC};
    for (int i = 0; i < 12; ++i)
        SetText(registerEdits[i], FormatText("%04x", values[i] & 0xFFFF));
    SetText(editIM, FormatText("%02x", regs.IM));
    SetText(editI, FormatText("%02x", regs.I));
    SetText(editR, FormatText("%08x", regs.R));
}

void TDebugForm::ShowMemoryPage(int position) {
    memoryGridPosition = position;
    std::string text;
    uint32_t first = static_cast<uint32_t>(position) * kBytesPerRow;
    for (uint32_t a = first; a < first + kMemoryRows * kBytesPerRow; ++a) {
        int column = static_cast<int>(a % kBytesPerRow);
        int row = static_cast<int>((a - first) / kBytesPerRow);
        uint8_t byte = board->ReadMem(static_cast<uint16_t>(a));
        memoryGrid->item(row, column + 1)
            ->setText(QString::fromStdString(FormatText("%02x", byte)));
        text += byte >= 32 && byte <= 127 ? static_cast<char>(byte) : '.';
        if (column == 0)
            memoryGrid->item(row, 0)->setText(QString::fromStdString(FormatText("%04x", a)));
        if (column == kBytesPerRow - 1) {
            memoryGrid->item(row, kMemoryColumns - 1)->setText(QString::fromLatin1(text));
            text.clear();
        }
    }
    memoryGrid->viewport()->update();
}

void TDebugForm::ShowListing(uint32_t pc) {
    listingPC = static_cast<int32_t>(pc);
    sourceList->clear();
    uint32_t a = pc;
    char text[32];
    for (int line = 0; line < kListingLines; ++line) {
        uint8_t bytes[4];
        ListingBytes(*board, a, bytes);
        int length = Disassemble(bytes, text, static_cast<int>(a));
        auto* item = new QListWidgetItem(QString::fromStdString(ListingLine(a, text)));
        item->setSizeHint(QSize(0, 14));
        sourceList->addItem(item);
        a += static_cast<uint32_t>(length);
    }
}

std::string TDebugForm::ListingLine(uint32_t address, const char* text) const {
    std::string line = FormatText("%04x: %s", address, text);
    if (!engine || engine->Symbols().Count() == 0 || address > 0xFFFF) return line;
    const TSymbols& symbols = engine->Symbols();
    const std::string* label = symbols.LabelAt(static_cast<uint16_t>(address));
    if (label) return FormatText("%-26s ; %s:", line.c_str(), label->c_str());
    // An operand address ("$8010") that has a label.
    const char* operand = std::strchr(text, '$');
    while (operand) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(operand + 1, &end, 16);
        if (end - operand == 5 && value <= 0xFFFF) {
            const std::string* named = symbols.LabelAt(static_cast<uint16_t>(value));
            if (named) return FormatText("%-26s ; %s", line.c_str(), named->c_str());
        }
        operand = std::strchr(operand + 1, '$');
    }
    return line;
}
