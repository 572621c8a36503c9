// The main window's pause and full speed on the offscreen platform: "Pause Emulation" and
// "Resume Emulation" enabled while they apply, whoever stopped the machine, an open debugger
// following them, the "Paused" title under the rule that the last title change wins, and
// "Full Speed" running the machine faster than real time with the multiple beside the speed.
#include "board/Emulator.h"
#include "board/Velkboard.h"
#include "debug/GdbServer.h"
#include "tests/board/FakeHost.h"
#include "tests/debug/GdbClient.h"
#include "tests/ui/WindowWithDebugger.h"
#include "ui/Formdebug.h"
#include "ui/Formmain.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

const std::string kPlain = "VELK Z80 Board Emulator";
const std::string kPaused = "VELK Z80 Board Emulator - Paused";

// Pause and full speed on the running window, with its debugger window open.
class PaceTest : public TWindowWithDebugger {
public:
    ~PaceTest() override {
        gdbClient.reset();
        BreakpointAddress = kStartBreakpoint;
    }

    std::string Title() const { return form->windowTitle().toStdString(); }
    QAction* Item(const char* caption) const { return form->FindAction(caption); }
    // Waits until the items show the machine running (or stopped) and the debugger agrees.
    bool ShowsRunning(bool running) {
        return QTest::qWaitFor(
            [&] {
                return Item("&Pause Emulation")->isEnabled() == running &&
                       Item("Resu&me Emulation")->isEnabled() == !running &&
                       debug->IsRunningMode() == running;
            },
            3000);
    }
    // How many times real time the machine runs over `ms` of waiting in the event loop.
    double MeasureMultiple(int ms) {
        const uint64_t start = Board().CyclesRun();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(ms);
        return RealTimeMultiple(Board().CyclesRun() - start,
                                static_cast<double>(clock.elapsed()) / 1000);
    }

    std::unique_ptr<TGdbClient> gdbClient;
};

struct TStopper {
    const char* name;
    std::function<void(PaceTest&)> stop;
};

TEST_F(PaceTest, ItemsFollowWhoeverStoppedTheMachine) {
    const TStopper stoppers[] = {
        {"Pause Emulation", [](PaceTest& t) { t.Item("&Pause Emulation")->trigger(); }},
        {"the debugger's Stop",
         [](PaceTest& t) { t.debug->findChild<QPushButton*>("BtnRun")->click(); }},
        {"a breakpoint",
         [](PaceTest& t) { BreakpointAddress = (t.Board().Regs.PC + 0x2000) & 0xFFFF; }},
        {"a GDB client",
         [](PaceTest& t) {
             std::string error;
             ASSERT_TRUE(t.form->StartGdbServer("127.0.0.1", 0, error)) << error;
             // The client stays attached while the test goes on.
             t.gdbClient = std::make_unique<TGdbClient>(t.form->GdbServer()->Port(), [] {
                 QApplication::processEvents(QEventLoop::AllEvents, 1);
                 QTest::qSleep(1);
             });
             ASSERT_TRUE(t.gdbClient->connected);
             t.gdbClient->Send("+");
             t.gdbClient->Send(Frame("?"));
             EXPECT_EQ(t.gdbClient->Reply(4000).value_or("(no reply)"), "S05");
         }},
    };
    for (const TStopper& stopper : stoppers) {
        SCOPED_TRACE(stopper.name);
        ASSERT_TRUE(ShowsRunning(true));
        EXPECT_EQ(Title(), kPlain);
        stopper.stop(*this);
        ASSERT_TRUE(ShowsRunning(false));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Title() == kPaused; }, 1000)) << Title();
        EXPECT_EQ(debug->findChild<QPushButton*>("BtnRun")->text().toStdString(), "Run");
        const uint64_t stopped = Board().CyclesRun();
        QTest::qWait(100);
        EXPECT_EQ(Board().CyclesRun(), stopped);
        BreakpointAddress = kNoBreakpoint;
        Item("Resu&me Emulation")->trigger();
        ASSERT_TRUE(ShowsRunning(true));
        EXPECT_EQ(Title(), kPlain);
        EXPECT_EQ(debug->findChild<QPushButton*>("BtnRun")->text().toStdString(), "Stop");
        EXPECT_TRUE(QTest::qWaitFor([&] { return Board().CyclesRun() > stopped; }, 1000));
    }
}

