// Fakes of the platform services for board tests: they record what the board and the emulator
// asked and answer from settings. TRomBoardRig builds a bare board from bytes; TEmulatorRig
// builds the program around it in a folder of its own (TTempDir) for tests of "config.txt",
// files, prompts and what a step shows in the windows.
#pragma once

#include "audio/PacedAudioOutput.h"
#include "base/HostInterfaces.h"
#include "board/Diagnostics.h"
#include "board/Emulator.h"
#include "board/Velkboard.h"
#include "tests/base/EditState.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

struct TFakeDialogs : THostDialogs {
    struct Box {
        std::string kind; // "error", "warning" or "question"
        std::string title;
        std::string text;
    };
    void ShowError(const std::string& title, const std::string& text) override {
        boxes.push_back({"error", title, text});
    }
    void ShowWarning(const std::string& title, const std::string& text) override {
        boxes.push_back({"warning", title, text});
    }
    Answer AskYesNoCancel(const std::string& title, const std::string& text) override {
        boxes.push_back({"question", title, text});
        return answer;
    }
    void RequestTerminate() override { terminateRequested = true; }

    std::vector<Box> boxes;
    Answer answer = Answer::No;
    bool terminateRequested = false;
};

struct TFakeMainWindow : TMainWindowHost {
    void SetTitle(const std::string& title) override { titles.push_back(title); }
    void SetStatusPanel(TStatusPanel panel, const std::string& text) override {
        panels.push_back({panel, text});
    }
    void RedrawStatusBar() override { ++statusRedraws; }
    void RepaintScreen() override { ++screenRepaints; }
    void PresentFrame(const uint32_t* frame) override {
        ++framesPresented;
        firstPixel = frame[0];
    }
    void GetPointerPosition(int32_t& x, int32_t& y) override {
        x = pointerX;
        y = pointerY;
    }

    std::vector<std::string> titles;
    std::vector<std::pair<int, std::string>> panels;
    int statusRedraws = 0;
    int screenRepaints = 0;
    int framesPresented = 0;
    uint32_t firstPixel = 0;
    int32_t pointerX = 0;
    int32_t pointerY = 0;
};

// A clock that the test sets; each reading moves it on by stepMs, the time a step takes.
struct TSetClock : TClock {
    explicit TSetClock(uint32_t stepMs) : stepMs(stepMs) {}
    uint32_t TickCountMs() override {
        const uint32_t t = now;
        now += stepMs;
        return t;
    }
    void SleepMs(uint32_t) override {}
    uint32_t now = 0;
    uint32_t stepMs;
};

// A main-thread timer that the test fires: it records the delay it was last started with.
struct TFakeTimer : TMainThreadTimer {
    void SetTimeout(std::function<void()> t) override { timeout = std::move(t); }
    void Start(uint32_t delayMs) override {
        active = true;
        delay = delayMs;
        ++starts;
    }
    void Stop() override { active = false; }
    // Times out as the event loop would: only while started. False when it was not.
    bool Fire() {
        if (!active || !timeout) return false;
        active = false;
        timeout();
        return true;
    }

    std::function<void()> timeout;
    bool active = false;
    uint32_t delay = 0;
    int starts = 0;
};

struct TFakeDebugger : TDebuggerHost {
    bool IsRunningMode() override { return runningMode; }
    void PressRunStop() override {
        ++runStopPresses;
        runningMode = !runningMode;
        if (board) board->SetRunState(runningMode ? RunRunning : RunStopped);
    }
    bool IsVisible() override { return visible; }
    void RefreshView() override { ++refreshes; }

    TVELKBoard* board = nullptr;
    bool runningMode = false;
    bool visible = false;
    int runStopPresses = 0;
    int refreshes = 0;
};

