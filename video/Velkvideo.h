// The board's video chip: 512 KB of video RAM, 128 KB of sprite RAM, two 256-entry palettes of
// 12-bit colours, the register file, the raster counter and its interrupt, line rendering in the
// planar, chunky and tile modes, 128 hardware sprites, the blitter and the line coprocessor
// (LineCop). The line-draw unit's registers are only logged; the tile modes' Y scroll values are
// logged and take no part in rendering.
//
// How it is driven: the board forwards the CPU's register, palette and memory-window accesses and
// calls Advance with the cycles gone by, at least at every line end (CyclesToLineEnd). Every 1024
// cycles a raster line ends: the LineCop runs for it, then the line is rendered from the
// registers as they stand, into lineBuffer (palette indices) and spriteLineBuffer (sprite
// pixels), with a copy of the live palette in linePalette. The presentation step composes the
// visible part (video/FrameCompose.h).
//
// Units: Velkvideo.cpp (registers, palette, status, raster), VelkvideoRender.cpp (bitmap and tile
// lines), VelkvideoSprites.cpp, VelkvideoBlitter.cpp, VelkvideoLinecop.cpp. Main thread only.
#pragma once

#include "base/HostInterfaces.h"

#include <cstdint>
#include <vector>

// What the video chip reaches outside itself: the line coprocessor reads its instruction list
// from main RAM and writes registers through the board's register dispatch, and register
// writes update the main window's status panels.
class TVideoBus {
public:
    virtual ~TVideoBus() = default;
    // The board's 512 KB main RAM.
    virtual const uint8_t* MainRam() const = 0;
    virtual void HardwareRegisterWrite(uint16_t reg, uint8_t value) = 0;
    // The main window, or null while there is none.
    virtual TMainWindowHost* MainWindow() const = 0;
};

// One hardware sprite: 16 pixels wide, `height` lines tall, pixels from sprite RAM.
struct TSpriteRecord {
    uint16_t image = 0; // 9 bits: first 256-byte definition in sprite RAM
    uint16_t x = 0;     // 9 bits: the first pixel lands in column x + 1
    uint16_t y = 0;     // 9 bits: first raster line
    uint8_t height = 0; // raster lines
};

class TVELKVideo {
public:
    static constexpr uint32_t kVideoRamSize = 524288;
    static constexpr uint32_t kSpriteRamSize = 131072;
    static constexpr uint32_t kPaletteRamSize = 1024;
    // Reads past the end of video RAM wrap to 19 bits, past the end of sprite RAM to 17 bits.
    static constexpr uint32_t kVideoAddressMask = kVideoRamSize - 1;
    static constexpr uint32_t kSpriteAddressMask = kSpriteRamSize - 1;

    static constexpr int32_t kCyclesPerLine = 1024;
    static constexpr int32_t kLinesPerFrame = 312;
    static constexpr int32_t kRenderedLines = 256;
    static constexpr int32_t kLineWidth = 512;
    static constexpr int32_t kFirstVisibleLine = 16;
    static constexpr int32_t kVisibleLines = 240;
    static constexpr int32_t kFirstVisibleColumn = 96;
    static constexpr int32_t kVisibleColumns = 400;

    static constexpr int32_t kSpriteCount = 128;
    // Rendered lines for which the sprite layer follows a change: more than one frame's 256.
    static constexpr int32_t kSpriteRefreshLines = 312;

    // The LineCop's list lives in the last 64 KB of main RAM.
    static constexpr uint32_t kLineCopBase = 0x70000;
    // Instructions the LineCop may execute at one line end. A list that never reloads its PC
    // stops at the latest when the PC wraps past 0xFFFF, after 32768 instructions; only a list
    // that reloads its own PC (by writing 0x20D) without ever stopping could run on, and this
    // bound ends that line's execution so Advance always returns.
    static constexpr int32_t kLineCopMaxInstructions = 32768;
    // Bytes that the blits the LineCop starts may copy at one line end: four blits of the
    // largest size. A blit completes within the register write, so a list of blit-starting
    // writes could otherwise copy up to 2 GiB at one line end and stall the emulator for
    // seconds a line. A real blitter needs more than a line for one large blit, so no list that
    // keeps in step with the hardware comes near the bound. Past it, that line's execution ends.
    static constexpr uint64_t kLineCopMaxBlitBytes = 4 * 256 * 256;

