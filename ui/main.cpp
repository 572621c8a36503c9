// The desktop application: creates the windows in order (main window with the board, about,
// debugger, diagnostics monitor, options), presses Run at the first show and runs the event
// loop. The working folder holds "config.txt" and the diagnostics log "vurarad.log".
#include "board/Emulator.h"
#include "ui/Formabout.h"
#include "ui/Formdebug.h"
#include "ui/Formdiag.h"
#include "ui/Formmain.h"
#include "ui/Formoptions.h"

#ifdef VELK_HAVE_SDL_AUDIO
#include "audio/SdlAudioOutput.h"
#endif

#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

// The command line: --gdb PORT serves GDB remote protocol clients from the start, on 127.0.0.1
// unless --gdb-listen ADDRESS says otherwise.
struct TCommandLine {
    std::optional<uint16_t> gdbPort;
    std::string gdbListen = "127.0.0.1";
};

bool ParseCommandLine(const QStringList& arguments, TCommandLine& line, QString& error) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (arg == "--gdb" && hasValue) {
            bool ok = false;
            const uint port = arguments[++i].toUInt(&ok);
            if (!ok || port > 65535) {
                error = "--gdb takes a port number";
                return false;
            }
            line.gdbPort = static_cast<uint16_t>(port);
        } else if (arg == "--gdb-listen" && hasValue) {
            line.gdbListen = arguments[++i].toStdString();
        } else {
            error = "Unknown option " + arg + "\nusage: velk [--gdb PORT] [--gdb-listen ADDRESS]";
            return false;
        }
    }
    return true;
}

int RunApplication(QApplication& app) {
    TCommandLine line;
    QString lineError;
    if (!ParseCommandLine(QApplication::arguments(), line, lineError)) {
        QMessageBox::critical(nullptr, kWindowTitle, lineError);
        return 2;
    }
#ifdef VELK_HAVE_SDL_AUDIO
    TSdlAudioOutput sound;
    TAudioOutput* audioOutput = &sound;
#else
    TAudioOutput* audioOutput = nullptr;
#endif
    TMainForm form(std::filesystem::current_path(), audioOutput);
    // A fatal configuration error has been shown: end without the orderly shutdown; the form's
    // destructor stops both threads.
    if (form.StartFailed()) return 1;
    TAboutForm about(&form);
    TDebugForm debug(&form, &form);
    debug.SetEmulator(form.EmulatorObject());
    debug.SetEngine(form.DebuggerEngine());
    form.SetDebugger(&debug);
    TDiagForm diag(&form);
    // The log is created afresh at every start; without it the program cannot go on.
    std::string error;
    if (!diag.Monitor().OpenLogFile(std::filesystem::current_path() / "vurarad.log", error)) {
        QMessageBox::critical(nullptr, kWindowTitle, QString::fromStdString(error));
        form.SetDebugger(nullptr);
        return 1;
    }
    TOptionsForm options(&form);
    form.SetWindows(&debug, &diag, &options, &about);
    form.show();
    if (line.gdbPort) {
        form.SetGdbAddress(line.gdbListen, *line.gdbPort);
        if (!form.StartGdbServer(line.gdbListen, *line.gdbPort, error))
            QMessageBox::warning(&form, kWindowTitle, QString::fromStdString("--gdb: " + error));
    }
    int code = app.exec();
    form.SetDebugger(nullptr); // the debugger window goes before the board
    return code;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(kWindowTitle);
    QGuiApplication::setDesktopFileName("velk"); // matches the installed desktop entry
    try {
        return RunApplication(app);
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, kWindowTitle, e.what());
    } catch (...) {
        QMessageBox::critical(nullptr, kWindowTitle, "An unexpected error ended the program.");
    }
    return 1;
}
