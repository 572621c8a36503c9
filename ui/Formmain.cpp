#include "ui/Formmain.h"

#include "debug/Debugger.h"
#include "debug/GdbMachine.h"
#include "debug/GdbServer.h"
#include "tools/SerialPty.h"

#include "base/FileAccess.h"
#include "board/Emulator.h"
#include "devices/Velkmouse.h"
#include "ui/KeyMap.h"
#include "ui/WindowFit.h"
#include "video/FrameCompose.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStatusBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kStatusBarHeight = 20;
constexpr int kTab = 0x09;
constexpr int kF10 = 0x79;
constexpr int kPause = 0x13;

// A status panel: the width of its text area, its first text, and the other texts it can show,
// separated by '|', whose widest decides the room it needs.
struct TPanelLayout {
    int width;
    const char* text;
    bool rightAligned;
    const char* otherTexts;
};

constexpr TPanelLayout kPanels[TMainForm::kPanelCount] = {
    {30, "IDLE", false, "RUN"},
    {55, "", false, "99.9 MHz| 0.0 MHz|9999.9 MHz"}, // thousands at Full Speed
    {50, "", false, "999 FPS|9999 FPS"},
    {10, "", false, ""},
    {50, "SD/MMC", false, ""},
    {25, "RD", false, ""},
    {25, "WR", false, ""},
    {10, "", false, ""},
    {40, "Video", false, ""},
    {50, "N/R", false, "INH|ACT"},
    {10, "", false, ""},
    {45, "VMODE", true, ""},
    {55, "", false, "PLANAR|CHUNKY|EX CHNK|LEGACY|LEG DP|16x16|16x16 DP|8x8|8x8 DP"},
    {10, "", false, ""},
    {50, "LINECOP", true, ""},
    {50, "IDLE", false, "RUN"},
    {50, "", false, ""},
};

// Room between a panel's text and its frame.
constexpr int kPanelPadding = 2;

// The width of a panel's text area: the given width, or more where a text needs it.
int PanelTextWidth(const TPanelLayout& item, const QFontMetrics& metrics) {
    int width = item.width;
    QStringList texts = QString(item.otherTexts).split('|');
    texts.append(item.text);
    for (const QString& text : texts)
        width = std::max(width, metrics.horizontalAdvance(text));
    return width;
}

// The platform's shift-state set: bit 0 Shift, bit 1 Alt, bit 2 Ctrl.
int32_t ModifierSet(Qt::KeyboardModifiers modifiers) {
    int32_t set = 0;
    if (modifiers & Qt::ShiftModifier) set |= 1;
    if (modifiers & Qt::AltModifier) set |= 2;
    if (modifiers & Qt::ControlModifier) set |= 4;
    return set;
}

// The board's button index for a host button; -1 for the others.
void ShowModal(QWidget* window) {
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->exec();
    else if (window)
        window->show();
}

int ButtonIndex(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return TVELKMouse::kButtonLeft;
    case Qt::RightButton: return TVELKMouse::kButtonRight;
    case Qt::MiddleButton: return TVELKMouse::kButtonMiddle;
    default: return -1;
    }
}

constexpr const char* kCaptureNote = " - Press PAUSE to release mouse";
constexpr const char* kStateFilter = "VELK save states (*.vstate)";

// When the file was last written, for a quick slot's load item: the time alone today, the day
// and time on another day; "(empty)" without a file.
QString SlotSavedText(const std::filesystem::path& path) {
    QFileInfo file(QString::fromStdString(path.string()));
    if (!file.exists()) return "(empty)";
    QDateTime saved = file.lastModified();
    if (saved.date() == QDate::currentDate()) return "(saved " + saved.toString("HH:mm:ss") + ")";
    return "(saved " + saved.toString("d MMM HH:mm") + ")";
}

QString FileName(const QString& path) {
    return QFileInfo(path).fileName();
}

} // namespace

