// velk-headless: the VELK board without a window, for automation and end-to-end tests.
//
// It reads "config.txt" from its folder exactly as the desktop application's cold reset does,
// drives the board through Step() as the window does, and at the end does what an orderly
// close does: the SD commit decision and the four memory dumps.
#include "audio/PacedAudioOutput.h"
#include "audio/WavWriter.h"
#include "base/AtomicFile.h"
#include "base/HostServices.h"
#include "base/Version.h"
#include "board/Cputhread.h"
#include "board/Diagnostics.h"
#include "board/Emulator.h"
#include "debug/GdbMachine.h"
#include "debug/GdbServer.h"
#include "tools/HeadlessDebug.h"
#include "tools/InputScript.h"
#include "tools/PngFile.h"
#include "tools/SerialPty.h"
#include "video/FrameCompose.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Set only by the signal handler and read by Run at the top of every step. The volatile
// sig_atomic_t type makes the handler's write visible to the loop.
volatile std::sig_atomic_t interrupted = 0;

// Only raises the flag. Run then returns at its next step, and main still does every end-of-run
// step: reports, screenshot, save state, the SD commit question and shutdown.
void OnInterrupt(int) {
    interrupted = 1;
}

// Printed to stdout for --help. For a wrong option it goes to stderr and the exit status is 2.
void Usage(std::FILE* out) {
    std::fprintf(
        out, "usage: velk-headless [options]\n"
             "  --version            print the version and exit\n"
             "  --dir DIR            folder with config.txt (default: the current folder)\n"
             "  --frames N           run N frames of 319488 cycles\n"
             "  --cycles N           run N cycles\n"
             "  --seconds S          run S seconds of emulated time\n"
             "                       (without a length it runs until interrupted)\n"
             "  --realtime           pace the run as the window does (302500 cycles per 15 ms)\n"
             "  --log LIST           diagnostics categories to log to vurarad.log, comma\n"
             "                       separated, or 'all': cpu pic timer audio misc palette\n"
             "                       video kbmouse maths sd rs232 unused\n"
             "  --break LIST         stop at breakpoints: a comma-separated list of\n"
             "                       'ADDR', 'ADDR if CONDITION', 'ADDR hits N' (from the Nth\n"
             "                       hit on); ADDR hexadecimal or a label; repeatable\n"
             "  --watch SPEC         stop after an access: '[ram:|port:]FIRST[-LAST][/r|/w|/rw]'\n"
             "                       (writes by default; ram: main RAM addresses); repeatable\n"
             "  --symbols FILE       read labels from an assembler's label file; repeatable\n"
             "  --load FILE@ADDR     put a program into memory at ADDR; repeatable\n"
             "  --load-after S       load the programs after S seconds of emulated time\n"
             "                       (the boot ROM's start); default: before the run\n"
             "  --pc ADDR            start the program at ADDR (after the loads)\n"
             "  --trace FILE         keep a trace of the last 65536 instructions and write it\n"
             "                       to FILE at the end\n"
             "  --gdb PORT           serve GDB remote protocol clients on PORT; the machine\n"
             "                       waits stopped for the first client\n"
             "  --gdb-listen ADDRESS listen there instead of 127.0.0.1\n"
             "  --stats              print cycles, host time and speed at the end\n"
             "  --timeline FILE      record the frame timeline and write the last whole frame's\n"
             "                       events (register writes, blits, interrupts) to FILE at\n"
             "                       the end\n"
             "  --send FILE          send FILE over the serial link when the run begins\n"
             "  --transfer-report    print one line for each serial transfer that ends\n"
             "  --serial-pty         bind the serial port to a new pseudo-terminal and print\n"
             "                       its path; the file transfer is off while it is bound\n"
             "  --sd-commit ANSWER   answer to the SD commit question at the end of the run:\n"
             "                       yes, no (the default) or cancel\n"
             "  --screenshot FILE    write the screen (400x240) to a PNG file at the end\n"
             "  --scale 600x408      with --screenshot, write the window's stretched picture\n"
             "  --wav FILE           write the sound output (48000 Hz stereo) to a WAV file\n"
             "  --wav-channels PREFIX\n"
             "                       write each sound channel's share of the output to its own\n"
             "                       WAV file: PREFIX0.wav to PREFIX3.wav (48000 Hz stereo)\n"
             "  --type TEXT          type TEXT on a UK keyboard, one key change every 20 ms;\n"
             "                       a line break or \\n is Enter\n"
             "  --type-delay S       start typing after S seconds of emulated time (default 1)\n"
             "  --keys SCRIPT        key presses and releases: 'TIME press NAME; TIME release\n"
             "                       NAME', TIME in emulated seconds; @FILE reads the script\n"
             "                       from FILE\n"
             "  --mouse SCRIPT       mouse events: 'TIME move X Y; TIME down BUTTON; TIME up\n"
             "                       BUTTON', BUTTON left, right or middle; @FILE as --keys\n"
             "  --control SCRIPT     control events: 'TIME reset' (Reset (Cold Boot)) and\n"
             "                       'TIME nmi'; @FILE as --keys\n"
             "  --seed N             seed the generator of R at cold resets (default: random);\n"
             "                       runs with the same seed, files and input are identical\n"
             "  --load-state FILE    load a save state before the run; the run's length counts\n"
             "                       from there, and input events due by then are skipped\n"
             "  --save-state FILE    write a save state at the end of the run\n"
             "  --rewind             record the run's history (a snapshot every emulated\n"
             "                       second and every input), as the window does while its\n"
             "                       debugger is open\n"
             "  -h, --help           print this help and exit\n");
}

