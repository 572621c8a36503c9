// The "Sprites" viewer window.
#include "ui/Formsprites.h"

#include "board/Emulator.h"
#include "ui/DebugWidgets.h"
#include "ui/PictureLabel.h"
#include "video/InspectSprites.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column indices, in the same order as kHeaders.
enum TColumn { ColNumber, ColX, ColY, ColHeight, ColImage, ColAddress, ColDrawn, ColWrites };
const QStringList kHeaders = {"#", "X", "Y", "Height", "Image", "Address", "Drawn", "Writes"};

// The selected sprite is drawn 4 times enlarged and the screen at its own size.
constexpr int kSpriteScale = 4;
constexpr int kScreenScale = 1;

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

// With bank mode off, the text is just the drawn range. With it on, the text also names the upper
// or lower bank.
QString BankText(const TSpriteSettings& s) {
    const QString drawn = QString("sprites %1..%2 drawn").arg(s.firstDrawn).arg(s.lastDrawn);
    if (!s.bankMode) return "off: " + drawn;
    return QString("on, %1 bank: %2; sprites 63 and 127 ignore writes")
        .arg(s.upperBank ? "upper" : "lower", drawn);
}

// The second argument prints the mode as two binary digits, so mode 2 shows as "10".
QString HeightModeText(const TSpriteSettings& s) {
    return QString("%1 (bits 5-4 = %2): height byte & 0x%3, 0 gives %4")
        .arg(s.heightMode)
        .arg(s.heightMode, 2, 2, QChar('0'))
        .arg(HexText(s.heightBits, 2))
        .arg(s.heightIfZero);
}

// An undrawn sprite is told apart by inDrawnSet: in the drawn set, it is undrawn because sprites
// are off; otherwise it belongs to the other bank.
QString DrawnText(const TSpriteInfo& info) {
    if (info.drawn) return "yes";
    return info.inDrawnSet ? "no (sprites off)" : "no (other bank)";
}

// Builds three lines: the record and its sprite RAM address, the drawn and write state, and where
// the sprite's outline falls on the visible frame.
QString DetailText(const TSpriteInfo& info) {
    const TSpriteRecord& r = info.record;
    QString text = QString("Sprite %1: x %2, y %3, 16 x %4, image %5 at sprite RAM 0x%6\n")
                       .arg(info.number)
                       .arg(r.x)
                       .arg(r.y)
                       .arg(r.height)
                       .arg(r.image)
                       .arg(HexText(info.address, 5));
    text += "Drawn: " + DrawnText(info);
    if (info.writeLocked) text += "; writes ignored";
    const TSpriteOutline place = SpriteOutline(r);
    // An empty outline means no part of the sprite falls on the visible frame.
    if (place.Empty())
        text += "\nNot on the visible frame";
    else
        text += QString("\nOn the frame at (%1, %2), %3 x %4 visible")
                    .arg(place.left)
                    .arg(place.top)
                    .arg(place.width)
                    .arg(place.height);
    return text;
}

} // namespace

TSpriteForm::TSpriteForm(TEmulator& owner, QWidget* parent) : TViewerWindow(owner, parent) {
    setWindowTitle("Sprites");
    resize(980, 660);

    labelEnabled = ValueLabel(this, "LabelSpritesEnabled");
    labelBank = ValueLabel(this, "LabelSpriteBank");
    labelControl = ValueLabel(this, "LabelSpriteControl");
    labelHeightMode = ValueLabel(this, "LabelSpriteHeightMode");
    labelPage = ValueLabel(this, "LabelSpritePage");
    // Kept only as a local, because its fixed text is never updated.
    auto* labelPriority = ValueLabel(this, "LabelSpritePriority");
    labelPriority->setText("always in front of the playfield; a higher-numbered sprite covers a "
                           "lower one (registers 0x280-0x28F have no effect)");
    auto* settings = new QFormLayout;
    settings->addRow("Sprites:", labelEnabled);
    settings->addRow("Bank mode:", labelBank);
    settings->addRow("vreg_sprctrl:", labelControl);
    settings->addRow("Height mode:", labelHeightMode);
    settings->addRow("Sprite page:", labelPage);
    settings->addRow("Priority:", labelPriority);

    // One row per sprite. ShowTable uses the sprite number as the row, so a row index is a sprite
    // number.
    table = new QTableWidget(TVideoState::kSpriteCount, static_cast<int>(kHeaders.size()), this);
    table->setObjectName("SpriteTable");
    table->setHorizontalHeaderLabels(kHeaders);
    table->verticalHeader()->hide();
    table->setFont(DebugMonospaceFont());
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setDefaultSectionSize(18);
    table->horizontalHeader()->setDefaultSectionSize(56);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(ColNumber, 36);
    table->setColumnWidth(ColAddress, 72);
    table->setColumnWidth(ColDrawn, 110);
    // Also fires when SelectSprite selects a row, so a click on the screen updates the detail the
    // same way.
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { ShowSelected(); });

    spriteView = new TPictureLabel("SpriteImageView", kSpriteScale, this);
    auto* spriteScroll = new QScrollArea(this);
    spriteScroll->setObjectName("SpriteImageScroll");
    spriteScroll->setWidget(spriteView);
    spriteScroll->setWidgetResizable(true);
    // The box is as wide as one 16 pixel sprite at 4 times plus 24, and as tall as 64 sprite
    // lines; a taller sprite scrolls.
    spriteScroll->setFixedSize(16 * kSpriteScale + 24, 64 * kSpriteScale);
    labelDetail = ValueLabel(this, "LabelSpriteDetail");
    labelDetail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labelDetail->setWordWrap(true);

    screenView = new TPictureLabel("SpriteScreenView", kScreenScale, this);
    screenView->setFixedSize(400 * kScreenScale, 240 * kScreenScale);
    // The click position is passed to ScreenClicked, which picks the sprite there.
    screenView->onClick = [this](int x, int y) { ScreenClicked(x, y); };

    btnExportSprite = Button(this, "BtnExportSprite", "Export sprite...");
    btnExportSheet = Button(this, "BtnExportSheet", "Export all sprites...");
    btnExportScreen = Button(this, "BtnExportScreen", "Export screen...");
    // Needs a selection and saves it as, for example, sprite5.png.
    connect(btnExportSprite, &QPushButton::clicked, this, [this] {
        const TVELKVideo* video = Video();
        const int n = SelectedSprite();
        if (video && n >= 0)
            ExportPng(SpriteImage(video->State(), n), QString("sprite%1.png").arg(n));
    });
    connect(btnExportSheet, &QPushButton::clicked, this, [this] {
        if (const TVELKVideo* video = Video())
            ExportPng(SpriteSheet(video->State()), "sprites.png");
    });
    connect(btnExportScreen, &QPushButton::clicked, this, [this] {
        // With no selection, -1 is passed and the frame is saved with no sprite picked out.
        if (const TVELKVideo* video = Video())
            ExportPng(OutlinedFrame(*video, SelectedSprite()), "sprite-places.png");
    });

    auto* selected = new QHBoxLayout;
    selected->addWidget(spriteScroll);
    selected->addWidget(labelDetail, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnExportSprite);
    buttons->addWidget(btnExportSheet);
    buttons->addWidget(btnExportScreen);
    auto* right = new QVBoxLayout;
    right->addLayout(selected);
    right->addWidget(screenView);
    right->addLayout(buttons);
    right->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(table, 1);
    middle->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(settings);
    layout->addLayout(middle, 1);

    // Called last because it writes to the labels, the table and both views.
    RefreshView();
}

