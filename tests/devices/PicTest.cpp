// Tests of the PIC link: bit reception, command framing, the EEPROM databurst, and loading EEPROM
// images from files.
#include "devices/Velkpic.h"

#include "board/Diagnostics.h"
#include "tests/base/EditState.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The message logged each time 0x88 arrives while the parser is waiting for a preamble.
const char* const kValidPreamble = "Received Valid 0x88 Preamble";

// Each test gets its own monitor with only the PIC category turned on, installed as the global
// DiagMonitor and cleared again in the destructor.
class PicTest : public ::testing::Test {
protected:
    PicTest() {
        monitor.SetCategoryEnabled(DiagPIC, true);
        DiagMonitor = &monitor;
    }
    ~PicTest() override { DiagMonitor = nullptr; }

    // The clock is driven low before it is driven high, with data held, so a 0-to-1 change occurs
    // even if the clock was already high.
    void RisingEdge(bool data = false) {
        pic.WriteLines(false, data);
        pic.WriteLines(true, data);
    }
    // Most significant bit first, one rising edge per bit.
    void SendByte(uint8_t value) {
        for (int bit = 7; bit >= 0; --bit)
            RisingEdge((value >> bit) & 1);
    }
    void Send(std::initializer_list<uint8_t> bytes) {
        for (uint8_t value : bytes)
            SendByte(value);
    }
    void Send(const std::vector<uint8_t>& bytes) {
        for (uint8_t value : bytes)
            SendByte(value);
    }
    // Byte i holds i * 7 + (i >> 8). Addresses 256 apart differ by one, so a read from a wrong
    // page shows up.
    void FillEeprom() {
        EditState(pic, [](TVELKPIC::TState& s) {
            for (uint32_t i = 0; i < TVELKPIC::kEepromSize; ++i)
                s.eeprom[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        });
    }
    void FillEeprom(uint8_t value) {
        EditState(pic, [value](TVELKPIC::TState& s) {
            std::fill(s.eeprom.begin(), s.eeprom.end(), value);
        });
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const TDiagRow& row : monitor.Rows()) {
            EXPECT_EQ(row.category, DiagPIC);
            texts.push_back(row.text);
        }
        return texts;
    }
    bool Logged(const std::string& text) const {
        const std::vector<std::string> texts = Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    TDiagMonitor monitor;
    TVELKPIC pic;
};

// ---- Bit reception -----------------------------------------------------------------------------

TEST_F(PicTest, BitsArriveMostSignificantFirstOnRisingEdges) {
    RisingEdge(true);
    RisingEdge(false);
    RisingEdge(true);
    EXPECT_EQ(pic.State().bitCount, 3);
    EXPECT_EQ(pic.State().shiftIn, 0b101);
}

// Only a 0-to-1 change of the clock counts; data changes between edges are ignored.
TEST_F(PicTest, OnlyRisingEdgesShiftABitIn) {
    // The unit starts with the clock low, so the first high write is a rising edge. The four
    // writes that follow hold or lower the clock and shift nothing.
    pic.WriteLines(true, true); // first write: the clock was low before
    EXPECT_EQ(pic.State().bitCount, 1);
    pic.WriteLines(true, false);
    pic.WriteLines(true, true);
    pic.WriteLines(false, true);
    pic.WriteLines(false, false);
    EXPECT_EQ(pic.State().bitCount, 1);
    // These are the remaining seven bits of 0x88, since its leading 1 is already in. Data is
    // flipped before and after each edge, so only the value at the edge counts.
    for (int bit = 6; bit >= 0; --bit) {
        const bool data = (0x88 >> bit) & 1;
        pic.WriteLines(false, !data);
        pic.WriteLines(true, data);
        pic.WriteLines(true, !data);
    }
    // A complete 0x88 moves the parser to state 1 and clears both the bit count and the shift
    // register.
    EXPECT_EQ(pic.State().state, 1);
    EXPECT_EQ(pic.State().bitCount, 0);
    EXPECT_EQ(pic.State().shiftIn, 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{kValidPreamble});
}

// ---- Framing -----------------------------------------------------------------------------------

struct InvalidPreambleCase {
    uint8_t byte;
    const char* text;
};

class PicPreambleTest : public PicTest,
                        public ::testing::WithParamInterface<InvalidPreambleCase> {};

// An invalid byte is logged in two upper-case hex digits, and the parser stays in state 0. A
// following 0x88 is still accepted.
TEST_P(PicPreambleTest, OtherBytesAreInvalidPreambles) {
    SendByte(GetParam().byte);
    EXPECT_EQ(pic.State().state, 0);
    SendByte(0x88);
    EXPECT_EQ(pic.State().state, 1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{GetParam().text, kValidPreamble}));
}

