// The SD card image of the default run folder: every 512-byte block N starts with the text
// "VELK BLOCK N" (N in decimal, no terminator), and each later byte at offset i of the block
// holds (N + i) mod 256. Firmware and tests can tell every block by its text and contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kSdBlockSize = 512;
constexpr size_t kSdDefaultBlocks = 512; // 256 KiB

// The text at the start of block N.
std::string SdBlockText(uint32_t block);

// The whole image of the given number of blocks.
std::vector<uint8_t> MakeSdCardImage(size_t blocks);
