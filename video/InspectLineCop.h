// The line coprocessor's list as the coprocessor would run it in a frame: decoded from its
// start address, the selected register followed through selects and steps, up to the
// instruction after which the frame's list can run no further. Reads the chip's state and main
// RAM only: nothing changes, nothing is logged.
#pragma once

#include "video/Velkvideo.h"

#include <cstdint>
#include <string>
#include <vector>

struct TLineCopLine {
    uint16_t address = 0; // list address; the word is at main RAM 0x70000 + address
    uint16_t word = 0;
    // "WAIT line 100", "SELECT $201 (vreg_vidctrl)",
    // "WRITE $05 to $201 (vreg_vidctrl) +step next-line restart"
    std::string text;
    bool lastExecuted = false; // the instruction the coprocessor executed last
};

struct TLineCopView {
    bool enabled = false;
    uint16_t start = 0;
    uint16_t pc = 0;
    uint16_t reg = 0;
    uint16_t waitLine = 0;
    int32_t lastExecuted = -1; // list address, -1: none since the last reset
    std::vector<TLineCopLine> lines;
    // Why the listing ends: "restart", "wait for line 400 never comes", ...
    std::string end;
};

inline constexpr size_t kLineCopListingBound = 4096;

// mainRam: the board's 512 KB main RAM.
TLineCopView InspectLineCop(const TVELKVideo& video, const uint8_t* mainRam,
                            size_t bound = kLineCopListingBound);
