// The palette viewer's data, read from the video chip's state without changing it.
#include "video/InspectPalette.h"

#include <algorithm>

namespace {

// Each palette has 256 entries, and the per-line picture is 256 columns wide.
constexpr int32_t kEntries = 256;
constexpr int32_t kSwatchColumns = 16;

} // namespace

TPaletteInfo InspectPalette(const TVideoState& state) {
    TPaletteInfo info;
    info.live = state.livePalette & 1;
    info.target = state.targetPalette & 1;
    for (int32_t p = 0; p < 2; ++p)
        for (int32_t e = 0; e < kEntries; ++e) {
            // Each palette holds 512 bytes of palette RAM, two per entry with the low byte first.
            // For example, palette 1's entry 3 reads bytes 518 and 519.
            const size_t at = static_cast<size_t>(p * 512 + e * 2);
            TPaletteEntryInfo& entry = info.entries[p][e];
            entry.word =
                static_cast<uint16_t>(state.paletteRam[at] | state.paletteRam[at + 1] << 8);
            // Bits 15-12 of the word are dropped, so only the 12 colour bits count.
            entry.rgb = entry.word & 0x0FFF;
            entry.host = state.hostPalette[p][e];
        }
    return info;
}

uint16_t HostColourLevels(uint32_t host) {
    // Takes bits 23-20, 15-12 and 7-4. For example, 0xFF12AB34 gives 0x1, 0xA and 0x3, which makes
    // 0x1A3.
    return static_cast<uint16_t>((host >> 20 & 0xF) << 8 | (host >> 12 & 0xF) << 4 |
                                 (host >> 4 & 0xF));
}

TInspectImage PaletteSwatches(const TVideoState& state, int32_t palette) {
    const auto& colours = state.hostPalette[palette & 1];
    // The picture is 16 × 16 = 256 pixels wide and 256 / 16 × 16 = 256 pixels tall.
    TInspectImage image(kSwatchColumns * kSwatchSize, kEntries / kSwatchColumns * kSwatchSize);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            image.At(x, y) = colours[y / kSwatchSize * kSwatchColumns + x / kSwatchSize];
    return image;
}

TInspectImage LinePaletteImage(const TVideoState& state) {
    TInspectImage image(kEntries, TVideoState::kVisibleLines);
    // Copies the buffer whole, row by row, so it must hold 256 × kVisibleLines colours.
    image.pixels = state.linePalette;
    return image;
}

TLinePaletteEntry LinePaletteAt(const TVideoState& state, int32_t x, int32_t y) {
    // Clamping makes points off the picture read the nearest edge entry instead of reading outside
    // the buffer.
    x = std::clamp(x, 0, kEntries - 1);
    y = std::clamp(y, 0, TVideoState::kVisibleLines - 1);
    TLinePaletteEntry at;
    at.line = TVELKVideo::kFirstVisibleLine + y;
    at.entry = x;
    at.host = state.linePalette[static_cast<size_t>(y) * kEntries + x];
    at.rgb = HostColourLevels(at.host);
    return at;
}
