// End-to-end tests of the desktop application: starts Xvfb, runs velk on a copy of the default
// run folder, waits for the monitor's prompt, types a command with xdotool, takes a screenshot
// of the screen (kept as an artefact), leaves through File > Exit, and checks that the
// screenshot shows the prompt and the command's output where the monitor's screen text (read
// from the "main.ram" dump written at exit) has them. A second run opens every viewer from the
// Debug menu on the firmware's demo and keeps a screenshot of each. A third opens the main window,
// the Options window on each tab and the debugger, and keeps a picture of each. A fourth holds
// mouse buttons down over another program's window and reads the buttons that the monitor's
// "mouse" command shows. Further runs change the View's picture size and full screen, drop a
// file on the window from a drag source, and start velk with its folder on the command line; the
// command line's answers need no display. One more pauses, resumes and runs the demo at full
// speed from the Control menu.
//
// Its own main starts the X server and a window manager before Qt connects to it.
#include "base/Version.h"
#include "tests/board/FakeHost.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    // The window manager gives the shown window the keyboard focus.
    ASSERT_EQ(RunTool({"xdotool", "search", "--onlyvisible", "--name", "VELK Z80 Board Emulator",
                       "windowactivate", "--sync"}),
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
    ASSERT_EQ(RunTool({"xdotool", "windowactivate", "--sync", main}), 0);
    ASSERT_EQ(RunTool({"xdotool", "type", "--delay", "80", "demo"}), 0);
    ASSERT_EQ(RunTool({"xdotool", "key", "Return"}), 0);
    Pause(1500);

    // The menu opens on its first item; Up from there reaches the last item, and so on back.
    const int count = static_cast<int>(std::size(kViewerTitles));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(kViewerTitles[i]);
        ASSERT_EQ(RunTool({"xdotool", "windowactivate", "--sync", main}), 0);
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

    ASSERT_EQ(RunTool({"xdotool", "windowactivate", "--sync", main}), 0);
    ASSERT_EQ(RunTool({"xdotool", "key", "alt+f"}), 0);
    Pause(300);
    ASSERT_EQ(RunTool({"xdotool", "key", "x"}), 0);
    ASSERT_EQ(WaitFor(velk, 15), 0) << "velk did not leave through File > Exit";
}

// ---- Windows on a desktop --------------------------------------------------------------------

// A window's client area on the desktop (from xwininfo) and its decoration (from the window
// manager's _NET_FRAME_EXTENTS).
struct TPlacement {
    QRect client;
    QMargins frame;
    QRect Outer() const { return client.marginsAdded(frame); }
};

int FieldAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

TPlacement PlacementOf(const std::string& id) {
    const std::string info = ToolOutput("xwininfo -id " + id);
    TPlacement placement;
    placement.client = QRect(FieldAfter(info, "Absolute upper-left X:"),
                             FieldAfter(info, "Absolute upper-left Y:"), FieldAfter(info, "Width:"),
                             FieldAfter(info, "Height:"));
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom", once the window manager has
    // framed the window.
    std::string extents;
    for (int i = 0; i < 40 && extents.find('=') == std::string::npos; ++i) {
        if (i > 0) Pause(50);
        extents = ToolOutput("xprop -id " + id + " _NET_FRAME_EXTENTS");
    }
    int left = 0, right = 0, top = 0, bottom = 0;
    const size_t equals = extents.find('=');
    if (equals != std::string::npos)
        std::sscanf(extents.c_str() + equals + 1, "%d, %d, %d, %d", &left, &right, &top, &bottom);
    placement.frame = QMargins(left, top, right, bottom);
    return placement;
}

// A picture of the desktop's area, kept as build/tests/NAME.
QImage KeepPicture(const QRect& area, const char* name) {
    QImage shot = QGuiApplication::primaryScreen()
                      ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                      .toImage()
                      .convertToFormat(QImage::Format_RGB32);
    shot.save(QString(VELK_ARTEFACT_DIR "/") + name);
    return shot;
}

