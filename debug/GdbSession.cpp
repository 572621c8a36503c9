/*
 * Implements the GDB remote serial protocol over a TGdbTarget, as bytes in and bytes out, with no
 * I/O of its own. Receive feeds each byte through a small state machine (Idle, Data, Checksum,
 * Skip). A whole packet is checked, unescaped and run by Execute, whose reply is framed by Send.
 * Continue and step packets set running and get no immediate reply; Poll later asks the target for
 * a stop and frames the stop reply, which is kept for '?'. lastSent serves '-' resends, and acks
 * switches to no-ack mode after QStartNoAckMode.
 */
#include "debug/GdbSession.h"

#include <algorithm>
#include <cstdio>

namespace {

// The client's Ctrl-C byte, sent between packets to interrupt a running target.
constexpr char kInterrupt = 0x03;
constexpr char kHexDigits[] = "0123456789abcdef";

// The target description: the twelve registers in the order of g and p.
constexpr std::string_view kTargetXml =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
    "<target version=\"1.0\">\n"
    "<architecture>z80</architecture>\n"
    "<feature name=\"velk.z80\">\n"
    "<reg name=\"af\" bitsize=\"16\" type=\"int\" regnum=\"0\"/>\n"
    "<reg name=\"bc\" bitsize=\"16\" type=\"int\" regnum=\"1\"/>\n"
    "<reg name=\"de\" bitsize=\"16\" type=\"int\" regnum=\"2\"/>\n"
    "<reg name=\"hl\" bitsize=\"16\" type=\"int\" regnum=\"3\"/>\n"
    "<reg name=\"af'\" bitsize=\"16\" type=\"int\" regnum=\"4\"/>\n"
    "<reg name=\"bc'\" bitsize=\"16\" type=\"int\" regnum=\"5\"/>\n"
    "<reg name=\"de'\" bitsize=\"16\" type=\"int\" regnum=\"6\"/>\n"
    "<reg name=\"hl'\" bitsize=\"16\" type=\"int\" regnum=\"7\"/>\n"
    "<reg name=\"ix\" bitsize=\"16\" type=\"int\" regnum=\"8\"/>\n"
    "<reg name=\"iy\" bitsize=\"16\" type=\"int\" regnum=\"9\"/>\n"
    "<reg name=\"sp\" bitsize=\"16\" type=\"data_ptr\" regnum=\"10\"/>\n"
    "<reg name=\"pc\" bitsize=\"16\" type=\"code_ptr\" regnum=\"11\"/>\n"
    "</feature>\n"
    "</target>\n";

// Returns -1 for any character that is not a hex digit, in either letter case.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hex text of 1 to 8 digits, nothing else.
bool ParseHex(std::string_view text, uint32_t& value) {
    // At most 8 digits, so the value fits in 32 bits: "10000" gives 0x10000.
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (char c : text) {
        const int digit = HexValue(c);
        if (digit < 0) return false;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

// Two hex digits per byte, high first.
bool ParseHexBytes(std::string_view text, std::string& bytes) {
    // An odd number of digits is refused; empty text gives no bytes and true.
    if (text.size() % 2) return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]), low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high << 4 | low);
    }
    return true;
}

void AppendHexByte(std::string& out, uint8_t byte) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 15];
}

// A register as the client reads it: low byte first.
void AppendRegister(std::string& out, uint16_t value) {
    AppendHexByte(out, static_cast<uint8_t>(value));
    AppendHexByte(out, static_cast<uint8_t>(value >> 8));
}

// Exactly four digits, low byte first: "3412" gives 0x1234.
bool ParseRegister(std::string_view text, uint16_t& value) {
    std::string bytes;
    if (text.size() != 4 || !ParseHexBytes(text, bytes)) return false;
    value =
        static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8);
    return true;
}

// "first<separator>rest": false when the separator is missing.
bool Split(std::string_view text, char separator, std::string_view& first, std::string_view& rest) {
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) return false;
    first = text.substr(0, at);
    rest = text.substr(at + 1);
    return true;
}

// "addr,len" with a length of 1 up to limit.
bool ParseRange(std::string_view text, uint32_t limit, uint16_t& address, uint32_t& length) {
    std::string_view first, rest;
    uint32_t value = 0;
    if (!Split(text, ',', first, rest) || !ParseHex(first, value) || !ParseHex(rest, length))
        return false;
    // The address is cut to 16 bits, so "10005,2" reads from 5.
    address = static_cast<uint16_t>(value);
    return length >= 1 && length <= limit;
}