// Message boxes become lines on stderr; questions take a fixed answer.
class TConsoleDialogs : public THostDialogs {
public:
    // Counts each error so that main can tell, by comparing the count before and after
    // ConfirmQuit, whether the SD commit failed.
    void ShowError(const std::string& title, const std::string& text) override {
        Print("error", title, text);
        ++errors;
    }
    void ShowWarning(const std::string& title, const std::string& text) override {
        Print("warning", title, text);
    }
    // Never waits for a person: it logs the question, then the fixed answer taken from
    // --sd-commit, and returns that answer.
    Answer AskYesNoCancel(const std::string& title, const std::string& text) override {
        Print("question", title, text);
        std::fprintf(stderr, "velk-headless: answered %s\n",
                     answer == Answer::Yes  ? "Yes"
                     : answer == Answer::No ? "No"
                                            : "Cancel");
        return answer;
    }
    // Only recorded. main checks it right after building the emulator and exits with status 2 if
    // the board asked to stop.
    void RequestTerminate() override { terminateRequested = true; }

    Answer answer = Answer::No;
    bool terminateRequested = false;
    int errors = 0;

private:
    // Carriage returns become spaces so the text of a message box stays on one stderr line; line
    // feeds are left as they are.
    static void Print(const char* kind, const std::string& title, const std::string& text) {
        std::string oneLine = text;
        std::replace(oneLine.begin(), oneLine.end(), '\r', ' ');
        std::fprintf(stderr, "velk-headless: %s: %s: %s\n", kind, title.c_str(), oneLine.c_str());
    }
};

struct TOptions {
    std::filesystem::path dir = ".";
    std::filesystem::path send;
    bool transferReport = false;
    bool serialPty = false;
    THostDialogs::Answer sdCommit = THostDialogs::Answer::No;
    // --frames, --cycles and --seconds all write here, so the last of them given wins. Empty means
    // the run goes on until interrupted or ended by a debugger stop.
    std::optional<uint64_t> cycles;
    bool realtime = false;
    std::vector<std::string> logCategories;
    TDebugOptions debug;
    bool stats = false;
    std::filesystem::path screenshot;
    bool scaled = false;
    std::filesystem::path wav;
    std::string wavChannels; // the prefix of the channels' files
    std::optional<std::string> typeText;
    // Seconds of emulated time before the first typed key change.
    double typeDelay = 1;
    std::string keyScript;
    std::string mouseScript;
    std::string controlScript;
    // Empty leaves the host's seed unset.
    std::optional<uint32_t> seed;
    std::filesystem::path loadState;
    std::filesystem::path saveState;
    bool rewind = false;
    // Records the frame timeline and writes the last complete frame's text there at the end.
    std::filesystem::path timeline;
};

// A category's index in this table is cast to DiagCategory, so the order must follow that
// enumeration's values.
const char* const kCategoryKeys[kDiagCategoryCount] = {"cpu",   "pic",     "timer", "audio",
                                                       "misc",  "palette", "video", "kbmouse",
                                                       "maths", "sd",      "rs232", "unused"};

// Names arrive lowercased from SplitList. "all" enables every category, and an unknown name stops
// with a message and false, leaving earlier names enabled. An empty list enables nothing.
bool EnableCategories(TDiagMonitor& monitor, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (name == "all") {
            for (int c = 0; c < kDiagCategoryCount; ++c)
                monitor.SetCategoryEnabled(static_cast<DiagCategory>(c), true);
            continue;
        }
        auto key = std::find_if(std::begin(kCategoryKeys), std::end(kCategoryKeys),
                                [&](const char* k) { return name == k; });
        if (key == std::end(kCategoryKeys)) {
            std::fprintf(stderr, "velk-headless: unknown diagnostics category '%s'\n",
                         name.c_str());
            return false;
        }
        monitor.SetCategoryEnabled(static_cast<DiagCategory>(key - std::begin(kCategoryKeys)),
                                   true);
    }
    return true;
}

