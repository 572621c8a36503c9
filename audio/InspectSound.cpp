// The sound channels as the sound window shows them, and the oscilloscope picture.
#include "audio/InspectSound.h"

#include <algorithm>

namespace {

// The level a channel reaches at full volume: a sample of -128 at volume 64.
constexpr int32_t kFullLevel = 16384;

// The row of a sample: full positive level on the top row, full negative on the bottom one.
int32_t RowOf(int32_t sample, int32_t height) {
    sample = std::clamp(sample, -kFullLevel, kFullLevel);
    return ((kFullLevel - sample) * (height - 1) + kFullLevel) / (2 * kFullLevel);
}

} // namespace

const char* SideName(uint8_t pan) {
    switch (pan) {
    case 1: return "right";
    case 2: return "left";
    default: return "both";
    }
}

TChannelView InspectChannel(const TVELKAudioSystem::TState& state, int channel) {
    const TVELKAudioSystem::TChannel& ch = state.channels[channel & 3];
    TChannelView view;
    view.start = ch.start;
    view.position = ch.position;
    view.length = ch.length;
    view.rate = ch.rate;
    view.period = ch.period;
    view.volume = ch.volume;
    view.side = SideName(ch.pan);
    view.playing = ch.playing;
    view.ended = (state.status >> (4 + (channel & 3))) & 1;
    return view;
}

TInspectImage DrawScope(const int16_t* samples, size_t count, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return {};
    TInspectImage image(width, height, kScopeBackground);
    const int32_t zero = RowOf(0, height);
    for (int32_t x = 0; x < width; ++x)
        image.At(x, zero) = kScopeZeroLine;
    if (count == 0) return image;
    int32_t previous = -1; // the row of the last sample of the column before
    for (int32_t x = 0; x < width; ++x) {
        const size_t first = static_cast<size_t>(x) * count / static_cast<size_t>(width);
        const size_t end =
            std::max(first + 1, static_cast<size_t>(x + 1) * count / static_cast<size_t>(width));
        int32_t top = previous < 0 ? height : previous, bottom = previous;
        for (size_t i = first; i < end; ++i) {
            const int32_t row = RowOf(samples[i], height);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
        for (int32_t y = top; y <= bottom; ++y)
            image.At(x, y) = kScopeTrace;
        previous = RowOf(samples[end - 1], height);
    }
    return image;
}
