// Line rendering: one raster line into one row of palette indices, in the planar and chunky bitmap
// modes and the three tile modes, with the per-line palette copy and the window-edge blanking.
// Sprites are drawn into their own buffer (VelkvideoSprites.cpp).
//
// Every address that the registers form is wrapped to the 19 bits of video RAM, and the window
// edges are clamped to the 512 columns of a row, so no register value reads or writes outside
// the memories.
#include "video/Velkvideo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr int32_t kRowWidth = TVELKVideo::kLineWidth;

int32_t ClampColumn(int32_t x) {
    return std::clamp(x, 0, kRowWidth);
}

// Columns 96..495, the part of a row that is ever shown.
void ClearVisible(uint8_t* row) {
    std::memset(row + TVELKVideo::kFirstVisibleColumn, 0, TVELKVideo::kVisibleColumns);
}

// Sixteen columns from `from`, as far as the row goes.
void ClearSixteen(uint8_t* row, int32_t from) {
    const int32_t start = ClampColumn(from);
    const int32_t end = ClampColumn(from + 16);
    if (end > start) std::memset(row + start, 0, static_cast<size_t>(end - start));
}

// A planar byte spread over eight pixels: pixel j (in memory order) holds bit 7 - j as its bit 0.
constexpr std::array<uint64_t, 256> MakeSpreadTable() {
    std::array<uint64_t, 256> table{};
    for (uint32_t b = 0; b < 256; ++b)
        for (uint32_t j = 0; j < 8; ++j) {
            const uint64_t bit = (b >> (7 - j)) & 1u;
            if constexpr (std::endian::native == std::endian::little)
                table[b] |= bit << (8 * j);
            else
                table[b] |= bit << (8 * (7 - j));
        }
    return table;
}
constexpr std::array<uint64_t, 256> kSpreadBits = MakeSpreadTable();

} // namespace

void TVELKVideo::RenderLine(int32_t line) {
    if (line < 0 || line >= kRenderedLines) return;
    ++pictureChanges;
    if (line >= kFirstVisibleLine)
        std::memcpy(&state.linePalette[(line - kFirstVisibleLine) * 256],
                    state.hostPalette[state.livePalette & 1].data(), sizeof state.hostPalette[0]);
    RenderSpriteLine(line);
    if (state.displayMode == 0 || state.displayMode == 1)
        RenderBitmapLine(line);
    else
        RenderTileLine(line);
    uint8_t* row = LineRowToDraw(line);
    // Outside the window: this only removes what the chunky mode placed there.
    ClearSixteen(row, state.windowRight);
    if (state.leftMask) ClearSixteen(row, state.windowLeft);
}

// Planar and chunky: the line reads from the plane addresses plus bitmapCounter, which carries
// on from line to line and steps by planeModulo at each line's end (0xFF: back to 0).
void TVELKVideo::RenderBitmapLine(int32_t line) {
    if (state.planeModulo == 0xFF) state.bitmapCounter = 0;
    uint8_t* row = LineRowToDraw(line);
    if (line < state.windowTop) {
        ClearVisible(row); // above the window the counter does not move
        return;
    }
    if (line >= state.windowBottom)
        ClearVisible(row);
    else if (state.displayMode == 0)
        RenderPlanarRow(row);
    else
        RenderChunkyRow(line);
    if (state.planeModulo == 0xFF)
        state.bitmapCounter = 0;
    else
        state.bitmapCounter =
            static_cast<int32_t>(static_cast<uint32_t>(state.bitmapCounter) + state.planeModulo);
}

// Planes base .. base + planeCount each give one bit of the index (plane base gives bit 0); every
// eight window columns consume one byte per plane, even while the picture is inhibited.
void TVELKVideo::RenderPlanarRow(uint8_t* row) {
    const int32_t xs = ClampColumn(state.windowLeft);
    const int32_t xe = std::max(xs, ClampColumn(state.windowRight));
    std::memset(row, 0, static_cast<size_t>(xs));
    std::memset(row + xe, 0, static_cast<size_t>(kRowWidth - xe));
    const uint32_t* planes = &state.planeAddress[state.addressSet ? 8 : 0];
    const int32_t planeTotal = (state.planeCount & 7) + 1;
    const uint8_t* vram = state.videoRam.data();
    uint32_t counter = static_cast<uint32_t>(state.bitmapCounter);
    for (int32_t x = xs; x < xe;) {
        if ((x & 7) == 0 && x + 8 <= xe) {
            // A whole byte of every plane.
            uint64_t pixels = 0;
            if (!state.inhibit)
                for (int32_t p = 0; p < planeTotal; ++p)
                    pixels |= kSpreadBits[vram[(planes[p] + counter) & kVideoAddressMask]] << p;
            std::memcpy(row + x, &pixels, sizeof pixels);
            ++counter;
            x += 8;
        } else {
            // A window edge off a byte boundary: one column at a time.
            uint8_t pixel = 0;
            if (!state.inhibit)
                for (int32_t p = 0; p < planeTotal; ++p) {
                    const uint8_t byte = vram[(planes[p] + counter) & kVideoAddressMask];
                    pixel |= ((byte >> (7 - (x & 7))) & 1u) << p;
                }
            row[x] = pixel;
            if ((x & 7) == 7) ++counter;
            ++x;
        }
    }
    state.bitmapCounter = static_cast<int32_t>(counter);
}

