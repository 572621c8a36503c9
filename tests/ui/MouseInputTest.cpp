// Tests of the host mouse reaching the emulated PS/2 mouse: Qt's mouse events, dispatched by the
// window system's path into the main window (so Qt hands them on from the widget under the
// pointer to its parents), and the desktop-wide buttons with the rule that keeps them from
// giving a click twice. The emulated mouse reports every change as a packet: each host event
// must make exactly one.
#include "board/Emulator.h"
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"
#include "ui/DesktopButtons.h"
#include "ui/Formmain.h"

#include <QApplication>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using TAction = TDesktopButtonRule::TAction;

// A desktop-wide source that the test drives; with motion, it reports the pointer's moves.
class TFakeDesktopButtons : public TDesktopButtons {
public:
    explicit TFakeDesktopButtons(bool motion = false) : motion(motion) {}
    void Send(int button, bool press, bool onOwnWindow) { Report({button, press, onOwnWindow}); }
    void Move() { ReportMotion(); }
    bool ReportsMotion() const override { return motion; }

private:
    bool motion;
};

// The main window, shown, on a board that runs NOPs, with the emulated mouse reporting.
class MouseInputTest : public ::testing::Test {
protected:
    MouseInputTest() {
        dir.Write("rom.bin", std::string(512, '\0'));
        dir.Write("config.txt", "bootrom rom.bin\n");
        form = std::make_unique<TMainForm>(dir.path, nullptr);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        Board().mouse->OnHostByte(0xF4); // enable data reporting
        QTest::qWait(30);                // the pointer poll's first look
        Drain();
    }
    ~MouseInputTest() override {
        if (form && form->EmulatorObject()) form->close();
        form.reset();
    }

    TVELKBoard& Board() { return form->EmulatorObject()->GetBoard(); }
    QWindow* Window() { return form->windowHandle(); }
    Bytes Drain() {
        Bytes bytes;
        while ((Board().InPort(0x01) & 0x02) && bytes.size() < 64)
            bytes.push_back(Board().InPort(0x03));
        return bytes;
    }
    // The button bits (left, right, middle) of each packet queued since the last look.
    std::vector<int> PacketButtons() {
        const Bytes bytes = Drain();
        EXPECT_EQ(bytes.size() % 3, 0u) << "a packet is three bytes";
        std::vector<int> buttons;
        for (size_t i = 0; i + 2 < bytes.size(); i += 3)
            buttons.push_back(bytes[i] & 0x07);
        return buttons;
    }

    TTempDir dir;
    std::unique_ptr<TMainForm> form;
};

