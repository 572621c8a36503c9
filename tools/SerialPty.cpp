#include "tools/SerialPty.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

bool TSerialPty::Open(std::string& error) {
    Close();
    int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = nullptr;
    termios raw{};
    if (grantpt(fd) != 0 || unlockpt(fd) != 0 || (name = ptsname(fd)) == nullptr ||
        tcgetattr(fd, &raw) != 0) {
        error = std::string("cannot set up the pseudo-terminal: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Bytes pass as they are: no echo, no line editing, no translation.
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        error = std::string("cannot set the pseudo-terminal to raw mode: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    master = fd;
    path = name;
    clientSeen = false;
    return true;
}

void TSerialPty::Close() {
    if (master >= 0) ::close(master);
    master = -1;
    path.clear();
    out.clear();
}

void TSerialPty::Write(uint8_t value) {
    if (master < 0) return;
    if (out.size() >= kOutLimit) {
        ++dropped;
        return;
    }
    out.push_back(value);
    // Behind bytes the terminal could not take yet, it waits for the next poll.
    if (out.size() == 1) Flush();
}

void TSerialPty::Flush() {
    uint8_t chunk[4096];
    while (!out.empty()) {
        const size_t count = std::min(out.size(), sizeof chunk);
        std::copy_n(out.begin(), count, chunk);
        const ssize_t written = ::write(master, chunk, count);
        if (written <= 0) return; // full (EAGAIN) or no reader: kept for later
        out.erase(out.begin(), out.begin() + written);
    }
}

TSerialPty::TPollResult TSerialPty::Poll(size_t room,
                                         const std::function<void(const uint8_t*, size_t)>& input) {
    if (master < 0) return TPollResult::Open;
    Flush();
    pollfd entry{master, POLLIN, 0};
    if (::poll(&entry, 1, 0) < 0) return TPollResult::Open;
    const bool hungUp = entry.revents & POLLHUP;
    uint8_t chunk[4096];
    while (room > 0) {
        const ssize_t got = ::read(master, chunk, std::min(room, sizeof chunk));
        if (got <= 0) break; // nothing more now (EAGAIN), or no client (EIO)
        clientSeen = true;
        input(chunk, static_cast<size_t>(got));
        room -= static_cast<size_t>(got);
    }
    if (!hungUp) {
        clientSeen = true;
        return TPollResult::Open;
    }
    // Some kernels report a hang-up before the first client opens the terminal end.
    return clientSeen ? TPollResult::HostClosed : TPollResult::Open;
}
