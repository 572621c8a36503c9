// Tests of the serial port's pseudo-terminal with a client on the terminal end, as a terminal
// program would open it: bytes both ways unchanged, the host held back while there is no room,
// and the client's hang-up told.
#include "tools/SerialPty.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class SerialPtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(pty.Open(error)) << error;
        client = ::open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(client, 0);
    }
    void TearDown() override {
        if (client >= 0) ::close(client);
    }
    // Polls with the room given and returns what came in.
    Bytes Poll(size_t room, TSerialPty::TPollResult* result = nullptr) {
        Bytes got;
        const auto r = pty.Poll(room, [&got](const uint8_t* bytes, size_t count) {
            got.insert(got.end(), bytes, bytes + count);
        });
        if (result) *result = r;
        return got;
    }
    // What the client can read within a second.
    Bytes ClientRead(size_t count) {
        Bytes got;
        for (int tries = 0; tries < 100 && got.size() < count; ++tries) {
            pollfd entry{client, POLLIN, 0};
            if (::poll(&entry, 1, 10) <= 0) continue;
            uint8_t chunk[512];
            const ssize_t n = ::read(client, chunk, sizeof chunk);
            if (n > 0) got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }
    void ClientWrite(const Bytes& bytes) {
        ASSERT_EQ(::write(client, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::usleep(20000); // the terminal passes them on
    }

    TSerialPty pty;
    int client = -1;
};

// Every byte value passes unchanged both ways: raw mode, no echo, no line-end translation.
TEST_F(SerialPtyTest, EveryByteValuePassesBothWays) {
    Bytes all;
    for (int v = 0; v < 256; ++v)
        all.push_back(static_cast<uint8_t>(v));
    for (uint8_t b : all)
        pty.Write(b);
    EXPECT_EQ(ClientRead(all.size()), all);
    ClientWrite(all);
    EXPECT_EQ(Poll(1000), all);
    EXPECT_EQ(Poll(1000), Bytes{}); // nothing echoed back
}

// With no room nothing is read; with some, no more than that.
TEST_F(SerialPtyTest, HostIsHeldBackWhileThereIsNoRoom) {
    ClientWrite({1, 2, 3, 4, 5});
    EXPECT_EQ(Poll(0), Bytes{});
    EXPECT_EQ(Poll(2), (Bytes{1, 2}));
    EXPECT_EQ(Poll(10), (Bytes{3, 4, 5}));
}

// A hang-up counts once a client had the terminal open; bytes it wrote before come in first.
TEST_F(SerialPtyTest, ClientClosingIsTold) {
    TSerialPty::TPollResult result;
    Poll(10, &result);
    EXPECT_EQ(result, TSerialPty::TPollResult::Open);
    ClientWrite({7, 8});
    ::close(client);
    client = -1;
    EXPECT_EQ(Poll(10, &result), (Bytes{7, 8}));
    EXPECT_EQ(result, TSerialPty::TPollResult::HostClosed);
}

// What the terminal cannot take waits in a bounded buffer; beyond it bytes are dropped and
// counted, and the emulation is never held up.
TEST_F(SerialPtyTest, OutputBeyondTheBufferIsDroppedAndCounted) {
    const size_t total = TSerialPty::kOutLimit + 200000; // far more than the terminal holds
    for (size_t i = 0; i < total; ++i)
        pty.Write(static_cast<uint8_t>(i));
    EXPECT_EQ(pty.Pending(), TSerialPty::kOutLimit);
    const size_t taken = total - pty.Pending() - pty.Dropped();
    ASSERT_GT(taken, 0u);
    ASSERT_GT(pty.Dropped(), 0u);
    // The terminal has the first bytes in order, and the buffer follows them once it has room.
    Bytes first = ClientRead(taken + 1000);
    Poll(0);
    Bytes more = ClientRead(1000);
    first.insert(first.end(), more.begin(), more.end());
    ASSERT_GT(first.size(), taken);
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], static_cast<uint8_t>(i)) << "byte " << i;
}

} // namespace
