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
// State: everything the chip holds is one TVideoState. State() reads it and RestoreState
// replaces it, so a restored chip shows and continues exactly as the one it was taken from.
// Register writes set the chip's status outputs (StatusText) instead of reaching a window: the
// program around the board shows them.
//
// The code reaches the fields through the private member `state` (state.videoPage), the per-pixel
// rendering as well: a field of a member is addressed exactly as a field of the class, so this
// costs nothing, and every use shows that the value belongs to the saved state.
//
// Units: Velkvideo.cpp (registers, palette, status, raster, state), VelkvideoRender.cpp (bitmap
// and tile lines), VelkvideoSprites.cpp, VelkvideoBlitter.cpp, VelkvideoLinecop.cpp. Main thread
// only.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class TFrameTimeline;

// What the video chip reaches outside itself: the line coprocessor reads its instruction list
// from main RAM and writes registers through the board's register dispatch.
class TVideoBus {
public:
    virtual ~TVideoBus() = default;
    // The board's 512 KB main RAM.
    virtual const uint8_t* MainRam() const = 0;
    virtual void HardwareRegisterWrite(uint16_t reg, uint8_t value) = 0;
};

// The chip's three status outputs, which the program around the board shows in the main window's
// status bar (the panels after "Video", "VMODE" and "LINECOP"): the picture ("ACT", or "INH"
// while inhibited), the display mode's name, and the line coprocessor ("RUN" or "IDLE").
enum class TVideoStatus : uint8_t { Output = 0, DisplayMode = 1, LineCop = 2 };
inline constexpr int kVideoStatusCount = 3;

// One hardware sprite: 16 pixels wide, `height` lines tall, pixels from sprite RAM.
struct TSpriteRecord {
    uint16_t image = 0; // 9 bits: first 256-byte definition in sprite RAM
    uint16_t x = 0;     // 9 bits: the first pixel lands in column x + 1
    uint16_t y = 0;     // 9 bits: first raster line
    uint8_t height = 0; // raster lines

    bool operator==(const TSpriteRecord&) const = default;
    template <class S, class V> static void Fields(S& s, V& v) { v(s.image, s.x, s.y, s.height); }
};

// Everything the chip holds: memories, the line buffers that presentation composes from, and
// every register and counter. The initialisers are the power-on values. Copying it copies about
// 1.2 MB: fine for a save state, never done while the chip runs.
struct TVideoState {
    static constexpr uint32_t kVideoRamSize = 524288;
    static constexpr uint32_t kSpriteRamSize = 131072;
    static constexpr uint32_t kPaletteRamSize = 1024;
    static constexpr int32_t kLinesPerFrame = 312;
    static constexpr int32_t kLineWidth = 512;
    static constexpr int32_t kVisibleLines = 240;
    static constexpr int32_t kSpriteCount = 128;
    // Rendered lines for which the sprite layer follows a change: more than one frame's 256.
    static constexpr int32_t kSpriteRefreshLines = 312;

    // ---- Memories and buffers --------------------------------------------------------------
    std::vector<uint8_t> videoRam = std::vector<uint8_t>(kVideoRamSize);
    std::vector<uint8_t> spriteRam = std::vector<uint8_t>(kSpriteRamSize);
    // Palette p at p * 512, entry i at p * 512 + 2i (LE).
    std::vector<uint8_t> paletteRam = std::vector<uint8_t>(kPaletteRamSize);
    // Both palettes as host colours (ARGB32).
    std::array<std::array<uint32_t, 256>, 2> hostPalette{};
    // 240 rows of 256: the live palette per line 16..255.
    std::vector<uint32_t> linePalette = std::vector<uint32_t>(kVisibleLines * 256);
    // 312 rows of 512 palette indices.
    std::vector<uint8_t> lineBuffer = std::vector<uint8_t>(kLinesPerFrame * kLineWidth);
    // 312 rows of 512 sprite pixels, 0 = none.
    std::vector<uint16_t> spriteLineBuffer = std::vector<uint16_t>(kLinesPerFrame * kLineWidth);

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
    bool addressSet = false;
    bool extChunky = false;
    bool dualPlayfield = false;
    std::array<bool, 2> mapSelect{};
    std::array<bool, 2> tileBank{};
    bool tiles8x8 = false;
    bool playfieldSwap = false;
    bool windowSelectH = false;
    int32_t windowTop = 0;                   // 0..120
    int32_t windowBottom = 160;              // 160..280
    int32_t windowLeft = 0;                  // 0..240
    int32_t windowRight = 256;               // 256..496
    uint8_t planeCount = 0;                  // 3 bits: planeCount + 1 planes
    uint8_t chunkyPixelWidth = 1;            // 1..8
    std::array<uint32_t, 16> planeAddress{}; // 19 bits each
    uint8_t planeModulo = 0;
    int32_t bitmapCounter = 0;
    uint8_t videoPage = 0;  // 6 bits
    uint8_t spritePage = 0; // 5 bits
    uint8_t targetPalette = 0;
    uint8_t livePalette = 0;
    uint8_t lineDrawColour = 0;