// A fresh folder under the system's temporary folder, removed with the object.
struct TTempDir {
    TTempDir() {
        std::random_device seed;
        path = std::filesystem::temp_directory_path() /
               ("velk-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path);
    }
    ~TTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path path;
};

// A bare board built from a boot ROM image held in memory, with the global Board while it
// lives. Test rigs derive from it and add their helpers.
struct TRomBoardRig {
    explicit TRomBoardRig(const std::vector<uint8_t>& romImage = {0x00},
                          const TBoardServices& services = {}) {
        TBoardImages images;
        images.bootRom = romImage;
        board = std::make_unique<TVELKBoard>(std::move(images), services);
        Board = board.get();
    }
    ~TRomBoardRig() {
        board.reset();
        Board = nullptr;
        BreakpointAddress = kStartBreakpoint;
    }

    std::unique_ptr<TVELKBoard> board;
};

// A bare board whose sound plays at the pace of emulated time (the window's real-time pace) into
// a recording, as the headless runner's does, with the global Board while it lives.
struct TRecordingBoardRig {
    explicit TRecordingBoardRig(TBoardImages images)
        : output(TVELKBoard::kSliceCycles, 720, [this](const int16_t* frames, size_t count) {
              played.insert(played.end(), frames, frames + 2 * count);
          }) {
        TBoardServices services;
        services.audioOutput = &output;
        board = std::make_unique<TVELKBoard>(std::move(images), services);
        Board = board.get();
    }
    ~TRecordingBoardRig() {
        board.reset();
        Board = nullptr;
    }
    // Plays what the cycles run since the last call are worth.
    void Play() {
        output.AdvanceCycles(board->CyclesRun() - playedCycles);
        playedCycles = board->CyclesRun();
    }

    std::vector<int16_t> played; // stereo frames, left first
    TPacedAudioOutput output;
    std::unique_ptr<TVELKBoard> board;
    uint64_t playedCycles = 0;
};

// A boot ROM that counts in 256 bytes of main RAM for ever: a machine whose state changes a
// little with every step.
inline const std::vector<uint8_t> kCountingRom = {
    0x21, 0x00, 0x40, // ld hl, 0x4000
    0x34,             // loop: inc (hl)
    0x2C,             // inc l
    0x18, 0xFC,       // jr loop
};

// The emulator over a folder of its own, with fake dialogs, main window and debugger and no
// threads. Write the folder's files, then Start().
struct TEmulatorRig {
    // A folder with "rom.bin" and a "config.txt" that names it, followed by extraConfig.
    explicit TEmulatorRig(const std::vector<uint8_t>& romImage = {0x00},
                          const std::string& extraConfig = "") {
        dir.Write("rom.bin", std::string(romImage.begin(), romImage.end()));
        dir.Write("config.txt", "bootrom rom.bin\n" + extraConfig);
    }
    ~TEmulatorRig() {
        emulator.reset();
        Board = nullptr;
        BreakpointAddress = kStartBreakpoint;
    }
    // Builds the emulator, and with it the board, from the folder.
    TVELKBoard& Start() {
        TEmulatorHost host;
        host.dialogs = &dialogs;
        host.mainWindow = &window;
        host.debugger = &debugger;
        host.workDir = dir.path;
        host.files = files;
        host.seed = seed;
        host.audioOutput = audioOutput;
        emulator = std::make_unique<TEmulator>(host);
        board = &emulator->GetBoard();
        debugger.board = board;
        Board = board;
        return *board;
    }

    TTempDir dir;
    TFakeDialogs dialogs;
    TFakeMainWindow window;
    TFakeDebugger debugger;
    // The emulator's file access (SD commits, transfers, save states); null: the disk.
    TFileAccess* files = nullptr;
    // Where the sound plays; null: silent. It must outlive the rig.
    TAudioOutput* audioOutput = nullptr;
    std::optional<uint32_t> seed = 1;
    std::unique_ptr<TEmulator> emulator;
    TVELKBoard* board = nullptr;
};

// Sets the global diagnostics monitor for the lifetime of the object.
struct TScopedMonitor {
    TScopedMonitor() { DiagMonitor = &monitor; }
    ~TScopedMonitor() { DiagMonitor = nullptr; }
    TDiagMonitor monitor;
};
