// The GDB server over a real TCP connection on 127.0.0.1: a scripted client of plain sockets
// checks the acknowledgements and each reply's checksum (and undoes run-length encoding, as a
// client must), the one-client rule, detaching when the client goes, replies kept for a client
// that reads slowly and the cut-off for one that does not read at all.
#include "debug/GdbServer.h"
#include "tests/debug/FakeGdbTarget.h"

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

std::string Frame(const std::string& data) {
    unsigned sum = 0;
    for (char c : data)
        sum += static_cast<uint8_t>(c);
    char tail[4];
    std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
    return "$" + data + tail;
}

// A client that connects to 127.0.0.1 and polls the server itself while it waits for bytes.
class TScriptedClient {
public:
    // receiveBuffer: a small socket receive buffer, 0 for the system's.
    TScriptedClient(uint16_t port, int receiveBuffer = 0) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~TScriptedClient() { Close(); }

    void Close() {
        if (fd >= 0) close(fd);
        fd = -1;
    }

    // Sends everything, polling the server while the socket is full.
    void Send(TGdbServer& server, const std::string& bytes) {
        for (size_t sent = 0, tries = 0; sent < bytes.size() && tries < 5000; ++tries) {
            const ssize_t put = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (put > 0) sent += static_cast<size_t>(put);
            if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
            if (sent < bytes.size()) server.Poll(1);
        }
    }

    // The next reply packet's data, run-length encoding undone; the acknowledgements before it
    // are counted. nullopt when none comes within polls (of about 1 ms) or the connection
    // closes.
    std::optional<std::string> Reply(TGdbServer& server, int polls = 2000) {
        for (int i = 0; i < polls; ++i) {
            if (std::optional<std::string> packet = TakePacket()) return packet;
            if (!Fill(server)) return std::nullopt;
        }
        return std::nullopt;
    }

    // True once the server has closed the connection (within about two seconds).
    bool ClosedByServer(TGdbServer& server) {
        for (int i = 0; i < 2000; ++i)
            if (!Fill(server)) return true;
        return false;
    }

    bool connected = false;
    int acks = 0;
    int naks = 0;
    std::string pending;

private:
    // Polls the server and reads what has come; false when the connection is closed.
    bool Fill(TGdbServer& server) {
        server.Poll(1);
        char buffer[4096];
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got > 0) pending.append(buffer, static_cast<size_t>(got));
        return got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }

    std::optional<std::string> TakePacket() {
        while (!pending.empty() && (pending[0] == '+' || pending[0] == '-')) {
            ++(pending[0] == '+' ? acks : naks);
            pending.erase(0, 1);
        }
        if (pending.empty()) return std::nullopt;
        if (pending[0] != '$') {
            ADD_FAILURE() << "a reply starts with " << pending.substr(0, 16);
            pending.clear();
            return std::nullopt;
        }
        const size_t end = pending.find('#');
        if (end == std::string::npos || pending.size() < end + 3) return std::nullopt;
        const std::string raw = pending.substr(1, end - 1);
        unsigned sum = 0;
        for (char c : raw)
            sum += static_cast<uint8_t>(c);
        EXPECT_EQ(std::stoul(pending.substr(end + 1, 2), nullptr, 16), sum & 0xFF) << raw;
        pending.erase(0, end + 3);
        std::string data;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '*' && !data.empty() && i + 1 < raw.size())
                data.append(static_cast<uint8_t>(raw[++i]) - 29u, data.back());
            else
                data += raw[i];
        }
        return data;
    }

    int fd = -1;
};

struct GdbServer : testing::Test {
    void SetUp() override {
        server.onAttach = [this] { ++attaches; };
        std::string error;
        ASSERT_TRUE(server.Listen("127.0.0.1", 0, error)) << error;
        ASSERT_NE(server.Port(), 0);
    }
    // Polls until a client is attached (or not), for up to about two seconds.
    bool WaitAttached(bool attached) {
        for (int i = 0; i < 2000 && server.ClientAttached() != attached; ++i)
            server.Poll(1);
        return server.ClientAttached() == attached;
    }

    TFakeGdbTarget target;
    TGdbServer server{target};
    int attaches = 0;
};

