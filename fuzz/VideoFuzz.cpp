// libFuzzer target for the video chip: register, palette, sprite and memory-window writes as
// the CPU and the line coprocessor make them, line coprocessor lists in main RAM, blits, raster
// lines rendered, and whole frames composed and stretched.
//
// The input is a program of operations (op & 7, count = (op >> 3) + 1):
//   0  count register writes through the register dispatch (address & 0x7FF: palette, video,
//      blitter, sprite and maths registers), three input bytes each
//   1  a paging port write (memory select, alternate write page, low page, window location)
//   2  count CPU memory writes from an address on, through the board's memory map (video and
//      sprite windows, direct video writes, palette and registers)
//   3  line coprocessor memory at 0x70000 + offset: count instructions from the input, or
//      (op bit 3) the same word repeated over up to 64 KiB: lists that never wait
//   4  raster lines pass: ((op >> 3) * 16 + 1) lines and a few cycles, more than a frame at
//      most; two frames' worth in all per input
//   5  op 5 alone: compose the visible frame and stretch it to the screen, and draw every
//      viewer's picture of the chip with a view from the input (slow, so rare); otherwise
//      count CPU memory reads from an address on (status, video window)
//   6  render a line by number, any 16-bit number
//   7  a blit: all blitter registers from the input, the width last
// A frame timeline records throughout. Invariants on the chip's fields hold after every
// operation, and the viewers' pictures leave the chip as it was.
#include "fuzz/FuzzCommon.h"
#include "video/FrameCompose.h"
#include "video/FrameTimeline.h"
#include "video/InspectLineCop.h"
#include "video/InspectPalette.h"
#include "video/InspectSprites.h"
#include "video/InspectTileMap.h"
#include "video/InspectVideoRam.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fuzz::Check;
using fuzz::TReader;

const fs::path& Folder() {
    static const fs::path folder = fuzz::MakeFolder(
        "video", {{"config.txt", "bootrom rom.bin\n"}, {"rom.bin", std::string(1, '\0')}});
    return folder;
}

void LineCopMemory(TVELKBoard& board, uint8_t op, TReader& in) {
    uint8_t* list = board.MainRam() + TVELKVideo::kLineCopBase;
    uint32_t offset = in.Word();
    if (op & 0x08) {
        const uint32_t word = in.Word();
        for (uint32_t n = in.Word(); n > 0; --n, offset += 2) {
            list[offset & 0xFFFF] = static_cast<uint8_t>(word);
            list[(offset + 1) & 0xFFFF] = static_cast<uint8_t>(word >> 8);
        }
        return;
    }
    for (unsigned n = (op >> 4) + 1u; n > 0; --n, offset += 2) {
        list[offset & 0xFFFF] = in.Byte();
        list[(offset + 1) & 0xFFFF] = in.Byte();
    }
}

void Blit(TVELKBoard& board, TReader& in) {
    static constexpr uint16_t kOrder[] = {0x210, 0x211, 0x212, 0x213, 0x214, 0x215,
                                          0x218, 0x219, 0x21A, 0x216, 0x217};
    for (uint16_t reg : kOrder)
        board.HardwareRegisterWrite(reg, in.Byte());
}

void Compose(const TVELKVideo& video) {
    static std::vector<uint32_t> frame(kFrameWidth * kFrameHeight);
    static std::vector<uint32_t> screen(kScreenWidth * kScreenHeight);
    ComposeFrame(video, frame.data());
    StretchFrame(frame.data(), screen.data());
}

