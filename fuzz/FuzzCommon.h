// Pieces shared by the libFuzzer targets: a reader that turns the input into numbers, the
// invariant check, a private folder per process for the image files a board loads, and a board
// built there with the fake dialogs and main window of the board tests.
//
// Every input starts from the same board state (TFuzzBoard::Renew), with the CPU's R register
// fixed, and logs through a diagnostics monitor with every category on but nothing kept, so
// that each message is formatted and dropped (the video target, whose line coprocessor can make
// a million register writes a frame, logs nothing). A target is thereby deterministic: the same
// input runs the same way.
#pragma once

#include "audio/AudioOutput.h"
#include "audio/Velkaudio.h"
#include "board/Diagnostics.h"
#include "board/Emulator.h"
#include "board/MachineState.h"
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace fuzz {

namespace fs = std::filesystem;

// The input read front to back; past its end every read gives 0.
class TReader {
public:
    TReader(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool Empty() const { return pos >= size; }
    size_t Left() const { return pos < size ? size - pos : 0; }
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
    uint32_t Word() { return static_cast<uint32_t>(Byte() | Byte() << 8); }
    uint32_t Long() { return Word() | Word() << 16; }
    // The next n bytes (fewer at the end of the input).
    std::string Bytes(size_t n) {
        n = n < Left() ? n : Left();
        std::string out(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return out;
    }
    std::string Rest() { return Bytes(Left()); }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

inline void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// A folder of this process's own under the system's temporary folder, created at the first
// call. libFuzzer ends the process without running exit handlers, so fuzz/run.sh gives each
// target a temporary folder (TMPDIR) of its own and removes it afterwards.
inline const fs::path& WorkDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("velk-fuzz-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// size bytes that step through every value, from seed on.
inline std::string Pattern(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 13 + seed);
    return bytes;
}

using TFiles = std::vector<std::pair<std::string, std::string>>;

// The folder `name` in WorkDir(), created with the files given by name and contents.
inline fs::path MakeFolder(const std::string& name, const TFiles& files) {
    const fs::path folder = WorkDir() / name;
    fs::create_directories(folder);
    for (const auto& [file, bytes] : files)
        WriteFile(folder / file, bytes);
    return folder;
}

// A monitor that asks for every message and keeps none: the formats run, nothing piles up.
inline void InstallQuietMonitor() {
    static TDiagMonitor monitor;
    monitor.SetLogAll(true);
    DiagMonitor = &monitor;
}

// An audio output that always has most of a top-up queued, so that each sound block generates
// a few hundred samples of every open stream and throws them away.
struct TDiscardAudio : TAudioOutput {
    bool Open() override { return true; }
    bool OpenStream(int, TSpeaker) override { return true; }
    uint32_t QueuedBytes(int) override { return 15800; }
    void Push(int, const int16_t*, size_t) override {}
    void Route(int, TSpeaker) override {}
    void Close() override {}
};

// The program around a board over a folder that holds "config.txt" and the images it names;
// the constructor runs the first cold reset. No threads: the target calls Step() or Tick()
// itself.
//
// A target keeps one board for the whole process and starts each input with Renew(): building
// a board maps several megabytes of fresh pages, which would cost more than most inputs. Renew
// puts back the whole machine state the board had when it was built, with an empty EEPROM and
// no card image (so what a cold reset keeps starts the same for every input: the EEPROM, the
// card image, the video chip's kept registers, the sound channels), and then runs the program's
// cold reset.
struct TFuzzBoard {
    // formatLogs: log through the quiet monitor (every message formatted), or not at all.
    explicit TFuzzBoard(const fs::path& dir, bool formatLogs = true) {
        if (formatLogs)
            InstallQuietMonitor();
        else
            DiagMonitor = nullptr;
        TEmulatorHost host;
        host.dialogs = &dialogs;
        host.mainWindow = &window;
        host.audioOutput = &audio;
        host.workDir = dir;
        emulator = std::make_unique<TEmulator>(host);
        board = &emulator->GetBoard();
        board->Regs.R = 0;
        // Without what the folder's images put in at construction: every input loads its own.
        built = CaptureMachineState(*board);
        built.pic = TVELKPIC::TState{};
        built.sdCard = TVELKSDCard::TState{};
    }

    void Renew() {
        RestoreMachineState(*board, built);
        // Emptied, not replaced: what an input allocates is then freed within it, as the
        // fuzzer's leak check expects.
        dialogs.boxes.clear();
        dialogs.answer = THostDialogs::Answer::No;
        dialogs.terminateRequested = false;
        window.titles.clear();
        window.panels.clear();
        emulator->ColdReset();
        board->Regs.R = 0;
    }

    // Runs the CPU for about that many cycles (to the end of the instruction that crosses it).
    void Run(int32_t cycles) const {
        board->sliceCycles = cycles;
        board->SetRunState(RunRunning);
        board->Step();
    }

    TFakeDialogs dialogs;
    TFakeMainWindow window;
    TDiscardAudio audio;
    std::unique_ptr<TEmulator> emulator;
    TVELKBoard* board = nullptr;
    TMachineState built;
};

} // namespace fuzz