// Undoes the escapes and the run-length encoding of a packet's data. False when it ends inside
// an escape or a repeat, when a repeat has nothing before it, or when it decodes to more than
// the packet limit.
bool DecodePacket(std::string_view raw, std::string& data) {
    data.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '}') {
            if (++i == raw.size()) return false;
            // An escape is '}' followed by the byte XOR 0x20: "}]" gives '}'.
            data += static_cast<char>(raw[i] ^ 0x20);
        } else if (raw[i] == '*') {
            if (++i == raw.size() || data.empty()) return false;
            // The count is the character's code minus 29: "0* " (space, 32) adds 3 more '0' to
            // give "0000". Counts of zero or less add nothing.
            const int repeats = static_cast<uint8_t>(raw[i]) - 29;
            if (repeats > 0) data.append(static_cast<size_t>(repeats), data.back());
        } else {
            data += raw[i];
        }
        // Checked after each step, so a repeat cannot grow the data far past the limit.
        if (data.size() > TGdbSession::kPacketLimit) return false;
    }
    return true;
}

// Binary reply data with '#', '$', '}' and '*' escaped.
std::string EscapeBinary(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '#' || c == '$' || c == '}' || c == '*') {
            out += '}';
            out += static_cast<char>(c ^ 0x20);
        } else {
            out += c;
        }
    }
    return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr clamps at the end of text, so text shorter than prefix compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

TGdbSession::TGdbSession(TGdbTarget& target) : target(target) {}

std::string TGdbSession::Receive(std::string_view bytes) {
    std::string out;
    for (char byte : bytes) {
        // After D or k, the rest of the bytes are dropped.
        if (closed) break;
        ReceiveByte(byte, out);
    }
    return out;
}

std::string TGdbSession::Poll() {
    // A stop reply is due only while a c or s is outstanding. The target is asked again on each
    // call until it reports one.
    if (closed || !running) return "";
    const std::optional<TGdbStop> stop = target.TakeStop();
    if (!stop) return "";
    running = false;
    // Kept for '?', which repeats the last stop.
    lastStop = StopReply(*stop);
    return Send(lastStop);
}

void TGdbSession::ReceiveByte(char byte, std::string& out) {
    switch (state) {
    case TState::Idle:
        if (byte == '$') {
            packet.clear();
            state = TState::Data;
        } else if (byte == kInterrupt) {
            // Ctrl-C is ignored unless the target was resumed.
            if (running) target.Interrupt();
        } else if (byte == '-' && acks) {
            // A '-' asks for the last framed packet again; in no-ack mode it is ignored.
            out += lastSent;
        }
        // '+' and anything else between packets is ignored.
        break;
    case TState::Data:
        if (byte == '#') {
            checksum.clear();
            state = TState::Checksum;
        } else if (byte == '$') {
            // The client gave up on a packet it had begun: this one starts afresh.
            packet.clear();
        } else if (packet.size() == kPacketLimit) {
            // An over-long packet gets E01, and its remaining bytes, checksum included, are
            // skipped until the next '$'.
            packet.clear();
            state = TState::Skip;
            out += Send("E01");
        } else {
            packet += byte;
        }
        break;
    case TState::Checksum:
        checksum += byte;
        // The checksum is exactly two characters; the packet is handled as soon as the second
        // arrives.
        if (checksum.size() == 2) EndPacket(out);
        break;
    case TState::Skip:
        if (byte == '$') {
            packet.clear();
            state = TState::Data;
        }
        break;
    }
}

void TGdbSession::EndPacket(std::string& out) {
    state = TState::Idle;
    // The checksum is the sum modulo 256 of the raw packet bytes, before unescaping.
    uint8_t sum = 0;
    for (char c : packet)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    uint32_t expected = 0;
    if (!ParseHex(checksum, expected) || expected != sum) {
        // A bad or malformed checksum asks for a resend with '-'; in no-ack mode the packet is
        // dropped silently.
        if (acks) out += '-';
        return;
    }
    // The acknowledgement goes out before the reply, as the protocol orders.
    if (acks) out += '+';
    std::string data;
    bool reply = true;
    const std::string answer = DecodePacket(packet, data) ? Execute(data, reply) : "E01";
    if (reply) out += Send(answer);
}

std::string TGdbSession::Send(const std::string& data) {
    uint8_t sum = 0;
    for (char c : data)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    // "OK" sums to 0x4F + 0x4B = 0x9A, giving "$OK#9a".
    std::string framed = "$" + data + "#";
    AppendHexByte(framed, sum);
    // Stop replies from Poll also pass through here, so a '-' after one resends it.
    lastSent = framed;
    return framed;
}

