/*
 * Copies the board, its CPU registers and cycle counters, its RAM and each device's state into a
 * TMachineState and puts one back. It also turns the machine into bytes and bytes back into the
 * machine through WriteState and TStateReader. Capture fills a state it is given, so a caller can
 * reuse one. Restore writes the devices before the board's own state.
 */
#include "board/MachineState.h"

#include <algorithm>

TMachineState CaptureMachineState(const TVELKBoard& board, bool withSdImage) {
    TMachineState state;
    CaptureMachineState(board, state, withSdImage);
    return state;
}

void CaptureMachineState(const TVELKBoard& board, TMachineState& state, bool withSdImage) {
    state.board = board.State();
    state.ram.assign(board.MainRam(), board.MainRam() + TVELKBoard::kRamSize);
    state.cpu.regs = board.Regs;
    state.cpu.cycleCount = board.CycleCount;
    state.cpu.cyclePeriod = board.CyclePeriod;
    state.video = board.video->State();
    state.pic = board.pic->State();
    state.timer = board.timer->State();
    state.keyboard = board.keyboard->State();
    state.mouse = board.mouse->State();
    state.maths = board.maths->State();
    state.sdCard = withSdImage ? board.sdCard->State() : board.sdCard->StateWithoutImage();
    state.audio = board.audio->State();
    state.serial = board.serial->State();
}

bool RestoreMachineState(TVELKBoard& board, const TMachineState& state) {
    // This is the only check: a RAM of the wrong size fails before anything is written, leaving
    // the board as it was, while the other parts are applied as given.
    if (state.ram.size() != TVELKBoard::kRamSize) return false;
    std::copy(state.ram.begin(), state.ram.end(), board.MainRam());
    board.Regs = state.cpu.regs;
    board.CycleCount = state.cpu.cycleCount;
    board.CyclePeriod = state.cpu.cyclePeriod;
    board.video->RestoreState(state.video);
    board.pic->RestoreState(state.pic);
    board.timer->RestoreState(state.timer);
    board.keyboard->RestoreState(state.keyboard);
    board.mouse->RestoreState(state.mouse);
    board.maths->RestoreState(state.maths);
    board.sdCard->RestoreState(state.sdCard);
    board.audio->RestoreState(state.audio);
    board.serial->RestoreState(state.serial);
    // Last: the board maps its pages from its paging registers.
    board.RestoreState(state.board);
    return true;
}

std::vector<uint8_t> WriteMachineState(const TVELKBoard& board) {
    return WriteState(CaptureMachineState(board));
}

bool ReadMachineState(TVELKBoard& board, const std::vector<uint8_t>& bytes) {
    TMachineState state;
    TStateReader reader(bytes);
    reader(state);
    // Bytes left over after the state was read fail the load before RestoreMachineState touches
    // the board.
    if (!reader.AtEnd()) return false;
    return RestoreMachineState(board, state);
}
