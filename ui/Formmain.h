// The main window: the emulated screen, the status bar with its 17 panels and the SD card lamps,
// the menus, and the host's keyboard and mouse turned into the board's key and mouse entries.
//
// The window creates the emulator, and with it the board, in its constructor (the emulator's
// pacing and presentation steps run on this thread from two timers of its event loop),
// asks ConfirmQuit when it is closed and runs the emulator's Shutdown before it goes. PAUSE toggles
// the mouse capture: the pointer is hidden and kept inside the window while the window is active.
//
// The Control menu saves and loads the machine's state, to a chosen file or to one of the quick
// slots in the "states" folder. A save or load that succeeds is noted in the title for a few
// seconds; a title from the emulator (transfers) or from the capture replaces the note at once.
// The emulator keeps its rewind history while the debugger window is shown or while "Keep Rewind
// History" is checked; "Rewind 5 Seconds" puts the machine back to a snapshot from it.
// "Pause Emulation" and "Resume Emulation" stop and run the machine as the debugger's Run/Stop
// does, and the title says "Paused" while it stands still, whatever stopped it. "Full Speed"
// runs it unthrottled, with the multiple of real time beside the speed panel.
#pragma once

#include "base/HostInterfaces.h"
#include "ui/DesktopButtons.h"
#include "ui/QtHost.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPoint>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class TEmulator;
class TVELKBoard;
class TDebugger;
class TGdbMachine;
class TGdbServer;
class TBreakpointsForm;
class TMemoryForm;
class TRegistersForm;
class TTraceForm;
class TAudioOutput;
class TViewerWindow;
class TSerialPty;
class QAction;
class QPainter;
class QActionGroup;
class QFileDialog;
class QMenu;

// The largest rectangle of `picture`'s aspect that fits in `area`, centred in it: where a
// full-screen picture goes, with black bars on the two other sides.
QRect LetterboxRect(QSize area, QSize picture);

// The paint box that shows the frame: by default the 600 x 408 stretch, pixel for pixel; or the
// 400 x 240 frame at a whole multiple; in full screen the chosen picture as large as it fits.
class TScreenView : public QWidget {
public:
    explicit TScreenView(QWidget* parent);
    // The picture's size: kScreenWidth x kScreenHeight for the stretch, else a multiple of the
    // frame. Outside full screen the view is exactly this size.
    void SetPictureSize(QSize size);
    QSize PictureSize() const { return pictureSize; }
    // Full screen: the view takes any size and letterboxes the picture.
    void SetFullScreen(bool on);
    // Where the picture lands in the view.
    QRect PictureRect() const { return LetterboxRect(size(), pictureSize); }
    // Takes a composed 400x240 frame and repaints the view with it, stretched. A frame equal to
    // the one shown last changes nothing on the screen, so it costs neither the stretch nor a
    // repaint.
    void ShowFrame(const uint32_t* frame);
    // The 600 x 408 stretch of the frame shown now.
    QImage Image() const;
    // The 400x240 frame shown now (valid once FramesDrawn is above 0).
    const std::vector<uint32_t>& ShownFrame() const { return shownFrame; }
    // Frames that did reach the screen.
    uint64_t FramesDrawn() const { return framesDrawn; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool StretchOnto(QPainter& painter, const QRect& target);

    // Where the stretch goes when it cannot go straight into the painter's image.
    QImage stretchImage;
    QSize pictureSize;
    bool fullScreen = false;
    std::vector<uint32_t> shownFrame;
    uint64_t framesDrawn = 0;
};

// A status panel that fills itself with a colour instead of text: the SD read and write lamps.
class TLampPanel : public QLabel {
public:
    TLampPanel(const QString& text, QColor onColour, QWidget* parent);
    // Lights the lamp for the next paint when on.
    void SetLit(bool on);
    bool Lit() const { return lit; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor onColour;
    bool lit = false;
};

class TMainForm : public QMainWindow, public TMainWindowHost {
public:
    static constexpr int kPanelCount = PanelCount;

