// The GDB remote protocol session over a fake target: the exact bytes it answers to each
// command, acknowledgements and no-ack mode, escapes and run-length encoding in what the client
// sends, malformed and oversized packets, and the stop replies that come later through Poll.
#include "debug/GdbSession.h"
#include "tests/debug/FakeGdbTarget.h"
#include "tests/debug/GdbClient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Send frames the data with its checksum and returns exactly the bytes the session writes back.
struct GdbSession : testing::Test {
    std::string Send(const std::string& data) { return session.Receive(Frame(data)); }
    // The session still answers: the last stop reply.
    void ExpectAnswers(const std::string& stop = "$S05#b8") { EXPECT_EQ(Send("?"), "+" + stop); }

    TFakeGdbTarget target;
    TGdbSession session{target};
};

TEST_F(GdbSession, AnswersEachQuery) {
    // Registers are sent as 16-bit little-endian in this order, so 0x1234 becomes "3412". Register
    // 10 is sp and 11 is pc.
    target.registers = {0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x1111, 0x2222,
                        0x3333, 0x4444, 0x5555, 0x6666, 0xFFFE, 0xABCD};
    target.memory[0xFFFE] = 0xDD;
    target.memory[0xFFFF] = 0xEE;
    target.memory[0x0000] = 0xFF;
    for (int i = 0; i < 4; ++i)
        target.memory[0x100 + i] = static_cast<uint8_t>(i + 1);
    // Register numbers are hex in either case ("pb" is pc, "pA" is sp). "mfffe,4" wraps to
    // memory[0] and [1]. "m1fffe,2" reads at 0xfffe. Packets the session does not handle get the
    // empty reply "$#00".
    const struct {
        const char* packet;
        const char* reply;
    } cases[] = {
        {"qSupported", "+$PacketSize=4000;qXfer:features:read+;QStartNoAckMode+#e5"},
        {"qSupported:multiprocess+;swbreak+;xmlRegisters=i386",
         "+$PacketSize=4000;qXfer:features:read+;QStartNoAckMode+#e5"},
        {"?", "+$S05#b8"},
        {"g", "+$34127856bc9af0de111122223333444455556666feffcdab#57"},
        {"p0", "+$3412#ca"},
        {"pb", "+$cdab#8a"},
        {"pA", "+$feff#97"},
        {"m100,4", "+$01020304#8a"},
        {"mfffe,4", "+$ddeeff00#be"},
        {"m1fffe,2", "+$ddee#92"},
        {"Hg0", "+$OK#9a"},
        {"Hc-1", "+$OK#9a"},
        {"qAttached", "+$1#31"},
        {"qC", "+$QC1#c5"},
        {"qfThreadInfo", "+$m1#9e"},
        {"qsThreadInfo", "+$l#6c"},
        {"vCont?", "+$#00"},
        {"vMustReplyEmpty", "+$#00"},
        {"qTStatus", "+$#00"},
        {"qXfer:memory-map:read::0,100", "+$#00"},
        {"!", "+$#00"},
        {"", "+$#00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packet);
        EXPECT_EQ(Send(c.packet), c.reply);
    }
    // Queries alone record no call on the target.
    EXPECT_TRUE(target.calls.empty());
}

// G takes twelve registers of four little-endian hex digits each. P sets one register and accepts
// either letter case.
TEST_F(GdbSession, WritesRegisters) {
    EXPECT_EQ(Send("G34127856bc9af0de111122223333444455556666feffcdab"), "+$OK#9a");
    EXPECT_EQ(target.registers, (TGdbRegisters{0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x1111, 0x2222,
                                               0x3333, 0x4444, 0x5555, 0x6666, 0xFFFE, 0xABCD}));
    EXPECT_EQ(Send("P4=ccbb"), "+$OK#9a");
    EXPECT_EQ(Send("Pb=EFBE"), "+$OK#9a");
    EXPECT_EQ(target.registers[4], 0xBBCC);
    EXPECT_EQ(target.registers[11], 0xBEEF);
    // The P writes touched registers 4 and 11 only, so sp keeps its value from the G packet.
    EXPECT_EQ(target.registers[10], 0xFFFE);
    // 0xBBCC reads back little-endian as "ccbb".
    EXPECT_EQ(Send("p4"), "+$ccbb#8a");
}

TEST_F(GdbSession, WritesMemory) {
    // Mixed-case hex is accepted; replies are always lower case.
    EXPECT_EQ(Send("M200,4:1122aAbB"), "+$OK#9a");
    EXPECT_EQ(Send("m200,4"), "+$1122aabb#4c");
    // Wraps past the top of memory.
    EXPECT_EQ(Send("Mffff,2:0102"), "+$OK#9a");
    EXPECT_EQ(target.memory[0xFFFF], 0x01);
    EXPECT_EQ(target.memory[0x0000], 0x02);
    // Binary: raw bytes, with '#', '$', '}' and '*' escaped.
    EXPECT_EQ(Send(std::string("X300,6:\x00\x01", 9) + "}\x03}\x04}]}\x0a"), "+$OK#9a");
    EXPECT_EQ(Send("m300,6"), "+$000123247d2a#ba");
    // The client's probe for binary writes.
    EXPECT_EQ(Send("X0,0:"), "+$OK#9a");
    EXPECT_EQ(target.memory[0], 0x02);
}

// "x*c" means x and then c - 29 more copies of x. The decoding happens before the command is
// parsed.
TEST_F(GdbSession, DecodesRunLengthEncoding) {
    // "a*&": 'a' and 38 - 29 = 9 more: ten hex digits, five bytes.
    EXPECT_EQ(Send("M10,5:a*&"), "+$OK#9a");
    EXPECT_EQ(Send("m10,5"), "+$aaaaaaaaaa#ca");
    // In binary data, after an escape: 0x23 and 33 - 29 = 4 more.
    EXPECT_EQ(Send("X20,5:}\x03*!"), "+$OK#9a");
    EXPECT_EQ(Send("m20,6"), "+$232323232300#59");
    // In a command's own text: "2* " is "2222".
    target.memory[0x2222] = 0x5A;
    // A space is 32, and 32 - 29 = 3 more, so "2* " expands to "2222".
    EXPECT_EQ(Send("m2* ,1"), "+$5a#96");
}

// Z0 and Z1 both add a breakpoint, and Z2, Z3 and Z4 add write, read and access watchpoints with
// the length passed on. When the target refuses, the reply is E01.
TEST_F(GdbSession, SetsAndClearsBreakpointsAndWatchpoints) {
    const struct {
        const char* packet;
        const char* call;
    } cases[] = {
        {"Z0,1234,1", "add break 1234"},      {"z0,1234,1", "remove break 1234"},
        {"Z1,ffff,0", "add break ffff"},      {"z1,ffff,0", "remove break ffff"},
        {"Z2,8000,2", "add write 8000,2"},    {"z2,8000,2", "remove write 8000,2"},
        {"Z3,10,1", "add read 10,1"},         {"z3,10,1", "remove read 10,1"},
        {"Z4,c000,10", "add access c000,10"}, {"z4,c000,10", "remove access c000,10"},
    };
    for (const bool accept : {true, false}) {
        target.accept = accept;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.packet);
            // Cleared each time so that only the one call for this packet is compared.
            target.calls.clear();
            EXPECT_EQ(Send(c.packet), accept ? "+$OK#9a" : "+$E01#a6");
            EXPECT_EQ(target.calls, std::vector<std::string>{c.call});
        }
    }
}

