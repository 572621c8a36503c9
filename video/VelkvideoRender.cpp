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
    if (line >= kFirstVisibleLine)
        std::memcpy(&linePalette[(line - kFirstVisibleLine) * 256], hostPalette[livePalette & 1],
                    sizeof hostPalette[0]);
    RenderSpriteLine(line);
    if (displayMode == 0 || displayMode == 1)
        RenderBitmapLine(line);
    else
        RenderTileLine(line);
    uint8_t* row = LineRow(line);
    // Outside the window: this only removes what the chunky mode placed there.
    ClearSixteen(row, windowRight);
    if (leftMask) ClearSixteen(row, windowLeft);
}

// Planar and chunky: the line reads from the plane addresses plus bitmapCounter, which carries
// on from line to line and steps by planeModulo at each line's end (0xFF: back to 0).
void TVELKVideo::RenderBitmapLine(int32_t line) {
    if (planeModulo == 0xFF) bitmapCounter = 0;
    uint8_t* row = LineRow(line);
    if (line < windowTop) {
        ClearVisible(row); // above the window the counter does not move
        return;
    }
    if (line >= windowBottom)
        ClearVisible(row);
    else if (displayMode == 0)
        RenderPlanarRow(row);
    else
        RenderChunkyRow(line);
    if (planeModulo == 0xFF)
        bitmapCounter = 0;
    else
        bitmapCounter = static_cast<int32_t>(static_cast<uint32_t>(bitmapCounter) + planeModulo);
}

// Planes base .. base + planeCount each give one bit of the index (plane base gives bit 0); every
// eight window columns consume one byte per plane, even while the picture is inhibited.
void TVELKVideo::RenderPlanarRow(uint8_t* row) {
    const int32_t xs = ClampColumn(windowLeft);
    const int32_t xe = std::max(xs, ClampColumn(windowRight));
    std::memset(row, 0, static_cast<size_t>(xs));
    std::memset(row + xe, 0, static_cast<size_t>(kRowWidth - xe));
    const uint32_t* planes = &planeAddress[addressSet ? 8 : 0];
    const int32_t planeTotal = (planeCount & 7) + 1;
    const uint8_t* vram = videoRam.data();
    uint32_t counter = static_cast<uint32_t>(bitmapCounter);
    for (int32_t x = xs; x < xe;) {
        if ((x & 7) == 0 && x + 8 <= xe) {
            // A whole byte of every plane.
            uint64_t pixels = 0;
            if (!inhibit)
                for (int32_t p = 0; p < planeTotal; ++p)
                    pixels |= kSpreadBits[vram[(planes[p] + counter) & kVideoAddressMask]] << p;
            std::memcpy(row + x, &pixels, sizeof pixels);
            ++counter;
            x += 8;
        } else {
            // A window edge off a byte boundary: one column at a time.
            uint8_t pixel = 0;
            if (!inhibit)
                for (int32_t p = 0; p < planeTotal; ++p) {
                    const uint8_t byte = vram[(planes[p] + counter) & kVideoAddressMask];
                    pixel |= ((byte >> (7 - (x & 7))) & 1u) << p;
                }
            row[x] = pixel;
            if ((x & 7) == 7) ++counter;
            ++x;
        }
    }
    bitmapCounter = static_cast<int32_t>(counter);
}

