#include "ui/Formmain.h"

#include "board/Emulator.h"
#include "ui/KeyMap.h"
#include "video/FrameCompose.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kStatusBarHeight = 20;
constexpr int kPointerPollMs = 5;
constexpr int kTab = 0x09;
constexpr int kF10 = 0x79;
constexpr int kPause = 0x13;

struct TPanelLayout {
    int width;
    const char* text;
    bool rightAligned;
};

constexpr TPanelLayout kPanels[TMainForm::kPanelCount] = {
    {30, "IDLE", false},   {55, "", false},    {50, "", false},       {10, "", false},
    {50, "SD/MMC", false}, {25, "RD", false},  {25, "WR", false},     {10, "", false},
    {40, "Video", false},  {50, "N/R", false}, {10, "", false},       {45, "VMODE", true},
    {55, "", false},       {10, "", false},    {50, "LINECOP", true}, {50, "IDLE", false},
    {50, "", false},
};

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
    case Qt::LeftButton: return 0;
    case Qt::RightButton: return 3;
    case Qt::MiddleButton: return 6;
    default: return -1;
    }
}

} // namespace

// ---- Screen and lamps ------------------------------------------------------------------------

TScreenView::TScreenView(QWidget* parent)
    : QWidget(parent), image(kScreenWidth, kScreenHeight, QImage::Format_RGB32),
      shownFrame(static_cast<size_t>(kFrameWidth) * kFrameHeight, 0xFF000000u) {
    image.fill(0xFF000000u);
    setFixedSize(kScreenWidth, kScreenHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void TScreenView::ShowFrame(const uint32_t* frame) {
    if (std::equal(shownFrame.begin(), shownFrame.end(), frame)) return;
    shownFrame.assign(frame, frame + shownFrame.size());
    StretchFrame(frame, reinterpret_cast<uint32_t*>(image.bits()));
    ++framesDrawn;
    update();
}

void TScreenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

TLampPanel::TLampPanel(const QString& text, QColor colour, QWidget* parent)
    : QLabel(text, parent), onColour(colour) {}

void TLampPanel::SetLit(bool on) {
    if (on == lit) return;
    lit = on;
    update();
}

void TLampPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), lit ? onColour : palette().color(QPalette::Button));
}

// ---- Window ----------------------------------------------------------------------------------

TMainForm::TMainForm(const std::filesystem::path& workDir, TAudioOutput* audioOutput,
                     QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(kWindowTitle);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    screen = new TScreenView(this);
    setCentralWidget(screen);
    BuildStatusBar();
    BuildMenus();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    dialogs.SetParent(this);

    qApp->installEventFilter(this);
    pointerTimer.setInterval(kPointerPollMs);
    connect(&pointerTimer, &QTimer::timeout, this, [this] { PollPointer(); });

    synchronizer = std::make_unique<TQtSynchronizer>(this);
    TEmulatorHost host;
    host.dialogs = &dialogs;
    host.mainWindow = this;
    host.synchronizer = synchronizer.get();
    host.audioOutput = audioOutput;
    host.workDir = workDir;
    emulator = std::make_unique<TEmulator>(host);
    board = &emulator->GetBoard();
    Board = board;
    pointerTimer.start();
}

TMainForm::~TMainForm() {
    qApp->removeEventFilter(this);
    pointerTimer.stop();
    ApplyCapture(false);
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
}

void TMainForm::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(kStatusBarHeight);
    bar->setContentsMargins(0, 0, 0, 0);
    // The panels sit side by side at their own widths, as one strip.
    auto* strip = new QWidget(bar);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QFont small = strip->font();
    small.setPixelSize(11);
    strip->setFont(small);
    for (int i = 0; i < kPanelCount; ++i) {
        const TPanelLayout& item = kPanels[i];
        QLabel* label;
        if (i == 5)
            label = readLamp = new TLampPanel(item.text, QColor(0, 255, 0), strip);
        else if (i == 6)
            label = writeLamp = new TLampPanel(item.text, QColor(255, 0, 0), strip);
        else
            label = new QLabel(item.text, strip);
        label->setFixedWidth(item.width);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMargin(0);
        label->setAlignment((item.rightAligned ? Qt::AlignRight : Qt::AlignLeft) |
                            Qt::AlignVCenter);
        row->addWidget(label);
        panels[i] = label;
    }
    row->addStretch();
    bar->addWidget(strip, 1);
}

