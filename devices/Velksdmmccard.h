// An SD card in SPI mode, backed by a disk image held whole in memory.
//
// The board drives it one byte at a time: every byte written to the SPI data port goes into the
// command parser (SpiWrite), every read of the port takes the next byte of the pending response
// (SpiRead). Writing and reading are independent: a complete command appends its whole response
// to a 1024-byte ring, which the firmware drains at its own pace; an empty ring reads 0x00.
//
// Commands: CMD0, CMD9 (CSD, version 1, C_SIZE from the image size), CMD10 (CID), CMD17 (read a
// 512-byte block at a byte address), CMD24 (write one block after the 0xFE data token), CMD55
// and ACMD41. Written blocks change the in-memory image only; the board decides when the image
// goes back to its file (CommitImage, which replaces the file through a temporary file so that a
// failed write never leaves a half-written image). The card also keeps the two SD control latch
// bits and the read and write activity lamps of the status bar.
//
// Growth limit: a block written beyond the end of the image grows it (the gap reads as zeros),
// but never past maxImageSize, by default kMaxImageSize = 1 GiB: the largest capacity that a
// version 1 CSD can describe ((4095 + 1) * 512 * 2^(7+2) bytes). Bytes beyond the limit are
// dropped, the refusal is logged, and the block is answered with the "write error" data
// response 0x0D instead of 0x04.
//
// The card also knows the image it started from: the size and hash of the image as loaded or
// last committed, and which blocks were written since then, so that a save state can hold only
// those blocks and check that it is loaded over the same image.
//
// The card's state, its image included, is one struct (State, RestoreState). The growth limit is
// a setting and the file access is wiring; both stay outside it. The image file is read and
// written through the file access given at construction (the disk when none is given); an image
// can also be loaded from bytes in memory.
#pragma once

