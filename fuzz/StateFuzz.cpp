// libFuzzer target for loading save states: whole files as they come, and well-formed files
// whose sections carry hostile values.
//
// Input: a mode byte, then
//   - mode bit 0 clear: the rest is a save state file, loaded as the program loads one;
//   - mode bit 0 set: edits to the payload of a real state (the board's own, a few thousand
//     cycles into a program that keeps its devices busy): each edit is a 24-bit offset into
//     the payload and a byte to put there (or, with the offset's top bit set, a 32-bit value
//     there, to reach counts and sizes); the sections are then read as a file's would be after
//     its checksum, so that their own checks are what stands between them and the machine.
// A file that is refused must leave the machine exactly as it was. A state that is taken must
// be runnable: the machine then runs a few thousand cycles on it, and (for whole files) its
// state must then read back as sections that load again.
#include "board/SaveState.h"
#include "fuzz/FuzzCommon.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using fuzz::Check;
using fuzz::TReader;

// Keeps every device busy: the timer, the raster interrupt, two sound channels and the
// keyboard's interrupt, then loops over port reads.
const std::string kBusyRom = {
    '\xF3',                 // di
    '\x31', '\x00', '\x30', // ld sp, 0x3000
    '\xED', '\x56',         // im 1
    '\x3E', '\xC0',         // ld a, 0xC0
    '\xD3', '\x07',         // out (0x07), a: the timer's seed
    '\x3E', '\x8D',         // ld a, 0x8D
    '\xD3', '\x01',         // out (0x01), a: interrupts on
    '\x3E', '\x03',         // ld a, 0x03
    '\xD3', '\x08',         // out (0x08), a: channels 0 and 1 start
    '\xFB',                 // ei
    '\xDB', '\x07',         // loop: in a, (0x07)
    '\xDB', '\x01',         // in a, (0x01)
    '\x18', '\xFA',         // jr loop
};

struct TStateTarget {
    TStateTarget()
        : board(fuzz::MakeFolder("state",
                                 {{"config.txt", "bootrom rom.bin\n"}, {"rom.bin", kBusyRom}})) {
        board.Renew();
        board.Run(50000);
        TSaveState state = CaptureSaveState(*board.board, nullptr);
        payload = SaveStatePayload(state);
    }

    fuzz::TFuzzBoard board;
    std::vector<uint8_t> payload;
};

// The payload with the input's edits.
std::vector<uint8_t> EditedPayload(TReader& in, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> edited = payload;
    while (in.Left() >= 4 && !edited.empty()) {
        const uint32_t where = in.Byte() | in.Byte() << 8 | in.Byte() << 16;
        const size_t at = (where & 0x7FFFFF) % edited.size();
        if (where & 0x800000) {
            const uint32_t value = in.Long();
            std::memcpy(edited.data() + at, &value, std::min<size_t>(4, edited.size() - at));
        } else {
            edited[at] = in.Byte();
        }
    }
    return edited;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TStateTarget target;
    fuzz::TFuzzBoard& fb = target.board;
    fb.Renew();
    TVELKBoard& board = *fb.board;
    TReader in(data, size);
    const uint8_t mode = in.Byte();
    // Renew leaves the same machine every time: what a refused state must leave untouched.
    static const TMachineState before = CaptureMachineState(board);
    TSaveState state;
    std::string error;
    bool read = false;
    if (mode & 1) {
        // The file's own layer is the other mode's: the sections go straight to the reader.
        read = ReadSaveStatePayload(EditedPayload(in, target.payload), state, error);
    } else {
        const std::string rest = in.Rest();
        read = DecodeSaveState(std::vector<uint8_t>(rest.begin(), rest.end()), state, error);
    }
    if (!read || !ApplySaveState(board, nullptr, state, nullptr, error)) {
        Check(!error.empty(), "a refused state has a message");
        Check(CaptureMachineState(board) == before, "a refused state leaves the machine alone");
        return 0;
    }
    // Taken: the machine runs on it, and (for a whole file, which is rarer) what it then holds
    // is a state again.
    board.SetRunState(RunRunning);
    fb.Run(2000 + (mode >> 1) * 40);
    if (mode & 1) return 0;
    TSaveState again;
    Check(ReadSaveStatePayload(SaveStatePayload(CaptureSaveState(board, nullptr)), again, error),
          "a running machine's state reads back");
    return 0;
}
