// The video chip's register file, palette, status byte and outputs, raster timing, reset and
// state restore.
#include "video/Velkvideo.h"

#include "base/DiagLog.h"
#include "base/HardwareMap.h"
#include "video/FrameTimeline.h"

#include <algorithm>
#include <iterator>

namespace {

// The status outputs' texts, by TStatusText.
constexpr const char* kStatusTexts[] = {
    nullptr,  "ACT",   "INH",      "PLANAR", "CHUNKY", "EX CHNK", "LEGACY",
    "LEG DP", "16x16", "16x16 DP", "8x8",    "8x8 DP", "RUN",     "IDLE",
};

} // namespace

// A new chip holds the power-on state.
TVELKVideo::TVELKVideo(TVideoBus& videoBus) : bus(videoBus) {
    static_assert(std::size(kStatusTexts) == kStatusTextCount);
}

// Clears the memories and buffers and sets the registers to their power-on values, keeping what
// TVideoState::KeepAcrossReset names.
void TVELKVideo::Reset() {
    TVideoState reset;
    reset.KeepAcrossReset(state);
    state = std::move(reset);
    ++pictureChanges;
    ForgetHistory();
}

// A reset or a restored state breaks the frame being recorded and the LineCop's last step, and
// may show other sprites.
void TVELKVideo::ForgetHistory() {
    lastLineCopInstruction = -1;
    shownSpritesStale = true;
    if (timeline) timeline->Restart();
}

void TVELKVideo::RestoreState(const TVideoState& saved) {
    state = saved;
    KeepWithinRegisterRanges(state);
    ++pictureChanges;
    ForgetHistory();
}

// Each field within what the registers can set (and each memory at its size): an identity for
// any state the chip produced.
void TVELKVideo::KeepWithinRegisterRanges(TVideoState& s) {
    s.videoRam.resize(kVideoRamSize);
    s.spriteRam.resize(kSpriteRamSize);
    s.paletteRam.resize(kPaletteRamSize);
    s.linePalette.resize(static_cast<size_t>(kVisibleLines) * 256);
    s.lineBuffer.resize(static_cast<size_t>(kLinesPerFrame) * kLineWidth);
    s.spriteLineBuffer.resize(static_cast<size_t>(kLinesPerFrame) * kLineWidth);
    s.currentLine = std::clamp(s.currentLine, 0, kLinesPerFrame - 1);
    s.cycleAcc = std::clamp(s.cycleAcc, 0, kCyclesPerLine - 1);
    s.rasterTarget &= 0x1FF;
    s.displayMode = std::clamp(s.displayMode, 0, 2);
    s.windowTop = std::clamp(s.windowTop, 0, 120);
    s.windowBottom = std::clamp(s.windowBottom, 160, 280);
    s.windowLeft = std::clamp(s.windowLeft, 0, 240);
    s.windowRight = std::clamp(s.windowRight, 256, 496);
    s.planeCount &= 7;
    s.chunkyPixelWidth = std::clamp<uint8_t>(s.chunkyPixelWidth, 1, 8);
    for (uint32_t& address : s.planeAddress)
        address &= kVideoAddressMask;
    s.videoPage &= 0x3F;
    s.spritePage &= 0x1F;
    s.targetPalette &= 1;
    s.livePalette &= 1;
    for (TSpriteRecord& sprite : s.sprites) {
        sprite.image &= 0x1FF;
        sprite.x &= 0x1FF;
        sprite.y &= 0x1FF;
    }
    s.blitSourceBank &= 7;
    s.blitDestBank &= 7;
    s.copStart &= 0xFFFE;
    s.copRegister &= 0x7FF;
    s.copWaitLine &= 0x1FF;
    for (uint8_t& text : s.statusText)
        if (text >= kStatusTextCount) text = NoText;
}

