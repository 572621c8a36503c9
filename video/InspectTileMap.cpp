// The tile map viewer's picture and point lookup: every pixel is read by MapPointOf.
#include "video/InspectTileMap.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t kMask = TVELKVideo::kVideoAddressMask;
// Where the word maps lie; their high bytes follow 0x800 further on.
constexpr uint32_t kWordMapBase = 0x70000;
// In word maps, an entry's high byte lies this far past its low byte.
constexpr uint32_t kHighByteOffset = 0x800;

bool WordMaps(const TVideoState& state) {
    // Any nonzero tile map mode means 16-bit entries; mode 0 is the legacy byte map.
    return state.tileMapMode != 0;
}

bool SmallTiles(const TVideoState& state) {
    // tiles8x8 counts only with word maps, so legacy maps always use 16 × 16 tiles.
    return WordMaps(state) && state.tiles8x8;
}

} // namespace

TTileMapLayout TileMapLayoutOf(const TVideoState& state) {
    TTileMapLayout layout;
    layout.wordMap = WordMaps(state);
    // The defaults (16-pixel tiles, 32 × 16 entries) serve both legacy and 16 × 16 word maps; only
    // 8 × 8 tiles change the layout.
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
    // Legacy maps start at 0, with playfield 1 0x400 on and the second buffer 0x200 on. Playfield
    // 1 with its select set starts at 0x600.
    if (!WordMaps(state)) return p * 0x400 + select * 0x200;
    // 8 × 8 maps are 0x1000 bytes each, spaced 0x2000 per playfield. Playfield 1 with its select
    // set starts at 0x70000 + 0x2000 + 0x1000 = 0x73000.
    if (SmallTiles(state)) return kWordMapBase + p * 0x2000 + select * 0x1000;
    // 16 × 16 word maps use the legacy spacing but start at kWordMapBase.
    return kWordMapBase + p * 0x400 + select * 0x200;
}

uint32_t TileBankBase(const TVideoState& state, int32_t pf) {
    const uint32_t bank = state.tileBank[static_cast<size_t>(pf & 1)] ? 1 : 0;
    // Each playfield's bank flag picks one of two bases, from the word-map table or the legacy
    // table according to the mode.
    return WordMaps(state) ? kWordMapTileBanks[bank] : kLegacyTileBanks[bank];
}

int32_t BackPlayfield(const TVideoState& state) {
    // With playfield swap, playfield 1 is drawn behind; otherwise playfield 0 is.
    return state.playfieldSwap ? 1 : 0;
}

namespace {

// One map cell of a playfield: its entry, and where its tile's pixels lie and how they turn.
struct TMapCell {
    uint32_t entryAddress;
    uint32_t entry;
    uint32_t tile;
    bool flipX;
    bool flipY;
    // Not masked here; CellPixelAddress masks each pixel address.
    uint32_t tileAddress; // the tile's first byte, before wrapping
};

TMapCell CellOf(const TVideoState& state, const TTileMapLayout& layout, int32_t pf, uint32_t mapRow,
                uint32_t mapColumn) {
    const uint32_t side = static_cast<uint32_t>(layout.tileSide);
    const uint8_t* vram = state.videoRam.data();
    TMapCell cell;
    cell.entryAddress =
        (MapBase(state, pf) + mapRow * static_cast<uint32_t>(layout.mapColumns) + mapColumn) &
        kMask;
    cell.entry = vram[cell.entryAddress];
    // Only word maps read a high byte, so a legacy entry stays 0..255, and its flip bits and tile
    // number come from that byte alone.
    if (layout.wordMap) cell.entry |= vram[(cell.entryAddress + kHighByteOffset) & kMask] << 8;
    // Bit 15 flips the tile vertically and bit 14 flips it horizontally.
    cell.flipY = (cell.entry & 0x8000) != 0;
    cell.flipX = (cell.entry & 0x4000) != 0;
    // 8 × 8 tiles take 13 bits and 16 × 16 tiles take 14. Entry 0xC005 is tile 5 flipped both
    // ways.
    cell.tile = !layout.wordMap ? cell.entry : cell.entry & (side == 8 ? 0x1FFFu : 0x3FFFu);
    // A tile holds side × side bytes, one per pixel, so 16 × 16 tile 5 starts 1280 bytes into the
    // bank.
    cell.tileAddress = TileBankBase(state, pf) + cell.tile * side * side;
    return cell;
}

// The address of the pixel that shows at (tx, ty) within the cell.
uint32_t CellPixelAddress(const TMapCell& cell, uint32_t side, uint32_t tx, uint32_t ty) {
    // A flip reverses the row or column within the tile. Row 0 of a vertically flipped 16 × 16
    // tile reads its row 15.
    const uint32_t row = cell.flipY ? side - 1 - ty : ty;
    const uint32_t column = cell.flipX ? side - 1 - tx : tx;
    return (cell.tileAddress + row * side + column) & kMask;
}

// Two playfields as drawn: the front one's colour 0 shows the back one, unless inhibited.
bool FrontShows(const TVideoState& state, uint8_t frontIndex) {
    // Inhibit makes the front playfield's colour 0 opaque as well.
    return frontIndex != 0 || state.inhibit;
}

// The playfields a layer draws: back, and front (-1 for none).
void LayerPlayfields(const TVideoState& state, TMapLayer layer, int32_t& back, int32_t& front) {
    front = -1;
    if (layer == TMapLayer::Playfield0) {
        back = 0;
    } else if (layer == TMapLayer::Playfield1) {
        back = 1;
    } else {
        back = BackPlayfield(state);
        // Only dual playfield mode adds a front, which is the other playfield from the back one.
        if (state.dualPlayfield) front = back ^ 1;
    }
}

} // namespace

