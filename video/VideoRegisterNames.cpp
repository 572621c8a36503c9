// The register area's names, by address range.
#include "video/VideoRegisterNames.h"

#include <array>

namespace {

// The video chip's registers 0x00-0x1F (low address byte).
constexpr std::array<const char*, 0x20> kVideoNames = {
    "unused",
    "vreg_vidctrl",
    "display window",
    "mode register",
    "raster control",
    "raster line",
    "page select",
    "vreg_sprctrl",
    "maths multiplier low",
    "maths multiplier high",
    "maths table index",
    "line-draw colour",
    "vreg_ext_vidctrl",
    "LineCop start low",
    "LineCop start high",
    "palette select",
    "blit source low",
    "blit source high",
    "blit dest low",
    "blit dest high",
    "blit source modulo",
    "blit dest modulo",
    "blit height",
    "blit width/start",
    "blit control",
    "blit source bank",
    "blit dest bank",
    "unassigned",
    "unassigned",
    "unassigned",
    "unassigned",
    "unassigned",
};

// Builds names such as "plane 3 modulo" by joining the three parts with single spaces.
std::string Numbered(const char* what, unsigned n, const char* part) {
    return std::string(what) + " " + std::to_string(n) + " " + part;
}

// 0x200-0x3FF: only the low address byte is decoded.
std::string VideoName(uint16_t address) {
    // 0x2xx and 0x3xx share this low byte, so both pages get the same names apart from the maths
    // echo.
    const unsigned reg = address & 0xFF;
    if (reg < 0x20) {
        // The board gives 0x208-0x20A to the maths assist; 0x308-0x30A reach the video chip,
        // which ignores them.
        if (address >= 0x300 && reg >= 0x08 && reg <= 0x0A) return "unused (maths echo)";
        return kVideoNames[reg];
    }
    // 0x20-0x3F give "line draw 0" to "line draw 31".
    if (reg < 0x40) return "line draw " + std::to_string(reg - 0x20);
    if (reg < 0x80) {
        static constexpr const char* kBytes[] = {"address byte 0", "address byte 1",
                                                 "address byte 2"};
        // Each of the 16 planes in 0x40-0x7F takes four bytes; for example, 0x4D gives plane 3 and
        // part 1, which is "plane 3 address byte 1".
        const unsigned plane = (reg >> 2) & 15;
        if ((reg & 3) < 3) return Numbered("plane", plane, kBytes[reg & 3]);
        // The fourth byte names a modulo on odd planes and a counter reset on even ones.
        return (plane & 1) ? Numbered("plane", plane, "modulo")
                           : Numbered("plane", plane, "counter reset");
    }
    // 0x80-0x8F are priorities 0-15, and everything from 0x90 up is unassigned.
    if (reg < 0x90) return "sprite priority " + std::to_string(reg - 0x80);
    return "unassigned";
}

std::string SpriteName(uint16_t address) {
    static constexpr const char* kParts[] = {"x", "x/y/image high, height", "y", "image"};
    // There are four bytes per record; for example, 0x432 gives sprite 12 and part 2, which is
    // "sprite 12 y".
    return Numbered("sprite", (address >> 2) & 0x7F, kParts[address & 3]);
}

} // namespace

std::string VideoRegisterName(uint16_t address) {
    // Addresses above 0x7FF wrap around onto the same 2 KB area.
    address &= 0x7FF;
    // There are two bytes per entry; for example, 0x00B is "palette entry 5 high".
    if (address < 0x200)
        return Numbered("palette entry", address >> 1, (address & 1) ? "high" : "low");
    if (address < 0x400) return VideoName(address);
    if (address < 0x600) return SpriteName(address);
    // 0x600-0x7FF pair up the same way; for example, 0x605 is "maths table entry 2 high".
    const unsigned offset = address & 0x1FF;
    return Numbered("maths table entry", offset >> 1, (offset & 1) ? "high" : "low");
}