// "Paused" is one title among the others: whichever came last shows, and resuming brings back
// the emulator's or the capture's title.
TEST_F(PaceTest, PausedTitleGivesWayToLaterTitles) {
    const std::string receiving = "VELK Z80 Board Emulator - Receiving RS232 File: GAME.BIN";
    const std::string capture = "VELK Z80 Board Emulator - Press PAUSE to release mouse";
    auto titleBecomes = [&](const std::string& title) {
        return QTest::qWaitFor([&] { return Title() == title; }, 1000);
    };
    Item("&Pause Emulation")->trigger();
    EXPECT_TRUE(titleBecomes(kPaused));
    form->EmulatorObject()->NotifyReceiving("GAME.BIN");
    QTest::qWait(200);
    EXPECT_EQ(Title(), receiving);
    Item("Resu&me Emulation")->trigger();
    EXPECT_TRUE(titleBecomes(receiving));
    Item("&Pause Emulation")->trigger();
    EXPECT_TRUE(titleBecomes(kPaused));
    QApplication::setActiveWindow(form.get());
    QTest::keyClick(form.get(), Qt::Key_Pause);
    EXPECT_TRUE(titleBecomes(capture));
    Item("Resu&me Emulation")->trigger();
    QTest::qWait(200);
    EXPECT_EQ(Title(), capture);
    QTest::keyClick(form.get(), Qt::Key_Pause);
    EXPECT_EQ(Title(), receiving);
}

TEST_F(PaceTest, FullSpeedRunsFasterThanRealTimeAndShowsTheMultiple) {
    QAction* fullSpeed = Item("&Full Speed");
    ASSERT_NE(fullSpeed, nullptr);
    EXPECT_TRUE(fullSpeed->isCheckable());
    EXPECT_FALSE(fullSpeed->isChecked());
    QLabel* multiple = form->SpeedMultiplePanel();
    ASSERT_NE(multiple, nullptr);
    EXPECT_EQ(multiple->objectName().toStdString(), "SpeedMultiple");
    EXPECT_FALSE(multiple->isVisible());
    EXPECT_LT(MeasureMultiple(1000), 1.3);

    fullSpeed->trigger();
    EXPECT_TRUE(form->EmulatorObject()->FullSpeed());
    EXPECT_TRUE(multiple->isVisible());
    EXPECT_GT(MeasureMultiple(1500), 1.5);
    const QString shown = multiple->text();
    ASSERT_TRUE(shown.startsWith('x')) << shown.toStdString();
    EXPECT_GT(shown.mid(1).toDouble(), 1.5) << shown.toStdString();
    // The panels keep their texts; the multiple stands beside the speed.
    EXPECT_TRUE(form->Panel(PanelSpeed)->text().endsWith(" MHz"));
    // The multiple takes the trailing spacer's room, so the bar keeps its width.
    EXPECT_GT(multiple->x(), form->Panel(PanelSpeed)->x());
    EXPECT_LT(multiple->x(), form->Panel(PanelFrameRate)->x());
    EXPECT_FALSE(form->Panel(TMainForm::kPanelCount - 1)->isVisible());

    fullSpeed->trigger();
    EXPECT_FALSE(form->EmulatorObject()->FullSpeed());
    EXPECT_FALSE(multiple->isVisible());
    EXPECT_TRUE(form->Panel(TMainForm::kPanelCount - 1)->isVisible());
    QTest::qWait(200);
    EXPECT_LT(MeasureMultiple(1000), 1.3);
}

} // namespace
