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
#include <string>

namespace {

int RunApplication(QApplication& app) {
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
