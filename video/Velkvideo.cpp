// The video chip's register file, palette, status byte and raster timing.
#include "video/Velkvideo.h"

#include "base/DiagLog.h"

#include <algorithm>

TVELKVideo::TVELKVideo(TVideoBus& videoBus)
    : videoRam(kVideoRamSize, 0), spriteRam(kSpriteRamSize, 0), paletteRam(kPaletteRamSize, 0),
      linePalette(kVisibleLines * 256, 0), lineBuffer(kLinesPerFrame * kLineWidth, 0),
      spriteLineBuffer(kLinesPerFrame * kLineWidth, 0), bus(videoBus) {
    Reset();
}

// Clears the memories and buffers and sets the registers to their power-on values. The host
// palette and its per-line copies, addressSet, dualPlayfield, planeModulo, the line-draw colour
// and the last vreg_sprctrl value keep what they held.
void TVELKVideo::Reset() {
    std::fill(videoRam.begin(), videoRam.end(), 0);
    std::fill(spriteRam.begin(), spriteRam.end(), 0);
    std::fill(paletteRam.begin(), paletteRam.end(), 0);
    std::fill(lineBuffer.begin(), lineBuffer.end(), 0);
    std::fill(spriteLineBuffer.begin(), spriteLineBuffer.end(), 0);
    std::fill(std::begin(sprites), std::end(sprites), TSpriteRecord{});

    currentLine = 0;
    cycleAcc = 0;
    rasterTarget = 0;
    rasterFlag = false;
    rasterEnable = false;

    displayMode = 0;
    tileMapMode = 0;
    inhibit = false;
    leftMask = false;
    extChunky = false;
    mapSelect[0] = mapSelect[1] = false;
    tileBank[0] = tileBank[1] = false;
    tiles8x8 = false;
    playfieldSwap = false;
    windowSelectH = false;
    windowTop = 0;
    windowBottom = 160;
    windowLeft = 0;
    windowRight = 256;
    planeCount = 0;
    chunkyPixelWidth = 1;
    std::fill(std::begin(planeAddress), std::end(planeAddress), 0u);
    bitmapCounter = 0;
    videoPage = 0;
    spritePage = 0;
    targetPalette = 0;
    livePalette = 0;

    spritesEnabled = false;
    spriteBankMode = false;
    spriteUpperBank = false;
    spriteRefresh = kSpriteRefreshLines;

    blitSource = blitDest = 0;
    blitSourceBank = blitDestBank = 0;
    blitSourceModulo = blitDestModulo = 0;
    blitWidth = blitHeight = 0;
    blitControl = 0;

    copStart = copPC = copRegister = copWaitLine = 0;
    copEnable = false;
}

// The line (or lines) that the last instruction completed: the LineCop runs for each, then it is
// rendered; the raster interrupt is raised when the counter reaches its target, and the frame
// wraps after line 311.
void TVELKVideo::EndRasterLines() {
    while (cycleAcc >= kCyclesPerLine) {
        cycleAcc -= kCyclesPerLine;
        if (copEnable) RunLineCop(currentLine);
        if (currentLine < kRenderedLines) RenderLine(currentLine);
        ++currentLine;
        if (currentLine == rasterTarget) rasterFlag = true;
        if (currentLine == kLinesPerFrame) {
            currentLine = 0;
            bitmapCounter = 0;
            if (copEnable) RestartLineCop();
        }
    }
}

void TVELKVideo::ClearRaster() {
    DiagLog(DiagVideo, "Raster IRQ Cleared");
    rasterFlag = false;
}

uint8_t TVELKVideo::ReadStatus(int32_t cyclesAhead) const {
    const int32_t lineCycles = cycleAcc + cyclesAhead;
    uint8_t status = 0x20;
    if (currentLine < 8 || currentLine > 279) status |= 0x01;
    if (windowLeft + 512 <= lineCycles && lineCycles <= windowRight + 512) status |= 0x02;
    if (windowTop <= currentLine && currentLine <= windowBottom) status |= 0x04;
    if (rasterFlag) status |= 0x08;
    if (currentLine & 0x10) status |= 0x10;
    if (currentLine & 0x01) status |= 0x40;
    return status;
}