    explicit TVELKVideo(TVideoBus& bus);

    void Reset();
    // Spends the cycles gone by; returns the raster interrupt request. The common path
    // (no line end) is one addition and one comparison.
    bool Advance(int32_t cycles) {
        cycleAcc += cycles;
        if (cycleAcc >= kCyclesPerLine) [[unlikely]]
            EndRasterLines();
        return rasterFlag & rasterEnable;
    }

    void WritePalette(uint16_t address, uint8_t value);
    void WriteRegister(uint16_t address, uint8_t value);
    void WriteSpriteRegister(uint16_t address, uint8_t value);
    // The status register cyclesAhead cycles after the cycles already given to Advance (fewer
    // than CyclesToLineEnd: the board keeps the cycles of recent instructions in hand).
    uint8_t ReadStatus(int32_t cyclesAhead = 0) const;
    // Cycles until Advance ends the current raster line.
    int32_t CyclesToLineEnd() const { return kCyclesPerLine - cycleAcc; }
    bool RasterPending() const { return rasterFlag; }

    uint8_t ReadVideoWindow(uint16_t address) const {
        return videoRam[(videoPage & 0x3Fu) * 0x2000u + (address & 0x1FFFu)];
    }
    void WriteVideoWindow(uint16_t address, uint8_t value) {
        videoRam[(videoPage & 0x3Fu) * 0x2000u + (address & 0x1FFFu)] = value;
    }
    // A 64 KB bank chosen by the top three bits of the video page.
    void WriteVideoBank(uint16_t address, uint8_t value) {
        videoRam[(videoPage & 0x38u) * 0x2000u + address] = value;
    }
    void WriteSpriteWindow(uint16_t address, uint8_t value) {
        spriteRam[(spritePage & 0x1Fu) * 0x1000u + (address & 0x0FFFu)] = value;
        spriteRefresh = kSpriteRefreshLines;
    }

    // Renders raster line 0..255 as the line's end does (after the LineCop has run); other lines
    // are ignored. Advance calls it; public for the benchmark.
    void RenderLine(int32_t line);

    // Row accessors: `line` 0..311, `row` 0..239 (raster line 16 + row).
    uint8_t* LineRow(int32_t line) { return &lineBuffer[line * kLineWidth]; }
    const uint8_t* LineRow(int32_t line) const { return &lineBuffer[line * kLineWidth]; }
    uint16_t* SpriteRow(int32_t line) { return &spriteLineBuffer[line * kLineWidth]; }
    const uint16_t* SpriteRow(int32_t line) const { return &spriteLineBuffer[line * kLineWidth]; }
    const uint32_t* LinePaletteRow(int32_t row) const { return &linePalette[row * 256]; }

    // ---- Memories and buffers --------------------------------------------------------------
    std::vector<uint8_t> videoRam;
    std::vector<uint8_t> spriteRam;
    std::vector<uint8_t> paletteRam; // palette p at p * 512, entry i at p * 512 + 2i (LE)
    uint32_t hostPalette[2][256] = {};
    std::vector<uint32_t> linePalette;      // 240 rows of 256: the live palette per line 16..255
    std::vector<uint8_t> lineBuffer;        // 312 rows of 512 palette indices
    std::vector<uint16_t> spriteLineBuffer; // 312 rows of 512 sprite pixels, 0 = none

    TVideoBus& bus;

    // ---- Raster ----------------------------------------------------------------------------
    int32_t currentLine = 0;   // 0..311
    int32_t cycleAcc = 0;      // cycles spent in the current line
    uint16_t rasterTarget = 0; // 9 bits
    bool rasterFlag = false;
    bool rasterEnable = false;

