// Speed of the whole board against the bare CPU on the same busy loop, run from RAM: the
// difference is what the memory map and the per-instruction Tick cost. Reports emulated cycles
// per second and the multiple of real time (302500 cycles per 15 ms step).
#include "board/Velkboard.h"
#include "devices/Velkkeyboard.h"
#include "devices/Velkmouse.h"
#include "tools/CpmMachine.h"

#include <benchmark/benchmark.h>

namespace {

// At 0x1000: walk HL through 0x8000-0xFFFF incrementing each byte, for ever.
const std::vector<uint8_t> kBusyLoop = {
    0x21, 0x00, 0x80, // ld hl,0x8000
    0x7E,             // loop: ld a,(hl)
    0x3C,             // inc a
    0x77,             // ld (hl),a
    0x23,             // inc hl
    0x7C,             // ld a,h
    0xF6, 0x80,       // or 0x80
    0x67,             // ld h,a
    0x18, 0xF5,       // jr loop
};
constexpr uint16_t kLoopAddress = 0x1000;
constexpr int kSteps = 200;

void ReportSpeed(benchmark::State& state, uint64_t cycles) {
    state.counters["emulated_MHz"] =
        benchmark::Counter(static_cast<double>(cycles) / 1e6, benchmark::Counter::kIsRate);
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(cycles) / (TVELKBoard::kSliceCycles / 0.015),
                           benchmark::Counter::kIsRate);
}

// With a frame timeline attached (the Frame Timeline window open), the board tells it each
// instruction's PC.
void BM_BoardBusyLoop(benchmark::State& state, bool withTimeline) {
    TBoardImages images;
    images.bootRom = {0xC3, 0x00, 0x10}; // jp 0x1000
    TVELKBoard board(std::move(images));
    TFrameTimeline timeline;
    if (withTimeline) board.AttachTimeline(&timeline);
    std::copy(kBusyLoop.begin(), kBusyLoop.end(), &board.MainRam()[kLoopAddress]);
    uint64_t start = board.State().cyclesRun;
    for (auto _ : state) {
        for (int i = 0; i < kSteps; ++i)
            board.Step();
    }
    ReportSpeed(state, board.State().cyclesRun - start);
}

void BM_BareCpuBusyLoop(benchmark::State& state) {
    static TCpmMachine machine;
    std::vector<uint8_t> program(kLoopAddress - 0x100 + kBusyLoop.size(), 0);
    program[0] = 0xC3; // jp 0x1000
    program[1] = kLoopAddress & 0xFF;
    program[2] = kLoopAddress >> 8;
    std::copy(kBusyLoop.begin(), kBusyLoop.end(), program.begin() + (kLoopAddress - 0x100));
    machine.LoadProgram(program);
    machine.CyclePeriod = TVELKBoard::kSliceCycles;
    machine.CycleCount = TVELKBoard::kSliceCycles;
    for (auto _ : state)
        machine.Run(machine.cyclesRun + kSteps * uint64_t{TVELKBoard::kSliceCycles}, false);
    ReportSpeed(state, machine.cyclesRun);
}

// What the keyboard and the mouse cost per instruction while no frame is on their lines: the
// board calls both after every instruction.
template <typename Device> void BM_Ps2IdleAdvance(benchmark::State& state) {
    Device device;
    int32_t cycles = 4;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cycles);
        benchmark::DoNotOptimize(device.Advance(cycles));
    }
}

} // namespace

BENCHMARK(BM_Ps2IdleAdvance<TVELKKeyboard>);
BENCHMARK(BM_Ps2IdleAdvance<TVELKMouse>);
BENCHMARK_CAPTURE(BM_BoardBusyLoop, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoardBusyLoop, timeline, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCpuBusyLoop)->Unit(benchmark::kMillisecond);
