// Tests of the board's start-up configuration: "config.txt" as ColdReset reads it, the message
// boxes of its failures, the SD commit questions at reset and quit, the memory dumps written by
// Shutdown, and HexToInt.
#include "base/Utils.h"
#include "board/Velkboard.h"
#include "tests/base/EditState.h"
#include "tests/board/FakeHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bytes 1..255, never 0, so that a loaded byte can be told from a cleared one.
std::string Pattern(size_t size, unsigned seed) {
    // With step 7, seed 1 gives 2, 9, 16 and so on. The modulus and the added 1 keep every value
    // between 1 and 255.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(1 + (i * 7 + seed) % 255);
    return bytes;
}

// Joins kind, title and text with " | ", the same form that Box builds. Recorded boxes can then be
// compared directly with the constants below.
std::string Describe(const TFakeDialogs::Box& box) {
    return box.kind + " | " + box.title + " | " + box.text;
}

std::string Box(const std::string& kind, const std::string& title, const std::string& text) {
    return kind + " | " + title + " | " + text;
}

// The fatal box shown when config.txt cannot be read. ConfigMissing and ConfigIsAFolder both
// expect it.
const std::string kNoConfig =
    Box("error", "Fatal Configuration Error", "Configuration file not found");
const std::string kNoBootRom = Box("error", "Fatal File Load Error", "Boot ROM file not found");
// A missing EEPROM file or SD image is only a warning, and parsing goes on after it, unlike a boot
// ROM failure.
const std::string kNoEeprom = Box("warning", "File Load Error", "EEPROM file not found, skipping");
const std::string kNoSdImage =
    Box("warning", "File Load Error", "SDCARD image not found, skipping");

const char* const kCommitTitle = "Unwritten SD Card Changes";
// The question text shown before a reset, where '\r' separates the lines. The quit text below
// differs only in the action it names.
const char* const kCommitBeforeReset =
    "There are writes to the SD Card which have not\ryet been committed to disk. Should these "
    "be\rwritten before a reset is performed?\r(NOTE: If you select NO, uncommitted writes\rwill "
    "be discarded!!)";
const char* const kCommitBeforeQuit =
    "There are writes to the SD Card which have not\ryet been committed to disk. Should these "
    "be\rwritten before quitting?\r(NOTE: If you select NO, uncommitted writes\rwill be "
    "discarded!!)";

// A board over its own folder. Boot() builds it with the "config.txt" written so far, which
// runs the first cold reset.
class ConfigTest : public ::testing::Test {
protected:
    // Replaces config.txt. The board reads it at each cold reset, so writing it between resets
    // changes what the next reset loads.
    void Config(const std::string& text) const { dir.Write("config.txt", text); }

    // Builds the emulator over the test's folder with the fake dialogs and main window.
    // Construction runs the first cold reset, so every box that reset raises is already recorded
    // on return.
    TVELKBoard& Boot() {
        TEmulatorHost host;
        host.dialogs = &dialogs;
        host.mainWindow = &window;
        host.workDir = dir.path;
        emulator = std::make_unique<TEmulator>(host);
        board = &emulator->GetBoard();
        return *board;
    }

    std::vector<std::string> Boxes() const {
        std::vector<std::string> boxes;
        for (const TFakeDialogs::Box& box : dialogs.boxes)
            boxes.push_back(Describe(box));
        return boxes;
    }

    // Copies the board's 512-byte ROM array into a string for comparison.
    std::string Rom() const { return {board->State().rom.begin(), board->State().rom.end()}; }

    // A relative path of exactly length characters (a folder of 200 characters, then the file
    // name); the folder is created, the file is not.
    std::string LongPath(size_t length) const {
        // For length 260 the file name has 59 characters, which gives kPath260. For length 259 it
        // has 58.
        const std::string folder(200, 'f');
        fs::create_directories(dir.path / folder);
        return folder + "/" + std::string(length - folder.size() - 1, 'n');
    }

    TTempDir dir;
    TFakeDialogs dialogs;
    TFakeMainWindow window;
    std::unique_ptr<TEmulator> emulator;
    TVELKBoard* board = nullptr;
};

// ---- The first cold reset ------------------------------------------------------------------

TEST_F(ConfigTest, ConstructionWithoutConfigFileIsFatal) {
    // No config.txt was written, so the first reset fails fatally.
    Boot();
    EXPECT_EQ(Boxes(), std::vector<std::string>{kNoConfig});
    EXPECT_TRUE(dialogs.terminateRequested);
}

TEST_F(ConfigTest, BootRomAloneBootsWithoutImagesOrWrites) {
    dir.Write("rom.bin", Pattern(512, 1));
    Config("bootrom rom.bin\n");
    Boot();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(dialogs.terminateRequested);
    EXPECT_EQ(Rom(), Pattern(512, 1));
    // After boot the CPU reads address 0 from the ROM.
    EXPECT_EQ(board->ReadMem(0x0000), static_cast<uint8_t>(Pattern(512, 1)[0]));
    // With no switches and no sdcard line, both SD switches are off, no image path is kept and the
    // card has no image.
    EXPECT_FALSE(board->Images().sdWriteEnable);
    EXPECT_FALSE(board->Images().sdNoWritePrompt);
    EXPECT_EQ(board->Images().sdImagePath, "");
    EXPECT_FALSE(board->sdCard->State().hasImage);
}

