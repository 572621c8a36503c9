// Four mono sample queues mixed into one stereo signal: the part that every audio output
// shares. Each stream queues pushed 16-bit samples and is routed to the left, the right or both
// sides; Mix takes one sample from each open stream per output frame, adds up each side and
// clips the sums to 16 bits. A stream that runs short plays silence until more is pushed.
// Not thread-safe: an output that mixes on another thread holds its own lock around it.
//
// The streams' queues and sides are the mixer's state (State, RestoreState). Which streams are
// open is wiring (the sound unit opens them when it is built), and the underrun count is a
// figure for the host; both stay outside it.
#pragma once

#include "audio/AudioOutput.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

class TStreamMixer {
public:
    struct TStreamState {
        TSpeaker speaker = TSpeaker::Both;
        std::deque<int16_t> queue; // pushed and not yet mixed

        template <class S, class V> static void Fields(S& s, V& v) { v(s.speaker, s.queue); }
        bool operator==(const TStreamState&) const = default;
    };
    struct TState {
        std::array<TStreamState, TAudioOutput::kStreamCount> streams;

        template <class S, class V> static void Fields(S& s, V& v) { v(s.streams); }
        bool operator==(const TState&) const = default;
    };

    // Opens stream 0..3 (empty, routed to the side). False for any other index.
    bool OpenStream(int stream, TSpeaker speaker);
    bool IsOpen(int stream) const { return Valid(stream) && open[stream]; }
    uint32_t QueuedBytes(int stream) const;
    // Queues samples behind those waiting; a stream that is not open drops them.
    void Push(int stream, const int16_t* samples, size_t count);
    void Route(int stream, TSpeaker speaker);
    TSpeaker Routing(int stream) const {
        return Valid(stream) ? state.streams[stream].speaker : TSpeaker::Both;
    }
    // Closes and empties every stream.
    void CloseAll();
    // Writes `frames` stereo frames, left then right, taking their samples from the queues.
    void Mix(int16_t* stereo, size_t frames);
    // Requests that a fed stream could not fill: each time a stream runs dry inside one Mix.
    uint64_t Underruns() const { return underruns; }

    const TState& State() const { return state; }
    void RestoreState(const TState& s) { state = s; }

private:
    static bool Valid(int stream) { return stream >= 0 && stream < TAudioOutput::kStreamCount; }

    TState state;
    std::array<bool, TAudioOutput::kStreamCount> open{};
    uint64_t underruns = 0;
};
