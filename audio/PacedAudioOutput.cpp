// Emulated-time playback of the four streams.
#include "audio/PacedAudioOutput.h"

#include <algorithm>
#include <utility>

TPacedAudioOutput::TPacedAudioOutput(uint32_t cycles, uint32_t samples, TSink frameSink)
    : cyclesPerStep(std::max<uint32_t>(cycles, 1)), samplesPerStep(samples),
      sink(std::move(frameSink)) {}

void TPacedAudioOutput::AdvanceCycles(uint64_t cycles) {
    remainder += cycles * samplesPerStep;
    uint64_t due = remainder / cyclesPerStep;
    remainder %= cyclesPerStep;
    int16_t block[2 * 1024];
    while (due > 0) {
        size_t frames = static_cast<size_t>(std::min<uint64_t>(due, 1024));
        mixer.Mix(block, frames);
        if (sink) sink(block, frames);
        framesPlayed += frames;
        due -= frames;
    }
}
