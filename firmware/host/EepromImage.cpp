/*
 * Builds the boot ROM's EEPROM image: PackEepromImage checks the body's length and load range,
 * then writes the "VELK" magic, three little-endian header words (load address, length,
 * EepromChecksum's sum) and the body. On failure it returns an empty vector, with the reason
 * formatted through Hex.
 */
#include "firmware/host/EepromImage.h"

#include <cstdio>

namespace {

// Only the low 16 bits go out, low byte first: 0x1234 gives 0x34, 0x12. The four magic bytes plus
// three words make the 10-byte header.
void PutWord(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

} // namespace

uint16_t EepromChecksum(const std::vector<uint8_t>& body) {
    uint16_t sum = 0;
    // The cast wraps the sum at every step, so the result is the byte sum mod 65536.
    for (uint8_t byte : body)
        sum = static_cast<uint16_t>(sum + byte);
    return sum;
}

std::vector<uint8_t> PackEepromImage(const std::vector<uint8_t>& body, uint32_t loadAddress,
                                     std::string& error) {
    if (body.empty() || body.size() > kEepromMaxBody) {
        error = "the body is " + std::to_string(body.size()) + " bytes; it must be 1 to " +
                std::to_string(kEepromMaxBody);
        return {};
    }
    // The limit is exclusive: a 0x100-byte body at 0x7F00 ends exactly at 0x8000 and fits, while
    // one at 0x7F80 would end at 0x8080 and is refused.
    if (loadAddress < kEepromLowestLoad || loadAddress + body.size() > kEepromBodyLimit) {
        error = "a body of " + std::to_string(body.size()) + " bytes at " + Hex(loadAddress) +
                " does not fit between " + Hex(kEepromLowestLoad) + " and " + Hex(kEepromBodyLimit);
        return {};
    }
    std::vector<uint8_t> image = {'V', 'E', 'L', 'K'};
    PutWord(image, loadAddress);
    PutWord(image, static_cast<uint32_t>(body.size()));
    PutWord(image, EepromChecksum(body));
    image.insert(image.end(), body.begin(), body.end());
    return image;
}
