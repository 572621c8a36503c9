// The "Registers" window.
#include "ui/Formregisters.h"

#include "board/Emulator.h"
#include "debug/Debugger.h"
#include "ui/DebugWidgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstring>

namespace {

// One editor field: the label shown beside it, its object name, and its number of hex digits,
// which sets both its length and its largest value.
struct TField {
    const char* label;
    const char* name;
    int digits;
};

// The order is fixed. Entries 0 to 11 match kPairSlots one for one, and entries 12 to 14 match
// kFieldI, kFieldR and kFieldIM.
const TField kFieldList[TRegistersForm::kFields] = {
    {"AF", "EditAF", 4},   {"BC", "EditBC", 4},   {"DE", "EditDE", 4},   {"HL", "EditHL", 4},
    {"AF'", "EditAAF", 4}, {"BC'", "EditABC", 4}, {"DE'", "EditADE", 4}, {"HL'", "EditAHL", 4},
    {"IX", "EditIX", 4},   {"IY", "EditIY", 4},   {"SP", "EditSP", 4},   {"PC", "EditPC", 4},
    {"I", "EditI", 2},     {"R", "EditR", 2},     {"IM", "EditIM", 1}};

constexpr int kFieldI = 12;
constexpr int kFieldR = 13;
constexpr int kFieldIM = 14;

// The register slots of the pairs, in the order of the fields.
uint32_t z80regs::*const kPairSlots[TRegistersForm::kPairs] = {
    &z80regs::AF,    &z80regs::BC,    &z80regs::DE, &z80regs::HL, &z80regs::AltAF, &z80regs::AltBC,
    &z80regs::AltDE, &z80regs::AltHL, &z80regs::IX, &z80regs::IY, &z80regs::SP,    &z80regs::PC};

// R as the CPU shows it: the low 7 bits of the fetch count and bit 7 as last loaded.
uint32_t VisibleR(const z80regs& regs) {
    // For example, R = 0x1FF with RBit7 = 0 shows as 0x7F, and R = 0x05 with RBit7 = 0x80 shows as
    // 0x85.
    return (regs.R & 0x7F) | (regs.RBit7 & 0x80);
}

} // namespace

TRegistersForm::TRegistersForm(TEmulator& owner, TDebugger& engine, QWidget* parent)
    : QWidget(parent, Qt::Tool), emulator(owner), debugger(engine) {
    setWindowTitle("Registers");
    resize(380, 240);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    for (int i = 0; i < kFields; ++i) {
        const TField& field = kFieldList[i];
        auto* edit = new QLineEdit(this);
        edit->setObjectName(field.name);
        edit->setFont(DebugMonospaceFont());
        edit->setMaxLength(field.digits);
        // IM takes exactly one digit from 0 to 2. Every other field takes 1 up to its digit count
        // of hex digits.
        const QString pattern =
            i == kFieldIM ? QString("[0-2]") : QString("[0-9A-Fa-f]{1,%1}").arg(field.digits);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
        // Every field gets the same 52 pixel width, whatever its digit count.
        edit->setFixedWidth(16 + 9 * 4);
        edits[i] = edit;
        // Four rows of pairs: main set, alternate set, IX IY SP PC; then I, R, IM.
        int row = i < kPairs ? i % 4 : 4;
        int column = i < kPairs ? (i / 4) * 2 : (i - kPairs) * 2;
        grid->addWidget(new QLabel(field.label, this), row, column);
        grid->addWidget(edit, row, column + 1);
    }
    chkIff1 = new QCheckBox("IFF1", this);
    chkIff1->setObjectName("ChkIFF1");
    chkIff2 = new QCheckBox("IFF2", this);
    chkIff2->setObjectName("ChkIFF2");
    btnApply = new QPushButton("Apply", this);
    btnApply->setObjectName("BtnApply");
    btnRevert = new QPushButton("Revert", this);
    btnRevert->setObjectName("BtnRevert");
    connect(btnApply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(btnRevert, &QPushButton::clicked, this, [this] { Revert(); });
    labelMessage = MessageLabel(this);

    auto* flags = new QHBoxLayout;
    flags->addWidget(chkIff1);
    flags->addWidget(chkIff2);
    flags->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnApply);
    buttons->addWidget(btnRevert);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(flags);
    layout->addWidget(labelMessage);
    layout->addStretch();
    layout->addLayout(buttons);
    // At this point loaded is false, so RefreshView both sets the enabled state and fills the
    // fields.
    RefreshView();
}