    // ---- Sprites ---------------------------------------------------------------------------
    std::array<TSpriteRecord, kSpriteCount> sprites{};
    bool spritesEnabled = false;
    uint8_t spriteControl = 0;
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

    // ---- Status outputs --------------------------------------------------------------------
    // Per TVideoStatus, the text that register writes last set: an index into the chip's table
    // of texts, 0 while none has been set.
    std::array<uint8_t, kVideoStatusCount> statusText{};

    bool operator==(const TVideoState&) const = default;

    // What a reset keeps, moved over from the state before it: the host palette and its copies
    // per line, addressSet, dualPlayfield, planeModulo, the line-draw colour, the last
    // vreg_sprctrl value, the status texts and the blit byte count. Every other field takes its
    // power-on value.
    void KeepAcrossReset(TVideoState& before) {
        hostPalette = before.hostPalette;
        linePalette = std::move(before.linePalette);
        addressSet = before.addressSet;
        dualPlayfield = before.dualPlayfield;
        planeModulo = before.planeModulo;
        lineDrawColour = before.lineDrawColour;
        spriteControl = before.spriteControl;
        statusText = before.statusText;
        blitBytes = before.blitBytes;
    }

    template <class S, class V> static void Fields(S& s, V& v) {
        v(s.videoRam, s.spriteRam, s.paletteRam, s.hostPalette, s.linePalette, s.lineBuffer,
          s.spriteLineBuffer);
        v(s.currentLine, s.cycleAcc, s.rasterTarget, s.rasterFlag, s.rasterEnable);
        v(s.displayMode, s.tileMapMode, s.inhibit, s.leftMask, s.addressSet, s.extChunky,
          s.dualPlayfield, s.mapSelect, s.tileBank, s.tiles8x8, s.playfieldSwap, s.windowSelectH,
          s.windowTop, s.windowBottom, s.windowLeft, s.windowRight, s.planeCount,
          s.chunkyPixelWidth, s.planeAddress, s.planeModulo, s.bitmapCounter, s.videoPage,
          s.spritePage, s.targetPalette, s.livePalette, s.lineDrawColour);
        v(s.sprites, s.spritesEnabled, s.spriteControl, s.spriteBankMode, s.spriteUpperBank,
          s.spriteRefresh);
        v(s.blitSource, s.blitDest, s.blitSourceBank, s.blitDestBank, s.blitSourceModulo,
          s.blitDestModulo, s.blitWidth, s.blitHeight, s.blitControl, s.blitBytes);
        v(s.copStart, s.copPC, s.copRegister, s.copWaitLine, s.copEnable);
        v(s.statusText);
    }
};

class TVELKVideo {
public:
    static constexpr uint32_t kVideoRamSize = TVideoState::kVideoRamSize;
    static constexpr uint32_t kSpriteRamSize = TVideoState::kSpriteRamSize;
    static constexpr uint32_t kPaletteRamSize = TVideoState::kPaletteRamSize;
    // Reads past the end of video RAM wrap to 19 bits, past the end of sprite RAM to 17 bits.
    static constexpr uint32_t kVideoAddressMask = kVideoRamSize - 1;
    static constexpr uint32_t kSpriteAddressMask = kSpriteRamSize - 1;

    static constexpr int32_t kCyclesPerLine = 1024;
    static constexpr int32_t kLinesPerFrame = TVideoState::kLinesPerFrame;
    static constexpr int32_t kRenderedLines = 256;
    static constexpr int32_t kLineWidth = TVideoState::kLineWidth;
    static constexpr int32_t kFirstVisibleLine = 16;
    static constexpr int32_t kVisibleLines = TVideoState::kVisibleLines;
    static constexpr int32_t kFirstVisibleColumn = 96;
    static constexpr int32_t kVisibleColumns = 400;