// For example, "CPU,,Timer" gives {"cpu", "timer"}: items are lowercased and empty ones dropped.
// Looping while start <= size also handles the item after the last comma. An empty list gives no
// items.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string item = list.substr(start, comma - start);
        std::transform(item.begin(), item.end(), item.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!item.empty()) items.push_back(item);
        start = comma + 1;
    }
    return items;
}

// The whole text must be a number that is not negative: "1.5" passes, while "-1", "" and "3s"
// fail.
bool ParseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= 0;
}

// Takes the value of an option that has one. Returns 0 when it is good, else the exit status.
int ParseValueOption(const std::string& arg, const char* value, TOptions& options) {
    double number = 0;
    if (arg == "--dir") {
        options.dir = value;
    } else if (arg == "--log") {
        options.logCategories = SplitList(value);
    } else if (arg == "--screenshot") {
        options.screenshot = value;
    } else if (arg == "--wav") {
        options.wav = value;
    } else if (arg == "--wav-channels") {
        options.wavChannels = value;
    } else if (arg == "--type") {
        options.typeText = value;
    } else if (arg == "--type-delay") {
        if (!ParseSeconds(value, options.typeDelay)) {
            std::fprintf(stderr, "velk-headless: --type-delay takes a number of seconds\n");
            return 2;
        }
    } else if (arg == "--keys") {
        options.keyScript = value;
    } else if (arg == "--mouse") {
        options.mouseScript = value;
    } else if (arg == "--control") {
        options.controlScript = value;
    } else if (arg == "--load-state") {
        options.loadState = value;
    } else if (arg == "--save-state") {
        options.saveState = value;
    } else if (arg == "--timeline") {
        options.timeline = value;
    } else if (arg == "--seed") {
        char* end = nullptr;
        errno = 0;
        // Base 0 takes "0x10" as 16 and a leading 0 as octal. A leading minus is refused by hand,
        // because strtoull would otherwise wrap a negative value into a large one.
        unsigned long long seed = std::strtoull(value, &end, 0);
        if (end == value || *end != '\0' || errno != 0 || seed > 0xFFFFFFFFull || value[0] == '-') {
            std::fprintf(stderr, "velk-headless: --seed takes a number from 0 to 4294967295\n");
            return 2;
        }
        options.seed = static_cast<uint32_t>(seed);
    } else if (arg == "--scale") {
        if (std::strcmp(value, "600x408") != 0) {
            std::fprintf(stderr, "velk-headless: --scale takes 600x408\n");
            return 2;
        }
        options.scaled = true;
    } else if (!ParseNumber(value, number)) {
        std::fprintf(stderr, "velk-headless: %s takes a number\n", arg.c_str());
        return 2;
    } else if (arg == "--frames") {
        // The fraction is dropped before multiplying: "1.5" counts as 1 frame, 319488 cycles, and
        // "2" is 638976 cycles.
        options.cycles = static_cast<uint64_t>(number) * 319488;
    } else if (arg == "--cycles") {
        options.cycles = static_cast<uint64_t>(number);
    } else {
        // The remaining option is --seconds.
        options.cycles = SecondsToCycles(number);
    }
    return 0;
}

// The serial transfer and SD card options that take a value. Returns 0 when it is good, else the
// exit status.
int ParseStorageOption(const std::string& arg, const char* value, TOptions& options) {
    // --send takes any path. Anything else here is --sd-commit, whose value must match yes, no or
    // cancel exactly, letter case included.
    if (arg == "--send") {
        options.send = value;
        return 0;
    }
    static const std::pair<const char*, THostDialogs::Answer> answers[] = {
        {"yes", THostDialogs::Answer::Yes},
        {"no", THostDialogs::Answer::No},
        {"cancel", THostDialogs::Answer::Cancel}};
    for (const auto& [name, answer] : answers) {
        if (std::strcmp(value, name) == 0) {
            options.sdCommit = answer;
            return 0;
        }
    }
    std::fprintf(stderr, "velk-headless: --sd-commit takes yes, no or cancel\n");
    return 2;
}

// One line on stdout for each serial transfer that ends.
void PrintTransferOutcome(const TVELKSerial::TOutcome& outcome) {
    // Flushed after each line so a program reading stdout through a pipe sees each outcome as the
    // transfer ends, not when the run ends.
    const char* direction = outcome.receiving ? "receive" : "send";
    if (outcome.success) {
        std::printf("transfer %s ok \"%s\" %u bytes\n", direction, outcome.name.c_str(),
                    outcome.bytes);
    } else {
        std::printf("transfer %s failed \"%s\" %u of %u bytes: %s\n", direction,
                    outcome.name.c_str(), outcome.bytes, outcome.fileSize, outcome.reason.c_str());
    }
    std::fflush(stdout);
}

