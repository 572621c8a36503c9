// The four sound channels: registers, start and stop, end flags, sample generation and the
// top-up of the output streams.
#include "audio/Velkaudio.h"

#include "base/DiagLog.h"
#include "base/HardwareMap.h"

#include <algorithm>

namespace {

// Pan 1 gives the right side, 2 the left, and both 0 and 3 give both sides.
TSpeaker SpeakerOf(uint8_t pan) {
    switch (pan) {
    case 1: return TSpeaker::Right;
    case 2: return TSpeaker::Left;
    default: return TSpeaker::Both;
    }
}

} // namespace

// If the output is missing or fails to open, output stays null and no stream is opened, so
// Advance, routing and the destructor leave the output alone.
TVELKAudioSystem::TVELKAudioSystem(const uint8_t* mainRam, TAudioOutput* audioOutput)
    : ram(mainRam) {
    if (!audioOutput || !audioOutput->Open()) return;
    output = audioOutput;
    // Each stream opens on its channel's power-on side; a channel whose stream fails is skipped by
    // Advance, Route and RestoreState.
    for (int c = 0; c < kChannels; ++c)
        hasStream[c] = output->OpenStream(c, SpeakerOf(state.channels[c].pan));
    buffer.assign(kTopUpSamples, 0);
}

TVELKAudioSystem::~TVELKAudioSystem() {
    if (output) output->Close();
}

void TVELKAudioSystem::WriteChannelRegister(uint8_t reg, uint16_t value) {
    if (reg >= hw::sound_channel_0 && reg <= hw::sound_channel_end) {
        // Bits 3-2 pick the channel and bits 1-0 the field: 0x16 is channel 1, field 2.
        int c = (reg >> 2) & 3;
        TChannel& ch = state.channels[c];
        switch (reg & 3) {
        case hw::sound_location:
            if (value == ch.location) return;
            ch.location = value;
            DiagLog(DiagAudio, "Channel %d Location set to 0x%4.4X (0x%8.8X)", c,
                    unsigned{ch.location}, unsigned{ch.start});
            return;
        case hw::sound_duration:
            if (value == ch.duration) return;
            ch.duration = value;
            DiagLog(DiagAudio, "Channel %d Duration set to 0x%4.4X", c, unsigned{ch.duration});
            return;
        case hw::sound_period:
            if (value == ch.period) return;
            ch.period = value;
            // Example: period 1000 gives 16000 Hz; any period below 512, including 0, gives 31250
            // Hz, so the division never sees zero.
            ch.rate = value >= kSampleClock / kMaxRate ? kSampleClock / value : kMaxRate;
            // The phase restarts at one full hold: at 16000 Hz each source sample lasts 3.0 output
            // samples.
            ch.phase = static_cast<double>(kOutputRate) / ch.rate;
            DiagLog(DiagAudio, "Channel %d SampRate set to 0x%4.4X (%d Hz)", c, unsigned{value},
                    static_cast<int>(ch.rate));
            return;
        default: {
            uint8_t volume = value & 0xFF;
            if (volume == ch.volume) return;
            // Volumes above 64 are stored as 64.
            ch.volume = std::min(volume, kMaxVolume);
            DiagLog(DiagAudio, "Channel %d Volume set to 0x%2.2X", c, unsigned{volume});
            return;
        }
        }
    }
    if (reg == hw::sound_pan) {
        if ((value & 0xFF) == PanningRegister()) return;
        DiagLog(DiagAudio, "Panning Register set to 0x%2.2X", unsigned{value});
        for (int c = 0; c < kChannels; ++c) {
            TChannel& ch = state.channels[c];
            // Bit c sets pan bit 0 (right) and bit c+4 pan bit 1 (left): 0x21 puts channel 0 on
            // the right, channel 1 on the left and channels 2 and 3 on both.
            uint8_t pan = static_cast<uint8_t>(((value >> c) & 1) + 2 * ((value >> (c + 4)) & 1));
            if (pan == ch.pan) continue;
            ch.pan = pan;
            // The stream is rerouted at once, so samples already queued also play on the new side.
            if (hasStream[c]) output->Route(c, SpeakerOf(pan));
            DiagLog(DiagAudio, "Channel %d Panning set to 0x%2.2X", c, unsigned{pan});
        }
        return;
    }
    if (reg >= hw::sound_location_hi_0 && reg <= hw::sound_location_hi_end) {
        int c = reg & 3;
        TChannel& ch = state.channels[c];
        if (value == ch.locationHi) return;
        ch.locationHi = value & 3;
        DiagLog(DiagAudio, "Channel %d LocationHi set to 0x%2.2X", c, unsigned{ch.locationHi});
    }
}