// The line (or lines) that the last instruction completed: the LineCop runs for each, then it is
// rendered; the raster interrupt is raised when the counter reaches its target, and the frame
// wraps after line 311.
void TVELKVideo::EndRasterLines() {
    while (state.cycleAcc >= kCyclesPerLine) {
        state.cycleAcc -= kCyclesPerLine;
        if (state.copEnable) RunLineCop(state.currentLine);
        if (state.currentLine < kRenderedLines) RenderLine(state.currentLine);
        ++state.currentLine;
        if (state.currentLine == state.rasterTarget) {
            state.rasterFlag = true;
            if (timeline) [[unlikely]]
                timeline->RasterFlag(state.currentLine);
        }
        if (state.currentLine == kLinesPerFrame) {
            if (timeline) [[unlikely]]
                timeline->EndFrame();
            state.currentLine = 0;
            state.bitmapCounter = 0;
            if (state.copEnable) RestartLineCop();
        }
    }
}

void TVELKVideo::ClearRaster() {
    DiagLog(DiagVideo, "Raster IRQ Cleared");
    state.rasterFlag = false;
}

uint8_t TVELKVideo::ReadStatus(int32_t cyclesAhead) const {
    const int32_t lineCycles = state.cycleAcc + cyclesAhead;
    uint8_t status = 0x20;
    if (state.currentLine < 8 || state.currentLine > 279) status |= 0x01;
    if (state.windowLeft + 512 <= lineCycles && lineCycles <= state.windowRight + 512)
        status |= 0x02;
    if (state.windowTop <= state.currentLine && state.currentLine <= state.windowBottom)
        status |= 0x04;
    if (state.rasterFlag) status |= 0x08;
    if (state.currentLine & 0x10) status |= 0x10;
    if (state.currentLine & 0x01) status |= 0x40;
    return status;
}

// Stores the byte in the target palette and converts its entry to a host colour: alpha 0xFF,
// then each 4-bit level shifted left by four (level 15 is 0xF0).
void TVELKVideo::WritePalette(uint16_t address, uint8_t value) {
    address &= 0x1FF;
    const uint32_t palette = state.targetPalette & 1u;
    state.paletteRam[palette * 512 + address] = value;
    const uint32_t entry = address >> 1;
    const uint8_t low = state.paletteRam[palette * 512 + entry * 2];
    const uint8_t high = state.paletteRam[palette * 512 + entry * 2 + 1];
    const uint32_t red = (high & 0x0Fu) << 4;
    const uint32_t green = low & 0xF0u;
    const uint32_t blue = (low & 0x0Fu) << 4;
    state.hostPalette[palette][entry] = 0xFF000000u | red << 16 | green << 8 | blue;
    state.spriteRefresh = kSpriteRefreshLines;
    DiagLog(DiagPalette, "Palette entry 0x%3.3X set to 0x%2.2X", address, value);
}

// Registers 0x200-0x3FF; only the low eight address bits are decoded, so 0x3xx repeats 0x2xx.
// The messages show the address as written.
void TVELKVideo::WriteRegister(uint16_t address, uint8_t value) {
    const uint16_t reg = 0x200 | (address & 0xFF); // 0x300-0x3FF repeat 0x200-0x2FF
    switch (reg) {
    case 0x200: break;
    case hw::vreg_vidctrl: WriteVidCtrl(value); break;
    case hw::vreg_window: WriteDisplayWindow(value); break;
    case hw::vreg_mode: WriteModeRegister(value); break;
    case hw::vreg_rasterctrl: WriteRasterControl(value); break;
    case hw::vreg_rasterline:
        state.rasterTarget = (state.rasterTarget & 0x100) | value;
        LogRasterTarget();
        break;
    case hw::vreg_page: WritePageSelect(value); break;
    case hw::vreg_sprctrl: WriteSpriteControl(value); break;
    case hw::maths_multiplier_low:
    case hw::maths_multiplier_high:
    case hw::maths_index:
        // The maths assist's registers; the board routes them there.
        DiagLog(DiagVideo, "Register 0x%3.3X set to 0x%2.2X", address, value);
        break;
    case hw::vreg_linedraw_colour:
        state.lineDrawColour = value;
        DiagLog(DiagVideo, "Linedraw Colour Index set to 0x%2.2X", value);
        break;
    case hw::vreg_ext_vidctrl: WriteExtVidCtrl(value); break;
    case hw::vreg_linecop_low:
    case hw::vreg_linecop_high: WriteLineCopStart(address, value); break;
    case hw::vreg_palette_select: WritePaletteSelect(value); break;
    default:
        if (reg <= hw::blit_dest_bank)
            WriteBlitterRegister(address, value);
        else if (reg < hw::vreg_linedraw)
            DiagLog(DiagVideo, "Unknown Blitter Register 0x%3.3X set to 0x%2.2X", address, value);
        else if (reg < hw::vreg_plane)
            DiagLog(DiagVideo, "(Line-Draw) Register 0x%3.3X set to 0x%2.2X", address, value);
        else if (reg < hw::vreg_sprite_priority)
            WritePlaneRegister(address, value);
        else if (reg < hw::vreg_sprite_priority + 0x10)
            DiagLog(DiagVideo, "(SpritePri) Register 0x%3.3X set to 0x%2.2X", address, value);
        else
            DiagLog(DiagVideo, "Unknown Video Register 0x%3.3X set to 0x%2.2X", address, value);
        break;
    }
}

