// The packet file transfer that the emulator speaks over the serial port, as the remote end of
// the cable: sending a file to the board, and receiving the files that the board sends into the
// folder "incoming".
#include "base/DiagLog.h"
#include "base/Utils.h"
#include "devices/Velkserial.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Byte offsets inside the header payload: the name takes bytes 0 to 15, the little-endian length
// 16 to 19 and the magic 20 to 31; the remaining payload bytes stay zero.
constexpr size_t kSizeOffset = 16;
constexpr size_t kMagicOffset = 20;
constexpr size_t kMagicLength = 12;

bool ValidShortChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Only the first dot splits base from extension, so "A.B.C" gets the extension "B.C", which fails
// because '.' is not a valid character. Lower case passes, so "readme.txt" counts as valid and is
// kept unchanged.
bool IsValidShortName(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    return std::all_of(base.begin(), base.end(), ValidShortChar) &&
           std::all_of(ext.begin(), ext.end(), ValidShortChar);
}

// Upper case; spaces and dots dropped; characters that 8.3 names cannot hold become '_'.
std::string CleanShortPart(const std::string& part) {
    std::string out;
    for (char c : part) {
        if (c == ' ' || c == '.') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out += ValidShortChar(c) ? c : '_';
    }
    return out;
}

// Each Latin-1 byte is one code point below 0x100, so it needs at most two UTF-8 bytes. For
// example, 0xE9 becomes 0xC3 0xA9.
void AppendLatin1AsUtf8(std::string& out, uint8_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The name as it can be shown in a log line: control characters as '?'.
std::string Printable(const std::string& raw) {
    std::string out;
    for (char ch : raw) {
        uint8_t c = static_cast<uint8_t>(ch);
        // Uses the same control range that PlainFileName refuses, so a logged refused name shows
        // the offending bytes as '?'.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            out += '?';
        else
            AppendLatin1AsUtf8(out, c);
    }
    return out;
}

} // namespace

