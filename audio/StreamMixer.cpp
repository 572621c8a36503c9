// Queues, routing and the clipped stereo mix of the four output streams.
#include "audio/StreamMixer.h"

#include <algorithm>

// Reopening a stream that is already open drops whatever was still queued on it.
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

// The whole run is appended at the back of the deque, so Mix takes the samples in the order they
// were pushed.
void TStreamMixer::Push(int stream, const int16_t* samples, size_t count) {
    if (!IsOpen(stream)) return;
    std::deque<int16_t>& queue = state.streams[stream].queue;
    queue.insert(queue.end(), samples, samples + count);
}

void TStreamMixer::Route(int stream, TSpeaker speaker) {
    if (IsOpen(stream)) state.streams[stream].speaker = speaker;
}

// shrink_to_fit lets the deques give back their memory; the scope rings go back to silence with
// next at 0.
void TStreamMixer::CloseAll() {
    open.fill(false);
    for (TStreamState& s : state.streams) {
        s.queue.clear();
        s.queue.shrink_to_fit();
    }
    scopes = {};
}

void TStreamMixer::Mix(int16_t* stereo, size_t frames, int16_t* const* streams) {
    // A stream that had samples but not enough for the whole request runs dry: one underrun.
    for (int i = 0; i < TAudioOutput::kStreamCount; ++i) {
        const std::deque<int16_t>& queue = state.streams[i].queue;
        // Example: a request of 512 frames against 300 queued samples counts one underrun; an
        // empty queue counts none, as it was dry before the request.
        if (open[i] && !queue.empty() && queue.size() < frames) ++underruns;
    }
    for (size_t f = 0; f < frames; ++f) {
        int32_t left = 0, right = 0;
        for (int i = 0; i < TAudioOutput::kStreamCount; ++i) {
            TStreamState& s = state.streams[i];
            int16_t sample = 0;
            if (open[i] && !s.queue.empty()) {
                sample = s.queue.front();
                s.queue.pop_front();
            }
            // The scope records the sample before the audible mask is applied, so a stream that is
            // not heard still shows its trace.
            TScope& scope = scopes[i];
            scope.samples[scope.next] = sample;
            scope.next = (scope.next + 1) % kScopeSamples;
            if (!(audible >> i & 1)) sample = 0;
            const int16_t toLeft = s.speaker != TSpeaker::Right ? sample : int16_t{0};
            const int16_t toRight = s.speaker != TSpeaker::Left ? sample : int16_t{0};
            left += toLeft;
            right += toRight;
            if (streams && streams[i]) {
                streams[i][2 * f] = toLeft;
                streams[i][2 * f + 1] = toRight;
            }
        }
        // Sums are clipped only here: two streams at 20000 on the left give 40000, written as
        // 32767, while their own shares stay unclipped.
        stereo[2 * f] = static_cast<int16_t>(std::clamp<int32_t>(left, INT16_MIN, INT16_MAX));
        stereo[2 * f + 1] = static_cast<int16_t>(std::clamp<int32_t>(right, INT16_MIN, INT16_MAX));
    }
}

size_t TStreamMixer::CopyScope(int stream, int16_t* out, size_t count) const {
    if (!Valid(stream)) return 0;
    count = std::min(count, kScopeSamples);
    const TScope& scope = scopes[stream];
    // Example: with next 100 and count 300, reading starts at 1848, runs to 2047, then wraps to 0
    // through 99.
    size_t from = (scope.next + kScopeSamples - count) % kScopeSamples;
    for (size_t i = 0; i < count; ++i)
        out[i] = scope.samples[(from + i) % kScopeSamples];
    return count;
}