void TRegistersForm::Load(const z80regs& regs) {
    for (int i = 0; i < kPairs; ++i)
        edits[i]->setText(HexText(regs.*kPairSlots[i] & 0xFFFF, 4));
    edits[kFieldI]->setText(HexText(regs.I & 0xFF, 2));
    edits[kFieldR]->setText(HexText(VisibleR(regs), 2));
    edits[kFieldIM]->setText(QString::number(regs.IM));
    chkIff1->setChecked(regs.IFF1 != 0);
    chkIff2->setChecked(regs.IFF2 != 0);
    // Keeping a copy lets RefreshView reload only when the machine's registers differ from it.
    shown = regs;
    loaded = true;
}

bool TRegistersForm::Apply() {
    if (!MachineStopped(emulator.GetBoard())) {
        labelMessage->setText("Registers can be changed only while the machine is stopped.");
        return false;
    }
    // Every field is checked before anything is written, so one bad field leaves the CPU
    // untouched.
    std::array<uint32_t, kFields> values{};
    for (int i = 0; i < kFields; ++i) {
        bool ok = false;
        const QString text = edits[i]->text().trimmed();
        // An empty field makes toUInt report failure, so it gets the message instead of becoming
        // 0.
        values[i] = text.toUInt(&ok, 16);
        // Four digits give a limit of 0xFFFF and two give 0xFF. IM has its own limit of 2, because
        // its single digit would otherwise allow 0xF.
        const uint32_t limit = i == kFieldIM ? 2 : (1u << (4 * kFieldList[i].digits)) - 1;
        if (!ok || values[i] > limit) {
            labelMessage->setText(
                QString("%1: enter %2")
                    .arg(kFieldList[i].label,
                         i == kFieldIM ? "0, 1 or 2"
                                       : QString("1 to %1 hex digits").arg(kFieldList[i].digits)));
            return false;
        }
    }
    z80regs regs;
    // Starting from the CPU's current registers keeps every bit and field that the form does not
    // edit.
    emulator.GetBoard().GetRegs(&regs);
    for (int i = 0; i < kPairs; ++i)
        regs.*kPairSlots[i] = (regs.*kPairSlots[i] & ~0xFFFFu) | values[i];
    regs.I = values[kFieldI];
    // The fetch count keeps its upper bits; bit 7 shows as last loaded.
    regs.R = (regs.R & ~0x7Fu) | (values[kFieldR] & 0x7F);
    // For example, entering 0x85 puts 0x05 into the low 7 bits of the fetch count and sets bit 7
    // of RBit7, so VisibleR shows 0x85 again.
    regs.RBit7 = (regs.RBit7 & ~0x80u) | (values[kFieldR] & 0x80);
    regs.IM = values[kFieldIM];
    regs.IFF1 = chkIff1->isChecked() ? 1 : 0;
    regs.IFF2 = chkIff2->isChecked() ? 1 : 0;
    emulator.SetRegisters(regs);
    labelMessage->clear();
    // Reloads from the board, so the fields show what the CPU now holds rather than what was
    // typed.
    Revert();
    return true;
}

void TRegistersForm::Revert() {
    z80regs regs;
    emulator.GetBoard().GetRegs(&regs);
    Load(regs);
}

void TRegistersForm::RefreshView() {
    const bool stopped = MachineStopped(emulator.GetBoard());
    // The read-only and enabled states are switched only when the stopped state changes, or on the
    // first load.
    if (stopped != stoppedShown || !loaded) {
        stoppedShown = stopped;
        for (QLineEdit* edit : edits)
            edit->setReadOnly(!stopped);
        chkIff1->setEnabled(stopped);
        chkIff2->setEnabled(stopped);
        btnApply->setEnabled(stopped);
        btnRevert->setEnabled(stopped);
    }
    z80regs regs;
    emulator.GetBoard().GetRegs(&regs);
    // Fields are reloaded only when the registers have changed, so text the user is typing
    // survives refreshes while the machine is stopped.
    if (!loaded || std::memcmp(&regs, &shown, sizeof regs) != 0) Load(regs);
}
