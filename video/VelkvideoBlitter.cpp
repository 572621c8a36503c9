// The blitter: copies a rectangle of bytes within video RAM, row by row, ascending or
// descending, optionally skipping zero source bytes, with a signed modulo per side between rows.
// Writing the width register runs the whole copy before the write returns. Addresses wrap to the
// 19 bits of video RAM whatever the registers hold.
#include "video/Velkvideo.h"

#include "base/DiagLog.h"
#include "video/FrameTimeline.h"

namespace {

// A modulo's low byte: bits 9-8 kept, bits 15-10 cleared (a positive 0..1023).
int16_t WithModuloLow(int16_t modulo, uint8_t value) {
    return static_cast<int16_t>((static_cast<uint16_t>(modulo) & 0x0300) | value);
}

// A modulo's bits 9-8 from the control register; bit 9 also sets bits 15-10 (negative).
int16_t WithModuloHigh(int16_t modulo, uint8_t bits) {
    uint16_t result = (static_cast<uint16_t>(modulo) & 0x00FF) | (bits & 3) << 8;
    if (bits & 2) result |= 0xFC00;
    return static_cast<int16_t>(result);
}

// Address bits 15-0, bit 16 from the bank's bit 0 or the control bit, bits 18-17 from the bank.
uint32_t FullAddress(uint16_t address, uint8_t bank, bool controlBit16) {
    uint32_t full = address | static_cast<uint32_t>(bank & 6) << 16;
    if ((bank & 1) || controlBit16) full |= 0x10000;
    return full;
}

} // namespace

void TVELKVideo::WriteBlitterRegister(uint16_t address, uint8_t value) {
    switch (address & 0xFF) {
    case 0x10: state.blitSource = (state.blitSource & 0xFF00) | value; break;
    case 0x11:
        state.blitSource = static_cast<uint16_t>((state.blitSource & 0x00FF) | value << 8);
        break;
    case 0x12: state.blitDest = (state.blitDest & 0xFF00) | value; break;
    case 0x13:
        state.blitDest = static_cast<uint16_t>((state.blitDest & 0x00FF) | value << 8);
        break;
    case 0x14: state.blitSourceModulo = WithModuloLow(state.blitSourceModulo, value); break;
    case 0x15: state.blitDestModulo = WithModuloLow(state.blitDestModulo, value); break;
    case 0x16: state.blitHeight = value; break;
    case 0x17:
        state.blitWidth = value;
        RunBlit();
        break;
    case 0x18:
        state.blitControl = value;
        state.blitSourceModulo = WithModuloHigh(state.blitSourceModulo, value);
        state.blitDestModulo = WithModuloHigh(state.blitDestModulo, value >> 2);
        break;
    case 0x19: state.blitSourceBank = value & 7; break;
    default: state.blitDestBank = value & 7; break;
    }
}

uint32_t TVELKVideo::BlitSourceAddress() const {
    return FullAddress(state.blitSource, state.blitSourceBank, state.blitControl & 0x10);
}

uint32_t TVELKVideo::BlitDestAddress() const {
    return FullAddress(state.blitDest, state.blitDestBank, state.blitControl & 0x20);
}

// One byte at a time in the chosen order, so an overlapping copy behaves as that byte loop does.
// The registers keep their values: writing the width again repeats the copy.
void TVELKVideo::RunBlit() {
    uint32_t source = BlitSourceAddress();
    uint32_t dest = BlitDestAddress();
    if (DiagEnabled(DiagVideo)) {
        DiagLog(DiagVideo, "Begin Blit from 0x%6.6X to 0x%6.6X", source, dest);
        // Signed modulos: a negative one prints with eight digits.
        DiagLog(DiagVideo, "Blit W: %d, H: %d, Mod (s/d): 0x%3.3X, 0x%3.3X", state.blitWidth,
                state.blitHeight,
                static_cast<unsigned>(static_cast<int32_t>(state.blitSourceModulo)),
                static_cast<unsigned>(static_cast<int32_t>(state.blitDestModulo)));
    }
    if (timeline) [[unlikely]]
        timeline->Blit(source, dest, state.blitWidth, state.blitHeight, state.blitControl,
                       state.blitSourceModulo, state.blitDestModulo);
    const bool ascending = state.blitControl & 0x40;
    const bool transparent = state.blitControl & 0x80;
    // Steps as 32-bit two's complement, wrapped to 19 bits after every addition.
    const uint32_t byteStep = ascending ? 1u : ~0u;
    const uint32_t sourceRowStep =
        static_cast<uint32_t>(ascending ? static_cast<int32_t>(state.blitSourceModulo)
                                        : -static_cast<int32_t>(state.blitSourceModulo));
    const uint32_t destRowStep =
        static_cast<uint32_t>(ascending ? static_cast<int32_t>(state.blitDestModulo)
                                        : -static_cast<int32_t>(state.blitDestModulo));
    uint8_t* vram = state.videoRam.data();
    state.blitBytes += (state.blitWidth + 1u) * (state.blitHeight + 1u);
    for (int rowIndex = 0; rowIndex <= state.blitHeight; ++rowIndex) {
        for (int column = 0; column <= state.blitWidth; ++column) {
            const uint8_t byte = vram[source];
            if (!transparent || byte != 0) vram[dest] = byte;
            source = (source + byteStep) & kVideoAddressMask;
            dest = (dest + byteStep) & kVideoAddressMask;
        }
        source = (source + sourceRowStep) & kVideoAddressMask;
        dest = (dest + destRowStep) & kVideoAddressMask;
    }
}
