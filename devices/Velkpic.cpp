// The PIC microcontroller's serial command link and the configuration EEPROM's databurst.
//
// Rising clock edges shift bits in, most significant first; each complete byte drives the frame
// parser. BEGIN DATABURST switches the link over: every further rising edge puts the next EEPROM
// byte in the data register until the programmed length has been delivered.
#include "devices/Velkpic.h"

#include "base/DiagLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Parser states.
enum : int32_t {
    kWaitPreamble = 0,
    kWaitCommand = 1,
    kTrailing1 = 2,
    kTrailing2 = 3,
    kArgument0 = 4,
    kArgument1 = 5,
    kArgument2 = 6,
    kDataburst = 7,
};

constexpr uint8_t kPreamble = 0x88;
constexpr uint32_t kAddressMask = TVELKPIC::kEepromSize - 1;

// Command bytes.
constexpr uint8_t kReconfigure = 0xA1;
constexpr uint8_t kBeginDataburst = 0xC9;
constexpr uint8_t kFourByteA = 0x25;
constexpr uint8_t kFourByteB = 0x37;
constexpr uint8_t kAcceptPgmData = 0x98;
constexpr uint8_t kSetConfigAddr = 0xB8;
constexpr uint8_t kSetBurstAddr = 0xD4;
constexpr uint8_t kSetBurstLen = 0xE2;
constexpr uint8_t kErase64kBlock = 0xF5;

std::string ReadFailure(const std::filesystem::path& path, const std::string& reason) {
    return "Cannot read EEPROM image \"" + path.string() + "\": " + reason;
}

uint32_t Clamp32(uintmax_t value) {
    return static_cast<uint32_t>(std::min<uintmax_t>(value, UINT32_MAX));
}

} // namespace

void TVELKPIC::WriteLines(bool clock, bool data) {
    const bool risingEdge = clock && !state.prevClock;
    state.prevClock = clock;
    if (!risingEdge) return;
    if (state.state == kDataburst) {
        DeliverBurstByte();
        return;
    }
    state.shiftIn = static_cast<uint8_t>((state.shiftIn << 1) | (data ? 1 : 0));
    if (++state.bitCount < 8) return;
    ReceiveByte(state.shiftIn);
    state.bitCount = 0;
    state.shiftIn = 0;
}

uint8_t TVELKPIC::ReadData() {
    state.byteReady = false;
    return state.dataOut;
}

void TVELKPIC::ReceiveByte(uint8_t value) {
    switch (state.state) {
    case kWaitPreamble:
        if (value == kPreamble) {
            state.state = kWaitCommand;
            DiagLog(DiagPIC, "Received Valid 0x88 Preamble");
        } else {
            DiagLog(DiagPIC, "Received Invalid Preamble: 0x%2.2X", value);
        }
        break;
    case kWaitCommand: StartCommand(value); break;
    case kTrailing1: state.state = kTrailing2; break;
    case kTrailing2:
        state.state = kWaitPreamble;
        DiagLog(DiagPIC, "Command: (4 byte command tbd)");
        break;
    case kArgument0:
        state.pointer |= value;
        state.state = kArgument1;
        break;
    case kArgument1:
        state.pointer |= static_cast<uint32_t>(value) << 8;
        state.state = kArgument2;
        break;
    case kArgument2:
        state.pointer |= static_cast<uint32_t>(value) << 16;
        state.state = kWaitPreamble;
        ExecuteCommand();
        break;
    default: state.state = kWaitPreamble; break;
    }
}

void TVELKPIC::StartCommand(uint8_t value) {
    state.command = value;
    switch (state.command) {
    case kReconfigure:
        state.state = kWaitPreamble;
        DiagLog(DiagPIC, "Command: RECONFIGURE NOW!");
        break;
    case kBeginDataburst:
        state.state = kDataburst;
        DiagLog(DiagPIC, "Command: BEGIN DATABURST!");
        DiagLog(DiagPIC, "Databurst from: 0x%6.6X size(dec): %d bytes", state.burstAddr,
                static_cast<int>(state.burstLen));
        state.pointer = state.burstAddr;
        state.remaining = static_cast<int32_t>(state.burstLen);
        break;
    case kFourByteA:
    case kFourByteB: state.state = kTrailing1; break;
    case kAcceptPgmData:
    case kSetConfigAddr:
    case kSetBurstAddr:
    case kSetBurstLen:
    case kErase64kBlock:
        state.pointer = 0;
        state.state = kArgument0;
        break;
    default:
        state.state = kWaitPreamble;
        DiagLog(DiagPIC, "Received Invalid Command: 0x%2.2X", value);
        break;
    }
}