// One byte per pixel (per w pixels with extChunky), from the base plane address. Each pixel is
// stored one row down and one column right of the column it was fetched for: row L + 1, column
// x + 1 (column 511 lands in column 0 of row L + 2). RenderLine's edge clearing and the next
// line's window test tidy up what lands outside the window.
void TVELKVideo::RenderChunkyRow(int32_t line) {
    uint8_t* out = &state.lineBuffer[static_cast<size_t>(line) * kRowWidth + kRowWidth + 1];
    const int32_t xs = ClampColumn(state.windowLeft);
    const int32_t xe = std::max(xs, ClampColumn(state.windowRight));
    std::memset(out, 0, static_cast<size_t>(xs));
    std::memset(out + xe, 0, static_cast<size_t>(kRowWidth - xe));
    if (state.inhibit) {
        std::memset(out + xs, 0, static_cast<size_t>(xe - xs));
        return;
    }
    const int32_t width = state.extChunky ? std::max<int32_t>(state.chunkyPixelWidth, 1) : 1;
    const uint8_t* vram = state.videoRam.data();
    uint32_t address =
        state.planeAddress[state.addressSet ? 8 : 0] + static_cast<uint32_t>(state.bitmapCounter);
    uint32_t fetched = 0;
    const uint32_t count = static_cast<uint32_t>(xe - xs);
    if (width == 1 && (address & kVideoAddressMask) + count <= kVideoRamSize) {
        // One byte per column, not crossing the end of video RAM: a straight copy.
        std::memcpy(out + xs, vram + (address & kVideoAddressMask), count);
        state.bitmapCounter =
            static_cast<int32_t>(static_cast<uint32_t>(state.bitmapCounter) + count);
        return;
    }
    int32_t repeat = 0;
    for (int32_t x = xs; x < xe; ++x) {
        out[x] = vram[address & kVideoAddressMask];
        if (++repeat == width) {
            repeat = 0;
            ++address;
            ++fetched;
        }
    }
    state.bitmapCounter =
        static_cast<int32_t>(static_cast<uint32_t>(state.bitmapCounter) + fetched);
}

namespace {

// One playfield on one line: where its map row starts and how a map entry becomes the address
// of the tile's row of pixels. Legacy maps hold bytes (no flip bits); word maps hold the low
// bytes and, 0x800 further on, the high bytes with the flips.
struct TTileLayer {
    const uint8_t* vram;
    uint32_t mapRow;            // map entry address of map column 0
    bool wordMap;               // entry high bytes at mapRow + 0x800
    uint32_t tileMask;          // tile number bits of an entry
    uint32_t tileShift;         // bytes per tile as a shift: 256 or 64
    uint32_t rowAddress;        // bank plus the tile row's offset
    uint32_t flippedRowAddress; // the same for a vertically flipped tile
};

// A tile's row of pixels in video RAM (16 or 8 contiguous bytes: tile rows are aligned, so they
// never cross the end of video RAM) and whether it shows mirrored.
struct TTileRow {
    const uint8_t* pixels;
    bool mirrored;
};

TTileRow FetchTileRow(const TTileLayer& layer, uint32_t mapColumn) {
    constexpr uint32_t kMask = TVELKVideo::kVideoAddressMask;
    const uint32_t entryAddress = layer.mapRow + mapColumn;
    uint32_t entry = layer.vram[entryAddress & kMask];
    if (layer.wordMap) entry |= layer.vram[(entryAddress + 0x800) & kMask] << 8;
    const uint32_t rowAddress = (entry & 0x8000) ? layer.flippedRowAddress : layer.rowAddress;
    const uint32_t address = ((entry & layer.tileMask) << layer.tileShift) + rowAddress;
    return {layer.vram + (address & kMask), (entry & 0x4000) != 0};
}

uint64_t LoadEight(const uint8_t* pixels) {
    uint64_t eight;
    std::memcpy(&eight, pixels, sizeof eight);
    return eight;
}

// Eight pixels in the opposite order in memory.
constexpr uint64_t ReverseEight(uint64_t eight) {
    eight = (eight & 0x00FF00FF00FF00FFu) << 8 | (eight >> 8 & 0x00FF00FF00FF00FFu);
    eight = (eight & 0x0000FFFF0000FFFFu) << 16 | (eight >> 16 & 0x0000FFFF0000FFFFu);
    return eight << 32 | eight >> 32;
}

// Eight front pixels over eight back ones: a front pixel of colour 0 shows the back pixel.
constexpr uint64_t FrontOverBack(uint64_t front, uint64_t back) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    // Bit 7 of each byte set where the front pixel is not 0; no carry crosses a byte.
    const uint64_t opaqueTop = (((front & kLow7) + kLow7) | front) & ~kLow7;
    const uint64_t opaque = (opaqueTop >> 7) * 0xFF;
    return front | (back & ~opaque);
}

