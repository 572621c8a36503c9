// Save state files: the whole machine frozen into one file, and back.
//
// A save state is a machine state (board, main RAM, CPU, every device) plus, when the program
// plays its sound at the pace of emulated time (the headless runner), that output's queues,
// which the sound unit's top-up reads. The SD card's image is not in it: the file records the
// size and hash of the image the card started from (as loaded at the last cold reset, or as
// last committed) and the blocks written since then, and loading rebuilds the image from that
// base, which must be the same image.
//
// The file (all numbers little-endian):
//
//     offset  size  field
//     0       8     magic "VELKSTAT"
//     8       4     format version (kSaveStateFormat)
//     12      4     length n of the emulator version text (at most 64)
//     16      n     the emulator version text, ASCII
//     16+n    4     CRC-32 of the payload, uncompressed
//     20+n    8     size of the payload, uncompressed
//     28+n    ...   the payload as one zstd frame
//
// The payload is a sequence of named sections, each:
//
//     4  length m of the name (1 to 32)    m  the name, ASCII
//     4  the section's version             8  length d of its data    d  the data
//
// Sections of format 1, each at version 1: "board", "ram", "cpu", "video", "pic", "timer",
// "keyboard", "mouse", "maths", "sdcard" (the card without its image), "sdimage" (the image's
// size, 8 bytes, a count of blocks, 4 bytes, then each block's number, 4 bytes, and its 512
// bytes), "audio", "serial", and optionally "output". A reader refuses a newer format, a
// section of a newer version, a section it does not know and a missing one.
#pragma once

#include "audio/PacedAudioOutput.h"
#include "board/MachineState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TPageRewriter;

inline constexpr uint32_t kSaveStateFormat = 1;
// What the program calls its own version, in the file and in the About box.
inline constexpr const char* kEmulatorVersion = "1.3";

// An SD card image as the blocks written since its base image.
struct TSdImageDelta {
    struct TBlock {
        uint32_t number = 0;
        std::array<uint8_t, TVELKSDCard::kBlockSize> bytes{};

        template <class S, class V> static void Fields(S& s, V& v) { v(s.number, s.bytes); }
        bool operator==(const TBlock&) const = default;
    };
    uint64_t imageSize = 0;
    std::vector<TBlock> blocks;

    template <class S, class V> static void Fields(S& s, V& v) { v(s.imageSize, s.blocks); }
    bool Valid() const { return imageSize <= TVELKSDCard::kMaxImageSize; }
    bool operator==(const TSdImageDelta&) const = default;
};

struct TSaveState {
    // The SD card's image is left empty here; sdImage holds its written blocks.
    TMachineState machine;
    TSdImageDelta sdImage;
    std::optional<TPacedAudioOutput::TState> output;
    // The version of the emulator that wrote the file (when it was read from one).
    std::string emulatorVersion = kEmulatorVersion;

    bool operator==(const TSaveState&) const = default;
};

// The board's state, and the output's when there is one. Reads the board only.
TSaveState CaptureSaveState(const TVELKBoard& board, const TPacedAudioOutput* output);
// The same into a state whose storage is used again.
void CaptureSaveState(const TVELKBoard& board, const TPacedAudioOutput* output,
                      TSaveState& saveState);

// The whole file.
std::vector<uint8_t> EncodeSaveState(const TSaveState& saveState);
// False, with a message for the user, when the bytes are not a save state this program can
// load; saveState is then unchanged.
bool DecodeSaveState(const std::vector<uint8_t>& file, TSaveState& saveState, std::string& error);

// The two layers of the file, for tools and tests that build files of their own: the payload
// (the sections), and the file around a payload (header, checksum, compression).
std::vector<uint8_t> SaveStatePayload(const TSaveState& saveState);
// The same, appended to payload (whose storage may then be used again).
void AppendSaveStatePayload(const TSaveState& saveState, std::vector<uint8_t>& payload);
// The payload of the board's state (and the output's), written straight from the running board:
// the same bytes as SaveStatePayload(CaptureSaveState(board, output)), without the copy.
void AppendBoardPayload(const TVELKBoard& board, const TPacedAudioOutput* output,
                        std::vector<uint8_t>& payload);
// The board's payload (without an output) written over the payload that the rewriter's bytes
// hold, keeping the old bytes of every page that changes.
void RewriteBoardPayload(const TVELKBoard& board, TPageRewriter& payload);
std::vector<uint8_t> PackSaveState(const std::vector<uint8_t>& payload,
                                   uint32_t format = kSaveStateFormat);
// The payload of a file and the version text of the emulator that wrote it; false, with a
// message, when the file is not whole.
bool UnpackSaveState(const std::vector<uint8_t>& file, std::vector<uint8_t>& payload,
                     std::string& version, std::string& error);
// Reads the sections; saveState's emulator version is used in messages and kept.
bool ReadSaveStatePayload(const std::vector<uint8_t>& payload, TSaveState& saveState,
                          std::string& error);

// Puts a decoded state into the board (and the output's part into output, when both have one).
// baseImage holds the image that the card's writes apply to: it must be the image the state was
// made over (same size and hash). False, with a message, and nothing changed otherwise.
bool ApplySaveState(TVELKBoard& board, TPacedAudioOutput* output, const TSaveState& saveState,
                    const std::vector<uint8_t>* baseImage, std::string& error);

// The messages of a refused file.
inline constexpr const char* kStateNotAState = "The file is not a VELK save state.";
inline constexpr const char* kStateTruncated = "The save state is damaged: it ends too early.";
inline constexpr const char* kStateBadChecksum =
    "The save state is damaged: its contents do not match its checksum.";
inline constexpr const char* kStateDamaged = "The save state is damaged.";
inline constexpr const char* kStateOtherImage =
    "The save state was made with another SD card image than the one loaded now.";
