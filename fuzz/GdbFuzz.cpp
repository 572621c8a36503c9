// libFuzzer target for the GDB remote protocol session: client bytes in chunks of any size,
// with the machine stopping (or not) between them, over the fake target of the protocol tests.
//
// The input is a program of operations (op & 3):
//   0  the next (op >> 2) + 1 bytes go to the session in one piece
//   1  the next 16-bit length's worth of bytes go to the session in one piece; with op bit 2
//      set, framed as a packet with the right checksum, so that its data reaches the commands
//   2  the machine stops: signal from the next byte, a watchpoint kind by op bits 2-3 (3: none)
//      at the next 16-bit address
//   3  the target refuses (op bit 2 set) or accepts breakpoints and watchpoints from now on
// The session is polled after each operation. Everything it answers must be whole: '+', '-'
// and packets "$data#cs" with the right checksum, no bare '$', '#' or '*' in the data, no
// escape cut short, no more data than the packet limit; nothing at all once it is closed, and
// no stop reply while the client is not waiting for one.
#include "debug/GdbSession.h"
#include "fuzz/FuzzCommon.h"
#include "tests/debug/FakeGdbTarget.h"

#include <string>
#include <string_view>

namespace {

using fuzz::Check;
using fuzz::TReader;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// bytes as a packet: "$bytes#cs".
std::string Frame(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    unsigned sum = 0;
    for (char c : bytes)
        sum += static_cast<uint8_t>(c);
    return "$" + bytes + "#" + digits[sum >> 4 & 15] + digits[sum & 15];
}

// What the session sent in one piece: acknowledgements and whole, well-formed packets.
void CheckFraming(std::string_view out) {
    size_t i = 0;
    while (i < out.size()) {
        if (out[i] == '+' || out[i] == '-') {
            ++i;
            continue;
        }
        Check(out[i] == '$', "a reply starts with '+', '-' or '$'");
        const size_t end = out.find('#', i + 1);
        Check(end != std::string_view::npos && end + 3 <= out.size(), "a packet is whole");
        const std::string_view data = out.substr(i + 1, end - i - 1);
        Check(data.size() <= TGdbSession::kPacketLimit, "a packet keeps to the limit");
        unsigned sum = 0;
        for (size_t k = 0; k < data.size(); ++k) {
            Check(data[k] != '$' && data[k] != '*', "no bare '$' or '*' in a packet");
            if (data[k] == '}') Check(++k < data.size(), "an escape is whole");
        }
        for (char c : data)
            sum += static_cast<uint8_t>(c);
        const int high = HexDigit(out[end + 1]), low = HexDigit(out[end + 2]);
        Check(high >= 0 && low >= 0 && static_cast<unsigned>(high * 16 + low) == (sum & 0xFF),
              "a packet's checksum is right");
        i = end + 3;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TReader in(data, size);
    TFakeGdbTarget target;
    TGdbSession session(target);
    while (!in.Empty()) {
        const uint8_t op = in.Byte();
        const bool wasClosed = session.Closed();
        std::string out;
        switch (op & 3) {
        case 0: out = session.Receive(in.Bytes((op >> 2) + 1u)); break;
        case 1: {
            const std::string bytes = in.Bytes(in.Word());
            out = session.Receive(op & 4 ? Frame(bytes) : bytes);
            break;
        }
        case 2: {
            TGdbStop stop;
            stop.signal = in.Byte();
            const int kind = (op >> 2) & 3;
            if (kind < 3) stop.watch = static_cast<TGdbWatch>(kind);
            stop.watchAddress = static_cast<uint16_t>(in.Word());
            target.stop = stop;
            break;
        }
        case 3: target.accept = !(op & 4); break;
        }
        CheckFraming(out);
        Check(!wasClosed || out.empty(), "a closed session answers nothing");
        const bool waiting = session.Running();
        const std::string stop = session.Poll();
        CheckFraming(stop);
        Check(waiting || stop.empty(), "a stop reply only while the client waits");
        Check(stop.empty() || stop[1] == 'T', "a stop reply is a T packet");
        target.calls.clear();
    }
    return 0;
}
