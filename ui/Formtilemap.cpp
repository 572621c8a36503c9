// The "Tile Map" window.
#include "ui/Formtilemap.h"

#include "board/Emulator.h"
#include "ui/DebugWidgets.h"
#include "ui/InspectPictureView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The order of these captions must match TMapLayer. The constructor selects the entry at
// TMapLayer::AsDrawn's value, the combo's index is cast straight back to a TMapLayer, and
// ExportClicked picks its file name by the same index.
const char* const kLayers[] = {"Playfield 0", "Playfield 1", "Both as drawn"};
// The order must match TPaletteChoice, because the combo's index is cast straight to that type.
const char* const kPalettes[] = {"Live palette", "Palette 0", "Palette 1"};
// These are indexed by the chip's display mode after it is clamped to 0..2. RefreshView names a
// mode here only when it is not 2, the tile mode.
const char* const kDisplayModes[] = {"planar", "chunky", "tile"};

// This gives the form used for every map, tile and pixel address in the window: "0x" followed by
// HexText's five digits.
QString Address(uint32_t address) {
    return "0x" + HexText(address, 5);
}

// The label is set only when its text differs. A refresh that changes nothing therefore does not
// make the label repaint.
void SetText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

} // namespace

// The widgets get their start values before any signal is connected, so those settings call no
// handler. The final RefreshView draws the picture and fills the labels before the window is first
// shown.
TTileMapForm::TTileMapForm(TEmulator& owner, QWidget* parent) : TViewerWindow(owner, parent) {
    setWindowTitle("Tile Map");
    resize(1080, 760);

    comboLayer = new QComboBox(this);
    comboLayer->setObjectName("ComboMapPlayfield");
    for (const char* caption : kLayers)
        comboLayer->addItem(caption);
    // This matches the member's default of AsDrawn, so the combo and the layer agree from the
    // start.
    comboLayer->setCurrentIndex(static_cast<int>(TMapLayer::AsDrawn));
    comboPalette = new QComboBox(this);
    comboPalette->setObjectName("ComboMapPalette");
    for (const char* caption : kPalettes)
        comboPalette->addItem(caption);
    spinZoom = new QSpinBox(this);
    spinZoom->setObjectName("SpinMapZoom");
    spinZoom->setRange(1, 4);
    spinZoom->setValue(2);
    chkGrid = new QCheckBox("Grid", this);
    chkGrid->setObjectName("ChkMapGrid");
    btnExport = new QPushButton("Export PNG...", this);
    btnExport->setObjectName("BtnMapExport");
    labelMode = new QLabel(this);
    labelMode->setObjectName("LabelMapMode");
    labelAddresses = new QLabel(this);
    labelAddresses->setObjectName("LabelMapAddresses");
    labelAddresses->setFont(DebugMonospaceFont());
    labelWindow = new QLabel(this);
    labelWindow->setObjectName("LabelMapWindow");
    labelWindow->setWordWrap(true);
    pictureView = new TInspectPictureView(this);
    pictureView->setObjectName("MapPicture");
    pictureView->SetZoom(spinZoom->value());
    // The view reports the picture point under the pointer. ShowPoint keeps it so that each
    // refresh can describe it again.
    pictureView->onHover = [this](QPoint point) { ShowPoint(point); };
    auto* area = new QScrollArea(this);
    area->setObjectName("MapPictureArea");
    area->setWidget(pictureView);
    labelHover = new QLabel(this);
    labelHover->setObjectName("LabelMapHover");
    labelHover->setFont(DebugMonospaceFont());

    auto* top = new QHBoxLayout;
    top->addWidget(comboLayer);
    top->addWidget(comboPalette);
    top->addWidget(new QLabel("Zoom", this));
    top->addWidget(spinZoom);
    top->addWidget(chkGrid);
    top->addWidget(labelMode, 1);
    top->addWidget(btnExport);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(labelAddresses);
    layout->addWidget(labelWindow);
    layout->addWidget(area, 1);
    layout->addWidget(labelHover);

    connect(comboLayer, &QComboBox::currentIndexChanged, this, [this](int index) {
        layer = static_cast<TMapLayer>(index);
        RefreshView();
    });
    connect(comboPalette, &QComboBox::currentIndexChanged, this, [this](int index) {
        palette = static_cast<TPaletteChoice>(index);
        RefreshView();
    });
    // Zoom only rescales the view and does not redraw the picture.
    connect(spinZoom, &QSpinBox::valueChanged, this,
            [this](int zoom) { pictureView->SetZoom(zoom); });
    // RefreshView reads the check box itself, so the toggled value is not needed.
    connect(chkGrid, &QCheckBox::toggled, this, [this] { RefreshView(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { ExportClicked(); });
    RefreshView();
}

// The whole picture is rebuilt from the video state at each refresh, so it follows writes to the
// maps, the tiles and the registers.
void TTileMapForm::RefreshView() {
    // as_const makes the board be reached through a const reference, so this window only reads the
    // chip.
    const TVideoState& state = std::as_const(emulator).GetBoard().GetVideo()->State();
    picture = DrawTileMap(state, layer, palette);
    pictureView->SetPicture(picture);
    const TMapWindow shown = DisplayWindowInMap(state);
    pictureView->SetOutline(QRect(shown.left, shown.top, shown.width, shown.height));
    // One grid cell is one map tile. An empty size is passed when the box is unchecked.
    const int side = TileMapLayoutOf(state).tileSide;
    pictureView->SetGrid(chkGrid->isChecked() ? QSize(side, side) : QSize());

    QString mode = QString("Mode %1").arg(TileModeName(state));
    // Only display mode 2 shows the tile maps on screen. For any other mode the note names the
    // mode, and the clamp keeps a stray value within the three names.
    if (state.displayMode != 2)
        mode += QString(" (not on screen: the display mode is %1)")
                    .arg(kDisplayModes[std::clamp(state.displayMode, 0, 2)]);
    SetText(labelMode, mode);
    QString addresses;
    // Both playfields are listed, and the one BackPlayfield picks is tagged. Each entry ends in
    // four spaces as a separator, and trimmed() removes the last ones.
    for (int32_t pf = 0; pf < 2; ++pf)
        addresses += QString("Playfield %1: map %2, tiles %3%4    ")
                         .arg(pf)
                         .arg(Address(MapBase(state, pf)), Address(TileBankBase(state, pf)),
                              QString(pf == BackPlayfield(state) ? " (back)" : ""));
    SetText(labelAddresses, addresses.trimmed());
    // The window's right and bottom are shown minus 1 as inclusive ends. For example, windowLeft 0
    // and windowRight 320 read as "columns 0..319".
    SetText(labelWindow,
            QString("Display window: columns %1..%2, lines %3..%4; each line starts at map "
                    "column 0, the window's top at map row 0. Scroll 0 (the chip does not "
                    "scroll). Outlined: the part on screen.")
                .arg(state.windowLeft)
                .arg(state.windowRight - 1)
                .arg(state.windowTop)
                .arg(state.windowBottom - 1));
    // The same hover point is described again, so its text tracks memory that changed under a
    // pointer that did not move.
    ShowPoint(hoverPoint);
}

// MapPointAt gives nothing for a point off the map, which yields the empty text. The column and
// row come from the picture point divided by the tile side: x 37 with 8-pixel tiles is column 4.
QString TTileMapForm::PointText(QPoint at) const {
    const TVideoState& state = std::as_const(emulator).GetBoard().GetVideo()->State();
    const std::optional<TMapPoint> point = MapPointAt(state, layer, at.x(), at.y());
    if (!point) return {};
    const TTileMapLayout layout = TileMapLayoutOf(state);
    // Word-map entries show four hex digits and the address of their high byte, 0x800 above the
    // entry: an entry at 0x70010 has its high byte at 0x70810. Byte maps show two digits.
    QString entry = layout.wordMap
                        ? QString("0x%1 (high byte at %2)")
                              .arg(HexText(point->entry, 4), Address(point->entryAddress + 0x800))
                        : QString("0x%1").arg(HexText(point->entry, 2));
    QString flips;
    if (point->flipX) flips += ", mirrored";
    if (point->flipY) flips += ", upside down";
    return QString("Playfield %1, map column %2 row %3: entry %4 = %5, tile 0x%6%7; pixel %8 = "
                   "0x%9")
        .arg(point->playfield)
        .arg(at.x() / layout.tileSide)
        .arg(at.y() / layout.tileSide)
        .arg(Address(point->entryAddress), entry, HexText(point->tile, 4), flips,
             Address(point->pixelAddress), HexText(point->index, 2));
}

void TTileMapForm::ShowPoint(QPoint point) {
    hoverPoint = point;
    SetText(labelHover, PointText(point));
}

// The names are in the order of kLayers, so the index taken from the layer picks the matching file
// name.
void TTileMapForm::ExportClicked() {
    static const char* const names[] = {"tilemap-pf0.png", "tilemap-pf1.png", "tilemap.png"};
    ExportPng(picture, names[static_cast<int>(layer)]);
}