// The last complete frame of the timeline as text.
bool WriteTimeline(const TFrameTimeline& timeline, const std::filesystem::path& path) {
    // With no frame completed, the file still gets written, holding one fixed line.
    const std::string text = timeline.HasFrame()
                                 ? TimelineFrameText(timeline.Frame(), timeline.Dropped())
                                 : std::string("no complete frame recorded\n");
    std::string reason;
    if (!ReplaceFileContents(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                             reason)) {
        std::fprintf(stderr, "velk-headless: --timeline: cannot write %s: %s\n",
                     path.string().c_str(), reason.c_str());
        return false;
    }
    return true;
}

// Returns 0 when the options are good, -1 after --help, otherwise the exit status.
int ParseOptions(int argc, char** argv, TOptions& options) {
    static const char* const valueOptions[] = {
        "--dir",   "--frames", "--cycles",       "--seconds",    "--log",        "--screenshot",
        "--scale", "--wav",    "--wav-channels", "--type",       "--type-delay", "--keys",
        "--mouse", "--seed",   "--load-state",   "--save-state", "--control",    "--timeline"};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool takesValue = std::find(std::begin(valueOptions), std::end(valueOptions), arg) !=
                          std::end(valueOptions);
        // Debug options are tried first and handled by HeadlessDebug; a nonzero status from them
        // ends parsing with that status. Without a value after it, a debug option falls through to
        // the checks below.
        if (IsDebugValueOption(arg) && i + 1 < argc) {
            if (int status = *ParseDebugOption(arg, argv[++i], options.debug)) return status;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return -1;
        } else if (arg == "--version") {
            std::printf("velk-headless %s\n", kVelkVersion);
            return -1;
        } else if (arg == "--realtime") {
            options.realtime = true;
        } else if (arg == "--stats") {
            options.stats = true;
        } else if (arg == "--transfer-report") {
            options.transferReport = true;
        } else if (arg == "--serial-pty") {
            options.serialPty = true;
        } else if (arg == "--rewind") {
            options.rewind = true;
        } else if ((arg == "--send" || arg == "--sd-commit") && i + 1 < argc) {
            if (int status = ParseStorageOption(arg, argv[++i], options)) return status;
        } else if (takesValue && i + 1 < argc) {
            if (int status = ParseValueOption(arg, argv[++i], options)) return status;
        } else {
            Usage(stderr);
            return 2;
        }
    }
    // Checked after every option is read, so the order of --send and --serial-pty on the command
    // line does not matter.
    if (options.serialPty && !options.send.empty()) {
        std::fprintf(stderr, "velk-headless: --send needs the file transfer, which --serial-pty "
                             "turns off\n");
        return 2;
    }
    return 0;
}

// Prints why an input option is wrong and gives the exit status for it.
int InputError(const std::string& option, const std::string& reason) {
    std::fprintf(stderr, "velk-headless: %s: %s\n", option.c_str(), reason.c_str());
    return 2;
}

// Builds the run's input events from --type, --keys and --mouse. Returns 0 when they are good,
// else the exit status.
int BuildInput(const TOptions& options, TInputSchedule& schedule) {
    // Every source's events go into one vector and reach the schedule in a single Add. Events due
    // at the same cycle therefore stay in this order: typed text, then keys, mouse and control.
    std::vector<TInputEvent> events;
    std::string error;
    // Typing starts at the cycle of --type-delay, by default the cycles of 1 second of emulated
    // time.
    if (options.typeText &&
        !TypeText(*options.typeText, SecondsToCycles(options.typeDelay), events, error))
        return InputError("--type", error);
    using TParser = bool (*)(std::string_view, std::vector<TInputEvent>&, std::string&);
    // Pairs each script option with its argument and parser, so one loop reads, labels and parses
    // all three in the same way.
    const std::tuple<const char*, const std::string&, TParser> scripts[] = {
        {"--keys", options.keyScript, ParseKeyScript},
        {"--mouse", options.mouseScript, ParseMouseScript},
        {"--control", options.controlScript, ParseControlScript}};
    for (const auto& [option, argument, parse] : scripts) {
        std::string script;
        // An empty argument means the option was not given.
        if (argument.empty()) continue;
        if (!ReadScriptArgument(argument, script, error)) return InputError(option, error);
        std::string label = option;
        // "--keys" with "@moves.txt" is labelled "--keys moves.txt", so a parse error names the
        // file the script came from.
        if (argument[0] == '@') label.append(" ").append(argument, 1);
        if (!parse(script, events, error)) return InputError(label, error);
    }
    schedule.Add(events);
    return 0;
}

