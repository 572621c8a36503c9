// The sprite viewer's data, read from the video chip's state without changing it.
#include "video/InspectSprites.h"

#include "video/FrameCompose.h"

#include <algorithm>

namespace {

// A definition is 16 × 16 bytes, one byte per pixel, so kDefinitionBytes is kSpriteWidth squared.
constexpr int32_t kSpriteWidth = 16;
constexpr int32_t kDefinitionBytes = 256;

// How a height byte is read, by bits 5-4 of vreg_sprctrl: the bits that count, and the height
// when they are all 0.
constexpr uint8_t kHeightBits[4] = {0xF0, 0x70, 0xB0, 0x30};
// Indexed by the height mode, like kHeightBits. Both are only copied into TSpriteSettings; nothing
// here applies them to a record's height.
constexpr uint8_t kHeightIfZero[4] = {240, 240, 64, 64};

// A sprite's rectangle on the frame before clipping.
TSpriteOutline SpriteArea(const TSpriteRecord& sprite) {
    // Frame coordinates are relative to the first visible column and line, after the +1 column
    // shift. A sprite whose x equals kFirstVisibleColumn - 1 starts at frame column 0.
    return {sprite.x + 1 - TVELKVideo::kFirstVisibleColumn,
            sprite.y - TVELKVideo::kFirstVisibleLine, kSpriteWidth, sprite.height};
}

void PlotIfInside(TInspectImage& image, int32_t x, int32_t y, uint32_t colour) {
    // Outline edges may lie partly off the frame, so every pixel is checked before it is written.
    if (image.Contains(x, y)) image.At(x, y) = colour;
}

// The border of the rectangle, where it lies on the picture.
void DrawRectangle(TInspectImage& image, const TSpriteOutline& area, uint32_t colour) {
    // A sprite with height 0 has an empty area and draws no outline.
    if (area.Empty()) return;
    // The right and bottom edges are inclusive. For a 16 × 8 area at (10, 5), right is 25 and
    // bottom is 12.
    const int32_t right = area.left + area.width - 1;
    const int32_t bottom = area.top + area.height - 1;
    for (int32_t x = area.left; x <= right; ++x) {
        PlotIfInside(image, x, area.top, colour);
        PlotIfInside(image, x, bottom, colour);
    }
    for (int32_t y = area.top; y <= bottom; ++y) {
        PlotIfInside(image, area.left, y, colour);
        PlotIfInside(image, right, y, colour);
    }
}

// Copies a picture into a larger one with its top-left corner at (left, top).
void Paste(TInspectImage& into, const TInspectImage& picture, int32_t left, int32_t top) {
    // No clipping is done here: the caller must size the target so the whole picture fits, as
    // SpriteSheet does.
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            into.At(left + x, top + y) = picture.At(x, y);
}

} // namespace

TSpriteSettings InspectSpriteSettings(const TVideoState& state) {
    TSpriteSettings settings;
    settings.enabled = state.spritesEnabled;
    settings.bankMode = state.spriteBankMode;
    settings.upperBank = state.spriteUpperBank;
    settings.control = state.spriteControl;
    // For example, control 0x20 gives mode 2, which selects bits 0xB0 with a zero height meaning
    // 64.
    settings.heightMode = (state.spriteControl >> 4) & 3;
    settings.heightBits = kHeightBits[settings.heightMode];
    settings.heightIfZero = kHeightIfZero[settings.heightMode];
    settings.spritePage = state.spritePage;
    // In bank mode the chip draws 0..62, or 64..127 with the upper bank; otherwise all 128.
    settings.firstDrawn = state.spriteBankMode && state.spriteUpperBank ? 64 : 0;
    // In lower-bank mode the set ends at 62, so sprite 63 is never drawn; without bank mode the
    // set runs to the last sprite.
    settings.lastDrawn =
        state.spriteBankMode && !state.spriteUpperBank ? 62 : TVideoState::kSpriteCount - 1;
    return settings;
}

std::array<TSpriteInfo, TVideoState::kSpriteCount> InspectSprites(const TVideoState& state) {
    const TSpriteSettings settings = InspectSpriteSettings(state);
    std::array<TSpriteInfo, TVideoState::kSpriteCount> sprites;
    for (int32_t n = 0; n < TVideoState::kSpriteCount; ++n) {
        TSpriteInfo& info = sprites[n];
        info.number = n;
        info.record = state.sprites[n];
        // The address is not wrapped here; SpriteImage masks each read into sprite RAM.
        info.address = static_cast<uint32_t>(info.record.image) * kDefinitionBytes;
        info.inDrawnSet = n >= settings.firstDrawn && n <= settings.lastDrawn;
        info.drawn = info.inDrawnSet && settings.enabled;
        // Only sprites 63 and 127 are locked, and only in bank mode.
        info.writeLocked = settings.bankMode && (n == 63 || n == 127);
    }
    return sprites;
}

