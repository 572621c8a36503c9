// The presentation thread. About every 10 ms it hands one presentation step to the main thread
// and waits for it; the thread itself only measures time and sleeps. The step composes the
// visible picture from the video chip's line buffers into a 400 x 240 frame, counts itself in
// PresentedFrameCount, and gives the frame to the main window, which draws it stretched onto its
// screen; while nothing the picture comes from has changed (TVELKVideo::PictureChanges), it gives
// the frame it composed last. Presentation samples whatever the line buffers hold; it is not tied
// to the emulated frame.
//
// In the desktop window the steps run from a main-thread timer instead (StartOn), at the same
// cadence: no thread starts and none hands anything over.
#pragma once

#include "base/HostInterfaces.h"
#include "base/StepThread.h"

#include <cstdint>
#include <vector>

class TVELKVideo;

class VideoThread : public TStepThread {
public:
    static constexpr uint32_t kPeriodMs = 10;
    static constexpr uint32_t kStartDelayMs = 20;

    // Presents the video chip's picture in the window. clock may be null: the system's steady
    // clock is used. Created stopped.
    VideoThread(const TVELKVideo& video, TMainWindowHost& window, TSynchronizer& synchronizer,
                TClock* clock);
    // Terminates the thread and waits for it.
    ~VideoThread() override;

    // Presents from timer (see TMainThreadTimer) instead of the thread; timer must outlive this.
    void StartOn(TMainThreadTimer& timer);
    // One presentation step; runs on the main thread.
    void PresentStep();
    const uint32_t* Frame() const { return frame.data(); }
    // How long to sleep after a step that took elapsedMs.
    static uint32_t SleepAfter(uint32_t elapsedMs) { return SleepAfterStep(elapsedMs, kPeriodMs); }

private:
    void Loop() override;
    // A timeout of the timer: a step, then the timer for the next one.
    void TimedStep();

    const TVELKVideo& video;
    TMainWindowHost& window;
    std::vector<uint32_t> frame;
    // The chip's count of picture changes when the frame was composed, if it has been.
    uint64_t composedChanges = 0;
    bool composed = false;
};
