// The main window's pause and full speed: "Pause Emulation" and "Resume Emulation" in the
// Control menu, each enabled while it applies, the "Paused" title, and "Full Speed" with the
// multiple of real time beside the speed panel.
#include "ui/Formmain.h"

#include "board/Emulator.h"

#include <QBoxLayout>
#include <QMenu>

namespace {

constexpr const char* kPausedNote = " - Paused";

} // namespace

void TMainForm::BuildPaceMenus(QMenu* control) {
    pauseItem = control->addAction("&Pause Emulation");
    resumeItem = control->addAction("Resu&me Emulation");
    connect(pauseItem, &QAction::triggered, this, [this] {
        SetMachineRunning(false);
        RefreshRunState();
    });
    connect(resumeItem, &QAction::triggered, this, [this] {
        SetMachineRunning(true);
        RefreshRunState();
    });
    fullSpeedItem = control->addAction("&Full Speed");
    fullSpeedItem->setCheckable(true);
    connect(fullSpeedItem, &QAction::toggled, this, [this](bool on) { SetFullSpeed(on); });
    connect(control, &QMenu::aboutToShow, this, [this] { RefreshRunState(); });
    paceTimer.setInterval(kPacePollMs);
    connect(&paceTimer, &QTimer::timeout, this, [this] {
        RefreshRunState();
        RefreshSpeedMultiple();
    });
    paceTimer.start();
}

// A panel of its own right after the speed panel, shown only at full speed, so that the
// panels keep their places and widths otherwise. While it shows, it takes the room of the
// trailing spacer panel, which is hidden.
void TMainForm::BuildSpeedMultiple() {
    QLabel* speed = panels[PanelSpeed];
    auto* row = qobject_cast<QBoxLayout*>(speed->parentWidget()->layout());
    speedMultiple = new QLabel(speed->parentWidget());
    speedMultiple->setObjectName("SpeedMultiple");
    speedMultiple->setFrameStyle(speed->frameStyle());
    speedMultiple->setMargin(0);
    speedMultiple->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    speedMultiple->setToolTip("Multiple of real time");
    ShowMultiple("x0.0");
    speedMultiple->hide();
    if (row) row->insertWidget(row->indexOf(speed) + 1, speedMultiple);
}

// The panel is as wide as its text, so that it takes no more room than it needs.
void TMainForm::ShowMultiple(const QString& text) {
    speedMultiple->setText(text);
    speedMultiple->setFixedWidth(speedMultiple->fontMetrics().horizontalAdvance(text) +
                                 2 * speedMultiple->frameWidth() + 2);
}

bool TMainForm::MachineRunning() const {
    if (debugger) return debugger->IsRunningMode();
    return board && board->RequestedState() == RunRunning;
}

void TMainForm::RefreshRunState() {
    if (!board) return;
    const bool running = MachineRunning();
    pauseItem->setEnabled(running);
    resumeItem->setEnabled(!running);
    // The title follows the changes only, so that a later title wins until the next one; the
    // run state of a window not yet shown is not the user's.
    if (!firstShown || running == shownRunning) return;
    shownRunning = running;
    ShowTitle(running ? OwnTitle() : QString(kWindowTitle) + kPausedNote);
}

void TMainForm::SetFullSpeed(bool on) {
    if (!emulator) return;
    emulator->SetFullSpeed(on);
    ShowMultiple("x");
    speedMultiple->setVisible(on);
    panels[kPanelCount - 1]->setVisible(!on);
    multipleCycles = board->CyclesRun();
    multipleClock.start();
}

void TMainForm::RefreshSpeedMultiple() {
    if (!board || !speedMultiple->isVisible() || multipleClock.elapsed() < kMultipleMs) return;
    const uint64_t cycles = board->CyclesRun();
    const double seconds = static_cast<double>(multipleClock.restart()) / 1000;
    // A way back in time runs the cycle count backwards: that period shows nothing new.
    if (cycles >= multipleCycles)
        ShowMultiple(
            QString("x%1").arg(RealTimeMultiple(cycles - multipleCycles, seconds), 0, 'f', 1));
    multipleCycles = cycles;
}