// c and s answer only '+' and leave the session running. The stop reply comes from Poll once the
// target has a stop. A default TGdbStop gives T05, and a watch kind adds watch, rwatch or awatch
// with a four-digit address.
TEST_F(GdbSession, ReportsStopsThroughPoll) {
    const struct {
        const char* packet;
        const char* call;
        TGdbStop stop;
        const char* reply;
    } cases[] = {
        {"c", "continue", {}, "$T05#b9"},
        {"s", "step", {}, "$T05#b9"},
        {"c", "continue", {5, TGdbWatch::Write, 0x1234}, "$T05watch:1234;#0f"},
        {"c", "continue", {5, TGdbWatch::Read, 0x00FF}, "$T05rwatch:00ff;#e3"},
        {"c", "continue", {5, TGdbWatch::Access, 0xABCD}, "$T05awatch:abcd;#30"},
        {"s", "step", {9, std::nullopt, 0}, "$T09#bd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        target.calls.clear();
        EXPECT_EQ(session.Poll(), "");
        EXPECT_EQ(Send(c.packet), "+");
        EXPECT_EQ(target.calls, std::vector<std::string>{c.call});
        EXPECT_TRUE(session.Running());
        // With no stop pending, Poll returns nothing and the session keeps running.
        EXPECT_EQ(session.Poll(), "");
        target.stop = c.stop;
        EXPECT_EQ(session.Poll(), c.reply);
        EXPECT_FALSE(session.Running());
        // TakeStop cleared the stop, so a second Poll reports nothing.
        EXPECT_EQ(session.Poll(), "");
        ExpectAnswers(c.reply);
    }
}

// An address after c or s is written to pc (register 11) before the target resumes.
TEST_F(GdbSession, ResumesAtAnAddress) {
    target.registers[11] = 0x1111;
    EXPECT_EQ(Send("c8000"), "+");
    EXPECT_EQ(target.registers[11], 0x8000);
    // The stop between the two commands leaves the session stopped again when s arrives.
    target.stop = TGdbStop{};
    EXPECT_EQ(session.Poll(), "$T05#b9");
    EXPECT_EQ(Send("s9abc"), "+");
    EXPECT_EQ(target.registers[11], 0x9ABC);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"continue", "step"}));
}

