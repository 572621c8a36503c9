// A GDB remote protocol server on a TCP socket (POSIX), driven from the caller's thread: Poll
// accepts a client, reads what it sent, hands it to a TGdbSession over the target and writes the
// replies and stop replies back. No threads, no blocking beyond Poll's own timeout.
//
// One client at a time: a second client is accepted and closed at once. When a client attaches,
// onAttach is called before any of its packets are read: the owner stops the machine there (a
// client expects a stopped target at attach). When the client goes (D, k, a closed connection or
// an error), target.Detach() is called once. A client that does not read its replies is
// disconnected when more than kOutputLimit bytes wait for it.
#pragma once

#include "debug/GdbSession.h"
#include "debug/GdbTarget.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TGdbServer {
public:
    static constexpr size_t kOutputLimit = 1 << 20;

    explicit TGdbServer(TGdbTarget& target);
    ~TGdbServer();
    TGdbServer(const TGdbServer&) = delete;
    TGdbServer& operator=(const TGdbServer&) = delete;

    // Listens on a numeric IPv4 or IPv6 address, or "localhost" (127.0.0.1); port 0 takes any
    // free port (Port() tells which). False with a message in error otherwise.
    bool Listen(const std::string& address, uint16_t port, std::string& error);
    uint16_t Port() const { return port; }
    bool Listening() const { return listener >= 0; }

    // Waits up to timeoutMs for the sockets, then accepts, reads, answers, delivers a stop and
    // writes what it can.
    void Poll(int timeoutMs);
    bool ClientAttached() const { return client >= 0; }
    // Drops the client (the target is detached) and stops listening.
    void Close();

    // Called when a client attaches.
    std::function<void()> onAttach;

private:
    void Accept();
    void Read();
    void Write();
    void Disconnect();

    TGdbTarget& target;
    std::unique_ptr<TGdbSession> session;
    int listener = -1;
    int client = -1;
    uint16_t port = 0;
    std::string output; // what the client has yet to be sent
};
