// End-to-end tests of the monitor: the default run folder boots it through the boot ROM and
// velk-headless types at its prompt. What the screen says is read back from the text buffer in
// main RAM, the tile map in video RAM and the screenshot.
#include "tests/firmware/MonitorScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// Screenshot colours of the console's palette.
constexpr uint32_t kBackground = 0xFF002060;
constexpr uint32_t kText = 0xFFE0E0E0;
constexpr uint32_t kStatusBack = 0xFF30B0E0;
constexpr uint32_t kStatusText = 0xFF001030;
constexpr uint32_t kPointerEdge = 0xFF000000;
constexpr uint32_t kPointerFill = 0xFFF0F0F0;
constexpr uint32_t kBall = 0xFFF08000;

// The top left corner of the screen after the boot, 11 characters of the status line and of
// the banner: '-' status line, '=' its text, '.' background, '#' text.
const char* const kBannerPixels[] = {
    "---------=---=---=====---=-------=---=-------------------------------------=------=-----",
    "---------=---=---=-------=-------=--=---------------------------------------------=-----",
    "---------=---=---=-------=-------=-=-------------==-=-----===----=-==-----==-----===----",
    "---------=---=---====----=-------==--------------=-=-=---=---=---==--=-----=------=-----",
    "---------=---=---=-------=-------=-=-------------=-=-=---=---=---=---=-----=------=-----",
    "----------=-=----=-------=-------=--=------------=---=---=---=---=---=-----=------=--=--",
    "-----------=-----=====---=====---=---=-----------=---=----===----=---=----===------==---",
    "----------------------------------------------------------------------------------------",
    ".#...#...#####...#.......#...#.....................................#......#.............",
    ".#...#...#.......#.......#..#.............................................#.............",
    ".#...#...#.......#.......#.#.............##.#.....###....#.##.....##.....###......###...",
    ".#...#...####....#.......##..............#.#.#...#...#...##..#.....#......#......#...#..",
    ".#...#...#.......#.......#.#.............#.#.#...#...#...#...#.....#......#......#...#..",
    "..#.#....#.......#.......#..#............#...#...#...#...#...#.....#......#..#...#...#..",
    "...#.....#####...#####...#...#...........#...#....###....#...#....###......##.....###...",
    "........................................................................................",
};
constexpr int kBannerWidth = 88;
constexpr int kBannerHeight = 16;

constexpr int kCell = 8; // pixels of a character, both ways

// The pixels at the top left of the screenshot in the notation of kBannerPixels.
std::string PixelArt(const TScreen& screen, int width, int height) {
    std::string art;
    for (int y = 0; y < height && y < screen.height; ++y) {
        for (int x = 0; x < width && x < screen.width; ++x) {
            switch (screen.At(x, y)) {
            case kBackground: art += '.'; break;
            case kText: art += '#'; break;
            case kStatusBack: art += '-'; break;
            case kStatusText: art += '='; break;
            default: art += '?'; break;
            }
        }
        art += '\n';
    }
    return art;
}

std::string BannerArt() {
    std::string art;
    for (const char* row : kBannerPixels)
        art += std::string(row) + '\n';
    return art;
}

