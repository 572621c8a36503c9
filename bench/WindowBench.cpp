// The desktop application at real-time pace: opens the main window on a run folder (an X
// display is needed; Xvfb serves), types a monitor command, and after a settling time measures
// for a while the process's CPU use, the presentations per second and how many of them brought
// a changed picture to the screen, the pacing periods in which no step ran, and the audio
// underruns of the SDL output. VIEWERS, a comma-separated list of Debug menu captions of viewers
// ("Frame Timeline...") or "all", opens those windows first.
//
//   xvfb-run -a build/bench/velk_bench_window build/run demo 60 [VIEWERS]
#include "audio/SdlAudioOutput.h"
#include "board/Cputhread.h"
#include "board/Emulator.h"
#include "board/Velkboard.h"
#include "ui/Formdebug.h"
#include "ui/Formmain.h"
#include "ui/ViewerWindow.h"

#include <QApplication>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Counts every frame the presentation thread hands to the window.
class TCountingForm : public TMainForm {
public:
    using TMainForm::TMainForm;
    void PresentFrame(const uint32_t* frame) override {
        ++presented;
        TMainForm::PresentFrame(frame);
    }
    uint64_t presented = 0;
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double WallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Windows virtual-key codes of letters, digits, space and Enter are their ASCII upper case.
uint16_t KeyFor(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(c - 'a' + 'A');
    if (c == '\n') return 0x0D;
    return static_cast<uint16_t>(c);
}

// One second of emulated time.
constexpr uint64_t kPromptCycles = 20000000;
constexpr int kSettleMs = 2000;

struct TSample {
    double wall, cpu;
    uint64_t presented, drawn, missed, underruns, cycles;
};

// Shows the viewers named in the comma-separated list, or every one for "all".
bool OpenViewers(TMainForm& form, const QString& list) {
    const QStringList captions = list == "all" ? ViewerCaptions() : list.split(',');
    for (const QString& caption : captions) {
        TViewerWindow* window = form.ViewerWindow(caption);
        if (!window) {
            std::fprintf(stderr, "no viewer \"%s\"\n", caption.toStdString().c_str());
            return false;
        }
        window->show();
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: velk_bench_window RUN_FOLDER [COMMAND] [SECONDS] [VIEWERS]\n");
        return 2;
    }
    std::string command = (argc > 2 ? std::string(argv[2]) : std::string("demo")) + "\n";
    double seconds = argc > 3 ? std::atof(argv[3]) : 60;
    QApplication app(argc, argv);
    TSdlAudioOutput sound;
    TCountingForm form(argv[1], &sound);
    if (form.StartFailed()) return 1;
    TDebugForm debug(&form);
    debug.SetEmulator(form.EmulatorObject());
    form.SetDebugger(&debug);
    form.show();
    if (argc > 4 && !OpenViewers(form, argv[4])) return 2;
    TVELKBoard& board = form.EmulatorObject()->GetBoard();

    auto sample = [&] {
        return TSample{WallSeconds(),
                       CpuSeconds(),
                       form.presented,
                       form.Screen()->FramesDrawn(),
                       form.EmulatorObject()->CpuThread()->MissedPeriods(),
                       sound.Underruns(),
                       board.State().cyclesRun};
    };
    TSample start{};
    auto report = [&] {
        TSample end = sample();
        double wall = end.wall - start.wall;
        std::printf("measured %.1f s of \"%s\" (audio device %s)\n", wall,
                    command.substr(0, command.size() - 1).c_str(),
                    sound.IsOpen() ? "open" : sound.Error().c_str());
        std::printf("cpu_percent_of_one_core %.1f\n", 100 * (end.cpu - start.cpu) / wall);
        std::printf("presentations_per_second %.1f\n", (end.presented - start.presented) / wall);
        std::printf("frames_drawn_per_second %.1f\n", (end.drawn - start.drawn) / wall);
        std::printf("missed_pacing_periods %llu\n",
                    static_cast<unsigned long long>(end.missed - start.missed));
        std::printf("audio_underruns %llu\n",
                    static_cast<unsigned long long>(end.underruns - start.underruns));
        std::printf("emulated_MHz %.2f\n", (end.cycles - start.cycles) / wall / 1e6);
        form.close();
    };

    // Once the firmware has had a second of emulated time to reach its prompt (how long the
    // window takes to start varies), type the command, a key change every 40 ms (precise timers:
    // a coarse one may fire late enough to swap two keys); measure from two seconds after the
    // last key.
    QTimer readyPoll;
    QObject::connect(&readyPoll, &QTimer::timeout, &form, [&] {
        if (board.State().cyclesRun < kPromptCycles) return;
        readyPoll.stop();
        const int typingMs = 80 * static_cast<int>(command.size());
        for (size_t i = 0; i < command.size(); ++i) {
            uint16_t key = KeyFor(command[i]);
            QTimer::singleShot(80 * static_cast<int>(i), Qt::PreciseTimer, &form,
                               [&board, key] { board.KeyPress(key, 0); });
            QTimer::singleShot(40 + 80 * static_cast<int>(i), Qt::PreciseTimer, &form,
                               [&board, key] { board.KeyRelease(key, 0); });
        }
        QTimer::singleShot(typingMs + kSettleMs, &form, [&] { start = sample(); });
        QTimer::singleShot(typingMs + kSettleMs + static_cast<int>(seconds * 1000), &form, report);
    });
    readyPoll.start(50);
    int code = app.exec();
    form.SetDebugger(nullptr);
    return code;
}