// ---- Screen and lamps ------------------------------------------------------------------------

QRect LetterboxRect(QSize area, QSize picture) {
    if (picture.isEmpty() || area.isEmpty()) return {};
    const int64_t w = area.width(), h = area.height();
    const int64_t pw = picture.width(), ph = picture.height();
    QSize fit;
    if (w * ph <= h * pw) // the width decides: bars above and below
        fit = QSize(static_cast<int>(w), static_cast<int>((w * ph + pw / 2) / pw));
    else // the height decides: bars left and right
        fit = QSize(static_cast<int>((h * pw + ph / 2) / ph), static_cast<int>(h));
    return QRect(QPoint((area.width() - fit.width()) / 2, (area.height() - fit.height()) / 2), fit);
}

TScreenView::TScreenView(QWidget* parent)
    : QWidget(parent), stretchImage(kScreenWidth, kScreenHeight, QImage::Format_RGB32),
      pictureSize(kScreenWidth, kScreenHeight),
      shownFrame(static_cast<size_t>(kFrameWidth) * kFrameHeight, 0xFF000000u) {
    setFixedSize(pictureSize);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void TScreenView::SetPictureSize(QSize size) {
    pictureSize = size;
    if (!fullScreen) setFixedSize(size);
    update();
}

void TScreenView::SetFullScreen(bool on) {
    fullScreen = on;
    if (on) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(pictureSize);
    }
    update();
}

void TScreenView::ShowFrame(const uint32_t* frame) {
    if (std::equal(shownFrame.begin(), shownFrame.end(), frame)) return;
    shownFrame.assign(frame, frame + shownFrame.size());
    ++framesDrawn;
    update();
}

QImage TScreenView::Image() const {
    QImage stretched(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    StretchFrame(shownFrame.data(), reinterpret_cast<uint32_t*>(stretched.bits()),
                 static_cast<int32_t>(stretched.bytesPerLine() / sizeof(uint32_t)));
    return stretched;
}

// The 600 x 408 stretch goes straight into the window's back buffer where it can, else through
// an image of its own; every other size is drawn from the 400 x 240 frame, each frame pixel a
// block of host pixels (no smoothing); in full screen with black around it.
void TScreenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect target = PictureRect();
    if (target.size() != size()) {
        QRegion bars = QRegion(rect()).subtracted(target);
        for (const QRect& bar : bars)
            painter.fillRect(bar, Qt::black);
    }
    if (target.size() == stretchImage.size()) {
        if (StretchOnto(painter, target)) return;
        StretchFrame(shownFrame.data(), reinterpret_cast<uint32_t*>(stretchImage.bits()),
                     static_cast<int32_t>(stretchImage.bytesPerLine() / sizeof(uint32_t)));
        painter.drawImage(target.topLeft(), stretchImage);
        return;
    }
    const QImage frame(reinterpret_cast<const uchar*>(shownFrame.data()), kFrameWidth, kFrameHeight,
                       QImage::Format_RGB32);
    painter.drawImage(target, frame);
}

// Where the painter paints into an image of 32-bit pixels (the window's back buffer, or any
// image the view is rendered into) at one image pixel per view pixel, the stretch goes straight
// into it. False elsewhere: a pixmap, a scaled device, a target beyond the image.
bool TScreenView::StretchOnto(QPainter& painter, const QRect& target) {
    QPaintDevice* device = painter.paintEngine()->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    auto* picture = static_cast<QImage*>(device);
    const QImage::Format format = picture->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform& toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxTranslate || picture->devicePixelRatio() != 1.0)
        return false;
    const QRect at = toDevice.mapRect(target);
    if (!picture->rect().contains(at)) return false;
    auto* origin = reinterpret_cast<uint32_t*>(picture->scanLine(at.y())) + at.x();
    StretchFrame(shownFrame.data(), origin,
                 static_cast<int32_t>(picture->bytesPerLine() / sizeof(uint32_t)));
    return true;
}