// The lines that mem prints for the bytes read from the address on, trailing spaces removed.
std::vector<std::string> DumpLines(uint32_t address, const std::string& bytes) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size(); at += 8) {
        char number[8];
        std::snprintf(number, sizeof number, "%04X:", static_cast<unsigned>(address + at));
        std::string line = number;
        std::string characters;
        for (size_t i = at; i < at + 8; ++i) {
            if (i >= bytes.size()) {
                line += "   ";
                continue;
            }
            const auto byte = static_cast<uint8_t>(bytes[i]);
            std::snprintf(number, sizeof number, " %02X", byte);
            line += number;
            characters += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
        }
        line += "  " + characters;
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

// The monitor's body in the EEPROM image, behind the 10-byte header; it runs at 0x2000.
std::string MonitorBody(const TFirmwareRig& rig) {
    const std::string image = rig.Read("monitor.eeprom");
    return image.size() > 10 ? image.substr(10) : std::string();
}

// velk-headless arguments that run for the seconds and write the screenshot "screen.png".
std::vector<std::string> RunWithScreenshot(const TFirmwareRig& rig, const std::string& seconds) {
    return {"--seconds", seconds, "--screenshot", rig.Path("screen.png")};
}

// True when the tile map cell of the console's row and column is in inverse video.
bool CellInverse(const std::string& videoRam, int row, int column) {
    const size_t at = kMonitorTileMap + row * kMonitorTileMapPitch + column;
    return at < videoRam.size() && (static_cast<uint8_t>(videoRam[at]) & 0x80) != 0;
}

TEST(MonitorBoot, ShowsTheStatusLineTheBannerAndThePrompt) {
    TFirmwareRig rig;
    ASSERT_EQ(rig.Run(RunWithScreenshot(rig, "2.6")), 0) << rig.Output();
    const std::vector<std::string> rows = MonitorRows(rig);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kMonitorTextRows));
    SCOPED_TRACE(ScreenText(rows));
    EXPECT_EQ(rows[0].rfind(" VELK monitor 1.0 ", 0), 0u);
    EXPECT_EQ(rows[0].size(), static_cast<size_t>(kMonitorTextColumns - 1));
    EXPECT_EQ(rows[0].substr(rows[0].size() - 11), " up 0:00:02") << "2.6 s after the start";
    EXPECT_EQ(rows[1], "VELK monitor 1.0");
    EXPECT_EQ(rows[2], "Keyboard ready.");
    EXPECT_EQ(rows[3], "Type help for the commands.");
    EXPECT_EQ(rows[4], ">");
    for (size_t row = 5; row < rows.size(); ++row)
        EXPECT_EQ(rows[row], "") << "row " << row;

    const TScreen screen = rig.Screenshot("screen.png");
    ASSERT_EQ(screen.width, 400);
    ASSERT_EQ(screen.height, 240);
    EXPECT_EQ(PixelArt(screen, kBannerWidth, kBannerHeight), BannerArt());
    for (int y = 5 * kCell; y < screen.height; y += 3)
        for (int x = 0; x < screen.width; x += 3)
            ASSERT_EQ(screen.At(x, y), kBackground) << "below the prompt at " << x << ", " << y;
}

TEST(MonitorBoot, CursorBlinksAfterThePrompt) {
    // The monitor waits at its prompt from about 0.15 s on, the cursor on from then for half a
    // second, off for the next half second.
    const struct {
        const char* seconds;
        bool shown;
    } cases[] = {{"0.4", true}, {"0.9", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        TFirmwareRig rig;
        ASSERT_EQ(rig.Run(RunWithScreenshot(rig, c.seconds)), 0) << rig.Output();
        EXPECT_EQ(CellInverse(rig.Read("video.ram"), 4, 2), c.shown);
        const TScreen screen = rig.Screenshot("screen.png");
        ASSERT_EQ(screen.width, 400);
        const int x = 2 * kCell + 3, y = 4 * kCell + 3;
        EXPECT_EQ(screen.At(x, y), c.shown ? kText : kBackground);
        EXPECT_EQ(screen.At(x + kCell, y), kBackground) << "the cell after the cursor";
    }
}

TEST(MonitorCommands, PrintTheirOutput) {
    struct TCase {
        std::string typed;
        std::vector<std::string> output;
    };
    TFirmwareRig rig;
    const std::string rom = rig.Read("boot.rom");
    const std::string body = MonitorBody(rig);
    ASSERT_GE(rom.size(), 16u);
    ASSERT_GE(body.size(), 19u);
    const std::vector<std::string> usage = {"Usage: mem ADDR [LEN]"};
    std::vector<TCase> cases = {
        {"mem 0 10", DumpLines(0x0000, rom.substr(0, 16))},
        {"MEM 2003 d", DumpLines(0x2003, body.substr(3, 13))},
        {"mem", usage},
        {"mem 12345", usage},
        {"mem 2000 0", usage},
        {"mem 2000 10 x", usage},
        {"mem g", usage},
        {"x!\"@#~|?{}", {"Unknown command: x!\"@#~|?{}", "Type help for the commands."}},
        {"mem fffc 10", {}}, // filled in from the RAM dump below
    };
    std::string typed = "help\n";
    for (const TCase& c : cases)
        typed += c.typed + "\n";
    ASSERT_EQ(rig.Run(TypedRun(typed)), 0) << rig.Output();
    // The last four bytes of the CPU's memory: physical 0x0FFFC in bank 1.
    cases.back().output = DumpLines(0xFFFC, rig.Ram(0x0FFFC, 4));

    const std::vector<std::string> rows = MonitorRows(rig);
    SCOPED_TRACE(ScreenText(rows));
    EXPECT_EQ(DumpLines(0x2003, body.substr(3, 13))[0].substr(31), "VELK mon")
        << "the banner string at 0x2003";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(CommandOutput(rows, c.typed), c.output);
    }
    // help lists the monitor's own commands among those of the modules, in a run of its own:
    // above, the lines of the cases scroll the long list away.
    ASSERT_EQ(rig.Run(TypedRun("help\n")), 0) << rig.Output();
    const std::vector<std::string> helpRows = MonitorRows(rig);
    SCOPED_TRACE(ScreenText(helpRows));
    const std::vector<std::string> help = CommandOutput(helpRows, "help");
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help[0], "Commands:");
    for (const char* line :
         {"  help            list the commands", "  mem ADDR [LEN]  show memory in hex and ASCII",
          "  cls             clear the screen"})
        EXPECT_NE(std::find(help.begin(), help.end(), line), help.end()) << line;
    EXPECT_EQ(rows.back(), ">");
}