// ---- Failures of a later cold reset --------------------------------------------------------

struct FailureCase {
    // One failure row: the config text written before the second reset, the folders to create, the
    // boxes expected in order, and whether the failure is fatal.
    const char* name;
    std::optional<std::string> config; // nullopt: no "config.txt" at all
    std::vector<std::string> folders;  // folders created in the work folder
    std::vector<std::string> boxes;
    bool fatal;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigFailureTest : public ConfigTest, public ::testing::WithParamInterface<FailureCase> {};

// Each failure of the table shows its box. A fatal one asks to terminate and ends the reset after
// clearing the memories: no device or CPU reset, no status bar redraw. The others go on.
TEST_P(ConfigFailureTest, ShowsItsBoxAndStopsOnlyWhenFatal) {
    const FailureCase& c = GetParam();
    // A first boot from a good config, so that the second reset is checked against a running
    // board.
    dir.Write("rom.bin", Pattern(512, 2));
    Config("bootrom rom.bin\n");
    Boot();
    ASSERT_TRUE(dialogs.boxes.empty());
    // Marker values. Any reset, fatal or not, must clear the RAM byte. PC and the redraw count
    // show whether the reset got past clearing the memories.
    board->MainRam()[0x12345] = 0x5A;
    board->Regs.PC = 0x1234;
    window.statusRedraws = 0;

    // With nullopt, config.txt is removed. ConfigIsAFolder then creates a folder of that name in
    // its place.
    if (c.config)
        Config(*c.config);
    else
        fs::remove(dir.path / "config.txt");
    for (const std::string& folder : c.folders)
        fs::create_directories(dir.path / folder);
    emulator->ColdReset();

    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(dialogs.terminateRequested, c.fatal);
    EXPECT_EQ(board->MainRam()[0x12345], 0);
    if (c.fatal) {
        // The fatal path clears the ROM too, so the earlier ROM is gone even though the reset
        // stops.
        EXPECT_EQ(Rom(), std::string(512, '\0'));
        EXPECT_EQ(board->Regs.PC, 0x1234u);
        EXPECT_EQ(window.statusRedraws, 0);
    } else {
        EXPECT_EQ(Rom(), Pattern(512, 2));
        // A reset that goes on restarts the CPU at 0 and redraws the status bar once.
        EXPECT_EQ(board->Regs.PC, 0u);
        EXPECT_EQ(window.statusRedraws, 1);
    }
}

// Paths longer than 259 characters read as empty, which is a file that is not found.
const std::string kPath260 = std::string(200, 'f') + "/" + std::string(59, 'n');

// In BootRomWithoutPath only a space follows the key, so the path is empty and the file is not
// found. In WarningsInFileOrder each missing file warns in the order of its line, before and after
// the bootrom line. In BootRomFailureStopsParsing the sdcard line after the failing bootrom line
// raises no box.
INSTANTIATE_TEST_SUITE_P(
    Config, ConfigFailureTest,
    ::testing::Values(
        FailureCase{"ConfigMissing", std::nullopt, {}, {kNoConfig}, true},
        FailureCase{"ConfigIsAFolder", std::nullopt, {"config.txt"}, {kNoConfig}, true},
        FailureCase{"BootRomMissing", "bootrom missing.bin\n", {}, {kNoBootRom}, true},
        FailureCase{"BootRomIsAFolder", "bootrom romdir\n", {"romdir"}, {kNoBootRom}, true},
        FailureCase{"BootRomWithoutPath", "bootrom \n", {}, {kNoBootRom}, true},
        FailureCase{"BootRomPathTooLong", "bootrom " + kPath260 + "\n", {}, {kNoBootRom}, true},
        FailureCase{
            "EepromMissing", "bootrom rom.bin\neeprom 0 missing.bin\n", {}, {kNoEeprom}, false},
        FailureCase{
            "EepromIsAFolder", "bootrom rom.bin\neeprom 0 eedir\n", {"eedir"}, {kNoEeprom}, false},
        FailureCase{
            "SdImageMissing", "bootrom rom.bin\nsdcard 0 missing.img\n", {}, {kNoSdImage}, false},
        FailureCase{"WarningsInFileOrder",
                    "sdcard 0 a.img\neeprom 0 b.bin\nbootrom rom.bin\nsdcard 0 c.img\n",
                    {},
                    {kNoSdImage, kNoEeprom, kNoSdImage},
                    false},
        FailureCase{"BootRomFailureStopsParsing",
                    "eeprom 0 a.bin\nbootrom missing.bin\nsdcard 0 c.img\n",
                    {},
                    {kNoEeprom, kNoBootRom},
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// The too-long path of the table really names a file: only the length limit hides it.
TEST_F(ConfigTest, TooLongBootRomPathNamesAnExistingFile) {
    // LongPath(260) builds the same string as kPath260 and creates its folder, so the file can be
    // written and really exists.
    const std::string path = LongPath(260);
    ASSERT_EQ(path, kPath260);
    dir.Write(path, Pattern(512, 3));
    Config("bootrom " + path + "\n");
    Boot();
    EXPECT_EQ(Boxes(), std::vector<std::string>{kNoBootRom});
}

// ---- Parsing -------------------------------------------------------------------------------

struct ParseCase {
    const char* name;
    std::string config;
    // True means the ROM holds rom.bin. False means it is 512 zeros.
    bool romLoaded; // rom.bin (else the ROM stays cleared)
    bool writeEnable;
    bool noWritePrompt;
    std::vector<std::string> boxes;
};
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigParseTest : public ConfigTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ConfigParseTest, ActsOnEachKeyToken) {
    const ParseCase& c = GetParam();
    // other.bin has a different seed, so RepeatedKeysActAgain can tell which bootrom line was
    // acted on last.
    dir.Write("rom.bin", Pattern(512, 4));
    dir.Write("other.bin", Pattern(512, 5));
    Config(c.config);
    Boot();
    EXPECT_EQ(Rom(), c.romLoaded ? Pattern(512, 4) : std::string(512, '\0'));
    EXPECT_EQ(board->Images().sdWriteEnable, c.writeEnable);
    EXPECT_EQ(board->Images().sdNoWritePrompt, c.noWritePrompt);
    EXPECT_EQ(Boxes(), c.boxes);
    // No row may end in a fatal failure. A ROM that stays cleared here comes from a bootrom key
    // that was never acted on, not from a missing file.
    EXPECT_FALSE(dialogs.terminateRequested);
}

// A key acts only when whitespace follows it: "writeenable" at the very end of the file is
// ignored, while a trailing space or line break makes it act. Keys match in any case. Tokens split
// on any whitespace, so line breaks carry no meaning and comment markers are just more tokens. In
// CommentNamingAKeyActs, "eeprom" inside the comment is taken as a key with the following tokens
// as its arguments, which names a file that is not found.
INSTANTIATE_TEST_SUITE_P(
    Config, ConfigParseTest,
    ::testing::Values(
        ParseCase{"LowerCaseKeys", "bootrom rom.bin\n", true, false, false, {}},
        ParseCase{
            "KeysInAnyCase", "BootROM rom.bin\nWriteEnable\nNOWRITEPROMPT\n", true, true, true, {}},
        ParseCase{"LastKeyWithoutLineBreakIsIgnored",
                  "bootrom rom.bin\nwriteenable",
                  true,
                  false,
                  false,
                  {}},
        ParseCase{
            "LastKeyWithLineBreakActs", "bootrom rom.bin\nwriteenable\n", true, true, false, {}},
        ParseCase{
            "LastKeyFollowedBySpaceActs", "bootrom rom.bin\nnowriteprompt ", true, false, true, {}},
        ParseCase{
            "BootRomKeyEndingTheFileIsIgnored", "writeenable\nbootrom", false, true, false, {}},
        ParseCase{"AnyWhiteSpaceSeparates",
                  "\r\n\n\t bootrom\t\trom.bin\r\n\r\n  writeenable  \r\n\fnowriteprompt\v\n",
                  true,
                  true,
                  true,
                  {}},
        ParseCase{"LineBreaksCarryNoMeaning",
                  "bootrom\nrom.bin writeenable nowriteprompt\n",
                  true,
                  true,
                  true,
                  {}},
        ParseCase{"UnknownTokensAreSkipped",
                  "foo bar\nbootrom rom.bin\nwrite enable\n",
                  true,
                  false,
                  false,
                  {}},
        ParseCase{"CommentLinesAreHarmless",
                  "# boot from the file below\nbootrom rom.bin\n; SD writes stay off\n",
                  true,
                  false,
                  false,
                  {}},
        ParseCase{"CommentNamingAKeyActs",
                  "; the eeprom comes next\nbootrom rom.bin\n",
                  true,
                  false,
                  false,
                  {kNoEeprom}},
        ParseCase{"RepeatedKeysActAgain",
                  "bootrom other.bin\nbootrom rom.bin\nwriteenable\n",
                  true,
                  true,
                  false,
                  {}},
        // A key token over 99 characters is one unknown token; its tail is not read as a key.
        ParseCase{"KeyTooLongIsUnknown",
                  std::string(99, 'x') + "writeenable\nbootrom rom.bin\n",
                  true,
                  false,
                  false,
                  {}},
        // The same holds for the rest of a path token over 259 characters.
        ParseCase{"PathTooLongIsNotSplit",
                  "bootrom rom.bin\nsdcard 0 " + std::string(259, 'p') + "writeenable\n",
                  true,
                  false,
                  false,
                  {kNoSdImage}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The boot ROM --------------------------------------------------------------------------

enum class PathStyle { Relative, Absolute, Longest };

struct RomCase {
    const char* name;
    size_t fileSize;
    PathStyle style;
};
void PrintTo(const RomCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigRomTest : public ConfigTest, public ::testing::WithParamInterface<RomCase> {};

// The ROM holds the file's first 512 bytes at most; the rest reads as 0, in the array and
// through the CPU's view of 0x0000-0x01FF.
TEST_P(ConfigRomTest, LoadsUpTo512Bytes) {
    const RomCase& c = GetParam();
    TTempDir elsewhere;
    // Each case sizes the file differently. The seed differs from rom.bin's other uses so that
    // stray bytes would show.
    const std::string file = Pattern(c.fileSize, 6);
    std::string path = "rom.bin";
    // For Absolute, the ROM lives in a second temporary folder and config.txt names it by its full
    // path.
    if (c.style == PathStyle::Absolute) {
        elsewhere.Write("rom.bin", file);
        path = (elsewhere.path / "rom.bin").string();
    } else {
        // For Longest, the path is 259 characters, one below the length that reads as empty.
        if (c.style == PathStyle::Longest) path = LongPath(259);
        dir.Write(path, file);
    }
    Config("bootrom " + path + "\n");
    Boot();
    ASSERT_TRUE(dialogs.boxes.empty());
    // The expected ROM is the file's first 512 bytes padded with zeros. Empty gives 512 zeros, and
    // Long (600 bytes) drops its last 88.
    std::string expected = file.substr(0, 512);
    expected.resize(512, '\0');
    EXPECT_EQ(Rom(), expected);
    std::string seen;
    // Reads the same bytes through the CPU's address space, where 0x0000-0x01FF shows the ROM.
    for (uint16_t address = 0; address < 512; ++address)
        seen += static_cast<char>(board->ReadMem(address));
    EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(Config, ConfigRomTest,
                         ::testing::Values(RomCase{"Empty", 0, PathStyle::Relative},
                                           RomCase{"Short", 100, PathStyle::Relative},
                                           RomCase{"Exact", 512, PathStyle::Relative},
                                           RomCase{"Long", 600, PathStyle::Relative},
                                           RomCase{"AbsolutePath", 512, PathStyle::Absolute},
                                           RomCase{"PathOf259", 512, PathStyle::Longest}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each cold reset reads "config.txt" again: a shorter ROM leaves no trace of the longer one,
// and the switches follow the file.
TEST_F(ConfigTest, SecondResetRereadsEditedConfig) {
    // a.bin fills the ROM. b.bin is only 100 bytes, so after it the last 412 ROM bytes must read
    // 0.
    dir.Write("a.bin", Pattern(512, 7));
    dir.Write("b.bin", Pattern(100, 8));
    Config("bootrom a.bin\nwriteenable\nnowriteprompt\n");
    Boot();
    ASSERT_TRUE(board->Images().sdWriteEnable);
    ASSERT_TRUE(board->Images().sdNoWritePrompt);

    // The switches are not carried over from the previous config. A file without them turns both
    // off.
    Config("bootrom b.bin\n");
    emulator->ColdReset();
    std::string expected = Pattern(100, 8);
    expected.resize(512, '\0');
    EXPECT_EQ(Rom(), expected);
    EXPECT_FALSE(board->Images().sdWriteEnable);
    EXPECT_FALSE(board->Images().sdNoWritePrompt);

    // writeenable before the bootrom line acts the same as after it.
    Config("writeenable\nbootrom a.bin\n");
    emulator->ColdReset();
    EXPECT_EQ(Rom(), Pattern(512, 7));
    EXPECT_TRUE(board->Images().sdWriteEnable);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The reset clears the RAM, restarts the CPU, puts the board registers back to their start
// values and redraws the status bar; the run state stays as it was.
TEST_F(ConfigTest, ColdResetRestartsTheBoard) {
    dir.Write("rom.bin", Pattern(512, 9));
    Config("bootrom rom.bin\n");
    Boot();
    // Marks RAM at both ends, moves PC and SP, and sets the board registers, pending interrupts
    // and audio accumulator away from their start values, so the reset must put each one back.
    board->MainRam()[0] = 1;
    board->MainRam()[0x7FFFF] = 2;
    board->Regs.PC = 0x4321;
    board->Regs.SP = 0x1000;
    EditState(*board, [&](TBoardState& s) {
        s.sys_mem_select = 0x55;
        s.sys_alt_write_page = 0x66;
        s.sys_low_page = 7;
        s.sys_irq_enable = 0x8F;
        s.sys_vram_location = 0xE000;
        s.nmiPending = true;
        s.irqPending = true;
        s.audioCycleAcc = 1234;
        // The run state is set to stopped, and the reset must leave it so.
        s.currentState = s.requestedState = RunStopped;
    });
    window.statusRedraws = 0;

    emulator->ColdReset();
    // Every byte of the main RAM must be 0 after the reset.
    EXPECT_EQ(std::count(board->MainRam(), board->MainRam() + TVELKBoard::kRamSize, 0),
              static_cast<std::ptrdiff_t>(TVELKBoard::kRamSize));
    EXPECT_EQ(board->Regs.PC, 0u);
    // The test pins 0xF000 for SP and 0x2000 for the VRAM location after a reset.
    EXPECT_EQ(board->Regs.SP, 0xF000u);
    EXPECT_EQ(board->State().sys_mem_select, 0);
    EXPECT_EQ(board->State().sys_alt_write_page, 0);
    EXPECT_EQ(board->State().sys_low_page, 0);
    EXPECT_EQ(board->State().sys_irq_enable, 0);
    EXPECT_EQ(board->State().sys_vram_location, 0x2000);
    EXPECT_FALSE(board->State().nmiPending);
    EXPECT_FALSE(board->State().irqPending);
    EXPECT_EQ(board->State().audioCycleAcc, 0u);
    EXPECT_EQ(board->State().currentState, RunStopped);
    EXPECT_EQ(board->State().requestedState, RunStopped);
    EXPECT_EQ(window.statusRedraws, 1);
    // The paging is back at its start: 0x8000 shows physical 0x08000.
    board->MainRam()[0x08000] = 0x77;
    EXPECT_EQ(board->ReadMem(0x8000), 0x77);
}

// ---- EEPROM images -------------------------------------------------------------------------

struct EepromCase {
    const char* name;
    // The hex text of the eeprom line, exactly as written into config.txt.
    std::string offset;
    size_t fileSize;
    int64_t start;         // where the file lands, -1 when nothing is written
    size_t loaded;         // bytes of the file written
    const char* box;       // "" none, "offset" the offset warning, "fit" the does-not-fit warning
    const char* loggedCut; // "" or the byte count that the PIC logs as cut off
};
void PrintTo(const EepromCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigEepromTest : public ConfigTest, public ::testing::WithParamInterface<EepromCase> {
protected:
    // Enables PIC diagnostics before Boot runs, so the monitor records the PIC's rows from every
    // reset in the test.
    ConfigEepromTest() { scoped.monitor.SetCategoryEnabled(DiagPIC, true); }
    TScopedMonitor scoped;
};

// The board is booted without an EEPROM line first, so that the EEPROM's contents before the
// load are known; then only the range that the file covers may change.
TEST_P(ConfigEepromTest, LoadsTheFileAtItsOffset) {
    const EepromCase& c = GetParam();
    dir.Write("rom.bin", Pattern(512, 10));
    Config("bootrom rom.bin\n");
    Boot();
    // A snapshot taken after a boot without an eeprom line. The load may change only the range the
    // file covers.
    const std::vector<uint8_t> before = board->pic->State().eeprom;
    const std::string file = Pattern(c.fileSize, 11);
    dir.Write("image.bin", file);
    Config("bootrom rom.bin\neeprom " + c.offset + " image.bin\n");
    emulator->ColdReset();

    std::vector<uint8_t> expected = before;
    // Copies only loaded bytes starting at start. With start -1 the expected EEPROM stays equal to
    // the snapshot.
    if (c.start >= 0) std::copy_n(file.begin(), c.loaded, expected.begin() + c.start);
    EXPECT_TRUE(board->pic->State().eeprom == expected)
        << "the EEPROM differs from the expected load";

    const std::string box = c.box;
    if (box.empty()) {
        EXPECT_TRUE(dialogs.boxes.empty());
    } else {
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].kind, "warning");
        EXPECT_EQ(dialogs.boxes[0].title, "File Load Error");
        const std::string& text = dialogs.boxes[0].text;
        if (box == "offset") {
            // rfind with position 0 can match only at the start, so the text must begin with
            // "EEPROM offset".
            EXPECT_EQ(text.rfind("EEPROM offset", 0), 0u) << text;
        } else {
            // The does-not-fit warning must mention the number of bytes loaded, surrounded by
            // spaces. For RunsPastTheEnd that is " 4 ".
            EXPECT_NE(text.find(" " + std::to_string(c.loaded) + " "), std::string::npos) << text;
        }
    }
    // A PIC diagnostic row must mention the number of bytes cut. For RunsPastTheEnd that is "12".
    if (*c.loggedCut) {
        const auto& rows = scoped.monitor.Rows();
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const TDiagRow& row) {
            return row.category == DiagPIC && row.text.find(c.loggedCut) != std::string::npos;
        })) << "no PIC message tells what was cut";
    }
    EXPECT_FALSE(dialogs.terminateRequested);
}

// The EEPROM ends at 0x80000: an offset of 80000 or more is refused, and a 16-byte file at 7FFFC
// keeps 4 bytes and cuts 12. The offset is bare hex in either case, while "0x" and "-" make it
// invalid. 99 digits are accepted (97 zeros and then "10" give 0x10), but 100 are refused.
INSTANTIATE_TEST_SUITE_P(
    Config, ConfigEepromTest,
    ::testing::Values(
        EepromCase{"AtZero", "0", 64, 0, 64, "", ""},
        EepromCase{"AtHexOffset", "10000", 64, 0x10000, 64, "", ""},
        EepromCase{"LowerCaseHex", "7ffc0", 64, 0x7FFC0, 64, "", ""},
        EepromCase{"UpperCaseHex", "7FFC0", 64, 0x7FFC0, 64, "", ""},
        EepromCase{"HexOf99Digits", std::string(97, '0') + "10", 64, 0x10, 64, "", ""},
        EepromCase{"RunsPastTheEnd", "7FFFC", 16, 0x7FFFC, 4, "fit", "12"},
        EepromCase{"PrefixedHex", "0x10000", 64, -1, 0, "offset", ""},
        EepromCase{"NegativeHex", "-1", 64, -1, 0, "offset", ""},
        EepromCase{"OffsetAtTheEnd", "80000", 64, -1, 0, "offset", ""},
        EepromCase{"OffsetFarOut", "100000", 64, -1, 0, "offset", ""},
        EepromCase{"HexTooLong", std::string(98, '0') + "10", 64, -1, 0, "offset", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Several lines each load their range; a reset never clears the EEPROM, so a later reset without
// the lines keeps what they loaded.
TEST_F(ConfigTest, EepromLoadsAccumulateAndSurviveResets) {
    dir.Write("rom.bin", Pattern(512, 12));
    dir.Write("a.bin", Pattern(16, 13));
    dir.Write("b.bin", Pattern(8, 14));
    // a.bin at 0x100 covers 0x100-0x10F. b.bin at 0x104 then overwrites 0x104-0x10B. a.bin again
    // at 0x7FFF0 fills the last 16 bytes.
    Config("bootrom rom.bin\neeprom 100 a.bin\neeprom 104 b.bin\neeprom 7fff0 a.bin\n");
    Boot();
    // The second reset has no eeprom lines, yet the EEPROM must still hold what the first reset
    // loaded.
    Config("bootrom rom.bin\n");
    emulator->ColdReset();
    const auto& eeprom = board->pic->State().eeprom;
    const std::string a = Pattern(16, 13);
    const std::string b = Pattern(8, 14);
    std::string expected = a;
    // Bytes 4 to 11 of a are replaced by b, matching b's offset 0x104 within the range that starts
    // at 0x100.
    expected.replace(4, 8, b);
    EXPECT_EQ(std::string(eeprom.begin() + 0x100, eeprom.begin() + 0x110), expected);
    EXPECT_EQ(std::string(eeprom.begin() + 0x7FFF0, eeprom.end()), a);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// ---- SD card images ------------------------------------------------------------------------

// The number before the path is read and not used.
TEST_F(ConfigTest, SdImageIsLoadedAndItsPathKept) {
    dir.Write("rom.bin", Pattern(512, 15));
    dir.Write("card.img", Pattern(2048, 16));
    // "notanumber" as the first argument raises no box.
    Config("bootrom rom.bin\nsdcard notanumber card.img\n");
    Boot();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(board->Images().sdImagePath, "card.img");
    const std::string expected = Pattern(2048, 16);
    EXPECT_TRUE(board->sdCard->State().image ==
                std::vector<uint8_t>(expected.begin(), expected.end()));
}

// A missing image warns, and the path is kept all the same; the card keeps the image it held.
TEST_F(ConfigTest, MissingSdImageKeepsPathAndOldImage) {
    dir.Write("rom.bin", Pattern(512, 17));
    dir.Write("card.img", Pattern(1024, 18));
    Config("bootrom rom.bin\nsdcard 0 card.img\n");
    Boot();
    // The second reset names a missing image.
    Config("bootrom rom.bin\nsdcard 0 gone.img\n");
    emulator->ColdReset();
    EXPECT_EQ(Boxes(), std::vector<std::string>{kNoSdImage});
    EXPECT_EQ(board->Images().sdImagePath, "gone.img");
    const std::string expected = Pattern(1024, 18);
    EXPECT_TRUE(board->sdCard->State().image ==
                std::vector<uint8_t>(expected.begin(), expected.end()));
}

// ---- SD commit questions -------------------------------------------------------------------

enum class Action { Reset, Quit };

struct CommitCase {
    const char* name;
    const char* switches;
    bool dirty; // the card holds a write that is not in its file
    THostDialogs::Answer answer;
    Action action;
    // Whether the question box is expected. When false, no box at all may appear.
    bool asks;
    bool proceeds;  // the reset is done, or ConfirmQuit returns true
    bool committed; // the image file now holds the write
};
void PrintTo(const CommitCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigCommitTest : public ConfigTest, public ::testing::WithParamInterface<CommitCase> {};

// The card's image is changed in memory; the image file shows whether the board committed it.
// A reset reloads the image from the file, so uncommitted writes are gone after it.
TEST_P(ConfigCommitTest, AsksOnlyAboutUncommittedWrites) {
    const CommitCase& c = GetParam();
    const std::string original = Pattern(2048, 25);
    dir.Write("rom.bin", Pattern(512, 19));
    dir.Write("card.img", original);
    Config(std::string("bootrom rom.bin\nsdcard 0 card.img\n") + c.switches);
    Boot();
    ASSERT_EQ(board->sdCard->State().image.size(), original.size());
    std::string written = original;
    // Marks the card dirty directly in its state, writing 'W' at 0x200 of the image instead of
    // going through SPI writes.
    if (c.dirty) {
        written[0x200] = 'W';
        EditState(*board->sdCard, [](TVELKSDCard::TState& s) {
            s.image[0x200] = 'W';
            s.dirty = true;
        });
    }
    // Markers that a reset must clear. Both the RAM byte and PC must be 0 for the reset to count
    // as done.
    board->MainRam()[0x23456] = 0xA5;
    board->Regs.PC = 0x0100;
    dialogs.answer = c.answer;

    // The reset text is the default, and the quit branch switches to the quit text.
    const char* text = kCommitBeforeReset;
    if (c.action == Action::Reset) {
        emulator->ColdReset();
        const bool reset = board->MainRam()[0x23456] == 0 && board->Regs.PC == 0;
        EXPECT_EQ(reset, c.proceeds);
        // The card holds the written image when the write was committed or the reset was
        // cancelled. Otherwise the reset reloaded the original file. For ResetNo, proceeds is true
        // and committed is false, so the card holds the original.
        const std::string& held = c.committed || !c.proceeds ? written : original;
        EXPECT_TRUE(board->sdCard->State().image == std::vector<uint8_t>(held.begin(), held.end()))
            << "the card does not hold the expected image after the reset";
        // A cancelled reset leaves the ROM and the uncommitted writes in place.
        if (!c.proceeds) {
            EXPECT_EQ(Rom(), Pattern(512, 19));
            EXPECT_TRUE(board->sdCard->HasUncommittedWrites());
        }
    } else {
        text = kCommitBeforeQuit;
        EXPECT_EQ(emulator->ConfirmQuit(), c.proceeds);
        // A quit never reloads the card. After QuitNo, or without writeenable, the write stays
        // uncommitted in memory.
        EXPECT_EQ(board->sdCard->HasUncommittedWrites(), c.dirty && !c.committed);
    }
    EXPECT_TRUE(dir.Read("card.img") == (c.committed ? written : original))
        << (c.committed ? "the write was not committed" : "the image file was changed");
    if (c.asks) {
        EXPECT_EQ(Boxes(), std::vector<std::string>{Box("question", kCommitTitle, text)});
    } else {
        EXPECT_TRUE(dialogs.boxes.empty());
    }
}

using A = THostDialogs::Answer;
// With writeenable alone, Yes commits, No goes on without committing and Cancel stops. With
// writeenable and nowriteprompt, the write commits without a question and the Cancel answer is
// never used. nowriteprompt alone neither asks nor commits. A clean card is never asked about,
// whatever the answer.
INSTANTIATE_TEST_SUITE_P(
    Config, ConfigCommitTest,
    ::testing::Values(
        CommitCase{"ResetYes", "writeenable\n", true, A::Yes, Action::Reset, true, true, true},
        CommitCase{"ResetNo", "writeenable\n", true, A::No, Action::Reset, true, true, false},
        CommitCase{"ResetCancel", "writeenable\n", true, A::Cancel, Action::Reset, true, false,
                   false},
        CommitCase{"ResetNoWritePrompt", "writeenable\nnowriteprompt\n", true, A::Cancel,
                   Action::Reset, false, true, true},
        CommitCase{"ResetWithoutWriteEnable", "nowriteprompt\n", true, A::Yes, Action::Reset, false,
                   true, false},
        CommitCase{"ResetClean", "writeenable\n", false, A::Cancel, Action::Reset, false, true,
                   false},
        CommitCase{"QuitYes", "writeenable\n", true, A::Yes, Action::Quit, true, true, true},
        CommitCase{"QuitNo", "writeenable\n", true, A::No, Action::Quit, true, true, false},
        CommitCase{"QuitCancel", "writeenable\n", true, A::Cancel, Action::Quit, true, false,
                   false},
        CommitCase{"QuitNoWritePrompt", "nowriteprompt\nwriteenable\n", true, A::Cancel,
                   Action::Quit, false, true, true},
        CommitCase{"QuitWithoutWriteEnable", "", true, A::Yes, Action::Quit, false, true, false},
        CommitCase{"QuitNoWritePromptOnly", "nowriteprompt\n", true, A::Yes, Action::Quit, false,
                   true, false},
        CommitCase{"QuitClean", "writeenable\n", false, A::Cancel, Action::Quit, false, true,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Shutdown and the memory dumps ---------------------------------------------------------

struct Dump {
    const char* name;
    size_t size;
};
void PrintTo(const Dump& d, std::ostream* os) {
    *os << d.name;
}
// Each dump's file name and size in bytes: main and video RAM are 512 KiB each, sprite RAM is 128
// KiB and palette RAM is 1 KiB.
constexpr Dump kDumps[] = {
    {"main.ram", 524288}, {"video.ram", 524288}, {"sprite.ram", 131072}, {"palette.ram", 1024}};

class ConfigShutdownTest : public ConfigTest {
protected:
    // Every shutdown test starts from a booted board whose four memories hold known non-zero
    // bytes.
    void SetUp() override {
        dir.Write("rom.bin", Pattern(512, 20));
        Config("bootrom rom.bin\n");
        Boot();
        FillMemories();
    }
    void FillMemories() {
        const std::string ram = Pattern(TVELKBoard::kRamSize, 21);
        std::copy(ram.begin(), ram.end(), board->MainRam());
        // Takes a copy of the video state, fills its three memories, and hands the copy back
        // through RestoreState.
        TVideoState video = board->video->State();
        Fill(video.videoRam, 22);
        Fill(video.spriteRam, 23);
        Fill(video.paletteRam, 24);
        board->video->RestoreState(video);
    }
    static void Fill(std::vector<uint8_t>& memory, unsigned seed) {
        const std::string bytes = Pattern(memory.size(), seed);
        std::copy(bytes.begin(), bytes.end(), memory.begin());
    }
    // Reads the memory back from the board at check time, so the comparison uses what Shutdown had
    // to write.
    std::string Expected(const std::string& name) const {
        if (name == "main.ram") return {board->MainRam(), board->MainRam() + TVELKBoard::kRamSize};
        const TVideoState& video = board->video->State();
        const std::vector<uint8_t>& memory = name == "video.ram"    ? video.videoRam
                                             : name == "sprite.ram" ? video.spriteRam
                                                                    : video.paletteRam;
        return {memory.begin(), memory.end()};
    }
};

// Each dump is the raw memory, created or overwritten.
TEST_F(ConfigShutdownTest, WritesTheFourDumps) {
    // A 600000-byte file already named main.ram. The dump must leave it at exactly the RAM's size,
    // so none of these bytes remain.
    dir.Write("main.ram", std::string(600000, 'x'));
    EXPECT_TRUE(emulator->Shutdown());
    EXPECT_TRUE(dialogs.boxes.empty());
    for (const Dump& dump : kDumps) {
        SCOPED_TRACE(dump.name);
        const std::string bytes = dir.Read(dump.name);
        EXPECT_EQ(bytes.size(), dump.size);
        EXPECT_TRUE(bytes == Expected(dump.name));
    }
}

class ConfigDumpFailureTest : public ConfigShutdownTest,
                              public ::testing::WithParamInterface<Dump> {};

// A dump that cannot be written (a folder stands in its way) is reported; the others are still
// written.
TEST_P(ConfigDumpFailureTest, ReportsTheFailureAndWritesTheOthers) {
    // A folder with the dump's file name makes that one write fail.
    fs::create_directory(dir.path / GetParam().name);
    // Shutdown returns false when a dump failed, and exactly one error box reports it.
    EXPECT_FALSE(emulator->Shutdown());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, "error");
    EXPECT_EQ(dialogs.boxes[0].title, "File Write Error");
    for (const Dump& dump : kDumps) {
        // Skips the dump that failed. Each of the other dumps must still hold its memory.
        if (std::string(dump.name) == GetParam().name) continue;
        SCOPED_TRACE(dump.name);
        EXPECT_TRUE(dir.Read(dump.name) == Expected(dump.name));
    }
}

INSTANTIATE_TEST_SUITE_P(Config, ConfigDumpFailureTest, ::testing::ValuesIn(kDumps),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // Cuts at the dot, so "main.ram" names the case "main".
                             name.erase(name.find('.'));
                             return name;
                         });

// ---- HexToInt ------------------------------------------------------------------------------

struct HexCase {
    const char* text;
    int32_t value;
};
void PrintTo(const HexCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class HexToIntTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexToIntTest, ReadsUnsignedHex) {
    // On failure the input is printed in quotes, so an empty text and a space-padded text can be
    // told apart.
    EXPECT_EQ(HexToInt(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Empty text, a sign, a prefix, a space or any non-hex character gives -1, and letter case does
// not matter. Longer input keeps the low 32 bits: "100000000" gives 0, "123456789" gives
// 0x23456789, and "80000000" wraps to INT32_MIN.
INSTANTIATE_TEST_SUITE_P(HexToInt, HexToIntTest,
                         ::testing::Values(HexCase{"", -1}, HexCase{"0", 0}, HexCase{"ff", 255},
                                           HexCase{"FF", 255}, HexCase{"aBc", 0xABC},
                                           HexCase{"0010", 16}, HexCase{"7fffffff", INT32_MAX},
                                           HexCase{"80000000", INT32_MIN}, HexCase{"100000000", 0},
                                           HexCase{"123456789", 0x23456789}, HexCase{"0x10", -1},
                                           HexCase{"-1", -1}, HexCase{"+1", -1}, HexCase{" 1", -1},
                                           HexCase{"1 ", -1}, HexCase{"g", -1},
                                           HexCase{"12g4", -1}));

} // namespace