// The rows of the status bar at the bottom of the main window's picture: up to the row where the
// black around the screen begins.
QRect StatusBarArea(const QImage& client) {
    int top = client.height() - 1;
    while (top > 0 && client.pixel(1, top - 1) != qRgb(0, 0, 0))
        --top;
    return QRect(0, top, client.width(), client.height() - top);
}

// The colour that most pixels of the picture's row have.
QRgb RowColour(const QImage& image, int y) {
    std::map<QRgb, int> counts;
    for (int x = 0; x < image.width(); ++x)
        ++counts[image.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end(),
                            [](auto a, auto b) { return a.second < b.second; })
        ->first;
}

// The status bar's sunken panels in its picture, found by their edges: a left edge is a column
// drawn wholly in the frame's shadow colour from the panels' top line down, a right edge one
// wholly in its light colour. A panel's text is whole when the two columns inside each edge are
// each of one colour: a text that runs over the frame breaks an edge, and a text that the panel
// cuts off leaves part of a letter next to it.
struct TPanelCount {
    int framed = 0; // panels with both edges whole
    int clean = 0;  // of those, panels with nothing cut off at their inner edges
};

TPanelCount StatusPanels(const QImage& bar) {
    TPanelCount count;
    // The bar's own colour is at its top; the panels' top line is the first row of another
    // colour (the shadow) and their bottom line the next row of a third (the light).
    const QRgb face = RowColour(bar, 0);
    int top = 0;
    while (top < bar.height() && RowColour(bar, top) == face)
        ++top;
    if (top == bar.height()) return count;
    const QRgb shadow = RowColour(bar, top);
    int bottom = top + 1;
    while (bottom < bar.height() &&
           (RowColour(bar, bottom) == face || RowColour(bar, bottom) == shadow))
        ++bottom;
    if (bottom == bar.height() || bottom - top < 8) return count;
    const QRgb light = RowColour(bar, bottom);
    auto columnIs = [&](int x, int from, int to, QRgb colour) {
        for (int y = from; y <= to; ++y)
            if (bar.pixel(x, y) != colour) return false;
        return true;
    };
    auto uniform = [&](int x) { return columnIs(x, top + 1, bottom - 1, bar.pixel(x, top + 1)); };
    for (int left = 0; left < bar.width(); ++left) {
        if (!columnIs(left, top, bottom - 1, shadow)) continue;
        int right = left + 1;
        while (right < bar.width() && !columnIs(right, top, bottom, light))
            ++right;
        if (right >= bar.width() || right - left < 5) continue;
        ++count.framed;
        if (uniform(left + 1) && uniform(left + 2) && uniform(right - 2) && uniform(right - 1))
            ++count.clean;
    }
    return count;
}

const char* const kMainTitle = "VELK Z80 Board Emulator";

