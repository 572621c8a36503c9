// Save states on the default firmware running its demo: taking the machine's state and writing
// it as a file's bytes (save), and reading such bytes and putting them into the machine (load),
// both in memory; and the same through a file on the disk. Reports the size of the file too.
// And a rewind snapshot of the demo, a second of its running after the last one; going back in
// the recorded demo: five seconds, and a thousand instructions one at a time.
#include "base/FileAccess.h"
#include "board/SaveState.h"
#include "board/SnapshotRing.h"
#include "board/TimeTravel.h"
#include "tools/InputScript.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

std::vector<uint8_t> ReadRunFile(const char* name) {
    std::ifstream in(std::filesystem::path(VELK_RUN_DIR) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The firmware two seconds into its demo.
TVELKBoard& DemoBoard() {
    static std::unique_ptr<TVELKBoard> board = [] {
        TBoardImages images;
        images.bootRom = ReadRunFile("boot.rom");
        images.eepromLoads.push_back({0, ReadRunFile("monitor.eeprom"), "monitor.eeprom", 0});
        images.sdImage = std::make_shared<const std::vector<uint8_t>>(ReadRunFile("card.img"));
        auto made = std::make_unique<TVELKBoard>(std::move(images));
        std::vector<TInputEvent> events;
        std::string error;
        TypeText("demo\n", SecondsToCycles(1), events, error);
        TInputSchedule input;
        input.Add(events);
        while (made->CyclesRun() < SecondsToCycles(3)) {
            input.DeliverDue(made->CyclesRun(), *made);
            made->sliceCycles = input.SliceCycles(made->CyclesRun(), TVELKBoard::kSliceCycles);
            made->Step();
        }
        return made;
    }();
    return *board;
}

void BM_SaveStateToMemory(benchmark::State& state) {
    TVELKBoard& board = DemoBoard();
    size_t size = 0;
    for (auto _ : state) {
        std::vector<uint8_t> file = EncodeSaveState(CaptureSaveState(board, nullptr));
        size = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["file_KiB"] = static_cast<double>(size) / 1024;
}

void BM_LoadStateFromMemory(benchmark::State& state) {
    TVELKBoard& board = DemoBoard();
    const std::vector<uint8_t> file = EncodeSaveState(CaptureSaveState(board, nullptr));
    for (auto _ : state) {
        TSaveState saveState;
        std::string error;
        bool ok = DecodeSaveState(file, saveState, error) &&
                  ApplySaveState(board, nullptr, saveState, board.Images().sdImage.get(), error);
        if (!ok) state.SkipWithError(error.c_str());
    }
}

void BM_SaveStateToDisk(benchmark::State& state) {
    TVELKBoard& board = DemoBoard();
    const auto path = std::filesystem::temp_directory_path() / "velk-bench.vstate";
    std::string reason;
    for (auto _ : state) {
        std::vector<uint8_t> file = EncodeSaveState(CaptureSaveState(board, nullptr));
        if (!DiskFiles().ReplaceFile(path, file.data(), file.size(), reason))
            state.SkipWithError(reason.c_str());
    }
    std::filesystem::remove(path);
}

// A rewind snapshot of the demo a second after the last: the machine runs between them, and only
// the taking is timed.
void BM_TakeSnapshot(benchmark::State& state) {
    TVELKBoard& board = DemoBoard();
    TSnapshotRing ring;
    ring.Take(board);
    for (auto _ : state) {
        state.PauseTiming();
        const uint64_t until = board.CyclesRun() + TSnapshotRing::kInterval;
        while (board.CyclesRun() < until)
            board.Step();
        state.ResumeTiming();
        ring.Take(board);
    }
    state.counters["ring_MiB"] = static_cast<double>(ring.MemoryUsed()) / (1 << 20);
}

} // namespace

// Hands the typed keys to the board through the journal.
struct TRecordedKeys final : TInputTarget {
    TRecordedKeys(TVELKBoard& board, TTimeTravel& travel) : board(board), travel(travel) {}
    void KeyPress(uint16_t key, int32_t modifiers) override {
        travel.Record(TKeyInput{key, modifiers, true});
        board.KeyPress(key, modifiers);
    }
    void KeyRelease(uint16_t key, int32_t modifiers) override {
        travel.Record(TKeyInput{key, modifiers, false});
        board.KeyRelease(key, modifiers);
    }
    void MouseButtonDown(uint8_t) override {}
    void MouseButtonUp(uint8_t) override {}
    void MouseMove(int32_t, int32_t, int32_t) override {}
    void RequestNmi() override {}
    TVELKBoard& board;
    TTimeTravel& travel;
};

// The demo recorded for seconds (typed at the first): a board and its time travel.
struct TRecordedDemo {
    explicit TRecordedDemo(double seconds) {
        TBoardImages images;
        images.bootRom = ReadRunFile("boot.rom");
        images.eepromLoads.push_back({0, ReadRunFile("monitor.eeprom"), "monitor.eeprom", 0});
        images.sdImage = std::make_shared<const std::vector<uint8_t>>(ReadRunFile("card.img"));
        TBoardServices services;
        services.seed = 1;
        board = std::make_unique<TVELKBoard>(std::move(images), services);
        travel = std::make_unique<TTimeTravel>(
            *board, [this](uint64_t, uint64_t) { return board->Images().sdImage; });
        travel->SetRecording(true);
        std::vector<TInputEvent> events;
        std::string error;
        TypeText("demo\n", SecondsToCycles(1), events, error);
        TInputSchedule input;
        input.Add(events);
        TRecordedKeys keys(*board, *travel);
        while (board->CyclesRun() < SecondsToCycles(seconds)) {
            input.DeliverDue(board->CyclesRun(), keys);
            travel->BeginStep();
            board->Step();
            travel->EndStep();
        }
    }
    std::unique_ptr<TVELKBoard> board;
    std::unique_ptr<TTimeTravel> travel;
};

void BM_RewindFiveSeconds(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TRecordedDemo demo(12);
        state.ResumeTiming();
        std::string error;
        if (!demo.travel->TravelTo(demo.board->CyclesRun() - SecondsToCycles(5), error))
            state.SkipWithError("the rewind failed");
    }
}

void BM_ThousandStepBacks(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TRecordedDemo demo(12);
        state.ResumeTiming();
        std::string error;
        for (int i = 0; i < 1000; ++i)
            if (!demo.travel->StepBack(error)) state.SkipWithError("a Step Back failed");
    }
}

BENCHMARK(BM_TakeSnapshot)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_SaveStateToMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStateFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveStateToDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewindFiveSeconds)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ThousandStepBacks)->Unit(benchmark::kMillisecond)->Iterations(3);
