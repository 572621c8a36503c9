// The platform services the emulation core needs, as small abstract interfaces.
//
// The core (board, devices, video, audio) reaches windows, dialogs, threads and clocks only
// through these. The desktop application implements them with Qt, the headless runner with
// console and plain-thread versions, and the tests with fakes that record what was asked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// Modal message boxes and the request to end the application.
class THostDialogs {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~THostDialogs() = default;
    virtual void ShowError(const std::string& title, const std::string& text) = 0;
    virtual void ShowWarning(const std::string& title, const std::string& text) = 0;
    virtual Answer AskYesNoCancel(const std::string& title, const std::string& text) = 0;
    virtual void RequestTerminate() = 0;
};

// The main window's status bar panels, by their place from the left.
enum TStatusPanel : int {
    PanelRunState = 0,      // "IDLE" or "RUN": the debugger's Run
    PanelSpeed = 1,         // emulated speed
    PanelFrameRate = 2,     // presented frame rate
    PanelSDLabel = 4,       // "SD/MMC"
    PanelSDRead = 5,        // the read lamp
    PanelSDWrite = 6,       // the write lamp
    PanelVideoLabel = 8,    // "Video"
    PanelVideoOutput = 9,   // "INH" or "ACT"
    PanelModeLabel = 11,    // "VMODE"
    PanelDisplayMode = 12,  // the display mode's name
    PanelLineCopLabel = 14, // "LINECOP"
    PanelLineCop = 15,      // "IDLE" or "RUN": the line coprocessor
    PanelCount = 17,
};

// What the emulation asks of the main window.
class TMainWindowHost {
public:
    virtual ~TMainWindowHost() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetStatusPanel(TStatusPanel panel, const std::string& text) = 0;
    virtual void RedrawStatusBar() = 0;
    virtual void RepaintScreen() = 0;
    // Draws a composed 400 x 240 frame (ARGB32, row after row) stretched onto the screen; a
    // window without a screen yet ignores it.
    virtual void PresentFrame(const uint32_t* frame) { (void)frame; }
    // The host pointer's position in screen pixels.
    virtual void GetPointerPosition(int32_t& x, int32_t& y) = 0;
};

// What the emulation asks of the debugger window.
class TDebuggerHost {
public:
    virtual ~TDebuggerHost() = default;
    // The debugger is in its running mode (its speed timer is on).
    virtual bool IsRunningMode() = 0;
    // Presses Run/Stop, as the user would.
    virtual void PressRunStop() = 0;
    virtual bool IsVisible() = 0;
    virtual void RefreshView() = 0;
};

// Hands work from a worker thread to the main thread and waits until it has run.
class TSynchronizer {
public:
    virtual ~TSynchronizer() = default;
    // Called on a worker thread: runs work on the main thread, returns when it has finished.
    virtual void Synchronize(const std::function<void()>& work) = 0;
    // Called on the main thread: runs any work handed over and still waiting, now.
    virtual void ServicePending() = 0;
};

// A single-shot timer of the main thread's event loop. A desktop window runs the pacing and
// presentation steps from two of these instead of having threads hand the steps over: the steps
// and their cadence stay the same, without a thread switch for every step.
class TMainThreadTimer {
public:
    virtual ~TMainThreadTimer() = default;
    // What a timeout calls, on the main thread.
    virtual void SetTimeout(std::function<void()> timeout) = 0;
    // Times out once, delayMs from now; 0: as soon as the event loop has served the events
    // already waiting. A call while the timer runs starts it anew.
    virtual void Start(uint32_t delayMs) = 0;
    virtual void Stop() = 0;
};

// Millisecond tick count and sleeping.
class TClock {
public:
    virtual ~TClock() = default;
    virtual uint32_t TickCountMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};
