// Tests of the serial file transfer in both directions, run through the board's ports as the
// firmware would: a driver writes and reads the data port 0x04, polls the status port 0x05, and
// lets the instruction cycles of each access pass through the board's Tick.
#include "board/Diagnostics.h"
#include "board/Velkboard.h"
#include "devices/Velkserial.h"
#include "tests/board/FakeHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string kTitle = "VELK Z80 Board Emulator";
const std::string kReceivingTitle = kTitle + " - Receiving RS232 File: ";
const std::string kSendingTitle = kTitle + " - Sending RS232 File";
const std::string kReceiveFailedTitle = kTitle + " - RS232 Receive timed out";
const std::string kSendFailedTitle = kTitle + " - RS232 Send timed out";

constexpr int32_t kIoCycles = 11;    // an IN or OUT instruction
constexpr size_t kMaxPolls = 100000; // bound on any wait for bytes

Bytes Pattern(size_t size, unsigned seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 31 + seed + i / 256) & 0xFF);
    return bytes;
}

// A 258-byte packet: the payload zero padded to 256 bytes and its checksum, low byte first.
Bytes Packet(Bytes payload) {
    payload.resize(256, 0x00);
    uint16_t crc = TVELKSerial::Checksum(payload.data());
    payload.push_back(static_cast<uint8_t>(crc));
    payload.push_back(static_cast<uint8_t>(crc >> 8));
    return payload;
}

Bytes HeaderPayload(const std::string& name, uint32_t size) {
    Bytes payload(256, 0x00);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 16), payload.begin());
    for (int i = 0; i < 4; ++i)
        payload[16 + i] = static_cast<uint8_t>(size >> (8 * i));
    std::memcpy(&payload[20], "MXQ7.FHEADER", 12);
    return payload;
}

// The board with the serial port, the firmware's side of the cable, and what the window and
// the transfer reported.
class SerialTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("rom.bin", std::string(512, '\0'));
        dir.Write("config.txt", "bootrom rom.bin\n");
        TEmulatorHost host;
        host.dialogs = &dialogs;
        host.mainWindow = &window;
        host.workDir = dir.path;
        emulator = std::make_unique<TEmulator>(host);
        board = &emulator->GetBoard();
        board->serial->SetOutcomeObserver(
            [this](const TVELKSerial::TOutcome& outcome) { outcomes.push_back(outcome); });
    }

    // ---- The firmware's side ------------------------------------------------------------
    void Out(uint8_t value) {
        board->OutPort(0x04, value);
        board->Tick(kIoCycles);
    }
    void Write(const Bytes& bytes) {
        for (uint8_t b : bytes)
            Out(b);
    }
    void Write(const std::string& text) { Write(Bytes(text.begin(), text.end())); }
    uint8_t Status() {
        uint8_t status = board->InPort(0x05);
        board->Tick(kIoCycles);
        return status;
    }
    // Everything waiting to be read, polling the status port before each byte.
    Bytes ReadAll() {
        Bytes bytes;
        for (size_t i = 0; i < kMaxPolls && (Status() & 0x40); ++i) {
            bytes.push_back(board->InPort(0x04));
            board->Tick(kIoCycles);
        }
        return bytes;
    }
    std::string ReadText() {
        Bytes bytes = ReadAll();
        return {bytes.begin(), bytes.end()};
    }
    // Lets cycles pass without touching the data port, in instruction-sized steps of Tick.
    void Idle(uint64_t cycles) {
        while (cycles > 0) {
            int32_t step = static_cast<int32_t>(std::min<uint64_t>(cycles, 100000));
            board->Tick(step);
            cycles -= static_cast<uint64_t>(step);
        }
    }

    bool Active() const { return board->serial->IsTransferActive(); }
    std::string LastTitle() const { return window.titles.empty() ? "" : window.titles.back(); }
    fs::path Incoming(const std::string& name) const { return dir.path / "incoming" / name; }
    std::vector<std::string> Log() const {
        std::vector<std::string> texts;
        for (const TDiagRow& row : log.monitor.Rows())
            texts.push_back(row.text);
        return texts;
    }

    // The board sends a file: header, then its data packets, each answered.
    void ReceiveWhole(const std::string& name, const Bytes& data) {
        Write(Packet(HeaderPayload(name, static_cast<uint32_t>(data.size()))));
        ASSERT_EQ(ReadText(), "OK");
        size_t packets = std::max<size_t>(1, (data.size() + 255) / 256);
        for (size_t p = 0; p < packets; ++p) {
            size_t from = p * 256, to = std::min(data.size(), from + 256);
            Write(Packet(Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                               data.begin() + static_cast<std::ptrdiff_t>(to))));
            ASSERT_EQ(ReadText(), "OK") << "packet " << p;
        }
    }

    TTempDir dir;
    TFakeDialogs dialogs;
    TFakeMainWindow window;
    TScopedMonitor log;
    std::unique_ptr<TEmulator> emulator;
    TVELKBoard* board = nullptr;
    std::vector<TVELKSerial::TOutcome> outcomes;
};

