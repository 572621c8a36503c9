// Tests of the board's SD card storage end to end: blocks written through the SPI port, the
// commit questions before a reset and before quitting with their three answers, commits that
// fail (reported, writes kept), and the window titles of the serial transfer.
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using A = THostDialogs::Answer;

// The title of the question box about uncommitted SD writes. Joined with "question | ", it forms
// kQuestion, the string that Boxes() yields for that box.
const char* const kCommitTitle = "Unwritten SD Card Changes";
// The title of the error box shown when a commit fails. Joined with "error | ", it forms kError.
const char* const kFailedTitle = "SD Card Write Error";

// Fills size bytes with values from 1 to 255, never 0. The seed shifts the sequence, so the card
// image (seed 1) and the written block (seed 42) differ. For seed 1, byte 0 is 2 and byte 1 is 7.
std::string Pattern(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(1 + (i * 5 + seed) % 255);
    return bytes;
}

// The disk, except that no file can be replaced: a disk that refuses writes whoever runs the
// test (a read-only folder does not stop root).
struct TRefusingDisk : TFileAccess {
    // Reads go to the real disk, so the image still loads at boot as usual. Only replacing a file
    // is refused.
    bool ReadFile(const fs::path& path, std::vector<uint8_t>& bytes, std::string& reason) override {
        return DiskFiles().ReadFile(path, bytes, reason);
    }
    // Every replace fails with this reason. The commit carries it into its error box, which
    // CommitOntoADiskThatRefusesWritesIsReported checks.
    bool ReplaceFile(const fs::path&, const uint8_t*, size_t, std::string& reason) override {
        reason = "Read-only file system";
        return false;
    }
    bool CreateFolder(const fs::path& path, std::string& reason) override {
        return DiskFiles().CreateFolder(path, reason);
    }
    fs::path FollowLink(const fs::path& path) override { return DiskFiles().FollowLink(path); }
};

// A board over its own folder with a 64 KiB card image at imagePath, driven through its ports.
class BoardStorageTest : public ::testing::Test {
protected:
    // Writes a 512-byte zeroed ROM, the 64 KiB image and a config.txt that names both, followed by
    // the test's switches. Then it builds the emulator, whose construction runs the first cold
    // reset from that folder. files stays null unless a test passes its own file access.
    void Boot(const std::string& switches, const std::string& imagePath = "card.img",
              TFileAccess* files = nullptr) {
        dir.Write("rom.bin", std::string(512, '\0'));
        // Creates the image's parent folders, so that a path such as "disk/card.img" can be
        // written. For "card.img" the parent is the work folder itself.
        fs::create_directories((dir.path / imagePath).parent_path());
        dir.Write(imagePath, Pattern(65536, 1));
        dir.Write("config.txt", "bootrom rom.bin\nsdcard 0 " + imagePath + "\n" + switches);
        TEmulatorHost host;
        host.dialogs = &dialogs;
        host.mainWindow = &window;
        host.workDir = dir.path;
        host.files = files;
        emulator = std::make_unique<TEmulator>(host);
        board = &emulator->GetBoard();
        // A clean boot shows no box, so any box recorded later comes from the commit under test.
        ASSERT_TRUE(dialogs.boxes.empty());
    }

