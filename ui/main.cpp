// The desktop application: creates the windows in order (main window with the board, about,
// debugger, diagnostics monitor, options), presses Run at the first show and runs the event
// loop. The working folder (FOLDER on the command line, else the current one) holds
// "config.txt" and the diagnostics log "vurarad.log".
#include "base/Version.h"
#include "board/Emulator.h"
#include "ui/CommandLine.h"
#include "ui/Formabout.h"
#include "ui/Formdebug.h"
#include "ui/Formdiag.h"
#include "ui/Formmain.h"
#include "ui/Formoptions.h"
#include "ui/Settings.h"

#ifdef VELK_HAVE_SDL_AUDIO
#include "audio/SdlAudioOutput.h"
#endif

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

int RunApplication(QApplication& app, const TCommandLine& line) {
#ifdef VELK_HAVE_SDL_AUDIO
    TSdlAudioOutput sound;
    TAudioOutput* audioOutput = &sound;
#else
    TAudioOutput* audioOutput = nullptr;
#endif
    const std::filesystem::path workFolder = std::filesystem::current_path();
    TMainForm form(workFolder, audioOutput);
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
    if (!diag.Monitor().OpenLogFile(workFolder / "vurarad.log", error)) {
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

std::vector<std::string> Arguments(const QStringList& list) {
    std::vector<std::string> arguments;
    for (qsizetype i = 1; i < list.size(); ++i)
        arguments.push_back(list[i].toStdString());
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    // --help and --version need no display: they are answered before Qt starts.
    const TCommandLine early = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (early.action == TCommandLine::Action::Help) {
        std::fputs(CommandLineHelp().c_str(), stdout);
        return 0;
    }
    if (early.action == TCommandLine::Action::Version) {
        std::printf("velk %s\n", kVelkVersion);
        return 0;
    }
    if (early.action == TCommandLine::Action::Error && !early.unknownOption) {
        std::fprintf(stderr, "velk: %s\n%s", early.error.c_str(), CommandLineHelp().c_str());
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(kWindowTitle);
    QApplication::setOrganizationName(kSettingsOrganisation);
    QGuiApplication::setDesktopFileName("velk"); // matches the installed desktop entry
    // The line again without the options that Qt took for itself.
    const TCommandLine line = ParseCommandLine(Arguments(QApplication::arguments()));
    if (line.action != TCommandLine::Action::Run) {
        std::fprintf(stderr, "velk: %s\n%s", line.error.c_str(), CommandLineHelp().c_str());
        return 2;
    }
    // The folder of "config.txt" and of everything the emulator writes.
    std::error_code error;
    if (!line.folder.empty()) std::filesystem::current_path(line.folder, error);
    if (error) {
        std::fprintf(stderr, "velk: cannot work in %s: %s\n", line.folder.string().c_str(),
                     error.message().c_str());
        return 2;
    }
    try {
        return RunApplication(app, line);
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, kWindowTitle, e.what());
    } catch (...) {
        QMessageBox::critical(nullptr, kWindowTitle, "An unexpected error ended the program.");
    }
    return 1;
}
