#include "devices/Velksdmmccard.h"

#include "base/DiagLog.h"

#include <algorithm>

#include <xxhash.h>

namespace {

// CID: manufacturer 0x02, OEM id "TW", product name "SDCRD", revision 0x12, serial number
// 0x01234567, date field 0xAC 0x00, CRC field 0 with the end bit.
constexpr std::array<uint8_t, 16> kCid = {0x02, 0x54, 0x57, 0x53, 0x44, 0x43, 0x52, 0x44,
                                          0x12, 0x01, 0x23, 0x45, 0x67, 0xAC, 0x00, 0x01};

} // namespace

// A reset leaves the card's image alone, and with it the parser's last command, argument, write
// position and block count, and the control bits; everything else takes its power-on value.
void TVELKSDCard::Reset() {
    TState fresh;
    fresh.controlBits = state.controlBits;
    fresh.command = state.command;
    fresh.argument = state.argument;
    fresh.hasImage = state.hasImage;
    fresh.image = std::move(state.image);
    fresh.writePosition = state.writePosition;
    fresh.writeCount = state.writeCount;
    // The image stays, and with it what it was loaded from and which blocks differ from that.
    fresh.baseSize = state.baseSize;
    fresh.baseHash = state.baseHash;
    fresh.writtenBlocks = std::move(state.writtenBlocks);
    state = std::move(fresh);
}

void TVELKSDCard::ClearQueue() {
    state.respWrite = 0;
    state.respRead = 0;
    state.response.fill(0x00);
}

uint8_t TVELKSDCard::SpiRead() {
    uint8_t value = 0x00;
    if (state.respRead != state.respWrite) {
        value = state.response[state.respRead];
        state.respRead = (state.respRead + 1) & (kRingSize - 1);
        state.readLamp = true;
    }
    DiagLog(DiagSD, "Read spi_port: 0x%2.2X", value);
    return value;
}

void TVELKSDCard::SpiWrite(uint8_t value) {
    switch (state.state) {
    case StateIdle:
        if ((value & 0xC0) == 0x40) {
            state.command = value & 0x3F;
            state.argument = 0;
            state.state = StateArgument1;
            DiagLog(DiagSD, "Received Command: 0x%2.2X", state.command);
        } else {
            DiagLog(DiagSD, "Ignoring bad command: 0x%2.2X", value);
        }
        return;
    case StateArgument1:
    case StateArgument1 + 1:
    case StateArgument1 + 2:
        state.argument = state.argument << 8 | value;
        ++state.state;
        return;
    case StateArgument4:
        state.argument = state.argument << 8 | value;
        state.state = StateCrc;
        DiagLog(DiagSD, "Received Params: 0x%8.8X", state.argument);
        return;
    case StateCrc: // the CRC itself is never checked
        Execute();
        return;
    case StateWaitToken:
        if (value == 0xFE) {
            DiagLog(DiagSD, "Write Start Token Received");
            state.writeCount = 0;
            state.writeRefused = false;
            state.state = StateData;
        } else if (value != 0xFF) {
            DiagLog(DiagSD, "Non-$FF Token Received");
            state.state = StateIdle;
        }
        return;
    case StateData: WriteDataByte(value); return;
    default: state.state = StateIdle; return;
    }
}

// One byte of a written block. Without an image, or past the growth limit, the byte is dropped;
// the block is still counted to its end so that the parser stays in step with the firmware.
void TVELKSDCard::WriteDataByte(uint8_t value) {
    bool written = false;
    if (!state.hasImage) {
        if (!state.writeRefused) DiagLog(DiagSD, "Write Block discarded: no card image");
        state.writeRefused = true;
    } else if (state.writePosition < state.image.size()) {
        state.image[state.writePosition] = value;
        written = true;
    } else if (state.writePosition < maxImageSize) {
        Grow(state.writePosition + 1); // a gap before the block reads as zeros
        state.image[state.writePosition] = value;
        written = true;
    } else {
        if (!state.writeRefused) {
            DiagLog(DiagSD,
                    "Write beyond the image size limit refused at 0x%8.8llX (limit 0x%8.8llX)",
                    static_cast<unsigned long long>(state.writePosition),
                    static_cast<unsigned long long>(maxImageSize));
        }
        state.writeRefused = true;
    }
    if (written) {
        state.writeLamp = true;
        state.dirty = true;
        MarkWritten(state.writePosition / kBlockSize);
    }
    ++state.writePosition;
    if (++state.writeCount == kBlockSize) {
        Queue(state.writeRefused ? kDataWriteError : kDataAccepted);
        Queue(0xFF);
        state.state = StateIdle;
    }
}

// Grows the image to size bytes, reserving room for the rest of the block and some more, but
// never more than the growth limit.
void TVELKSDCard::Grow(uint64_t size) {
    if (size > state.image.capacity()) {
        uint64_t room = std::max<uint64_t>(size + kBlockSize,
                                           state.image.capacity() + state.image.capacity() / 2);
        state.image.reserve(static_cast<size_t>(std::min(room, maxImageSize)));
    }
    state.image.resize(static_cast<size_t>(size));
}

