// A pseudo-terminal that stands in for the far end of the board's serial cable (POSIX).
//
// Open creates the pair (raw mode, non-blocking master) and gives the path of the terminal end,
// which host programs open as a serial device. The owner polls it from its main thread: Write
// takes the bytes the board writes and passes them on at once, keeping what the terminal cannot
// take yet in a buffer of at most kOutLimit bytes (beyond it bytes are dropped and counted);
// Poll passes the buffer on, reads at most `room` bytes from the host into `input` (with no
// room nothing is read, so the host's writes wait in the terminal), and tells when the host end
// has closed: a hang-up after some client had the terminal open. Nothing here blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

class TSerialPty {
public:
    static constexpr size_t kOutLimit = 1 << 20;

    TSerialPty() = default;
    ~TSerialPty() { Close(); }
    TSerialPty(const TSerialPty&) = delete;
    TSerialPty& operator=(const TSerialPty&) = delete;

    // False, with the reason, when no pseudo-terminal could be made.
    bool Open(std::string& error);
    void Close();
    bool IsOpen() const { return master >= 0; }
    // The terminal end's path, for example /dev/pts/3.
    const std::string& Path() const { return path; }

    void Write(uint8_t value);
    enum class TPollResult { Open, HostClosed };
    TPollResult Poll(size_t room, const std::function<void(const uint8_t*, size_t)>& input);

    // Bytes waiting for the terminal to take them, and bytes dropped because the buffer was full.
    size_t Pending() const { return out.size(); }
    uint64_t Dropped() const { return dropped; }

private:
    void Flush();

    int master = -1;
    std::string path;
    std::deque<uint8_t> out;
    uint64_t dropped = 0;
    bool clientSeen = false; // a host program has had the terminal end open
};
