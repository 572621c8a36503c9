// The board's sound unit: four channels that each play a run of signed 8-bit samples from main
// RAM at a programmable rate and volume, looping over the run until stopped, each on the left,
// the right or both sides of the output.
//
// The CPU programs the channels through the sound ports (the board passes the register number
// and a 16-bit value whose high byte is the port address's high byte), starts and stops them
// through the channel control port and clears their end flags through the interrupt
// acknowledge port. Every 10000 CPU cycles the board calls Advance, which tops each channel's
// output stream up with freshly generated 48000 Hz samples: generation runs at the pace at
// which the output plays, and so do the end flags, which the board offers as the sound
// interrupt. Source samples are held for 48000 / rate output samples, without interpolation.
// A cold reset leaves the unit alone. Main thread only.
//
// The registers, the playback of each channel and the status are one state struct (State,
// RestoreState). The RAM and the output are wiring, and so is which channels got a stream from
// the output; they stay outside it, with the buffer that each push is generated into.
#pragma once

#include "audio/AudioOutput.h"

#include <array>
#include <cstdint>
#include <vector>

class TVELKAudioSystem {
public:
    static constexpr int kChannels = 4;
    static constexpr uint32_t kOutputRate = 48000;
    static constexpr uint32_t kSampleClock = 16000000;
    static constexpr uint32_t kMaxRate = 31250; // periods below 512 count as 512
    static constexpr uint8_t kMaxVolume = 64;
    static constexpr uint32_t kTopUpSamples = 32000;
    static constexpr uint32_t kRamMask = 0x7FFFF; // sample reads wrap in the 512 KB

    struct TChannel {
        // Registers.
        uint16_t location = 0;  // start of the run in 2-byte units
        uint8_t locationHi = 0; // bits 18-17 of the start address
        uint16_t duration = 0;  // length of the run in 2-byte units
        uint16_t period = 0;    // sample period in 16 MHz clocks
        uint8_t volume = 0;     // 0..64
        uint8_t pan = 0;        // 0 both, 1 right, 2 left, 3 both
        // Playback.
        bool playing = false;
        uint32_t start = 0;  // byte address of the run, latched when it (re)starts
        uint32_t length = 0; // byte length of the run, latched likewise
        uint32_t rate = kMaxRate;
        uint32_t position = 0; // byte address of the current sample
        double phase = 1.0;    // output samples left to hold the current one, plus one

        template <class S, class V> static void Fields(S& s, V& v) {
            v(s.location, s.locationHi, s.duration, s.period, s.volume, s.pan, s.playing, s.start,
              s.length, s.rate, s.position, s.phase);
        }
        bool operator==(const TChannel&) const = default;
    };

    // Everything the unit holds, at its power-on values: channels 0 and 1 on the right, 2 and 3
    // on the left.
    struct TState {
        // Bits 0-3: channel playing; bits 4-7: channel reached the end of its run.
        uint8_t status = 0;
        std::array<TChannel, kChannels> channels{{{.pan = 1}, {.pan = 1}, {.pan = 2}, {.pan = 2}}};

        template <class S, class V> static void Fields(S& s, V& v) { v(s.status, s.channels); }
        bool operator==(const TState&) const = default;
    };

    // ram: the board's 512 KB main RAM. output: the host's audio output, or null for none; it
    // is opened here and closed by the destructor, and must outlive the unit.
    TVELKAudioSystem(const uint8_t* ram, TAudioOutput* output);
    ~TVELKAudioSystem();
    TVELKAudioSystem(const TVELKAudioSystem&) = delete;
    TVELKAudioSystem& operator=(const TVELKAudioSystem&) = delete;

    // reg is the port number & 0x3F: 0x10-0x1F channel registers, 0x22 panning, 0x24-0x27
    // location high bits.
    void WriteChannelRegister(uint8_t reg, uint16_t value);
    // The register's low byte, which is what the port delivers.
    uint8_t ReadChannelRegister(uint8_t reg);
    // One bit per channel: 1 starts a stopped channel, 0 stops it.
    void StartStop(uint8_t mask);
    void ClearEnd(uint8_t channel);
    // Bits 0-3: channel playing; bits 4-7: channel reached the end of its run.
    uint8_t ReadStatus() const { return state.status; }
    // One sound block (the cycle count is not used): tops every stream up.
    void Advance(int32_t cycles);
    // The panning register as the four channels' sides give it back.
    uint8_t PanningRegister() const;

    const TState& State() const { return state; }
    // Replaces the state whole and routes each stream to its channel's side. What the output
    // has queued stays: it belongs to the output.
    void RestoreState(const TState& s);

private:
    void StartChannel(int c);
    void Generate(int c, uint32_t count);

    TState state;
    const uint8_t* ram;
    TAudioOutput* output = nullptr;          // null when there is none or it could not be opened
    std::array<bool, kChannels> hasStream{}; // the output opened the channel's stream
    std::vector<int16_t> buffer;             // one push's samples, allocated with the streams
};
