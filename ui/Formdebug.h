// The "Z80 Debugger" window: the CPU registers and both flag sets, a 64-byte memory page, a
// 50-line listing from PC, Step Into, Step Over, Run/Stop, Reset and one breakpoint.
//
// Shown or not, the window owns the emulation's Run/Stop switch and the 5 ms timer that turns
// the cycle and frame counters into the speed and frame-rate panels of the main window's status
// bar. The main window presses Run at its first show; a breakpoint presses Stop through the
// board, whose step also refreshes the view while the window is shown. The window never changes
// registers or memory: it drives the board through its run state, its cold reset and the global
// breakpoint, and reads the CPU's registers and memory.
#pragma once

#include "base/HostInterfaces.h"
#include "base/HostServices.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

class TVELKBoard;
class TEmulator;
class TDebugger;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;
class QTableWidget;
class QTimer;
struct z80regs;

// The status bar texts for `elapsedMs` since the last update; false while 500 ms have not yet
// passed.
bool SpeedDisplayTexts(uint32_t elapsedMs, uint32_t cycles, uint32_t frames, std::string& speed,
                       std::string& rate);

// The bytes of the instruction at `address` as the listing reads them: straight from the boot
// ROM or main RAM array that the address and the upper bank select, without the other paging
// registers, the memory windows or the hardware registers. Bytes past the end of the array read
// as 0.
void ListingBytes(const TVELKBoard& board, uint32_t address, uint8_t bytes[4]);

// The length of the instruction in `bytes` when Step Over runs across it (a call, conditional
// or not, a restart, or a repeating block instruction); 0 for every other instruction.
int StepOverLength(const uint8_t bytes[4], uint16_t address);

class TDebugForm : public QWidget, public TDebuggerHost {
public:
    static constexpr int kTimerMs = 5;
    static constexpr int kListingLines = 50;
    static constexpr int kMemoryScrollMax = 8184;

    explicit TDebugForm(TMainWindowHost* mainWindow, QWidget* parent = nullptr);
    // The program whose board the window drives; null for none.
    void SetEmulator(TEmulator* emulator);
    // The debugger engine behind Step Out, Run to Cursor and the labels in the listing; null
    // for none.
    void SetEngine(TDebugger* engine);
    // The millisecond tick source of the speed display; null returns to the system's clock.
    void SetClock(TClock* clock) { this->clock = clock ? clock : &steadyClock; }

    // ---- TDebuggerHost ----
    bool IsRunningMode() override;
    void PressRunStop() override;
    bool IsVisible() override { return isVisible(); }
    void RefreshView() override;

    // The speed display and periodic refresh, run by the 5 ms timer while running.
    void DoCPU();
    QPushButton* RunButton() const { return btnRun; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildRegisters(QWidget* group);
    void BuildFlags(QWidget* group);
    void BuildMemory(QWidget* group);
    void BuildControl(QWidget* group);
    void PrepareGrids();
    void BtnStepClick();
    void BtnStepOverClick();
    void BtnResetClick();
    void BPChange();
    void ChkBPClick();
    void ShowRegisters(const z80regs& regs);
    void ShowMemoryPage(int position);
    void ShowListing(uint32_t pc);
    // The listing line for the instruction at address: with symbols loaded, the label there, or
    // of the address the instruction names, follows it.
    std::string ListingLine(uint32_t address, const char* text) const;
    void BtnStepOutClick();
    void BtnRunToCursorClick();

    TMainWindowHost* mainWindow;
    TEmulator* emulator = nullptr;
    TVELKBoard* board = nullptr;
    TSteadyClock steadyClock;
    TClock* clock = &steadyClock;
    QTimer* cpuTimer;

    QListWidget* sourceList;
    // AF, BC, DE, HL, AF', BC', DE', HL', IX, IY, SP, PC.
    std::array<QLineEdit*, 12> registerEdits{};
    QLineEdit* editI = nullptr;
    QLineEdit* editIM = nullptr;
    QLineEdit* editR = nullptr;
    QLineEdit* editBP = nullptr;
    QCheckBox* chkBP = nullptr;
    // Bits 7 to 0 of F and of F'.
    std::array<QCheckBox*, 8> flags{};
    std::array<QCheckBox*, 8> altFlags{};
    QTableWidget* memoryGrid = nullptr;
    QScrollBar* memoryScroll = nullptr;
    QPushButton* btnStep = nullptr;
    QPushButton* btnRun = nullptr;
    QPushButton* btnTrace = nullptr;
    QPushButton* btnStepOver = nullptr;
    QPushButton* btnReset = nullptr;
    // Going back in time, while stopped: one instruction, or to the last breakpoint hit.
    QPushButton* btnStepBack = nullptr;
    QPushButton* btnRunBack = nullptr;
    // Running to the caller, or to the listing line chosen, while stopped.
    QPushButton* btnStepOut = nullptr;
    QPushButton* btnRunToCursor = nullptr;
    QCheckBox* tagSourceTrace = nullptr;
    TDebugger* engine = nullptr;

    int32_t memoryGridPosition = -1;
    int32_t listingPC = -1;
    uint32_t speedTime = 0;
    bool centred = false;
    // While a Step Over runs, the user's breakpoint waits here and the global one marks the
    // instruction after the one stepped over.
    bool stepOverActive = false;
    int32_t userBreakpoint = -1;
};