// Stores the byte in the target palette and converts its entry to a host colour: alpha 0xFF,
// then each 4-bit level shifted left by four (level 15 is 0xF0).
void TVELKVideo::WritePalette(uint16_t address, uint8_t value) {
    address &= 0x1FF;
    const uint32_t palette = targetPalette & 1u;
    paletteRam[palette * 512 + address] = value;
    const uint32_t entry = address >> 1;
    const uint8_t low = paletteRam[palette * 512 + entry * 2];
    const uint8_t high = paletteRam[palette * 512 + entry * 2 + 1];
    const uint32_t red = (high & 0x0Fu) << 4;
    const uint32_t green = low & 0xF0u;
    const uint32_t blue = (low & 0x0Fu) << 4;
    hostPalette[palette][entry] = 0xFF000000u | red << 16 | green << 8 | blue;
    spriteRefresh = kSpriteRefreshLines;
    DiagLog(DiagPalette, "Palette entry 0x%3.3X set to 0x%2.2X", address, value);
}

// Registers 0x200-0x3FF; only the low eight address bits are decoded, so 0x3xx repeats 0x2xx.
// The messages show the address as written.
void TVELKVideo::WriteRegister(uint16_t address, uint8_t value) {
    const uint8_t reg = address & 0xFF;
    switch (reg) {
    case 0x00: break;
    case 0x01: WriteVidCtrl(value); break;
    case 0x02: WriteDisplayWindow(value); break;
    case 0x03: WriteModeRegister(value); break;
    case 0x04: WriteRasterControl(value); break;
    case 0x05:
        rasterTarget = (rasterTarget & 0x100) | value;
        LogRasterTarget();
        break;
    case 0x06: WritePageSelect(value); break;
    case 0x07: WriteSpriteControl(value); break;
    case 0x08:
    case 0x09:
    case 0x0A:
        // The maths assist's registers; the board routes them there.
        DiagLog(DiagVideo, "Register 0x%3.3X set to 0x%2.2X", address, value);
        break;
    case 0x0B:
        lineDrawColour = value;
        DiagLog(DiagVideo, "Linedraw Colour Index set to 0x%2.2X", value);
        break;
    case 0x0C: WriteExtVidCtrl(value); break;
    case 0x0D:
    case 0x0E: WriteLineCopStart(address, value); break;
    case 0x0F: WritePaletteSelect(value); break;
    default:
        if (reg <= 0x1A)
            WriteBlitterRegister(address, value);
        else if (reg <= 0x1F)
            DiagLog(DiagVideo, "Unknown Blitter Register 0x%3.3X set to 0x%2.2X", address, value);
        else if (reg <= 0x3F)
            DiagLog(DiagVideo, "(Line-Draw) Register 0x%3.3X set to 0x%2.2X", address, value);
        else if (reg <= 0x7F)
            WritePlaneRegister(address, value);
        else if (reg <= 0x8F)
            DiagLog(DiagVideo, "(SpritePri) Register 0x%3.3X set to 0x%2.2X", address, value);
        else
            DiagLog(DiagVideo, "Unknown Video Register 0x%3.3X set to 0x%2.2X", address, value);
        break;
    }
}

void TVELKVideo::ShowStatus(TStatusPanel panel, const char* text) {
    if (TMainWindowHost* window = bus.MainWindow()) window->SetStatusPanel(panel, text);
}

// Status panel 12 for the tile modes, by the tile-map mode in force.
void TVELKVideo::ShowTileModeName() {
    if (tileMapMode)
        ShowStatus(PanelDisplayMode, tiles8x8 ? (dualPlayfield ? "8x8 DP" : "8x8")
                                : (dualPlayfield ? "16x16 DP" : "16x16"));
    else
        ShowStatus(PanelDisplayMode, dualPlayfield ? "LEG DP" : "LEGACY");
}

// vreg_vidctrl: the display mode, then the flags that mode reads. Fields the mode does not name
// keep their values; the tile flags are read by the tile-map mode in force at this write.
void TVELKVideo::WriteVidCtrl(uint8_t value) {
    displayMode = (value & 0x01) ? 2 : (value & 0x80) ? 1 : 0;
    leftMask = value & 0x02;
    inhibit = value & 0x04;
    ShowStatus(PanelVideoOutput, inhibit ? "INH" : "ACT");
    switch (displayMode) {
    case 0:
        addressSet = value & 0x20;
        ShowStatus(PanelDisplayMode, "PLANAR");
        break;
    case 1:
        addressSet = value & 0x20;
        extChunky = value & 0x08; // bit 6 is accepted and does nothing
        ShowStatus(PanelDisplayMode, extChunky ? "EX CHNK" : "CHUNKY");
        break;
    default:
        dualPlayfield = value & 0x80;
        mapSelect[0] = value & 0x20;
        mapSelect[1] = value & 0x40;
        if (tileMapMode == 0) {
            tileBank[0] = value & 0x08;
            tileBank[1] = value & 0x10;
        } else {
            tileBank[0] = tileBank[1] = value & 0x10;
            tiles8x8 = value & 0x08;
        }
        ShowTileModeName();
        break;
    }
    DiagLog(DiagVideo, "vreg_vidctrl Set to 0x%2.2X", value);
}