TMapPoint MapPointOf(const TVideoState& state, int32_t pf, int32_t x, int32_t y) {
    const TTileMapLayout layout = TileMapLayoutOf(state);
    const uint32_t side = static_cast<uint32_t>(layout.tileSide);
    // The values are unsigned, so a negative coordinate would wrap to a huge cell; callers check
    // bounds first, as MapPointAt does.
    const uint32_t ux = static_cast<uint32_t>(x);
    const uint32_t uy = static_cast<uint32_t>(y);
    const TMapCell cell = CellOf(state, layout, pf, uy / side, ux / side);
    TMapPoint point;
    point.playfield = pf & 1;
    point.entryAddress = cell.entryAddress;
    point.entry = static_cast<uint16_t>(cell.entry);
    point.tile = cell.tile;
    point.flipX = cell.flipX;
    point.flipY = cell.flipY;
    point.pixelAddress = CellPixelAddress(cell, side, ux % side, uy % side);
    point.index = state.videoRam[point.pixelAddress];
    return point;
}

std::optional<TMapPoint> MapPointAt(const TVideoState& state, TMapLayer layer, int32_t x,
                                    int32_t y) {
    const TTileMapLayout layout = TileMapLayoutOf(state);
    // Points outside the whole map picture give no result, which keeps MapPointOf from reading
    // wrapped cells.
    if (x < 0 || y < 0 || x >= layout.mapColumns * layout.tileSide ||
        y >= layout.mapRows * layout.tileSide)
        return std::nullopt;
    int32_t back = 0;
    int32_t front = -1;
    LayerPlayfields(state, layer, back, front);
    if (front >= 0) {
        const TMapPoint frontPoint = MapPointOf(state, front, x, y);
        // Where the front pixel is transparent, the lookup falls through to the back playfield at
        // the same point.
        if (FrontShows(state, frontPoint.index)) return frontPoint;
    }
    return MapPointOf(state, back, x, y);
}

// Cell by cell: each map entry is read once per playfield.
TInspectImage DrawTileMap(const TVideoState& state, TMapLayer layer, TPaletteChoice palette) {
    const TTileMapLayout layout = TileMapLayoutOf(state);
    const uint32_t side = static_cast<uint32_t>(layout.tileSide);
    const uint8_t* vram = state.videoRam.data();
    // The palette is a reference into the state, resolved once for the whole picture.
    const std::array<uint32_t, 256>& colours = InspectPalette(state, palette);
    int32_t back = 0;
    int32_t front = -1;
    LayerPlayfields(state, layer, back, front);
    TInspectImage image(layout.mapColumns * layout.tileSide, layout.mapRows * layout.tileSide);
    for (uint32_t mapRow = 0; mapRow < static_cast<uint32_t>(layout.mapRows); ++mapRow)
        for (uint32_t mapColumn = 0; mapColumn < static_cast<uint32_t>(layout.mapColumns);
             ++mapColumn) {
            const TMapCell backCell = CellOf(state, layout, back, mapRow, mapColumn);
            // Without a front playfield the copy of the back cell is never read; each entry is
            // read once per playfield drawn.
            const TMapCell frontCell =
                front >= 0 ? CellOf(state, layout, front, mapRow, mapColumn) : backCell;
            for (uint32_t ty = 0; ty < side; ++ty)
                for (uint32_t tx = 0; tx < side; ++tx) {
                    // The back pixel is the default, replaced only when the front pixel shows.
                    uint8_t index = vram[CellPixelAddress(backCell, side, tx, ty)];
                    if (front >= 0) {
                        const uint8_t frontIndex = vram[CellPixelAddress(frontCell, side, tx, ty)];
                        if (FrontShows(state, frontIndex)) index = frontIndex;
                    }
                    image.At(static_cast<int32_t>(mapColumn * side + tx),
                             static_cast<int32_t>(mapRow * side + ty)) = colours[index];
                }
        }
    return image;
}

TMapWindow DisplayWindowInMap(const TVideoState& state) {
    constexpr int32_t kWidth = TVELKVideo::kLineWidth;
    // The window's horizontal edges are clamped to the line, and its right edge is kept no less
    // than its left edge.
    const int32_t xs = std::clamp(state.windowLeft, 0, kWidth);
    const int32_t xe = std::max(xs, std::clamp(state.windowRight, 0, kWidth));
    // The window is cut to the columns and lines that are shown.
    const int32_t left = std::max(xs, TVELKVideo::kFirstVisibleColumn);
    const int32_t right =
        std::min(xe, TVELKVideo::kFirstVisibleColumn + TVELKVideo::kVisibleColumns);
    const int32_t top = std::max(state.windowTop, TVELKVideo::kFirstVisibleLine);
    const int32_t bottom = std::min(state.windowBottom, TVELKVideo::kRenderedLines);
    if (right <= left || bottom <= top) return {};
    // The result is converted to picture coordinates, measured from the window's own left edge and
    // top line.
    return {left - xs, top - state.windowTop, right - left, bottom - top};
}