TLampPanel::TLampPanel(const QString& text, QColor colour, QWidget* parent)
    : QLabel(text, parent), onColour(colour) {}

void TLampPanel::SetLit(bool on) {
    if (on == lit) return;
    lit = on;
    update();
}

// The lamp lights inside its sunken frame, which shows where it is while it is dark.
void TLampPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(contentsRect(), lit ? onColour : palette().color(QPalette::Button));
    drawFrame(&painter);
}

// ---- Window ----------------------------------------------------------------------------------

TMainForm::TMainForm(const std::filesystem::path& workDir, TAudioOutput* audioOutput,
                     QWidget* parent)
    : QMainWindow(parent), emulatorTitle(kWindowTitle) {
    ShowTitle(emulatorTitle);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The screen sits in the middle of a black backdrop that is as wide as the status bar.
    auto* backdrop = new QWidget(this);
    backdrop->setAutoFillBackground(true);
    QPalette black = backdrop->palette();
    black.setColor(QPalette::Window, Qt::black);
    backdrop->setPalette(black);
    screen = new TScreenView(backdrop);
    screen->setObjectName("Screen");
    auto* middle = new QHBoxLayout(backdrop);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(screen, 0, Qt::AlignCenter);
    setCentralWidget(backdrop);
    BuildStatusBar();
    backdrop->setMinimumWidth(statusBar()->minimumWidth());
    BuildSpeedMultiple();
    BuildMenus();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    RestoreView();
    setAcceptDrops(true);
    dialogs.SetParent(this);

    qApp->installEventFilter(this);
    pointerTimer.setInterval(kPointerPollMs);
    connect(&pointerTimer, &QTimer::timeout, this, [this] { PollPointer(); });
    noteTimer.setSingleShot(true);
    noteTimer.setInterval(kNoteMs);
    connect(&noteTimer, &QTimer::timeout, this, [this] { setWindowTitle(restingTitle); });

    synchronizer = std::make_unique<TQtSynchronizer>(this);
    TEmulatorHost host;
    host.dialogs = &dialogs;
    host.mainWindow = this;
    host.synchronizer = synchronizer.get();
    host.pacingTimer = &pacingTimer;
    host.presentationTimer = &presentationTimer;
    host.audioOutput = audioOutput;
    this->audioOutput = audioOutput;
    workFolder = workDir;
    host.workDir = workDir;
    emulator = std::make_unique<TEmulator>(host);
    board = &emulator->GetBoard();
    Board = board;
    CreateDebugWindows();
    CreateViewerWindows();
    RefreshQuickLoadItems();
    SetDesktopButtons(OpenDesktopButtons());
    RefreshRunState();
    pointerTimer.start();
}

TMainForm::~TMainForm() {
    qApp->removeEventFilter(this);
    pointerTimer.stop();
    desktopButtons.reset();
    ApplyCapture(false);
    DestroyViewerWindows();
    DestroyDebugging();
    if (emulator) {
        Board = nullptr;
        board = nullptr;
        emulator.reset();
    }
    synchronizer->Close();
}

void TMainForm::SetDebugger(TDebuggerHost* debuggerHost) {
    debugger = debuggerHost;
    if (emulator) emulator->SetDebugger(debuggerHost);
}

void TMainForm::SetWindows(QWidget* debugW, QWidget* diagW, QWidget* optionsW, QWidget* aboutW) {
    debugWindow = debugW;
    diagWindow = diagW;
    optionsWindow = optionsW;
    aboutWindow = aboutW;
    RefreshRecording();
}

