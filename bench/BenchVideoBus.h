// The video chip's bus for the benchmarks: 512 KB of main RAM, all zero, and register writes of
// the line coprocessor ignored.
#pragma once

#include "video/Velkvideo.h"

#include <cstdint>
#include <vector>

class TBenchBus : public TVideoBus {
public:
    const uint8_t* MainRam() const override { return ram.data(); }
    void HardwareRegisterWrite(uint16_t, uint8_t) override {}

private:
    std::vector<uint8_t> ram = std::vector<uint8_t>(524288, 0);
};