// ---- Board to emulator ---------------------------------------------------------------------

class SerialReceiveSizeTest : public SerialTransferTest,
                              public ::testing::WithParamInterface<size_t> {};

TEST_P(SerialReceiveSizeTest, FileArrivesWhole) {
    const size_t size = GetParam();
    const Bytes data = Pattern(size, 3);
    Write(Packet(HeaderPayload("FILE.BIN", static_cast<uint32_t>(size))));
    EXPECT_EQ(ReadText(), "OK");
    EXPECT_EQ(LastTitle(), kReceivingTitle + "FILE.BIN");
    EXPECT_TRUE(Active());

    size_t packets = std::max<size_t>(1, (size + 255) / 256);
    for (size_t p = 0; p < packets; ++p) {
        EXPECT_FALSE(fs::exists(Incoming("FILE.BIN"))) << "written before the end";
        size_t from = p * 256, to = std::min(size, from + 256);
        Write(Packet(Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                           data.begin() + static_cast<std::ptrdiff_t>(to))));
        EXPECT_EQ(ReadText(), "OK") << "packet " << p;
    }

    EXPECT_FALSE(Active());
    EXPECT_EQ(LastTitle(), kTitle);
    EXPECT_EQ(dir.Read("incoming/FILE.BIN"), std::string(data.begin(), data.end()));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].success);
    EXPECT_TRUE(outcomes[0].receiving);
    EXPECT_EQ(outcomes[0].bytes, size);
}

INSTANTIATE_TEST_SUITE_P(SerialTransfer, SerialReceiveSizeTest,
                         ::testing::Values(0, 1, 255, 256, 257, 300, 512, 600));

TEST_F(SerialTransferTest, ReceiveLogsEachPacket) {
    log.monitor.SetCategoryEnabled(DiagRS232, true);
    const Bytes data = Pattern(300, 4);
    ReceiveWhole("LOG.TXT", data);
    auto crcOf = [](const Bytes& packet) {
        return static_cast<unsigned>(packet[256] | packet[257] << 8);
    };
    unsigned header = crcOf(Packet(HeaderPayload("LOG.TXT", 300)));
    unsigned first = crcOf(Packet(Bytes(data.begin(), data.begin() + 256)));
    unsigned second = crcOf(Packet(Bytes(data.begin() + 256, data.end())));
    const char* received = "Received %s packet with Checksum 0x%4.4X (expected 0x%4.4X)";
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         FormatText(received, "header", header, header),
                         "Valid file header received",
                         FormatText(received, "follow-on", first, first),
                         "Packet contains 256 useful data bytes",
                         FormatText(received, "follow-on", second, second),
                         "Packet contains 44 useful data bytes",
                         "Transfer Completed",
                     }));
}

// Zero bytes in the name field are skipped, not taken as its end.
TEST_F(SerialTransferTest, ZeroBytesInTheNameAreSkipped) {
    ReceiveWhole(std::string("AB\0CD", 5), Pattern(10, 5));
    EXPECT_EQ(window.titles.front(), kReceivingTitle + "ABCD");
    EXPECT_TRUE(fs::exists(Incoming("ABCD")));
}

TEST_F(SerialTransferTest, ReceivedFileReplacesOneOfTheSameName) {
    ReceiveWhole("SAME.BIN", Pattern(600, 6));
    ReceiveWhole("SAME.BIN", Pattern(20, 7));
    Bytes expected = Pattern(20, 7);
    EXPECT_EQ(dir.Read("incoming/SAME.BIN"), std::string(expected.begin(), expected.end()));
}

