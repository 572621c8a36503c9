// Decoding of the line coprocessor's list, instruction by instruction as RunLineCop executes it.
#include "video/InspectLineCop.h"

#include "video/VideoRegisterNames.h"

#include <cstdio>
#include <optional>

namespace {

std::string RegisterText(std::optional<uint16_t> reg) {
    // Before any SELECT, the walk does not know the register, and a write names it this way.
    if (!reg) return "the register selected before";
    char text[16];
    std::snprintf(text, sizeof text, "$%03X", *reg);
    return std::string(text) + " (" + VideoRegisterName(*reg) + ")";
}

// Follows the coprocessor's register and wait line through the list.
class TListWalk {
public:
    explicit TListWalk(TLineCopView& listing) : view(listing) {}

    // Decodes one instruction; false when the frame's list cannot go on after it.
    bool Decode(TLineCopLine& line) {
        const uint16_t word = line.word;
        char text[64];
        // The top two bits choose the instruction: 3 is WAIT, 2 is SELECT, and 0 or 1 is WRITE.
        // For a write, bit 14 is also the step flag.
        switch (word >> 14) {
        case 3: {
            const uint16_t target = word & 0x1FF;
            std::snprintf(text, sizeof text, "WAIT line %u", target);
            line.text = text;
            // The target is nine bits, so up to 511. A target of 400 ends the listing as never
            // reached, and a target at or below the current wait line ends it as already passed.
            if (target > 311)
                return Ends("wait for line " + std::to_string(target) + ", which never comes");
            if (target <= waitLine)
                return Ends("wait for line " + std::to_string(target) + ", already passed");
            waitLine = target;
            return true;
        }
        case 2:
            reg = word & 0x7FF;
            line.text = "SELECT " + RegisterText(reg);
            return true;
        default: {
            std::snprintf(text, sizeof text, "WRITE $%02X to ", word & 0xFF);
            line.text = text + RegisterText(reg);
            if (word & 0x4000) {
                line.text += " +step";
                // Stepping wraps within eleven bits, so 0x7FF steps to 0x000. An unknown register
                // stays unknown.
                if (reg) reg = (*reg + 1) & 0x7FF;
            }
            if (word & 0x2000) {
                line.text += " next-line";
                // A next-line write moves the expected line on by one, so a later WAIT for that
                // same line counts as passed.
                ++waitLine;
            }
            if (word & 0x1000) {
                line.text += " restart";
                return Ends("restart");
            }
            return true;
        }
        }
    }

private:
    bool Ends(const std::string& why) {
        view.end = why;
        return false;
    }

    TLineCopView& view;
    std::optional<uint16_t> reg;
    // At the frame's start the list runs at the end of line 0.
    uint32_t waitLine = 0;
};

} // namespace

TLineCopView InspectLineCop(const TVELKVideo& video, const uint8_t* mainRam, size_t bound) {
    const TVideoState& s = video.State();
    TLineCopView view;
    view.enabled = s.copEnable;
    view.start = s.copStart;
    view.pc = s.copPC;
    view.reg = s.copRegister;
    view.waitLine = s.copWaitLine;
    view.lastExecuted = video.LastLineCopInstruction();
    // Without main RAM, the view still carries the chip's registers but lists no instructions.
    if (!mainRam) return view;
    const uint8_t* list = mainRam + TVELKVideo::kLineCopBase;
    TListWalk walk(view);
    uint16_t pc = s.copStart;
    while (view.lines.size() < bound) {
        TLineCopLine line;
        line.address = pc;
        // The word is little-endian. The high byte's address wraps at sixteen bits, so at 0xFFFF
        // it is read from list address 0.
        line.word = static_cast<uint16_t>(list[pc] | list[static_cast<uint16_t>(pc + 1)] << 8);
        line.lastExecuted = view.lastExecuted == pc;
        pc = static_cast<uint16_t>(pc + 2);
        const bool goesOn = walk.Decode(line);
        view.lines.push_back(std::move(line));
        if (!goesOn) return view;
        // After the add, a pc below 2 means it wrapped: 0xFFFE becomes 0x0000 and 0xFFFF becomes
        // 0x0001.
        if (pc < 2) {
            view.end = "the list address wraps past $FFFF";
            return view;
        }
    }
    // When the bound is reached, the list may go on, but the listing stops here.
    view.end = "listing ends after " + std::to_string(bound) + " instructions";
    return view;
}