void TVELKVideo::ShowStatus(TVideoStatus output, TStatusText text) {
    state.statusText[static_cast<size_t>(output)] = text;
}

const char* TVELKVideo::StatusText(TVideoStatus output) const {
    const auto index = static_cast<size_t>(output);
    return index < state.statusText.size() ? kStatusTexts[state.statusText[index]] : nullptr;
}

// The display mode's name for the tile modes, by the tile-map mode in force.
void TVELKVideo::ShowTileModeName() {
    if (state.tileMapMode)
        ShowStatus(TVideoStatus::DisplayMode,
                   state.tiles8x8 ? (state.dualPlayfield ? TextTiles8Dual : TextTiles8)
                                  : (state.dualPlayfield ? TextTiles16Dual : TextTiles16));
    else
        ShowStatus(TVideoStatus::DisplayMode, state.dualPlayfield ? TextLegacyDual : TextLegacy);
}

// vreg_vidctrl: the display mode, then the flags that mode reads. Fields the mode does not name
// keep their values; the tile flags are read by the tile-map mode in force at this write.
void TVELKVideo::WriteVidCtrl(uint8_t value) {
    state.displayMode = (value & 0x01) ? 2 : (value & 0x80) ? 1 : 0;
    state.leftMask = value & 0x02;
    state.inhibit = value & 0x04;
    ShowStatus(TVideoStatus::Output, state.inhibit ? TextInhibited : TextActive);
    switch (state.displayMode) {
    case 0:
        state.addressSet = value & 0x20;
        ShowStatus(TVideoStatus::DisplayMode, TextPlanar);
        break;
    case 1:
        state.addressSet = value & 0x20;
        state.extChunky = value & 0x08; // bit 6 is accepted and does nothing
        ShowStatus(TVideoStatus::DisplayMode, state.extChunky ? TextExtChunky : TextChunky);
        break;
    default:
        state.dualPlayfield = value & 0x80;
        state.mapSelect[0] = value & 0x20;
        state.mapSelect[1] = value & 0x40;
        if (state.tileMapMode == 0) {
            state.tileBank[0] = value & 0x08;
            state.tileBank[1] = value & 0x10;
        } else {
            state.tileBank[0] = state.tileBank[1] = value & 0x10;
            state.tiles8x8 = value & 0x08;
        }
        ShowTileModeName();
        break;
    }
    DiagLog(DiagVideo, "vreg_vidctrl Set to 0x%2.2X", value);
}

// vreg_ext_vidctrl: the tile-map mode and the playfield order. The display mode's status names
// the tile mode whatever the display mode is.
void TVELKVideo::WriteExtVidCtrl(uint8_t value) {
    state.tileMapMode = value & 0x01;
    state.playfieldSwap = value & 0x02;
    ShowTileModeName();
    DiagLog(DiagVideo, "vreg_ext_vidctrl set to 0x%2.2X", value);
}