struct BadHeaderCase {
    const char* name;
    int corruptAt; // payload byte changed after the checksum was computed, or -1
    const char* magic;
};
void PrintTo(const BadHeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialBadHeaderTest : public SerialTransferTest,
                            public ::testing::WithParamInterface<BadHeaderCase> {};

TEST_P(SerialBadHeaderTest, IsRejectedAndTheLinkStaysIdle) {
    log.monitor.SetCategoryEnabled(DiagRS232, true);
    Bytes payload = HeaderPayload("FILE.BIN", 10);
    std::memcpy(&payload[20], GetParam().magic, 12);
    Bytes packet = Packet(payload);
    if (GetParam().corruptAt >= 0) packet[static_cast<size_t>(GetParam().corruptAt)] ^= 0x01;
    Write(packet);
    EXPECT_EQ(ReadText(), "XX");
    EXPECT_FALSE(Active());
    EXPECT_TRUE(window.titles.empty());
    EXPECT_EQ(Log().back(), "Invalid file header received");
    ReceiveWhole("NEXT.BIN", Pattern(5, 1)); // the next header is taken as usual
    EXPECT_TRUE(fs::exists(Incoming("NEXT.BIN")));
}

INSTANTIATE_TEST_SUITE_P(SerialTransfer, SerialBadHeaderTest,
                         ::testing::Values(BadHeaderCase{"PayloadChanged", 3, "MXQ7.FHEADER"},
                                           BadHeaderCase{"ChecksumChanged", 257, "MXQ7.FHEADER"},
                                           BadHeaderCase{"WrongMagic", -1, "MXQ7.FHEADEX"},
                                           BadHeaderCase{"NoMagic", -1, "\0\0\0\0\0\0\0\0\0\0\0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A data packet changed after its checksum was computed: "XX", and the receive is over.
TEST_F(SerialTransferTest, BadDataChecksumEndsTheReceive) {
    log.monitor.SetCategoryEnabled(DiagRS232, true);
    Write(Packet(HeaderPayload("BAD.BIN", 300)));
    ASSERT_EQ(ReadText(), "OK");
    Bytes packet = Packet(Pattern(256, 8));
    packet[100] ^= 0x40;
    Write(packet);
    EXPECT_EQ(ReadText(), "XX");
    EXPECT_FALSE(Active());
    EXPECT_EQ(LastTitle(), kReceiveFailedTitle);
    EXPECT_FALSE(fs::exists(dir.path / "incoming"));
    std::vector<std::string> texts = Log();
    EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()),
              (std::vector<std::string>{"Invalid checksum", "Transfer Timeout"}));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].reason, "bad checksum");
}

// ---- Names the board sends -----------------------------------------------------------------

struct HostileNameCase {
    const char* label;
    std::string name;
};
void PrintTo(const HostileNameCase& c, std::ostream* os) {
    *os << c.label;
}

class SerialHostileNameTest : public SerialTransferTest,
                              public ::testing::WithParamInterface<HostileNameCase> {};

// Refused at the header: "XX", the failure title, nothing written anywhere, and the link is
// ready for the next transfer.
TEST_P(SerialHostileNameTest, IsRefusedAndNothingIsWritten) {
    log.monitor.SetCategoryEnabled(DiagRS232, true);
    const fs::path outside = "/tmp/velk-serial-x";
    fs::remove(outside);
    Write(Packet(HeaderPayload(GetParam().name, 4)));
    EXPECT_EQ(ReadText(), "XX");
    EXPECT_FALSE(Active());
    EXPECT_EQ(window.titles, std::vector<std::string>{kReceiveFailedTitle});
    EXPECT_EQ(Log().back().rfind("Refused file name \"", 0), 0u) << Log().back();
    // The rest of a transfer that went ahead anyway is not taken as data either.
    Write(Packet(Pattern(4, 2)));
    EXPECT_EQ(ReadText(), "XX");

    EXPECT_FALSE(fs::exists(dir.path / "incoming"));
    EXPECT_FALSE(fs::exists(dir.path / "x"));
    EXPECT_FALSE(fs::exists(dir.path / "a"));
    EXPECT_FALSE(fs::exists(outside));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].success);

    ReceiveWhole("AFTER.BIN", Pattern(4, 3));
    EXPECT_TRUE(fs::exists(Incoming("AFTER.BIN")));
}