    // workDir: the folder of "config.txt"; audioOutput may be null (silent).
    TMainForm(const std::filesystem::path& workDir, TAudioOutput* audioOutput,
              QWidget* parent = nullptr);
    ~TMainForm() override;

    TEmulator* EmulatorObject() const { return emulator.get(); }
    bool MouseCaptured() const { return mouseCaptured; }
    QLabel* Panel(int index) const { return panels[index]; }
    TScreenView* Screen() const { return screen; }
    QAction* FindAction(const QString& caption) const;
    bool StartFailed() const { return dialogs.TerminateRequested(); }
    TQtDialogs& Dialogs() { return dialogs; }
    // The Run/Stop owner and speed display, pressed at the first show; given to the board too.
    void SetDebugger(TDebuggerHost* debugger);
    // The windows the menus open; set by the program before the first show.
    void SetWindows(QWidget* debugWindow, QWidget* diagWindow, QWidget* optionsWindow,
                    QWidget* aboutWindow);
    // Sends a file over the serial link (the "Send File..." command after its dialog).
    void SendFile(const QString& path);

    // ---- The serial port bound to a pseudo-terminal (FormmainSerial.cpp) ----
    // "Bind to Port": binds the port to a new pseudo-terminal, shows its path in the title and
    // prints it on stdout, and turns "Send File..." off. False with a message box when no
    // pseudo-terminal can be made.
    bool BindSerialPort();
    // Gives the port back to the file transfer; also when the host end closes.
    void UnbindSerialPort();
    // The terminal end's path while bound, else empty.
    QString SerialPortPath() const;
    // How often the pseudo-terminal is polled, in milliseconds.
    static constexpr int kSerialPollMs = 5;
    // Saves the machine to, or loads it from, quick slot 1..TEmulator::kQuickSlots.
    void QuickSave(int slot);
    void QuickLoad(int slot);
    // How long a save or load note stays in the title.
    static constexpr int kNoteMs = 4000;
    // How far back "Rewind 5 Seconds" goes, in seconds of emulated time.
    static constexpr double kRewindSeconds = 5;

    // ---- Pause and full speed (FormmainPace.cpp) ----
    // The panel beside the speed that shows the multiple of real time at full speed.
    QLabel* SpeedMultiplePanel() const { return speedMultiple; }
    // How often the items, the title and the multiple follow the machine.
    static constexpr int kPacePollMs = 50;
    static constexpr int kMultipleMs = 500;

    // ---- Debugging (FormmainDebug.cpp) ----
    // The debugger engine that the debugger windows and the GDB server share.
    TDebugger* DebuggerEngine() const { return engine.get(); }
    // Serves GDB remote protocol clients on address:port (port 0: any free port); false with a
    // message. While a client is attached the window keeps running and showing the machine.
    bool StartGdbServer(const std::string& address, uint16_t port, std::string& error);
    void StopGdbServer();
    TGdbServer* GdbServer() const { return gdbServer.get(); }
    // The port "GDB Server" in the Debug menu listens on; --gdb sets it.
    static constexpr uint16_t kDefaultGdbPort = 23946;
    void SetGdbAddress(const std::string& address, uint16_t port);
    // Loads a program file at an address (hex or label) and, when jump, sets the PC there.
    // False with the message shown.
    bool LoadProgram(const QString& path, const QString& address, bool jump);
    TBreakpointsForm* BreakpointsWindow() const { return breakpointsWindow; }
    TMemoryForm* MemoryWindow() const { return memoryWindow; }
    TRegistersForm* RegistersWindow() const { return registersWindow; }
    TTraceForm* TraceWindow() const { return traceWindow; }
    // Writes the screen as a PNG file: the 400 x 240 picture shown, or with `scaled` the
    // 600 x 408 window picture. False with the reason in error.
    bool SaveScreenshot(const QString& path, bool scaled, QString& error);
    // The viewer of the video chip or the sound opened by the Debug menu item `caption`.
    TViewerWindow* ViewerWindow(const QString& caption) const;