    // ---- Display control -------------------------------------------------------------------
    int32_t displayMode = 0; // 0 planar, 1 chunky, 2 tile
    int32_t tileMapMode = 0; // 0 legacy tiles, 1 tile-map modes
    bool inhibit = false;
    bool leftMask = false;
    bool addressSet = false; // kept by Reset
    bool extChunky = false;
    bool dualPlayfield = false; // kept by Reset
    bool mapSelect[2] = {};
    bool tileBank[2] = {};
    bool tiles8x8 = false;
    bool playfieldSwap = false;
    bool windowSelectH = false;
    int32_t windowTop = 0;
    int32_t windowBottom = 160;
    int32_t windowLeft = 0;
    int32_t windowRight = 256;
    uint8_t planeCount = 0;         // 3 bits: planeCount + 1 planes
    uint8_t chunkyPixelWidth = 1;   // 1..8
    uint32_t planeAddress[16] = {}; // 19 bits each
    uint8_t planeModulo = 0;        // kept by Reset
    int32_t bitmapCounter = 0;
    uint8_t videoPage = 0;  // 6 bits
    uint8_t spritePage = 0; // 5 bits
    uint8_t targetPalette = 0;
    uint8_t livePalette = 0;
    uint8_t lineDrawColour = 0; // kept by Reset

    // ---- Sprites ---------------------------------------------------------------------------
    TSpriteRecord sprites[kSpriteCount];
    bool spritesEnabled = false;
    uint8_t spriteControl = 0; // kept by Reset
    bool spriteBankMode = false;
    bool spriteUpperBank = false;
    int32_t spriteRefresh = kSpriteRefreshLines;

    // ---- Blitter ---------------------------------------------------------------------------
    uint16_t blitSource = 0;
    uint16_t blitDest = 0;
    uint8_t blitSourceBank = 0; // 3 bits: address bits 18-16
    uint8_t blitDestBank = 0;
    int16_t blitSourceModulo = 0;
    int16_t blitDestModulo = 0;
    uint8_t blitWidth = 0;  // bytes per row - 1
    uint8_t blitHeight = 0; // rows - 1
    uint8_t blitControl = 0;
    uint64_t blitBytes = 0; // bytes visited by every blit so far: the LineCop's bound reads it

    // ---- Line coprocessor ------------------------------------------------------------------
    uint16_t copStart = 0; // bit 0 always 0
    uint16_t copPC = 0;
    uint16_t copRegister = 0; // 11 bits
    uint16_t copWaitLine = 0; // 9 bits
    bool copEnable = false;

private:
    // Raster and registers (Velkvideo.cpp).
    void EndRasterLines();
    void ClearRaster();
    void ShowStatus(TStatusPanel panel, const char* text);
    void ShowTileModeName();
    void WriteVidCtrl(uint8_t value);
    void WriteExtVidCtrl(uint8_t value);
    void WriteDisplayWindow(uint8_t value);
    void WriteModeRegister(uint8_t value);
    void WriteRasterControl(uint8_t value);
    void LogRasterTarget();
    void WritePageSelect(uint8_t value);
    void WritePaletteSelect(uint8_t value);
    void WritePlaneRegister(uint16_t address, uint8_t value);

    // Line rendering (VelkvideoRender.cpp).
    void RenderBitmapLine(int32_t line);
    void RenderPlanarRow(uint8_t* row);
    void RenderChunkyRow(int32_t line);
    void RenderTileLine(int32_t line);

    // Sprites (VelkvideoSprites.cpp).
    void WriteSpriteControl(uint8_t value);
    void RenderSpriteLine(int32_t line);

    // Blitter (VelkvideoBlitter.cpp).
    void WriteBlitterRegister(uint16_t address, uint8_t value);
    uint32_t BlitSourceAddress() const;
    uint32_t BlitDestAddress() const;
    void RunBlit();

    // Line coprocessor (VelkvideoLinecop.cpp).
    void WriteLineCopStart(uint16_t address, uint8_t value);
    void RunLineCop(int32_t line);
    bool ExecuteLineCopInstruction(uint16_t instruction);
    void RestartLineCop();
};