// Opens the windows as a user does on a desktop and keeps a picture of each in build/tests:
// window-main.png, window-statusbar.png, window-options-TAB.png for every tab, and
// window-debugger.png. Each window is at least its designed size, and every status panel shows
// its text whole inside its frame.
TEST(WindowEndToEnd, WindowsShowWholeOnADesktop) {
    TTempDir dir;
    fs::copy(VELK_RUN_DIR, dir.path, fs::copy_options::recursive);
    pid_t velk = Spawn({VELK_APP}, dir.path);
    ASSERT_GT(velk, 0);
    ASSERT_EQ(RunTool({"xdotool", "search", "--sync", "--name", kMainTitle}), 0);
    Pause(3000); // running: the speed, frame rate and video panels have their texts
    const std::string main = WindowWithTitle(kMainTitle);
    ASSERT_FALSE(main.empty());
    ASSERT_EQ(RunTool({"xdotool", "windowactivate", "--sync", main}), 0);
    Pause(500);

    const TPlacement placed = PlacementOf(main);
    EXPECT_GT(placed.frame.top(), 0) << "no window manager's frame";
    EXPECT_GE(placed.client.width(), 600);
    EXPECT_GE(placed.client.height(), 428);
    // Centred before its first show, when the decoration is not yet known: off by half of it.
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    const QPoint centre = placed.Outer().center();
    const QMargins& frame = placed.frame;
    EXPECT_LE(std::abs(centre.x() - desktop.center().x()), (frame.left() + frame.right()) / 2 + 2);
    EXPECT_LE(std::abs(centre.y() - desktop.center().y()), (frame.top() + frame.bottom()) / 2 + 2);
    KeepPicture(placed.Outer(), "window-main.png");
    const QImage client = KeepPicture(placed.client, "window-main-client.png");
    const QRect barArea = StatusBarArea(client);
    const QImage bar = client.copy(barArea);
    bar.save(VELK_ARTEFACT_DIR "/window-statusbar.png");
    EXPECT_GE(barArea.height(), 20);
    const TPanelCount panels = StatusPanels(bar);
    EXPECT_EQ(panels.framed, 17) << "a text runs over a panel's frame";
    EXPECT_EQ(panels.clean, 17) << "a panel cuts its text off";

    // Control > Options...: the menu opens on its first item.
    ASSERT_EQ(RunTool({"xdotool", "key", "alt+c"}), 0);
    Pause(400);
    ASSERT_EQ(RunTool({"xdotool", "key", "Down", "Down", "Return"}), 0);
    ASSERT_EQ(
        RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Emulator Options$"}),
        0);
    Pause(700);
    const std::string options = WindowWithTitle("Emulator Options");
    ASSERT_FALSE(options.empty());
    const TPlacement optionsPlaced = PlacementOf(options);
    EXPECT_GE(optionsPlaced.client.width(), 347);
    EXPECT_GE(optionsPlaced.client.height(), 323);
    // It opens on "Devices"; Ctrl+Tab goes on to the next tab.
    for (const char* tab : {"Devices", "IDE-Interface", "General", "Video", "Audio"}) {
        SCOPED_TRACE(tab);
        const std::string name = std::string("window-options-") + tab + ".png";
        KeepPicture(optionsPlaced.Outer(), name.c_str());
        ASSERT_EQ(RunTool({"xdotool", "key", "--window", options, "ctrl+Tab"}), 0);
        Pause(400);
    }
    ASSERT_EQ(RunTool({"xdotool", "key", "Escape"}), 0);
    Pause(500);

    // Debug > Debug Screen: the first item of its menu.
    ASSERT_EQ(RunTool({"xdotool", "windowactivate", "--sync", main}), 0);
    ASSERT_EQ(RunTool({"xdotool", "key", "alt+d"}), 0);
    Pause(400);
    ASSERT_EQ(RunTool({"xdotool", "key", "Return"}), 0);
    ASSERT_EQ(RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Z80 Debugger$"}),
              0);
    Pause(700);
    const std::string debugger = WindowWithTitle("Z80 Debugger");
    ASSERT_FALSE(debugger.empty());
    const TPlacement debuggerPlaced = PlacementOf(debugger);
    EXPECT_GE(debuggerPlaced.client.width(), 550);
    EXPECT_GE(debuggerPlaced.client.height(), 464);
    KeepPicture(debuggerPlaced.Outer(), "window-debugger.png");

    ASSERT_EQ(RunTool({"xdotool", "windowactivate", "--sync", main}), 0);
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
    ASSERT_EQ(RunTool({"xdotool", "windowactivate", "--sync", window}), 0);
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
    ASSERT_EQ(RunTool({"xdotool", "windowactivate", "--sync", main}), 0);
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

    ASSERT_EQ(RunTool({"xdotool", "windowactivate", "--sync", main}), 0);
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

// Starts a window manager on the display, so that windows are decorated and placed as on a
// desktop; waits until it has taken the screen. A server that has only just started may turn it
// away: it is started again then. -1 when it never takes the screen.
pid_t StartWindowManager() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        pid_t pid = Spawn({"openbox", "--sm-disable"});
        if (pid < 0) return -1;
        for (int i = 0; i < 100; ++i) {
            if (ToolOutput("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
                std::string::npos)
                return pid;
            if (waitpid(pid, nullptr, WNOHANG) == pid) break;
            Pause(50);
        }
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        Pause(200);
    }
    return -1;
}

