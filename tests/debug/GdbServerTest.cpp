// The GDB server over a real TCP connection on 127.0.0.1: a scripted client of plain sockets
// checks the acknowledgements and each reply's checksum (and undoes run-length encoding, as a
// client must), the one-client rule, detaching when the client goes, replies kept for a client
// that reads slowly and the cut-off for one that does not read at all.
#include "debug/GdbServer.h"
#include "tests/debug/FakeGdbTarget.h"
#include "tests/debug/GdbClient.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Each test gets a fake target and a server bound to it, listening on 127.0.0.1. Port 0 lets the
// system pick a free port. attaches counts the onAttach callbacks.
struct GdbServer : testing::Test {
    void SetUp() override {
        server.onAttach = [this] { ++attaches; };
        std::string error;
        // Because port 0 was asked for, Port() must report the port actually bound, so a zero
        // there means the listen did not really happen.
        ASSERT_TRUE(server.Listen("127.0.0.1", 0, error)) << error;
        ASSERT_NE(server.Port(), 0);
    }
    // Polls until a client is attached (or not), for up to about two seconds.
    bool WaitAttached(bool attached) {
        // The loop stops as soon as the state matches, so a test that is already in the wanted
        // state costs no polls. The 2000 Poll(1) calls bound the wait.
        for (int i = 0; i < 2000 && server.ClientAttached() != attached; ++i)
            server.Poll(1);
        return server.ClientAttached() == attached;
    }

    TFakeGdbTarget target;
    TGdbServer server{target};
    int attaches = 0;
};

// Listen refuses host names, malformed addresses and stray spaces or ports. It quotes the rejected
// text in the error and leaves the server not listening. Only "localhost" and the numeric loopback
// address are accepted.
TEST(GdbServerListen, TakesOnlyNumericAddresses) {
    TFakeGdbTarget target;
    TGdbServer server(target);
    for (const char* address : {"example.com", "", "1.2.3", "1.2.3.4.5", "127.0.0.1:80",
                                " 127.0.0.1", "localhost.localdomain", "::g"}) {
        SCOPED_TRACE(address);
        std::string error;
        EXPECT_FALSE(server.Listen(address, 0, error));
        // The message must quote the address exactly as given, even the empty one, so the search
        // is for the text between double quotes.
        EXPECT_NE(error.find(std::string("\"") + address + "\""), std::string::npos) << error;
        EXPECT_FALSE(server.Listening());
    }
    for (const char* address : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(address);
        std::string error;
        EXPECT_TRUE(server.Listen(address, 0, error)) << error;
        EXPECT_NE(server.Port(), 0);
        EXPECT_TRUE(error.empty());
    }
    // A port already taken.
    TGdbServer other(target);
    std::string error;
    // A second server asking for the port the first one holds must fail with a "cannot listen"
    // message.
    EXPECT_FALSE(other.Listen("127.0.0.1", server.Port(), error));
    EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;
}

// Walks one session: handshake, acknowledgements, a bad checksum, a stop reported by Poll while
// the client waits, no-ack mode and detach.
TEST_F(GdbServer, ServesAClient) {
    TGdbClient client(server.Port(), [this] { server.Poll(1); });
    ASSERT_TRUE(client.connected);
    ASSERT_TRUE(WaitAttached(true));
    EXPECT_EQ(attaches, 1);
    target.memory[0x4000] = 0xC3;
    // The leading '+' acknowledges the server's previous packet, as a client in ack mode does
    // before each command.
    client.Send("+" + Frame("qSupported:multiprocess+;swbreak+"));
    EXPECT_EQ(client.Reply(), "PacketSize=4000;qXfer:features:read+;QStartNoAckMode+");
    // Two packets in one send are answered in order. Memory at 0x4000 is 0xC3 and 0x4001 is still
    // zero, which gives "c300".
    client.Send("+" + Frame("?") + Frame("m4000,2"));
    EXPECT_EQ(client.Reply(), "S05");
    EXPECT_EQ(client.Reply(), "c300");
    // One '+' for each packet the server took: qSupported, '?' and m.
    EXPECT_EQ(client.acks, 3);
    EXPECT_EQ(client.naks, 0);
    // The checksum 00 does not match '?' (0x3F), so the server sends '-' and no reply. Reply(50)
    // gives up after about 50 polls.
    client.Send("$?#00");
    EXPECT_EQ(client.Reply(50), std::nullopt);
    EXPECT_EQ(client.naks, 1);

    // A stop comes from Poll while the client waits.
    client.Send("+" + Frame("Z0,4000,1") + Frame("c"));
    EXPECT_EQ(client.Reply(), "OK");
    EXPECT_EQ(client.Reply(50), std::nullopt);
    // The stop is set while the client waits. The server's Poll, run from the client's idle
    // callback, picks it up and sends the T reply with the watched address.
    target.stop = TGdbStop{5, TGdbWatch::Write, 0x8000};
    EXPECT_EQ(client.Reply(), "T05watch:8000;");

    client.Send("+" + Frame("QStartNoAckMode"));
    EXPECT_EQ(client.Reply(), "OK");
    // Three earlier acknowledgements, plus Z0, c and QStartNoAckMode, make six. After no-ack mode
    // the count must not grow.
    EXPECT_EQ(client.acks, 6);
    client.Send(Frame("D"));
    EXPECT_EQ(client.Reply(), "OK");
    EXPECT_EQ(client.acks, 6);
    // D makes the server detach the target and close the socket.
    EXPECT_TRUE(client.ClosedByServer());
    EXPECT_FALSE(server.ClientAttached());
    // Only the Z0, c and D commands reach the fake as recorded calls; the '?' and m packets leave
    // none.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"add break 4000", "continue", "detach"}));
}

