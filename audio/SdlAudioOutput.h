// The host's sound device through SDL2: one 48000 Hz stereo 16-bit output device whose audio
// callback mixes the four pushed streams. The emulation pushes and measures the queues on the
// main thread while SDL's audio thread drains them; one lock guards the queues and routes.
// When the audio subsystem or the device cannot be opened, Open fails (with the reason in
// Error()) and the sound unit stays silent.
#pragma once

#include "audio/AudioOutput.h"
#include "audio/StreamMixer.h"

#include <cstdint>
#include <mutex>
#include <string>

class TSdlAudioOutput final : public TAudioOutput {
public:
    // deviceFrames: the size of the device's own buffer, which plays after the queues.
    explicit TSdlAudioOutput(uint16_t deviceFrames = 1024);
    ~TSdlAudioOutput() override;
    TSdlAudioOutput(const TSdlAudioOutput&) = delete;
    TSdlAudioOutput& operator=(const TSdlAudioOutput&) = delete;

    bool Open() override;
    bool OpenStream(int stream, TSpeaker speaker) override;
    uint32_t QueuedBytes(int stream) override;
    void Push(int stream, const int16_t* samples, size_t count) override;
    void Route(int stream, TSpeaker speaker) override;
    void Close() override;
    void SetAudible(uint8_t mask) override;
    size_t CopyScope(int stream, int16_t* out, size_t count) override;

    bool IsOpen() const { return device != 0; }
    // The device buffer as obtained, in frames (0 while closed).
    uint32_t DeviceFrames() const { return obtainedFrames; }
    // Times a fed stream ran dry in the audio callback.
    uint64_t Underruns();
    // Why the last Open failed.
    const std::string& Error() const { return error; }
    // What the audio callback does: fills `length` bytes of stereo 16-bit frames from the
    // queues, under the lock.
    void Fill(uint8_t* bytes, int length);

private:
    static void Callback(void* self, uint8_t* bytes, int length);

    uint16_t requestedFrames;
    uint32_t device = 0; // SDL_AudioDeviceID, 0 while closed
    uint32_t obtainedFrames = 0;
    bool subsystemStarted = false;
    std::string error;
    std::mutex lock;
    TStreamMixer mixer;
};