std::string TGdbSession::Execute(std::string_view packet, bool& reply) {
    // An empty packet gets the empty reply.
    if (packet.empty()) return "";
    const std::string_view args = packet.substr(1);
    switch (packet[0]) {
    case '?': return lastStop;
    case 'g': {
        std::string out;
        for (uint16_t value : target.ReadRegisters())
            AppendRegister(out, value);
        return out;
    }
    case 'G': return WriteAllRegisters(args);
    case 'p': return ReadRegister(args);
    case 'P': return WriteRegister(args);
    case 'm': return ReadMemory(args);
    case 'M': return WriteMemory(args, false);
    case 'X': return WriteMemory(args, true);
    case 'Z': return Breakpoint(args, true);
    case 'z': return Breakpoint(args, false);
    case 'c':
    case 's':
        if (!Resume(args, packet[0] == 's')) return "E01";
        // No reply now; the stop reply comes later from Poll.
        reply = false;
        return "";
    case 'D':
    case 'k':
        closed = true;
        running = false;
        target.Detach();
        // D is answered with OK, k gets no reply. Both detach the target and close the session.
        reply = packet[0] == 'D';
        return "OK";
    // Thread selection is accepted as is, since one thread is reported.
    case 'H': return "OK";
    case 'q':
    case 'Q':
    case 'v': return Query(packet);
    // An unknown packet gets the empty reply, which tells the client it is not supported.
    default: return "";
    }
}

std::string TGdbSession::Query(std::string_view packet) {
    if (packet == "qSupported" || StartsWith(packet, "qSupported:"))
        return "PacketSize=4000;qXfer:features:read+;QStartNoAckMode+";
    if (packet == "QStartNoAckMode") {
        // The "OK" reply itself is already acknowledged by EndPacket; from the next packet on, no
        // '+' or '-' is sent.
        acks = false;
        return "OK";
    }
    if (StartsWith(packet, "qXfer:features:read:"))
        return ReadFeatures(packet.substr(sizeof("qXfer:features:read:") - 1));
    // Reports an attached target with a single thread, numbered 1.
    if (packet == "qAttached" || StartsWith(packet, "qAttached:")) return "1";
    if (packet == "qC") return "QC1";
    if (packet == "qfThreadInfo") return "m1";
    if (packet == "qsThreadInfo") return "l";
    // vCont? and vMustReplyEmpty, like everything not known, get the empty reply.
    return "";
}

// "annex:offset,length" -> "m" and a chunk with more to come, or "l" and the last chunk.
std::string TGdbSession::ReadFeatures(std::string_view args) {
    std::string_view annex, range, offsetText, lengthText;
    uint32_t offset = 0, length = 0;
    // Needs "annex:offset,length" with hex numbers and a length of at least 1.
    if (!Split(args, ':', annex, range) || !Split(range, ',', offsetText, lengthText) ||
        !ParseHex(offsetText, offset) || !ParseHex(lengthText, length) || length == 0)
        return "E01";
    // E00 for any document other than target.xml.
    if (annex != "target.xml") return "E00";
    // Room for every byte to be escaped.
    length = std::min<uint32_t>(length, kPacketLimit / 2);
    // An offset at or past the end gives "l" with no data.
    if (offset >= kTargetXml.size()) return "l";
    const std::string_view chunk = kTargetXml.substr(offset, length);
    // "l" when the chunk reaches the end: offset 0 with a large length returns the whole
    // description with "l".
    const bool last = offset + chunk.size() == kTargetXml.size();
    std::string reply(1, last ? 'l' : 'm');
    reply += EscapeBinary(chunk);
    return reply;
}

std::string TGdbSession::ReadMemory(std::string_view args) {
    uint16_t address = 0;
    uint32_t length = 0;
    // Length 1 up to half the packet limit, since each byte becomes two hex digits.
    if (!ParseRange(args, kPacketLimit / 2, address, length)) return "E01";
    std::string out;
    for (uint32_t i = 0; i < length; ++i)
        AppendHexByte(out, target.ReadMemory(static_cast<uint16_t>(address + i)));
    return out;
}

// "addr,len:hex" (M) or "addr,len:bytes" (X). An X of length 0 is the client's probe for
// binary writes: "OK", nothing written.
std::string TGdbSession::WriteMemory(std::string_view args, bool binary) {
    std::string_view range, data, addressText, lengthText;
    uint32_t address = 0, length = 0;
    if (!Split(args, ':', range, data) || !Split(range, ',', addressText, lengthText) ||
        !ParseHex(addressText, address) || !ParseHex(lengthText, length))
        return "E01";
    // Checked before the length test below, which would otherwise refuse length 0.
    if (binary && length == 0 && data.empty()) return "OK";
    if (length == 0 || length > kPacketLimit) return "E01";
    std::string bytes;
    // X data is already unescaped by DecodePacket, so it is used as is.
    if (binary)
        bytes = data;
    else if (!ParseHexBytes(data, bytes))
        return "E01";
    // The declared length must match the bytes actually given.
    if (bytes.size() != length) return "E01";
    for (uint32_t i = 0; i < length; ++i)
        target.WriteMemory(static_cast<uint16_t>(address + i), static_cast<uint8_t>(bytes[i]));
    return "OK";
}