// Buttons pressed over another program's window reach the emulated mouse: the monitor's "mouse"
// command shows the buttons of each packet on its line, which stays on the screen when a key
// ends the command.
TEST(WindowEndToEnd, ButtonsPressedOverAnotherProgramReachTheMouse) {
    TTempDir dir;
    fs::copy(VELK_RUN_DIR, dir.path, fs::copy_options::recursive);
    pid_t velk = Spawn({VELK_APP}, dir.path);
    ASSERT_GT(velk, 0);
    ASSERT_EQ(RunTool({"xdotool", "search", "--sync", "--name", "VELK Z80 Board Emulator"}), 0);
    Pause(3000);
    const std::string main = WindowWithTitle("VELK Z80 Board Emulator");
    ASSERT_FALSE(main.empty());
    // In the bottom right corner, clear of our window wherever it is placed.
    pid_t other = Spawn({"xmessage", "-geometry", "150x100+860+660", "another program"});
    ASSERT_GT(other, 0);
    ASSERT_EQ(RunTool({"xdotool", "search", "--sync", "--name", "^xmessage$"}), 0);
    Pause(500);
    ASSERT_EQ(RunTool({"xdotool", "windowactivate", "--sync", main}), 0);
    ASSERT_EQ(RunTool({"xdotool", "type", "--delay", "80", "mouse"}), 0);
    ASSERT_EQ(RunTool({"xdotool", "key", "Return"}), 0);
    Pause(1000);

    ASSERT_EQ(RunTool({"xdotool", "mousemove", "--sync", "930", "690"}), 0);
    ASSERT_EQ(RunTool({"xdotool", "mousedown", "1"}), 0);
    Pause(200);
    ASSERT_EQ(RunTool({"xdotool", "mousedown", "3"}), 0);
    Pause(1000);
    ASSERT_EQ(RunTool({"xdotool", "windowactivate", "--sync", main}), 0);
    ASSERT_EQ(RunTool({"xdotool", "key", "Escape"}), 0);
    Pause(500);
    ASSERT_EQ(RunTool({"xdotool", "mouseup", "3"}), 0);
    ASSERT_EQ(RunTool({"xdotool", "mouseup", "1"}), 0);
    ASSERT_EQ(RunTool({"xdotool", "windowactivate", "--sync", main}), 0);
    ASSERT_EQ(RunTool({"xdotool", "key", "alt+f"}), 0);
    Pause(300);
    ASSERT_EQ(RunTool({"xdotool", "key", "x"}), 0);
    ASSERT_EQ(WaitFor(velk, 15), 0) << "velk did not leave through File > Exit";
    kill(other, SIGTERM);
    waitpid(other, nullptr, 0);

    std::string ram = dir.Read("main.ram");
    ASSERT_GE(ram.size(), kTextBuffer + kColumns * kRows);
    std::string shown;
    for (int r = 0; r < kRows; ++r) {
        std::string row = ram.substr(kTextBuffer + r * kColumns, kColumns);
        size_t at = row.find("buttons ");
        if (at != std::string::npos) shown = row.substr(at, 11);
    }
    EXPECT_EQ(shown, "buttons LR-") << "left and right held over the other program";
}

