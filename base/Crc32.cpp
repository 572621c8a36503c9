/*
 * Crc32 builds eight 256-entry tables once at static initialization and takes eight bytes per
 * step: the first four are XORed into the running value, and each byte is looked up in the table
 * for its distance from the step's end. Fewer than eight remaining bytes go one at a time through
 * table 0.
 */
#include "base/Crc32.h"

#include <array>

namespace {

// Slicing by eight: table[k][b] is the CRC of byte b followed by k zero bytes.
using TCrcTables = std::array<std::array<uint32_t, 256>, 8>;

TCrcTables MakeTables() {
    TCrcTables tables{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        tables[0][b] = c;
    }
    for (size_t k = 1; k < 8; ++k)
        for (uint32_t b = 0; b < 256; ++b)
            tables[k][b] = (tables[k - 1][b] >> 8) ^ tables[0][tables[k - 1][b] & 0xFF];
    return tables;
}

const TCrcTables kTables = MakeTables();

} // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
    // Inverting on entry and exit lets a previous result be passed back in to continue.
    crc = ~crc;
    for (; size >= 8; size -= 8, data += 8) {
        // uint32_t{} keeps data[3] << 24 from overflowing int.
        uint32_t lo = crc ^ (data[0] | data[1] << 8 | data[2] << 16 | uint32_t{data[3]} << 24);
        crc = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
              kTables[4][lo >> 24] ^ kTables[3][data[4]] ^ kTables[2][data[5]] ^
              kTables[1][data[6]] ^ kTables[0][data[7]];
    }
    for (; size > 0; --size, ++data)
        crc = (crc >> 8) ^ kTables[0][(crc ^ *data) & 0xFF];
    return ~crc;
}
