// The main window's debugging: the debugger engine, its windows, the Debug menu's items after
// the specified ones, "Load Program..." in the File menu, and the GDB remote server, polled on
// the main thread.
#include "board/Emulator.h"
#include "debug/Debugger.h"
#include "debug/GdbMachine.h"
#include "debug/GdbServer.h"
#include "ui/Formbreakpoints.h"
#include "ui/Formmain.h"
#include "ui/Formmemory.h"
#include "ui/Formregisters.h"
#include "ui/Formtrace.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {

// How often the open debugger windows follow the machine, and the GDB server is polled.
constexpr int kDebugRefreshMs = 100;
// The debug timer ticks at this period; RefreshDebugWindows acts only on every kDebugRefreshMs /
// kGdbPollMs = 100 / 10 = 10th tick, so the GDB server is polled ten times for each refresh of the
// windows.
constexpr int kGdbPollMs = 10;

// A null window, as before CreateDebugWindows or after DestroyDebugging, is ignored; otherwise the
// window is shown, put in front and given the focus.
void BringUp(QWidget* window) {
    if (!window) return;
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

// Needs the board and the emulator to exist. The engine is built first because the four windows
// and the GDB machine all take it by reference. A GDB client's run or stop request goes through
// SetMachineRunning, as the debugger window's Run/Stop would. Each tick polls the server without
// waiting, and only while one exists.
void TMainForm::CreateDebugWindows() {
    engine = std::make_unique<TDebugger>(*board);
    breakpointsWindow = new TBreakpointsForm(*emulator, *engine, this);
    memoryWindow = new TMemoryForm(*emulator, *engine, this);
    registersWindow = new TRegistersForm(*emulator, *engine, this);
    traceWindow = new TTraceForm(*emulator, *engine, this);
    gdbMachine = std::make_unique<TGdbMachine>(*emulator, *engine,
                                               [this](bool run) { SetMachineRunning(run); });
    debugTimer.setInterval(kGdbPollMs);
    connect(&debugTimer, &QTimer::timeout, this, [this] {
        if (gdbServer) gdbServer->Poll(0);
        RefreshDebugWindows();
    });
    debugTimer.start();
}

// Runs in the reverse order of creation. The timer stops first so that no tick reaches freed
// objects. The server goes before the GDB machine it was built on, and the windows go before the
// engine they refer to. The pointers are nulled so that BringUp and RefreshDebugWindows see no
// window.
void TMainForm::DestroyDebugging() {
    debugTimer.stop();
    gdbServer.reset();
    gdbMachine.reset();
    for (QWidget* window : std::initializer_list<QWidget*>{breakpointsWindow, memoryWindow,
                                                           registersWindow, traceWindow})
        delete window;
    breakpointsWindow = nullptr;
    memoryWindow = nullptr;
    registersWindow = nullptr;
    traceWindow = nullptr;
    engine.reset();
}

void TMainForm::RefreshDebugWindows() {
    // With 100 ms and 10 ms, debugTicks counts 1 to 10; the tenth tick resets it and refreshes
    // only the windows that are visible, and the viewer windows on the same period.
    if (++debugTicks < kDebugRefreshMs / kGdbPollMs) return;
    debugTicks = 0;
    if (breakpointsWindow && breakpointsWindow->isVisible()) breakpointsWindow->RefreshView();
    if (memoryWindow && memoryWindow->isVisible()) memoryWindow->RefreshView();
    if (registersWindow && registersWindow->isVisible()) registersWindow->RefreshView();
    if (traceWindow && traceWindow->isVisible()) traceWindow->RefreshView();
    RefreshViewerWindows();
}

// The menu items read the window pointers when they are triggered, not when they are built, so
// they can be made before the windows exist.
void TMainForm::BuildDebugMenus(QMenu* file, QMenu* debug) {
    file->addSeparator();
    connect(file->addAction("Load Program..."), &QAction::triggered, this,
            [this] { ChooseProgramToLoad(); });

    debug->addSeparator();
    connect(debug->addAction("Breakpoints..."), &QAction::triggered, this,
            [this] { BringUp(breakpointsWindow); });
    connect(debug->addAction("Memory Editor..."), &QAction::triggered, this,
            [this] { BringUp(memoryWindow); });
    connect(debug->addAction("Registers..."), &QAction::triggered, this,
            [this] { BringUp(registersWindow); });
    connect(debug->addAction("Trace..."), &QAction::triggered, this,
            [this] { BringUp(traceWindow); });
    connect(debug->addAction("Load Symbols..."), &QAction::triggered, this,
            [this] { ChooseSymbolsToLoad(); });
    debug->addSeparator();
    gdbItem = debug->addAction("GDB Server");
    gdbItem->setCheckable(true);
    // The item arrives already toggled. Unchecking it stops the server; checking it starts one on
    // the stored address and port, and when that fails StartGdbServer unchecks the item and the
    // reason is shown here.
    connect(gdbItem, &QAction::triggered, this, [this](bool on) {
        if (!on) {
            StopGdbServer();
            return;
        }
        std::string error;
        if (!StartGdbServer(gdbAddress, gdbPort, error))
            QMessageBox::warning(this, kWindowTitle, QString::fromStdString(error));
    });
}

// Only stores the values, which the next start from the menu uses; a server that is already
// listening keeps its address.
void TMainForm::SetGdbAddress(const std::string& address, uint16_t port) {
    gdbAddress = address;
    gdbPort = port;
}

// Any running server is stopped first, so a second start replaces the first one. Without the GDB
// machine, which exists only after CreateDebugWindows, nothing is started. The item shows the port
// the server reports, not the one asked for, so a request for port 0 displays the port actually
// taken.
bool TMainForm::StartGdbServer(const std::string& address, uint16_t port, std::string& error) {
    StopGdbServer();
    if (!gdbMachine) {
        error = "The machine is not running.";
        return false;
    }
    auto server = std::make_unique<TGdbServer>(*gdbMachine);
    server->onAttach = [this] { gdbMachine->Attach(); };
    if (!server->Listen(address, port, error)) {
        if (gdbItem) gdbItem->setChecked(false);
        return false;
    }
    gdbServer = std::move(server);
    if (gdbItem) {
        gdbItem->setChecked(true);
        gdbItem->setText(QString("GDB Server (%1 port %2)")
                             .arg(QString::fromStdString(address))
                             .arg(gdbServer->Port()));
    }
    return true;
}

// Resets the item's check and caption even when no server was running.
void TMainForm::StopGdbServer() {
    gdbServer.reset();
    if (gdbItem) {
        gdbItem->setChecked(false);
        gdbItem->setText("GDB Server");
    }
}

// The debugger window owns Run/Stop: a client's run or stop presses it as the user would.
void TMainForm::SetMachineRunning(bool run) {
    // When a debugger exists and its mode differs from the request, Run/Stop is pressed; in every
    // other case the board's run state is set directly. Each stop also disarms the engine.
    if (!board) return;
    const bool running = debugger && debugger->IsRunningMode();
    if (run != running && debugger)
        debugger->PressRunStop();
    else
        board->SetRunState(run ? RunRunning : RunStopped);
    if (!run && engine) engine->Disarm();
}

// The address goes through the engine's symbols, so a label works as well as hex. A failed parse
// or load shows the error and leaves the registers alone.
bool TMainForm::LoadProgram(const QString& path, const QString& addressText, bool jump) {
    if (!emulator || !engine) return false;
    std::string error;
    std::optional<uint16_t> address =
        ParseAddress(addressText.toStdString(), &engine->Symbols(), engine.get(), error);
    if (!address || !emulator->LoadProgram(path.toStdString(), *address, error)) {
        QMessageBox::warning(this, kWindowTitle, QString::fromStdString(error));
        return false;
    }
    // A copy of the board's registers gets the new PC and Halted cleared, so a halted CPU resumes
    // at the loaded program.
    if (jump) {
        z80regs regs = board->Regs;
        regs.PC = *address;
        regs.Halted = 0;
        emulator->SetRegisters(regs);
    }
    if (debugger && debugger->IsVisible()) debugger->RefreshView();
    return true;
}

// Asks for the file, the load address and whether to jump there.
void TMainForm::ChooseProgramToLoad(const QString& path) {
    // The dialog is modal and lives on the stack; each widget is parented to it and goes with it.
    // The address box starts at "8000".
    QDialog dialog(this);
    dialog.setWindowTitle("Load Program");
    auto* pathEdit = new QLineEdit(path, &dialog);
    pathEdit->setObjectName("ProgramPath");
    auto* browse = new QPushButton("Browse...", &dialog);
    auto* addressEdit = new QLineEdit("8000", &dialog);
    addressEdit->setObjectName("ProgramAddress");
    auto* jump = new QCheckBox("Jump there (set PC)", &dialog);
    jump->setObjectName("ProgramJump");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(pathEdit, 1);
    pathRow->addWidget(browse);
    auto* form = new QFormLayout(&dialog);
    form->addRow("File:", pathRow);
    form->addRow("Address (hex or label):", addressEdit);
    form->addRow(jump);
    form->addRow(buttons);
    connect(browse, &QPushButton::clicked, &dialog, [this, pathEdit] {
        const QString path = QFileDialog::getOpenFileName(this, "Load Program", pathEdit->text());
        if (!path.isEmpty()) pathEdit->setText(path);
    });
    // The dialog closes only when the load succeeds; on failure it stays open after the warning,
    // so the user can correct the entries. The lambda captures locals by reference, which live
    // until exec returns.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (LoadProgram(pathEdit->text(), addressEdit->text(), jump->isChecked())) dialog.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.exec();
}

// Nothing happens without an engine or when the file dialog is cancelled. After a load, whether it
// failed or not, a visible debugger view is refreshed.
void TMainForm::ChooseSymbolsToLoad() {
    if (!engine) return;
    const QString path = QFileDialog::getOpenFileName(
        this, "Load Symbols", QString(), "Label files (*.lbl *.sym *.txt *.inc);;All files (*)");
    if (path.isEmpty()) return;
    std::string error;
    if (!engine->Symbols().LoadFile(path.toStdString(), error))
        QMessageBox::warning(this, kWindowTitle, QString::fromStdString(error));
    if (debugger && debugger->IsVisible()) debugger->RefreshView();
}
