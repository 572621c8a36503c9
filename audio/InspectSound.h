// What the sound window shows of the four channels, read without side effects: each channel's
// run, rate, volume, side and flags out of the sound unit's state, and a stream's last output
// samples drawn as an oscilloscope trace. Nothing here changes the unit or the output.
#pragma once

#include "audio/Velkaudio.h"
#include "video/InspectImage.h"

#include <cstddef>
#include <cstdint>

struct TChannelView {
    uint32_t start = 0;    // byte address of the run in main RAM
    uint32_t position = 0; // byte address of the sample playing
    uint32_t length = 0;   // bytes in the run
    uint32_t rate = 0;     // samples a second
    uint16_t period = 0;   // the period register, in 16 MHz clocks
    uint8_t volume = 0;    // 0..64
    const char* side = ""; // "both", "right" or "left"
    bool playing = false;
    bool ended = false; // the end flag: the run has reached its end since the flag was cleared
};

// Channel 0..3 as the unit holds it.
TChannelView InspectChannel(const TVELKAudioSystem::TState& state, int channel);

// The side a pan value routes a channel to: "both" (0 and 3), "right" (1) or "left" (2).
const char* SideName(uint8_t pan);

// Colours of the scope picture.
inline constexpr uint32_t kScopeBackground = 0xFF101810u;
inline constexpr uint32_t kScopeZeroLine = 0xFF2C4C2Cu;
inline constexpr uint32_t kScopeTrace = 0xFF50FF50u;

// Draws `count` samples across a width x height picture, the first at the left: the trace joins
// the samples, a channel's full level (+-16384, where the trace is clipped) reaching the top and
// the bottom row, on a line at zero level.
TInspectImage DrawScope(const int16_t* samples, size_t count, int32_t width, int32_t height);
