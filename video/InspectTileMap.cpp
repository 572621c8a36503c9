// The tile map viewer's picture and point lookup: every pixel is read by MapPointOf.
#include "video/InspectTileMap.h"

#include <algorithm>

namespace {

constexpr uint32_t kMask = TVELKVideo::kVideoAddressMask;
// Where the word maps lie; their high bytes follow 0x800 further on.
constexpr uint32_t kWordMapBase = 0x70000;
constexpr uint32_t kHighByteOffset = 0x800;

bool WordMaps(const TVideoState& state) {
    return state.tileMapMode != 0;
}

bool SmallTiles(const TVideoState& state) {
    return WordMaps(state) && state.tiles8x8;
}

} // namespace

TTileMapLayout TileMapLayoutOf(const TVideoState& state) {
    TTileMapLayout layout;
    layout.wordMap = WordMaps(state);
    if (SmallTiles(state)) {
        layout.tileSide = 8;
        layout.mapColumns = 64;
        layout.mapRows = 64; // 0x1000 bytes of entries
    }
    return layout;
}

const char* TileModeName(const TVideoState& state) {
    const bool dual = state.dualPlayfield;
    if (!WordMaps(state)) return dual ? "LEG DP" : "LEGACY";
    if (state.tiles8x8) return dual ? "8x8 DP" : "8x8";
    return dual ? "16x16 DP" : "16x16";
}

uint32_t MapBase(const TVideoState& state, int32_t pf) {
    const uint32_t p = static_cast<uint32_t>(pf & 1);
    const uint32_t select = state.mapSelect[p] ? 1 : 0;
    if (!WordMaps(state)) return p * 0x400 + select * 0x200;
    if (SmallTiles(state)) return kWordMapBase + p * 0x2000 + select * 0x1000;
    return kWordMapBase + p * 0x400 + select * 0x200;
}

uint32_t TileBankBase(const TVideoState& state, int32_t pf) {
    const uint32_t bank = state.tileBank[static_cast<size_t>(pf & 1)] ? 1 : 0;
    return WordMaps(state) ? kWordMapTileBanks[bank] : kLegacyTileBanks[bank];
}

int32_t BackPlayfield(const TVideoState& state) {
    return state.playfieldSwap ? 1 : 0;
}

TMapPoint MapPointOf(const TVideoState& state, int32_t pf, int32_t x, int32_t y) {
    const TTileMapLayout layout = TileMapLayoutOf(state);
    const uint32_t side = static_cast<uint32_t>(layout.tileSide);
    const uint32_t ux = static_cast<uint32_t>(x);
    const uint32_t uy = static_cast<uint32_t>(y);
    const uint8_t* vram = state.videoRam.data();
    TMapPoint point;
    point.playfield = pf & 1;
    point.entryAddress =
        (MapBase(state, pf) + (uy / side) * static_cast<uint32_t>(layout.mapColumns) + ux / side) &
        kMask;
    uint32_t entry = vram[point.entryAddress];
    if (layout.wordMap) entry |= vram[(point.entryAddress + kHighByteOffset) & kMask] << 8;
    point.entry = static_cast<uint16_t>(entry);
    point.flipY = (entry & 0x8000) != 0;
    point.flipX = (entry & 0x4000) != 0;
    point.tile = !layout.wordMap ? entry : entry & (side == 8 ? 0x1FFFu : 0x3FFFu);
    const uint32_t row = point.flipY ? side - 1 - uy % side : uy % side;
    const uint32_t column = point.flipX ? side - 1 - ux % side : ux % side;
    point.pixelAddress =
        (TileBankBase(state, pf) + point.tile * side * side + row * side + column) & kMask;
    point.index = vram[point.pixelAddress];
    return point;
}

std::optional<TMapPoint> MapPointAt(const TVideoState& state, TMapLayer layer, int32_t x,
                                    int32_t y) {
    const TTileMapLayout layout = TileMapLayoutOf(state);
    if (x < 0 || y < 0 || x >= layout.mapColumns * layout.tileSide ||
        y >= layout.mapRows * layout.tileSide)
        return std::nullopt;
    if (layer == TMapLayer::Playfield0) return MapPointOf(state, 0, x, y);
    if (layer == TMapLayer::Playfield1) return MapPointOf(state, 1, x, y);
    // As drawn: the front playfield's colour 0 shows the back one, unless inhibited.
    const int32_t back = BackPlayfield(state);
    if (!state.dualPlayfield) return MapPointOf(state, back, x, y);
    const TMapPoint front = MapPointOf(state, back ^ 1, x, y);
    if (front.index != 0 || state.inhibit) return front;
    return MapPointOf(state, back, x, y);
}

TInspectImage DrawTileMap(const TVideoState& state, TMapLayer layer, TPaletteChoice palette) {
    const TTileMapLayout layout = TileMapLayoutOf(state);
    TInspectImage image(layout.mapColumns * layout.tileSide, layout.mapRows * layout.tileSide);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            image.At(x, y) = InspectColour(state, palette, MapPointAt(state, layer, x, y)->index);
    return image;
}

TMapWindow DisplayWindowInMap(const TVideoState& state) {
    constexpr int32_t kWidth = TVELKVideo::kLineWidth;
    const int32_t xs = std::clamp(state.windowLeft, 0, kWidth);
    const int32_t xe = std::max(xs, std::clamp(state.windowRight, 0, kWidth));
    const int32_t left = std::max(xs, TVELKVideo::kFirstVisibleColumn);
    const int32_t right =
        std::min(xe, TVELKVideo::kFirstVisibleColumn + TVELKVideo::kVisibleColumns);
    const int32_t top = std::max(state.windowTop, TVELKVideo::kFirstVisibleLine);
    const int32_t bottom = std::min(state.windowBottom, TVELKVideo::kRenderedLines);
    if (right <= left || bottom <= top) return {};
    return {left - xs, top - state.windowTop, right - left, bottom - top};
}