// Left and right edges in steps of 16 columns, or top and bottom in steps of 8 lines, by the
// raster control's window select.
void TVELKVideo::WriteDisplayWindow(uint8_t value) {
    if (state.windowSelectH) {
        state.windowLeft = value & 0xF0;
        state.windowRight = (value & 0x0F) * 16 + 256;
        DiagLog(DiagVideo, "Display Width from %d to %d", state.windowLeft, state.windowRight);
    } else {
        state.windowTop = (value & 0xF0) / 2;
        state.windowBottom = (value & 0x0F) * 8 + 160;
        DiagLog(DiagVideo, "Display Height from %d to %d", state.windowTop - 16,
                state.windowBottom - 16);
    }
}

// Register 0x203: a tile playfield's Y scroll (logged only), the plane count or the chunky pixel
// width, by the display mode.
void TVELKVideo::WriteModeRegister(uint8_t value) {
    if (state.displayMode == 2) {
        DiagLog(DiagVideo, "Y Scroll for Playfield %d set to 0x%2.2X", value >> 7, value & 0x0F);
    } else if (value & 0x80) {
        return;
    } else if (state.displayMode == 0) {
        state.planeCount = value & 7;
        DiagLog(DiagVideo, "Plane count set to %d", state.planeCount);
    } else {
        state.chunkyPixelWidth = (value & 7) + 1;
        DiagLog(DiagVideo, "Chunky pixel width set to %d", state.chunkyPixelWidth);
    }
}

// Raster control: bit 7 acknowledges a pending raster interrupt; otherwise the window select,
// the interrupt enable and bit 8 of the target line.
void TVELKVideo::WriteRasterControl(uint8_t value) {
    if (value & 0x80) {
        if (state.rasterFlag) {
            ClearRaster();
            DiagLog(DiagVideo, "Raster IRQ Cleared");
        }
        return;
    }
    state.windowSelectH = value & 0x04;
    state.rasterEnable = value & 0x02;
    state.rasterTarget = (state.rasterTarget & 0xFF) | (value & 0x01) << 8;
    LogRasterTarget();
}

void TVELKVideo::LogRasterTarget() {
    DiagLog(DiagVideo, "Raster IRQ Target Set to 0x%3.3X (%s)", state.rasterTarget,
            state.rasterEnable ? "enable" : "disable");
}

void TVELKVideo::WritePageSelect(uint8_t value) {
    if (value & 0x80) {
        state.spritePage = value & 0x1F;
        DiagLog(DiagVideo, "Sprite Page set to 0x%2.2X", state.spritePage);
    } else {
        state.videoPage = value & 0x3F;
        DiagLog(DiagVideo, "Video Page set to 0x%2.2X", state.videoPage);
    }
}

// Bit 1 chooses which palette bit 0 selects: the one palette writes go to, or the one shown.
void TVELKVideo::WritePaletteSelect(uint8_t value) {
    if (value & 0x02) {
        state.targetPalette = value & 1;
        DiagLog(DiagPalette, "Switched to target palette %d", state.targetPalette);
    } else {
        state.livePalette = value & 1;
        DiagLog(DiagPalette, "Switched to live palette %d", state.livePalette);
    }
}

// 0x240-0x27F: four bytes per plane register n: address bits 7-0, 15-8, 18-16, then the plane
// modulo (odd n) or the bitmap counter reset (even n).
void TVELKVideo::WritePlaneRegister(uint16_t address, uint8_t value) {
    const int plane = (address >> 2) & 15;
    uint32_t& planeBase = state.planeAddress[plane];
    switch (address & 3) {
    case 0: planeBase = (planeBase & 0x7FF00u) | value; break;
    case 1: planeBase = (planeBase & 0x700FFu) | static_cast<uint32_t>(value) << 8; break;
    case 2: planeBase = (planeBase & 0x0FFFFu) | static_cast<uint32_t>(value & 7) << 16; break;
    default:
        if (plane & 1) {
            state.planeModulo = value;
            DiagLog(DiagVideo, "Plane Modulo set to 0x%2.2X", value);
        } else {
            state.bitmapCounter = 0;
            DiagLog(DiagVideo, "Plane Counters Reset");
        }
        return;
    }
    DiagLog(DiagVideo, "Plane Address %d set to 0x%8.8X", plane, planeBase);
}