// A second connection while one is attached is closed, onAttach is not called again, and the first
// session keeps working.
TEST_F(GdbServer, ClosesASecondClient) {
    TGdbClient first(server.Port(), [this] { server.Poll(1); });
    ASSERT_TRUE(WaitAttached(true));
    TGdbClient second(server.Port(), [this] { server.Poll(1); });
    EXPECT_TRUE(second.ClosedByServer());
    EXPECT_TRUE(server.ClientAttached());
    EXPECT_EQ(attaches, 1);
    first.Send(Frame("qC"));
    // QC1 is answered on the first connection, so it survived the second one's rejection.
    EXPECT_EQ(first.Reply(), "QC1");
}

TEST_F(GdbServer, DetachesWhenTheClientGoes) {
    {
        TGdbClient client(server.Port(), [this] { server.Poll(1); });
        ASSERT_TRUE(WaitAttached(true));
        client.Send(Frame("c"));
        // c leaves the machine running, so no reply comes before the client's destructor closes
        // the socket.
        EXPECT_EQ(client.Reply(50), std::nullopt);
    }
    // The server sees the closed socket and detaches the target, recording "detach" after
    // "continue".
    ASSERT_TRUE(WaitAttached(false));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"continue", "detach"}));
    // The next client is taken, with a session of its own.
    TGdbClient next(server.Port(), [this] { server.Poll(1); });
    ASSERT_TRUE(WaitAttached(true));
    EXPECT_EQ(attaches, 2);
    next.Send(Frame("?"));
    // The new session starts from the initial stop reply.
    EXPECT_EQ(next.Reply(), "S05");
    // Close detaches the attached client and stops listening. That detach is the third recorded
    // call.
    server.Close();
    EXPECT_FALSE(server.ClientAttached());
    EXPECT_FALSE(server.Listening());
    EXPECT_EQ(target.calls.back(), "detach");
    EXPECT_EQ(target.calls.size(), 3u);
}

// Each m0,2000 reply carries 0x2000 bytes as 0x4000 hex digits. With the client's 4096-byte
// receive buffer, the server has to keep most of the 40 replies queued until they are read.
TEST_F(GdbServer, KeepsRepliesForASlowReader) {
    // Multiplying by 7 varies the bytes, so a reply cut, reordered or repeated would not equal the
    // expected text.
    for (int i = 0; i < 0x2000; ++i)
        target.memory[i] = static_cast<uint8_t>(i * 7);
    std::string expected;
    for (int i = 0; i < 0x2000; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", target.memory[i]);
        expected += hex;
    }
    TGdbClient client(
        server.Port(), [this] { server.Poll(1); }, 4096);
    ASSERT_TRUE(WaitAttached(true));
    // Forty replies of 16 KB asked for before any is read.
    const int count = 40;
    for (int i = 0; i < count; ++i)
        client.Send(Frame("m0,2000"));
    // These polls let the server take the requests and fill the client's socket before any reply
    // is read.
    for (int i = 0; i < 50; ++i)
        server.Poll(1);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(client.Reply(), expected);
    }
    // One '+' per request.
    EXPECT_EQ(client.acks, count);
    EXPECT_TRUE(server.ClientAttached());
}

// The client never reads, so replies pile up until the server drops it. Memory reads record
// nothing on the fake, so "detach" is the only call.
TEST_F(GdbServer, DropsAClientThatDoesNotRead) {
    TGdbClient client(
        server.Port(), [this] { server.Poll(1); }, 4096);
    ASSERT_TRUE(WaitAttached(true));
    const std::string request = Frame("m0,2000");
    // The loop ends as soon as the server drops the client, or after 2000 rounds.
    for (int i = 0; i < 2000 && server.ClientAttached(); ++i) {
        client.Send(request);
        server.Poll(1);
    }
    EXPECT_FALSE(server.ClientAttached());
    EXPECT_EQ(target.calls, std::vector<std::string>{"detach"});
}

} // namespace
