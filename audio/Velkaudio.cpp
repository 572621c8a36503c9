#include "audio/Velkaudio.h"

void TVELKAudioSystem::WriteChannelRegister(uint8_t, uint16_t) {}

uint8_t TVELKAudioSystem::ReadChannelRegister(uint8_t) {
    return 0;
}

void TVELKAudioSystem::StartStop(uint8_t) {}

void TVELKAudioSystem::ClearEnd(uint8_t channel) {
    if (channel < 4) status &= static_cast<uint8_t>(~(0x10 << channel));
}

void TVELKAudioSystem::Advance(int32_t) {}
