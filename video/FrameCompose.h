// Frame composition: the visible part of the video chip's line buffers (raster lines 16..255,
// columns 96..495) as a 400 x 240 picture of ARGB32 colours, and its nearest-neighbour stretch to
// the 600 x 408 screen. The window's presentation step and the headless runner both call these;
// the presentation step also counts itself in PresentedFrameCount.
#pragma once

#include "video/Velkvideo.h"

#include <cstdint>

constexpr int32_t kFrameWidth = TVELKVideo::kVisibleColumns; // 400
constexpr int32_t kFrameHeight = TVELKVideo::kVisibleLines;  // 240
constexpr int32_t kScreenWidth = 600;
constexpr int32_t kScreenHeight = 408;

// Presentation steps since the debugger's speed display last read and cleared it.
extern uint32_t PresentedFrameCount;

// Writes the 400 x 240 picture, row-major, into `frame`. Each pixel takes its colour from its
// line's palette copy: the sprite pixel where sprites are enabled and one is there, else the
// playfield's.
void ComposeFrame(const TVELKVideo& video, uint32_t* frame);

// Stretches a 400 x 240 frame onto 600 x 408 (row-major), each output pixel taking the source
// pixel its top-left corner falls in. Output rows start outStride pixels apart (at least 600):
// the stretch can go straight into a part of a larger picture.
void StretchFrame(const uint32_t* frame, uint32_t* out, int32_t outStride = kScreenWidth);
