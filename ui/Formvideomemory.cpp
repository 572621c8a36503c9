// The "Video Memory" window.
#include "ui/Formvideomemory.h"

#include "base/Utils.h"
#include "board/Emulator.h"
#include "ui/DebugWidgets.h"
#include "ui/InspectPictureView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// This bounds the addresses accepted, the scroll range, and the hex range named in the error
// message.
constexpr uint32_t kVideoRamSize = TVELKVideo::kVideoRamSize;

// widthCaption names what the width counts (tiles or bytes), and rows is the starting height for
// the layout.
struct TLayoutChoice {
    const char* caption;
    TVramLayout layout;
    const char* widthCaption;
    int width; // what a newly chosen layout starts with
    int rows;
};

// The order must match the combo's entries, since LayoutChosen indexes this table by the combo's
// current index.
const TLayoutChoice kLayouts[] = {
    {"8x8 tiles", TVramLayout::Tiles8, "Tiles per row", 32, 32},
    {"16x16 tiles", TVramLayout::Tiles16, "Tiles per row", 16, 16},
    {"Chunky bitmap", TVramLayout::Chunky, "Bytes per row", 256, 256},
    {"Bit plane (black and white)", TVramLayout::BitPlane, "Bytes per row", 40, 256},
    {"Chip's planes", TVramLayout::ChipPlanes, "Bytes per row", 40, 256},
};

struct TBankChoice {
    const char* caption;
    uint32_t base;
};

// Choosing an entry sets both the tile base and the start address. MoveTo masks the start address.
const TBankChoice kBanks[] = {
    {"Tile bank 0 (0x00000)", 0x00000},
    {"Legacy tile bank 1 (0x10000)", kLegacyTileBanks[1]},
    {"Word-map tile bank 1 (0x40000)", kWordMapTileBanks[1]},
    {"Word maps (0x70000)", 0x70000},
};

// The order must match TPaletteChoice, because the combo's index is cast straight to that type.
const char* const kPalettes[] = {"Live palette", "Palette 0", "Palette 1"};

QSpinBox* SpinBox(QWidget* parent, const char* name, int low, int high, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(low, high);
    spin->setValue(value);
    return spin;
}

QString Address(uint32_t address) {
    return "0x" + HexText(address, 5);
}

} // namespace