INSTANTIATE_TEST_SUITE_P(
    Pic, PicPreambleTest,
    ::testing::Values(InvalidPreambleCase{0x00, "Received Invalid Preamble: 0x00"},
                      InvalidPreambleCase{0x11, "Received Invalid Preamble: 0x11"},
                      InvalidPreambleCase{0x87, "Received Invalid Preamble: 0x87"},
                      InvalidPreambleCase{0xAB, "Received Invalid Preamble: 0xAB"},
                      InvalidPreambleCase{0xFF, "Received Invalid Preamble: 0xFF"}));

// After the invalid command 0x42, the parser waits for a preamble again, so 0xA1 is rejected as a
// preamble. Only after another 0x88 does 0xA1 run as RECONFIGURE.
TEST_F(PicTest, InvalidCommandNeedsANewPreamble) {
    Send({0x88, 0x42, 0xA1, 0x88, 0xA1});
    EXPECT_EQ(Texts(), (std::vector<std::string>{kValidPreamble, "Received Invalid Command: 0x42",
                                                 "Received Invalid Preamble: 0xA1", kValidPreamble,
                                                 "Command: RECONFIGURE NOW!"}));
}

// The addresses and length programmed before each frame, so that a frame can be seen to leave
// them alone.
constexpr uint32_t kOldConfig = 0x0A0B0C;
// These values are sent least significant byte first, so 0x010203 goes out as 03 02 01.
constexpr uint32_t kOldBurstAddr = 0x010203;
constexpr uint32_t kOldBurstLen = 0x000405;

// The defaults let a case list only the fields its command changes, in the order config address,
// burst address, burst length.
struct FrameCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* text; // logged when the frame's last byte arrives
    uint32_t configAddr = kOldConfig;
    uint32_t burstAddr = kOldBurstAddr;
    uint32_t burstLen = kOldBurstLen;
};

class PicFrameTest : public PicTest, public ::testing::WithParamInterface<FrameCase> {};

// Each frame is exactly as long as its command says, logs once at its end, changes only what its
// command sets, and leaves the parser waiting for the next preamble.
TEST_P(PicFrameTest, FrameEndsAfterItsLastByte) {
    const FrameCase& c = GetParam();
    // A snapshot of the filled EEPROM shows that no frame, not even ERASE, writes to it.
    FillEeprom();
    const std::vector<uint8_t> before = pic.State().eeprom;
    // Three frames program the old config address (B8), burst address (D4) and burst length (E2).
    // The log is then cleared, so only the frame under test is seen.
    Send(
        {0x88, 0xB8, 0x0C, 0x0B, 0x0A, 0x88, 0xD4, 0x03, 0x02, 0x01, 0x88, 0xE2, 0x05, 0x04, 0x00});
    monitor.Clear();
    // Up to the last byte, the parser stays mid-frame with only the preamble logged.
    for (size_t i = 0; i + 1 < c.bytes.size(); ++i)
        SendByte(c.bytes[i]);
    EXPECT_NE(pic.State().state, 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{kValidPreamble});
    SendByte(c.bytes.back());
    EXPECT_EQ(pic.State().state, 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{kValidPreamble, c.text}));
    EXPECT_EQ(pic.State().configAddr, c.configAddr);
    EXPECT_EQ(pic.State().burstAddr, c.burstAddr);
    EXPECT_EQ(pic.State().burstLen, c.burstLen);
    EXPECT_TRUE(pic.State().eeprom == before);
}

