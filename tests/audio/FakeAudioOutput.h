// An audio output that records what the sound unit asks of it and answers from settings: open
// results, the queued amount per stream. Pushed samples are kept per stream.
#pragma once

#include "audio/AudioOutput.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct TFakeAudioOutput : TAudioOutput {
    bool Open() override {
        ++opens;
        return openResult;
    }
    bool OpenStream(int stream, TSpeaker speaker) override {
        if (!streamResult[stream]) return false;
        route[stream] = speaker;
        return true;
    }
    uint32_t QueuedBytes(int stream) override { return queuedBytes[stream]; }
    void Push(int stream, const int16_t* samples, size_t count) override {
        pushed[stream].insert(pushed[stream].end(), samples, samples + count);
        ++pushes[stream];
    }
    void Route(int stream, TSpeaker speaker) override {
        route[stream] = speaker;
        routeCalls.emplace_back(stream, speaker);
    }
    void Close() override { ++closes; }

    // Settings.
    bool openResult = true;
    std::array<bool, kStreamCount> streamResult{true, true, true, true};
    std::array<uint32_t, kStreamCount> queuedBytes{};
    // Record.
    int opens = 0;
    int closes = 0;
    std::array<std::optional<TSpeaker>, kStreamCount> route;
    std::vector<std::pair<int, TSpeaker>> routeCalls;
    std::array<std::vector<int16_t>, kStreamCount> pushed;
    std::array<int, kStreamCount> pushes{};
};
