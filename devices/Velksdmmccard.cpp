#include "devices/Velksdmmccard.h"

#include <fstream>
#include <iterator>

void TVELKSDCard::SpiWrite(uint8_t) {}

uint8_t TVELKSDCard::SpiRead() {
    return 0x00;
}

void TVELKSDCard::LoadImage(const std::filesystem::path& path) {
    image.clear();
    std::ifstream in(path, std::ios::binary);
    hasImage = static_cast<bool>(in);
    if (hasImage)
        image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    dirty = false;
}

void TVELKSDCard::CommitImage(const std::filesystem::path&) {
    dirty = false;
}

void TVELKSDCard::Reset() {
    latch = 3;
}
