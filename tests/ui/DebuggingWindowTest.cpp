// The window's debugging on the offscreen platform: the File and Debug menus' new items after
// the specified ones, "Load Program..." through its dialog, a GDB client of plain sockets
// attached to the running window, and the debugger window's Run to Cursor and labels.
#include "board/Emulator.h"
#include "board/Velkboard.h"
#include "debug/Debugger.h"
#include "debug/GdbServer.h"
#include "tests/board/FakeHost.h"
#include "tests/debug/GdbClient.h"
#include "tests/ui/WindowWithDebugger.h"
#include "ui/Formdebug.h"
#include "ui/Formmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class DebuggingWindowTest : public TWindowWithDebugger {
protected:
    // Looks through the menu bar's items for one whose text, ampersand included, equals caption,
    // and returns its menu, or null when none does.
    QMenu* Menu(const QString& caption) const {
        for (QAction* action : form->menuBar()->actions())
            if (action->text() == caption) return action->menu();
        return nullptr;
    }
    // Lists a menu's item texts in order, with "-" for each separator, so a whole menu compares
    // against one vector.
    static std::vector<std::string> Captions(QMenu* menu) {
        std::vector<std::string> captions;
        for (QAction* action : menu->actions())
            captions.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return captions;
    }
    // Stops the machine as the debugger window's Stop does and waits until it stands still.
    void Stop() {
        // Pressed only while the machine is in running mode, as the window's Stop would be; a
        // stopped machine is left alone.
        if (debug->IsRunningMode()) debug->PressRunStop();
        // Waits up to 2000 ms, processing events meanwhile, for the board itself to report
        // RunStopped.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Board().CurrentState() == RunStopped; }, 2000));
    }
};

// The File menu ends with the two added items after its own, and the Debug menu keeps its own two
// items first; Raw Binary stays disabled and GDB Server can be checked.
TEST_F(DebuggingWindowTest, NewItemsComeAfterTheSpecifiedOnes) {
    EXPECT_EQ(Captions(Menu("&File")),
              (std::vector<std::string>{"&Load", "-", "E&xit", "-", "Load Program...",
                                        "Save Screenshot..."}));
    EXPECT_EQ(Captions(Menu("&Debug")),
              (std::vector<std::string>{
                  "&Debug Screen", "&I/O Monitor", "-", "Breakpoints...", "Memory Editor...",
                  "Registers...", "Trace...", "Load Symbols...", "-", "GDB Server", "-",
                  "Video Memory...", "Tile Map...", "Sprites...", "Palette...",
                  "Line Coprocessor...", "Frame Timeline...", "Sound..."}));
    EXPECT_FALSE(form->FindAction("&Raw Binary...")->isEnabled());
    EXPECT_TRUE(form->FindAction("GDB Server")->isCheckable());
}

// Loads a 4-byte program at the address the symbol entry names, 0x8000, checks its first and last
// bytes and that PC moved there, then tries three bad inputs.
TEST_F(DebuggingWindowTest, LoadProgramPutsTheFileAtTheAddressAndJumps) {
    Stop();
    dir.Write("prog.bin", std::string("\x3e\x42\x18\xfe", 4)); // ld a,$42; jr $
    form->DebuggerEngine()->Symbols().Add("entry", 0x8000);
    // The dialog, filled in and accepted as the user would.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("ProgramPath")
            ->setText(QString::fromStdString((dir.path / "prog.bin").string()));
        // The address field takes a symbol name as well as hex, resolved through the symbol added
        // above.
        dialog->findChild<QLineEdit*>("ProgramAddress")->setText("entry");
        dialog->findChild<QCheckBox*>("ProgramJump")->setChecked(true);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    // Opens the dialog modally; trigger() returns only after the zero-delay timer above, firing
    // inside the dialog's own event loop, has filled it in and clicked OK.
    form->FindAction("Load Program...")->trigger();
    EXPECT_EQ(Board().PeekMemory(0x8000), 0x3e);
    EXPECT_EQ(Board().PeekMemory(0x8003), 0xfe);
    EXPECT_EQ(Board().Regs.PC, 0x8000u);

    // A bad address or file is shown and changes nothing.
    const struct {
        const char* file;
        const char* address;
    } bad[] = {{"prog.bin", "nolabel"}, {"prog.bin", "fffe"}, {"none.bin", "9000"}};
    // An unknown label; fffe, where the 4-byte file would need addresses beyond 0xffff; and a file
    // that does not exist, aimed at 0x9000 so any write would show there.
    for (const auto& c : bad) {
        SCOPED_TRACE(c.address);
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // With no modal box, no message was shown, and shown stays empty for the check below.
            if (!box) return;
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        // Called directly, without the dialog; the failure's message box is answered by the timer
        // above.
        EXPECT_FALSE(form->LoadProgram(QString::fromStdString((dir.path / c.file).string()),
                                       c.address, true));
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_EQ(Board().Regs.PC, 0x8000u);
        EXPECT_EQ(Board().PeekMemory(0x9000), 0);
    }
}

