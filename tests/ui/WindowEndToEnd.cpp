// End-to-end tests of the desktop application: starts Xvfb, runs velk on a copy of the default
// run folder, waits for the monitor's prompt, types a command with xdotool, takes a screenshot
// of the screen (kept as an artefact), leaves through File > Exit, and checks that the
// screenshot shows the prompt and the command's output where the monitor's screen text (read
// from the "main.ram" dump written at exit) has them. A second run opens every viewer from the
// Debug menu on the firmware's demo and keeps a screenshot of each. A third one pauses,
// resumes and runs the demo at full speed from the Control menu.
//
// Its own main starts the X server before Qt connects to it.
#include "tests/board/FakeHost.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTextBuffer = 0x7000; // the monitor's screen text in main RAM
constexpr int kColumns = 50;
constexpr int kRows = 30;
constexpr double kCellWidth = 8 * 1.5; // an 8 x 8 character on the stretched 600 x 408 screen
constexpr double kCellHeight = 8 * 1.7;
const char* const kCommand = "mem 7000 20";

std::string display;

pid_t Spawn(const std::vector<std::string>& args, const fs::path& workDir = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits up to seconds for the process to end; its exit status, or -1 (killed) on time-out.
int WaitFor(pid_t pid, double seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

int RunTool(const std::vector<std::string>& args, double seconds = 20) {
    pid_t pid = Spawn(args);
    return pid < 0 ? -1 : WaitFor(pid, seconds);
}

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The most common colour of the picture: the monitor's background.
QRgb Background(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            ++counts[image.pixel(x, y)];
    counts.erase(qRgb(0, 0, 0)); // the empty root window around the emulator
    QRgb best = 0;
    int most = -1;
    for (auto [colour, count] : counts)
        if (count > most) best = colour, most = count;
    return best;
}

// The emulated screen's place in the screenshot: the bounding box of the background colour.
QRect ScreenArea(const QImage& image, QRgb background) {
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == background) area |= QRect(x, y, 1, 1);
    return area;
}

bool CellHasInk(const QImage& image, QPoint origin, int row, int column, QRgb background) {
    int x0 = origin.x() + static_cast<int>(column * kCellWidth);
    int y0 = origin.y() + static_cast<int>(row * kCellHeight);
    for (int y = y0 + 1; y < y0 + static_cast<int>(kCellHeight) - 1; ++y)
        for (int x = x0 + 1; x < x0 + static_cast<int>(kCellWidth) - 1; ++x)
            if (image.pixel(x, y) != background) return true;
    return false;
}

TEST(WindowEndToEnd, TypedCommandShowsInTheWindow) {
    TTempDir dir;
    fs::copy(VELK_RUN_DIR, dir.path, fs::copy_options::recursive);
    pid_t velk = Spawn({VELK_APP}, dir.path);
    ASSERT_GT(velk, 0);
    ASSERT_EQ(RunTool({"xdotool", "search", "--sync", "--name", "VELK Z80 Board Emulator"}), 0);
    Pause(3000); // boot to the prompt
    // No window manager: give the window the keyboard focus directly.
    ASSERT_EQ(RunTool({"xdotool", "search", "--name", "VELK Z80 Board Emulator", "windowfocus",
                       "--sync"}),
              0);
    ASSERT_EQ(RunTool({"xdotool", "type", "--delay", "80", kCommand}), 0);
    ASSERT_EQ(RunTool({"xdotool", "key", "Return"}), 0);
    Pause(1500);

    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
    shot.save(VELK_ARTEFACT_DIR "/window-e2e.png");

    ASSERT_EQ(RunTool({"xdotool", "key", "alt+f"}), 0);
    Pause(300);
    ASSERT_EQ(RunTool({"xdotool", "key", "x"}), 0);
    ASSERT_EQ(WaitFor(velk, 15), 0) << "velk did not leave through File > Exit";

    std::string ram = dir.Read("main.ram");
    ASSERT_GE(ram.size(), kTextBuffer + kColumns * kRows);
    std::vector<std::string> rows;
    for (int r = 0; r < kRows; ++r)
        rows.push_back(ram.substr(kTextBuffer + r * kColumns, kColumns));
    std::string prompted = "> ";
    prompted.append(kCommand);
    int commandRow = -1;
    for (int r = 0; r < kRows; ++r)
        if (rows[r].compare(0, prompted.size(), prompted) == 0) commandRow = r;
    ASSERT_GE(commandRow, 0) << "the command is not on the monitor's screen";
    ASSERT_LT(commandRow + 2, kRows);
    EXPECT_EQ(rows[commandRow + 1].substr(0, 4), "7000") << "no dump line after the command";

    QRgb background = Background(shot);
    QRect area = ScreenArea(shot, background);
    ASSERT_GE(area.width(), 590) << "no emulated screen in the screenshot";
    // The top-left of the screen: the status row above the text rows has its own colours.
    QPoint origin(area.left(), area.bottom() + 1 - 408);
    int mismatches = 0;
    std::ostringstream report;
    for (int r = 1; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            bool text = rows[r][c] != ' ' && rows[r][c] != '\0';
            if (CellHasInk(shot, origin, r, c, background) != text) {
                ++mismatches;
                report << "(" << r << "," << c << ") ";
            }
        }
    }
    // The blinking cursor may stand in one blank cell.
    EXPECT_LE(mismatches, 1) << "cells that differ from the screen text: " << report.str();
}