INSTANTIATE_TEST_SUITE_P(SerialTransfer, SerialHostileNameTest,
                         ::testing::Values(HostileNameCase{"ParentFolder", "../x"},
                                           HostileNameCase{"Absolute", "/tmp/velk-serial-x"},
                                           HostileNameCase{"DriveAndBackslash", "C:\\x"},
                                           HostileNameCase{"Subfolder", "a/b"},
                                           HostileNameCase{"Backslash", "a\\b"},
                                           HostileNameCase{"Empty", ""},
                                           HostileNameCase{"AllZeros", std::string(16, '\0')},
                                           HostileNameCase{"Dot", "."},
                                           HostileNameCase{"DotDot", ".."},
                                           HostileNameCase{"ControlCharacter", "x\ny"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A link placed in "incoming" is replaced by the received file; its target is not written.
TEST_F(SerialTransferTest, LinkInIncomingIsNotFollowed) {
    dir.Write("outside.txt", "keep");
    fs::create_directory(dir.path / "incoming");
    fs::create_symlink(dir.path / "outside.txt", Incoming("LINK.BIN"));
    ReceiveWhole("LINK.BIN", Pattern(30, 9));
    EXPECT_EQ(dir.Read("outside.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(Incoming("LINK.BIN")));
    EXPECT_EQ(fs::file_size(Incoming("LINK.BIN")), 30u);
}

// The file cannot be written: the last packet is answered "XX" and the failure is shown.
TEST_F(SerialTransferTest, UnwritableFileEndsTheReceiveCleanly) {
    log.monitor.SetCategoryEnabled(DiagRS232, true);
    dir.Write("incoming", "a file where the folder should be");
    Write(Packet(HeaderPayload("FILE.BIN", 300)));
    ASSERT_EQ(ReadText(), "OK");
    Write(Packet(Pattern(256, 1)));
    ASSERT_EQ(ReadText(), "OK");
    Write(Packet(Pattern(44, 2)));
    EXPECT_EQ(ReadText(), "XX");
    EXPECT_FALSE(Active());
    EXPECT_EQ(LastTitle(), kReceiveFailedTitle);
    EXPECT_EQ(Log().back().rfind("Cannot write the received file: ", 0), 0u) << Log().back();
    EXPECT_EQ(dir.Read("incoming"), "a file where the folder should be");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].success);
    EXPECT_EQ(outcomes[0].bytes, 300u);
}

// ---- Emulator to board ---------------------------------------------------------------------

class SerialSendTest : public SerialTransferTest {
protected:
    // Starts sending a file of the given bytes and checks its header.
    void StartSend(const Bytes& data) {
        dir.Write("send.bin", std::string(data.begin(), data.end()));
        ASSERT_TRUE(emulator->SendSerialFile(dir.path / "send.bin"));
        EXPECT_EQ(LastTitle(), kSendingTitle);
        Bytes header = ReadAll();
        ASSERT_EQ(header.size(), 258u);
        EXPECT_EQ(header, Packet(HeaderPayload("send.bin", static_cast<uint32_t>(data.size()))));
    }
    // Acknowledges and reads the next data packet; its payload, or nothing at the end.
    std::optional<Bytes> NextPacket() {
        Write("OK");
        Bytes packet = ReadAll();
        if (packet.empty()) return std::nullopt;
        EXPECT_EQ(packet.size(), 258u);
        packet.resize(258);
        Bytes payload(packet.begin(), packet.begin() + 256);
        EXPECT_EQ(packet, Packet(payload)) << "checksum";
        return payload;
    }
};

class SerialSendSizeTest : public SerialSendTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(SerialSendSizeTest, FileGoesOutPacketByPacket) {
    const size_t size = GetParam();
    const Bytes data = Pattern(size, 11);
    StartSend(data);
    Bytes received;
    size_t packets = 0;
    while (packets <= size / 256 + 1) {
        std::optional<Bytes> payload = NextPacket();
        if (!payload) break;
        ++packets;
        received.insert(received.end(), payload->begin(), payload->end());
    }
    EXPECT_EQ(packets, (size + 255) / 256);
    EXPECT_FALSE(Active());
    EXPECT_EQ(LastTitle(), kTitle);
    Bytes padding(received.begin() + static_cast<std::ptrdiff_t>(std::min(size, received.size())),
                  received.end());
    received.resize(std::min(size, received.size()));
    EXPECT_EQ(received, data);
    EXPECT_EQ(padding, Bytes(padding.size(), 0x00));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].success);
    EXPECT_FALSE(outcomes[0].receiving);
    EXPECT_EQ(outcomes[0].bytes, size);
}

INSTANTIATE_TEST_SUITE_P(SerialTransfer, SerialSendSizeTest,
                         ::testing::Values(0, 1, 255, 256, 257, 300, 512, 600));

TEST_F(SerialSendTest, WaitHoldsTheNextPacketUntilOk) {
    const Bytes data = Pattern(600, 12);
    StartSend(data);
    for (int i = 0; i < 3; ++i) {
        Write("WW");
        EXPECT_EQ(Status() & 0x40, 0) << "sent before the OK";
        EXPECT_TRUE(Active());
    }
    std::optional<Bytes> payload = NextPacket();
    ASSERT_TRUE(payload);
    EXPECT_EQ(*payload, Bytes(data.begin(), data.begin() + 256));
}

struct BadAckCase {
    const char* name;
    const char* ack;
};
void PrintTo(const BadAckCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialBadAckTest : public SerialSendTest, public ::testing::WithParamInterface<BadAckCase> {};

TEST_P(SerialBadAckTest, AbandonsTheSend) {
    log.monitor.SetCategoryEnabled(DiagRS232, true);
    StartSend(Pattern(600, 13));
    ASSERT_TRUE(NextPacket());
    Write(GetParam().ack);
    EXPECT_FALSE(Active());
    EXPECT_EQ(Status(), 0x00);
    EXPECT_EQ(LastTitle(), kSendFailedTitle);
    std::vector<std::string> texts = Log();
    EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()),
              (std::vector<std::string>{"Received bad ack", "Transfer Timeout"}));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].reason, "bad acknowledgement");
    EXPECT_EQ(outcomes[0].bytes, 256u);
}