std::array<uint8_t, 16> TVELKSDCard::CsdRegister(uint64_t imageSize) {
    // C_SIZE_MULT 7 and READ_BL_LEN 9 make one C_SIZE step 256 KiB.
    uint32_t c = static_cast<uint32_t>(std::min<uint64_t>(imageSize / 262144, 0xFFF));
    return {0x00,
            0x0E,
            0x00,
            0x32,
            0x5D,
            0x59,
            static_cast<uint8_t>((c >> 10) & 0x03),
            static_cast<uint8_t>((c >> 2) & 0xFF),
            static_cast<uint8_t>((c & 0x03) << 6),
            0x03,
            0x80,
            0x00,
            0x02,
            0x40,
            0x00,
            0x01};
}

// 0xFF, R1 0x00, the data token 0xFE, the 16 register bytes, two 0xFF in place of the CRC.
void TVELKSDCard::QueueRegister(const std::array<uint8_t, 16>& reg) {
    ClearQueue();
    Queue(0xFF);
    Queue(0x00);
    Queue(0xFE);
    for (uint8_t b : reg)
        Queue(b);
    Queue(0xFF);
    Queue(0xFF);
}

void TVELKSDCard::Execute() {
    state.state = StateIdle;
    if (state.appCommand) {
        state.appCommand = false;
        if (state.command == 41) {
            DiagLog(DiagSD, "Processing ACMD41_SEND_OP_COND");
            Queue(0xFF);
            Queue(0x00);
        } else {
            DiagLog(DiagSD, "Unsupported AppCmd: 0x%2.2X", state.command);
        }
        return;
    }
    switch (state.command) {
    case 0:
        DiagLog(DiagSD, "CMD0_GO_IDLE_STATE");
        ClearQueue();
        Queue(0xFF);
        Queue(0x01);
        break;
    case 9:
        DiagLog(DiagSD, "CMD9_SEND_CSD");
        QueueRegister(CsdRegister(state.hasImage ? state.image.size() : 0));
        break;
    case 10:
        DiagLog(DiagSD, "CMD10_SEND_CID");
        QueueRegister(kCid);
        break;
    case 17: {
        DiagLog(DiagSD, "CMD55_READ_SINGLE_BLOCK (0x%8.8X)", state.argument);
        ClearQueue();
        if (!state.hasImage) {
            Queue(0x60);
            break;
        }
        Queue(0x00);
        Queue(0xFE);
        // Past the end of the image the last byte that could be read repeats.
        uint8_t b = 0x00;
        for (uint32_t i = 0; i < kBlockSize; ++i) {
            uint64_t at = uint64_t{state.argument} + i;
            if (at < state.image.size()) b = state.image[at];
            Queue(b);
        }
        Queue(0xFF);
        Queue(0xFF);
        break;
    }
    case 24:
        DiagLog(DiagSD, "CMD24_WRITE_BLOCK (0x%8.8X)", state.argument);
        state.writePosition = state.argument;
        if (state.hasImage) {
            Queue(0xFF);
            Queue(0x00);
        }
        state.state = StateWaitToken;
        break;
    case 55:
        DiagLog(DiagSD, "CMD55_APP_CMD");
        Queue(0xFF);
        Queue(0x00);
        state.appCommand = true;
        break;
    default: DiagLog(DiagSD, "Unsupported Cmd: 0x%2.2X", state.command); break;
    }
}

bool TVELKSDCard::LoadImage(const std::filesystem::path& path) {
    state.image.clear();
    state.image.shrink_to_fit();
    state.hasImage = false;
    SetBase();
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!files->ReadFile(path, bytes, reason)) return false;
    LoadImage(std::move(bytes));
    return true;
}

void TVELKSDCard::LoadImage(std::vector<uint8_t> bytes) {
    state.image = std::move(bytes);
    state.hasImage = true;
    SetBase();
}

void TVELKSDCard::SetBase() {
    state.dirty = false;
    state.baseSize = state.image.size();
    state.baseHash = ImageHash(state.image);
    state.writtenBlocks.clear();
}

void TVELKSDCard::MarkWritten(uint64_t block) {
    if (block / 8 >= state.writtenBlocks.size())
        state.writtenBlocks.resize(static_cast<size_t>(block / 8 + 1));
    state.writtenBlocks[block / 8] |= static_cast<uint8_t>(1u << (block % 8));
}

TVELKSDCard::TState TVELKSDCard::StateWithoutImage() const {
    // The image is moved aside while the rest is copied, and put back: the card is not running
    // while its owner copies its state.
    auto& image = const_cast<std::vector<uint8_t>&>(state.image);
    std::vector<uint8_t> aside;
    aside.swap(image);
    TState copy = state;
    aside.swap(image);
    return copy;
}

uint64_t TVELKSDCard::ImageHash(const std::vector<uint8_t>& image) {
    return XXH3_64bits(image.data(), image.size());
}

bool TVELKSDCard::CommitImage(const std::filesystem::path& path, std::string* reason) {
    if (!state.hasImage) {
        state.dirty = false; // nothing was ever written: there is nothing to lose
        return true;
    }
    // A link names the file that the user keeps the image in: write that file.
    const std::filesystem::path target = files->FollowLink(path);
    std::string why;
    if (!files->ReplaceFile(target, state.image.data(), state.image.size(), why)) {
        DiagLog(DiagSD, "Commit of the card image failed: %s", why.c_str());
        if (reason) *reason = why;
        return false;
    }
    SetBase();
    return true;
}
