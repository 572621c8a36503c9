// What the sprite viewer shows of the video chip: the global sprite settings, the 128 sprite
// records with whether the chip draws each one, each sprite's picture through the live palette,
// a sheet of all of them, and where the sprites lie on the visible frame. Every function only
// reads the chip's state: nothing is logged and no register, memory or counter changes.
#pragma once

#include "video/InspectImage.h"
#include "video/Velkvideo.h"

#include <array>
#include <cstdint>

// The sprite control as vreg_sprctrl and the page select left it.
struct TSpriteSettings {
    bool enabled = false;
    bool bankMode = false;
    bool upperBank = false;
    uint8_t control = 0;      // the last vreg_sprctrl value
    int32_t heightMode = 0;   // its bits 5-4: how height bytes written from now on are read
    uint8_t heightBits = 0;   // the bits of a height byte that give the height in this mode
    uint8_t heightIfZero = 0; // the height when those bits are all 0
    uint8_t spritePage = 0;   // the 4 KB page of sprite RAM that the CPU's sprite window reaches
    int32_t firstDrawn = 0;   // the sprites the chip draws: firstDrawn..lastDrawn
    int32_t lastDrawn = 0;
};

struct TSpriteInfo {
    int32_t number = 0;
    TSpriteRecord record;
    uint32_t address = 0;     // the definition's first byte in sprite RAM: image * 256
    bool inDrawnSet = false;  // among the sprites the bank settings select
    bool drawn = false;       // in that set while sprites are enabled: the chip draws it
    bool writeLocked = false; // bank mode ignores writes to this sprite's registers
};

// A sprite's place on the 400 x 240 frame, clipped to it; empty when none of it is visible.
struct TSpriteOutline {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
    bool operator==(const TSpriteOutline&) const = default;
};

// Colours of the pictures: transparent sprite pixels as a checker of two greys, the outline of
// a drawn sprite, the outline of the selected one, and the space between the sheet's cells.
inline constexpr uint32_t kTransparentDark = 0xFF303030u;
inline constexpr uint32_t kTransparentLight = 0xFF505050u;
inline constexpr uint32_t kOutlineColour = 0xFF00E0E0u;
inline constexpr uint32_t kSelectedOutlineColour = 0xFFFFE000u;
inline constexpr uint32_t kSheetBackground = 0xFF000000u;

// The sheet: 16 sprites to a row, each cell 16 pixels wide plus a gap, as tall as the row's
// tallest sprite.
inline constexpr int32_t kSheetColumns = 16;
inline constexpr int32_t kSheetGap = 2;

TSpriteSettings InspectSpriteSettings(const TVideoState& state);
std::array<TSpriteInfo, TVideoState::kSpriteCount> InspectSprites(const TVideoState& state);

// The colour of a transparent pixel at (x, y) of a sprite picture: 4 x 4 checker squares.
uint32_t TransparentColour(int32_t x, int32_t y);
// Sprite n's picture, 16 x height: the definition bytes from image * 256 on (wrapping in sprite
// RAM as the chip's reads do), each through the live palette, pixel 0 as the checker.
TInspectImage SpriteImage(const TVideoState& state, int32_t n);
// All 128 pictures, sprite n in row n / 16, column n % 16.
TInspectImage SpriteSheet(const TVideoState& state);

// Where a sprite lands on the frame: its first column x + 1 and first line y, moved to the
// frame's first column 96 and line 16, and clipped to the 400 x 240 frame.
TSpriteOutline SpriteOutline(const TSpriteRecord& sprite);
// The highest-numbered sprite that the chip draws whose place covers point (x, y) of the frame
// (it is the one in front there); -1 for none.
int32_t SpriteAt(const TVideoState& state, int32_t x, int32_t y);
// The visible frame as it is composed now, with the outline of every sprite the chip draws, the
// selected one (any number, -1 for none) in its own colour over the rest.
TInspectImage OutlinedFrame(const TVELKVideo& video, int32_t selected);
