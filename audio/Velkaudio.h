// The board's four sample-playback sound channels. The CPU programs them through the sound
// ports; the board advances them in blocks of 10000 cycles, and each block's samples go to the
// audio output.
#pragma once

#include <cstdint>

class TVELKAudioSystem {
public:
    void WriteChannelRegister(uint8_t reg, uint16_t value);
    uint8_t ReadChannelRegister(uint8_t reg);
    void StartStop(uint8_t mask);
    void ClearEnd(uint8_t channel);
    uint8_t ReadStatus() const { return status; }
    void Advance(int32_t cycles);

    uint8_t status = 0;
};