// A tile's row in the order it shows, left to right, eight pixels a word, in memory order.
template <int32_t kWidth> struct TShownRow { uint64_t eights[kWidth / 8]; };

template <int32_t kWidth> TShownRow<kWidth> ShowTileRow(const TTileRow& tile) {
    TShownRow<kWidth> shown;
    if (!tile.mirrored) {
        std::memcpy(shown.eights, tile.pixels, kWidth);
        return shown;
    }
    for (int32_t i = 0; i < kWidth / 8; ++i)
        shown.eights[i] = ReverseEight(LoadEight(tile.pixels + kWidth - 8 - 8 * i));
    return shown;
}

// Window columns xs..xe of one or two playfields of kWidth-wide tiles. The map column counter is
// shared by the playfields and moves on at the last column of every tile inside the window; the
// front playfield's colour 0 shows the back one unless the picture is inhibited.
template <int32_t kWidth>
void DrawTileColumns(uint8_t* row, int32_t xs, int32_t xe, const TTileLayer& back,
                     const TTileLayer* front, bool inhibit) {
    uint32_t mapColumn = 0;
    for (int32_t x = xs; x < xe;) {
        // The columns of one tile inside the window.
        const int32_t spanEnd = std::min(xe, (x | (kWidth - 1)) + 1);
        TShownRow<kWidth> shown = ShowTileRow<kWidth>(FetchTileRow(back, mapColumn));
        if (front) {
            const TShownRow<kWidth> frontShown =
                ShowTileRow<kWidth>(FetchTileRow(*front, mapColumn));
            for (int32_t i = 0; i < kWidth / 8; ++i)
                shown.eights[i] = inhibit ? frontShown.eights[i]
                                          : FrontOverBack(frontShown.eights[i], shown.eights[i]);
        }
        if (spanEnd - x == kWidth) {
            std::memcpy(row + x, shown.eights, kWidth);
        } else {
            uint8_t pixels[kWidth];
            std::memcpy(pixels, shown.eights, kWidth);
            std::memcpy(row + x, pixels + (x & (kWidth - 1)), static_cast<size_t>(spanEnd - x));
        }
        x = spanEnd;
        ++mapColumn; // every span but the line's last ends with a tile's last column
    }
}

} // namespace

// Tile modes: one or two playfields of tiles through byte maps (legacy: 16x16 tiles of 256 bytes
// from 0 or 0x10000, maps at pf * 0x400) or word maps with flips (from 0x70000; 16x16 tiles or
// 8x8 tiles of 64 bytes, from 0 or 0x40000).
void TVELKVideo::RenderTileLine(int32_t line) {
    uint8_t* row = LineRowToDraw(line);
    if (line < state.windowTop || line >= state.windowBottom) {
        ClearVisible(row);
        return;
    }
    const uint32_t r = static_cast<uint32_t>(line) - static_cast<uint32_t>(state.windowTop);
    const int32_t xs = ClampColumn(state.windowLeft);
    const int32_t xe = std::max(xs, ClampColumn(state.windowRight));
    std::memset(row, 0, static_cast<size_t>(xs));
    std::memset(row + xe, 0, static_cast<size_t>(kRowWidth - xe));

    const bool small = state.tileMapMode != 0 && state.tiles8x8;
    auto layer = [&](uint32_t pf) -> TTileLayer {
        const uint32_t map = state.mapSelect[pf] ? 1 : 0;
        if (state.tileMapMode == 0) {
            const uint32_t rowAddress = (state.tileBank[pf] ? 0x10000 : 0) + (r & 15) * 16;
            return {state.videoRam.data(),
                    pf * 0x400 + map * 0x200 + (r >> 4) * 32,
                    false,
                    0xFF,
                    8,
                    rowAddress,
                    rowAddress};
        }
        const uint32_t bank = state.tileBank[pf] ? 0x40000 : 0;
        if (small)
            return {state.videoRam.data(),
                    0x70000 + pf * 0x2000 + map * 0x1000 + (r >> 3) * 64,
                    true,
                    0x1FFF,
                    6,
                    bank + (r & 7) * 8,
                    bank + (7 - (r & 7)) * 8};
        return {state.videoRam.data(),
                0x70000 + pf * 0x400 + map * 0x200 + (r >> 4) * 32,
                true,
                0x3FFF,
                8,
                bank + (r & 15) * 16,
                bank + (15 - (r & 15)) * 16};
    };
    const uint32_t first = state.playfieldSwap ? 1 : 0;
    const TTileLayer back = layer(first);
    TTileLayer front{};
    const TTileLayer* frontLayer = nullptr;
    if (state.dualPlayfield) {
        front = layer(first ^ 1);
        frontLayer = &front;
    }
    if (small)
        DrawTileColumns<8>(row, xs, xe, back, frontLayer, state.inhibit);
    else
        DrawTileColumns<16>(row, xs, xe, back, frontLayer, state.inhibit);
}
