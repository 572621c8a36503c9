// An audio output that records what the sound unit and the host ask of it and answers from
// settings: open results, the queued amount and the scope samples per stream. Pushed samples
// and the streams the host chose to hear are kept.
#pragma once

#include "audio/AudioOutput.h"

#include <algorithm>
#include <array>
#include <cstddef>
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
    void SetAudible(uint8_t mask) override { audible.push_back(mask); }
    size_t CopyScope(int stream, int16_t* out, size_t count) override {
        const std::vector<int16_t>& kept = scope[stream];
        count = std::min(count, kept.size());
        std::copy(kept.end() - static_cast<std::ptrdiff_t>(count), kept.end(), out);
        return count;
    }

    // Settings.
    bool openResult = true;
    std::array<bool, kStreamCount> streamResult{true, true, true, true};
    std::array<uint32_t, kStreamCount> queuedBytes{};
    std::array<std::vector<int16_t>, kStreamCount> scope; // oldest first
    // Record.
    int opens = 0;
    int closes = 0;
    std::array<std::optional<TSpeaker>, kStreamCount> route;
    std::vector<std::pair<int, TSpeaker>> routeCalls;
    std::array<std::vector<int16_t>, kStreamCount> pushed;
    std::array<int, kStreamCount> pushes{};
    std::vector<uint8_t> audible; // each SetAudible
};
