// The video memory viewer's pictures: the chip's 512 KB of video RAM read as tiles (8x8 of 64
// bytes or 16x16 of 256 bytes, one byte per pixel, row after row, as the tile modes store them),
// as a chunky bitmap (one byte per pixel), as one bit plane in black and white, or as the chip's
// own planes (the plane registers the planar mode reads) combined into colour indices. Colours
// come from one of the two palettes or the live one. Addresses wrap to 19 bits as the chip's own
// reads do.
//
// Driven by the viewer window, which calls these functions with the chip's state; they only read
// it, so looking changes nothing the machine does. The picture and the point lookup go through
// the same per-pixel reading, so what the pointer names is what the picture shows.
#pragma once

#include "video/InspectImage.h"
#include "video/Velkvideo.h"

#include <array>
#include <cstdint>
#include <optional>

enum class TVramLayout : uint8_t { Tiles8, Tiles16, Chunky, BitPlane, ChipPlanes };
enum class TPaletteChoice : uint8_t { Live, Palette0, Palette1 };

// Where the tile modes find their tiles: tile 0 of each bank.
inline constexpr uint32_t kLegacyTileBanks[2] = {0x00000, 0x10000};
inline constexpr uint32_t kWordMapTileBanks[2] = {0x00000, 0x40000};

// What the viewer shows and how.
struct TVramView {
    TVramLayout layout = TVramLayout::Tiles8;
    // The first byte shown; for the chip's planes, the offset added to every plane address.
    uint32_t start = 0;
    // Tiles per row (tile layouts) or bytes per row (the others).
    int32_t width = 16;
    // Rows of tiles (tile layouts) or of pixels (the others).
    int32_t rows = 16;
    // Where tile 0 lies: the tile numbers count from here.
    uint32_t tileBase = 0;
    TPaletteChoice palette = TPaletteChoice::Live;
};

// The largest picture side; wider or taller views are cut to it.
inline constexpr int32_t kMaxVramPictureSide = 4096;

// The view with its width and rows brought within 1 and what the largest picture allows.
TVramView FittedVramView(const TVramView& view);
// Bytes from one row of the picture to the next (a row of tiles, or a row of pixels).
uint32_t VramRowBytes(const TVramView& view);
// Bytes one tile takes: 64 or 256; 0 for the layouts without tiles.
uint32_t VramTileBytes(TVramLayout layout);

// Palette 0, 1 or the live one as host colours.
const std::array<uint32_t, 256>& InspectPalette(const TVideoState& state, TPaletteChoice palette);
// The palette entry as a host colour.
uint32_t InspectColour(const TVideoState& state, TPaletteChoice palette, uint8_t index);

// What one point of the picture shows.
struct TVramPoint {
    uint32_t address = 0;     // the byte under the point (the chip's planes: plane 0's byte)
    uint8_t value = 0;        // that byte
    uint8_t index = 0;        // the colour index the pixel shows (bit plane: its bit)
    uint32_t tileAddress = 0; // tile layouts: the tile's first byte
    uint32_t tile = 0;        // tile layouts: the tile's number counted from tileBase
    int32_t tileX = 0;        // tile layouts: the pixel within the tile
    int32_t tileY = 0;
};

// The picture of the view.
TInspectImage DrawVideoRam(const TVideoState& state, const TVramView& view);
// What the picture point (x, y) shows; none outside the picture.
std::optional<TVramPoint> VideoRamPointAt(const TVideoState& state, const TVramView& view,
                                          int32_t x, int32_t y);
