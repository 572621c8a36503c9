// Tests of the host mouse reaching the emulated PS/2 mouse: Qt's mouse events, dispatched by the
// window system's path into the main window (so Qt hands them on from the widget under the
// pointer to its parents). The emulated mouse reports every change as a packet: each host event
// must make exactly one.
#include "board/Emulator.h"
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"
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

} // namespace
