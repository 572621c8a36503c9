// The tile map viewer's picture: the maps of the tile modes as the registers select them now
// (legacy 16x16 tiles through byte maps, 16x16 or 8x8 tiles through word maps with flips; each
// playfield's map buffer and tile bank), drawn with their tiles as the line renderer draws them,
// one playfield alone or both as the screen shows them. Picture point (x, y) is what the renderer
// draws at window column x, window line y: every line starts at map column 0 and map row 0 at the
// window's top (the chip does not scroll), so the display window covers the picture's top left.
//
// Driven by the viewer window with the chip's state; only reads it, so looking changes nothing
// the machine does. A plain lookup of its own, checked against the renderer's lines by the tests.
#pragma once

#include "video/InspectImage.h"
#include "video/InspectVideoRam.h"
#include "video/Velkvideo.h"

#include <cstdint>
#include <optional>

enum class TMapLayer : uint8_t { Playfield0, Playfield1, AsDrawn };

// How the registers lay the maps out now.
struct TTileMapLayout {
    bool wordMap = false;    // 16-bit entries with flips (the tile-map modes)
    int32_t tileSide = 16;   // 16 or 8 pixels
    int32_t mapColumns = 32; // entries per map row
    int32_t mapRows = 16;    // rows of one map buffer: rendered lines never read past it
};
TTileMapLayout TileMapLayoutOf(const TVideoState& state);

// The chip's name of the tile mode ("LEGACY", "LEG DP", "16x16", "16x16 DP", "8x8", "8x8 DP").
const char* TileModeName(const TVideoState& state);
// Where playfield pf's map (its entry for map row 0, column 0) and its tile 0 lie now.
uint32_t MapBase(const TVideoState& state, int32_t pf);
uint32_t TileBankBase(const TVideoState& state, int32_t pf);
// The playfields in drawing order: back first; the front one only with two playfields.
int32_t BackPlayfield(const TVideoState& state);

// One map entry under a picture point, and the pixel it gives there.
struct TMapPoint {
    int32_t playfield = 0;
    uint32_t entryAddress = 0; // low byte; word maps keep the high byte 0x800 further on
    uint16_t entry = 0;
    uint32_t tile = 0;
    bool flipX = false; // mirrored
    bool flipY = false; // upside down
    uint32_t pixelAddress = 0;
    uint8_t index = 0;
};

// Playfield pf's entry and pixel at (x, y); (x, y) inside the picture.
TMapPoint MapPointOf(const TVideoState& state, int32_t pf, int32_t x, int32_t y);
// The map point that shows at (x, y) in the layer: for both as drawn, the front playfield's
// unless its pixel is 0 (while the picture is not inhibited). None outside the picture.
std::optional<TMapPoint> MapPointAt(const TVideoState& state, TMapLayer layer, int32_t x,
                                    int32_t y);
// The picture of the layer, through the chosen palette.
TInspectImage DrawTileMap(const TVideoState& state, TMapLayer layer, TPaletteChoice palette);

// The part of the picture that the screen shows: the display window from its top left (picture
// point 0, 0) cut to the rendered lines and the shown columns and lines. Empty when none shows.
struct TMapWindow {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};
TMapWindow DisplayWindowInMap(const TVideoState& state);
