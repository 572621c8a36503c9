/*
 * Builds the modal "Emulator Options" dialog as five tabs of controls, each tab made by Page and
 * filled mostly through AddCheck. Only one pair of controls is wired together: ticking the
 * automatic speed box disables the speed slider, and clearing it enables the slider. Most other
 * controls are created disabled with a fixed state, and the dialog's only button accepts it.
 */
#include "ui/Formoptions.h"

#include "ui/WindowFit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Every page gets a vertical layout, which AddCheck and the final stretch loop reach through
// page->layout().
QWidget* Page(QTabWidget* tabs, const char* caption) {
    auto* page = new QWidget(tabs);
    new QVBoxLayout(page);
    tabs->addTab(page, caption);
    return page;
}

// Appends the box to the page's layout; the object name defaults to empty.
QCheckBox* AddCheck(QWidget* page, const char* caption, bool ticked, bool enabled,
                    const char* name = "") {
    auto* box = new QCheckBox(caption, page);
    box->setObjectName(name);
    box->setChecked(ticked);
    box->setEnabled(enabled);
    page->layout()->addWidget(box);
    return box;
}

} // namespace

TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Emulator Options");
    setModal(true);
    pages = new QTabWidget(this);
    // Every tab shows its whole title: the window grows to the tab bar rather than scrolling it.
    pages->setUsesScrollButtons(false);
    pages->setElideMode(Qt::ElideNone);

    QWidget* general = Page(pages, "General");
    auto* speedGroup = new QGroupBox(" Speed ", general);
    auto* speedRow = new QHBoxLayout(speedGroup);
    speedBar = new QSlider(Qt::Horizontal, speedGroup);
    speedBar->setObjectName("SpeedBar");
    speedBar->setRange(200000, 3000000);
    speedBar->setTickInterval(100000);
    speedBar->setTickPosition(QSlider::TicksBelow);
    // The slider starts disabled because the automatic speed box starts ticked; the connection
    // below keeps the two opposite from then on.
    speedBar->setValue(500000);
    speedBar->setEnabled(false);
    speedRow->addWidget(new QLabel("Slow", speedGroup));
    speedRow->addWidget(speedBar);
    speedRow->addWidget(new QLabel("Fast", speedGroup));
    general->layout()->addWidget(speedGroup);
    chkSpeed = AddCheck(general, "Automatically Control Emulation Speed", true, true, "ChkSpeed");
    AddCheck(general, "Enable Write Support for SD/MMC (CAUTION!)", false, false,
             "ChkSDWriteSupport");
    connect(chkSpeed, &QCheckBox::toggled, speedBar,
            [this](bool on) { speedBar->setEnabled(!on); });

    QWidget* video = Page(pages, "Video");
    auto* system = new QGroupBox(" Video System ", video);
    auto* systemColumn = new QVBoxLayout(system);
    // The three choices share one group box, so they act as one exclusive set, with VGA chosen.
    for (const char* caption : {"PAL (Non-Interlaced)", "NTSC (Non-Interlaced)", "VGA"}) {
        auto* choice = new QRadioButton(caption, system);
        choice->setChecked(QString(caption) == "VGA");
        systemColumn->addWidget(choice);
    }
    system->setEnabled(false);
    video->layout()->addWidget(system);
    AddCheck(video, "Use anti-alias when scaling (More CPU!)", true, true, "ChkAntiAlias");

    QWidget* audio = Page(pages, "Audio");
    AddCheck(audio, "Audio Enabled", true, false);
    AddCheck(audio, "Use Linear Interpolation", false, false);

    QWidget* devices = Page(pages, "Devices");
    auto* serial = new QGroupBox(" Serial ", devices);
    auto* serialRow = new QHBoxLayout(serial);
    auto* serialBox = new QCheckBox(serial);
    auto* ports = new QComboBox(serial);
    for (int i = 1; i <= 8; ++i)
        ports->addItem(QString("COM%1").arg(i));
    serialRow->addWidget(serialBox);
    serialRow->addWidget(ports);
    serial->setEnabled(false);
    devices->layout()->addWidget(serial);

    QWidget* ide = Page(pages, "IDE Interface");
    AddCheck(ide, "IDE Interface Fitted", false, false);

    // The stretch after each page's controls keeps them at the top; the cast holds because Page
    // gave every page a QVBoxLayout.
    for (int i = 0; i < pages->count(); ++i)
        static_cast<QVBoxLayout*>(pages->widget(i)->layout())->addStretch();
    pages->setCurrentIndex(3); // opens on "Devices" the first time

    auto* ok = new QPushButton("OK", this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* column = new QVBoxLayout(this);
    column->addWidget(pages);
    column->addWidget(ok, 0, Qt::AlignRight);
    FixWindowSize(this, QSize(347, 323));
}