std::string TGdbSession::ReadRegister(std::string_view args) {
    uint32_t index = 0;
    // The index counts from 0 up to the number of registers minus 1.
    if (!ParseHex(args, index) || index >= std::tuple_size_v<TGdbRegisters>) return "E01";
    std::string out;
    AppendRegister(out, target.ReadRegisters()[index]);
    return out;
}

// "n=vvvv", the value low byte first.
std::string TGdbSession::WriteRegister(std::string_view args) {
    std::string_view indexText, valueText;
    uint32_t index = 0;
    uint16_t value = 0;
    if (!Split(args, '=', indexText, valueText) || !ParseHex(indexText, index) ||
        index >= std::tuple_size_v<TGdbRegisters> || !ParseRegister(valueText, value))
        return "E01";
    // Reads all registers, changes one and writes all back, so the others keep their values.
    TGdbRegisters registers = target.ReadRegisters();
    registers[index] = value;
    target.WriteRegisters(registers);
    return "OK";
}

std::string TGdbSession::WriteAllRegisters(std::string_view args) {
    TGdbRegisters registers{};
    // Four hex digits for each register: 48 for twelve.
    if (args.size() != registers.size() * 4) return "E01";
    for (size_t i = 0; i < registers.size(); ++i)
        if (!ParseRegister(args.substr(i * 4, 4), registers[i])) return "E01";
    target.WriteRegisters(registers);
    return "OK";
}

// "type,addr,kind": types 0 and 1 breakpoints (kind ignored), 2 to 4 write, read and access
// watchpoints (kind = the length watched). Other types are not supported: the empty reply.
std::string TGdbSession::Breakpoint(std::string_view args, bool add) {
    std::string_view typeText, rest;
    if (!Split(args, ',', typeText, rest)) return "E01";
    uint32_t type = 0;
    if (!ParseHex(typeText, type)) return "E01";
    // Types above 4 get the empty reply, meaning they are not supported.
    if (type > 4) return "";
    std::string_view addressText, kindText;
    uint32_t address = 0, length = 0;
    if (!Split(rest, ',', addressText, kindText) || !ParseHex(addressText, address) ||
        !ParseHex(kindText, length) || (type >= 2 && (length == 0 || length > 0x10000)))
        return "E01";
    bool done = false;
    if (type <= 1) {
        // For breakpoints kind is ignored and the address is cut to 16 bits.
        const auto at = static_cast<uint16_t>(address);
        done = add ? target.AddBreakpoint(at) : target.RemoveBreakpoint(at);
    } else {
        const TGdbWatch kind = type == 2   ? TGdbWatch::Write
                               : type == 3 ? TGdbWatch::Read
                                           : TGdbWatch::Access;
        done = add ? target.AddWatchpoint(kind, static_cast<uint16_t>(address), length)
                   : target.RemoveWatchpoint(kind, static_cast<uint16_t>(address), length);
    }
    return done ? "OK" : "E01";
}

// "" or "addr": the address is written to pc first.
bool TGdbSession::Resume(std::string_view args, bool step) {
    if (!args.empty()) {
        uint32_t address = 0;
        if (!ParseHex(args, address)) return false;
        TGdbRegisters registers = target.ReadRegisters();
        // Slot 11 is pc, as the target description numbers it.
        registers[11] = static_cast<uint16_t>(address);
        target.WriteRegisters(registers);
    }
    // running is set before resuming the target, so that Poll looks for the stop.
    running = true;
    if (step)
        target.StepInstruction();
    else
        target.Continue();
    return true;
}

std::string TGdbSession::StopReply(const TGdbStop& stop) const {
    char text[32];
    const char* kinds[] = {"watch", "rwatch", "awatch"};
    // The kind name is indexed by TGdbWatch's value. A signal of 5 with kinds[0] at 0x8000 gives
    // "T05watch:8000;"; a stop without a watch gives only the signal, as "T02".
    if (stop.watch)
        std::snprintf(text, sizeof text, "T%02x%s:%04x;", stop.signal & 0xFF,
                      kinds[static_cast<int>(*stop.watch)], stop.watchAddress);
    else
        std::snprintf(text, sizeof text, "T%02x", stop.signal & 0xFF);
    return text;
}