// Every viewer's picture of the chip, with a video RAM view and points taken from the input.
void Inspect(const TVELKBoard& board, TReader& in) {
    const TVELKVideo& video = *board.GetVideo();
    const TVideoState& state = video.State();
    TVramView view;
    view.layout = static_cast<TVramLayout>(in.Byte() % 5);
    view.start = static_cast<uint32_t>(in.Word()) << 3;
    view.tileBase = static_cast<uint32_t>(in.Word()) << 3;
    view.width = static_cast<int8_t>(in.Byte());
    view.rows = static_cast<int8_t>(in.Byte());
    view.palette = static_cast<TPaletteChoice>(in.Byte() % 3);
    view = FittedVramView(view);
    const TInspectImage vram = DrawVideoRam(state, view);
    const int32_t x = static_cast<int16_t>(in.Word()), y = static_cast<int16_t>(in.Word());
    VideoRamPointAt(state, view, x, y);
    for (TMapLayer layer : {TMapLayer::Playfield0, TMapLayer::Playfield1, TMapLayer::AsDrawn}) {
        DrawTileMap(state, layer, view.palette);
        MapPointAt(state, layer, x, y);
    }
    DisplayWindowInMap(state);
    SpriteSheet(state);
    SpriteAt(state, x, y);
    OutlinedFrame(video, in.Byte());
    LinePaletteImage(state);
    LinePaletteAt(state, x, y);
    InspectLineCop(video, board.MainRam());
    if (const TFrameTimeline* timeline = board.Timeline()) TimelineLineMarks(timeline->Frame());
}

void CheckInvariants(const TVELKVideo& chip) {
    const TVideoState& video = chip.State();
    Check(video.currentLine >= 0 && video.currentLine < TVELKVideo::kLinesPerFrame,
          "the raster line stays in the frame");
    Check(video.cycleAcc >= 0 && video.cycleAcc < TVELKVideo::kCyclesPerLine, "the line's cycles");
    Check(video.copRegister <= 0x7FF && video.copWaitLine <= 0x1FF && (video.copStart & 1) == 0,
          "the line coprocessor's fields");
    Check(video.chunkyPixelWidth >= 1 && video.chunkyPixelWidth <= 8, "the chunky pixel width");
    Check(video.videoPage < 64 && video.spritePage < 32, "the memory window pages");
    Check(video.videoRam.size() == TVELKVideo::kVideoRamSize &&
              video.spriteRam.size() == TVELKVideo::kSpriteRamSize,
          "the memories keep their sizes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr uint16_t kPagingPorts[] = {0x00, 0x0B, 0x20, 0x21};
    TReader in(data, size);
    static fuzz::TFuzzBoard rig(Folder(), false);
    static TFrameTimeline timeline;
    rig.Renew();
    TVELKBoard& board = *rig.board;
    board.AttachTimeline(&timeline);
    TVELKVideo& video = *board.video;
    int32_t linesLeft = 2 * TVELKVideo::kLinesPerFrame;
    while (!in.Empty()) {
        const uint8_t op = in.Byte();
        const unsigned count = (op >> 3) + 1u;
        switch (op & 7) {
        case 0:
            for (unsigned i = 0; i < count; ++i) {
                const uint16_t reg = static_cast<uint16_t>(in.Word() & 0x7FF);
                board.HardwareRegisterWrite(reg, in.Byte());
            }
            break;
        case 1: board.OutPort(kPagingPorts[(op >> 3) & 3], in.Byte()); break;
        case 2: {
            uint16_t address = static_cast<uint16_t>(in.Word());
            for (unsigned i = 0; i < count; ++i)
                board.WriteMem(address++, in.Byte());
            break;
        }
        case 3: LineCopMemory(board, op, in); break;
        case 4: {
            // At most two frames an input: a line end may run 32768 LineCop instructions.
            const int32_t lines = std::min<int32_t>((op >> 3) * 16 + 1, linesLeft);
            linesLeft -= lines;
            video.Advance(lines * TVELKVideo::kCyclesPerLine + in.Byte());
            break;
        }
        case 5:
            if (op == 5) {
                Compose(video);
                const TVideoState before = video.State();
                Inspect(board, in);
                Check(video.State() == before, "the viewers change nothing");
            } else {
                uint16_t address = static_cast<uint16_t>(in.Word());
                for (unsigned i = 0; i < count; ++i)
                    board.ReadMem(address++);
            }
            break;
        case 6: video.RenderLine(static_cast<int16_t>(in.Word())); break;
        default: Blit(board, in); break;
        }
        CheckInvariants(video);
    }
    board.AttachTimeline(nullptr);
    return 0;
}
