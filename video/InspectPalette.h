// What the palette viewer shows of the video chip: both palettes' entries as the CPU wrote them
// (12-bit 0xRGB) and as host colours, which palette is live and which one the CPU writes, and the
// copies of the live palette that the current frame's lines 16..255 were drawn with. Every
// function only reads the chip's state: nothing is logged and nothing changes.
#pragma once

#include "video/InspectImage.h"
#include "video/Velkvideo.h"

#include <array>
#include <cstdint>

struct TPaletteEntryInfo {
    uint16_t word = 0; // the palette RAM word: high byte red (bits 3-0), low byte green/blue
    uint16_t rgb = 0;  // its 12 bits, 0xRGB
    uint32_t host = 0; // the host colour the chip keeps for it (ARGB32)
};

struct TPaletteInfo {
    uint8_t live = 0;   // the palette the picture uses
    uint8_t target = 0; // the palette the CPU's palette writes go to
    std::array<std::array<TPaletteEntryInfo, 256>, 2> entries{};
};

// One entry of one line's copy of the palette.
struct TLinePaletteEntry {
    int32_t line = 0;  // raster line 16..255
    int32_t entry = 0; // 0..255
    uint32_t host = 0;
    uint16_t rgb = 0; // the host colour's levels (each component >> 4), 0xRGB
};

// Swatch pictures: 16 x 16 cells of this many pixels square, entry e in row e / 16, column
// e % 16.
inline constexpr int32_t kSwatchSize = 16;

TPaletteInfo InspectPalette(const TVideoState& state);
// The 12-bit value of a host colour: each component's upper four bits.
uint16_t HostColourLevels(uint32_t host);
// Palette 0 or 1 as 256 swatches of its host colours.
TInspectImage PaletteSwatches(const TVideoState& state, int32_t palette);
// The per-line copies as a 256 x 240 picture: column = entry, row = raster line - 16.
TInspectImage LinePaletteImage(const TVideoState& state);
// The entry at (x, y) of that picture: x 0..255, y 0..239 (outside, the nearest edge).
TLinePaletteEntry LinePaletteAt(const TVideoState& state, int32_t x, int32_t y);