uint32_t TransparentColour(int32_t x, int32_t y) {
    // Squares alternate by the parity of x / 4 + y / 4. Point (0, 0) is dark, while (5, 2) gives 1
    // + 0 = 1 and is light.
    return ((x / 4 + y / 4) & 1) ? kTransparentLight : kTransparentDark;
}

TInspectImage SpriteImage(const TVideoState& state, int32_t n) {
    const TSpriteRecord& sprite = state.sprites[n];
    const auto& palette = state.hostPalette[state.livePalette & 1];
    TInspectImage image(kSpriteWidth, sprite.height);
    const uint32_t first = static_cast<uint32_t>(sprite.image) * kDefinitionBytes;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < kSpriteWidth; ++x) {
            const uint32_t offset = first + static_cast<uint32_t>(y * kSpriteWidth + x);
            // Masking wraps reads past the end of sprite RAM back to its start. Pixel value 0 is
            // transparent and shows the checker; other values go through the live palette.
            const uint8_t pixel = state.spriteRam[offset & TVELKVideo::kSpriteAddressMask];
            image.At(x, y) = pixel ? palette[pixel] : TransparentColour(x, y);
        }
    return image;
}

TInspectImage SpriteSheet(const TVideoState& state) {
    // 128 sprites in 16 columns give 8 rows.
    constexpr int32_t rows = TVideoState::kSpriteCount / kSheetColumns;
    std::array<int32_t, rows> rowHeight{};
    for (int32_t n = 0; n < TVideoState::kSpriteCount; ++n)
        rowHeight[n / kSheetColumns] =
            std::max<int32_t>(rowHeight[n / kSheetColumns], state.sprites[n].height);
    int32_t height = 0;
    // A gap follows every row, including the last one.
    for (int32_t h : rowHeight)
        height += h + kSheetGap;
    // The sheet is 16 × (16 + 2) = 288 pixels wide.
    TInspectImage sheet(kSheetColumns * (kSpriteWidth + kSheetGap), height, kSheetBackground);
    int32_t top = 0;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < kSheetColumns; ++column)
            Paste(sheet, SpriteImage(state, row * kSheetColumns + column),
                  column * (kSpriteWidth + kSheetGap), top);
        // The next row starts below this row's tallest sprite plus the gap.
        top += rowHeight[row] + kSheetGap;
    }
    return sheet;
}

TSpriteOutline SpriteOutline(const TSpriteRecord& sprite) {
    const TSpriteOutline area = SpriteArea(sprite);
    TSpriteOutline clipped;
    clipped.left = std::max(area.left, 0);
    clipped.top = std::max(area.top, 0);
    // Width and height are measured from the clipped corner. For example, left -5 with width 16
    // gives left 0 and width 11.
    clipped.width = std::min(area.left + area.width, kFrameWidth) - clipped.left;
    clipped.height = std::min(area.top + area.height, kFrameHeight) - clipped.top;
    // Anything wholly off the frame becomes an all-zero outline, so it compares equal to {}.
    if (clipped.Empty()) return {};
    return clipped;
}

int32_t SpriteAt(const TVideoState& state, int32_t x, int32_t y) {
    // The whole info array is built to get each sprite's drawn flag.
    const auto sprites = InspectSprites(state);
    // The search runs down from the highest number, so where drawn sprites overlap the first hit
    // is the one in front.
    for (int32_t n = TVideoState::kSpriteCount - 1; n >= 0; --n) {
        const TSpriteOutline place = SpriteOutline(sprites[n].record);
        if (sprites[n].drawn && x >= place.left && x < place.left + place.width && y >= place.top &&
            y < place.top + place.height)
            return n;
    }
    return -1;
}

TInspectImage OutlinedFrame(const TVELKVideo& video, int32_t selected) {
    TInspectImage frame(kFrameWidth, kFrameHeight);
    // ComposeFrame fills the buffer allocated here as kFrameWidth × kFrameHeight.
    ComposeFrame(video, frame.pixels.data());
    const auto sprites = InspectSprites(video.State());
    for (const TSpriteInfo& info : sprites)
        if (info.drawn && info.number != selected)
            DrawRectangle(frame, SpriteArea(info.record), kOutlineColour);
    // The selected outline is drawn last so it covers the others where they share pixels. A number
    // outside 0..127 is skipped before indexing.
    if (selected >= 0 && selected < TVideoState::kSpriteCount && sprites[selected].drawn)
        DrawRectangle(frame, SpriteArea(sprites[selected].record), kSelectedOutlineColour);
    return frame;
}
