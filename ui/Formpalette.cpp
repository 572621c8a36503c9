// The "Palette" viewer window.
#include "ui/Formpalette.h"

#include "board/Emulator.h"
#include "ui/DebugWidgets.h"
#include "ui/PictureLabel.h"
#include "video/InspectPalette.h"

#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Each cell of the per-line picture is drawn as a 2 x 2 block of host pixels, so the view is 512
// pixels across for its 256 entries.
constexpr int kLineScale = 2;

// Builds one palette's grid, where entry e sits at row e / 16 and column e % 16. Rows are titled
// "0x" to "Fx" and columns "0" to "F", so entry 0x3A is found at row "3x", column "A".
QTableWidget* SwatchTable(QWidget* parent, int palette) {
    auto* table = new QTableWidget(16, 16, parent);
    table->setObjectName(QString("PaletteTable%1").arg(palette));
    QStringList columns, rows;
    for (int i = 0; i < 16; ++i) {
        columns << HexText(i, 1);
        rows << HexText(i, 1) + "x";
    }
    table->setHorizontalHeaderLabels(columns);
    table->setVerticalHeaderLabels(rows);
    table->setFont(DebugMonospaceFont());
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setDefaultSectionSize(34);
    table->verticalHeader()->setDefaultSectionSize(20);
    // Every cell gets an empty item up front because ShowPalettes reads item()->text() and the
    // background of all 256 cells without checking for null.
    for (int e = 0; e < 256; ++e)
        table->setItem(e / 16, e % 16, new QTableWidgetItem);
    return table;
}

// Shared by the swatch tooltips and the entry label, so both show the same text. The entry index
// is printed with 2 hex digits, the value as the CPU wrote it with 3, the word with 4 and the host
// colour with 8.
QString EntryText(int palette, int entry, const TPaletteEntryInfo& info) {
    return QString("Palette %1, entry 0x%2: 0x%3 (word 0x%4), host colour 0x%5")
        .arg(palette)
        .arg(HexText(entry, 2), HexText(info.rgb, 3), HexText(info.word, 4), HexText(info.host, 8));
}

// Black text on light colours, white on dark ones.
QColor TextColourOn(uint32_t host) {
    // The weights 3, 6 and 1 add up to 10, so the test compares a weighted brightness with 0x80.
    // Pure red gives 765, below 1280, and so gets white text. Pure green gives 1530 and gets black
    // text.
    const int r = host >> 16 & 0xFF, g = host >> 8 & 0xFF, b = host & 0xFF;
    return r * 3 + g * 6 + b >= 0x80 * 10 ? Qt::black : Qt::white;
}

} // namespace

TPaletteForm::TPaletteForm(TEmulator& owner, QWidget* parent) : TViewerWindow(owner, parent) {
    setWindowTitle("Palette");
    resize(1150, 560);

    labelSelect = ValueLabel(this, "LabelPaletteSelect");
    tabs = new QTabWidget(this);
    tabs->setObjectName("PaletteTabs");
    // Each lambda captures its own p, and row * 16 + column undoes the layout of SwatchTable. A
    // cleared current cell reports row and column -1, which gives -17, and ShowEntry drops that.
    for (int p = 0; p < 2; ++p) {
        tables[p] = SwatchTable(this, p);
        tabs->addTab(tables[p], QString("Palette %1").arg(p));
        connect(tables[p], &QTableWidget::currentCellChanged, this,
                [this, p](int row, int column) { ShowEntry(p, row * 16 + column); });
    }
    labelEntry = ValueLabel(this, "LabelPaletteEntry");
    labelEntry->setText("Select an entry to see its value.");

    lineView = new TPictureLabel("LinePaletteView", kLineScale, this);
    // The picture is one column per entry (256) and one row per visible line, both multiplied by
    // the scale.
    lineView->setFixedSize(256 * kLineScale, TVideoState::kVisibleLines * kLineScale);
    // LineHovered treats a negative coordinate as the mouse having left the picture.
    lineView->onHover = [this](int x, int y) { LineHovered(x, y); };
    labelHover = ValueLabel(this, "LabelLineHover");

    btnExportPalette = new QPushButton("Export palette...", this);
    btnExportPalette->setObjectName("BtnExportPalette");
    btnExportLines = new QPushButton("Export lines...", this);
    btnExportLines->setObjectName("BtnExportLinePalette");
    // Saves the palette of the tab being shown, as palette0.png or palette1.png. It does nothing
    // when there is no video to read.
    connect(btnExportPalette, &QPushButton::clicked, this, [this] {
        if (const TVELKVideo* video = Video())
            ExportPng(PaletteSwatches(video->State(), tabs->currentIndex()),
                      QString("palette%1.png").arg(tabs->currentIndex()));
    });
    connect(btnExportLines, &QPushButton::clicked, this, [this] {
        if (const TVELKVideo* video = Video())
            ExportPng(LinePaletteImage(video->State()), "line-palettes.png");
    });

    auto* left = new QVBoxLayout;
    left->addWidget(labelSelect);
    left->addWidget(tabs, 1);
    left->addWidget(labelEntry);
    left->addWidget(btnExportPalette, 0, Qt::AlignLeft);
    auto* right = new QVBoxLayout;
    auto* lineCaption =
        new QLabel("The live palette per line 16..255 (entry across, line down):", this);
    lineCaption->setObjectName("LabelLinePaletteCaption");
    right->addWidget(lineCaption);
    right->addWidget(lineView);
    right->addWidget(labelHover);
    right->addWidget(btnExportLines, 0, Qt::AlignLeft);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);

    // Called last because it writes to every label, table and view built above.
    RefreshView();
}