// One byte per pixel (per w pixels with extChunky), from the base plane address. Each pixel is
// stored one row down and one column right of the column it was fetched for: row L + 1, column
// x + 1 (column 511 lands in column 0 of row L + 2). RenderLine's edge clearing and the next
// line's window test tidy up what lands outside the window.
void TVELKVideo::RenderChunkyRow(int32_t line) {
    uint8_t* out = &lineBuffer[static_cast<size_t>(line) * kRowWidth + kRowWidth + 1];
    const int32_t xs = ClampColumn(windowLeft);
    const int32_t xe = std::max(xs, ClampColumn(windowRight));
    std::memset(out, 0, static_cast<size_t>(xs));
    std::memset(out + xe, 0, static_cast<size_t>(kRowWidth - xe));
    if (inhibit) {
        std::memset(out + xs, 0, static_cast<size_t>(xe - xs));
        return;
    }
    const int32_t width = extChunky ? std::max<int32_t>(chunkyPixelWidth, 1) : 1;
    const uint8_t* vram = videoRam.data();
    uint32_t address = planeAddress[addressSet ? 8 : 0] + static_cast<uint32_t>(bitmapCounter);
    uint32_t fetched = 0;
    const uint32_t count = static_cast<uint32_t>(xe - xs);
    if (width == 1 && (address & kVideoAddressMask) + count <= kVideoRamSize) {
        // One byte per column, not crossing the end of video RAM: a straight copy.
        std::memcpy(out + xs, vram + (address & kVideoAddressMask), count);
        bitmapCounter = static_cast<int32_t>(static_cast<uint32_t>(bitmapCounter) + count);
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
    bitmapCounter = static_cast<int32_t>(static_cast<uint32_t>(bitmapCounter) + fetched);
}

namespace {

// One playfield's tile on the current line: its row of pixels in video RAM (16 or 8 contiguous
// bytes, never crossing the end of video RAM since tile rows are aligned) and the column flip.
struct TTileRow {
    const uint8_t* pixels;
    uint32_t flipMask; // column = tx ^ flipMask
};

} // namespace

// Tile modes: one or two playfields of tiles through byte maps (legacy) or word maps with flips
// (16x16 and 8x8). The map column counter is shared by the playfields and moves on at the last
// column of every tile inside the window; the second playfield drawn is in front, its colour 0
// transparent unless the picture is inhibited.
void TVELKVideo::RenderTileLine(int32_t line) {
    uint8_t* row = LineRow(line);
    if (line < windowTop || line >= windowBottom) {
        ClearVisible(row);
        return;
    }
    const uint32_t r = static_cast<uint32_t>(line) - static_cast<uint32_t>(windowTop);
    const int32_t xs = ClampColumn(windowLeft);
    const int32_t xe = std::max(xs, ClampColumn(windowRight));
    std::memset(row, 0, static_cast<size_t>(xs));
    std::memset(row + xe, 0, static_cast<size_t>(kRowWidth - xe));

    const bool small = tileMapMode != 0 && tiles8x8;
    const int32_t tileWidth = small ? 8 : 16;
    const int32_t playfields = dualPlayfield ? 2 : 1;
    const uint32_t first = playfieldSwap ? 1 : 0;
    const uint8_t* vram = videoRam.data();

    auto fetchTileRow = [&](uint32_t pf, uint32_t mapColumn) -> TTileRow {
        if (tileMapMode == 0) {
            // Legacy: byte maps at pf * 0x400, tiles of 256 bytes, no flips.
            const uint32_t entryAddress =
                pf * 0x400 + (mapSelect[pf] ? 0x200 : 0) + (r >> 4) * 32 + mapColumn;
            const uint32_t tile = vram[entryAddress & kVideoAddressMask];
            const uint32_t base = tileBank[pf] ? 0x10000 : 0;
            return {vram + ((base + tile * 256 + (r & 15) * 16) & kVideoAddressMask), 0};
        }
        // Word maps from 0x70000: low bytes, and the high bytes 0x800 further on.
        const uint32_t entryAddress =
            small ? 0x70000 + pf * 0x2000 + (mapSelect[pf] ? 0x1000 : 0) + (r >> 3) * 64 + mapColumn
                  : 0x70000 + pf * 0x400 + (mapSelect[pf] ? 0x200 : 0) + (r >> 4) * 32 + mapColumn;
        const uint32_t entry = vram[entryAddress & kVideoAddressMask] |
                               vram[(entryAddress + 0x800) & kVideoAddressMask] << 8;
        const uint32_t last = static_cast<uint32_t>(tileWidth - 1);
        const uint32_t ty = r & last;
        const uint32_t tileRow = (entry & 0x8000) ? last - ty : ty;
        const uint32_t flipMask = (entry & 0x4000) ? last : 0;
        const uint32_t base = tileBank[pf] ? 0x40000 : 0;
        const uint32_t offset =
            small ? (entry & 0x1FFF) * 64 + tileRow * 8 : (entry & 0x3FFF) * 256 + tileRow * 16;
        return {vram + ((base + offset) & kVideoAddressMask), flipMask};
    };

    uint32_t mapColumn = 0;
    for (int32_t x = xs; x < xe;) {
        // The columns of one tile inside the window.
        const int32_t spanEnd = std::min(xe, (x | (tileWidth - 1)) + 1);
        const TTileRow back = fetchTileRow(first, mapColumn);
        if (playfields == 1) {
            for (; x < spanEnd; ++x) {
                const uint32_t tx = static_cast<uint32_t>(x & (tileWidth - 1));
                row[x] = back.pixels[tx ^ back.flipMask];
            }
        } else {
            const TTileRow front = fetchTileRow(first ^ 1, mapColumn);
            for (; x < spanEnd; ++x) {
                const uint32_t tx = static_cast<uint32_t>(x & (tileWidth - 1));
                const uint8_t frontPixel = front.pixels[tx ^ front.flipMask];
                row[x] =
                    (frontPixel != 0 || inhibit) ? frontPixel : back.pixels[tx ^ back.flipMask];
            }
        }
        ++mapColumn; // every span but the line's last ends with a tile's last column
    }
}
