// Queues, routing and the clipped stereo mix of the four output streams.
#include "audio/StreamMixer.h"

#include <algorithm>

bool TStreamMixer::OpenStream(int stream, TSpeaker speaker) {
    if (!Valid(stream)) return false;
    TStreamState& s = state.streams[stream];
    open[stream] = true;
    s.speaker = speaker;
    s.queue.clear();
    return true;
}

uint32_t TStreamMixer::QueuedBytes(int stream) const {
    if (!IsOpen(stream)) return 0;
    return static_cast<uint32_t>(state.streams[stream].queue.size() * sizeof(int16_t));
}

void TStreamMixer::Push(int stream, const int16_t* samples, size_t count) {
    if (!IsOpen(stream)) return;
    std::deque<int16_t>& queue = state.streams[stream].queue;
    queue.insert(queue.end(), samples, samples + count);
}

void TStreamMixer::Route(int stream, TSpeaker speaker) {
    if (IsOpen(stream)) state.streams[stream].speaker = speaker;
}

void TStreamMixer::CloseAll() {
    open.fill(false);
    for (TStreamState& s : state.streams) {
        s.queue.clear();
        s.queue.shrink_to_fit();
    }
}

void TStreamMixer::Mix(int16_t* stereo, size_t frames) {
    // A stream that had samples but not enough for the whole request runs dry: one underrun.
    for (int i = 0; i < TAudioOutput::kStreamCount; ++i) {
        const std::deque<int16_t>& queue = state.streams[i].queue;
        if (open[i] && !queue.empty() && queue.size() < frames) ++underruns;
    }
    for (size_t f = 0; f < frames; ++f) {
        int32_t left = 0, right = 0;
        for (int i = 0; i < TAudioOutput::kStreamCount; ++i) {
            TStreamState& s = state.streams[i];
            if (!open[i] || s.queue.empty()) continue;
            int32_t sample = s.queue.front();
            s.queue.pop_front();
            if (s.speaker != TSpeaker::Right) left += sample;
            if (s.speaker != TSpeaker::Left) right += sample;
        }
        stereo[2 * f] = static_cast<int16_t>(std::clamp<int32_t>(left, INT16_MIN, INT16_MAX));
        stereo[2 * f + 1] = static_cast<int16_t>(std::clamp<int32_t>(right, INT16_MIN, INT16_MAX));
    }
}
