// The program around the machine: what the desktop application and the headless runner do
// besides emulating the board.
//
// TEmulator reads "config.txt" from its work folder into the board's images (with the message
// boxes that a missing or bad file gets), builds the board from them, and cold-resets it to a
// fresh reading on request, asking first about SD card writes not yet committed. It owns the
// pacing thread and the presentation thread and pauses the pacing thread around a cold reset;
// its Step drives the board, presses the debugger's Run/Stop when the board stops, repaints the
// screen at a breakpoint and keeps the video chip's status panels and the debugger's view up to
// date. It sends files over the serial link, titles the window for transfers, and on the way
// out writes the four memory dumps. Every input from the host reaches the board through it, so
// that the time travel (TTimeTravel) can record it and go back. Main thread only, except for the
// two threads' hand-overs.
#pragma once

#include "base/HostInterfaces.h"
#include "board/InputTarget.h"
#include "board/TimeTravel.h"
#include "board/Velkboard.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class TPacedAudioOutput;
class Z80Thread;
class VideoThread;

// How many times faster than the real board `cycles` ran in `seconds` of the host's time (the
// board runs kSliceCycles every 15 ms); 0 without time.
inline double RealTimeMultiple(uint64_t cycles, double seconds) {
    return seconds > 0 ? static_cast<double>(cycles) / seconds / (TVELKBoard::kSliceCycles / 0.015)
                       : 0;
}

// The main window's title; captures and transfers add to it.
inline constexpr const char* kWindowTitle = "VELK Z80 Board Emulator";

// The platform services the program is given. dialogs is required; the others may be null:
// without a synchronizer no pacing thread is started and the owner calls Step() itself, and
// without a synchronizer and a main window no presentation thread is started.
struct TEmulatorHost {
    THostDialogs* dialogs = nullptr;
    TMainWindowHost* mainWindow = nullptr;
    TDebuggerHost* debugger = nullptr;
    TSynchronizer* synchronizer = nullptr;
    // With a synchronizer, main-thread timers that run the pacing and the presentation in place
    // of their threads (a window's event loop); null: the threads run. They outlive the emulator.
    TMainThreadTimer* pacingTimer = nullptr;
    TMainThreadTimer* presentationTimer = nullptr;
    TClock* clock = nullptr;
    // Where the sound channels play; null leaves the board silent.
    TAudioOutput* audioOutput = nullptr;
    // How the SD card commits its image and the serial transfer reads and writes files; null:
    // the disk. "config.txt", the images it names and the dumps are read and written directly.
    TFileAccess* files = nullptr;
    // Folder of "config.txt", relative image paths, "incoming" and the memory dumps.
    std::filesystem::path workDir = ".";
    // Seeds the board's generator of R at cold resets; none: a random seed.
    std::optional<uint32_t> seed;
};

class TEmulator final : public TInputTarget {
public:
    // Reads the configuration, builds the board and starts the threads. A fatal configuration
    // error has been reported and the application asked to end when this returns; the board
    // exists all the same.
    explicit TEmulator(const TEmulatorHost& host);
    ~TEmulator();
    TEmulator(const TEmulator&) = delete;
    TEmulator& operator=(const TEmulator&) = delete;

    TVELKBoard& GetBoard() { return *board; }
    const TVELKBoard& GetBoard() const { return *board; }

    // One step of the board, with what the windows see of it.
    void Step();
    // Reads "config.txt" anew and resets the board to it (after the SD commit question; Cancel
    // leaves everything as it was).
    void ColdReset();
    // Asks about uncommitted SD card writes before quitting; false keeps the application open.
    bool ConfirmQuit();
    // Stops the threads and writes the four memory dumps. False when a dump could not be
    // written (each failure has been reported).
    bool Shutdown();

    // Save states. SaveStateFile writes the whole machine to the file (through a temporary file
    // in the same folder, so an earlier file at path survives a failed save); LoadStateFile puts
    // the machine a file holds in place of the running one. Both pause the pacing thread around
    // the work. False after a failure, which has been reported in a message box; a load that
    // fails leaves the running machine exactly as it was.
    bool SaveStateFile(const std::filesystem::path& path);
    bool LoadStateFile(const std::filesystem::path& path);
    // The folder "states" in the work folder, where the window's state files go by default, and
    // the file of quick slot 1..kQuickSlots.
    static constexpr int kQuickSlots = 4;
    std::filesystem::path StatesFolder() const { return host.workDir / "states"; }
    std::filesystem::path QuickSlotPath(int slot) const;

    // The host's inputs to the machine (TInputTarget), kept for replays while recording.
    void KeyPress(uint16_t virtualKey, int32_t modifiers) override;
    void KeyRelease(uint16_t virtualKey, int32_t modifiers) override;
    void MouseButtonDown(uint8_t button) override;
    void MouseButtonUp(uint8_t button) override;
    void MouseMove(int32_t x, int32_t y, int32_t wheel) override;
    void RequestNmi() override;
    // A debugger's or a loader's writes into the running machine: a byte in the CPU's view, and
    // every register.
    void WriteMemory(uint16_t address, uint8_t value);
    void WriteMemory(uint16_t address, const std::vector<uint8_t>& bytes);
    void SetRegisters(const z80regs& regs);
    // Puts a program file into the CPU's view at address (as WriteMemory does). False with a
    // message when it cannot be read, is empty or does not fit below 0x10000.
    bool LoadProgram(const std::filesystem::path& path, uint16_t address, std::string& error);

