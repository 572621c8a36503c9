// Names of the registers in the board's register area 0x000-0x7FF, as the CPU and the line
// coprocessor reach them: the palette, the video chip's registers (0x300-0x3FF repeat
// 0x200-0x2FF), the maths assist's registers, the sprite records and the maths table. For the
// windows that show register writes; pure functions of the address.
#pragma once

#include <cstdint>
#include <string>

// The register at address & 0x7FF, e.g. "vreg_vidctrl", "palette entry 5 high",
// "sprite 12 y", "plane 3 address byte 1".
std::string VideoRegisterName(uint16_t address);