uint16_t TVELKSerial::Checksum(const uint8_t* payload) {
    uint16_t crc = 0xFFFF;
    // Each payload byte is shifted into the high half of the register and processed most
    // significant bit first, over exactly kPayloadSize bytes. The two CRC bytes that follow in a
    // packet are never included.
    for (size_t i = 0; i < kPayloadSize; ++i) {
        crc ^= static_cast<uint16_t>(payload[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Worked example: "my file.tar.gz" is not a valid 8.3 name. It splits at the last dot into
// "MYFILETAR" and "GZ", then becomes "MYFILE~1.GZ". For ".profile", the leading dots are skipped,
// giving "PROFIL~1".
std::string TVELKSerial::ShortName(const std::string& name) {
    if (IsValidShortName(name)) return name;
    size_t start = name.find_first_not_of('.');
    std::string rest = start == std::string::npos ? "" : name.substr(start);
    size_t dot = rest.rfind('.');
    std::string base = CleanShortPart(rest.substr(0, dot));
    std::string ext = dot == std::string::npos ? "" : CleanShortPart(rest.substr(dot + 1));
    // A name made only of dots or spaces still gets a base, so the result never starts with "~1".
    if (base.empty()) base.assign(1, '_');
    std::string shortName = base.substr(0, 6);
    shortName += "~1";
    if (!ext.empty()) {
        shortName += '.';
        shortName += ext.substr(0, 3);
    }
    return shortName;
}

std::string TVELKSerial::PlainFileName(const std::string& raw, std::string& why) {
    if (raw.empty()) {
        why = "empty name";
        return "";
    }
    // Catches ".", ".." and any other all-dot name. A dot elsewhere in a name is allowed.
    if (raw.find_first_not_of('.') == std::string::npos) {
        why = "not a file name";
        return "";
    }
    std::string name;
    for (char ch : raw) {
        uint8_t c = static_cast<uint8_t>(ch);
        if (c == '/' || c == '\\') {
            why = "path separator";
            return "";
        }
        if (c == ':') {
            why = "drive prefix";
            return "";
        }
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            why = "control character";
            return "";
        }
        AppendLatin1AsUtf8(name, c);
    }
    return name;
}

// ---- Sending packets -----------------------------------------------------------------------

void TVELKSerial::SendPacket(const TPayload& payload) {
    uint16_t crc = Checksum(payload.data());
    DiagLog(DiagRS232, "Sending Packet with Checksum: 0x%4.4X", crc);
    // Every packet is queued whole in rxQueue: 256 payload bytes and then the CRC, low byte first.
    // The firmware reads it byte by byte.
    state.rxQueue.insert(state.rxQueue.end(), payload.begin(), payload.end());
    state.rxQueue.push_back(static_cast<uint8_t>(crc));
    state.rxQueue.push_back(static_cast<uint8_t>(crc >> 8));
}

// "OK" or "XX".
void TVELKSerial::SendAck(const char* ack) {
    state.rxQueue.push_back(static_cast<uint8_t>(ack[0]));
    state.rxQueue.push_back(static_cast<uint8_t>(ack[1]));
}

TVELKSerial::TPacket TVELKSerial::TakePacket() {
    TPacket packet{};
    // Takes at most one packet. If fewer than 258 bytes are waiting, the rest of the packet stays
    // zero. The queue is always emptied.
    std::copy_n(state.txQueue.begin(), std::min(state.txQueue.size(), kPacketSize), packet.begin());
    state.txQueue.clear();
    return packet;
}

bool TVELKSerial::SendFile(const std::filesystem::path& path, std::string* reason) {
    std::vector<uint8_t> data;
    std::string why;
    // The reason given by ReadFile is replaced by a message naming the path. The checks run in
    // order, so the first failing one is reported.
    if (!files->ReadFile(path, data, why)) {
        why = FormatText("cannot read \"%s\"", path.c_str());
    } else if (data.size() > std::numeric_limits<uint32_t>::max()) {
        why = FormatText("\"%s\" is too large to send (4 GiB at most)", path.c_str());
    } else if (state.active) {
        why = "another transfer is active";
    } else if (HostBound()) {
        why = "the port is bound to the host";
    }
    if (!why.empty()) {
        if (reason) *reason = why;
        return false;
    }
    // SendData repeats the active, bound and size checks. Here they have already passed, so it
    // returns true.
    return SendData(std::move(data), ShortName(path.filename().string()));
}

bool TVELKSerial::SendData(std::vector<uint8_t> data, const std::string& headerName) {
    if (state.active || HostBound() || data.size() > std::numeric_limits<uint32_t>::max())
        return false;
    state.fileSize = static_cast<uint32_t>(data.size());
    state.fileData = std::move(data);
    state.readPosition = 0;
    // Cut to 15 characters, so the 16-byte name field always ends with at least one zero byte.
    state.fileName = headerName.substr(0, kNameField - 1);
    state.failure.clear();
    // Bytes the board wrote before the send are no acknowledgements: the answers start afresh.
    state.txQueue.clear();
    state.receiving = false;
    state.active = true;
    state.timeout = kTimeoutCycles;

    TPayload header{};
    std::copy(state.fileName.begin(), state.fileName.end(), header.begin());
    // Worked example: a 600-byte file puts 0x58 0x02 0x00 0x00 at bytes 16 to 19.
    for (int i = 0; i < 4; ++i)
        header[kSizeOffset + i] = static_cast<uint8_t>(state.fileSize >> (8 * i));
    std::memcpy(&header[kMagicOffset], kMagic, kMagicLength);
    DiagLog(DiagRS232, "Preparing to send File Header");
    SendPacket(header);
    return true;
}

// ---- Advance -------------------------------------------------------------------------------

void TVELKSerial::AdvanceTransfer(int32_t cycles) {
    if (!state.active) {
        // A packet only counts once exactly 258 bytes are waiting. Extra bytes make the size
        // larger than 258, and no packet is taken.
        if (state.txQueue.size() == kPacketSize) AdvanceIdle();
        return;
    }
    if (!state.receiving) {
        // While sending, only exactly two bytes form an acknowledgement. A third byte makes the
        // answer unreadable until the timeout. If the transfer does not end here, the timeout step
        // still runs in the same call.
        if (state.txQueue.size() == 2 && AdvanceSending()) return;
    } else {
        if (state.txQueue.size() == kPacketSize && AdvanceReceiving()) return;
    }
    TimeoutStep(cycles);
}

// A packet while no transfer is active: the header of a file that the board sends.
void TVELKSerial::AdvanceIdle() {
    TPacket packet = TakePacket();
    // The stored CRC is read low byte first, matching the order SendPacket writes it.
    uint16_t stored = static_cast<uint16_t>(packet[256] | packet[257] << 8);
    uint16_t computed = Checksum(packet.data());
    DiagLog(DiagRS232, "Received header packet with Checksum 0x%4.4X (expected 0x%4.4X)", stored,
            computed);
    if (stored != computed || std::memcmp(&packet[kMagicOffset], kMagic, kMagicLength) != 0) {
        DiagLog(DiagRS232, "Invalid file header received");
        SendAck("XX");
        return;
    }
    std::string raw;
    for (size_t i = 0; i < kNameField; ++i)
        if (packet[i] != 0) raw += static_cast<char>(packet[i]); // zero bytes are skipped
    uint32_t size = 0;
    // Built from the most significant byte down. For example, bytes 00 01 00 00 give 256.
    for (int i = 3; i >= 0; --i)
        size = size << 8 | packet[kSizeOffset + i];

    std::string why;
    std::string name = PlainFileName(raw, why);
    if (name.empty()) {
        DiagLog(DiagRS232, "Refused file name \"%s\" (%s): nothing is written outside \"%s\"",
                Printable(raw).c_str(), why.c_str(), kIncomingFolder);
        SendAck("XX");
        // The refused name and its size are kept only so Ended can report them. fileData is reset
        // first, so the outcome's byte count stays 0. The transfer never becomes active.
        state.fileName = Printable(raw);
        state.fileSize = size;
        state.fileData.reset();
        Ended(false, true, FormatText("refused file name (%s)", why.c_str()));
        return;
    }
    if (events.receiving) events.receiving(name);
    state.fileName = name;
    state.failure.clear();
    state.receiving = true;
    state.active = true;
    state.fileSize = size;
    state.timeout = kTimeoutCycles;
    // Starts an empty buffer. With an announced size of 0, the first data packet adds nothing and
    // completes the transfer, so even an empty file needs one data packet.
    state.fileData.emplace();
    SendAck("OK");
    DiagLog(DiagRS232, "Valid file header received");
}

// Two acknowledgement bytes while sending. True when the transfer ended here.
bool TVELKSerial::AdvanceSending() {
    uint8_t first = state.txQueue[0], second = state.txQueue[1];
    state.txQueue.clear();
    if (first == 'O' && second == 'K') {
        const std::vector<uint8_t>& data = *state.fileData;
        // Worked example: a 600-byte file is sent as packets of 256, 256 and 88 bytes. The fourth
        // "OK" arrives with readPosition equal to 600, so the transfer ends successfully. An empty
        // file ends on the "OK" to its header.
        if (state.readPosition >= data.size()) {
            ResetLink();
            Ended(true, false, "");
            // Ended reads fileData for the byte count, so the buffer is released only after Ended
            // runs.
            state.fileData.reset();
            return true;
        }
        TPayload payload{};
        size_t count = std::min(kPayloadSize, data.size() - state.readPosition);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(state.readPosition), count,
                    payload.begin());
        state.readPosition += count;
        DiagLog(DiagRS232, "Sending File Packet");
        SendPacket(payload);
    } else if (first == 'W' && second == 'W') {
        // the board asks to wait for its next acknowledgement
    } else {
        // A timeout of 0 makes the TimeoutStep in the same AdvanceTransfer call expire, so the
        // transfer ends with "bad acknowledgement" as its reason.
        state.timeout = 0;
        state.failure = "bad acknowledgement";
        if (events.ended) events.ended(false, false);
        DiagLog(DiagRS232, "Received bad ack");
    }
    return false;
}

// A data packet while receiving. True when the transfer ended here.
bool TVELKSerial::AdvanceReceiving() {
    TPacket packet = TakePacket();
    uint16_t stored = static_cast<uint16_t>(packet[256] | packet[257] << 8);
    uint16_t computed = Checksum(packet.data());
    DiagLog(DiagRS232, "Received follow-on packet with Checksum 0x%4.4X (expected 0x%4.4X)", stored,
            computed);
    if (stored != computed) {
        DiagLog(DiagRS232, "Invalid checksum");
        SendAck("XX");
        state.timeout = 0;
        state.failure = "bad checksum";
        state.rejectedPacket = true;
        return false;
    }
    std::vector<uint8_t>& data = *state.fileData;
    // Worked example: with fileSize 600 and 512 bytes already received, min(88, 256) keeps 88
    // bytes. The padding in the last packet is dropped, and data never grows past fileSize.
    size_t useful = std::min<size_t>(state.fileSize - data.size(), kPayloadSize);
    DiagLog(DiagRS232, "Packet contains %d useful data bytes", static_cast<int>(useful));
    data.insert(data.end(), packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(useful));
    // The final packet gets no "OK" here. FinishReceive answers it according to whether the file
    // could be written.
    if (data.size() == state.fileSize) {
        FinishReceive();
        return true;
    }
    SendAck("OK");
    return false;
}

// Every byte has arrived: the file goes into "incoming", and the last packet is answered "OK"
// only once it is there.
void TVELKSerial::FinishReceive() {
    DiagLog(DiagRS232, "Transfer Completed");
    // The transfer ends before the write, so a failed write still leaves the port idle.
    state.active = false;
    state.receiving = false;
    state.timeout = 0;
    const std::filesystem::path folder = workDir / kIncomingFolder;
    std::string why;
    bool written = files->CreateFolder(folder, why);
    if (written) {
        const std::vector<uint8_t>& data = *state.fileData;
        // The file is written whole, replacing any file of the same name already in "incoming".
        written = files->ReplaceFile(folder / state.fileName, data.data(), data.size(), why);
    }
    if (written) {
        SendAck("OK");
        Ended(true, true, "");
    } else {
        DiagLog(DiagRS232, "Cannot write the received file: %s", why.c_str());
        SendAck("XX");
        Ended(false, true, why);
    }
    state.fileData.reset();
}

void TVELKSerial::TimeoutStep(int32_t cycles) {
    // Negative cycle counts count as none. Because the test is strictly greater, a timeout of 0
    // expires even with 0 cycles.
    uint32_t spent = static_cast<uint32_t>(std::max(cycles, 0));
    if (state.timeout > spent) {
        state.timeout -= spent;
        return;
    }
    DiagLog(DiagRS232, "Transfer Timeout");
    bool inbound = state.receiving;
    // A reason set earlier, such as a bad checksum or a bad acknowledgement, takes the place of
    // "timeout".
    std::string why = state.failure.empty() ? "timeout" : state.failure;
    // ResetLink also empties rxQueue, which discards an "XX" queued just before by
    // AdvanceReceiving in the same call.
    ResetLink();
    // A rejected data packet is still answered: the board reads "XX" after the link reset.
    if (state.rejectedPacket) SendAck("XX");
    state.rejectedPacket = false;
    Ended(false, inbound, why);
    state.fileData.reset();
}

void TVELKSerial::Ended(bool success, bool inbound, const std::string& reason) {
    if (events.ended) events.ended(success, inbound);
    if (!outcomeObserver) return;
    TOutcome outcome;
    outcome.receiving = inbound;
    outcome.success = success;
    outcome.name = state.fileName;
    outcome.fileSize = state.fileSize;
    // Without fileData, as for a refused name, the byte count stays 0. When receiving, the count
    // is the bytes stored; when sending, it is the bytes already queued, which includes the last
    // packet even if it was never acknowledged.
    if (state.fileData)
        outcome.bytes =
            static_cast<uint32_t>(inbound ? state.fileData->size() : state.readPosition);
    outcome.reason = reason;
    outcomeObserver(outcome);
}