// Runs a command and gives its standard output (empty when it fails).
std::string ToolOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

// The first shown window whose title is exactly `title`, or "".
std::string WindowWithTitle(const std::string& title) {
    std::string ids =
        ToolOutput("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
    return ids.substr(0, ids.find('\n'));
}

// The viewers in the Debug menu's order (the last items) with their window titles.
const char* const kViewerTitles[] = {"Video Memory",     "Tile Map",       "Sprites", "Palette",
                                     "Line Coprocessor", "Frame Timeline", "Sound"};

// The viewers open from the Debug menu while the firmware runs its demo, each showing a
// picture of the machine; their screenshots are kept as artefacts.
TEST(WindowEndToEnd, ViewersOpenFromTheDebugMenuOnTheDemo) {
    TTempDir dir;
    fs::copy(VELK_RUN_DIR, dir.path, fs::copy_options::recursive);
    pid_t velk = Spawn({VELK_APP}, dir.path);
    ASSERT_GT(velk, 0);
    ASSERT_EQ(RunTool({"xdotool", "search", "--sync", "--name", "VELK Z80 Board Emulator"}), 0);
    Pause(3000);
    const std::string main = WindowWithTitle("VELK Z80 Board Emulator");
    ASSERT_FALSE(main.empty());
    ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", main}), 0);
    ASSERT_EQ(RunTool({"xdotool", "type", "--delay", "80", "demo"}), 0);
    ASSERT_EQ(RunTool({"xdotool", "key", "Return"}), 0);
    Pause(1500);

    // The menu opens on its first item; Up from there reaches the last item, and so on back.
    const int count = static_cast<int>(std::size(kViewerTitles));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(kViewerTitles[i]);
        ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", main}), 0);
        ASSERT_EQ(RunTool({"xdotool", "key", "alt+d"}), 0);
        Pause(400);
        for (int up = 0; up < count - i; ++up)
            ASSERT_EQ(RunTool({"xdotool", "key", "Up"}), 0);
        ASSERT_EQ(RunTool({"xdotool", "key", "Return"}), 0);
        Pause(700);
    }
    Pause(1000); // a few refreshes
    for (const char* title : kViewerTitles) {
        SCOPED_TRACE(title);
        const std::string id = WindowWithTitle(title);
        ASSERT_FALSE(id.empty()) << "the window did not open";
        ASSERT_EQ(RunTool({"xdotool", "windowraise", id}), 0);
        Pause(500);
        QImage shot = QGuiApplication::primaryScreen()
                          ->grabWindow(std::stoul(id))
                          .toImage()
                          .convertToFormat(QImage::Format_RGB32);
        std::string name = title;
        std::replace(name.begin(), name.end(), ' ', '-');
        shot.save(
            QString::fromStdString(std::string(VELK_ARTEFACT_DIR "/viewer-") + name + ".png"));
        EXPECT_GE(shot.width(), 200);
        EXPECT_GE(shot.height(), 150);
        std::map<QRgb, int> colours;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                ++colours[shot.pixel(x, y)];
        EXPECT_GE(colours.size(), 8u) << "an empty window";
    }

    ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", main}), 0);
    ASSERT_EQ(RunTool({"xdotool", "key", "alt+f"}), 0);
    Pause(300);
    ASSERT_EQ(RunTool({"xdotool", "key", "x"}), 0);
    ASSERT_EQ(WaitFor(velk, 15), 0) << "velk did not leave through File > Exit";
}

constexpr uint32_t kUptime = 0x7626; // the monitor's uptime in emulated seconds, 32 bits

