// Speed of the bare Z80 core: the ZEXDOC exerciser on the flat CP/M machine, through the direct
// and the virtual host calls. Reports emulated T-states per second. The whole exerciser is run
// by `velk-cpm --quiet zexdoc.com`, which prints its own time; this runs a fixed share of it.
#include "tools/CpmMachine.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

namespace {

constexpr uint64_t kSliceCycles = 2000000000; // about 4% of the whole exerciser

std::vector<uint8_t> LoadZexdoc() {
    std::ifstream in(VELK_TESTDATA_DIR "/zexdoc.com", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void RunZexdoc(benchmark::State& state, bool viaVirtualHost) {
    static const std::vector<uint8_t> program = LoadZexdoc();
    static TCpmMachine machine;
    if (program.empty()) {
        state.SkipWithError("zexdoc.com not found");
        return;
    }
    uint64_t cycles = 0;
    for (auto _ : state) {
        machine.LoadProgram(program);
        machine.Run(kSliceCycles, viaVirtualHost);
        cycles += machine.cyclesRun;
    }
    state.counters["T-states/s"] =
        benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}

void BM_ZexdocDirectHost(benchmark::State& state) {
    RunZexdoc(state, false);
}
void BM_ZexdocVirtualHost(benchmark::State& state) {
    RunZexdoc(state, true);
}

} // namespace

BENCHMARK(BM_ZexdocDirectHost)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZexdocVirtualHost)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
