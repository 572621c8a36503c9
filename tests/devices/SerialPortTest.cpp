// Tests of the serial port on its own: the queues and status, the timeout reloads, the link
// reset, the checksum, the short name written into a header, and the checks on names that the
// board sends.
#include "devices/Velkserial.h"

#include "tests/base/EditState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

namespace {

// A new port's timeout is zero. Reading from an empty receive queue still returns 0x00 and reloads
// the timeout to kTimeoutCycles, and a write reloads it as well.
TEST(SerialPortTest, EmptyQueuesReadZeroAndStillReloadTheTimeout) {
    TVELKSerial serial;
    EXPECT_FALSE(serial.HasReceivedData());
    EXPECT_FALSE(serial.IsPacketPending());
    EXPECT_EQ(serial.State().timeout, 0u);
    EXPECT_EQ(serial.ReceiveByte(), 0x00);
    EXPECT_EQ(serial.State().timeout, TVELKSerial::kTimeoutCycles);
    // Setting the count to 5 first means the check after the write sees a reload by the write, not
    // a value left over from the read.
    EditState(serial, [](TVELKSerial::TState& s) { s.timeout = 5; });
    serial.TransmitByte(0x41);
    EXPECT_EQ(serial.State().timeout, TVELKSerial::kTimeoutCycles);
}

// Bytes seeded straight into rxQueue come out in the order given. Once the queue is drained,
// HasReceivedData turns false and reads fall back to 0x00.
TEST(SerialPortTest, ReceiveQueueIsFirstInFirstOut) {
    TVELKSerial serial;
    EditState(serial, [](TVELKSerial::TState& s) { s.rxQueue = {0x10, 0x20, 0x30}; });
    EXPECT_TRUE(serial.HasReceivedData());
    EXPECT_EQ(serial.ReceiveByte(), 0x10);
    EXPECT_EQ(serial.ReceiveByte(), 0x20);
    EXPECT_EQ(serial.ReceiveByte(), 0x30);
    EXPECT_FALSE(serial.HasReceivedData());
    EXPECT_EQ(serial.ReceiveByte(), 0x00);
}

// Bit 7 shows only while exactly one packet's worth is waiting for the next Advance.
TEST(SerialPortTest, PacketPendingAtExactly258Bytes) {
    // 258 is one packet: 256 payload bytes and two checksum bytes. The flag is clear after 257
    // writes, set at 258 and clear again at 259, so the test pins an exact count, not a threshold.
    TVELKSerial serial;
    for (int i = 0; i < 257; ++i)
        serial.TransmitByte(0x55);
    EXPECT_FALSE(serial.IsPacketPending());
    serial.TransmitByte(0x55);
    EXPECT_TRUE(serial.IsPacketPending());
    serial.TransmitByte(0x55);
    EXPECT_FALSE(serial.IsPacketPending());
}

// Written one byte per instruction while idle, the first 258 bytes are taken as a header
// candidate (and rejected); the other 42 stay queued.
TEST(SerialPortTest, IdleBytesCollectUntilAPacketIsWhole) {
    TVELKSerial serial;
    for (int i = 0; i < 300; ++i) {
        serial.TransmitByte(static_cast<uint8_t>(i));
        // Advance(11) after each write stands for the cycles of one IN or OUT instruction.
        serial.Advance(11);
    }
    // 300 bytes written minus the 258 taken as the header leaves 42. The first of them is byte
    // number 258, whose value as uint8_t is 258 & 0xFF, that is 2.
    EXPECT_EQ(serial.State().txQueue.size(), 42u);
    EXPECT_EQ(serial.State().txQueue.front(), 258 & 0xFF);
    // The rejection reply lands in rxQueue as two 'X' bytes for the firmware to read, and no
    // transfer becomes active.
    EXPECT_EQ(serial.State().rxQueue, (std::deque<uint8_t>{'X', 'X'}));
    EXPECT_FALSE(serial.IsTransferActive());
}

TEST(SerialPortTest, ResetLinkEmptiesBothQueuesAndEndsTheTransfer) {
    TVELKSerial serial;
    // SendData queues the outgoing header in rxQueue and TransmitByte adds a byte to txQueue.
    // ResetLink is therefore seen clearing both queues, the active and receiving flags, and the
    // timeout.
    ASSERT_TRUE(serial.SendData({1, 2, 3}, "A.BIN"));
    serial.TransmitByte(0x4F);
    serial.ResetLink();
    EXPECT_TRUE(serial.State().txQueue.empty());
    EXPECT_TRUE(serial.State().rxQueue.empty());
    EXPECT_FALSE(serial.IsTransferActive());
    EXPECT_FALSE(serial.State().receiving);
    EXPECT_EQ(serial.State().timeout, 0u);
}

TEST(SerialPortTest, SecondSendIsRefusedWhileOneIsActive) {
    TVELKSerial serial;
    ASSERT_TRUE(serial.SendData({1, 2, 3}, "A.BIN"));
    // The queue size after the first send is kept so the refused second call is shown to add
    // nothing, leaving fileSize at the first file's 3 bytes.
    size_t queued = serial.State().rxQueue.size();
    EXPECT_FALSE(serial.SendData({4}, "B.BIN"));
    EXPECT_EQ(serial.State().rxQueue.size(), queued);
    EXPECT_EQ(serial.State().fileSize, 3u);
}

// ---- Checksum ------------------------------------------------------------------------------

struct ChecksumCase {
    const char* name;
    std::string prefix; // the payload starts with these bytes
    int fill;           // and the rest of its 256 bytes hold this, or -1 for 0, 1, 2, ...
    uint16_t crc;
};
// PrintTo makes gtest show a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ChecksumCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialChecksumTest : public ::testing::TestWithParam<ChecksumCase> {};

// CRC-16/CCITT-FALSE values worked out independently of this code.
TEST_P(SerialChecksumTest, MatchesCrc16CcittFalse) {
    const ChecksumCase& c = GetParam();
    uint8_t payload[256];
    for (int i = 0; i < 256; ++i)
        payload[i] = static_cast<uint8_t>(c.fill < 0 ? i : c.fill);
    // The prefix is copied over the filled buffer, so CheckString is "123456789" followed by 247
    // zero bytes (256 - 9).
    std::memcpy(payload, c.prefix.data(), c.prefix.size());
    EXPECT_EQ(TVELKSerial::Checksum(payload), c.crc);
}

// The last argument names each generated test after its case, for example
// SerialPort/SerialChecksumTest.MatchesCrc16CcittFalse/Zeros.
INSTANTIATE_TEST_SUITE_P(SerialPort, SerialChecksumTest,
                         ::testing::Values(ChecksumCase{"Zeros", "", 0, 0x41E8},
                                           ChecksumCase{"Ones", "", 0xFF, 0x5B2F},
                                           ChecksumCase{"Counting", "", -1, 0x3FBD},
                                           ChecksumCase{"CheckString", "123456789", 0, 0xCC98}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Names ---------------------------------------------------------------------------------

struct ShortNameCase {
    const char* name;
    const char* shortName;
};
void PrintTo(const ShortNameCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialShortNameTest : public ::testing::TestWithParam<ShortNameCase> {};

// Every result fits the 16-byte field with its terminator.
TEST_P(SerialShortNameTest, FitsTheHeaderField) {
    const ShortNameCase& c = GetParam();
    std::string shortName = TVELKSerial::ShortName(c.name);
    EXPECT_EQ(shortName, c.shortName);
    // Subtracting one keeps a byte of the field free for the terminator.
    EXPECT_LE(shortName.size(), TVELKSerial::kNameField - 1);
}

// Names that already fit 8.3 pass unchanged, even in lower case. The others are upper-cased with
// spaces dropped and other unfit bytes turned into '_', and each UTF-8 byte of é counts once. The
// base is then cut to six characters plus "~1" and the last extension to three.
INSTANTIATE_TEST_SUITE_P(
    SerialPort, SerialShortNameTest,
    ::testing::Values(
        ShortNameCase{"game.vxb", "game.vxb"}, ShortNameCase{"ABCDEFGH.IJK", "ABCDEFGH.IJK"},
        ShortNameCase{"README", "README"}, ShortNameCase{"LongFileName.text", "LONGFI~1.TEX"},
        ShortNameCase{"ABCDEFGHI", "ABCDEF~1"}, ShortNameCase{"my file.bin", "MYFILE~1.BIN"},
        ShortNameCase{"archive.tar.gz", "ARCHIV~1.GZ"}, ShortNameCase{".profile", "PROFIL~1"},
        ShortNameCase{"x+y=z[1].c", "X_Y_Z_~1.C"}, ShortNameCase{"caf\xC3\xA9.txt", "CAF__~1.TXT"},
        ShortNameCase{"a very long name with spaces and dots.and.more.extension", "AVERYL~1.EXT"},
        ShortNameCase{"noext.", "NOEXT~1"}, ShortNameCase{"...", "_~1"}));

struct PlainNameCase {
    const char* label;
    std::string raw;
    std::string plain; // empty: refused
};
void PrintTo(const PlainNameCase& c, std::ostream* os) {
    *os << c.label;
}

class SerialPlainNameTest : public ::testing::TestWithParam<PlainNameCase> {};

TEST_P(SerialPlainNameTest, OnlyPlainFileNamesPass) {
    const PlainNameCase& c = GetParam();
    std::string why;
    // PlainFileName returns the name to use, or an empty string when it refuses one.
    EXPECT_EQ(TVELKSerial::PlainFileName(c.raw, why), c.plain);
    // A reason must be given exactly when the name is refused, and it is printed if the check
    // fails.
    EXPECT_EQ(why.empty(), !c.plain.empty()) << why;
}

// A lone 0xE9 byte comes back as its two-byte UTF-8 form. Folders, drives, parent or absolute
// paths, empty or dot-only names, and control or DEL bytes are refused, while a leading-dot name
// like ".hidden" passes.
INSTANTIATE_TEST_SUITE_P(
    SerialPort, SerialPlainNameTest,
    ::testing::Values(PlainNameCase{"Plain", "GAME.VXB", "GAME.VXB"},
                      PlainNameCase{"Tilde", "LONGFI~1.TEX", "LONGFI~1.TEX"},
                      PlainNameCase{"DotFile", ".hidden", ".hidden"},
                      PlainNameCase{"Latin1", "caf\xE9", "caf\xC3\xA9"},
                      PlainNameCase{"ParentPath", "../x", ""},
                      PlainNameCase{"Absolute", "/etc/passwd", ""},
                      PlainNameCase{"Drive", "C:\\x", ""}, PlainNameCase{"DriveOnly", "C:x", ""},
                      PlainNameCase{"Folder", "a/b", ""}, PlainNameCase{"Backslash", "a\\b", ""},
                      PlainNameCase{"Empty", "", ""}, PlainNameCase{"Dot", ".", ""},
                      PlainNameCase{"DotDot", "..", ""}, PlainNameCase{"Dots", "...", ""},
                      PlainNameCase{"ControlCharacter",
                                    "a\x01"
                                    "b",
                                    ""},
                      PlainNameCase{"Delete", "a\x7F", ""}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
