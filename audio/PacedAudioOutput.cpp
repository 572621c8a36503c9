// Emulated-time playback of the four streams.
#include "audio/PacedAudioOutput.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kBlockFrames = 1024;

} // namespace

// A cycles value of 0 is taken as 1, so the division in AdvanceCycles never divides by zero.
TPacedAudioOutput::TPacedAudioOutput(uint32_t cycles, uint32_t samples, TSink frameSink)
    : cyclesPerStep(std::max<uint32_t>(cycles, 1)), samplesPerStep(samples),
      sink(std::move(frameSink)) {}

// The buffer holds four streams of 1024 stereo frames each, the shares of one block, and it is
// released when the sink is removed.
void TPacedAudioOutput::SetStreamSink(TStreamSink newSink) {
    streamSink = std::move(newSink);
    if (streamSink)
        streamFrames.resize(kStreamCount * 2 * kBlockFrames);
    else
        streamFrames.clear();
}

void TPacedAudioOutput::AdvanceCycles(uint64_t cycles) {
    // Example at the real-time pace of 720 per 302500: 10000 cycles add 7,200,000, so 23 frames
    // are due and a remainder of 242,500 carries into the next call.
    remainder += cycles * samplesPerStep;
    uint64_t due = remainder / cyclesPerStep;
    remainder %= cyclesPerStep;
    int16_t block[2 * kBlockFrames];
    int16_t* streams[kStreamCount] = {};
    if (streamSink)
        for (int i = 0; i < kStreamCount; ++i)
            streams[i] = &streamFrames[static_cast<size_t>(i) * 2 * kBlockFrames];
    // Frames are mixed in blocks of at most 1024, so any number of due frames fits the stack
    // buffer.
    while (due > 0) {
        size_t frames = static_cast<size_t>(std::min<uint64_t>(due, kBlockFrames));
        mixer.Mix(block, frames, streamSink ? streams : nullptr);
        if (sink) sink(block, frames);
        if (streamSink)
            for (int i = 0; i < kStreamCount; ++i)
                streamSink(i, streams[i], frames);
        framesPlayed += frames;
        due -= frames;
    }
}