TEST(GdbServerListen, TakesOnlyNumericAddresses) {
    TFakeGdbTarget target;
    TGdbServer server(target);
    for (const char* address : {"example.com", "", "1.2.3", "1.2.3.4.5", "127.0.0.1:80",
                                " 127.0.0.1", "localhost.localdomain", "::g"}) {
        SCOPED_TRACE(address);
        std::string error;
        EXPECT_FALSE(server.Listen(address, 0, error));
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
    EXPECT_FALSE(other.Listen("127.0.0.1", server.Port(), error));
    EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;
}

TEST_F(GdbServer, ServesAClient) {
    TScriptedClient client(server.Port());
    ASSERT_TRUE(client.connected);
    ASSERT_TRUE(WaitAttached(true));
    EXPECT_EQ(attaches, 1);
    target.memory[0x4000] = 0xC3;
    client.Send(server, "+" + Frame("qSupported:multiprocess+;swbreak+"));
    EXPECT_EQ(client.Reply(server), "PacketSize=4000;qXfer:features:read+;QStartNoAckMode+");
    client.Send(server, "+" + Frame("?") + Frame("m4000,2"));
    EXPECT_EQ(client.Reply(server), "S05");
    EXPECT_EQ(client.Reply(server), "c300");
    EXPECT_EQ(client.acks, 3);
    EXPECT_EQ(client.naks, 0);
    client.Send(server, "$?#00");
    EXPECT_EQ(client.Reply(server, 50), std::nullopt);
    EXPECT_EQ(client.naks, 1);

    // A stop comes from Poll while the client waits.
    client.Send(server, "+" + Frame("Z0,4000,1") + Frame("c"));
    EXPECT_EQ(client.Reply(server), "OK");
    EXPECT_EQ(client.Reply(server, 50), std::nullopt);
    target.stop = TGdbStop{5, TGdbWatch::Write, 0x8000};
    EXPECT_EQ(client.Reply(server), "T05watch:8000;");

    client.Send(server, "+" + Frame("QStartNoAckMode"));
    EXPECT_EQ(client.Reply(server), "OK");
    EXPECT_EQ(client.acks, 6);
    client.Send(server, Frame("D"));
    EXPECT_EQ(client.Reply(server), "OK");
    EXPECT_EQ(client.acks, 6);
    EXPECT_TRUE(client.ClosedByServer(server));
    EXPECT_FALSE(server.ClientAttached());
    EXPECT_EQ(target.calls, (std::vector<std::string>{"add break 4000", "continue", "detach"}));
}

TEST_F(GdbServer, ClosesASecondClient) {
    TScriptedClient first(server.Port());
    ASSERT_TRUE(WaitAttached(true));
    TScriptedClient second(server.Port());
    EXPECT_TRUE(second.ClosedByServer(server));
    EXPECT_TRUE(server.ClientAttached());
    EXPECT_EQ(attaches, 1);
    first.Send(server, Frame("qC"));
    EXPECT_EQ(first.Reply(server), "QC1");
}

TEST_F(GdbServer, DetachesWhenTheClientGoes) {
    {
        TScriptedClient client(server.Port());
        ASSERT_TRUE(WaitAttached(true));
        client.Send(server, Frame("c"));
        EXPECT_EQ(client.Reply(server, 50), std::nullopt);
    }
    ASSERT_TRUE(WaitAttached(false));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"continue", "detach"}));
    // The next client is taken, with a session of its own.
    TScriptedClient next(server.Port());
    ASSERT_TRUE(WaitAttached(true));
    EXPECT_EQ(attaches, 2);
    next.Send(server, Frame("?"));
    EXPECT_EQ(next.Reply(server), "S05");
    server.Close();
    EXPECT_FALSE(server.ClientAttached());
    EXPECT_FALSE(server.Listening());
    EXPECT_EQ(target.calls.back(), "detach");
    EXPECT_EQ(target.calls.size(), 3u);
}

TEST_F(GdbServer, KeepsRepliesForASlowReader) {
    for (int i = 0; i < 0x2000; ++i)
        target.memory[i] = static_cast<uint8_t>(i * 7);
    std::string expected;
    for (int i = 0; i < 0x2000; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", target.memory[i]);
        expected += hex;
    }
    TScriptedClient client(server.Port(), 4096);
    ASSERT_TRUE(WaitAttached(true));
    // Forty replies of 16 KB asked for before any is read.
    const int count = 40;
    for (int i = 0; i < count; ++i)
        client.Send(server, Frame("m0,2000"));
    for (int i = 0; i < 50; ++i)
        server.Poll(1);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(client.Reply(server), expected);
    }
    EXPECT_EQ(client.acks, count);
    EXPECT_TRUE(server.ClientAttached());
}

TEST_F(GdbServer, DropsAClientThatDoesNotRead) {
    TScriptedClient client(server.Port(), 4096);
    ASSERT_TRUE(WaitAttached(true));
    const std::string request = Frame("m0,2000");
    for (int i = 0; i < 2000 && server.ClientAttached(); ++i) {
        client.Send(server, request);
        server.Poll(1);
    }
    EXPECT_FALSE(server.ClientAttached());
    EXPECT_EQ(target.calls, std::vector<std::string>{"detach"});
}

} // namespace