    // Sends each value as one byte to port 0x0A, the port through which these tests reach the
    // card.
    void Spi(std::initializer_list<int> bytes) {
        for (int b : bytes)
            board->OutPort(0x0A, static_cast<uint8_t>(b));
    }
    void Command(uint8_t index, uint32_t argument) {
        // The frame is 0x40 ORed with the command index, then the argument's four bytes most
        // significant first, then 0x95. For Command(24, 0x200) that gives 0x58, 0x00, 0x00, 0x02,
        // 0x00, 0x95.
        Spi({0x40 | index, int(argument >> 24), int(argument >> 16 & 0xFF),
             int(argument >> 8 & 0xFF), int(argument & 0xFF), 0x95});
    }
    // Each read of port 0x0A yields the card's next byte, so count reads give count bytes in
    // order.
    Bytes ReadSpi(size_t count) {
        Bytes bytes;
        for (size_t i = 0; i < count; ++i)
            bytes.push_back(board->InPort(0x0A));
        return bytes;
    }
    // The firmware writes one block, and reads back the card's answers.
    void WriteBlock(uint32_t address, const std::string& data) {
        // Command 24 with the byte address of the block. The answers read at the end show whether
        // the card took it.
        Command(24, address);
        // A 0xFF byte and then 0xFE precede the 512 data bytes.
        Spi({0xFF, 0xFE});
        for (char c : data)
            board->OutPort(0x0A, static_cast<uint8_t>(c));
        // Two more 0xFF bytes follow the data before the answers are read.
        Spi({0xFF, 0xFF});
        // The card must answer with exactly these four bytes, or the helper stops here.
        ASSERT_EQ(ReadSpi(4), (Bytes{0xFF, 0x00, 0x04, 0xFF}));
    }
    std::string ReadBlock(uint32_t address) {
        // Command 17 with the byte address. The reply has two bytes before the block and two after
        // it, and the two unchecked reads discard them.
        Command(17, address);
        ReadSpi(2);
        Bytes block = ReadSpi(512);
        ReadSpi(2);
        return {block.begin(), block.end()};
    }
    // The image file with the test's block written in, or as it was at the start.
    std::string Expected(bool committed) const {
        // Rebuilds the start image with the same seed that Boot wrote. When committed is true, it
        // puts the test's block at 0x200, where every test writes it.
        std::string image = Pattern(65536, 1);
        if (committed) image.replace(0x200, 512, data);
        return image;
    }
    // Turns each recorded box into "kind | title", the form of kQuestion and kError, leaving out
    // the text. Tables can then list the boxes in the order they appeared.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> boxes;
        for (const TFakeDialogs::Box& box : dialogs.boxes)
            boxes.push_back(box.kind + " | " + box.title);
        return boxes;
    }

    TTempDir dir;
    TFakeDialogs dialogs;
    TFakeMainWindow window;
    std::unique_ptr<TEmulator> emulator;
    TVELKBoard* board = nullptr;
    // The 512-byte block that each test writes. Its seed differs from the image's, so the bytes at
    // 0x200 show whether the write reached the card or the file.
    const std::string data = Pattern(512, 42);
};

TEST_F(BoardStorageTest, PortsReachTheCard) {
    Boot("");
    // Command 0 with a zero argument. The card's reply is read as three bytes.
    Command(0, 0);
    EXPECT_EQ(ReadSpi(3), (Bytes{0xFF, 0x01, 0x00}));
    // Port 0x06 reads 0x0C at first and 0x04 after 0xF4 is written to it. The test pins only these
    // values.
    EXPECT_EQ(board->InPort(0x06), 0x0C);
    board->OutPort(0x06, 0xF4);
    EXPECT_EQ(board->InPort(0x06), 0x04);
    WriteBlock(0x200, data);
    EXPECT_EQ(ReadBlock(0x200), data);
    // The read and the write above must each have set their activity flag.
    EXPECT_TRUE(board->sdCard->TakeReadActivity());
    EXPECT_TRUE(board->sdCard->TakeWriteActivity());
    EXPECT_EQ(dir.Read("card.img"), Expected(false)); // only a commit writes the file
}

// ---- The commit questions ------------------------------------------------------------------

enum class Action { Reset, Quit };