// Commands 0x25 and 0x37 take one more byte after the command, while 0x98, 0xB8, 0xD4, 0xE2 and
// 0xF5 take three. In FourByte25 a 0x88 argument is consumed as data, not as a new preamble. The
// config address is logged as six zero-padded upper-case digits.
INSTANTIATE_TEST_SUITE_P(
    Pic, PicFrameTest,
    ::testing::Values(
        FrameCase{"Reconfigure", {0x88, 0xA1}, "Command: RECONFIGURE NOW!"},
        FrameCase{"FourByte25", {0x88, 0x25, 0x88, 0xC9}, "Command: (4 byte command tbd)"},
        FrameCase{"FourByte37", {0x88, 0x37, 0xFF, 0x00}, "Command: (4 byte command tbd)"},
        FrameCase{"AcceptPgmData", {0x88, 0x98, 0x01, 0x02, 0x03}, "Command: ACCEPT PGM DATA!"},
        FrameCase{"SetConfigAddr",
                  {0x88, 0xB8, 0x56, 0x34, 0x12},
                  "Command: SET CONFIG ADDR to 0x123456",
                  0x123456},
        FrameCase{"SetConfigAddrUpperCasePadded",
                  {0x88, 0xB8, 0xAB, 0x0C, 0x00},
                  "Command: SET CONFIG ADDR to 0x000CAB",
                  0x000CAB},
        FrameCase{"SetBurstAddr",
                  {0x88, 0xD4, 0x56, 0x34, 0x12},
                  "Command: SET BURST ADDR!",
                  kOldConfig,
                  0x123456},
        FrameCase{"SetBurstLen",
                  {0x88, 0xE2, 0xFF, 0xFE, 0xFD},
                  "Command: SET BURST LEN!",
                  kOldConfig,
                  kOldBurstAddr,
                  0xFDFEFF},
        FrameCase{"Erase", {0x88, 0xF5, 0x00, 0x00, 0x01}, "Command: ERASE 64k BLOCK!"}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// Each argument starts from zero: no bits of the previous one remain.
TEST_F(PicTest, ArgumentsDoNotCarryOver) {
    // If argument bits were OR'd in, 0xFFFFFF followed by 0x000001 would leave 0xFFFFFF instead of
    // 1. Setting the burst address must also leave the config address alone.
    Send({0x88, 0xB8, 0xFF, 0xFF, 0xFF});
    Send({0x88, 0xB8, 0x01, 0x00, 0x00});
    EXPECT_EQ(pic.State().configAddr, 0x000001u);
    Send({0x88, 0xD4, 0x02, 0x00, 0x00});
    EXPECT_EQ(pic.State().burstAddr, 0x000002u);
    EXPECT_EQ(pic.State().configAddr, 0x000001u);
}

// ---- Databurst ---------------------------------------------------------------------------------

class PicBurstTest : public PicTest {
protected:
    // Programs address and length (24 bits each, least significant byte first) and starts a burst.
    void StartBurst(uint32_t address, uint32_t length) {
        // Sends three frames: D4 and E2 program the 24-bit address and length, and C9 begins the
        // burst.
        Send({0x88, 0xD4, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
              static_cast<uint8_t>(address >> 16)});
        Send({0x88, 0xE2, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
              static_cast<uint8_t>(length >> 16)});
        Send({0x88, 0xC9});
    }
};

// During a burst the parser sits in state 7. The start message logs the address in six hex digits
// and the length in decimal.
TEST_F(PicBurstTest, DeliversOneByteAtEachRisingEdge) {
    FillEeprom();
    StartBurst(0x001000, 4);
    EXPECT_EQ(pic.State().state, 7);
    std::vector<std::string> texts = {kValidPreamble,
                                      "Command: SET BURST ADDR!",
                                      kValidPreamble,
                                      "Command: SET BURST LEN!",
                                      kValidPreamble,
                                      "Command: BEGIN DATABURST!",
                                      "Databurst from: 0x001000 size(dec): 4 bytes"};
    EXPECT_EQ(Texts(), texts);
    EXPECT_FALSE(pic.IsByteReady());
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(Logged("Databurst Complete")) << i;
        // One rising edge delivers one byte. The following data-only change delivers nothing, and
        // ReadData consumes the ready flag.
        pic.WriteLines(false, true);
        pic.WriteLines(true, true);
        pic.WriteLines(true, false); // no edge
        EXPECT_TRUE(pic.IsByteReady()) << i;
        EXPECT_EQ(pic.ReadData(), pic.State().eeprom[0x001000 + i]) << i;
        EXPECT_FALSE(pic.IsByteReady()) << i;
    }
    // Completion is logged only after the fourth byte. The parser then returns to state 0, so the
    // next edge shifts a command bit.
    texts.push_back("Databurst Complete");
    EXPECT_EQ(Texts(), texts);
    EXPECT_EQ(pic.State().state, 0);
    RisingEdge(true); // a command bit again, not a burst byte
    EXPECT_FALSE(pic.IsByteReady());
    EXPECT_EQ(pic.State().bitCount, 1);
}

struct WrapCase {
    uint32_t burstAddr;
    std::vector<uint32_t> addresses;
    const char* text;
};

class PicBurstWrapTest : public PicBurstTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(PicBurstWrapTest, AddressesWrapWithinTheEeprom) {
    const WrapCase& c = GetParam();
    FillEeprom();
    StartBurst(c.burstAddr, static_cast<uint32_t>(c.addresses.size()));
    EXPECT_EQ(Texts().back(), c.text);
    for (uint32_t address : c.addresses) {
        RisingEdge();
        EXPECT_EQ(pic.ReadData(), pic.State().eeprom[address]) << std::hex << address;
    }
    EXPECT_EQ(pic.State().state, 0);
}

// Read addresses wrap modulo the 0x80000-byte EEPROM: 0xFFFFFF starts at 0x07FFFF and 0x080010
// reads 0x000010. The message shows the address as programmed.
INSTANTIATE_TEST_SUITE_P(
    Pic, PicBurstWrapTest,
    ::testing::Values(
        WrapCase{0x07FFFF, {0x07FFFF, 0x000000}, "Databurst from: 0x07FFFF size(dec): 2 bytes"},
        WrapCase{0x07FFFE,
                 {0x07FFFE, 0x07FFFF, 0x000000},
                 "Databurst from: 0x07FFFE size(dec): 3 bytes"},
        WrapCase{0xFFFFFF, {0x07FFFF, 0x000000}, "Databurst from: 0xFFFFFF size(dec): 2 bytes"},
        WrapCase{0x080010, {0x000010}, "Databurst from: 0x080010 size(dec): 1 bytes"}));

// With nothing read in between, the second edge overwrites the byte at 0x200, so only the byte at
// 0x201 remains.
TEST_F(PicBurstTest, UnreadByteIsReplacedByTheNext) {
    FillEeprom();
    StartBurst(0x000200, 3);
    RisingEdge();
    RisingEdge();
    EXPECT_EQ(pic.ReadData(), pic.State().eeprom[0x000201]);
}

// Length 0 never counts down to exactly zero: bytes keep coming until a reset.
TEST_F(PicBurstTest, ZeroLengthBurstNeverCompletes) {
    FillEeprom();
    StartBurst(0x000300, 0);
    for (uint32_t i = 0; i < 40; ++i) {
        RisingEdge();
        ASSERT_EQ(pic.ReadData(), pic.State().eeprom[0x000300 + i]) << i;
    }
    EXPECT_EQ(pic.State().state, 7);
    EXPECT_FALSE(Logged("Databurst Complete"));
}

TEST_F(PicBurstTest, ResetStopsTheBurstButKeepsItsLastByte) {
    FillEeprom();
    const std::vector<uint8_t> contents = pic.State().eeprom;
    // Setting a nonzero config address makes its clearing by Reset visible.
    Send({0x88, 0xB8, 0x01, 0x02, 0x03});
    StartBurst(0x004000, 5);
    RisingEdge();
    RisingEdge();
    const uint8_t last = pic.State().eeprom[0x004001];
    // Reset returns to state 0 and clears the ready flag along with the pointer and the three
    // programmed values. It keeps remaining at 5 - 2 = 3, keeps the last byte in dataOut and
    // leaves the EEPROM as it was.
    pic.Reset();
    EXPECT_EQ(pic.State().state, 0);
    EXPECT_FALSE(pic.IsByteReady());
    EXPECT_EQ(pic.State().remaining, 3);
    EXPECT_EQ(pic.State().dataOut, last);
    EXPECT_EQ(pic.State().pointer, 0u);
    EXPECT_EQ(pic.State().configAddr, 0u);
    EXPECT_EQ(pic.State().burstAddr, 0u);
    EXPECT_EQ(pic.State().burstLen, 0u);
    EXPECT_TRUE(pic.State().eeprom == contents);
    EXPECT_EQ(pic.ReadData(), last);
}

// ---- Loading images ----------------------------------------------------------------------------

class PicLoadTest : public PicTest {
protected:
    // The directory name joins the process id, suite and test name, so parallel runs and tests do
    // not collide. Parameterized names contain '/', which is replaced to keep the name to a single
    // path level. Leftovers from a previous run are removed first.
    PicLoadTest() {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "velk_pic_" + std::to_string(getpid()) + "_" + info->test_suite_name() +
                           "_" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir = fs::temp_directory_path() / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~PicLoadTest() override { fs::remove_all(dir); }

    // size bytes of a pattern that differs from the 0xEE filling.
    fs::path WriteImage(size_t size) {
        // Byte i is i % 251, which the tests recompute to build the expected contents. The
        // temporary stream is closed at the end of its statement, before the path is returned.
        const fs::path path = dir / "image.bin";
        std::vector<char> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i % 251);
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(size));
        return path;
    }

    fs::path dir;
};

