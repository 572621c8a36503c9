// Sprites: 128 records of four register bytes, 16-pixel-wide definitions of 256 bytes in sprite
// RAM, drawn line by line into spriteLineBuffer. The layer is recomputed only while the refresh
// countdown runs (after any sprite, sprite memory or palette change); otherwise the rows already
// drawn are reused and a line costs one test. A line looks only at the sprites that can show at
// all (shownSprites), listed again after a sprite register or control write.
#include "video/Velkvideo.h"

#include "base/DiagLog.h"

#include <algorithm>
#include <cstring>

namespace {

// Height from the height byte, by bits 5-4 of vreg_sprctrl: which bits count, and what a zero
// result means instead.
uint8_t SpriteHeight(uint8_t spriteControl, uint8_t value) {
    static constexpr uint8_t kHeightBits[4] = {0xF0, 0x70, 0xB0, 0x30};
    static constexpr uint8_t kHeightIfZero[4] = {240, 240, 64, 64};
    const int rule = (spriteControl >> 4) & 3;
    const uint8_t height = value & kHeightBits[rule];
    return height ? height : kHeightIfZero[rule];
}

} // namespace

// Sprite n = (address >> 2) & 0x7F, byte k = address & 3: x low; x, y and image bit 8 with the
// height; y low; image low. In bank mode sprites 63 and 127 cannot be written.
void TVELKVideo::WriteSpriteRegister(uint16_t address, uint8_t value) {
    const int n = (address >> 2) & 0x7F;
    if (state.spriteBankMode && (n == 63 || n == 127)) return;
    state.spriteRefresh = kSpriteRefreshLines;
    shownSpritesStale = true;
    TSpriteRecord& sprite = state.sprites[n];
    switch (address & 3) {
    case 0: sprite.x = (sprite.x & 0x100) | value; break;
    case 1:
        sprite.x = (sprite.x & 0xFF) | (value & 0x01) << 8;
        sprite.y = (sprite.y & 0xFF) | (value & 0x02) << 7;
        sprite.image = (sprite.image & 0xFF) | (value & 0x04) << 6;
        sprite.height = SpriteHeight(state.spriteControl, value);
        break;
    case 2: sprite.y = (sprite.y & 0x100) | value; break;
    default: sprite.image = (sprite.image & 0x100) | value; break;
    }
}

// vreg_sprctrl: enable, upper bank, bank mode; bits 5-4 choose how later height bytes are read.
void TVELKVideo::WriteSpriteControl(uint8_t value) {
    state.spriteControl = value;
    state.spritesEnabled = value & 0x01;
    ++pictureChanges;
    state.spriteUpperBank = value & 0x04;
    state.spriteBankMode = value & 0x08;
    state.spriteRefresh = kSpriteRefreshLines;
    shownSpritesStale = true;
    DiagLog(DiagVideo, "vreg_sprctrl set to 0x%2.2X", value);
}

namespace {

// One row of a sprite's definition over the sprite row from its first column: pixel 0 leaves the
// row as it was.
void DrawSpriteRow(const uint8_t* pixels, int columns, uint16_t* out) {
    if (columns == 16) {
        // The common case, in a form the compiler turns into a few vector operations: a local
        // copy of the pixels cannot overlap the row.
        uint8_t local[16];
        std::memcpy(local, pixels, sizeof local);
        for (int j = 0; j < 16; ++j) {
            const uint16_t keep = local[j] == 0 ? 0xFFFF : 0;
            out[j] = static_cast<uint16_t>((out[j] & keep) | local[j]);
        }
        return;
    }
    for (int j = 0; j < columns; ++j)
        if (pixels[j]) out[j] = pixels[j];
}

} // namespace

// Sprites in the bank in use that can cover one of lines 0-255 and one of columns 0-511. A sprite
// whose y is 256 or more starts below the last rendered line.
void TVELKVideo::ListShownSprites() {
    int firstSprite = 0;
    int lastSprite = kSpriteCount - 1;
    if (state.spriteBankMode) {
        if (state.spriteUpperBank)
            firstSprite = 64;
        else
            lastSprite = 62;
    }
    shownSpriteCount = 0;
    for (int n = firstSprite; n <= lastSprite; ++n) {
        const TSpriteRecord& sprite = state.sprites[n];
        if (sprite.height == 0 || sprite.y >= kRenderedLines || sprite.x + 1 >= kLineWidth)
            continue;
        shownSprites[static_cast<size_t>(shownSpriteCount++)] = static_cast<uint8_t>(n);
    }
    shownSpritesStale = false;
}

// Draws the sprites that cover `line` in increasing number, so a later sprite covers an earlier
// one; pixel 0 is transparent. Columns past 511 are not written.
void TVELKVideo::RenderSpriteLine(int32_t line) {
    if (state.spriteRefresh <= 0 || !state.spritesEnabled) return;
    --state.spriteRefresh;
    uint16_t* row = SpriteRowToDraw(line);
    std::fill(row + 80, row + 496, 0);
    if (shownSpritesStale) ListShownSprites();
    const uint8_t* spriteMemory = state.spriteRam.data();
    for (int32_t i = 0; i < shownSpriteCount; ++i) {
        const TSpriteRecord& sprite = state.sprites[shownSprites[static_cast<size_t>(i)]];
        // Lines above the sprite wrap to large values: one test for both edges.
        const uint32_t spriteLine = static_cast<uint32_t>(line - sprite.y);
        if (spriteLine >= sprite.height) continue;
        // Taller sprites run on into the following definitions. The offset wraps to 17 bits at a
        // multiple of 16, so a row's 16 bytes lie together inside sprite RAM.
        const uint32_t definition = static_cast<uint32_t>(sprite.image) * 256 + spriteLine * 16;
        const int columns = std::min(16, kLineWidth - (sprite.x + 1));
        DrawSpriteRow(spriteMemory + (definition & kSpriteAddressMask), columns,
                      row + sprite.x + 1);
    }
}