void TMainForm::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    bar->setSizeGripEnabled(false);
    bar->setContentsMargins(0, 0, 0, 0);
    // The panels sit side by side, each with its text area inside a sunken frame, as one strip.
    auto* strip = new QWidget(bar);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < kPanelCount; ++i) {
        const TPanelLayout& item = kPanels[i];
        QLabel* label;
        if (i == 5)
            label = readLamp = new TLampPanel(item.text, QColor(0, 255, 0), strip);
        else if (i == 6)
            label = writeLamp = new TLampPanel(item.text, QColor(255, 0, 0), strip);
        else
            label = new QLabel(item.text, strip);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMargin(0);
        // The text keeps the padding from the frame on the side it is aligned to; the text area
        // is wide enough for the padding on the other side too.
        label->setIndent(kPanelPadding);
        label->setFixedWidth(PanelTextWidth(item, label->fontMetrics()) +
                             2 * (label->frameWidth() + kPanelPadding));
        label->setAlignment((item.rightAligned ? Qt::AlignRight : Qt::AlignLeft) |
                            Qt::AlignVCenter);
        row->addWidget(label);
        panels[i] = label;
    }
    // The last panel, a spacer, takes whatever width the window has beyond the panels.
    panels[kPanelCount - 1]->setMinimumWidth(panels[kPanelCount - 1]->maximumWidth());
    panels[kPanelCount - 1]->setMaximumWidth(QWIDGETSIZE_MAX);
    row->setStretch(kPanelCount - 1, 1);
    bar->addWidget(strip, 1);
    // The bar asks for the panels' whole width, and the window's backdrop takes it on.
    bar->setMinimumWidth(bar->sizeHint().width());
    bar->setFixedHeight(std::max(kStatusBarHeight, bar->sizeHint().height()));
}

void TMainForm::BuildMenus() {
    menuBar()->setObjectName("MainMenu");
    QMenu* file = menuBar()->addMenu("&File");
    QMenu* load = file->addMenu("&Load");
    QAction* vxb = load->addAction("&VXB Binary...");
    vxb->setEnabled(false);
    load->addAction("&Raw Binary...")->setEnabled(false);
    file->addSeparator();
    connect(file->addAction("E&xit"), &QAction::triggered, this, [this] { close(); });

    QMenu* control = menuBar()->addMenu("&Control");
    connect(control->addAction("&Reset (Cold Boot)"), &QAction::triggered, this, [this] {
        if (emulator) emulator->ColdReset();
    });
    connect(control->addAction("&NMI (Warm Boot)"), &QAction::triggered, this, [this] {
        if (board) emulator->RequestNmi();
    });
    control->addSeparator();
    connect(control->addAction("&Options..."), &QAction::triggered, this,
            [this] { ShowModal(optionsWindow); });
    control->addSeparator();
    BuildPaceMenus(control);
    control->addSeparator();
    BuildStateMenus(control);
    BuildRewindMenus(control);

    QMenu* debug = menuBar()->addMenu("&Debug");
    auto bringUp = [](QWidget* window) {
        if (!window) return;
        window->show();
        window->raise();
        window->activateWindow();
    };
    connect(debug->addAction("&Debug Screen"), &QAction::triggered, this,
            [this, bringUp] { bringUp(debugWindow); });
    connect(debug->addAction("&I/O Monitor"), &QAction::triggered, this,
            [this, bringUp] { bringUp(diagWindow); });

    BuildSerialMenu(menuBar()->addMenu("&RS232"));

    QMenu* help = menuBar()->addMenu("&Help");
    connect(help->addAction("&About"), &QAction::triggered, this,
            [this] { ShowModal(aboutWindow); });
    BuildDebugMenus(file, debug);
    BuildViewerMenus(file, debug);
    BuildViewMenu();

    openDialog = new QFileDialog(this);
    openDialog->setObjectName("OpenDialog");
}

QAction* TMainForm::FindAction(const QString& caption) const {
    for (QAction* action : findChildren<QAction*>())
        if (action->text() == caption) return action;
    return nullptr;
}

// ---- Save states ----------------------------------------------------------------------------