void TMainForm::BuildMenus() {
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
        if (board) board->RequestNmi();
    });
    control->addSeparator();
    connect(control->addAction("&Options..."), &QAction::triggered, this,
            [this] { ShowModal(optionsWindow); });
    control->addSeparator();
    control->addAction("&Pause Emulation")->setEnabled(false);
    control->addAction("Resu&me Emulation")->setEnabled(false);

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

    QMenu* rs232 = menuBar()->addMenu("&RS232");
    QAction* bind = rs232->addAction("&Bind to Port");
    bind->setEnabled(false);
    bind->setVisible(false);
    rs232->addSeparator()->setVisible(false);
    connect(rs232->addAction("Send File..."), &QAction::triggered, this,
            [this] { ChooseFileToSend(); });
    QAction* receive = rs232->addAction("&Receive FIle");
    receive->setCheckable(true);
    receive->setChecked(true);
    receive->setEnabled(false);

    QMenu* help = menuBar()->addMenu("&Help");
    connect(help->addAction("&About"), &QAction::triggered, this,
            [this] { ShowModal(aboutWindow); });

    openDialog = new QFileDialog(this);
}

QAction* TMainForm::FindAction(const QString& caption) const {
    for (QAction* action : findChildren<QAction*>())
        if (action->text() == caption) return action;
    return nullptr;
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
    setWindowTitle(QString::fromStdString(title));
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
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
        // Only widgets: the same click also reaches the window that holds them.
        if (watched->isWidgetType()) HandleMouse(event);
        break;
    default: break;
    }
    return false; // mouse events always go on to their own windows
}

bool TMainForm::HandleKey(QKeyEvent* event, bool press) {
    if (!board) return true;
    bool keypad = event->modifiers() & Qt::KeypadModifier;
    uint16_t vk = VirtualKeyFor(event->key(), event->nativeScanCode(), keypad);
    int32_t modifiers = ModifierSet(event->modifiers());
    if (!press) {
        // A held key repeats its make code only: the host's repeated releases are dropped.
        if (!event->isAutoRepeat()) board->KeyRelease(vk, modifiers);
        return true;
    }
    if (vk == kPause) {
        if (!event->isAutoRepeat()) ToggleCapture();
    } else if (vk == kTab || vk == kF10) {
        board->KeyPress(vk, 0);
    } else {
        board->KeyPress(vk, modifiers);
    }
    return true;
}

// ---- Mouse -----------------------------------------------------------------------------------

void TMainForm::HandleMouse(QEvent* event) {
    if (!board) return;
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QPoint at = wheel->globalPosition().toPoint();
        board->MouseMove(at.x(), at.y(), wheel->angleDelta().y());
        return;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    int index = ButtonIndex(mouse->button());
    if (index < 0) return;
    if (event->type() == QEvent::MouseButtonPress)
        board->MouseButtonDown(static_cast<uint8_t>(index));
    else
        board->MouseButtonUp(static_cast<uint8_t>(index));
}

// The pointer's desktop position, polled: every move reaches the machine wherever the pointer
// is. While captured and active, the pointer is held inside the window.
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
    if (at == lastPointer) return;
    lastPointer = at;
    if (board) board->MouseMove(at.x(), at.y(), 0);
}

void TMainForm::ToggleCapture() {
    mouseCaptured = !mouseCaptured;
    ApplyCapture(mouseCaptured);
}

void TMainForm::ApplyCapture(bool active) {
    if (active) {
        setCursor(Qt::BlankCursor);
        grabMouse();
        setWindowTitle(QString(kWindowTitle) + " - Press PAUSE to release mouse");
    } else {
        unsetCursor();
        if (QWidget::mouseGrabber() == this) releaseMouse();
        setWindowTitle(kWindowTitle);
    }
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) ApplyCapture(isActiveWindow() && mouseCaptured);
}

// ---- Showing and closing ---------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (firstShown) return;
    firstShown = true;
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
    emulator->Shutdown();
    Board = nullptr;
    board = nullptr;
    emulator.reset();
}
