// An audio output that plays at the pace of emulated time instead of a sound card's clock.
//
// The owner tells it how many CPU cycles have run (AdvanceCycles); it then takes the samples
// that a 48000 Hz device would have played in that time from the four streams, mixes them to
// stereo and hands them to an optional sink (the headless runner's WAV file, a test), and, when
// a stream sink is set, each stream's own stereo share of the same frames to it. A stream
// that has run dry plays silence, so the sink always receives exactly the emulated time's worth
// of frames. The ratio is given as `samples` output samples every `cycles` CPU cycles; the
// board's real-time pace is 720 samples (15 ms) every 302500 cycles.
//
// Its state is the streams' queues and sides and the part of a frame not yet due (State,
// RestoreState): the sound unit's top-up reads how much a stream holds. The pace and the sink
// and the sinks are settings, and the frames played are counted for the owner since
// construction; they stay outside it.
#pragma once

#include "audio/AudioOutput.h"
#include "audio/StreamMixer.h"

#include <functional>
#include <vector>

class TPacedAudioOutput final : public TAudioOutput {
public:
    using TSink = std::function<void(const int16_t* stereo, size_t frames)>;
    using TStreamSink = std::function<void(int stream, const int16_t* stereo, size_t frames)>;

    struct TState {
        uint64_t remainder = 0; // cycles x samples not yet worth a whole frame
        TStreamMixer::TState mixer;

        template <class S, class V> static void Fields(S& s, V& v) { v(s.remainder, s.mixer); }
        bool operator==(const TState&) const = default;
    };

    TPacedAudioOutput(uint32_t cycles, uint32_t samples, TSink sink = {});

    bool Open() override { return true; }
    bool OpenStream(int stream, TSpeaker speaker) override {
        return mixer.OpenStream(stream, speaker);
    }
    uint32_t QueuedBytes(int stream) override { return mixer.QueuedBytes(stream); }
    void Push(int stream, const int16_t* samples, size_t count) override {
        mixer.Push(stream, samples, count);
    }
    void Route(int stream, TSpeaker speaker) override { mixer.Route(stream, speaker); }
    void Close() override { mixer.CloseAll(); }
    void SetAudible(uint8_t mask) override { mixer.SetAudible(mask); }
    size_t CopyScope(int stream, int16_t* out, size_t count) override {
        return mixer.CopyScope(stream, out, count);
    }

    // From now on also hands each stream's stereo share of the frames played to the sink (none:
    // stop). The shares add up to the mix wherever the mix does not clip.
    void SetStreamSink(TStreamSink sink);

    // Plays what is due in `cycles` more CPU cycles.
    void AdvanceCycles(uint64_t cycles);
    // Stereo frames played since construction.
    uint64_t FramesPlayed() const { return framesPlayed; }
    TSpeaker Routing(int stream) const { return mixer.Routing(stream); }

    // A copy: the queues live in the mixer.
    TState State() const { return {remainder, mixer.State()}; }
    // A remainder is less than one step of the pace: a larger one is taken modulo the step.
    void RestoreState(const TState& s) {
        remainder = s.remainder % cyclesPerStep;
        mixer.RestoreState(s.mixer);
    }

private:
    uint64_t cyclesPerStep;
    uint64_t samplesPerStep;
    uint64_t remainder = 0; // cycles x samples not yet worth a whole frame
    uint64_t framesPlayed = 0;
    TSink sink;
    TStreamSink streamSink;
    std::vector<int16_t> streamFrames; // the streams' shares of one block, while there is a sink
    TStreamMixer mixer;
};
