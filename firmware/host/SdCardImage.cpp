/*
 * Fills each 512-byte block with a counting pattern, then overwrites the block's start with its
 * text, so the text replaces the first pattern bytes.
 */
#include "firmware/host/SdCardImage.h"

std::string SdBlockText(uint32_t block) {
    return "VELK BLOCK " + std::to_string(block);
}

std::vector<uint8_t> MakeSdCardImage(size_t blocks) {
    std::vector<uint8_t> image(blocks * kSdBlockSize);
    for (size_t n = 0; n < blocks; ++n) {
        uint8_t* data = &image[n * kSdBlockSize];
        for (size_t i = 0; i < kSdBlockSize; ++i)
            data[i] = static_cast<uint8_t>(n + i);
        const std::string text = SdBlockText(static_cast<uint32_t>(n));
        text.copy(reinterpret_cast<char*>(data), text.size());
    }
    return image;
}
