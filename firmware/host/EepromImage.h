// The monitor's EEPROM image as the boot ROM reads it from EEPROM offset 0: a 10-byte header
// ("VELK", load address, body length and the 16-bit sum of the body bytes, all little-endian),
// then the body. Used by the packer and by the tests that build good and damaged images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kEepromHeaderSize = 10;
constexpr size_t kEepromMaxBody = 0x6000;
// The body must lie in low RAM between these addresses (the end is exclusive): below it are the
// boot ROM's stack and header buffer, above it the banked upper half.
constexpr uint32_t kEepromLowestLoad = 0x1000;
constexpr uint32_t kEepromBodyLimit = 0x8000;

// The 16-bit sum (mod 65536) of the bytes.
uint16_t EepromChecksum(const std::vector<uint8_t>& body);

// The image of the body at loadAddress. Empty, with the reason in error, when the body is empty,
// longer than kEepromMaxBody or does not fit between kEepromLowestLoad and kEepromBodyLimit.
std::vector<uint8_t> PackEepromImage(const std::vector<uint8_t>& body, uint32_t loadAddress,
                                     std::string& error);
