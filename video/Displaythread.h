// The presentation thread. About every 10 ms it hands one presentation step to the main thread
// and waits for it; the thread itself only measures time and sleeps. The step composes the
// visible picture from the video chip's line buffers into a 400 x 240 frame, counts itself in
// PresentedFrameCount, and gives the frame to the main window, which draws it stretched onto its
// screen. Presentation samples whatever the line buffers hold; it is not tied to the emulated
// frame.
#pragma once

#include "board/HostInterfaces.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class TVELKBoard;

class VideoThread {
public:
    static constexpr uint32_t kPeriodMs = 10;
    static constexpr uint32_t kStartDelayMs = 20;

    // clock may be null: the system's steady clock is used. Created stopped.
    VideoThread(TVELKBoard& board, TSynchronizer& synchronizer, TClock* clock);
    // Terminates the thread and waits for it.
    ~VideoThread();

    void Start();
    // Asks the thread to end and waits for it, running any step it already handed over.
    void Terminate();
    // One presentation step; runs on the main thread.
    void PresentStep();
    const uint32_t* Frame() const { return frame.data(); }
    // How long to sleep after a step that took elapsedMs.
    static uint32_t SleepAfter(uint32_t elapsedMs) {
        return elapsedMs < kPeriodMs ? kPeriodMs - elapsedMs : 1;
    }

private:
    void Execute();

    TVELKBoard& board;
    TSynchronizer& synchronizer;
    TClock* clock;
    std::unique_ptr<TClock> ownClock;
    std::vector<uint32_t> frame;
    std::atomic<bool> terminated{false};
    std::atomic<bool> ended{false};
    std::thread thread;
};
