// A picture that a viewer of the video chip shows: width x height pixels, 0xAARRGGBB, row after
// row. The inspection functions fill one from the chip's state without changing the chip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TInspectImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    TInspectImage() = default;
    TInspectImage(int32_t w, int32_t h, uint32_t fill = 0xFF000000u)
        : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}

    uint32_t& At(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool Contains(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
};
