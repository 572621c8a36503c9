// Four mono sample queues mixed into one stereo signal: the part that every audio output
// shares. Each stream queues pushed 16-bit samples and is routed to the left, the right or both
// sides; Mix takes one sample from each open stream per output frame, adds up each side and
// clips the sums to 16 bits. A stream that runs short plays silence until more is pushed.
// Not thread-safe: an output that mixes on another thread holds its own lock around it.
#pragma once

#include "audio/AudioOutput.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

class TStreamMixer {
public:
    // Opens stream 0..3 (empty, routed to the side). False for any other index.
    bool OpenStream(int stream, TSpeaker speaker);
    bool IsOpen(int stream) const { return Valid(stream) && streams[stream].open; }
    uint32_t QueuedBytes(int stream) const;
    // Queues samples behind those waiting; a stream that is not open drops them.
    void Push(int stream, const int16_t* samples, size_t count);
    void Route(int stream, TSpeaker speaker);
    TSpeaker Routing(int stream) const {
        return Valid(stream) ? streams[stream].speaker : TSpeaker::Both;
    }
    // Closes and empties every stream.
    void CloseAll();
    // Writes `frames` stereo frames, left then right, taking their samples from the queues.
    void Mix(int16_t* stereo, size_t frames);
    // Requests that a fed stream could not fill: each time a stream runs dry inside one Mix.
    uint64_t Underruns() const { return underruns; }

private:
    struct TStream {
        bool open = false;
        TSpeaker speaker = TSpeaker::Both;
        std::deque<int16_t> queue;
    };
    static bool Valid(int stream) { return stream >= 0 && stream < TAudioOutput::kStreamCount; }

    std::array<TStream, TAudioOutput::kStreamCount> streams;
    uint64_t underruns = 0;
};