INSTANTIATE_TEST_SUITE_P(SerialTransfer, SerialBadAckTest,
                         ::testing::Values(BadAckCase{"Rejected", "XX"},
                                           BadAckCase{"Garbled", "OX"},
                                           BadAckCase{"LowerCase", "ok"},
                                           BadAckCase{"HalfWait", "WK"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes the firmware wrote before a send are not taken as the first acknowledgement.
TEST_F(SerialSendTest, EarlierBytesDoNotSpoilTheFirstAcknowledgement) {
    Write("x");
    const Bytes data = Pattern(10, 15);
    StartSend(data);
    std::optional<Bytes> payload = NextPacket();
    ASSERT_TRUE(payload);
    EXPECT_EQ(Bytes(payload->begin(), payload->begin() + 10), data);
}

// A missing file, or a folder, cannot be sent.
TEST_F(SerialSendTest, MissingFileIsReportedAndNothingStarts) {
    for (const fs::path& path : {dir.path / "missing.bin", dir.path}) {
        SCOPED_TRACE(path);
        dialogs.boxes.clear();
        EXPECT_FALSE(emulator->SendSerialFile(path));
        EXPECT_FALSE(Active());
        EXPECT_EQ(Status(), 0x00);
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].kind, "error");
        EXPECT_TRUE(window.titles.empty());
    }
}

TEST_F(SerialSendTest, SecondSendWhileActiveIsRefused) {
    StartSend(Pattern(10, 1));
    EXPECT_FALSE(emulator->SendSerialFile(dir.path / "send.bin"));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, "warning");
    EXPECT_EQ(dialogs.boxes[0].title, "Cannot transfer file");
    EXPECT_EQ(dialogs.boxes[0].text,
              "Cannot begin file transfer whilst\nanother transfer is active.");
    EXPECT_EQ(Status() & 0x40, 0);
}

// ---- Timeout -------------------------------------------------------------------------------

struct TimeoutCase {
    const char* name;
    bool receiving;
};
void PrintTo(const TimeoutCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialTimeoutTest : public SerialSendTest,
                          public ::testing::WithParamInterface<TimeoutCase> {};

// 200000000 cycles without a data-port access end the transfer; any access starts the count
// again, even a read of an empty queue.
TEST_P(SerialTimeoutTest, EndsAfterTheLastDataPortAccess) {
    log.monitor.SetCategoryEnabled(DiagRS232, true);
    if (GetParam().receiving) {
        Write(Packet(HeaderPayload("SLOW.BIN", 600)));
        ASSERT_EQ(ReadText(), "OK");
    } else {
        StartSend(Pattern(600, 14));
    }
    Idle(150000000);
    EXPECT_EQ(board->InPort(0x04), 0x00);
    board->Tick(kIoCycles);
    Idle(TVELKSerial::kTimeoutCycles - kIoCycles - 1);
    EXPECT_TRUE(Active());
    board->Tick(1);
    EXPECT_FALSE(Active());
    EXPECT_EQ(LastTitle(), GetParam().receiving ? kReceiveFailedTitle : kSendFailedTitle);
    EXPECT_EQ(Log().back(), "Transfer Timeout");
    EXPECT_TRUE(board->serial->State().txQueue.empty());
    EXPECT_TRUE(board->serial->State().rxQueue.empty());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].reason, "timeout");
}

