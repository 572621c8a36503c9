// An SD card in SPI mode, backed by a disk image held whole in memory. The board writes command
// bytes and reads response bytes through its SPI data port; writes change the in-memory image
// only, until the board commits it to its file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

class TVELKSDCard {
public:
    TVELKSDCard() { Reset(); }

    void SpiWrite(uint8_t value);
    uint8_t SpiRead();
    void WriteLatch(uint8_t value) { latch = (value >> 2) & 3; }
    uint8_t ReadLatch() const { return latch; }
    // Bits 6 and 7 of the SD control port: stored, with no further effect.
    void WriteControl(uint8_t value) { controlBits = value & 0xC0; }
    bool IsBusy() const { return false; }
    void LoadImage(const std::filesystem::path& path);
    void CommitImage(const std::filesystem::path& path);
    bool HasUncommittedWrites() const { return dirty; }
    void Reset();

    uint8_t latch = 3;
    uint8_t controlBits = 0;
    bool hasImage = false;
    std::vector<uint8_t> image;
    bool dirty = false;
};