// The state items need no keys: the keyboard belongs to the emulated machine.
void TMainForm::BuildStateMenus(QMenu* control) {
    connect(control->addAction("Save State..."), &QAction::triggered, this,
            [this] { ChooseStateToSave(); });
    connect(control->addAction("Load State..."), &QAction::triggered, this,
            [this] { ChooseStateToLoad(); });
    QMenu* quickSave = control->addMenu("Quick Save");
    QMenu* quickLoad = control->addMenu("Quick Load");
    for (int slot = 1; slot <= TEmulator::kQuickSlots; ++slot) {
        connect(quickSave->addAction(QString("Quick Save %1").arg(slot)), &QAction::triggered, this,
                [this, slot] { QuickSave(slot); });
        QAction* load = quickLoad->addAction(QString("Quick Load %1").arg(slot));
        connect(load, &QAction::triggered, this, [this, slot] { QuickLoad(slot); });
        quickLoadItems.push_back(load);
    }
    connect(quickLoad, &QMenu::aboutToShow, this, [this] { RefreshQuickLoadItems(); });
}

void TMainForm::RefreshQuickLoadItems() {
    if (!emulator) return;
    for (size_t i = 0; i < quickLoadItems.size(); ++i) {
        const int slot = static_cast<int>(i) + 1;
        const std::filesystem::path path = emulator->QuickSlotPath(slot);
        quickLoadItems[i]->setText(QString("Quick Load %1 ").arg(slot) + SlotSavedText(path));
        quickLoadItems[i]->setEnabled(QFileInfo::exists(QString::fromStdString(path.string())));
    }
}

std::filesystem::path TMainForm::StatesFolder() {
    if (!emulator) return {};
    std::filesystem::path folder = emulator->StatesFolder();
    std::string reason;
    return DiskFiles().CreateFolder(folder, reason) ? folder : std::filesystem::path();
}

void TMainForm::QuickSave(int slot) {
    if (!emulator) return;
    // A folder that cannot be created makes the save fail, with the reason in its message box.
    StatesFolder();
    if (emulator->SaveStateFile(emulator->QuickSlotPath(slot)))
        ShowNote(QString("Saved state to quick slot %1").arg(slot));
    RefreshQuickLoadItems();
}

void TMainForm::QuickLoad(int slot) {
    if (emulator && emulator->LoadStateFile(emulator->QuickSlotPath(slot)))
        ShowNote(QString("Loaded state from quick slot %1").arg(slot));
}