using TChannelWavs = std::array<TWavWriter, TAudioOutput::kStreamCount>;

// Creates the channels' files PREFIX0.wav to PREFIX3.wav. False after a message, with none of
// them left behind.
bool OpenChannelWavs(const std::string& prefix, TChannelWavs& wavs) {
    // Files are named PREFIX plus the channel index: "out/ch" gives out/ch0.wav upward. When file
    // i fails to open, files 0 to i-1 are closed and deleted, so a failed start leaves none of
    // them.
    std::string error;
    for (size_t i = 0; i < wavs.size(); ++i) {
        if (wavs[i].Open(prefix + std::to_string(i) + ".wav", 2, TAudioOutput::kSampleRate, error))
            continue;
        std::fprintf(stderr, "velk-headless: --wav-channels: %s\n", error.c_str());
        for (size_t made = 0; made < i; ++made) {
            wavs[made].Close(error);
            std::error_code ignored;
            std::filesystem::remove(prefix + std::to_string(made) + ".wav", ignored);
        }
        return false;
    }
    return true;
}

// Completes the channels' files. False after a message for each that could not be written.
bool CloseChannelWavs(TChannelWavs& wavs) {
    // Closes every file even after one fails, so each failure gets its own message.
    bool ok = true;
    for (TWavWriter& wav : wavs) {
        std::string error;
        if (!wav.Close(error)) {
            std::fprintf(stderr, "velk-headless: --wav-channels: %s\n", error.c_str());
            ok = false;
        }
    }
    return ok;
}