struct LoadCase {
    const char* name;
    uint32_t offset;
    uint32_t fileSize;
    // loaded is the number of bytes from the file that fit, that is min(fileSize, kEepromSize -
    // offset), or 0 when the offset is past the end.
    uint32_t loaded;     // bytes that land in the EEPROM from offset on
    const char* logTail; // the message after "EEPROM image <path>", or none
};

class PicLoadCaseTest : public PicLoadTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(PicLoadCaseTest, WritesWhatFitsAndLogsTheRest) {
    const LoadCase& c = GetParam();
    FillEeprom(0xEE);
    const fs::path path = WriteImage(c.fileSize);
    std::string error;
    // Bytes that do not fit are not an error: the call still succeeds with an empty error and
    // reports the dropped bytes only in the log. The size check shows a load never grows the
    // EEPROM.
    EXPECT_TRUE(pic.LoadEEPROM(path, c.offset, error));
    EXPECT_EQ(error, "");

    std::vector<uint8_t> expected(TVELKPIC::kEepromSize, 0xEE);
    for (uint32_t i = 0; i < c.loaded; ++i)
        expected[c.offset + i] = static_cast<uint8_t>(i % 251);
    EXPECT_TRUE(pic.State().eeprom == expected);
    EXPECT_EQ(pic.State().eeprom.size(), TVELKPIC::kEepromSize);

