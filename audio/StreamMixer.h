// Four mono sample queues mixed into one stereo signal: the part that every audio output
// shares. Each stream queues pushed 16-bit samples and is routed to the left, the right or both
// sides; Mix takes one sample from each open stream per output frame, adds up each side and
// clips the sums to 16 bits. A stream that runs short plays silence until more is pushed.
// Not thread-safe: an output that mixes on another thread holds its own lock around it.
//
// The host may leave streams out of what it hears (SetAudible): such a stream is drained at the
// same pace as a heard one and only its share of the mix is dropped, so the queues, and what the
// sound unit learns of them, stay the same. The last samples taken from each stream are kept,
// before that choice, for an oscilloscope (CopyScope).
//
// The streams' queues and sides are the mixer's state (State, RestoreState). Which streams are
// open is wiring (the sound unit opens them when it is built); which are heard, the scope
// samples and the underrun count are the host's; all of those stay outside it.
#pragma once

#include "audio/AudioOutput.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

class TStreamMixer {
public:
    // Samples kept for each stream's scope: 42.7 ms at 48000 Hz.
    static constexpr size_t kScopeSamples = 2048;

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
    // Closes and empties every stream, and clears the scopes.
    void CloseAll();
    // Writes `frames` stereo frames, left then right, taking their samples from the queues.
    // With `streams`, each non-null streams[n] also receives stream n's own stereo share of
    // those frames: its samples on its sides (silence when it is not heard), before the sides
    // are summed and clipped.
    void Mix(int16_t* stereo, size_t frames, int16_t* const* streams = nullptr);
    // Requests that a fed stream could not fill: each time a stream runs dry inside one Mix.
    uint64_t Underruns() const { return underruns; }

    // Bit n set: stream n is heard. All four are heard until told otherwise.
    void SetAudible(uint8_t mask) { audible = mask; }
    // Copies the last `count` samples taken from the stream (at most kScopeSamples, silence for
    // a frame it had nothing for), oldest first. Returns how many were copied.
    size_t CopyScope(int stream, int16_t* out, size_t count) const;

    const TState& State() const { return state; }
    void RestoreState(const TState& s) { state = s; }

private:
    // The samples last taken from one stream, in a ring.
    struct TScope {
        std::array<int16_t, kScopeSamples> samples{};
        size_t next = 0; // where the next sample goes: the oldest one
    };
    static bool Valid(int stream) { return stream >= 0 && stream < TAudioOutput::kStreamCount; }

    TState state;
    std::array<bool, TAudioOutput::kStreamCount> open{};
    uint8_t audible = 0x0F;
    std::array<TScope, TAudioOutput::kStreamCount> scopes{};
    uint64_t underruns = 0;
};