// Writes the composed screen, or the window's stretched picture, to a PNG file.
bool SaveScreenshot(const TVELKVideo& video, const TOptions& options) {
    // Composes the video state as it is at the time of the call, at the frame size. It is
    // stretched to the screen size only with --scale.
    std::vector<uint32_t> frame(kFrameWidth * kFrameHeight);
    ComposeFrame(video, frame.data());
    std::vector<uint32_t> screen;
    const uint32_t* pixels = frame.data();
    int width = kFrameWidth, height = kFrameHeight;
    if (options.scaled) {
        screen.resize(kScreenWidth * kScreenHeight);
        StretchFrame(frame.data(), screen.data());
        pixels = screen.data();
        width = kScreenWidth;
        height = kScreenHeight;
    }
    std::string error;
    if (!WritePng(options.screenshot, pixels, width, height, error)) {
        std::fprintf(stderr, "velk-headless: screenshot: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The debugger around a run: the engine, and the GDB server with its target when one serves.
struct TRunDebugging {
    TDebugger* debugger = nullptr;
    TGdbServer* server = nullptr;
    // The serial port's pseudo-terminal, when the port is bound to one.
    TSerialPty* pty = nullptr;
    // A stop of the debugger ends the run (without a server, when breakpoints were given).
    bool stopEndsRun = false;
};

// The host's bytes into the port while it has room; when the host closes its end, the port goes
// back to the file transfer.
void PollSerialPty(TEmulator& emulator, TSerialPty& pty) {
    // Does nothing once the port is unbound, so after the host end closes, later calls return at
    // once. The port's room limits how much host input is read.
    if (!emulator.SerialBound()) return;
    const auto result =
        pty.Poll(emulator.SerialRoom(), [&emulator](const uint8_t* bytes, size_t count) {
            emulator.SerialInput(bytes, count);
        });
    if (result == TSerialPty::TPollResult::HostClosed) {
        emulator.UnbindSerial();
        std::fprintf(stderr, "velk-headless: the serial port's host end closed: unbound\n");
    }
}

// True only when the board both asks to be stopped and is stopped; one of the two alone is not
// enough.
bool StandsStill(const TVELKBoard& board) {
    return board.RequestedState() == RunStopped && board.CurrentState() == RunStopped;
}

// Runs for the cycle count from where it starts, until a debugger stop (when it ends the run) or
// until interrupted, playing the sound output for the cycles of each step and delivering the
// input events that have come due before each step. Unpaced, a step ends at the next input
// event, and the run ends with its slice paused at the first instruction boundary at or after
// the count, so that a save state continues it exactly; paced, every step keeps its full length
// (the last one shortened to the count) and events wait for the end of the step. While a GDB
// server serves, a stopped machine waits for its client. True when a debugger stop ended it.
bool Run(TEmulator& emulator, std::optional<uint64_t> cycles, TMainThreadQueue* queue,
         TPacedAudioOutput& audio, TInputSchedule& input, const TRunDebugging& debugging) {
    TVELKBoard& board = emulator.GetBoard();
    // The last cycle count handed to the audio. Each step advances the audio by exactly the cycles
    // the board ran, which can differ from the slice asked for.
    uint64_t played = board.CyclesRun();
    std::optional<uint64_t> end;
    // Counted from where this run starts. For example, a state loaded at cycle 1000000 with
    // --cycles 500 ends at 1000500.
    if (cycles) end = board.CyclesRun() + *cycles;
    // Unpaced only: the board itself pauses at the first instruction boundary at or after the end.
    if (end && !queue) board.PauseAtCycle(*end);
    for (;;) {
        if (interrupted) return false;
        if (end && board.CyclesRun() >= *end) return false;
        // While a client is served and the machine stands still, the poll waits 10 ms so the loop
        // does not spin. If a command resumes the machine, the step runs in this same pass;
        // otherwise the pass ends without running anything.
        if (debugging.server) {
            const bool still = StandsStill(board);
            debugging.server->Poll(still ? 10 : 0);
            if (still && StandsStill(board)) continue;
        }
        // Host input from the pseudo-terminal enters the port before each step.
        if (debugging.pty) PollSerialPty(emulator, *debugging.pty);
        // Due events go in before the step, and a cold reset event resets the emulator. Unpaced
        // slices end at the next event's cycle, so an event arrives at its own cycle; paced steps
        // deliver it at the next step's start.
        input.DeliverDue(board.CyclesRun(), emulator, [&emulator] { emulator.ColdReset(); });
        // Paced: the last step is cut to what remains, so 100 cycles left gives a slice of 100.
        int32_t slice = TVELKBoard::kSliceCycles;
        if (end && queue)
            slice = static_cast<int32_t>(
                std::min<uint64_t>(*end - board.CyclesRun(), static_cast<uint64_t>(slice)));
        board.sliceCycles = queue ? slice : input.SliceCycles(board.CyclesRun(), slice);
        // Paced, the step comes through the main-thread queue instead of a direct Step call.
        if (queue)
            queue->WaitAndService(50);
        else
            emulator.Step();
        audio.AdvanceCycles(board.CyclesRun() - played);
        played = board.CyclesRun();
        // Returns true only when stops end the run and the board asked for a breakpoint stop;
        // without stopEndsRun a stop leaves the loop running.
        if (debugging.stopEndsRun && board.RequestedState() == RunBreakpoint) return true;
    }
}

// What ended the run at a debugger stop.
void PrintStop(const TVELKBoard& board, TDebugger& debugger) {
    // With no recorded reason, or a breakpoint, it prints the PC line; any recorded reason is also
    // described on its own line.
    std::optional<TStopReason> stop = debugger.TakeStop();
    if (!stop || stop->kind == TStopKind::Breakpoint)
        std::printf("Breakpoint reached at 0x%4.4X\n", board.GetPC());
    if (stop) std::printf("%s\n", debugger.Describe(*stop).c_str());
}

// Sets up what the debugging options ask for: symbols, then (after running the boot ROM for
// --load-after) programs, the PC, breakpoints, watchpoints and the trace. False after a message.
bool SetUpDebugging(TEmulator& emulator, TDebugger& debugger, const TOptions& options,
                    TPacedAudioOutput& audio, TInputSchedule& input) {
    // Symbols come first, so when they fail, neither the boot-ROM pre-run nor the loads take
    // place.
    std::string error;
    bool ok = LoadSymbols(debugger, options.debug, error);
    // The pre-run is unpaced and has no debugging, so nothing stops it early. It delivers the
    // input events that come due in it, and the breakpoints set below are not yet in place during
    // it.
    if (ok && options.debug.loadAfter)
        Run(emulator, SecondsToCycles(*options.debug.loadAfter), nullptr, audio, input, {});
    // Short-circuits: programs load only after symbols loaded, and breakpoints are set only after
    // the programs loaded.
    ok = ok && LoadPrograms(emulator, debugger, options.debug, error) &&
         SetBreakpoints(debugger, options.debug, error);
    if (!ok) {
        std::fprintf(stderr, "velk-headless: %s\n", error.c_str());
        return false;
    }
    // Tracing starts after the pre-run, so the boot ROM's instructions before the loads are not in
    // the trace.
    if (!options.debug.traceFile.empty()) debugger.EnableTrace(true);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    TOptions options;
    // -1 after --help or --version becomes exit status 0; a parse error keeps its own status.
    if (int status = ParseOptions(argc, argv, options)) return status < 0 ? 0 : status;
    TInputSchedule input;
    // Input is built before any emulator exists, so a wrong script exits with status 2 before
    // config.txt is read or any file is written.
    if (int status = BuildInput(options, input)) return status;

    TDiagMonitor monitor;
    if (!EnableCategories(monitor, options.logCategories)) return 2;

    TConsoleDialogs dialogs;
    // The fixed answer to the SD commit question asked by ConfirmQuit at the end.
    dialogs.answer = options.sdCommit;
    TSteadyClock clock;
    TMainThreadQueue queue;
    TEmulatorHost host;
    host.dialogs = &dialogs;
    host.clock = &clock;
    host.workDir = options.dir;
    host.seed = options.seed;
    // Only --realtime gives the host a synchronizer; Run is given the queue for that case only,
    // which makes it run paced.
    if (options.realtime) host.synchronizer = &queue;
    // The sound plays at the pace of emulated time, into the WAV file or nowhere.
    TWavWriter wav;
    std::string error;
    // The main WAV file is opened before the emulator is built, so a path that cannot be written
    // fails at once.
    if (!options.wav.empty() && !wav.Open(options.wav, 2, TAudioOutput::kSampleRate, error)) {
        std::fprintf(stderr, "velk-headless: %s\n", error.c_str());
        return 2;
    }
    // One slice of cycles matches 15 ms of sound, for example 720 sample frames at 48000 Hz.
    TPacedAudioOutput audio(
        TVELKBoard::kSliceCycles, TAudioOutput::kSampleRate * 15 / 1000,
        [&wav](const int16_t* frames, size_t count) { wav.Write(frames, count); });
    host.audioOutput = &audio;
    // Each channel's share of the same output, into its own file.
    TChannelWavs channelWavs;
    if (!options.wavChannels.empty()) {
        if (!OpenChannelWavs(options.wavChannels, channelWavs)) return 2;
        // The stream index from the audio output picks the channel's file.
        audio.SetStreamSink([&channelWavs](int stream, const int16_t* frames, size_t count) {
            channelWavs[static_cast<size_t>(stream)].Write(frames, count);
        });
    }

    // From here on, Ctrl-C or SIGTERM ends the run in order instead of killing the process.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    // Taken before the emulator is built, so the host seconds in --stats include configuration and
    // loading time.
    auto start = std::chrono::steady_clock::now();
    // Failures at the end set this to 1 while the remaining end-of-run steps still happen.
    int status = 0;
    {
        // Outlives the board it is attached to.
        std::optional<TFrameTimeline> timeline;
        TEmulator emulator(host);
        TVELKBoard& board = emulator.GetBoard();
        // Building the emulator reads config.txt; a configuration that asked to terminate ends
        // here with status 2.
        if (dialogs.terminateRequested) {
            emulator.StopPacing();
            return 2;
        }
        // The log is created once the board is built, as the window does: the devices' own
        // reset messages at construction are not in it.
        if (!monitor.OpenLogFile(options.dir / "vurarad.log", error)) {
            std::fprintf(stderr, "velk-headless: %s\n", error.c_str());
            emulator.StopPacing();
            return 2;
        }
        // Set here, and cleared again on every way out of this scope.
        DiagMonitor = &monitor;
        if (!options.loadState.empty()) {
            if (!emulator.LoadStateFile(options.loadState)) {
                emulator.StopPacing();
                DiagMonitor = nullptr;
                return 2;
            }
            // Those were delivered before the state was saved.
            input.SkipDue(board.CyclesRun());
        }
        // Each ending transfer prints one line on stdout.
        if (options.transferReport) board.serial->SetOutcomeObserver(PrintTransferOutcome);
        if (options.rewind) emulator.SetRewindRecording(true);
        // Attached before the run so that every frame is recorded; detached again before the text
        // is written at the end.
        if (!options.timeline.empty()) board.AttachTimeline(&timeline.emplace());
        if (!options.send.empty() && !emulator.SendSerialFile(options.send)) {
            emulator.StopPacing();
            DiagMonitor = nullptr;
            return 2;
        }

        // Set before the debugger and kept until shutdown, and cleared on each early exit.
        Board = &board;
        TDebugger debugger(board);
        if (!SetUpDebugging(emulator, debugger, options, audio, input)) {
            emulator.StopPacing();
            Board = nullptr;
            DiagMonitor = nullptr;
            return 2;
        }
        std::optional<uint64_t> cycles = options.cycles;
        // The boot-ROM pre-run already used part of the length. For example, --seconds 3 with
        // --load-after 1 leaves the cycles of 3 s minus those of 1 s, and min keeps a pre-run
        // longer than the length from wrapping the count below zero.
        if (cycles && options.debug.loadAfter)
            *cycles -= std::min(*cycles, SecondsToCycles(*options.debug.loadAfter));
        TRunDebugging debugging;
        debugging.debugger = &debugger;
        // With breakpoints or watches and no GDB server, the first stop ends the run.
        debugging.stopEndsRun = !options.debug.breaks.empty() || !options.debug.watches.empty();
        TGdbMachine gdbMachine(emulator, debugger, [&board](bool run) {
            board.SetRunState(run ? RunRunning : RunStopped);
        });
        TSerialPty pty;
        if (options.serialPty) {
            if (!pty.Open(error)) {
                std::fprintf(stderr, "velk-headless: --serial-pty: %s\n", error.c_str());
                emulator.StopPacing();
                Board = nullptr;
                DiagMonitor = nullptr;
                return 2;
            }
            // From here, each byte the board's serial port sends goes to the pseudo-terminal.
            emulator.BindSerial([&pty](uint8_t value) { pty.Write(value); });
            debugging.pty = &pty;
            // Flushed, so a script reading stdout can learn the path and open the terminal end
            // while the run is under way.
            std::printf("Serial port bound to %s\n", pty.Path().c_str());
            std::fflush(stdout);
        }
        TGdbServer server(gdbMachine);
        server.onAttach = [&gdbMachine] { gdbMachine.Attach(); };
        if (options.debug.gdbPort) {
            if (!server.Listen(options.debug.gdbListen, *options.debug.gdbPort, error)) {
                std::fprintf(stderr, "velk-headless: --gdb: %s\n", error.c_str());
                emulator.StopPacing();
                Board = nullptr;
                DiagMonitor = nullptr;
                return 2;
            }
            std::printf("Waiting for a GDB client on %s port %u\n", options.debug.gdbListen.c_str(),
                        server.Port());
            std::fflush(stdout);
            // The machine waits stopped for the first client. Stops then go to the client instead
            // of ending the run.
            board.SetRunState(RunStopped);
            debugging.server = &server;
            debugging.stopEndsRun = false;
        }
        bool stoppedAtBreak =
            Run(emulator, cycles, options.realtime ? &queue : nullptr, audio, input, debugging);
        // The server is closed and pacing stopped before any reporting, so nothing runs while the
        // results are gathered.
        server.Close();
        emulator.StopPacing();
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (stoppedAtBreak) PrintStop(board, debugger);
        if (!options.debug.traceFile.empty() &&
            !debugger.ExportTrace(options.debug.traceFile, error)) {
            std::fprintf(stderr, "velk-headless: --trace: %s\n", error.c_str());
            status = 1;
        }
        if (options.stats) {
            // Real time is kSliceCycles per 15 ms, in MHz; the usage text's 302500 cycles give
            // about 20.2 MHz, and the speed is shown as a multiple of that.
            double mhz = seconds > 0 ? board.CyclesRun() / seconds / 1e6 : 0;
            double realTimeMhz = TVELKBoard::kSliceCycles / 15000.0;
            std::printf("cycles %llu, host seconds %.3f, emulated MHz %.1f, %.1f x real time\n",
                        static_cast<unsigned long long>(board.CyclesRun()), seconds, mhz,
                        mhz / realTimeMhz);
        }
        if (timeline) {
            // Detached before the text is written, so the board adds nothing while the timeline is
            // read.
            board.AttachTimeline(nullptr);
            if (!WriteTimeline(*timeline, options.timeline)) status = 1;
        }
        if (!options.screenshot.empty() && !SaveScreenshot(*board.GetVideo(), options)) status = 1;
        // An unpaced run with a length paused at an instruction boundary, so a run loaded from
        // this state continues exactly where this one ended.
        if (!options.saveState.empty() && !emulator.SaveStateFile(options.saveState)) status = 1;
        // A commit that fails is shown as an error and fails the run.
        int errorsBefore = dialogs.errors;
        // Asks the SD commit question through the console dialogs, answered by --sd-commit; a
        // failing commit shows up as a new error.
        emulator.ConfirmQuit();
        if (dialogs.errors > errorsBefore) status = 1;
        // Shutdown's failure also fails the run with status 1.
        if (!emulator.Shutdown()) status = 1;
        Board = nullptr;
        DiagMonitor = nullptr;
    }
    // Closed only after the emulator's scope has ended, once no more sound can be written to it.
    if (!wav.Close(error)) {
        std::fprintf(stderr, "velk-headless: %s\n", error.c_str());
        status = 1;
    }
    // Runs even when --wav-channels was not given, over writers that were never opened.
    if (!CloseChannelWavs(channelWavs)) status = 1;
    DiagMonitor = nullptr;
    return status;
}
