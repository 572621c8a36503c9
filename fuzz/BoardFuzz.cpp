// libFuzzer target for the whole board running arbitrary code: the input's first 512 bytes are
// the boot ROM (zeros after a shorter input), the rest is an EEPROM image loaded at offset 0;
// a small SD card image is present. The board runs a bounded number of cycles in a few slices,
// with host key and mouse events and an NMI between them, every device live and the sound unit
// generating into a discarding output. A sanitizer finding, a broken invariant or a hang (the
// fuzzer's -timeout) is a failure.
#include "fuzz/FuzzCommon.h"

#include <string>

namespace {

namespace fs = std::filesystem;
using fuzz::Check;

constexpr int32_t kSliceCycles = 10000;
// SD writes may grow the card up to this, not to the 1 GiB a real card allows.
constexpr uint64_t kCardLimit = 256 * 1024;

const fs::path& Folder() {
    static const fs::path folder = fuzz::MakeFolder(
        "board", {{"config.txt", "bootrom rom.bin\neeprom 0 ee.bin\nsdcard 0 card.img\n"},
                  {"card.img", fuzz::Pattern(4096, 3)}});
    return folder;
}

void CheckInvariants(const TVELKBoard& board) {
    Check(board.video->State().currentLine >= 0 &&
              board.video->State().currentLine < TVELKVideo::kLinesPerFrame,
          "the raster line stays in the frame");
    const TVELKPS2Device::TState& keyboard = board.keyboard->State();
    const TVELKPS2Device::TState mouse = board.mouse->State().link;
    Check(keyboard.readIndex < TVELKPS2Device::kQueueSize &&
              keyboard.writeIndex < TVELKPS2Device::kQueueSize &&
              mouse.readIndex < TVELKPS2Device::kQueueSize &&
              mouse.writeIndex < TVELKPS2Device::kQueueSize,
          "the PS/2 queue indexes");
    Check(board.sdCard->State().image.size() <= kCardLimit,
          "the card grows no further than its limit");
    Check(board.State().sys_low_page < 16, "the low page is one of 16 banks");
}

// Host events between the slices, as the window would deliver them.
void HostEvents(TVELKBoard& board, int slice) {
    switch (slice) {
    case 0:
        board.KeyPress('A', 0);
        board.MouseMove(5, -3, 0);
        break;
    case 1:
        board.KeyRelease('A', 0);
        board.MouseButtonDown(0);
        board.KeyPress(0x26, 0); // an extended key (cursor up)
        break;
    case 2: board.RequestNmi(); break;
    default: board.MouseButtonUp(0); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TReader in(data, size);
    std::string rom = in.Bytes(TVELKBoard::kRomSize);
    fuzz::WriteFile(Folder() / "rom.bin", rom);
    fuzz::WriteFile(Folder() / "ee.bin", in.Rest());

    static fuzz::TFuzzBoard rig(Folder());
    rig.Renew();
    TVELKBoard& board = *rig.board;
    board.sdCard->maxImageSize = kCardLimit;
    for (int slice = 0; slice < 4; ++slice) {
        rig.Run(kSliceCycles);
        CheckInvariants(board);
        HostEvents(board, slice);
    }
    return 0;
}