#include "base/FileAccess.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TVELKSDCard {
public:
    static constexpr uint64_t kMaxImageSize = 1ull << 30;
    static constexpr uint32_t kBlockSize = 512;
    static constexpr uint32_t kRingSize = 1024;
    // Data responses after a written block.
    static constexpr uint8_t kDataAccepted = 0x04;
    static constexpr uint8_t kDataWriteError = 0x0D;

    // Parser states.
    enum : int32_t {
        StateIdle = 0,
        StateArgument1 = 1,
        StateArgument4 = 4,
        StateCrc = 5,
        StateWaitToken = 6,
        StateData = 7,
    };

    // Everything the card holds, at its power-on values.
    struct TState {
        uint8_t latch = 3;
        uint8_t controlBits = 0;
        int32_t state = StateIdle;
        uint8_t command = 0;
        uint32_t argument = 0;
        bool hasImage = false;
        std::vector<uint8_t> image;
        // Where the next data byte of a written block goes (byte address; may lie past the end).
        uint64_t writePosition = 0;
        std::array<uint8_t, kRingSize> response{};
        uint16_t respWrite = 0;
        uint16_t respRead = 0;
        bool appCommand = false;
        uint16_t writeCount = 0;
        // Some byte of the block being written was refused (past the growth limit, or no image).
        bool writeRefused = false;
        bool readLamp = false;
        bool writeLamp = false;
        bool dirty = false; // the image holds writes that its file does not
        // The image as it was loaded or last committed (its size and ImageHash), and a bit for
        // each block written since then (bit n % 8 of byte n / 8 for block n).
        uint64_t baseSize = 0;
        uint64_t baseHash = 0;
        std::vector<uint8_t> writtenBlocks;

        template <class S, class V> static void Fields(S& s, V& v) {
            v(s.latch, s.controlBits, s.state, s.command, s.argument, s.hasImage, s.image,
              s.writePosition, s.response, s.respWrite, s.respRead, s.appCommand, s.writeCount,
              s.writeRefused, s.readLamp, s.writeLamp, s.dirty, s.baseSize, s.baseHash,
              s.writtenBlocks);
        }
        bool Valid() const {
            return respWrite < kRingSize && respRead < kRingSize &&
                   writtenBlocks.size() <= kMaxImageSize / kBlockSize / 8;
        }
        bool BlockWritten(uint64_t block) const {
            return block / 8 < writtenBlocks.size() &&
                   (writtenBlocks[block / 8] >> (block % 8) & 1);
        }
        bool operator==(const TState&) const = default;
    };

    // files: where the image file is read from and committed to.
    explicit TVELKSDCard(TFileAccess& files = DiskFiles()) : files(&files) {}

    void SpiWrite(uint8_t value);
    uint8_t SpiRead();
    // The board passes the low four bits of its SD latch port; bits 2 and 3 are kept.
    void WriteLatch(uint8_t value) { state.latch = (value >> 2) & 3; }
    // Bit 0 = latched bit 2, bit 1 = latched bit 3.
    uint8_t ReadLatch() const { return state.latch; }
    // Bits 6 and 7 of the SD control port: stored, with no further effect.
    void WriteControl(uint8_t value) { state.controlBits = value & 0xC0; }
    bool IsBusy() const { return false; }
    // Replaces the image with the whole file. False (and no image) when it cannot be read.
    // Uncommitted writes are dropped either way.
    bool LoadImage(const std::filesystem::path& path);
    // Replaces the image with these bytes. Uncommitted writes are dropped.
    void LoadImage(std::vector<uint8_t> bytes);
    // Writes the whole image over the file: to a temporary file in the same folder first, then
    // renamed over the old one. True when the file now holds the image (or there is no image to
    // write); the writes then count as committed. On failure the old file is untouched, the
    // writes stay uncommitted, and reason (when given) tells why.
    bool CommitImage(const std::filesystem::path& path, std::string* reason = nullptr);
    bool HasUncommittedWrites() const { return state.dirty; }
    // What a commit does to the card, without writing the file: a replay of a commit made
    // earlier.
    void MarkCommitted() {
        if (state.hasImage)
            SetBase();
        else
            state.dirty = false;
    }
    // The lamp flags for the status bar; each call clears its flag.
    bool TakeReadActivity() {
        bool lit = state.readLamp;
        state.readLamp = false;
        return lit;
    }
    bool TakeWriteActivity() {
        bool lit = state.writeLamp;
        state.writeLamp = false;
        return lit;
    }
    void Reset();

    // The hash that identifies an image's bytes (64-bit XXH3).
    static uint64_t ImageHash(const std::vector<uint8_t>& image);

    // The 16 CSD register bytes for an image of that many bytes. C_SIZE is the size in 256 KiB
    // units; an image of 1 GiB or more reports 0xFFF, the largest capacity the field describes.
    static std::array<uint8_t, 16> CsdRegister(uint64_t imageSize);
    // Bytes queued and not yet read (0..1023).
    uint32_t PendingResponseBytes() const {
        return (state.respWrite - state.respRead) & (kRingSize - 1);
    }

    const TState& State() const { return state; }
    // The state with an empty image: for copies that keep the image's written blocks apart,
    // without copying an image that may be large.
    TState StateWithoutImage() const;
    // s is a state that State gave or that ReadState accepted (its ring indexes in range).
    void RestoreState(const TState& s) { state = s; }

    // A setting: how far a written block may grow the image; tests and the fuzzer lower it.
    uint64_t maxImageSize = kMaxImageSize;

private:
    void Queue(uint8_t value) {
        state.response[state.respWrite] = value;
        state.respWrite = (state.respWrite + 1) & (kRingSize - 1);
    }
    void ClearQueue();
    void Execute();
    void WriteDataByte(uint8_t value);
    void Grow(uint64_t size);
    void MarkWritten(uint64_t block);
    // The image now is what its file holds: it becomes the base, with no block written.
    void SetBase();
    void QueueRegister(const std::array<uint8_t, 16>& reg);

    TState state;
    TFileAccess* files;
};