TEST(MonitorConsole, ScrollingKeepsTheTileMapInStepWithTheText) {
    TFirmwareRig rig;
    ASSERT_EQ(rig.Run(TypedRun("mem 0 200\n")), 0) << rig.Output();
    const std::vector<std::string> rows = MonitorRows(rig);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kMonitorTextRows));
    SCOPED_TRACE(ScreenText(rows));
    const std::string rom = rig.Read("boot.rom") + std::string(512, '\0');
    EXPECT_EQ(rows[0].rfind(" VELK monitor 1.0 ", 0), 0u) << "the status line stays";
    const std::vector<std::string> last = DumpLines(0x01C8, rom.substr(0x01C8, 0x38));
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 22, rows.end() - 1), last);
    EXPECT_EQ(rows.back(), ">");

    // The tile map shows the same characters; row 0 in the status line's colours.
    const std::string videoRam = rig.Read("video.ram");
    const std::string text = rig.Ram(kMonitorTextBuffer, kMonitorTextRows * kMonitorTextColumns);
    ASSERT_EQ(text.size(), static_cast<size_t>(kMonitorTextRows * kMonitorTextColumns));
    for (int row = 0; row < kMonitorTextRows; ++row) {
        for (int column = 0; column < kMonitorTextColumns; ++column) {
            const size_t cell = kMonitorTileMap + row * kMonitorTileMapPitch + column;
            ASSERT_LT(cell + 0x800, videoRam.size());
            const int character = static_cast<uint8_t>(videoRam[cell]) & 0x7F;
            const int colours = static_cast<uint8_t>(videoRam[cell + 0x800]);
            ASSERT_EQ(character, text[row * kMonitorTextColumns + column])
                << "row " << row << ", column " << column;
            ASSERT_EQ(colours, row == 0 ? 1 : 0) << "row " << row << ", column " << column;
        }
    }
}

TEST(MonitorKeyboard, EditsTheLineWithBackspaceEscapeCapsLockAndShift) {
    // Caps Lock is pressed with a repeat, as a held key sends it: it must turn on only once.
    const std::vector<std::string> steps = {
        "m",      "e", "x",      "backspace", "m",         "space",     "2",
        "0",      "0", "3",      "space",     "8",         "enter",     "a",
        "b",      "c", "escape", "+capslock", "+capslock", "-capslock", "h",
        "+shift", "e", "-shift", "capslock",  "l",         "p",         "enter"};
    TFirmwareRig rig;
    const std::string body = MonitorBody(rig);
    ASSERT_GE(body.size(), 11u);
    const double seconds = kMonitorTypeDelay + KeyStepsSeconds(steps) + 0.3;
    ASSERT_EQ(rig.Run({"--keys", KeySteps(steps, kMonitorTypeDelay), "--seconds",
                       std::to_string(seconds)}),
              0)
        << rig.Output();
    const std::vector<std::string> rows = MonitorRows(rig);
    SCOPED_TRACE(ScreenText(rows));
    EXPECT_EQ(CommandOutput(rows, "mem 2003 8"), DumpLines(0x2003, body.substr(3, 8)));
    const std::vector<std::string> help = CommandOutput(rows, "Help");
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help[0], "Commands:");
}

