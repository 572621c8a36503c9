// The "Z80 Debugger" window's run control: the Run/Stop switch of the emulation and the 5 ms
// timer that turns the cycle and frame counters into the speed and frame-rate panels of the
// main window's status bar. The main window presses Run at its first show; a breakpoint presses
// Stop through the board.
#pragma once

#include "board/HostInterfaces.h"

#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>

class TVELKBoard;

// The status bar texts for `elapsedMs` since the last update; false while 500 ms have not yet
// passed.
bool SpeedDisplayTexts(uint32_t elapsedMs, uint32_t cycles, uint32_t frames, std::string& speed,
                       std::string& rate);

class TDebugForm : public QWidget, public TDebuggerHost {
public:
    static constexpr int kTimerMs = 5;

    explicit TDebugForm(TMainWindowHost* mainWindow, QWidget* parent = nullptr);
    void SetBoard(TVELKBoard* board) { this->board = board; }

    // ---- TDebuggerHost ----
    bool IsRunningMode() override { return cpuTimer.isActive(); }
    void PressRunStop() override;
    bool IsVisible() override { return isVisible(); }
    void RefreshView() override {}

    QPushButton* RunButton() const { return btnRun; }

private:
    void DoCPU();

    TMainWindowHost* mainWindow;
    TVELKBoard* board = nullptr;
    QTimer cpuTimer;
    QPushButton* btnStep;
    QPushButton* btnRun;
    QPushButton* btnStepOver;
    QPushButton* btnReset;
    uint32_t speedTime = 0;
};