// The widgets take their values before any signal is connected. The final LayoutChosen then sets
// the view from the first layout and draws it.
TVideoMemoryForm::TVideoMemoryForm(TEmulator& owner, QWidget* parent)
    : TViewerWindow(owner, parent) {
    setWindowTitle("Video Memory");
    resize(760, 640);

    comboLayout = new QComboBox(this);
    comboLayout->setObjectName("ComboVramLayout");
    for (const TLayoutChoice& choice : kLayouts)
        comboLayout->addItem(choice.caption);
    comboBank = new QComboBox(this);
    comboBank->setObjectName("ComboVramBank");
    for (const TBankChoice& bank : kBanks)
        comboBank->addItem(bank.caption);
    comboPalette = new QComboBox(this);
    comboPalette->setObjectName("ComboVramPalette");
    for (const char* caption : kPalettes)
        comboPalette->addItem(caption);
    editAddress = new QLineEdit(this);
    editAddress->setObjectName("EditVramAddress");
    editAddress->setFont(DebugMonospaceFont());
    editAddress->setMaximumWidth(90);
    labelAddress = new QLabel(this);
    labelAddress->setObjectName("LabelVramAddress");
    labelWidth = new QLabel(this);
    // These start from the first layout. LayoutChosen sets them again anyway, with their signals
    // blocked.
    spinWidth = SpinBox(this, "SpinVramWidth", 1, 1024, kLayouts[0].width);
    spinRows = SpinBox(this, "SpinVramRows", 1, 1024, kLayouts[0].rows);
    spinZoom = SpinBox(this, "SpinVramZoom", 1, 8, 2);
    chkGrid = new QCheckBox("Grid", this);
    chkGrid->setObjectName("ChkVramGrid");
    chkGrid->setChecked(true);
    btnExport = new QPushButton("Export PNG...", this);
    btnExport->setObjectName("BtnVramExport");

    pictureView = new TInspectPictureView(this);
    pictureView->setObjectName("VramPicture");
    pictureView->onHover = [this](QPoint point) { ShowPoint(point); };
    auto* area = new QScrollArea(this);
    area->setObjectName("VramPictureArea");
    area->setWidget(pictureView);
    scrollAddress = new QScrollBar(Qt::Vertical, this);
    scrollAddress->setObjectName("ScrollVramAddress");
    labelHover = new QLabel(this);
    labelHover->setObjectName("LabelVramHover");
    labelHover->setFont(DebugMonospaceFont());
    labelMessage = MessageLabel(this);

    auto* top = new QHBoxLayout;
    top->addWidget(comboLayout);
    top->addWidget(comboBank);
    top->addWidget(labelAddress);
    top->addWidget(editAddress);
    top->addWidget(comboPalette);
    top->addStretch();
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(labelWidth);
    sizes->addWidget(spinWidth);
    sizes->addWidget(new QLabel("Rows", this));
    sizes->addWidget(spinRows);
    sizes->addWidget(new QLabel("Zoom", this));
    sizes->addWidget(spinZoom);
    sizes->addWidget(chkGrid);
    sizes->addStretch();
    sizes->addWidget(btnExport);
    auto* middle = new QHBoxLayout;
    middle->addWidget(area, 1);
    middle->addWidget(scrollAddress);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(sizes);
    layout->addLayout(middle, 1);
    layout->addWidget(labelHover);
    layout->addWidget(labelMessage);

    connect(comboLayout, &QComboBox::currentIndexChanged, this, [this] { LayoutChosen(); });
    // This uses activated rather than currentIndexChanged, so picking the bank already shown still
    // jumps back to its base.
    connect(comboBank, &QComboBox::activated, this, [this] { BankChosen(); });
    connect(comboPalette, &QComboBox::currentIndexChanged, this, [this](int index) {
        view.palette = static_cast<TPaletteChoice>(index);
        RefreshView();
    });
    // The address applies only on Return, so a half-typed address moves nothing.
    connect(editAddress, &QLineEdit::returnPressed, this, [this] { AddressEntered(); });
    connect(spinWidth, &QSpinBox::valueChanged, this, [this] { SizeChanged(); });
    connect(spinRows, &QSpinBox::valueChanged, this, [this] { SizeChanged(); });
    connect(spinZoom, &QSpinBox::valueChanged, this,
            [this](int zoom) { pictureView->SetZoom(zoom); });
    connect(scrollAddress, &QScrollBar::valueChanged, this,
            [this](int value) { ScrollMoved(value); });
    connect(chkGrid, &QCheckBox::toggled, this, [this] { RefreshView(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { ExportClicked(); });

    pictureView->SetZoom(spinZoom->value());
    LayoutChosen();
}

// max(0, ...) keeps a -1 index (nothing chosen) inside the table. The spins are blocked so the two
// setValue calls do not each run SizeChanged, and the single call below does the work once.
void TVideoMemoryForm::LayoutChosen() {
    const TLayoutChoice& choice = kLayouts[std::max(0, comboLayout->currentIndex())];
    view.layout = choice.layout;
    labelWidth->setText(choice.widthCaption);
    // The chip's planes start at their plane registers: the field adds to all of them.
    labelAddress->setText(choice.layout == TVramLayout::ChipPlanes ? "Offset" : "Address");
    {
        const QSignalBlocker blockWidth(spinWidth);
        const QSignalBlocker blockRows(spinRows);
        spinWidth->setValue(choice.width);
        spinRows->setValue(choice.rows);
    }
    SizeChanged();
}

// The view passes through FittedVramView and its result replaces the whole view. The scroll bar is
// recomputed because the bytes per row depend on the width.
void TVideoMemoryForm::SizeChanged() {
    view.width = spinWidth->value();
    view.rows = spinRows->value();
    view = FittedVramView(view);
    UpdateScrollBar();
    RefreshView();
}

// The tile base also names the source in the hover text of the tile layouts.
void TVideoMemoryForm::BankChosen() {
    const uint32_t base = kBanks[std::max(0, comboBank->currentIndex())].base;
    view.tileBase = base;
    MoveTo(base);
}

// A "0x" or "$" prefix is accepted, so "$1A00" reads as 0x1A00. A negative result from HexToInt,
// or a value past the end of video RAM, leaves the view where it was and shows the message.
void TVideoMemoryForm::AddressEntered() {
    QString text = editAddress->text().trimmed();
    if (text.startsWith("0x", Qt::CaseInsensitive)) text = text.mid(2);
    if (text.startsWith('$')) text = text.mid(1);
    const int32_t address = HexToInt(text.toStdString());
    if (address < 0 || static_cast<uint32_t>(address) >= kVideoRamSize) {
        labelMessage->setText(QString("\"%1\" is not a video RAM address: give a hex number from "
                                      "0 to 7FFFF.")
                                  .arg(editAddress->text()));
        return;
    }
    MoveTo(static_cast<uint32_t>(address));
}

// The start is masked to a video address, and any earlier error message is cleared.
void TVideoMemoryForm::MoveTo(uint32_t start) {
    labelMessage->clear();
    view.start = start & TVELKVideo::kVideoAddressMask;
    UpdateScrollBar();
    RefreshView();
}

// One scroll step is one row of the picture; the start keeps its place within a row.
void TVideoMemoryForm::UpdateScrollBar() {
    // The range runs up to the row that holds the last byte: 256-byte rows in 0x80000 bytes give
    // 0..2047. The blocker keeps setValue from calling ScrollMoved, which would move the view
    // again. The address field is rewritten to match.
    const uint32_t rowBytes = VramRowBytes(view);
    const QSignalBlocker block(scrollAddress);
    scrollAddress->setRange(0, static_cast<int>((kVideoRamSize - 1) / rowBytes));
    scrollAddress->setPageStep(std::max(1, view.rows));
    scrollAddress->setValue(static_cast<int>(view.start / rowBytes));
    editAddress->setText(HexText(view.start, 5));
}

// The start's offset within its row is kept. With 256-byte rows and a start of 0x1234 (offset
// 0x34), moving to value 0x20 gives 0x2034.
void TVideoMemoryForm::ScrollMoved(int value) {
    const uint32_t rowBytes = VramRowBytes(view);
    MoveTo(static_cast<uint32_t>(value) * rowBytes + view.start % rowBytes);
}

void TVideoMemoryForm::RefreshView() {
    const TVideoState& state = std::as_const(emulator).GetBoard().GetVideo()->State();
    picture = DrawVideoRam(state, view);
    pictureView->SetPicture(picture);
    // The grid uses 8-pixel cells for 8x8 tiles and 16 otherwise. It is drawn only for layouts
    // that have tiles, those where VramTileBytes is not zero.
    const int side = view.layout == TVramLayout::Tiles8 ? 8 : 16;
    const bool tiles = VramTileBytes(view.layout) != 0;
    pictureView->SetGrid(chkGrid->isChecked() && tiles ? QSize(side, side) : QSize());
    ShowPoint(hoverPoint);
}

QString TVideoMemoryForm::PointText(QPoint at) const {
    const TVideoState& state = std::as_const(emulator).GetBoard().GetVideo()->State();
    // VideoRamPointAt gives nothing for a point outside the picture, which yields the empty text.
    const std::optional<TVramPoint> point = VideoRamPointAt(state, view, at.x(), at.y());
    if (!point) return {};
    const QString byte =
        QString("%1 = 0x%2").arg(Address(point->address), HexText(point->value, 2));
    switch (view.layout) {
    case TVramLayout::Tiles8:
    case TVramLayout::Tiles16:
        return QString("Tile 0x%1 from %2 at %3, pixel %4,%5: %6")
            .arg(HexText(point->tile, 4), Address(view.tileBase), Address(point->tileAddress))
            .arg(point->tileX)
            .arg(point->tileY)
            .arg(byte);
    case TVramLayout::Chunky: return byte;
    case TVramLayout::BitPlane:
        // Bit 7 is the leftmost pixel of its byte, so x 3 reads as bit 4.
        return QString("%1, bit %2 = %3").arg(byte).arg(7 - at.x() % 8).arg(point->index);
    case TVramLayout::ChipPlanes:
        return QString("Plane 0: %1, colour index 0x%2").arg(byte, HexText(point->index, 2));
    }
    // This is reached only for a layout value that none of the cases names.
    return {};
}

void TVideoMemoryForm::ShowPoint(QPoint point) {
    hoverPoint = point;
    const QString text = PointText(point);
    if (labelHover->text() != text) labelHover->setText(text);
}

// The file name carries the start address, so start 0x10000 suggests "vram-10000.png".
void TVideoMemoryForm::ExportClicked() {
    ExportPng(picture, QString("vram-%1.png").arg(HexText(view.start, 5)));
}