QImage GrabWindow(const std::string& id) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(std::stoul(id))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Opens the Control menu of the main window and picks the item with this mnemonic.
void PickControlItem(const std::string& window, const char* mnemonic) {
    ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}), 0);
    ASSERT_EQ(RunTool({"xdotool", "key", "alt+c"}), 0);
    Pause(400);
    ASSERT_EQ(RunTool({"xdotool", "key", mnemonic}), 0);
    Pause(300);
}

// Control > Pause Emulation and Resume Emulation stop and run the demo, with the title saying
// so; Control > Full Speed runs it faster than real time, as the monitor's uptime shows at the
// end, with the multiple shown in the status bar.
TEST(WindowEndToEnd, PauseResumeAndFullSpeedFromTheControlMenu) {
    TTempDir dir;
    fs::copy(VELK_RUN_DIR, dir.path, fs::copy_options::recursive);
    const auto started = std::chrono::steady_clock::now();
    pid_t velk = Spawn({VELK_APP}, dir.path);
    ASSERT_GT(velk, 0);
    ASSERT_EQ(RunTool({"xdotool", "search", "--sync", "--name", "VELK Z80 Board Emulator"}), 0);
    Pause(3000);
    const std::string main = WindowWithTitle("VELK Z80 Board Emulator");
    ASSERT_FALSE(main.empty());
    ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", main}), 0);
    ASSERT_EQ(RunTool({"xdotool", "type", "--delay", "80", "demo"}), 0);
    ASSERT_EQ(RunTool({"xdotool", "key", "Return"}), 0);
    Pause(1500);
    // The screen only: the status bar's texts change also while paused.
    auto screen = [&] { return GrabWindow(main).copy(0, 0, 600, 300); };
    const QImage running1 = screen();
    Pause(700);
    ASSERT_NE(running1, screen()) << "the demo does not move";

    PickControlItem(main, "p");
    EXPECT_EQ(WindowWithTitle("VELK Z80 Board Emulator - Paused"), main);
    const QImage paused = screen();
    Pause(700);
    EXPECT_EQ(paused, screen()) << "the demo moves while paused";

    PickControlItem(main, "m");
    EXPECT_EQ(WindowWithTitle("VELK Z80 Board Emulator"), main);
    const QImage resumed = screen();
    Pause(700);
    EXPECT_NE(resumed, screen()) << "the demo stands still after Resume";

    const QImage before = GrabWindow(main);
    PickControlItem(main, "f");
    const auto fullSpeedFrom = std::chrono::steady_clock::now();
    Pause(4000);
    const QImage fast = GrabWindow(main);
    fast.save(VELK_ARTEFACT_DIR "/window-full-speed.png");
    // The multiple stands in the status bar beside the speed.
    const int bar = fast.height() - 20;
    EXPECT_NE(fast.copy(30, bar, 200, 20), before.copy(30, bar, 200, 20));
    PickControlItem(main, "f");
    const double fullSpeedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - fullSpeedFrom).count();
    Pause(500);

    ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", main}), 0);
    ASSERT_EQ(RunTool({"xdotool", "key", "alt+f"}), 0);
    Pause(300);
    ASSERT_EQ(RunTool({"xdotool", "key", "x"}), 0);
    ASSERT_EQ(WaitFor(velk, 15), 0) << "velk did not leave through File > Exit";
    const double hostSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string ram = dir.Read("main.ram");
    ASSERT_GE(ram.size(), kUptime + 4);
    uint32_t uptime = 0;
    for (int i = 3; i >= 0; --i)
        uptime = uptime << 8 | static_cast<uint8_t>(ram[kUptime + i]);
    // At real-time pace the uptime stays below the host's time; full speed gains on it.
    std::printf("uptime %u s in %.1f s of the host, %.1f s of them at full speed\n", uptime,
                hostSeconds, fullSpeedSeconds);
    EXPECT_GT(uptime, hostSeconds + 1);
}

// Starts Xvfb on a free display and points DISPLAY at it.
pid_t StartServer() {
    for (int n = 90; n < 120; ++n) {
        std::string number = std::to_string(n);
        if (fs::exists(fs::path("/tmp") / (".X" + number + "-lock"))) continue;
        display = ":" + number;
        pid_t pid = Spawn({"Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (pid < 0) return -1;
        for (int i = 0; i < 100; ++i) {
            if (fs::exists(fs::path("/tmp/.X11-unix") / ("X" + number))) {
                setenv("DISPLAY", display.c_str(), 1);
                return pid;
            }
            Pause(50);
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    pid_t server = StartServer();
    if (server < 0) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A sanitizer build of velk reports leaks at exit; those of system libraries are not ours.
    setenv("LSAN_OPTIONS", "suppressions=" VELK_LSAN_SUPPRESSIONS, 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result;
    {
        QGuiApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return result;
}