// vreg_ext_vidctrl: the tile-map mode and the playfield order. Panel 12 names the tile mode
// whatever the display mode is.
void TVELKVideo::WriteExtVidCtrl(uint8_t value) {
    tileMapMode = value & 0x01;
    playfieldSwap = value & 0x02;
    ShowTileModeName();
    DiagLog(DiagVideo, "vreg_ext_vidctrl set to 0x%2.2X", value);
}

// Left and right edges in steps of 16 columns, or top and bottom in steps of 8 lines, by the
// raster control's window select.
void TVELKVideo::WriteDisplayWindow(uint8_t value) {
    if (windowSelectH) {
        windowLeft = value & 0xF0;
        windowRight = (value & 0x0F) * 16 + 256;
        DiagLog(DiagVideo, "Display Width from %d to %d", windowLeft, windowRight);
    } else {
        windowTop = (value & 0xF0) / 2;
        windowBottom = (value & 0x0F) * 8 + 160;
        DiagLog(DiagVideo, "Display Height from %d to %d", windowTop - 16, windowBottom - 16);
    }
}

// Register 0x203: a tile playfield's Y scroll (logged only), the plane count or the chunky pixel
// width, by the display mode.
void TVELKVideo::WriteModeRegister(uint8_t value) {
    if (displayMode == 2) {
        DiagLog(DiagVideo, "Y Scroll for Playfield %d set to 0x%2.2X", value >> 7, value & 0x0F);
    } else if (value & 0x80) {
        return;
    } else if (displayMode == 0) {
        planeCount = value & 7;
        DiagLog(DiagVideo, "Plane count set to %d", planeCount);
    } else {
        chunkyPixelWidth = (value & 7) + 1;
        DiagLog(DiagVideo, "Chunky pixel width set to %d", chunkyPixelWidth);
    }
}

// Raster control: bit 7 acknowledges a pending raster interrupt; otherwise the window select,
// the interrupt enable and bit 8 of the target line.
void TVELKVideo::WriteRasterControl(uint8_t value) {
    if (value & 0x80) {
        if (rasterFlag) {
            ClearRaster();
            DiagLog(DiagVideo, "Raster IRQ Cleared");
        }
        return;
    }
    windowSelectH = value & 0x04;
    rasterEnable = value & 0x02;
    rasterTarget = (rasterTarget & 0xFF) | (value & 0x01) << 8;
    LogRasterTarget();
}

void TVELKVideo::LogRasterTarget() {
    DiagLog(DiagVideo, "Raster IRQ Target Set to 0x%3.3X (%s)", rasterTarget,
            rasterEnable ? "enable" : "disable");
}

void TVELKVideo::WritePageSelect(uint8_t value) {
    if (value & 0x80) {
        spritePage = value & 0x1F;
        DiagLog(DiagVideo, "Sprite Page set to 0x%2.2X", spritePage);
    } else {
        videoPage = value & 0x3F;
        DiagLog(DiagVideo, "Video Page set to 0x%2.2X", videoPage);
    }
}

// Bit 1 chooses which palette bit 0 selects: the one palette writes go to, or the one shown.
void TVELKVideo::WritePaletteSelect(uint8_t value) {
    if (value & 0x02) {
        targetPalette = value & 1;
        DiagLog(DiagPalette, "Switched to target palette %d", targetPalette);
    } else {
        livePalette = value & 1;
        DiagLog(DiagPalette, "Switched to live palette %d", livePalette);
    }
}

// 0x240-0x27F: four bytes per plane register n: address bits 7-0, 15-8, 18-16, then the plane
// modulo (odd n) or the bitmap counter reset (even n).
void TVELKVideo::WritePlaneRegister(uint16_t address, uint8_t value) {
    const int plane = (address >> 2) & 15;
    uint32_t& planeBase = planeAddress[plane];
    switch (address & 3) {
    case 0: planeBase = (planeBase & 0x7FF00u) | value; break;
    case 1: planeBase = (planeBase & 0x700FFu) | static_cast<uint32_t>(value) << 8; break;
    case 2: planeBase = (planeBase & 0x0FFFFu) | static_cast<uint32_t>(value & 7) << 16; break;
    default:
        if (plane & 1) {
            planeModulo = value;
            DiagLog(DiagVideo, "Plane Modulo set to 0x%2.2X", value);
        } else {
            bitmapCounter = 0;
            DiagLog(DiagVideo, "Plane Counters Reset");
        }
        return;
    }
    DiagLog(DiagVideo, "Plane Address %d set to 0x%8.8X", plane, planeBase);
}
