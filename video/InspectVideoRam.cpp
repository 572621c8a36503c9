// The video memory viewer's pictures and point lookup: every pixel is read by ReadPoint.
#include "video/InspectVideoRam.h"

#include <algorithm>

namespace {

constexpr uint32_t kMask = TVELKVideo::kVideoAddressMask;
// Colours for set and clear bits in the bit-plane view, which ignores the palette.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

bool IsTileLayout(TVramLayout layout) {
    return layout == TVramLayout::Tiles8 || layout == TVramLayout::Tiles16;
}

int32_t TileSide(TVramLayout layout) {
    // Any layout other than Tiles16 gives 8; the callers ask this only for tile layouts.
    return layout == TVramLayout::Tiles16 ? 16 : 8;
}

// Picture pixels per unit of width (a tile, or a byte) and per row.
int32_t PixelsPerWidthUnit(TVramLayout layout) {
    if (IsTileLayout(layout)) return TileSide(layout);
    // Chunky shows one byte per pixel; the bit-plane and chip-plane views show eight pixels per
    // byte.
    return layout == TVramLayout::Chunky ? 1 : 8;
}
int32_t PixelsPerRow(TVramLayout layout) {
    return IsTileLayout(layout) ? TileSide(layout) : 1;
}

// One pixel of a fitted view; (x, y) lies inside its picture.
TVramPoint ReadPoint(const TVideoState& state, const TVramView& view, int32_t x, int32_t y) {
    const uint8_t* vram = state.videoRam.data();
    const uint32_t width = static_cast<uint32_t>(view.width);
    const uint32_t ux = static_cast<uint32_t>(x);
    const uint32_t uy = static_cast<uint32_t>(y);
    TVramPoint point;
    switch (view.layout) {
    case TVramLayout::Tiles8:
    case TVramLayout::Tiles16: {
        const uint32_t side = static_cast<uint32_t>(TileSide(view.layout));
        const uint32_t tileBytes = VramTileBytes(view.layout);
        // Tiles run row by row, width tiles to a row. In Tiles8 with width 4, point (19, 9) lies
        // in tile 1 × 4 + 2 = 6.
        const uint32_t tileIndex = (uy / side) * width + ux / side;
        point.tileAddress = (view.start + tileIndex * tileBytes) & kMask;
        // The number is counted from tileBase with wrapping, so a tile below the base gets a large
        // number instead of a negative one.
        point.tile = ((point.tileAddress - view.tileBase) & kMask) / tileBytes;
        point.tileX = static_cast<int32_t>(ux % side);
        point.tileY = static_cast<int32_t>(uy % side);
        // Each tile stores its rows one after another, side bytes per row.
        point.address = (point.tileAddress + (uy % side) * side + ux % side) & kMask;
        point.value = vram[point.address];
        point.index = point.value;
        break;
    }
    case TVramLayout::Chunky:
        // One byte per pixel, with width bytes to a row.
        point.address = (view.start + uy * width + ux) & kMask;
        point.value = vram[point.address];
        point.index = point.value;
        break;
    case TVramLayout::BitPlane:
        point.address = (view.start + uy * width + ux / 8) & kMask;
        point.value = vram[point.address];
        // Bit 7 is the leftmost of a byte's eight pixels.
        point.index = static_cast<uint8_t>((point.value >> (7 - ux % 8)) & 1u);
        break;
    case TVramLayout::ChipPlanes: {
        // The planes the planar mode reads, plane base giving bit 0 of the index.
        const uint32_t* planes = &state.planeAddress[state.addressSet ? 8 : 0];
        // The low three bits give 1 to 8 planes.
        const int32_t planeTotal = (state.planeCount & 7) + 1;
        const uint32_t offset = view.start + uy * width + ux / 8;
        // Plane p supplies bit p of the index. The reported address and value are plane 0's.
        for (int32_t p = 0; p < planeTotal; ++p) {
            const uint32_t address = (planes[p] + offset) & kMask;
            const uint8_t byte = vram[address];
            if (p == 0) {
                point.address = address;
                point.value = byte;
            }
            point.index |= static_cast<uint8_t>(((byte >> (7 - ux % 8)) & 1u) << p);
        }
        break;
    }
    }
    return point;
}

uint32_t PointColour(const TVideoState& state, const TVramView& view, const TVramPoint& point) {
    // Bit-plane pixels are plain black or white, whatever the palette choice.
    if (view.layout == TVramLayout::BitPlane) return point.index ? kWhite : kBlack;
    return InspectColour(state, view.palette, point.index);
}

} // namespace

uint32_t VramTileBytes(TVramLayout layout) {
    // Non-tile layouts have no tile size and give 0.
    if (!IsTileLayout(layout)) return 0;
    const uint32_t side = static_cast<uint32_t>(TileSide(layout));
    return side * side;
}

TVramView FittedVramView(const TVramView& view) {
    TVramView fitted = view;
    fitted.start &= kMask;
    fitted.tileBase &= kMask;
    // The width is counted in units, so it is limited to the largest picture side divided by
    // pixels per unit, and is at least 1.
    fitted.width = std::clamp(view.width, 1, kMaxVramPictureSide / PixelsPerWidthUnit(view.layout));
    fitted.rows = std::clamp(view.rows, 1, kMaxVramPictureSide / PixelsPerRow(view.layout));
    return fitted;
}

uint32_t VramRowBytes(const TVramView& view) {
    const TVramView fitted = FittedVramView(view);
    const uint32_t width = static_cast<uint32_t>(fitted.width);
    // Tile layouts advance one row of tiles per picture row; other layouts advance width bytes.
    if (IsTileLayout(fitted.layout)) return width * VramTileBytes(fitted.layout);
    return width;
}

const std::array<uint32_t, 256>& InspectPalette(const TVideoState& state, TPaletteChoice palette) {
    // The live palette is the default; an explicit choice of palette 0 or 1 overrides it.
    uint32_t which = state.livePalette & 1u;
    if (palette == TPaletteChoice::Palette0) which = 0;
    if (palette == TPaletteChoice::Palette1) which = 1;
    return state.hostPalette[which];
}

uint32_t InspectColour(const TVideoState& state, TPaletteChoice palette, uint8_t index) {
    return InspectPalette(state, palette)[index];
}

TInspectImage DrawVideoRam(const TVideoState& state, const TVramView& view) {
    const TVramView fitted = FittedVramView(view);
    TInspectImage image(fitted.width * PixelsPerWidthUnit(fitted.layout),
                        fitted.rows * PixelsPerRow(fitted.layout));
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            image.At(x, y) = PointColour(state, fitted, ReadPoint(state, fitted, x, y));
    return image;
}

std::optional<TVramPoint> VideoRamPointAt(const TVideoState& state, const TVramView& view,
                                          int32_t x, int32_t y) {
    const TVramView fitted = FittedVramView(view);
    // The bounds are the fitted picture's, so points outside what is drawn give no result.
    if (x < 0 || y < 0 || x >= fitted.width * PixelsPerWidthUnit(fitted.layout) ||
        y >= fitted.rows * PixelsPerRow(fitted.layout))
        return std::nullopt;
    return ReadPoint(state, fitted, x, y);
}
