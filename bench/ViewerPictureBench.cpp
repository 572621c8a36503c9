// Cost of the video memory and tile map viewers' pictures, which their windows draw up to 10
// times a second while shown: one iteration is one picture as the window's default view draws it.
#include "bench/BenchVideoBus.h"
#include "video/InspectTileMap.h"
#include "video/InspectVideoRam.h"
#include "video/Velkvideo.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// A chip with video RAM full of varied bytes, in a tile mode.
struct TBenchVideo {
    // Fills video RAM in a copy of the state from a generator seeded with 12345, so each run draws
    // the same bytes, and puts it back with RestoreState; extVidCtrl goes to 0x20C before vidCtrl
    // goes to 0x201.
    explicit TBenchVideo(uint8_t extVidCtrl, uint8_t vidCtrl) {
        std::mt19937 random(12345);
        TVideoState filled = video.State();
        for (uint8_t& b : filled.videoRam)
            b = static_cast<uint8_t>(random());
        video.RestoreState(filled);
        video.WriteRegister(0x20C, extVidCtrl);
        video.WriteRegister(0x201, vidCtrl);
    }
    TBenchBus bus;
    TVELKVideo video{bus};
};

// Every video memory picture uses the same chip set-up (0x00, 0x01); only layout, width and rows
// change, e.g. Chunky at 256 by 256.
void DrawVram(benchmark::State& state, TVramLayout layout, int32_t width, int32_t rows) {
    TBenchVideo bench(0x00, 0x01);
    const TVramView view{layout, 0, width, rows, 0, TPaletteChoice::Live};
    // Handing the pixel data to DoNotOptimize keeps each drawn picture from being optimised away.
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawVideoRam(bench.video.State(), view).pixels.data());
    state.SetLabel("time per picture");
}

void BM_VramTiles8(benchmark::State& state) {
    DrawVram(state, TVramLayout::Tiles8, 16, 32);
}
void BM_VramTiles16(benchmark::State& state) {
    DrawVram(state, TVramLayout::Tiles16, 16, 16);
}
void BM_VramChunky(benchmark::State& state) {
    DrawVram(state, TVramLayout::Chunky, 256, 256);
}
void BM_VramChipPlanes(benchmark::State& state) {
    DrawVram(state, TVramLayout::ChipPlanes, 40, 256);
}

// The chip is set up once per benchmark, and each iteration draws the map layer as drawn with the
// live palette.
void DrawMap(benchmark::State& state, uint8_t extVidCtrl, uint8_t vidCtrl) {
    TBenchVideo bench(extVidCtrl, vidCtrl);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            DrawTileMap(bench.video.State(), TMapLayer::AsDrawn, TPaletteChoice::Live)
                .pixels.data());
    state.SetLabel("time per picture");
}

// These three pass the same register pairs as the dual-playfield RenderLine benchmarks of
// VideoBench.cpp, 0x00/0x81, 0x01/0x81 and 0x01/0x89.
void BM_TileMapLegacyDual(benchmark::State& state) {
    DrawMap(state, 0x00, 0x81);
}
void BM_TileMap16Dual(benchmark::State& state) {
    DrawMap(state, 0x01, 0x81);
}
void BM_TileMap8Dual(benchmark::State& state) {
    DrawMap(state, 0x01, 0x89);
}

} // namespace

// Results are in milliseconds, as each picture takes far longer than a rendered line.
BENCHMARK(BM_VramTiles8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VramTiles16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VramChunky)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VramChipPlanes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileMapLegacyDual)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileMap16Dual)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileMap8Dual)->Unit(benchmark::kMillisecond);
