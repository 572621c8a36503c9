// The host audio output as the sound channels see it: four mono streams of signed 16-bit
// samples at 48000 Hz, each routed to the left, the right or both sides, mixed and played by
// the output. The sound unit opens the output once, opens one stream per channel, asks each
// stream how much pushed data is still waiting to be played, pushes samples to top it up, and
// closes the output when it goes. Implementations: TPacedAudioOutput (consumes at the pace of
// emulated time, for the headless runner and the tests) and TSdlAudioOutput (the host's sound
// device). A board given no output is silent.
//
// The host also chooses which streams it hears (SetAudible) and may look at the samples each
// stream last played (CopyScope). Neither touches what the sound unit sees: a stream that is not
// heard is drained and measured as before.
#pragma once

#include <cstddef>
#include <cstdint>

enum class TSpeaker : uint8_t { Left, Right, Both };

class TAudioOutput {
public:
    static constexpr int kStreamCount = 4;
    static constexpr int kSampleRate = 48000;

    virtual ~TAudioOutput() = default;

    // Opens the output. False when there is none: the caller then opens no stream.
    virtual bool Open() = 0;
    // Opens stream 0..3, routed to the given side, and starts playing it: whatever is pushed
    // from now on is played. False when the stream cannot be had.
    virtual bool OpenStream(int stream, TSpeaker speaker) = 0;
    // Bytes pushed to the stream and not yet played (two bytes a sample).
    virtual uint32_t QueuedBytes(int stream) = 0;
    // Queues samples behind those already waiting.
    virtual void Push(int stream, const int16_t* samples, size_t count) = 0;
    // Routes the stream to a side from now on.
    virtual void Route(int stream, TSpeaker speaker) = 0;
    // Closes every stream and the output.
    virtual void Close() = 0;

    // Bit n set: stream n is heard; the others play silence. An output that cannot leave
    // streams out plays all of them.
    virtual void SetAudible(uint8_t /*mask*/) {}
    // Copies the last `count` samples the stream played, oldest first, and returns how many it
    // copied: 0 from an output that keeps none.
    virtual size_t CopyScope(int /*stream*/, int16_t* /*out*/, size_t /*count*/) { return 0; }
};

// The streams the host hears when those of `muted` are muted and those of `soloed` are soloed:
// while any stream is soloed only the soloed ones, and never a muted one.
constexpr uint8_t AudibleStreams(uint8_t muted, uint8_t soloed) {
    constexpr unsigned all = (1u << TAudioOutput::kStreamCount) - 1;
    const unsigned heard = (soloed & all) ? soloed & all : all;
    return static_cast<uint8_t>(heard & ~unsigned{muted});
}