// One packet per press, release and wheel notch, whatever widget is under the pointer: the
// screen (a child of the window), the status bar, and a panel nested in the status bar.
TEST_F(MouseInputTest, EachHostEventReachesTheMouseOnce) {
    // Points in the window: the screen's middle, the status bar's empty right end, a panel.
    struct Target {
        const char* name;
        QWidget* widget;
        QPoint at;
    };
    QStatusBar* bar = form->statusBar();
    const Target targets[] = {
        {"screen", form->Screen(), form->Screen()->rect().center()},
        {"status bar", bar, QPoint(bar->width() - 3, bar->height() / 2)},
        {"panel nested in the status bar", form->Panel(4), form->Panel(4)->rect().center()},
    };
    using TGesture = std::function<void(QWindow*, QPoint)>;
    auto click = [](Qt::MouseButton button) -> TGesture {
        return [button](QWindow* w, QPoint at) { QTest::mouseClick(w, button, {}, at); };
    };
    struct Gesture {
        const char* name;
        TGesture perform;
        std::vector<int> packets; // button bits of each packet
    };
    const Gesture gestures[] = {
        {"left click", click(Qt::LeftButton), {1, 0}},
        {"right click", click(Qt::RightButton), {2, 0}},
        {"middle click", click(Qt::MiddleButton), {4, 0}},
        {"double click",
         [](QWindow* w, QPoint at) { QTest::mouseDClick(w, Qt::LeftButton, {}, at); },
         {1, 0, 1, 0}},
        {"wheel notch",
         [](QWindow* w, QPoint at) {
             QWheelEvent wheel(at, w->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
             // Spontaneous, as the window system delivers it (and QTest its mouse events).
             QSpontaneKeyEvent::setSpontaneous(&wheel);
             qApp->notify(w, &wheel);
         },
         {0}},
    };
    for (const Target& target : targets) {
        const QPoint at = target.widget->mapTo(form.get(), target.at);
        QWidget* under = QApplication::widgetAt(form->mapToGlobal(at));
        ASSERT_TRUE(under == target.widget || target.widget->isAncestorOf(under)) << target.name;
        for (const Gesture& gesture : gestures) {
            SCOPED_TRACE(std::string(target.name) + ": " + gesture.name);
            gesture.perform(Window(), at);
            EXPECT_EQ(PacketButtons(), gesture.packets);
        }
    }
}

// The window's part of the desktop-wide buttons: presses over other programs' windows reach
// the mouse, those over ours are left to Qt's events.
TEST_F(MouseInputTest, DesktopButtonsOverOtherWindowsReachTheMouse) {
    auto source = std::make_unique<TFakeDesktopButtons>();
    TFakeDesktopButtons* desktop = source.get();
    form->SetDesktopButtons(std::move(source));

    desktop->Send(1, true, false);
    desktop->Send(3, true, false);
    EXPECT_EQ(PacketButtons(), (std::vector<int>{1, 3}));
    desktop->Send(1, false, false);
    desktop->Send(3, false, true); // released over our window: the press was elsewhere
    EXPECT_EQ(PacketButtons(), (std::vector<int>{2, 0}));
    desktop->Send(4, true, false);
    desktop->Send(4, false, false);
    EXPECT_EQ(PacketButtons(), std::vector<int>{0});

    // A click over our window: Qt's events alone carry it.
    const QPoint at = form->Screen()->mapTo(form.get(), form->Screen()->rect().center());
    desktop->Send(1, true, true);
    QTest::mouseClick(Window(), Qt::LeftButton, {}, at);
    desktop->Send(1, false, true);
    EXPECT_EQ(PacketButtons(), (std::vector<int>{1, 0}));
}

// The pointer poll rests while the pointer stands still, but only where the source reports the
// moves that wake it; a move wakes it, and so does a source without moves.
TEST_F(MouseInputTest, PointerPollRestsUntilTheNextMove) {
    form->SetDesktopButtons(std::make_unique<TFakeDesktopButtons>(false));
    QTest::qWait(4 * TMainForm::kPointerPollMs);
    EXPECT_EQ(form->PointerPollMs(), TMainForm::kPointerPollMs) << "no moves reported: no rest";

    auto source = std::make_unique<TFakeDesktopButtons>(true);
    TFakeDesktopButtons* desktop = source.get();
    form->SetDesktopButtons(std::move(source));
    EXPECT_EQ(form->PointerPollMs(), TMainForm::kPointerPollMs);
    QTest::qWait(4 * TMainForm::kPointerPollMs);
    EXPECT_EQ(form->PointerPollMs(), TMainForm::kPointerRestMs);
    desktop->Move();
    EXPECT_EQ(form->PointerPollMs(), TMainForm::kPointerPollMs);
    QTest::qWait(TMainForm::kPointerRestMs + 4 * TMainForm::kPointerPollMs);
    EXPECT_EQ(form->PointerPollMs(), TMainForm::kPointerRestMs);
    form->SetDesktopButtons(nullptr);
    EXPECT_EQ(form->PointerPollMs(), TMainForm::kPointerPollMs);
}

// ---- The rule ------------------------------------------------------------------------------

TEST(DesktopButtonRule, PassesTheButtonsOfOtherWindowsOnly) {
    struct Case {
        const char* name;
        std::vector<TDesktopButtonEvent> before; // events that set the rule up
        TDesktopButtonEvent event;
        TAction action;
    };
    const TDesktopButtonEvent leftDown{1, true, false}, leftDownOwn{1, true, true};
    const Case cases[] = {
        {"left press elsewhere", {}, leftDown, {TAction::Down, 0, 0}},
        {"middle press elsewhere", {}, {2, true, false}, {TAction::Down, 6, 0}},
        {"right press elsewhere", {}, {3, true, false}, {TAction::Down, 3, 0}},
        {"press over our window", {}, leftDownOwn, {}},
        {"release of a press elsewhere", {leftDown}, {1, false, false}, {TAction::Up, 0, 0}},
        {"released over our window, pressed elsewhere",
         {leftDown},
         {1, false, true},
         {TAction::Up, 0, 0}},
        {"release of a press over our window", {leftDownOwn}, {1, false, false}, {}},
        {"a release comes once", {leftDown, {1, false, false}}, {1, false, false}, {}},
        {"release without a press", {}, {3, false, false}, {}},
        {"press elsewhere after one over our window",
         {leftDownOwn, {1, false, true}},
         leftDown,
         {TAction::Down, 0, 0}},
        {"release after a press elsewhere, then one over our window",
         {leftDown, {1, false, false}, leftDownOwn},
         {1, false, false},
         {}},
        {"another button's release", {leftDown}, {3, false, false}, {}},
        {"wheel up elsewhere", {}, {4, true, false}, {TAction::Wheel, 0, 120}},
        {"wheel down elsewhere", {}, {5, true, false}, {TAction::Wheel, 0, -120}},
        {"wheel over our window", {}, {4, true, true}, {}},
        {"wheel's release", {{5, true, false}}, {5, false, false}, {}},
        {"sideways wheel and extra buttons", {}, {8, true, false}, {}},
        {"no button 0", {}, {0, true, false}, {}},
        {"button numbers beyond 31", {}, {40, true, false}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDesktopButtonRule rule;
        for (const TDesktopButtonEvent& e : c.before)
            rule.Take(e);
        const TAction action = rule.Take(c.event);
        EXPECT_EQ(action.kind, c.action.kind);
        EXPECT_EQ(action.index, c.action.index);
        EXPECT_EQ(action.wheel, c.action.wheel);
    }
}

} // namespace
