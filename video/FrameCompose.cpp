// Frame composition and the stretch to the screen.
#include "video/FrameCompose.h"

#include <array>

uint32_t PresentedFrameCount = 0;

void ComposeFrame(const TVELKVideo& video, uint32_t* frame) {
    constexpr int32_t left = TVELKVideo::kFirstVisibleColumn;
    for (int32_t row = 0; row < kFrameHeight; ++row) {
        const int32_t line = TVELKVideo::kFirstVisibleLine + row;
        const uint32_t* palette = video.LinePaletteRow(row);
        const uint8_t* playfield = video.LineRow(line) + left;
        uint32_t* out = frame + row * kFrameWidth;
        if (video.spritesEnabled) {
            const uint16_t* sprite = video.SpriteRow(line) + left;
            for (int32_t x = 0; x < kFrameWidth; ++x)
                out[x] = palette[sprite[x] ? (sprite[x] & 0xFF) : playfield[x]];
        } else {
            for (int32_t x = 0; x < kFrameWidth; ++x)
                out[x] = palette[playfield[x]];
        }
    }
}

namespace {

// Source column of each screen column: x * 400 / 600.
constexpr std::array<uint16_t, kScreenWidth> MakeColumnMap() {
    std::array<uint16_t, kScreenWidth> map{};
    for (int32_t x = 0; x < kScreenWidth; ++x)
        map[x] = static_cast<uint16_t>(x * kFrameWidth / kScreenWidth);
    return map;
}
constexpr std::array<uint16_t, kScreenWidth> kColumnMap = MakeColumnMap();

} // namespace

void StretchFrame(const uint32_t* frame, uint32_t* out) {
    for (int32_t y = 0; y < kScreenHeight; ++y) {
        const uint32_t* source = frame + (y * kFrameHeight / kScreenHeight) * kFrameWidth;
        uint32_t* target = out + y * kScreenWidth;
        for (int32_t x = 0; x < kScreenWidth; ++x)
            target[x] = source[kColumnMap[x]];
    }
}
