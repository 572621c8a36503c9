// The board's video chip: video RAM (512 KB), sprite RAM (128 KB), two 256-entry palettes, the
// register file, the raster counter and the raster interrupt.
//
// The board forwards the CPU's register, palette and memory-window accesses and advances the
// chip after every instruction with the instruction's cycles.
#pragma once

#include "board/HostInterfaces.h"

#include <cstdint>
#include <vector>

// What the video chip reaches outside itself: the line coprocessor reads its instruction list
// from main RAM and writes registers through the board's register dispatch, and register
// writes update the main window's status panels.
class TVideoBus {
public:
    virtual ~TVideoBus() = default;
    // The board's 512 KB main RAM.
    virtual const uint8_t* MainRam() const = 0;
    virtual void HardwareRegisterWrite(uint16_t reg, uint8_t value) = 0;
    // The main window, or null while there is none.
    virtual TMainWindowHost* MainWindow() const = 0;
};

class TVELKVideo {
public:
    static constexpr uint32_t kVideoRamSize = 524288;
    static constexpr uint32_t kSpriteRamSize = 131072;
    static constexpr uint32_t kPaletteRamSize = 1024;

    explicit TVELKVideo(TVideoBus& bus);

    void Reset();
    // Spends the cycles of one instruction; returns the raster interrupt request.
    bool Advance(int32_t cycles);

    void WritePalette(uint16_t address, uint8_t value);
    void WriteRegister(uint16_t address, uint8_t value);
    void WriteSpriteRegister(uint16_t address, uint8_t value);
    uint8_t ReadStatus();
    bool RasterPending() const { return rasterFlag; }

    uint8_t ReadVideoWindow(uint16_t address) const {
        return videoRam[videoPage * 0x2000u + (address & 0x1FFFu)];
    }
    void WriteVideoWindow(uint16_t address, uint8_t value) {
        videoRam[videoPage * 0x2000u + (address & 0x1FFFu)] = value;
    }
    void WriteVideoBank(uint16_t address, uint8_t value) {
        videoRam[(videoPage & 0x38u) * 0x2000u + address] = value;
    }
    void WriteSpriteWindow(uint16_t address, uint8_t value) {
        spriteRam[spritePage * 0x1000u + (address & 0x0FFFu)] = value;
    }

    std::vector<uint8_t> videoRam;
    std::vector<uint8_t> spriteRam;
    std::vector<uint8_t> paletteRam;
    uint32_t hostPalette[2][256] = {};

    TVideoBus& bus;
    bool rasterFlag = false;
    bool rasterEnable = false;
    uint8_t videoPage = 0;  // 6 bits
    uint8_t spritePage = 0; // 5 bits
};