// A file dialog for save states in the states folder; the chosen path, or empty.
QString TMainForm::ChooseStateFile(const QString& title, bool saving) {
    QFileDialog dialog(this, title, QString::fromStdString(StatesFolder().string()), kStateFilter);
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(".vstate");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

void TMainForm::ChooseStateToSave() {
    const QString path = ChooseStateFile("Save State", true);
    if (path.isEmpty()) return;
    if (emulator && emulator->SaveStateFile(path.toStdString()))
        ShowNote("Saved state to " + FileName(path));
    RefreshQuickLoadItems();
}

void TMainForm::ChooseStateToLoad() {
    const QString path = ChooseStateFile("Load State", false);
    if (path.isEmpty()) return;
    if (emulator && emulator->LoadStateFile(path.toStdString()))
        ShowNote("Loaded state from " + FileName(path));
}

// ---- Rewind ---------------------------------------------------------------------------------

// Like the state items, the rewind items need no keys.
void TMainForm::BuildRewindMenus(QMenu* control) {
    rewindItem = control->addAction("Rewind 5 Seconds");
    rewindItem->setEnabled(false);
    connect(rewindItem, &QAction::triggered, this, [this] { RewindSeconds(kRewindSeconds); });
    keepHistoryItem = control->addAction("Keep Rewind History");
    keepHistoryItem->setCheckable(true);
    connect(keepHistoryItem, &QAction::toggled, this, [this] { RefreshRecording(); });
    connect(control, &QMenu::aboutToShow, this, [this] { RefreshRewindItem(); });
}

// A debugger window that the window system hides (its owner minimized) is still visible to Qt:
// the history goes on.
void TMainForm::RefreshRecording() {
    if (!emulator) return;
    const bool debuggerShown = debugWindow && debugWindow->isVisible();
    emulator->SetRewindRecording(debuggerShown || keepHistoryItem->isChecked());
    RefreshRewindItem();
}

void TMainForm::RefreshRewindItem() {
    rewindItem->setEnabled(emulator && emulator->RewindRecording() &&
                           emulator->Snapshots().Count() > 0);
}

void TMainForm::RewindSeconds(double seconds) {
    if (!emulator || !emulator->Rewind(seconds)) return;
    const double at = static_cast<double>(board->CyclesRun()) / TSnapshotRing::kInterval;
    ShowNote(QString("Rewound to %1 s").arg(at, 0, 'f', 1));
}

// ---- Serial send -----------------------------------------------------------------------------

void TMainForm::ChooseFileToSend() {
    openDialog->setWindowTitle("Select File to be Transmitted");
    openDialog->setDefaultSuffix("VXB");
    // Every file, as the label says, also those without a dot in their name.
    openDialog->setNameFilter("All Files (*)");
    openDialog->setFileMode(QFileDialog::ExistingFile);
    openDialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (openDialog->exec() != QDialog::Accepted) return;
    QStringList chosen = openDialog->selectedFiles();
    if (!chosen.isEmpty()) SendFile(chosen.first());
}

void TMainForm::SendFile(const QString& path) {
    if (emulator) emulator->SendSerialFile(std::filesystem::path(path.toStdString()));
}

// ---- TMainWindowHost -------------------------------------------------------------------------

void TMainForm::SetTitle(const std::string& title) {
    emulatorTitle = QString::fromStdString(title);
    ShowTitle(emulatorTitle);
}

void TMainForm::ShowTitle(const QString& title) {
    restingTitle = title;
    noteTimer.stop();
    setWindowTitle(title);
}

void TMainForm::ShowNote(const QString& note) {
    setWindowTitle(QString(kWindowTitle) + " - " + note);
    noteTimer.start();
}

void TMainForm::SetStatusPanel(TStatusPanel panel, const std::string& text) {
    if (panel < 0 || panel >= kPanelCount) return;
    panels[panel]->setText(QString::fromStdString(text));
    RefreshLamps();
}

void TMainForm::RedrawStatusBar() {
    RefreshLamps();
    statusBar()->update();
}

void TMainForm::RefreshLamps() {
    if (!board) return;
    readLamp->SetLit(board->TakeSDReadLamp());
    writeLamp->SetLit(board->TakeSDWriteLamp());
}

void TMainForm::RepaintScreen() {
    screen->update();
}

void TMainForm::PresentFrame(const uint32_t* frame) {
    screen->ShowFrame(frame);
}

void TMainForm::GetPointerPosition(int32_t& x, int32_t& y) {
    QPoint p = QCursor::pos();
    x = p.x();
    y = p.y();
}

// ---- Keyboard --------------------------------------------------------------------------------

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // Every key of this window reaches the machine before any control sees it.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != this) break;
        return HandleKey(static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress);
    }
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == debugWindow) RefreshRecording();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
        // Once for each host event: the window system gives it to one of our windows, which
        // hands it to the widget under the pointer and that one on up to its parents. The
        // second press of a double click also comes as a press (and then as a double click).
        if (watched->isWindowType()) HandleMouse(event);
        break;
    default: break;
    }
    return false; // mouse events always go on to their own windows
}