// 0x03 outside a packet is the interrupt byte. While stopped it is ignored and calls nothing.
TEST_F(GdbSession, InterruptsARunningMachine) {
    // Nothing runs yet: nothing to interrupt.
    EXPECT_EQ(session.Receive("\x03"), "");
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(Send("c"), "+");
    // While running it calls Interrupt, and the fake then holds signal 2, so the next Poll reports
    // T02 ('T' 0x54 + '0' 0x30 + '2' 0x32 = 0xB6).
    EXPECT_EQ(session.Receive("\x03"), "");
    EXPECT_EQ(target.calls, (std::vector<std::string>{"continue", "interrupt"}));
    EXPECT_EQ(session.Poll(), "$T02#b6");
    ExpectAnswers("$T02#b6");
}

TEST_F(GdbSession, AcknowledgesUntilNoAckMode) {
    // A bad checksum is refused and the packet resent; '+' from the client is ignored, '-' asks
    // for the last packet again.
    EXPECT_EQ(session.Receive("$?#00"), "-");
    EXPECT_EQ(session.Receive("$?#zz"), "-");
    // The checksum is accepted in upper case; '?' alone sums to 0x3F.
    EXPECT_EQ(session.Receive("$?#3F"), "+$S05#b8");
    EXPECT_EQ(session.Receive("+"), "");
    // A '-' from the client resends the last reply, without a new '+'.
    EXPECT_EQ(session.Receive("-"), "$S05#b8");
    // The reply to QStartNoAckMode still carries '+'; from then on nothing is acknowledged.
    EXPECT_EQ(Send("QStartNoAckMode"), "+$OK#9a");
    EXPECT_EQ(Send("?"), "$S05#b8");
    // In no-ack mode a bad checksum gets no '-', and a '-' from the client resends nothing.
    EXPECT_EQ(session.Receive("$?#00"), "");
    EXPECT_EQ(session.Receive("-"), "");
    EXPECT_EQ(Send("c"), "");
    target.stop = TGdbStop{};
    EXPECT_EQ(session.Poll(), "$T05#b9");
}

