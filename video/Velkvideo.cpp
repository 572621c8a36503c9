#include "video/Velkvideo.h"

TVELKVideo::TVELKVideo(TVideoBus& videoBus)
    : videoRam(kVideoRamSize, 0), spriteRam(kSpriteRamSize, 0), paletteRam(kPaletteRamSize, 0),
      bus(videoBus) {
    Reset();
}

void TVELKVideo::Reset() {
    rasterFlag = false;
    rasterEnable = false;
    videoPage = 0;
    spritePage = 0;
}

bool TVELKVideo::Advance(int32_t) {
    return rasterFlag && rasterEnable;
}

void TVELKVideo::WritePalette(uint16_t address, uint8_t value) {
    address &= 0x1FF;
    paletteRam[address] = value;
}

void TVELKVideo::WriteRegister(uint16_t, uint8_t) {}

void TVELKVideo::WriteSpriteRegister(uint16_t, uint8_t) {}

uint8_t TVELKVideo::ReadStatus() {
    return 0;
}
