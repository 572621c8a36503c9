// Rendering speed of the video chip: RenderLine per display mode (one benchmark iteration is one
// raster line, so the time per iteration is the time per line), sprites with all 128 active,
// a whole emulated frame through Advance, the per-instruction Advance, and the frame composition
// and stretch (one iteration is one presented frame).
#include "bench/BenchVideoBus.h"
#include "video/FrameCompose.h"
#include "video/Velkvideo.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// A chip with every memory full of varied bytes and the widest display window.
struct TBenchVideo {
    TBenchVideo() {
        std::mt19937 random(12345);
        TVideoState filled = video.State();
        for (uint8_t& b : filled.videoRam)
            b = static_cast<uint8_t>(random());
        for (uint8_t& b : filled.spriteRam)
            b = static_cast<uint8_t>(random() & 0x0F); // some transparent pixels
        video.RestoreState(filled);
        for (uint16_t a = 0; a < 0x200; ++a)
            video.WritePalette(a, static_cast<uint8_t>(random()));
        Write({{0x204, 0x04}, {0x202, 0x0F}, {0x204, 0x00}, {0x202, 0x0F}});
    }
    void Write(std::initializer_list<std::pair<uint16_t, uint8_t>> writes) {
        for (const auto& [reg, value] : writes)
            video.WriteRegister(reg, value);
    }
    TBenchBus bus;
    TVELKVideo video{bus};
};

// Lines 16..255 in turn, as a frame renders them; with spritesMoving the sprite layer is kept
// refreshing by a sprite control write every frame, as sprite register writes every frame keep
// it (the sprite benchmarks enable sprites with 0x01).
void RenderLines(benchmark::State& state, TVELKVideo& video, bool spritesMoving = false) {
    int32_t line = TVELKVideo::kFirstVisibleLine;
    for (auto _ : state) {
        video.RenderLine(line);
        if (++line == TVELKVideo::kRenderedLines) {
            line = TVELKVideo::kFirstVisibleLine;
            if (spritesMoving) video.WriteRegister(0x207, 0x01);
        }
    }
    benchmark::DoNotOptimize(video.State().lineBuffer.data());
    benchmark::DoNotOptimize(video.State().spriteLineBuffer.data());
    state.SetLabel("time per line");
}

void BM_RenderLinePlanar8(benchmark::State& state) {
    TBenchVideo bench;
    bench.Write({{0x201, 0x00}, {0x203, 0x07}, {0x247, 0x00}});
    for (uint16_t p = 0; p < 8; ++p)
        bench.Write({{static_cast<uint16_t>(0x242 + 4 * p), static_cast<uint8_t>(p)}});
    RenderLines(state, bench.video);
}

void BM_RenderLineChunky(benchmark::State& state) {
    TBenchVideo bench;
    bench.Write({{0x201, 0x80}, {0x247, 0x00}});
    RenderLines(state, bench.video);
}

void BM_RenderLineExtChunky(benchmark::State& state) {
    TBenchVideo bench;
    bench.Write({{0x201, 0x88}, {0x203, 0x01}, {0x247, 0x00}});
    RenderLines(state, bench.video);
}

void BM_RenderLineLegacyTiles(benchmark::State& state) {
    TBenchVideo bench;
    bench.Write({{0x20C, 0x00}, {0x201, 0x01}});
    RenderLines(state, bench.video);
}

void BM_RenderLineLegacyTilesDual(benchmark::State& state) {
    TBenchVideo bench;
    bench.Write({{0x20C, 0x00}, {0x201, 0x81}});
    RenderLines(state, bench.video);
}

void BM_RenderLineTiles16Dual(benchmark::State& state) {
    TBenchVideo bench;
    bench.Write({{0x20C, 0x01}, {0x201, 0x81}});
    RenderLines(state, bench.video);
}

// One playfield of 8x8 tiles, as the firmware's text screen uses.
void BM_RenderLineTiles8(benchmark::State& state) {
    TBenchVideo bench;
    bench.Write({{0x20C, 0x01}, {0x201, 0x09}});
    RenderLines(state, bench.video);
}

void BM_RenderLineTiles8Dual(benchmark::State& state) {
    TBenchVideo bench;
    bench.Write({{0x20C, 0x01}, {0x201, 0x89}});
    RenderLines(state, bench.video);
}

