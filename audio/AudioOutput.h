// The host audio output as the sound channels see it: four mono streams of signed 16-bit
// samples at 48000 Hz, each routed to the left, the right or both sides, mixed and played by
// the output. The sound unit opens the output once, opens one stream per channel, asks each
// stream how much pushed data is still waiting to be played, pushes samples to top it up, and
// closes the output when it goes. Implementations: TPacedAudioOutput (consumes at the pace of
// emulated time, for the headless runner and the tests) and TSdlAudioOutput (the host's sound
// device). A board given no output is silent.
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
};
