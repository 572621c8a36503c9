// Fakes of the platform services for board tests: they record what the board asked and answer
// from settings. TTempDir gives a test its own folder for "config.txt", images and dumps.
#pragma once

#include "board/Diagnostics.h"
#include "base/HostInterfaces.h"
#include "board/Velkboard.h"

#include <filesystem>
#include <fstream>
#include <memory>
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

// A board built in its own folder from a boot ROM image, with no thread, and the global Board
// while it lives. Test rigs derive from it and add their helpers.
struct TRomBoardRig {
    explicit TRomBoardRig(const std::vector<uint8_t>& romImage = {0x00}) {
        dir.Write("rom.bin", std::string(romImage.begin(), romImage.end()));
        dir.Write("config.txt", "bootrom rom.bin\n");
        TBoardHost host;
        host.dialogs = &dialogs;
        host.workDir = dir.path;
        board = std::make_unique<TVELKBoard>(host);
        Board = board.get();
    }
    ~TRomBoardRig() {
        board.reset();
        Board = nullptr;
        BreakpointAddress = 0x10000;
    }

    TTempDir dir;
    TFakeDialogs dialogs;
    std::unique_ptr<TVELKBoard> board;
};

// Sets the global diagnostics monitor for the lifetime of the object.
struct TScopedMonitor {
    TScopedMonitor() { DiagMonitor = &monitor; }
    ~TScopedMonitor() { DiagMonitor = nullptr; }
    TDiagMonitor monitor;
};
