// CRC-32 as zip, PNG and Ethernet use it: polynomial 0x04C11DB7 reflected (0xEDB88320), initial
// value and final XOR 0xFFFFFFFF. Crc32("123456789") is 0xCBF43926.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC of size bytes; pass the previous result as crc to go on over more bytes.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