uint8_t TVELKAudioSystem::ReadChannelRegister(uint8_t reg) {
    if (reg >= hw::sound_channel_0 && reg <= hw::sound_channel_end) {
        int c = (reg >> 2) & 3;
        const TChannel& ch = state.channels[c];
        switch (reg & 3) {
        case hw::sound_location:
            DiagLog(DiagAudio, "Channel %d Location read", c);
            return ch.location & 0xFF;
        case hw::sound_duration:
            DiagLog(DiagAudio, "Channel %d Duration read", c);
            return ch.duration & 0xFF;
        case hw::sound_period:
            DiagLog(DiagAudio, "Channel %d SampRate read", c);
            return ch.period & 0xFF;
        default: DiagLog(DiagAudio, "Channel %d Volume read", c); return ch.volume;
        }
    }
    if (reg == hw::sound_pan) {
        DiagLog(DiagAudio, "Panning Register read");
        return PanningRegister();
    }
    if (reg >= hw::sound_location_hi_0 && reg <= hw::sound_location_hi_end) {
        DiagLog(DiagAudio, "Channel %d LocationHi read", reg & 3);
        return state.channels[reg & 3].locationHi;
    }
    return 0;
}

uint8_t TVELKAudioSystem::PanningRegister() const {
    unsigned value = 0;
    for (int c = 0; c < kChannels; ++c)
        value |= (state.channels[c].pan & 1u) << c | (state.channels[c].pan >> 1 & 1u) << (c + 4);
    return static_cast<uint8_t>(value);
}

void TVELKAudioSystem::StartStop(uint8_t mask) {
    for (int c = 0; c < kChannels; ++c) {
        // A 0 bit stops the channel and clears its playing bit even if it was already stopped; its
        // end flag is left as it is.
        if (!(mask & (1 << c))) {
            DiagLog(DiagAudio, "Stop Channel: %d", c);
            state.channels[c].playing = false;
            state.status &= static_cast<uint8_t>(~(1 << c));
        } else if (!state.channels[c].playing) {
            DiagLog(DiagAudio, "Start Channel: %d", c);
            StartChannel(c);
        }
    }
}

// Latches the run from the registers; the phase carries on.
void TVELKAudioSystem::StartChannel(int c) {
    TChannel& ch = state.channels[c];
    // Example: locationHi 1 and location 0x100 give 0x20000 + 0x200 = 0x20200.
    ch.start = static_cast<uint32_t>(ch.locationHi) << 17 | static_cast<uint32_t>(ch.location) * 2;
    ch.position = ch.start;
    ch.length = static_cast<uint32_t>(ch.duration) * 2;
    ch.playing = true;
    state.status |= static_cast<uint8_t>(1 << c);
}

void TVELKAudioSystem::ClearEnd(uint8_t channel) {
    if (channel >= kChannels) return;
    DiagLog(DiagAudio, "Clear Audio Loop on Channel: %d", int{channel});
    state.status &= static_cast<uint8_t>(~(0x10 << channel));
}

void TVELKAudioSystem::Advance(int32_t) {
    if (!output) return;
    for (int c = 0; c < kChannels; ++c) {
        if (!hasStream[c]) continue;
        // The queued byte count, doubled, is weighed against the target in samples: a stream
        // is refilled only while at most a quarter of the target (8000 samples, 1/6 s) waits,
        // and then by the target less four times what waits. The queue therefore stays near
        // 8000 samples, which sets the output latency.
        uint64_t queued = 2ull * output->QueuedBytes(c);
        if (queued > kTopUpSamples) continue;
        uint32_t count = kTopUpSamples - static_cast<uint32_t>(queued);
        if (count == 0) continue;
        // Generate moves the channel's playback on by exactly the count pushed, so playback and
        // end flags keep pace with what the output will play.
        Generate(c, count);
        output->Push(c, buffer.data(), count);
    }
}

void TVELKAudioSystem::Generate(int c, uint32_t count) {
    TChannel& ch = state.channels[c];
    int16_t* out = buffer.data();
    for (uint32_t i = 0; i < count; ++i) {
        if (!ch.playing) {
            out[i] = 0;
            continue;
        }
        // Reads wrap at 512 KB: a run that passes the top of RAM continues from address 0.
        auto sample = static_cast<int8_t>(ram[ch.position & kRamMask]);
        // -128 at volume 64 gives -16384, the full level the scope draws.
        out[i] = static_cast<int16_t>(sample * ch.volume * 2);
        ch.phase -= 1.0;
        // Still holding the current source sample: the same byte is read again for the next output
        // sample.
        if (ch.phase >= 1.0) continue;
        // Example: at 31250 Hz the step is 1.536, so source samples are held for one or two output
        // samples in turn.
        ch.phase += static_cast<double>(kOutputRate) / ch.rate;
        // At the end of the run the end flag is set and the run is relatched from the registers,
        // so register writes take effect on the next loop; a duration of 0 sets the flag at every
        // source step.
        if (++ch.position >= ch.start + ch.length) {
            state.status |= static_cast<uint8_t>(0x10 << c);
            StartChannel(c);
        }
    }
}

void TVELKAudioSystem::RestoreState(const TState& s) {
    // Routing has to follow because the restored pans never went through the panning register
    // write.
    state = s;
    for (int c = 0; c < kChannels; ++c)
        if (hasStream[c]) output->Route(c, SpeakerOf(state.channels[c].pan));
}
