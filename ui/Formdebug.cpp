#include "ui/Formdebug.h"

#include "board/Utils.h"
#include "board/Velkboard.h"
#include "video/FrameCompose.h"

#include <QHBoxLayout>
#include <chrono>

namespace {

uint32_t TickCountMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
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

TDebugForm::TDebugForm(TMainWindowHost* window, QWidget* parent)
    : QWidget(parent, Qt::Tool), mainWindow(window) {
    setWindowTitle("Z80 Debugger");
    resize(550, 464);
    auto* row = new QHBoxLayout(this);
    btnStep = new QPushButton("Step Into", this);
    btnRun = new QPushButton("Run", this);
    btnStepOver = new QPushButton("Step Over", this);
    btnStepOver->setEnabled(false);
    btnReset = new QPushButton("Reset", this);
    for (QPushButton* b : {btnStep, btnRun, btnStepOver, btnReset})
        row->addWidget(b);
    connect(btnRun, &QPushButton::clicked, this, [this] { PressRunStop(); });
    connect(btnStep, &QPushButton::clicked, this, [this] {
        if (board) board->SetRunState(RunSingleStep);
    });
    connect(btnReset, &QPushButton::clicked, this, [this] {
        if (board) board->ColdReset();
    });
    cpuTimer.setInterval(kTimerMs);
    connect(&cpuTimer, &QTimer::timeout, this, [this] { DoCPU(); });
}

void TDebugForm::PressRunStop() {
    bool running = cpuTimer.isActive();
    if (mainWindow) mainWindow->SetStatusPanel(0, running ? "IDLE" : "RUN");
    btnStep->setEnabled(running);
    btnStepOver->setEnabled(running);
    btnReset->setEnabled(running);
    btnRun->setText(running ? "Run" : "Stop");
    if (running) {
        cpuTimer.stop();
        if (board) board->SetRunState(RunStopped);
    } else {
        if (board) board->SetRunState(RunRunning);
        cpuTimer.start();
    }
}

void TDebugForm::DoCPU() {
    uint32_t now = TickCountMs();
    std::string speed, rate;
    if (SpeedDisplayTexts(now - speedTime, SpeedCycleCount, PresentedFrameCount, speed, rate)) {
        if (mainWindow) {
            mainWindow->SetStatusPanel(1, speed);
            mainWindow->SetStatusPanel(2, rate);
            mainWindow->RedrawStatusBar();
        }
        speedTime = now;
        SpeedCycleCount = 0;
        PresentedFrameCount = 0;
    }
    if (isVisible()) RefreshView();
}