    // Going back in time (TTimeTravel). While recording, the steps keep a snapshot of the
    // machine every second of emulated time for the last minute and every input from outside;
    // turning it off forgets them. Each way back puts the machine where the run had it, forgets
    // the history after it, shows it and returns true; false, with nothing changed, when there
    // is nothing to go back to or it cannot be put back (reported in a message box). Rewind goes
    // `seconds` of emulated time back (to the oldest snapshot at most), StepBack one
    // instruction, RunBack to the last instruction after which the PC was at the debugger's
    // breakpoint (the oldest snapshot when there is none).
    void SetRewindRecording(bool on);
    bool RewindRecording() const { return travel->Recording(); }
    bool Rewind(double seconds);
    bool StepBack();
    bool RunBack();
    const TSnapshotRing& Snapshots() const { return travel->Snapshots(); }

    // Starts sending a file over the serial link; refused (with a message box) while another
    // transfer is active or when the file cannot be read.
    bool SendSerialFile(const std::filesystem::path& path);

    // The serial port bound to a host device: every byte the firmware writes goes to sink (not
    // during replays), the host's bytes come in through SerialInput while SerialRoom has room,
    // and the file transfer is off until UnbindSerial. A transfer in progress is abandoned.
    // Binding, unbinding and the host's bytes are inputs, kept for replays.
    void BindSerial(std::function<void(uint8_t)> sink);
    void UnbindSerial();
    bool SerialBound() const { return board->serial->HostBound(); }
    size_t SerialRoom() const { return board->serial->HostReceiveRoom(); }
    // Takes as many of the host's bytes as there is room for; returns how many.
    size_t SerialInput(const uint8_t* bytes, size_t count);

    // Window titles for a receive that starts and for a transfer that ends (the serial
    // transfer's events).
    void NotifyReceiving(const std::string& name);
    void NotifyTransferEnded(bool success, bool receiving);

    // Full speed: the pacing thread hands the steps over one after another instead of one every
    // 15 ms, and the sound unit plays into an output paced in emulated time that is not heard,
    // so that its top-up, its end flags and its interrupts keep emulated time (a host output
    // drains in real time). Off again: real-time pace and the host's output. Each stream's
    // queue level carries over the switch as silence, so neither output gets a burst and the
    // sound unit's timing runs on unbroken.
    void SetFullSpeed(bool on);
    bool FullSpeed() const { return fullSpeed; }

    void SetDebugger(TDebuggerHost* debugger) { host.debugger = debugger; }
    void SetMainWindow(TMainWindowHost* mainWindow) {
        host.mainWindow = mainWindow;
        shownStatus = {};
    }
    const std::filesystem::path& WorkDir() const { return host.workDir; }
    // The pacing thread, or null when there is none.
    Z80Thread* CpuThread() { return cpuThread.get(); }
    VideoThread* PresentationThread() { return videoThread.get(); }
    // Ends the pacing thread (and with it the steps it hands over).
    void StopPacing();

private:
    // Reads "config.txt" into images, with every message box it needs. False after a fatal
    // error (no configuration file, or no boot ROM), when the application has been asked to end.
    bool ReadConfiguration(TBoardImages& images);
    bool ParseConfiguration(const std::string& text, TBoardImages& images);
    bool LoadBootRom(const std::string& path, TBoardImages& images);
    void LoadEepromImage(const std::string& offsetText, const std::string& path,
                         TBoardImages& images);
    void LoadSdImage(const std::string& path, TBoardImages& images);
    std::filesystem::path Resolve(const std::string& path) const;
    bool AskToCommit(const char* text);
    bool WriteDump(const char* name, const uint8_t* data, size_t size);
    void PauseThread();
    void ResumeThread();
    void UpdateStatusPanels();
    // Shows a machine that was put in place (loaded, rewound) at once, also while it stands
    // still: the screen, the status bar and an open debugger's view.
    void ShowMachine();
    TFileAccess& Files() { return host.files ? *host.files : DiskFiles(); }
    // The image the SD card's writes apply to, when it has the size and hash given: the image as
    // the last cold reset loaded it, or else the image file as it is now. Null when neither is.
    std::shared_ptr<const std::vector<uint8_t>> SdBaseImage(uint64_t size, uint64_t hash);
    // The headless runner's output keeps its queues in the state; a sound card's does not.
    TPacedAudioOutput* PacedOutput() const;
    // Runs a way back with the pacing thread paused, and reports or shows its outcome.
    bool GoBack(const std::function<bool(std::string&)>& travelWork);

    TEmulatorHost host;
    // What the board is given in place of the host's sound output and files: they pass
    // everything on, and keep a replay's sound and files back.
    // They outlive the board.
    std::unique_ptr<TAudioOutput> boardOutput;
    // The output the sound unit plays into at full speed, played as emulated time passes.
    std::unique_ptr<TPacedAudioOutput> fullSpeedOutput;
    bool fullSpeed = false;
    std::unique_ptr<TFileAccess> boardFiles;
    std::unique_ptr<TVELKBoard> board;
    std::unique_ptr<Z80Thread> cpuThread;
    std::unique_ptr<VideoThread> videoThread;
    // The video chip's status texts as the window last received them.
    std::array<const char*, kVideoStatusCount> shownStatus{};
    // Read and written by the steps; changed by the main thread with the pacing thread paused.
    std::unique_ptr<TTimeTravel> travel;
};