void TPaletteForm::RefreshView() {
    const TVELKVideo* video = Video();
    // Without video, every widget keeps what it showed last.
    if (!video) return;
    ShowPalettes();
    lineView->ShowPicture(LinePaletteImage(video->State()));
    // Repeats the last hover with the stored point, so the hover text follows the machine while
    // the mouse stays still.
    LineHovered(hoverX, hoverY);
    const int p = tabs->currentIndex();
    // With no current cell, both the row and the column are -1, and the check on entry skips it.
    const int entry = tables[p]->currentRow() * 16 + tables[p]->currentColumn();
    if (entry >= 0) ShowEntry(p, entry);
}

void TPaletteForm::ShowPalettes() {
    // Video() is dereferenced unchecked here; the only caller, RefreshView, has already returned
    // when it is null.
    const TPaletteInfo info = InspectPalette(Video()->State());
    labelSelect->setText(
        QString("Live palette: %1    CPU writes to: %2").arg(info.live).arg(info.target));
    for (int p = 0; p < 2; ++p) {
        QStringList roles;
        // One palette can have both roles, which gives a title such as "Palette 0 (live, CPU
        // writes)".
        if (p == info.live) roles << "live";
        if (p == info.target) roles << "CPU writes";
        QString title = QString("Palette %1").arg(p);
        if (!roles.isEmpty()) title += " (" + roles.join(", ") + ")";
        tabs->setTabText(p, title);
        for (int e = 0; e < 256; ++e) {
            const TPaletteEntryInfo& entry = info.entries[p][e];
            QTableWidgetItem* item = tables[p]->item(e / 16, e % 16);
            const QString text = HexText(entry.rgb, 3);
            // Cells whose text and background already match are skipped, so a refresh leaves
            // unchanged swatches alone.
            if (item->text() == text && item->background().color().rgba() == entry.host) continue;
            item->setText(text);
            item->setBackground(QColor::fromRgb(entry.host)); // no transparency, as on the screen
            item->setForeground(TextColourOn(entry.host));
            item->setToolTip(EntryText(p, e, entry));
        }
    }
}

void TPaletteForm::ShowEntry(int palette, int entry) {
    const TVELKVideo* video = Video();
    // Rejects the -17 produced by a cleared cell and anything else outside 0..255 before it is
    // used to index the entries.
    if (!video || entry < 0 || entry > 255) return;
    const TPaletteInfo info = InspectPalette(video->State());
    labelEntry->setText(EntryText(palette, entry, info.entries[palette][entry]));
}

void TPaletteForm::LineHovered(int x, int y) {
    // The point is stored before the checks, so a later RefreshView repeats even the "no point"
    // case.
    hoverX = x;
    hoverY = y;
    const TVELKVideo* video = Video();
    if (!video || x < 0 || y < 0) {
        labelHover->setText("Point at the picture to see a line's entry.");
        return;
    }
    // LinePaletteAt turns the picture coordinates into a line, an entry and that entry's values.
    const TLinePaletteEntry at = LinePaletteAt(video->State(), x, y);
    labelHover->setText(QString("Line %1, entry 0x%2: 0x%3 (host colour 0x%4)")
                            .arg(at.line)
                            .arg(HexText(at.entry, 2), HexText(at.rgb, 3), HexText(at.host, 8)));
}
