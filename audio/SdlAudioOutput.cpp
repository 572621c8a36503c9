// SDL2 playback of the four streams: the device callback mixes them under the lock.
#include "audio/SdlAudioOutput.h"

#include <SDL.h>

#include <cstring>

TSdlAudioOutput::TSdlAudioOutput(uint16_t deviceFrames) : requestedFrames(deviceFrames) {}

TSdlAudioOutput::~TSdlAudioOutput() {
    Close();
}

// Calling Close first releases a device and subsystem left by an earlier Open, so Open can be
// called again; error is cleared so Error() reports only this attempt.
bool TSdlAudioOutput::Open() {
    Close();
    error.clear();
    // SDL's audio brings up its event system, which would otherwise take over SIGINT and
    // SIGTERM and leave the program running when it is asked to end.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio: ") + SDL_GetError();
        return false;
    }
    subsystemStarted = true;
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = requestedFrames;
    wanted.callback = &TSdlAudioOutput::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware wants behind the callback.
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        error = std::string("no audio device: ") + SDL_GetError();
        // Only the subsystem started above is shut down again, so a failed Open leaves nothing
        // started.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted = false;
        return false;
    }
    // DeviceFrames reports the buffer size the device gave back, which may differ from
    // requestedFrames.
    obtainedFrames = obtained.samples;
    // Unpausing starts the callback: from here on Fill runs on SDL's audio thread.
    SDL_PauseAudioDevice(device, 0);
    return true;
}

bool TSdlAudioOutput::OpenStream(int stream, TSpeaker speaker) {
    // Before a successful Open, or after Close, no stream can be opened.
    if (device == 0) return false;
    std::lock_guard<std::mutex> guard(lock);
    return mixer.OpenStream(stream, speaker);
}

uint32_t TSdlAudioOutput::QueuedBytes(int stream) {
    std::lock_guard<std::mutex> guard(lock);
    return mixer.QueuedBytes(stream);
}

void TSdlAudioOutput::Push(int stream, const int16_t* samples, size_t count) {
    std::lock_guard<std::mutex> guard(lock);
    mixer.Push(stream, samples, count);
}

void TSdlAudioOutput::Route(int stream, TSpeaker speaker) {
    std::lock_guard<std::mutex> guard(lock);
    mixer.Route(stream, speaker);
}

// The device is closed before the lock is taken, so Fill cannot be running when the queues are
// cleared; the subsystem is quit last, after the device is gone.
void TSdlAudioOutput::Close() {
    if (device != 0) {
        SDL_CloseAudioDevice(device); // waits for a callback in progress
        device = 0;
        obtainedFrames = 0;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        mixer.CloseAll();
    }
    if (subsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted = false;
    }
}

void TSdlAudioOutput::SetAudible(uint8_t mask) {
    std::lock_guard<std::mutex> guard(lock);
    mixer.SetAudible(mask);
}

size_t TSdlAudioOutput::CopyScope(int stream, int16_t* out, size_t count) {
    std::lock_guard<std::mutex> guard(lock);
    return mixer.CopyScope(stream, out, count);
}

uint64_t TSdlAudioOutput::Underruns() {
    std::lock_guard<std::mutex> guard(lock);
    return mixer.Underruns();
}

void TSdlAudioOutput::Fill(uint8_t* bytes, int length) {
    // Four bytes a frame: a length of 4096 bytes gives 1024 frames, mixed in two 512-frame passes
    // through the stack block.
    size_t frames = static_cast<size_t>(length) / (2 * sizeof(int16_t));
    int16_t block[2 * 512];
    // The lock is held across the whole fill, so a push from the main thread waits until the
    // device buffer is filled.
    std::lock_guard<std::mutex> guard(lock);
    while (frames > 0) {
        size_t n = frames < 512 ? frames : 512;
        mixer.Mix(block, n);
        std::memcpy(bytes, block, n * sizeof block[0] * 2);
        bytes += n * sizeof block[0] * 2;
        frames -= n;
    }
}

// Static entry point for SDL: self is the userdata pointer set in Open.
void TSdlAudioOutput::Callback(void* self, uint8_t* bytes, int length) {
    static_cast<TSdlAudioOutput*>(self)->Fill(bytes, length);
}