    // ---- Desktop-wide mouse buttons (FormmainMouse.cpp) ----
    // Takes the source of the buttons pressed over other programs' windows (the platform's one
    // is set at creation; null for none).
    void SetDesktopButtons(std::unique_ptr<TDesktopButtons> source);
    // How often the pointer's position is polled: kPointerPollMs, or kPointerRestMs while it
    // stands still and the desktop-wide source reports its moves.
    static constexpr int kPointerPollMs = 5;
    static constexpr int kPointerRestMs = 50;
    int PointerPollMs() const { return pointerTimer.interval(); }
    // ---- View (FormmainView.cpp) ----
    // The View menu's pictures: 0 the 600 x 408 stretch (the default), 1..4 the 400 x 240 frame
    // at that multiple. Both the picture and full screen are remembered for the next start.
    static constexpr int kStretchedPicture = 0;
    static constexpr int kLargestScale = 4;
    void SetPictureScale(int scale);
    int PictureScale() const { return pictureScale; }
    void SetFullScreen(bool on);
    bool FullScreen() const { return fullScreen; }
    // The host key that enters and leaves full screen: one the emulated keyboard has no use for.
    // (A lock key cannot be a Qt shortcut: the window's key handling takes it.)
    static constexpr Qt::Key kFullScreenKey = Qt::Key_ScrollLock;

    // ---- TMainWindowHost ----
    void SetTitle(const std::string& title) override;
    void SetStatusPanel(TStatusPanel panel, const std::string& text) override;
    void RedrawStatusBar() override;
    void RepaintScreen() override;
    void PresentFrame(const uint32_t* frame) override;
    void GetPointerPosition(int32_t& x, int32_t& y) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Drag and drop (FormmainDrop.cpp): a dropped file is sent over the serial link; with Shift
    // held it goes to the "Load Program..." dialog instead.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenus();
    void BuildStatusBar();
    bool HandleKey(QKeyEvent* event, bool press);
    void HandleMouse(QEvent* event);
    void PollPointer();
    void ToggleCapture();
    void ApplyCapture(bool active);
    void RefreshLamps();
    void ChooseFileToSend();
    void BuildSerialMenu(QMenu* rs232);
    void PollSerialPort();
    void BuildStateMenus(QMenu* control);
    void RefreshQuickLoadItems();
    // Creates the "states" folder when it is missing; its path, or an empty one without it.
    std::filesystem::path StatesFolder();
    QString ChooseStateFile(const QString& title, bool saving);
    void ChooseStateToSave();
    void ChooseStateToLoad();
    void BuildRewindMenus(QMenu* control);
    // Records the rewind history while the debugger window is shown or the user keeps it.
    void RefreshRecording();
    void RefreshRewindItem();
    void RewindSeconds(double seconds);
    // Titles: ShowTitle sets the title the window rests at; ShowNote replaces it for kNoteMs.
    void ShowTitle(const QString& title);
    void ShowNote(const QString& note);
    // The title of the emulator or the capture, whichever came last.
    QString OwnTitle() const;
    void CloseBoard();
    void BuildDebugMenus(QMenu* file, QMenu* debug);
    void CreateDebugWindows();
    void DestroyDebugging();
    void RefreshDebugWindows();
    // The dialog starts with `path` in its file box.
    void ChooseProgramToLoad(const QString& path = {});
    void BuildViewerMenus(QMenu* file, QMenu* debug);
    void ChooseScreenshotFile();
    void CreateViewerWindows();
    void DestroyViewerWindows();
    void RefreshViewerWindows();
    void ChooseSymbolsToLoad();
    void SetMachineRunning(bool run);
    void TakeDesktopButton(const TDesktopButtonEvent& event);
    void BuildViewMenu();
    void RestoreView();
    void SaveView() const;
    void FitToScreen();
    void FitToPicture();
    void DropFiles(const QList<QUrl>& urls, bool shift);
    void BuildPaceMenus(QMenu* control);
    void BuildSpeedMultiple();
    // The machine runs: the debugger is in its running mode (the board asks to run without one).
    bool MachineRunning() const;
    // Enables Pause or Resume and titles the window when the machine has stopped or started.
    void RefreshRunState();
    void SetFullSpeed(bool on);
    void RefreshSpeedMultiple();
    void ShowMultiple(const QString& text);