// One row of the commit-question table: the config switches, the answer the fake dialogs give,
// whether a reset or a quit triggers the question, and the expected boxes and outcomes.
struct PromptCase {
    const char* name;
    const char* switches;
    A answer;
    Action action;
    std::vector<std::string> boxes;
    bool proceeds;      // the reset is done, or ConfirmQuit returns true
    bool fileCommitted; // the file holds the written block
    bool cardHoldsData; // the card (reloaded by a reset) shows the written block
};
// Prints the case name, so that gtest names a failing row instead of dumping its raw bytes.
void PrintTo(const PromptCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardStoragePromptTest : public BoardStorageTest,
                               public ::testing::WithParamInterface<PromptCase> {};

TEST_P(BoardStoragePromptTest, AnswerDecidesTheCommit) {
    const PromptCase& c = GetParam();
    Boot(c.switches);
    WriteBlock(0x200, data);
    // From here on, the fake dialogs return this answer to any question box.
    dialogs.answer = c.answer;
    // A marker byte in RAM. A cold reset clears RAM, so a zero here afterwards means the reset
    // went ahead, while 0x5A means it was cancelled.
    board->MainRam()[0x12345] = 0x5A;
    if (c.action == Action::Reset) {
        emulator->ColdReset();
        EXPECT_EQ(board->MainRam()[0x12345] == 0, c.proceeds);
    } else {
        EXPECT_EQ(emulator->ConfirmQuit(), c.proceeds);
    }
    EXPECT_EQ(Boxes(), c.boxes);
    // The file holds the block only when a commit happened. Uncommitted writes never reach it.
    EXPECT_EQ(dir.Read("card.img"), Expected(c.fileCommitted));
    // A reset reloads the card from its file, so after ResetNo the card shows the block's original
    // bytes. A quit or a cancelled reset leaves the card's memory as it was.
    EXPECT_EQ(ReadBlock(0x200), c.cardHoldsData ? data : Expected(false).substr(0x200, 512));
}

const std::string kQuestion = std::string("question | ") + kCommitTitle;

// Yes commits, No goes on without committing, and Cancel stops. With nowriteprompt the commit
// happens silently even though the answer is No. Without writeenable nothing is asked and nothing
// is committed.
INSTANTIATE_TEST_SUITE_P(
    BoardStorage, BoardStoragePromptTest,
    ::testing::Values(
        PromptCase{"QuitYes", "writeenable\n", A::Yes, Action::Quit, {kQuestion}, true, true, true},
        PromptCase{"QuitNo", "writeenable\n", A::No, Action::Quit, {kQuestion}, true, false, true},
        PromptCase{"QuitCancel",
                   "writeenable\n",
                   A::Cancel,
                   Action::Quit,
                   {kQuestion},
                   false,
                   false,
                   true},
        PromptCase{"QuitWithoutPrompt",
                   "writeenable\nnowriteprompt\n",
                   A::No,
                   Action::Quit,
                   {},
                   true,
                   true,
                   true},
        PromptCase{"QuitWithoutWriteEnable",
                   "nowriteprompt\n",
                   A::Yes,
                   Action::Quit,
                   {},
                   true,
                   false,
                   true},
        PromptCase{
            "ResetYes", "writeenable\n", A::Yes, Action::Reset, {kQuestion}, true, true, true},
        PromptCase{
            "ResetNo", "writeenable\n", A::No, Action::Reset, {kQuestion}, true, false, false},
        PromptCase{"ResetCancel",
                   "writeenable\n",
                   A::Cancel,
                   Action::Reset,
                   {kQuestion},
                   false,
                   false,
                   true},
        PromptCase{"ResetWithoutPrompt",
                   "writeenable\nnowriteprompt\n",
                   A::No,
                   Action::Reset,
                   {},
                   true,
                   true,
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Commits that fail ---------------------------------------------------------------------

struct FailCase {
    const char* name;
    const char* switches;
    A answer;
    Action action;
    std::vector<std::string> boxes;
    bool proceeds;
};
void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardStorageFailTest : public BoardStorageTest,
                             public ::testing::WithParamInterface<FailCase> {};

const std::string kError = std::string("error | ") + kFailedTitle;

// The image's folder is gone when the commit comes: the failure is shown, the writes stay in
// memory and uncommitted, and the reset or quit waits for the user's decision.
TEST_P(BoardStorageFailTest, FailureIsReportedAndTheWritesKept) {
    const FailCase& c = GetParam();
    // The image sits in its own folder, so that removing the folder makes the later commit fail.
    Boot(c.switches, "disk/card.img");
    WriteBlock(0x200, data);
    // Removes the folder together with the image file, leaving the commit no place to write.
    fs::remove_all(dir.path / "disk");
    dialogs.answer = c.answer;
    board->MainRam()[0x12345] = 0x5A;
    if (c.action == Action::Reset) {
        emulator->ColdReset();
        EXPECT_EQ(board->MainRam()[0x12345] == 0, c.proceeds);
    } else {
        EXPECT_EQ(emulator->ConfirmQuit(), c.proceeds);
    }
    EXPECT_EQ(Boxes(), c.boxes);
    for (const TFakeDialogs::Box& box : dialogs.boxes) {
        if (box.kind == "error") {
            // The error box text must name the image path as config.txt gives it.
            EXPECT_NE(box.text.find("disk/card.img"), std::string::npos) << box.text;
        }
    }
    // When the reset or quit was stopped, the card still holds the block in memory and still
    // counts it as uncommitted.
    if (!c.proceeds) {
        EXPECT_TRUE(board->sdCard->HasUncommittedWrites());
        EXPECT_EQ(ReadBlock(0x200), data);
    }
    // Neither the commit nor a reset may recreate the removed folder.
    EXPECT_FALSE(fs::exists(dir.path / "disk"));
}

// In QuitSilentThenYes the silent commit fails and the question follows. The answer Yes then tries
// again and fails again, hence two error boxes and no quit.
INSTANTIATE_TEST_SUITE_P(
    BoardStorage, BoardStorageFailTest,
    ::testing::Values(
        FailCase{"QuitAsked", "writeenable\n", A::Yes, Action::Quit, {kQuestion, kError}, false},
        FailCase{"ResetAsked", "writeenable\n", A::Yes, Action::Reset, {kQuestion, kError}, false},
        // A silent commit that fails turns into the question, so that No can still go on.
        FailCase{"QuitSilentThenNo",
                 "writeenable\nnowriteprompt\n",
                 A::No,
                 Action::Quit,
                 {kError, kQuestion},
                 true},
        FailCase{"QuitSilentThenYes",
                 "writeenable\nnowriteprompt\n",
                 A::Yes,
                 Action::Quit,
                 {kError, kQuestion, kError},
                 false},
        FailCase{"QuitSilentThenCancel",
                 "writeenable\nnowriteprompt\n",
                 A::Cancel,
                 Action::Quit,
                 {kError, kQuestion},
                 false},
        // The reset then goes on, and finds the image gone.
        FailCase{"ResetSilentThenNo",
                 "writeenable\nnowriteprompt\n",
                 A::No,
                 Action::Reset,
                 {kError, kQuestion, "warning | File Load Error"},
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusing disk makes the commit fail without any folder being removed. The quit stops, the
// refusal reason reaches the error box text, and the file keeps its start contents.
TEST_F(BoardStorageTest, CommitOntoADiskThatRefusesWritesIsReported) {
    TRefusingDisk disk;
    Boot("writeenable\n", "disk/card.img", &disk);
    WriteBlock(0x200, data);
    dialogs.answer = A::Yes;
    EXPECT_FALSE(emulator->ConfirmQuit());
    EXPECT_EQ(Boxes(), (std::vector<std::string>{kQuestion, kError}));
    EXPECT_NE(dialogs.boxes.back().text.find("Read-only file system"), std::string::npos);
    EXPECT_TRUE(board->sdCard->HasUncommittedWrites());
    EXPECT_EQ(dir.Read("disk/card.img"), Expected(false));
}

// Once the cause is gone, the next answer Yes commits.
TEST_F(BoardStorageTest, CommitSucceedsOnceTheFolderIsBack) {
    Boot("writeenable\n", "disk/card.img");
    WriteBlock(0x200, data);
    fs::remove_all(dir.path / "disk");
    dialogs.answer = A::Yes;
    EXPECT_FALSE(emulator->ConfirmQuit());
    // An empty folder is enough. The commit writes the whole image file, not just the changed
    // block, and the check below compares it with the full 64 KiB image.
    fs::create_directory(dir.path / "disk");
    EXPECT_TRUE(emulator->ConfirmQuit());
    // After a successful commit the card no longer reports uncommitted writes.
    EXPECT_FALSE(board->sdCard->HasUncommittedWrites());
    EXPECT_EQ(dir.Read("disk/card.img"), Expected(true));
}

// ---- Serial transfer titles ----------------------------------------------------------------

TEST_F(BoardStorageTest, TransferTitles) {
    Boot("");
    emulator->NotifyReceiving("GAME.VXB");
    // When the first argument is false, the second picks the message: true gives the receive
    // timeout title, false the send timeout title. When the first argument is true, the plain
    // title comes back whatever the second is.
    emulator->NotifyTransferEnded(false, true);
    emulator->NotifyTransferEnded(false, false);
    emulator->NotifyTransferEnded(true, true);
    emulator->NotifyTransferEnded(true, false);
    EXPECT_EQ(window.titles, (std::vector<std::string>{
                                 "VELK Z80 Board Emulator - Receiving RS232 File: GAME.VXB",
                                 "VELK Z80 Board Emulator - RS232 Receive timed out",
                                 "VELK Z80 Board Emulator - RS232 Send timed out",
                                 "VELK Z80 Board Emulator",
                                 "VELK Z80 Board Emulator",
                             }));
    // With no main window set, later notifications change no title, so the list stays at five
    // entries.
    emulator->SetMainWindow(nullptr);
    emulator->NotifyReceiving("X");
    emulator->NotifyTransferEnded(false, true);
    EXPECT_EQ(window.titles.size(), 5u);
}

} // namespace