bool TMainForm::HandleKey(QKeyEvent* event, bool press) {
    if (event->key() == kFullScreenKey) {
        if (press && !event->isAutoRepeat()) SetFullScreen(!fullScreen);
        return true;
    }
    if (!board) return true;
    bool keypad = event->modifiers() & Qt::KeypadModifier;
    uint16_t vk = VirtualKeyFor(event->key(), event->nativeScanCode(), keypad);
    int32_t modifiers = ModifierSet(event->modifiers());
    if (!press) {
        // A held key repeats its make code only: the host's repeated releases are dropped.
        if (!event->isAutoRepeat()) emulator->KeyRelease(vk, modifiers);
        return true;
    }
    if (vk == kPause) {
        if (!event->isAutoRepeat()) ToggleCapture();
    } else if (vk == kTab || vk == kF10) {
        emulator->KeyPress(vk, 0);
    } else {
        emulator->KeyPress(vk, modifiers);
    }
    return true;
}

// ---- Mouse -----------------------------------------------------------------------------------

void TMainForm::HandleMouse(QEvent* event) {
    if (!board) return;
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QPoint at = wheel->globalPosition().toPoint();
        emulator->MouseMove(at.x(), at.y(), wheel->angleDelta().y());
        return;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    int index = ButtonIndex(mouse->button());
    if (index < 0) return;
    if (event->type() == QEvent::MouseButtonPress)
        emulator->MouseButtonDown(static_cast<uint8_t>(index));
    else
        emulator->MouseButtonUp(static_cast<uint8_t>(index));
}

// The pointer's desktop position, polled: every move reaches the machine wherever the pointer
// is. While captured and active, the pointer is held inside the window. While the pointer stands
// still and the desktop-wide source reports moves, the poll rests until the next move.
void TMainForm::PollPointer() {
    QPoint at = QCursor::pos();
    if (mouseCaptured && isActiveWindow()) {
        QRect frame = frameGeometry();
        QPoint held(std::clamp(at.x(), frame.left(), frame.right()),
                    std::clamp(at.y(), frame.top(), frame.bottom()));
        if (held != at) {
            QCursor::setPos(held);
            at = held;
        }
    }
    if (at == lastPointer) {
        // A source that reports every move wakes the poll again at the next one.
        if (desktopButtons && desktopButtons->ReportsMotion())
            pointerTimer.setInterval(kPointerRestMs);
        return;
    }
    lastPointer = at;
    if (board) emulator->MouseMove(at.x(), at.y(), 0);
}

void TMainForm::ToggleCapture() {
    mouseCaptured = !mouseCaptured;
    ApplyCapture(mouseCaptured);
}

void TMainForm::ApplyCapture(bool active) {
    if (active) {
        setCursor(Qt::BlankCursor);
        grabMouse();
    } else {
        unsetCursor();
        if (QWidget::mouseGrabber() == this) releaseMouse();
    }
    // The title changes with the capture only, not at every change of the active window: a
    // dialog that comes and goes leaves the emulator's title and a note alone.
    if (active == captureApplied) return;
    captureApplied = active;
    ShowTitle(OwnTitle());
}

QString TMainForm::OwnTitle() const {
    return captureApplied ? QString(kWindowTitle) + kCaptureNote : emulatorTitle;
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) ApplyCapture(isActiveWindow() && mouseCaptured);
}

// ---- Showing and closing ---------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (fullScreen) FitToScreen();
    if (firstShown) return;
    firstShown = true;
    CentreOnScreen(this);
    if (debugger && !debugger->IsRunningMode()) debugger->PressRunStop();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (closed || !board) {
        event->accept();
        return;
    }
    if (!emulator->ConfirmQuit()) {
        event->ignore();
        return;
    }
    CloseBoard();
    event->accept();
    QCoreApplication::quit();
}

void TMainForm::CloseBoard() {
    closed = true;
    ApplyCapture(false);
    pointerTimer.stop();
    desktopButtons.reset();
    UnbindSerialPort();
    DestroyViewerWindows();
    DestroyDebugging();
    emulator->Shutdown();
    Board = nullptr;
    board = nullptr;
    emulator.reset();
}