    static constexpr int32_t kSpriteCount = TVideoState::kSpriteCount;
    static constexpr int32_t kSpriteRefreshLines = TVideoState::kSpriteRefreshLines;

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
        state.cycleAcc += cycles;
        if (state.cycleAcc >= kCyclesPerLine) [[unlikely]]
            EndRasterLines();
        return state.rasterFlag & state.rasterEnable;
    }

    void WritePalette(uint16_t address, uint8_t value);
    void WriteRegister(uint16_t address, uint8_t value);
    void WriteSpriteRegister(uint16_t address, uint8_t value);
    // The status register cyclesAhead cycles after the cycles already given to Advance (fewer
    // than CyclesToLineEnd: the board keeps the cycles of recent instructions in hand).
    uint8_t ReadStatus(int32_t cyclesAhead = 0) const;
    // Cycles until Advance ends the current raster line.
    int32_t CyclesToLineEnd() const { return kCyclesPerLine - state.cycleAcc; }
    bool RasterPending() const { return state.rasterFlag; }

    uint8_t ReadVideoWindow(uint16_t address) const {
        return state.videoRam[(state.videoPage & 0x3Fu) * 0x2000u + (address & 0x1FFFu)];
    }
    void WriteVideoWindow(uint16_t address, uint8_t value) {
        state.videoRam[(state.videoPage & 0x3Fu) * 0x2000u + (address & 0x1FFFu)] = value;
    }
    // A 64 KB bank chosen by the top three bits of the video page.
    void WriteVideoBank(uint16_t address, uint8_t value) {
        state.videoRam[(state.videoPage & 0x38u) * 0x2000u + address] = value;
    }
    void WriteSpriteWindow(uint16_t address, uint8_t value) {
        state.spriteRam[(state.spritePage & 0x1Fu) * 0x1000u + (address & 0x0FFFu)] = value;
        state.spriteRefresh = kSpriteRefreshLines;
    }

    // Renders raster line 0..255 as the line's end does (after the LineCop has run); other lines
    // are ignored. Advance calls it; public for the benchmark.
    void RenderLine(int32_t line);

    // Row accessors: `line` 0..311, `row` 0..239 (raster line 16 + row).
    const uint8_t* LineRow(int32_t line) const { return &state.lineBuffer[line * kLineWidth]; }
    const uint16_t* SpriteRow(int32_t line) const {
        return &state.spriteLineBuffer[line * kLineWidth];
    }
    const uint32_t* LinePaletteRow(int32_t row) const { return &state.linePalette[row * 256]; }

    // The text that register writes last set for a status output; null while none has been set
    // since construction (a reset keeps them).
    const char* StatusText(TVideoStatus output) const;

    // The whole state, and its replacement. A state that the registers could not have produced
    // (a damaged save state) is first brought within what they can, so that it cannot make the
    // chip reach outside its memories; a state the chip produced is restored as it is.
    const TVideoState& State() const { return state; }
    void RestoreState(const TVideoState& saved);

    // The raster position as a cycle of the frame: currentLine * 1024 + cycleAcc.
    uint32_t FrameCycle() const {
        return static_cast<uint32_t>(state.currentLine * kCyclesPerLine + state.cycleAcc);
    }
    // Counts the changes to what the picture is composed from: rendered lines, the sprite
    // layer's switch, resets and restored states. While it stays, so does the picture. Not part
    // of the state.
    uint64_t PictureChanges() const { return pictureChanges; }
    // The list address of the LineCop instruction executed last, or -1 when none has run since
    // the last reset or restore. Not part of the state.
    int32_t LastLineCopInstruction() const { return lastLineCopInstruction; }
    // Where the chip reports the raster flag, the frame wrap and blits while a timeline is
    // attached (null: nowhere). The board attaches it (TVELKBoard::AttachTimeline).
    void SetTimeline(TFrameTimeline* frameTimeline) { timeline = frameTimeline; }

private:
    // The texts of the status outputs, as the state keeps them: indices into a table
    // (Velkvideo.cpp).
    enum TStatusText : uint8_t {
        NoText,
        TextActive,
        TextInhibited,
        TextPlanar,
        TextChunky,
        TextExtChunky,
        TextLegacy,
        TextLegacyDual,
        TextTiles16,
        TextTiles16Dual,
        TextTiles8,
        TextTiles8Dual,
        TextRunning,
        TextIdle,
        kStatusTextCount,
    };

    static void KeepWithinRegisterRanges(TVideoState& s);
    void ForgetHistory();
    uint8_t* LineRowToDraw(int32_t line) { return &state.lineBuffer[line * kLineWidth]; }
    uint16_t* SpriteRowToDraw(int32_t line) { return &state.spriteLineBuffer[line * kLineWidth]; }

    // Raster and registers (Velkvideo.cpp).
    void EndRasterLines();
    void ClearRaster();
    void ShowStatus(TVideoStatus output, TStatusText text);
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
    void ListShownSprites();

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

    TVideoState state;
    TVideoBus& bus;
    // Outside the state: not saved, and nothing the chip does depends on them.
    TFrameTimeline* timeline = nullptr;
    int32_t lastLineCopInstruction = -1;
    // The sprites that can show on a rendered line (in the bank in use, a height, y within
    // lines 0-255, x left of the last column), in increasing number: worked out from the state
    // again after a sprite register or vreg_sprctrl write, a reset or a restore.
    std::array<uint8_t, kSpriteCount> shownSprites{};
    int32_t shownSpriteCount = 0;
    bool shownSpritesStale = true;
    uint64_t pictureChanges = 0;
};