// 128 sprites 240 lines tall over the visible lines, the countdown kept running: every line
// examines and draws all of them (planar one-plane playfield beneath).
void BM_RenderLine128Sprites(benchmark::State& state) {
    TBenchVideo bench;
    bench.Write({{0x201, 0x00}, {0x203, 0x00}, {0x247, 0x00}, {0x207, 0x01}});
    for (uint16_t n = 0; n < 128; ++n) {
        const uint16_t x = static_cast<uint16_t>(96 + n * 3);
        const uint16_t reg = static_cast<uint16_t>(0x400 + n * 4);
        bench.video.WriteSpriteRegister(reg, static_cast<uint8_t>(x));
        bench.video.WriteSpriteRegister(reg + 1, static_cast<uint8_t>(0xF0 | (x >> 8)));
        bench.video.WriteSpriteRegister(reg + 2, 16);
        bench.video.WriteSpriteRegister(reg + 3, static_cast<uint8_t>(n));
    }
    RenderLines(state, bench.video, true);
}

// 8 sprites 16 lines tall spread down the screen, the countdown kept running, as a program that
// moves a few sprites every frame keeps it: most lines skip every sprite (8x8 tiles beneath).
void BM_RenderLine8Sprites(benchmark::State& state) {
    TBenchVideo bench;
    bench.Write({{0x20C, 0x01}, {0x201, 0x09}, {0x207, 0x01}});
    for (uint16_t n = 0; n < 8; ++n) {
        const uint16_t reg = static_cast<uint16_t>(0x400 + n * 4);
        bench.video.WriteSpriteRegister(reg, static_cast<uint8_t>(100 + n * 40));
        bench.video.WriteSpriteRegister(reg + 1, 0x10);
        bench.video.WriteSpriteRegister(reg + 2, static_cast<uint8_t>(20 + n * 29));
        bench.video.WriteSpriteRegister(reg + 3, static_cast<uint8_t>(n));
    }
    RenderLines(state, bench.video, true);
}

// One emulated frame (312 line ends, 256 rendered) through Advance, planar with 8 planes and the
// sprite layer idle.
void BM_AdvanceFrame(benchmark::State& state) {
    TBenchVideo bench;
    bench.Write({{0x201, 0x00}, {0x203, 0x07}, {0x247, 0x00}});
    for (auto _ : state)
        for (int32_t i = 0; i < TVELKVideo::kLinesPerFrame; ++i)
            benchmark::DoNotOptimize(bench.video.Advance(TVELKVideo::kCyclesPerLine));
    state.SetLabel("time per emulated frame");
}

// Advance as the board calls it after every instruction: 4 cycles, a line end every 256 calls.
void BM_AdvancePerInstruction(benchmark::State& state) {
    TBenchVideo bench;
    bench.Write({{0x201, 0x01}});
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.video.Advance(4));
    state.SetLabel("time per call");
}

void BM_ComposeFrame(benchmark::State& state) {
    TBenchVideo bench;
    bench.Write({{0x201, 0x00}, {0x203, 0x07}, {0x207, 0x01}});
    bench.video.Advance(TVELKVideo::kLinesPerFrame * TVELKVideo::kCyclesPerLine);
    std::vector<uint32_t> frame(kFrameWidth * kFrameHeight);
    for (auto _ : state) {
        ComposeFrame(bench.video, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetLabel("time per frame");
}

void BM_StretchFrame(benchmark::State& state) {
    std::vector<uint32_t> frame(kFrameWidth * kFrameHeight, 0xFF123456u);
    std::vector<uint32_t> screen(kScreenWidth * kScreenHeight);
    for (auto _ : state) {
        StretchFrame(frame.data(), screen.data());
        benchmark::DoNotOptimize(screen.data());
    }
    state.SetLabel("time per frame");
}

} // namespace

BENCHMARK(BM_RenderLinePlanar8);
BENCHMARK(BM_RenderLineChunky);
BENCHMARK(BM_RenderLineExtChunky);
BENCHMARK(BM_RenderLineLegacyTiles);
BENCHMARK(BM_RenderLineLegacyTilesDual);
BENCHMARK(BM_RenderLineTiles16Dual);
BENCHMARK(BM_RenderLineTiles8);
BENCHMARK(BM_RenderLineTiles8Dual);
BENCHMARK(BM_RenderLine128Sprites);
BENCHMARK(BM_RenderLine8Sprites);
BENCHMARK(BM_AdvanceFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdvancePerInstruction);
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchFrame)->Unit(benchmark::kMicrosecond);