    std::vector<std::string> texts;
    if (c.logTail) texts.push_back("EEPROM image " + path.string() + c.logTail);
    EXPECT_EQ(Texts(), texts);
}

// In RunningPastTheEnd, 0x7FFF0 + 32 goes 16 bytes past 0x80000, so 16 bytes load and 16 are
// reported. An empty file logs nothing, and offset 0xFFFFFFFF is printed with all eight digits.
INSTANTIATE_TEST_SUITE_P(
    Pic, PicLoadCaseTest,
    ::testing::Values(
        LoadCase{"AtAnOffset", 0x001000, 16, 16, nullptr},
        LoadCase{"Whole", 0x000000, TVELKPIC::kEepromSize, TVELKPIC::kEepromSize, nullptr},
        LoadCase{"EndingAtTheEnd", 0x07FFFF, 1, 1, nullptr},
        LoadCase{"Empty", 0x000100, 0, 0, nullptr},
        LoadCase{"RunningPastTheEnd", 0x07FFF0, 32, 16,
                 ": 16 of 32 bytes did not fit at offset 0x07FFF0 and were not loaded"},
        LoadCase{"OneBytePastTheEnd", 0x07FFFF, 2, 1,
                 ": 1 of 2 bytes did not fit at offset 0x07FFFF and were not loaded"},
        LoadCase{"LargerThanTheEeprom", 0x000000, TVELKPIC::kEepromSize + 3, TVELKPIC::kEepromSize,
                 ": 3 of 524291 bytes did not fit at offset 0x000000 and were not loaded"},
        LoadCase{"OffsetAtTheEnd", 0x080000, 4, 0,
                 ": 4 of 4 bytes did not fit at offset 0x080000 and were not loaded"},
        LoadCase{"InvalidOffset", 0xFFFFFFFF, 8, 0,
                 ": 8 of 8 bytes did not fit at offset 0xFFFFFFFF and were not loaded"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// The first image fills 0x10..0x17 with 0..7, and the second overwrites only 0x12 and 0x13 with AA
// BB. The bytes at 0x0F and 0x18 keep their initial 0.
TEST_F(PicLoadTest, LaterImagesOverwriteOnlyTheirRange) {
    const fs::path path = WriteImage(8);
    std::string error;
    ASSERT_TRUE(pic.LoadEEPROM(path, 0x000010, error));
    std::ofstream(path, std::ios::binary).write("\xAA\xBB", 2);
    ASSERT_TRUE(pic.LoadEEPROM(path, 0x000012, error));
    const std::vector<uint8_t> start(pic.State().eeprom.begin() + 0x0F,
                                     pic.State().eeprom.begin() + 0x19);
    EXPECT_EQ(start, (std::vector<uint8_t>{0, 0, 1, 0xAA, 0xBB, 4, 5, 6, 7, 0}));
}

TEST_F(PicLoadTest, UnreadableFilesAreReported) {
    FillEeprom(0xEE);
    // Both a missing file and a directory fail. The fixed text around the quoted path is 26 + 3 =
    // 29 characters, so a longer error shows a reason follows it. Neither failure touches the
    // EEPROM or logs anything.
    for (const fs::path& path : {dir / "missing.bin", dir}) {
        std::string error;
        EXPECT_FALSE(pic.LoadEEPROM(path, 0, error)) << path;
        EXPECT_EQ(error.rfind("Cannot read EEPROM image \"" + path.string() + "\": ", 0), 0u)
            << error;
        EXPECT_GT(error.size(), path.string().size() + 29) << error;
    }
    EXPECT_TRUE(std::all_of(pic.State().eeprom.begin(), pic.State().eeprom.end(),
                            [](uint8_t b) { return b == 0xEE; }));
    EXPECT_TRUE(monitor.Rows().empty());
}

} // namespace