    TQtDialogs dialogs;
    std::unique_ptr<TQtSynchronizer> synchronizer;
    // The pacing and presentation steps run from these (they outlive the emulator).
    TQtTimer pacingTimer;
    TQtTimer presentationTimer;
    std::unique_ptr<TEmulator> emulator;
    // The emulator's board while it lives.
    TVELKBoard* board = nullptr;
    TDebuggerHost* debugger = nullptr;
    TScreenView* screen = nullptr;
    std::array<QLabel*, kPanelCount> panels{};
    TLampPanel* readLamp = nullptr;
    TLampPanel* writeLamp = nullptr;
    QFileDialog* openDialog = nullptr;
    std::vector<QAction*> quickLoadItems;
    QAction* rewindItem = nullptr;
    QAction* keepHistoryItem = nullptr;
    QAction* pauseItem = nullptr;
    QAction* resumeItem = nullptr;
    QAction* fullSpeedItem = nullptr;
    QLabel* speedMultiple = nullptr;
    QTimer paceTimer;
    // Whether the machine ran at the last look (the title follows its changes).
    bool shownRunning = true;
    // Cycles run and host time at the last measurement of the multiple.
    uint64_t multipleCycles = 0;
    QElapsedTimer multipleClock;
    // The last title the emulator gave, the title the window rests at, and the note's timer.
    QString emulatorTitle;
    QString restingTitle;
    QTimer noteTimer;
    std::unique_ptr<TDebugger> engine;
    std::unique_ptr<TGdbMachine> gdbMachine;
    std::unique_ptr<TGdbServer> gdbServer;
    std::string gdbAddress = "127.0.0.1";
    uint16_t gdbPort = kDefaultGdbPort;
    QAction* gdbItem = nullptr;
    QTimer debugTimer;
    // Polls of the GDB server since the debugger windows were last refreshed.
    int debugTicks = 0;
    TBreakpointsForm* breakpointsWindow = nullptr;
    TMemoryForm* memoryWindow = nullptr;
    TRegistersForm* registersWindow = nullptr;
    TTraceForm* traceWindow = nullptr;
    // The host's audio output (null when silent), for the sound viewer's Mute and Solo.
    TAudioOutput* audioOutput = nullptr;
    std::vector<TViewerWindow*> viewerWindows;
    // Refresh periods of the viewers so far.
    uint64_t viewerPeriods = 0;
    // The folder of "config.txt": where screenshots are suggested.
    std::filesystem::path workFolder;
    QWidget* debugWindow = nullptr;
    QWidget* diagWindow = nullptr;
    QWidget* optionsWindow = nullptr;
    QWidget* aboutWindow = nullptr;
    std::unique_ptr<TDesktopButtons> desktopButtons;
    TDesktopButtonRule desktopButtonRule;
    QActionGroup* pictureItems = nullptr;
    QAction* fullScreenItem = nullptr;
    int pictureScale = kStretchedPicture;
    bool fullScreen = false;
    // Where the window stood before full screen.
    QPoint normalPosition;
    QTimer pointerTimer;
    std::unique_ptr<TSerialPty> serialPty;
    QTimer serialTimer;
    QAction* bindItem = nullptr;
    QAction* sendFileItem = nullptr;
    QPoint lastPointer{-1, -1};
    bool mouseCaptured = false;
    // Whether the pointer is hidden and grabbed now (captured and active).
    bool captureApplied = false;
    bool firstShown = false;
    bool closed = false;
};
