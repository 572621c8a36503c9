/*
 * Serves one GDB client over a nonblocking TCP socket, from the caller's thread. Listen binds the
 * listening socket. Each Poll then waits once and goes through Accept, Read, the session's own
 * Poll (pending stop replies), Write and a final disconnect check, in that order. Replies collect
 * in output until the socket takes them. The TGdbSession is created for each client in Accept and
 * destroyed in Disconnect, which is also where target.Detach() is called unless the session
 * already did it.
 */
#include "debug/GdbServer.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A write to a closed connection fails with EPIPE instead of raising SIGPIPE.
#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
// Where MSG_NOSIGNAL is missing, Accept sets SO_NOSIGPIPE on the client instead, where that option
// exists.
constexpr int kSendFlags = 0;
#endif

// Most bytes read from the client in one Poll, so that a flood cannot hold the caller.
constexpr size_t kReadPerPoll = 64 * 1024;

// Nonblocking, so accept and recv loops end with EAGAIN instead of holding the caller.
// Close-on-exec, so child processes do not inherit the sockets.
bool MakeNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// The system's own buffer for the client's replies: what does not fit waits in the server's
// output, where the limit applies.
constexpr int kSocketBuffer = 64 * 1024;

// Failures are ignored; the default value 1 switches a boolean option on.
void SetOption(int fd, int level, int option, int value = 1) {
    setsockopt(fd, level, option, &value, sizeof value);
}

} // namespace

TGdbServer::TGdbServer(TGdbTarget& target) : target(target) {}

TGdbServer::~TGdbServer() {
    Close();
}

bool TGdbServer::Listen(const std::string& address, uint16_t wanted, std::string& error) {
    Close();
    // Only the literal "localhost" is mapped; any other name fails to parse below, since no name
    // lookup is done.
    const std::string host = address == "localhost" ? "127.0.0.1" : address;
    sockaddr_storage storage{};
    socklen_t size = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    // Tries IPv4 first, then IPv6. storage is zeroed, so the fields not set here stay 0.
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(wanted);
        size = sizeof *v4;
    } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(wanted);
        size = sizeof *v6;
    } else {
        error = "GDB server: \"" + address +
                "\" is not a numeric IPv4 or IPv6 address or \"localhost\"";
        return false;
    }
    const int fd = socket(storage.ss_family, SOCK_STREAM, 0);
    if (fd < 0) {
        error = std::string("GDB server: cannot open a socket: ") + std::strerror(errno);
        return false;
    }
    // Lets a restarted server bind a port whose earlier connections are still closing.
    SetOption(fd, SOL_SOCKET, SO_REUSEADDR);
    sockaddr_storage bound{};
    socklen_t boundSize = sizeof bound;
    // A backlog of 1 is enough for one client. getsockname learns the port that was actually
    // bound.
    if (!MakeNonBlocking(fd) || bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 ||
        listen(fd, 1) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundSize) != 0) {
        // strerror(errno) is built before close(fd), so the message keeps the error of the call
        // that failed.
        error = "GDB server: cannot listen on " + address + " port " + std::to_string(wanted) +
                ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    listener = fd;
    // With wanted = 0, the port the system chose is what Port() reports.
    port = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                            : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    return true;
}

void TGdbServer::Poll(int timeoutMs) {
    pollfd fds[2];
    nfds_t count = 0;
    // POLLOUT is asked for only while replies are pending; a writable socket would otherwise wake
    // poll at once every time.
    if (listener >= 0) fds[count++] = {listener, POLLIN, 0};
    if (client >= 0)
        fds[count++] = {client, static_cast<short>(POLLIN | (output.empty() ? 0 : POLLOUT)), 0};
    if (count == 0) return;
    // The result of poll is not checked: every step below is nonblocking and checks for itself.
    // The session is polled even after a timeout, so stop replies still go out when the client is
    // silent.
    poll(fds, count, timeoutMs);
    // Each step after Accept checks client again, because Read or Write may have disconnected it.
    if (listener >= 0) Accept();
    if (client >= 0) Read();
    if (client >= 0) output += session->Poll();
    if (client >= 0) Write();
    // A session ended by D has already had its OK reply tried by Write above. Whatever did not go
    // out is dropped by Disconnect.
    if (client >= 0 && (session->Closed() || output.size() > kOutputLimit)) Disconnect();
}

void TGdbServer::Close() {
    if (client >= 0) Disconnect();
    if (listener >= 0) close(listener);
    listener = -1;
    port = 0;
}

void TGdbServer::Accept() {
    // Accepts until the nonblocking listener has no more connections. Any connection while a
    // client is attached is closed at once.
    for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        if (client >= 0 || !MakeNonBlocking(fd)) {
            close(fd);
            continue;
        }
        // Sends small packets such as '+' or "OK" without delay.
        SetOption(fd, IPPROTO_TCP, TCP_NODELAY);
        SetOption(fd, SOL_SOCKET, SO_SNDBUF, kSocketBuffer);
#ifdef SO_NOSIGPIPE
        SetOption(fd, SOL_SOCKET, SO_NOSIGPIPE);
#endif
        client = fd;
        // A new session per client, so acknowledgement mode and the packet parser start afresh.
        session = std::make_unique<TGdbSession>(target);
        output.clear();
        // Called before any byte of this client is read, because Accept runs before Read in Poll.
        if (onAttach) onAttach();
    }
}

void TGdbServer::Read() {
    char buffer[4096];
    // Stops after kReadPerPoll bytes, or once the session has closed, so bytes after a D or k are
    // not handed on.
    for (size_t total = 0; total < kReadPerPoll && !session->Closed();) {
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // got == 0 means the client closed the connection; any other error also drops it.
        if (got <= 0) {
            Disconnect();
            return;
        }
        output += session->Receive(std::string_view(buffer, static_cast<size_t>(got)));
        total += static_cast<size_t>(got);
        // Stops reading once too much output is pending; Poll then disconnects.
        if (output.size() > kOutputLimit) return;
    }
}

void TGdbServer::Write() {
    size_t sent = 0;
    while (sent < output.size()) {
        // A partial send moves sent forward; what the socket refuses stays for a later Poll.
        const ssize_t put = send(client, output.data() + sent, output.size() - sent, kSendFlags);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (put < 0) {
            Disconnect();
            return;
        }
        sent += static_cast<size_t>(put);
    }
    // If 10000 bytes waited and 6000 went out, the remaining 4000 move to the front.
    output.erase(0, sent);
}

void TGdbServer::Disconnect() {
    // D and k have already called target.Detach() and closed the session, so the target is
    // detached only once.
    if (session && !session->Closed()) target.Detach();
    session.reset();
    close(client);
    client = -1;
    output.clear();
}