TEST(MonitorMouse, PointerSpriteFollowsTheMouse) {
    // The pointer starts in the middle of the screen, (200, 120). The mouse reports the moves of
    // the host pointer from (0, 0); the last move would leave the screen on the left.
    const std::string script = "0.70 move 50 30; 0.72 down right; 0.74 move 30 10; "
                               "0.76 up right; 0.78 down left; 0.80 move -200 10; "
                               "0.82 move -250 10";
    TFirmwareRig rig;
    ASSERT_EQ(
        rig.Run({"--type", "mouse\n", "--type-delay", std::to_string(kMonitorTypeDelay), "--mouse",
                 script, "--seconds", "1.0", "--screenshot", rig.Path("screen.png")}),
        0)
        << rig.Output();
    const std::vector<std::string> rows = MonitorRows(rig);
    SCOPED_TRACE(ScreenText(rows));
    EXPECT_EQ(CommandOutput(rows, "mouse"),
              std::vector<std::string>({"Pointer on; any key returns.", "x=0 y=130  buttons L--"}));

    // The arrow's point at (0, 130): its edge, its fill below right, the background around.
    const TScreen screen = rig.Screenshot("screen.png");
    ASSERT_EQ(screen.width, 400);
    EXPECT_EQ(screen.At(0, 130), kPointerEdge);
    EXPECT_EQ(screen.At(1, 133), kPointerFill);
    EXPECT_EQ(screen.At(0, 129), kBackground);
    EXPECT_EQ(screen.At(12, 130), kBackground);
    EXPECT_EQ(screen.At(200, 120), kBackground) << "the pointer has left the middle";
}

TEST(MonitorDemo, RunsBarsSpritesAndTheBlitterUntilAKey) {
    // The demo starts at about 0.5 s. Once it has run for a second: bars of the background
    // colour, eight balls, and the running text moved along by the blitter in the tile map.
    TFirmwareRig rig;
    ASSERT_EQ(
        rig.Run(TypedRun("demo\n", {"--seconds", "1.5", "--screenshot", rig.Path("screen.png")})),
        0)
        << rig.Output();
    TScreen screen = rig.Screenshot("screen.png");
    ASSERT_EQ(screen.width, 400);
    std::set<uint32_t> lineColours;
    for (int y = 2 * kCell; y < screen.height; ++y)
        lineColours.insert(screen.At(screen.width - 1, y)); // the right edge: no ball is there
    EXPECT_GE(lineColours.size(), 16u) << "bars of the line coprocessor";
    EXPECT_GE(std::count(screen.pixels.begin(), screen.pixels.end(), kBall), 8 * 100)
        << "eight balls of 16 x 16 pixels";
    const std::string videoRam = rig.Read("video.ram");
    const size_t row = kMonitorTileMap + 15 * kMonitorTileMapPitch;
    ASSERT_GE(videoRam.size(), row + kMonitorTextColumns);
    const std::string running = videoRam.substr(row, kMonitorTextColumns);
    const std::string message = "VELK monitor demo: the line coprocessor paints the bars, eight "
                                "sprites bounce, and the blitter moves this line.          ";
    const std::string blankRow(kMonitorTextColumns, ' ');
    EXPECT_NE((blankRow + message + message).find(running), std::string::npos)
        << "the running text: \"" << running << "\"";
    EXPECT_NE(running.find_first_not_of(' '), std::string::npos);

    // A key ends it: the prompt on a clear screen of the usual background.
    ASSERT_EQ(rig.Run({"--type", "demo\n", "--type-delay", std::to_string(kMonitorTypeDelay),
                       "--keys", "1.5 press x; 1.52 release x", "--seconds", "1.8", "--screenshot",
                       rig.Path("screen.png")}),
              0)
        << rig.Output();
    const std::vector<std::string> rows = MonitorRows(rig);
    SCOPED_TRACE(ScreenText(rows));
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1], ">");
    screen = rig.Screenshot("screen.png");
    ASSERT_EQ(screen.width, 400);
    for (int y = 2 * kCell; y < screen.height; ++y)
        for (int x = 0; x < screen.width; x += 7)
            ASSERT_EQ(screen.At(x, y), kBackground) << x << ", " << y;
}

} // namespace
