// A scripted GDB remote protocol client of plain sockets: it sends packets and checks the
// acknowledgements and each reply's checksum, and undoes run-length encoding, as a client must.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

inline std::string Frame(const std::string& data) {
    unsigned sum = 0;
    for (char c : data)
        sum += static_cast<uint8_t>(c);
    char tail[4];
    std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
    return "$" + data + tail;
}

// A client that connects to 127.0.0.1. While it waits for bytes it calls idle (about every
// millisecond): a server in the same process is polled there, a window's event loop run; by
// default it waits on its socket for up to a millisecond.
class TGdbClient {
public:
    // receiveBuffer: a small socket receive buffer, 0 for the system's.
    explicit TGdbClient(uint16_t port, std::function<void()> idleWork = {}, int receiveBuffer = 0)
        : idle(std::move(idleWork)) {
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
    ~TGdbClient() { Close(); }

    void Close() {
        if (fd >= 0) close(fd);
        fd = -1;
    }

    // Sends everything, polling the server while the socket is full.
    void Send(const std::string& bytes) {
        for (size_t sent = 0, tries = 0; sent < bytes.size() && tries < 5000; ++tries) {
            const ssize_t put = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (put > 0) sent += static_cast<size_t>(put);
            if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
            if (sent < bytes.size()) Idle();
        }
    }

    // The next reply packet's data, run-length encoding undone; the acknowledgements before it
    // are counted. nullopt when none comes within polls (of about 1 ms) or the connection
    // closes.
    std::optional<std::string> Reply(int polls = 2000) {
        for (int i = 0; i < polls; ++i) {
            if (std::optional<std::string> packet = TakePacket()) return packet;
            if (!Fill()) return std::nullopt;
        }
        return std::nullopt;
    }

    // True once the server has closed the connection (within about two seconds).
    bool ClosedByServer() {
        for (int i = 0; i < 2000; ++i)
            if (!Fill()) return true;
        return false;
    }

    bool connected = false;
    int acks = 0;
    int naks = 0;
    std::string pending;

private:
    // Polls the server and reads what has come; false when the connection is closed.
    void Idle() {
        if (idle) {
            idle();
            return;
        }
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, 1);
    }
    bool Fill() {
        Idle();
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
    std::function<void()> idle;
};