// The place and size of a window, from xdotool.
QRect WindowGeometry(const std::string& id) {
    std::istringstream shell(ToolOutput("xdotool getwindowgeometry --shell " + id));
    std::map<std::string, int> values;
    for (std::string line; std::getline(shell, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos && equals + 1 < line.size() &&
            std::isdigit(static_cast<unsigned char>(line[equals + 1])))
            values[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
    }
    return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
}

QImage ScreenShot(const std::string& name) {
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
    shot.save(QString::fromStdString(std::string(VELK_ARTEFACT_DIR "/") + name));
    return shot;
}

// Starts velk on a copy of the run folder given on its command line, from another folder; waits
// for the monitor's prompt and gives the window the focus. The window's id, or "".
std::string StartInFolder(const TTempDir& run, const TTempDir& elsewhere, pid_t& velk) {
    fs::copy(VELK_RUN_DIR, run.path, fs::copy_options::recursive);
    velk = Spawn({VELK_APP, run.path.string()}, elsewhere.path);
    if (velk < 0) return {};
    if (RunTool({"xdotool", "search", "--sync", "--name", "VELK Z80 Board Emulator"}) != 0)
        return {};
    Pause(3000); // boot to the prompt
    const std::string id = WindowWithTitle("VELK Z80 Board Emulator");
    if (!id.empty()) RunTool({"xdotool", "windowactivate", "--sync", id});
    return id;
}

void ExitThroughTheMenu(pid_t velk) {
    ASSERT_EQ(RunTool({"xdotool", "key", "alt+f"}), 0);
    Pause(300);
    ASSERT_EQ(RunTool({"xdotool", "key", "x"}), 0);
    ASSERT_EQ(WaitFor(velk, 15), 0) << "velk did not leave through File > Exit";
}

// View > 2x makes the window 800 pixels wide; Scroll Lock puts the picture full screen with
// black bars above and below, and back. velk is started with its run folder on the command line,
// so its files are written there; the choice is in the settings afterwards.
TEST(WindowEndToEnd, ViewSizeAndFullScreenFromTheMenuAndTheKey) {
    TTempDir run, elsewhere;
    pid_t velk = -1;
    const std::string id = StartInFolder(run, elsewhere, velk);
    ASSERT_FALSE(id.empty());
    // The 600 x 408 picture, or the status bar where that is wider.
    const int first = WindowGeometry(id).width();
    EXPECT_GE(first, 600);

    // The menu opens on its first item, the 600 x 408 stretch; two down is 2x.
    ASSERT_EQ(RunTool({"xdotool", "key", "alt+v"}), 0);
    Pause(400);
    ASSERT_EQ(RunTool({"xdotool", "key", "Down", "Down", "Return"}), 0);
    Pause(1000);
    const QRect twice = WindowGeometry(id);
    EXPECT_EQ(twice.width(), std::max(800, first));
    EXPECT_GT(twice.height(), 480);
    const QImage window = QGuiApplication::primaryScreen()
                              ->grabWindow(std::stoul(id))
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    window.save(VELK_ARTEFACT_DIR "/view-2x.png");
    EXPECT_EQ(window.width(), twice.width());

    ASSERT_EQ(RunTool({"xdotool", "key", "Scroll_Lock"}), 0);
    Pause(1500);
    const QImage full = ScreenShot("view-fullscreen.png");
    EXPECT_EQ(WindowGeometry(id).size(), full.size());
    // 5:3 on 1024 x 768: 1024 x 614 at y = 77, black above and below.
    const QRgb background = Background(full);
    const QRect area = ScreenArea(full, background);
    EXPECT_GE(area.width(), 1020) << "the picture does not span the screen";
    EXPECT_NEAR(area.bottom(), 77 + 614 - 1, 2);
    for (int y : {0, 70, 695, 767})
        for (int x : {0, 512, 1023})
            EXPECT_EQ(full.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;

    ASSERT_EQ(RunTool({"xdotool", "key", "Scroll_Lock"}), 0);
    Pause(1500);
    EXPECT_EQ(WindowGeometry(id).width(), twice.width()) << "full screen did not end";
    ScreenShot("view-after-fullscreen.png");

    ExitThroughTheMenu(velk);
    EXPECT_TRUE(fs::exists(run.path / "main.ram"));
    EXPECT_TRUE(fs::exists(run.path / "vurarad.log"));
    EXPECT_FALSE(fs::exists(elsewhere.path / "main.ram"));
    EXPECT_FALSE(fs::exists(elsewhere.path / "vurarad.log"));
    const fs::path confPath = fs::path(std::getenv("XDG_CONFIG_HOME")) / "velk" / "velk.conf";
    std::ifstream conf(confPath);
    const std::string settings{std::istreambuf_iterator<char>(conf),
                               std::istreambuf_iterator<char>()};
    fs::remove(confPath); // the other runs start at the default picture
    EXPECT_NE(settings.find("Picture=2x"), std::string::npos) << settings;
    EXPECT_NE(settings.find("FullScreen=false"), std::string::npos) << settings;
}

// A file dragged from another program and dropped on the window reaches the monitor's recv
// over the serial link: its bytes are in the transfer buffer (0x8000 of bank 1).
TEST(WindowEndToEnd, DroppedFileReachesTheFirmware) {
    TTempDir run, elsewhere;
    std::string file;
    for (int i = 0; i < 700; ++i)
        file += static_cast<char>(i * 37 + i / 256);
    elsewhere.Write("drop.bin", file);
    pid_t velk = -1;
    const std::string id = StartInFolder(run, elsewhere, velk);
    ASSERT_FALSE(id.empty());
    const QRect window = WindowGeometry(id);
    ASSERT_EQ(RunTool({"xdotool", "type", "--delay", "80", "recv"}), 0);
    ASSERT_EQ(RunTool({"xdotool", "key", "Return"}), 0);
    Pause(1000);

    pid_t source = Spawn({VELK_DRAG_SOURCE, (elsewhere.path / "drop.bin").string(), "880", "620"});
    ASSERT_GT(source, 0);
    ASSERT_EQ(RunTool({"xdotool", "search", "--sync", "--name", "velk drag source"}), 0);
    Pause(500);
    const QPoint target = window.center();
    const std::vector<QPoint> path = {{930, 670}, {900, 640}, {700, 500}, {500, 400}, target};
    ASSERT_EQ(RunTool({"xdotool", "mousemove", "940", "680"}), 0);
    ASSERT_EQ(RunTool({"xdotool", "mousedown", "1"}), 0);
    for (QPoint p : path) {
        Pause(300);
        ASSERT_EQ(RunTool({"xdotool", "mousemove", std::to_string(p.x()), std::to_string(p.y())}),
                  0);
    }
    Pause(500);
    ASSERT_EQ(RunTool({"xdotool", "mouseup", "1"}), 0);
    EXPECT_EQ(WaitFor(source, 10), 0) << "the window did not take the drop";
    Pause(2000); // the transfer
    ScreenShot("drop-recv.png");
    ASSERT_EQ(RunTool({"xdotool", "windowactivate", "--sync", id}), 0);
    ExitThroughTheMenu(velk);

    const std::string ram = run.Read("main.ram");
    ASSERT_GE(ram.size(), 0x8000 + file.size());
    EXPECT_TRUE(ram.compare(0x8000, file.size(), file) == 0) << "the file is not in the buffer";
    std::string screen = ram.substr(kTextBuffer, kColumns * kRows);
    EXPECT_NE(screen.find("drop.bin: 02BC bytes at 8000"), std::string::npos) << screen;
}

// --help, --version and a missing folder need no display.
TEST(WindowEndToEnd, CommandLineAnswersWithoutADisplay) {
    const std::string app = std::string("env -u DISPLAY QT_QPA_PLATFORM=xcb ") + VELK_APP;
    EXPECT_EQ(ToolOutput(app + " --version"), std::string("velk ") + kVelkVersion);
    EXPECT_EQ(ToolOutput(app + " --help").rfind("usage: velk ", 0), 0u);
    EXPECT_EQ(ToolOutput(app + " --help >/dev/null; echo $?"), "0");
    const std::string missing = app + " /no/such/velk/folder";
    EXPECT_EQ(ToolOutput(missing + " >/dev/null 2>&1; echo $?"), "2");
    EXPECT_NE(ToolOutput(missing + " 2>&1").find("no such folder: /no/such/velk/folder"),
              std::string::npos);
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
    pid_t windowManager = StartWindowManager();
    if (windowManager < 0) {
        std::fprintf(stderr, "cannot start openbox\n");
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A sanitizer build of velk reports leaks at exit; those of system libraries are not ours.
    setenv("LSAN_OPTIONS", "suppressions=" VELK_LSAN_SUPPRESSIONS, 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The windows' settings go to a scratch folder, never to the user's.
    TTempDir settings;
    setenv("XDG_CONFIG_HOME", settings.path.c_str(), 1);
    int result;
    {
        QGuiApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    kill(windowManager, SIGTERM);
    waitpid(windowManager, nullptr, 0);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return result;
}