INSTANTIATE_TEST_SUITE_P(SerialTransfer, SerialTimeoutTest,
                         ::testing::Values(TimeoutCase{"Receive", true},
                                           TimeoutCase{"Send", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// ---- Bound to a host device ----------------------------------------------------------------

class SerialHostTest : public SerialSendTest {
protected:
    void Bind() {
        emulator->BindSerial([this](uint8_t value) { hostGot.push_back(value); });
    }
    size_t FromHost(const Bytes& bytes) {
        return emulator->SerialInput(bytes.data(), bytes.size());
    }

    Bytes hostGot; // what the firmware wrote, as the host received it
};

// Every byte the firmware writes reaches the host at once, in order, and none is kept for the
// transfer: a whole packet's worth never shows as pending.
TEST_F(SerialHostTest, BytesOutReachTheHostInOrderAsWritten) {
    Bind();
    const Bytes data = Pattern(600, 3);
    for (size_t i = 0; i < data.size(); ++i) {
        Out(data[i]);
        ASSERT_EQ(hostGot.size(), i + 1);
        EXPECT_EQ(Status() & 0x80, 0);
    }
    EXPECT_EQ(hostGot, data);
    EXPECT_TRUE(board->serial->State().txQueue.empty());
}

// The receive queue takes the host's bytes while it has room; the rest waits at the host until
// the firmware has read some.
TEST_F(SerialHostTest, HostBytesAreHeldBackWhileTheQueueIsFull) {
    EXPECT_EQ(emulator->SerialRoom(), 0u); // not bound: nothing comes in
    EXPECT_EQ(FromHost({1, 2, 3}), 0u);
    Bind();
    const size_t room = TVELKSerial::kHostReceiveRoom;
    const Bytes data = Pattern(room + 100, 9);
    EXPECT_EQ(emulator->SerialRoom(), room);
    EXPECT_EQ(FromHost(data), room);
    EXPECT_EQ(emulator->SerialRoom(), 0u);
    EXPECT_EQ(FromHost(Bytes(data.begin() + room, data.end())), 0u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(board->InPort(0x04), data[static_cast<size_t>(i)]);
        board->Tick(kIoCycles);
    }
    EXPECT_EQ(emulator->SerialRoom(), 10u);
    EXPECT_EQ(FromHost(Bytes(data.begin() + room, data.end())), 10u);
    Bytes read = ReadAll();
    EXPECT_EQ(read, Bytes(data.begin() + 10, data.begin() + room + 10));
}

// While bound, a header from the firmware goes to the host, not to the transfer, and no file can
// be sent; unbound again, the transfer answers headers and sends files as before.
TEST_F(SerialHostTest, TransferIsOffWhileBoundAndBackAfter) {
    Bind();
    const Bytes header = Packet(HeaderPayload("UP.BIN", 10));
    Write(header);
    EXPECT_EQ(hostGot, header);
    EXPECT_FALSE(Active());
    EXPECT_EQ(Status(), 0x00);
    EXPECT_FALSE(emulator->SendSerialFile(dir.path / "send.bin"));
    EXPECT_FALSE(Active());
    EXPECT_FALSE(board->serial->SendData(Pattern(10, 1), "DATA.BIN"));
    EXPECT_FALSE(Active());

    emulator->UnbindSerial();
    EXPECT_FALSE(emulator->SerialBound());
    hostGot.clear();
    Write(header);
    EXPECT_EQ(ReadText(), "OK");
    EXPECT_TRUE(Active());
    EXPECT_TRUE(hostGot.empty());
}

// Binding in the middle of a transfer ends it as a failure, which the title says, and the board
// reads none of its bytes.
TEST_F(SerialHostTest, BindingEndsATransferInProgress) {
    StartSend(Pattern(600, 4));
    Bind();
    EXPECT_FALSE(Active());
    EXPECT_EQ(LastTitle(), kSendFailedTitle);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].success);
    EXPECT_EQ(Status(), 0x00);
}
