// Frame composition and the stretch to the screen.
#include "video/FrameCompose.h"

#include <cstddef>
#include <cstring>

uint32_t PresentedFrameCount = 0;

void ComposeFrame(const TVELKVideo& video, uint32_t* frame) {
    constexpr int32_t left = TVELKVideo::kFirstVisibleColumn;
    for (int32_t row = 0; row < kFrameHeight; ++row) {
        const int32_t line = TVELKVideo::kFirstVisibleLine + row;
        const uint32_t* palette = video.LinePaletteRow(row);
        const uint8_t* playfield = video.LineRow(line) + left;
        uint32_t* out = frame + row * kFrameWidth;
        if (video.State().spritesEnabled) {
            const uint16_t* sprite = video.SpriteRow(line) + left;
            for (int32_t x = 0; x < kFrameWidth; ++x)
                out[x] = palette[sprite[x] ? (sprite[x] & 0xFF) : playfield[x]];
        } else {
            for (int32_t x = 0; x < kFrameWidth; ++x)
                out[x] = palette[playfield[x]];
        }
    }
}

// Every two source columns become three screen columns (x * 400 / 600: a a b), and a screen row
// that falls in the same source row as the one above is a copy of it.
void StretchFrame(const uint32_t* frame, uint32_t* out, int32_t outStride) {
    static_assert(kScreenWidth * 2 == kFrameWidth * 3);
    int32_t previousSourceRow = -1;
    for (int32_t y = 0; y < kScreenHeight; ++y) {
        const int32_t sourceRow = y * kFrameHeight / kScreenHeight;
        uint32_t* target = out + static_cast<ptrdiff_t>(y) * outStride;
        if (sourceRow == previousSourceRow) {
            std::memcpy(target, target - outStride, kScreenWidth * sizeof *target);
            continue;
        }
        previousSourceRow = sourceRow;
        const uint32_t* source = frame + sourceRow * kFrameWidth;
        for (int32_t pair = 0; pair < kFrameWidth / 2; ++pair) {
            const uint32_t left = source[2 * pair];
            target[3 * pair] = left;
            target[3 * pair + 1] = left;
            target[3 * pair + 2] = source[2 * pair + 1];
        }
    }
}
