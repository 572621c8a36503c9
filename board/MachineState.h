// The whole machine's state as one value: the board's own registers and counters, main RAM, the
// CPU's registers and slice counters, and every device's state.
//
// CaptureMachineState reads a board without changing anything in it. RestoreMachineState puts a
// captured state back into a board; the board's images, its wiring to the outside (sound
// output, files, pointer) and its settings (the slice length) stay as they are. As bytes
// (WriteMachineState, ReadMachineState) it is what save states and rewinding build on: reading
// parses into a separate value and touches the board only when every byte was understood.
#pragma once

#include "base/StateIO.h"
#include "board/Velkboard.h"

#include <cstdint>
#include <cstring>
#include <vector>

// The register block compares slot by slot (19 32-bit slots, no padding).
inline bool operator==(const z80regs& a, const z80regs& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The CPU's registers and its slice counters.
struct TCpuState {
    z80regs regs{};
    int32_t cycleCount = 0;
    int32_t cyclePeriod = 0;

    template <class S, class V> static void Fields(S& s, V& v) {
        auto& r = s.regs;
        v(r.AF, r.BC, r.DE, r.HL, r.IX, r.IY, r.PC, r.SP, r.AltAF, r.AltBC, r.AltDE, r.AltHL,
          r.IFF1, r.IFF2, r.Halted, r.IM, r.I, r.R, r.RBit7, s.cycleCount, s.cyclePeriod);
    }
    bool operator==(const TCpuState&) const = default;
};

struct TMachineState {
    TBoardState board;
    std::vector<uint8_t> ram;
    TCpuState cpu;
    TVideoState video;
    TVELKPIC::TState pic;
    TVELKTimer::TState timer;
    TVELKKeyboard::TState keyboard;
    TVELKMouse::TState mouse;
    TVELKMathsAssist::TState maths;
    TVELKSDCard::TState sdCard;
    TVELKAudioSystem::TState audio;
    TVELKSerial::TState serial;

    template <class S, class V> static void Fields(S& s, V& v) {
        v(s.board, s.ram, s.cpu, s.video, s.pic, s.timer, s.keyboard, s.mouse, s.maths, s.sdCard,
          s.audio, s.serial);
    }
    bool operator==(const TMachineState&) const = default;
};

// withSdImage false leaves the SD card's image out (empty), for copies that keep its written
// blocks apart.
TMachineState CaptureMachineState(const TVELKBoard& board, bool withSdImage = true);
// The same into a state whose storage is used again: for copies taken over and over.
void CaptureMachineState(const TVELKBoard& board, TMachineState& state, bool withSdImage);
// False, and the board unchanged, when the state cannot be a board's (main RAM of another size).
bool RestoreMachineState(TVELKBoard& board, const TMachineState& state);

std::vector<uint8_t> WriteMachineState(const TVELKBoard& board);
// False, and the board unchanged, when the bytes are not a whole machine state.
bool ReadMachineState(TVELKBoard& board, const std::vector<uint8_t>& bytes);