// A stream holding a leading '+', an interrupt byte while stopped, and junk between packets. Fed
// in one piece, or byte by byte to a second session, it must give the same output.
TEST_F(GdbSession, TakesPacketsInAnyPieces) {
    std::string stream = "+";
    stream += Frame("m0,2") + "\x03" + Frame("qC") + "junk" + Frame("p0");
    const std::string whole = session.Receive(stream);
    // Zeroed memory gives "0000", four '0' of 0x30 summing to 0xC0. The junk produces nothing.
    EXPECT_EQ(whole, "+$0000#c0+$QC1#c5+$0000#c0");
    TFakeGdbTarget other;
    TGdbSession bytewise(other);
    std::string pieces;
    for (char c : stream)
        pieces += bytewise.Receive(std::string(1, c));
    EXPECT_EQ(pieces, whole);
}

// Each bad packet gets E01 (an unknown Z type gets the empty reply, and an unknown annex E00), and
// '?' still works afterwards. Reads over 0x2000 bytes, zero lengths and zero-length watchpoints
// are among the refusals.
TEST_F(GdbSession, AnswersMalformedPacketsAndGoesOn) {
    const struct {
        std::string packet;
        const char* reply;
    } cases[] = {
        {"mzz,4", "+$E01#a6"},
        {"m0", "+$E01#a6"},
        {"m0,", "+$E01#a6"},
        {"m,4", "+$E01#a6"},
        {"m0,0", "+$E01#a6"},
        {"m0,2001", "+$E01#a6"},
        {"m123456789,1", "+$E01#a6"},
        {"m-1,1", "+$E01#a6"},
        {"M0,2:123", "+$E01#a6"},
        {"M0,2:12", "+$E01#a6"},
        {"M0,1:zz", "+$E01#a6"},
        {"M0,1", "+$E01#a6"},
        {"M0,0:", "+$E01#a6"},
        {"X0,2:a", "+$E01#a6"},
        {"X0,4001:a", "+$E01#a6"},
        {"G1234", "+$E01#a6"},
        {"G34127856bc9af0de111122223333444455556666feffcdaz", "+$E01#a6"},
        {"p", "+$E01#a6"},
        {"pc", "+$E01#a6"},
        {"pfffffffff", "+$E01#a6"},
        {"P0=12", "+$E01#a6"},
        {"P0=123456", "+$E01#a6"},
        {"Pc=1234", "+$E01#a6"},
        {"P0", "+$E01#a6"},
        {"Z0", "+$E01#a6"},
        {"Z0,100", "+$E01#a6"},
        {"Z2,100,0", "+$E01#a6"},
        {"Z2,100,10001", "+$E01#a6"},
        {"Zx,100,1", "+$E01#a6"},
        {"Z5,100,1", "+$#00"},
        {"cxyz", "+$E01#a6"},
        {"s1,2", "+$E01#a6"},
        {"qXfer:features:read:target.xml:0", "+$E01#a6"},
        {"qXfer:features:read:target.xml:0,0", "+$E01#a6"},
        {"qXfer:features:read:target.xml", "+$E01#a6"},
        {"qXfer:features:read:other.xml:0,100", "+$E00#a5"},
        {"m0,4}", "+$E01#a6"},
        {"*a", "+$E01#a6"},
        {"m0*", "+$E01#a6"},
        // Decodes to more than the limit.
        {"M0,1:" + Repeat("0*~", 200), "+$E01#a6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packet);
        EXPECT_EQ(Send(c.packet), c.reply);
        ExpectAnswers();
    }
    // No refused packet reached the target or changed its memory or registers.
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(target.memory, TFakeGdbTarget().memory);
    EXPECT_EQ(target.registers, TGdbRegisters{});
}

// An 8-byte header plus 0x3ff8 binary bytes fill the limit exactly, and the last byte lands at
// 0x3FF7.
TEST_F(GdbSession, DropsAnOversizedPacketAndResynchronises) {
    // A packet of exactly the limit is taken.
    const std::string header = "X0,3ff8:";
    const std::string full = header + std::string(TGdbSession::kPacketLimit - header.size(), 'a');
    EXPECT_EQ(Send(full), "+$OK#9a");
    EXPECT_EQ(target.memory[0x3FF7], 'a');
    // One byte more: one "E01" as soon as the limit is passed, nothing for the rest of it.
    const std::string over = "$" + full + "a";
    // One byte past the limit draws E01 at once, with no '+'.
    EXPECT_EQ(session.Receive(over), "$E01#a6");
    // Everything up to the end of that packet is skipped, including its '#00' and the '+', '-' and
    // 0x03 after it. ExpectAnswers then shows the session is back in step.
    EXPECT_EQ(session.Receive(std::string(5000, 'b') + "#00+-\x03"), "");
    ExpectAnswers();
}

// Each reply is "m" plus 0x40 characters while more follows, and "l" plus the rest at the end.
// data strips the "+$" in front and the "#xx" behind.
TEST_F(GdbSession, DescribesTheRegisters) {
    // Read in small chunks: "m" while more follows, "l" with the last.
    std::string xml;
    for (size_t offset = 0;; offset += 0x40) {
        char packet[64];
        std::snprintf(packet, sizeof packet, "qXfer:features:read:target.xml:%zx,40", offset);
        const std::string reply = Send(packet);
        ASSERT_GE(reply.size(), 6u);
        ASSERT_EQ(reply.substr(0, 2), "+$");
        const std::string data = reply.substr(2, reply.size() - 5);
        xml += data.substr(1);
        if (data[0] == 'l') break;
        ASSERT_EQ(data[0], 'm');
        ASSERT_EQ(data.size(), 0x41u);
        // Bounds the loop in case the session never sends 'l'.
        ASSERT_LT(offset, 0x1000u);
    }
    // An offset past the end gives "l" with no data.
    EXPECT_EQ(Send("qXfer:features:read:target.xml:ffff,40"), "+$l#6c");
    EXPECT_NE(xml.find("<architecture>z80</architecture>"), std::string::npos);
    EXPECT_NE(xml.find("<feature name=\"velk.z80\">"), std::string::npos);
    // Each <reg .../> element's name, type and number, in order.
    std::string registers;
    for (size_t at = xml.find("<reg "); at != std::string::npos; at = xml.find("<reg ", at + 1)) {
        const std::string element = xml.substr(at, xml.find("/>", at) - at);
        // A missing attribute yields "?", so it shows up in the compared string instead of being
        // skipped.
        auto attribute = [&element](const std::string& name) {
            const size_t start = element.find(" " + name + "=\"");
            if (start == std::string::npos) return std::string("?");
            // start points at the space, so the value begins after the space, the name, '=' and
            // '"'.
            const size_t value = start + name.size() + 3;
            return element.substr(value, element.find('"', value) - value);
        };
        EXPECT_EQ(attribute("bitsize"), "16") << element;
        registers += attribute("name") + ":" + attribute("type") + ":" + attribute("regnum") + " ";
    }
    // The order and numbers match the register indices used above: sp is 10 and pc is 11.
    EXPECT_EQ(registers, "af:int:0 bc:int:1 de:int:2 hl:int:3 af':int:4 bc':int:5 de':int:6 "
                         "hl':int:7 ix:int:8 iy:int:9 sp:data_ptr:10 pc:code_ptr:11 ");
}

// D replies OK, detaches and closes the session. After that, packets and Poll produce nothing.
TEST_F(GdbSession, DetachesAndCloses) {
    EXPECT_EQ(Send("D"), "+$OK#9a");
    EXPECT_TRUE(session.Closed());
    EXPECT_EQ(target.calls, std::vector<std::string>{"detach"});
    EXPECT_EQ(Send("?"), "");
    EXPECT_EQ(session.Poll(), "");

    TFakeGdbTarget killed;
    TGdbSession other(killed);
    EXPECT_EQ(other.Receive(Frame("c")), "+");
    // k while it runs: no reply, closed, detached; the rest of the bytes are ignored.
    EXPECT_EQ(other.Receive(Frame("k") + Frame("?")), "+");
    EXPECT_TRUE(other.Closed());
    EXPECT_EQ(killed.calls, (std::vector<std::string>{"continue", "detach"}));
    killed.stop = TGdbStop{};
    // A stop that arrives after the kill is not reported.
    EXPECT_EQ(other.Poll(), "");
}

} // namespace