int TSpriteForm::SelectedSprite() const {
    const QList<QTableWidgetItem*> items = table->selectedItems();
    // Rows are selected whole, so any selected item's row is the sprite. With no selection it
    // gives -1.
    return items.isEmpty() ? -1 : items.front()->row();
}

void TSpriteForm::SelectSprite(int n) {
    // Selecting the row emits itemSelectionChanged, which runs ShowSelected.
    table->selectRow(n);
}

void TSpriteForm::RefreshView() {
    ShowSettings();
    ShowTable();
    ShowSelected();
}

void TSpriteForm::ShowSettings() {
    const TVELKVideo* video = Video();
    if (!video) return;
    const TSpriteSettings s = InspectSpriteSettings(video->State());
    labelEnabled->setText(s.enabled ? "on" : "off");
    labelBank->setText(BankText(s));
    labelControl->setText("0x" + HexText(s.control, 2));
    labelHeightMode->setText(HeightModeText(s));
    // Page 0x03, for example, shows as the window 0x03000-0x03FFF.
    labelPage->setText(QString("0x%1 (the CPU's window on sprite RAM 0x%2-0x%3)")
                           .arg(HexText(s.spritePage, 2), HexText(s.spritePage * 0x1000u, 5),
                                HexText(s.spritePage * 0x1000u + 0xFFF, 5)));
}

// Sets a cell's text where it differs, so that an unchanged table is left alone.
void TSpriteForm::SetCell(int row, int column, const QString& text) {
    QTableWidgetItem* item = table->item(row, column);
    // The constructor creates no items, so each cell's item is made on the first ShowTable.
    if (!item) {
        item = new QTableWidgetItem(text);
        table->setItem(row, column, item);
    } else if (item->text() != text) {
        item->setText(text);
    }
}

void TSpriteForm::ShowTable() {
    const TVELKVideo* video = Video();
    if (!video) return;
    for (const TSpriteInfo& info : InspectSprites(video->State())) {
        // The row comes from the sprite's number, not from its position in the returned list.
        const int row = info.number;
        SetCell(row, ColNumber, QString::number(info.number));
        SetCell(row, ColX, QString::number(info.record.x));
        SetCell(row, ColY, QString::number(info.record.y));
        SetCell(row, ColHeight, QString::number(info.record.height));
        SetCell(row, ColImage, QString::number(info.record.image));
        SetCell(row, ColAddress, "0x" + HexText(info.address, 5));
        SetCell(row, ColDrawn, DrawnText(info));
        // An empty cell means writes to this sprite are not ignored.
        SetCell(row, ColWrites, info.writeLocked ? "ignored" : "");
    }
}

void TSpriteForm::ShowSelected() {
    const TVELKVideo* video = Video();
    if (!video) return;
    const int n = SelectedSprite();
    // The screen is redrawn even with no selection, with -1 outlining no sprite.
    screenView->ShowPicture(OutlinedFrame(*video, n));
    btnExportSprite->setEnabled(n >= 0);
    if (n < 0) {
        spriteView->clear();
        labelDetail->setText("Select a sprite in the table or on the screen.");
        return;
    }
    spriteView->ShowPicture(SpriteImage(video->State(), n));
    // Indexing by n relies on element n of the inspected list being sprite n, the same mapping
    // ShowTable uses for rows.
    labelDetail->setText(DetailText(InspectSprites(video->State())[n]));
}

void TSpriteForm::ScreenClicked(int x, int y) {
    const TVELKVideo* video = Video();
    if (!video) return;
    const int n = SpriteAt(video->State(), x, y);
    // SpriteAt gives -1 where no sprite is, and then the current selection is kept.
    if (n >= 0) SelectSprite(n);
}