// Runs a five-byte command once its 24-bit argument is in pointer. Programming and erasing are
// only logged: the EEPROM is read-only for the board.
void TVELKPIC::ExecuteCommand() {
    switch (state.command) {
    case kAcceptPgmData: DiagLog(DiagPIC, "Command: ACCEPT PGM DATA!"); break;
    case kSetConfigAddr:
        state.configAddr = state.pointer;
        DiagLog(DiagPIC, "Command: SET CONFIG ADDR to 0x%6.6X", state.configAddr);
        break;
    case kSetBurstAddr:
        state.burstAddr = state.pointer;
        DiagLog(DiagPIC, "Command: SET BURST ADDR!");
        break;
    case kSetBurstLen:
        state.burstLen = state.pointer;
        DiagLog(DiagPIC, "Command: SET BURST LEN!");
        break;
    case kErase64kBlock: DiagLog(DiagPIC, "Command: ERASE 64k BLOCK!"); break;
    default: break;
    }
}

// One rising edge during a databurst: the next EEPROM byte, the address wrapping within the
// EEPROM. A burst of length 0 never completes.
void TVELKPIC::DeliverBurstByte() {
    state.dataOut = state.eeprom[state.pointer & kAddressMask];
    state.byteReady = true;
    ++state.pointer;
    state.remaining = static_cast<int32_t>(static_cast<uint32_t>(state.remaining) - 1);
    if (state.remaining != 0) return;
    state.state = kWaitPreamble;
    DiagLog(DiagPIC, "Databurst Complete");
}

bool TVELKPIC::LoadEEPROM(const std::filesystem::path& path, uint32_t offset, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = ReadFailure(path, std::strerror(errno));
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    size_t count;
    errno = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        data.insert(data.end(), buffer, buffer + count);
        if (data.size() > kEepromSize) break; // the rest is only counted
    }
    std::string reason;
    if (std::ferror(file)) reason = errno ? std::strerror(errno) : "the file could not be read";
    std::error_code sizeError;
    const uintmax_t fileSize = std::filesystem::file_size(path, sizeError);
    std::fclose(file);
    if (!reason.empty() || sizeError) {
        error = ReadFailure(path, reason.empty() ? sizeError.message() : reason);
        return false;
    }
    LoadEEPROM(data, offset, path.string(), fileSize);
    return true;
}

void TVELKPIC::LoadEEPROM(const std::vector<uint8_t>& bytes, uint32_t offset,
                          const std::string& name, uint64_t size) {
    if (size == 0) size = bytes.size();
    // Only the part that fits is written; the rest is reported.
    const uint64_t room = offset < kEepromSize ? kEepromSize - offset : 0;
    const size_t fitting = static_cast<size_t>(std::min<uint64_t>(bytes.size(), room));
    std::copy_n(bytes.begin(), fitting, state.eeprom.begin() + (fitting ? offset : 0));
    if (size > fitting)
        DiagLog(DiagPIC,
                "EEPROM image %s: %u of %u bytes did not fit at offset 0x%6.6X and were not loaded",
                name.c_str(), Clamp32(size - fitting), Clamp32(size), offset);
}

// The EEPROM keeps its contents, and the data register its last burst byte; the count of burst
// bytes left stays too, unused until the next burst sets it.
void TVELKPIC::Reset() {
    std::vector<uint8_t> eeprom = std::move(state.eeprom);
    const int32_t remaining = state.remaining;
    const uint8_t dataOut = state.dataOut;
    state = TState{};
    state.eeprom = std::move(eeprom);
    state.remaining = remaining;
    state.dataOut = dataOut;
}