// Register n of a 'g' reply: four hex digits, low byte first.
unsigned Register(const std::string& registers, int n) {
    // Each register takes four hex digits, so register n starts at character 4 * n, and register
    // 11 at 44.
    const std::string field = registers.substr(static_cast<size_t>(n) * 4, 4);
    // Swaps the two bytes before parsing: a field "1000" becomes "0010", which is 0x10.
    return static_cast<unsigned>(std::stoul(field.substr(2, 2) + field.substr(0, 2), nullptr, 16));
}

TEST_F(DebuggingWindowTest, GdbClientAttachesToTheRunningWindow) {
    std::string error;
    // Port 0 lets the system pick a free port, read back through Port(); the checked menu caption
    // then names that port.
    ASSERT_TRUE(form->StartGdbServer("127.0.0.1", 0, error)) << error;
    EXPECT_TRUE(form->FindAction("GDB Server (127.0.0.1 port " +
                                 QString::number(form->GdbServer()->Port()) + ")")
                    ->isChecked());
    ASSERT_TRUE(debug->IsRunningMode());
    // Passed to the client as its idle step: it runs the window's pending events for up to 1 ms
    // and sleeps 1 ms.
    TGdbClient client(form->GdbServer()->Port(), [] {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
        QTest::qSleep(1);
    });
    ASSERT_TRUE(client.connected);
    // Acknowledges the previous reply with '+' before each framed packet, and turns a missing
    // reply within 4000 ms into "(no reply)" so a failed comparison shows it.
    auto ask = [&](const std::string& packet) {
        client.Send("+");
        client.Send(Frame(packet));
        return client.Reply(4000).value_or("(no reply)");
    };
    // Attaching stops the machine, as the debugger window's Stop would.
    EXPECT_EQ(ask("?"), "S05");
    EXPECT_FALSE(debug->IsRunningMode());
    EXPECT_EQ(ask("m0,4"), "00000000");
    // Z0,10,1 sets a breakpoint at hex 10; c then runs until it stops there with T05, and register
    // 11 of the g reply reads 0x10.
    EXPECT_EQ(ask("Z0,10,1"), "OK");
    EXPECT_EQ(ask("c"), "T05");
    EXPECT_EQ(Register(ask("g"), 11), 0x10u);
    EXPECT_FALSE(debug->IsRunningMode());
    // A single step from the breakpoint moves register 11 on to 0x11 and leaves the machine
    // stopped.
    EXPECT_EQ(ask("s"), "T05");
    EXPECT_EQ(Register(ask("g"), 11), 0x11u);
    EXPECT_EQ(ask("D"), "OK");
    EXPECT_TRUE(client.ClosedByServer());
    // Detached, the machine runs on, without the client's breakpoint.
    EXPECT_TRUE(debug->IsRunningMode());
    EXPECT_TRUE(form->DebuggerEngine()->Breakpoints().empty());
    // Stopping the server gives back the plain, unchecked "GDB Server" caption.
    form->StopGdbServer();
    EXPECT_TRUE(form->FindAction("GDB Server") && !form->FindAction("GDB Server")->isChecked());
}

// Each listed row is a one-byte nop, so row n holds pc + n; the label at pc + 5 appears on row 5,
// and Run to Cursor on that row stops there.
TEST_F(DebuggingWindowTest, RunToCursorAndLabelsInTheListing) {
    Stop();
    const uint16_t pc = static_cast<uint16_t>(Board().Regs.PC);
    form->DebuggerEngine()->Symbols().Add("target", static_cast<uint16_t>(pc + 5));
    debug->show();
    debug->findChild<QCheckBox*>("TagSourceTrace")->setChecked(true);
    debug->RefreshView();
    auto* listing = debug->findChild<QListWidget*>("SourceList");
    ASSERT_GE(listing->count(), 6);
    // The row's text is padded to 26 characters before the label: for pc 0x0010 that is "0015:
    // nop", 17 spaces, then " ; target:".
    EXPECT_EQ(listing->item(5)->text().toStdString(),
              FormatText("%-26s ; target:", FormatText("%04x: nop", pc + 5).c_str()));
    EXPECT_EQ(listing->item(4)->text().toStdString(), FormatText("%04x: nop", pc + 4));
    listing->setCurrentRow(5);
    debug->findChild<QPushButton*>("BtnRunToCursor")->click();
    // Run to Cursor starts the machine, so the check waits up to 2000 ms for it to stop again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !debug->IsRunningMode(); }, 2000));
    EXPECT_EQ(Board().Regs.PC, pc + 5u);
}

} // namespace
