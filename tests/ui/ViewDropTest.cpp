// The main window's View menu (picture sizes, full screen with the picture letterboxed, the
// choice remembered in the settings), files dropped on the window, and the program's command
// line.
#include "board/Emulator.h"
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"
#include "ui/CommandLine.h"
#include "ui/Formmain.h"
#include "ui/Settings.h"
#include "video/FrameCompose.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Letterbox -------------------------------------------------------------------------------

TEST(LetterboxRect, LargestPictureOfTheSameShapeCentred) {
    const struct {
        QSize area, picture;
        QRect expected;
    } cases[] = {
        {{1280, 1024}, {600, 408}, {0, 77, 1280, 870}}, // bars above and below
        {{1280, 1024}, {400, 240}, {0, 128, 1280, 768}},
        {{1920, 1080}, {400, 240}, {60, 0, 1800, 1080}}, // bars left and right
        {{1920, 1080}, {600, 408}, {166, 0, 1588, 1080}},
        {{800, 480}, {400, 240}, {0, 0, 800, 480}},   // exactly twice: no bars
        {{1001, 601}, {800, 480}, {0, 0, 1001, 601}}, // rounded to the nearest pixel
        {{0, 0}, {600, 408}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.width() << "x" << c.area.height() << " "
                                        << c.picture.width() << "x" << c.picture.height());
        EXPECT_EQ(LetterboxRect(c.area, c.picture), c.expected);
    }
}

// ---- The window ------------------------------------------------------------------------------

// A main window on a machine that runs NOPs, with the settings emptied before and after.
class ViewTest : public ::testing::Test {
protected:
    ViewTest() {
        ClearSettings();
        dir.Write("rom.bin", std::string(512, '\0'));
        dir.Write("config.txt", "bootrom rom.bin\n");
        NewWindow();
    }
    ~ViewTest() override {
        CloseWindow();
        ClearSettings();
    }
    static void ClearSettings() { QSettings(kSettingsOrganisation, kSettingsApplication).clear(); }
    void NewWindow() { form = std::make_unique<TMainForm>(dir.path, nullptr); }
    void CloseWindow() {
        if (form && form->EmulatorObject()) form->close();
        form.reset();
    }
    TVELKBoard& Board() { return form->EmulatorObject()->GetBoard(); }
    QMenu* ViewMenu() const {
        for (QAction* action : form->menuBar()->actions())
            if (action->text() == "&View") return action->menu();
        return nullptr;
    }
    // The picture items in order.
    std::vector<QAction*> PictureItems() const {
        std::vector<QAction*> items;
        for (QAction* action : ViewMenu()->actions())
            if (action->isCheckable() && !action->text().startsWith("Full Screen"))
                items.push_back(action);
        return items;
    }
    QAction* CheckedPicture() const {
        for (QAction* item : PictureItems())
            if (item->isChecked()) return item;
        return nullptr;
    }
    // The window's height around its screen: menu bar and status bar.
    int FrameHeight() const {
        return form->menuBar()->sizeHint().height() + form->statusBar()->height();
    }
    Bytes DrainMouse() {
        Bytes bytes;
        while ((Board().InPort(0x01) & 0x02) && bytes.size() < 64)
            bytes.push_back(Board().InPort(0x03));
        return bytes;
    }
    // Waits for the pointer poll to pass the position on; the mouse's next packet.
    Bytes NextMousePacket() {
        Bytes packet;
        (void)QTest::qWaitFor(
            [&] {
                const Bytes more = DrainMouse();
                packet.insert(packet.end(), more.begin(), more.end());
                return packet.size() >= 3;
            },
            2000);
        return packet;
    }

    TTempDir dir;
    std::unique_ptr<TMainForm> form;
};

TEST_F(ViewTest, MenuComesAfterTheOthersWithThePicturesAndFullScreen) {
    std::vector<std::string> menus;
    for (QAction* action : form->menuBar()->actions())
        menus.push_back(action->text().toStdString());
    EXPECT_EQ(menus.back(), "&View");
    std::vector<std::string> captions;
    for (QAction* action : ViewMenu()->actions())
        captions.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(captions,
              (std::vector<std::string>{"600 x 408 (Default)", "1x (400 x 240)", "2x (800 x 480)",
                                        "3x (1200 x 720)", "4x (1600 x 960)", "-",
                                        "Full Screen\tScroll Lock"}));
}

// Each picture item sizes the screen and the window around it; one item is ticked at a time.
TEST_F(ViewTest, PictureItemsSizeTheScreenAndTheWindow) {
    form->show();
    EXPECT_EQ(CheckedPicture(), PictureItems().at(0)) << "the stretch is the default";
    EXPECT_EQ(form->Screen()->size(), QSize(600, 408));
    const struct {
        int item;
        QSize screen;
    } cases[] = {
        {2, {800, 480}}, {1, {400, 240}}, {4, {1600, 960}}, {3, {1200, 720}}, {0, {600, 408}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        PictureItems().at(c.item)->trigger();
        EXPECT_EQ(CheckedPicture(), PictureItems().at(c.item));
        int ticked = 0;
        for (QAction* item : PictureItems())
            ticked += item->isChecked();
        EXPECT_EQ(ticked, 1);
        EXPECT_EQ(form->PictureScale(), c.item);
        EXPECT_EQ(form->Screen()->size(), c.screen);
        EXPECT_EQ(form->Screen()->PictureRect(), QRect(QPoint(0, 0), c.screen));
        // As wide as the picture, or as the status bar where that needs more.
        EXPECT_EQ(form->width(), std::max(c.screen.width(), form->statusBar()->minimumWidth()));
        EXPECT_EQ(form->height(), c.screen.height() + FrameHeight());
    }
}

// A multiple shows every frame pixel as a block of whole host pixels.
TEST_F(ViewTest, MultiplesDrawTheFrameInBlocks) {
    std::vector<uint32_t> frame(static_cast<size_t>(kFrameWidth) * kFrameHeight, 0xFF000000u);
    frame[1 * kFrameWidth + 2] = 0xFFF00000u; // column 2, row 1
    frame.back() = 0xFF00F000u;
    form->PresentFrame(frame.data());
    form->SetPictureScale(3);
    const QImage picture = form->Screen()->grab().toImage();
    ASSERT_EQ(picture.size(), QSize(1200, 720));
    for (int y = 3; y < 6; ++y)
        for (int x = 6; x < 9; ++x)
            EXPECT_EQ(picture.pixel(x, y), 0xFFF00000u) << x << "," << y;
    EXPECT_EQ(picture.pixel(5, 3), 0xFF000000u);
    EXPECT_EQ(picture.pixel(9, 5), 0xFF000000u);
    EXPECT_EQ(picture.pixel(6, 6), 0xFF000000u);
    EXPECT_EQ(picture.pixel(1199, 719), 0xFF00F000u);
    EXPECT_EQ(picture.pixel(1197, 717), 0xFF00F000u);
    EXPECT_EQ(picture.pixel(1196, 719), 0xFF000000u);
}

TEST_F(ViewTest, ChoiceIsRememberedByTheNextWindow) {
    form->SetPictureScale(3);
    CloseWindow();
    NewWindow();
    EXPECT_EQ(form->PictureScale(), 3);
    EXPECT_EQ(CheckedPicture(), PictureItems().at(3));
    EXPECT_EQ(form->Screen()->size(), QSize(1200, 720));
    EXPECT_FALSE(form->FullScreen());

    form->SetFullScreen(true);
    CloseWindow();
    NewWindow();
    EXPECT_TRUE(form->FullScreen());
    EXPECT_TRUE(form->FindAction("Full Screen\tScroll Lock")->isChecked());
    EXPECT_EQ(form->PictureScale(), 3);

    // A value that names no picture gives the default.
    CloseWindow();
    QSettings(kSettingsOrganisation, kSettingsApplication).setValue("View/Picture", "7x");
    NewWindow();
    EXPECT_EQ(form->PictureScale(), TMainForm::kStretchedPicture);
    EXPECT_EQ(form->Screen()->size(), QSize(600, 408));
}

// Full screen covers the screen: no menu bar or status bar, the picture centred at the largest
// size of its shape, black around it; leaving gives the window back at the picture's size.
TEST_F(ViewTest, FullScreenLetterboxesThePicture) {
    std::vector<uint32_t> red(static_cast<size_t>(kFrameWidth) * kFrameHeight, 0xFFF00000u);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QSize display = form->QWidget::screen()->geometry().size();
    for (int scale : {TMainForm::kStretchedPicture, 2}) {
        SCOPED_TRACE(scale);
        form->SetPictureScale(scale);
        form->SetFullScreen(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Screen()->size() == display; }, 2000));
        EXPECT_TRUE(form->isFullScreen());
        EXPECT_TRUE(form->FindAction("Full Screen\tScroll Lock")->isChecked());
        EXPECT_FALSE(form->menuBar()->isVisible());
        EXPECT_FALSE(form->statusBar()->isVisible());
        ASSERT_EQ(form->Screen()->size(), display);
        const QRect picture = form->Screen()->PictureRect();
        EXPECT_EQ(picture, LetterboxRect(display, form->Screen()->PictureSize()));
        EXPECT_TRUE(picture.width() == display.width() || picture.height() == display.height());
        form->Screen()->ShowFrame(red.data()); // the running machine's own frame is black
        const QImage shot = form->Screen()->grab().toImage();
        const QPoint centre = picture.center();
        EXPECT_EQ(shot.pixel(centre), 0xFFF00000u);
        EXPECT_EQ(shot.pixel(picture.topLeft()), 0xFFF00000u);
        EXPECT_EQ(shot.pixel(picture.bottomRight()), 0xFFF00000u);
        if (picture.top() > 0) {
            EXPECT_EQ(shot.pixel(centre.x(), picture.top() - 1), 0xFF000000u);
            EXPECT_EQ(shot.pixel(centre.x(), picture.bottom() + 1), 0xFF000000u);
        }
        if (picture.left() > 0) {
            EXPECT_EQ(shot.pixel(picture.left() - 1, centre.y()), 0xFF000000u);
            EXPECT_EQ(shot.pixel(picture.right() + 1, centre.y()), 0xFF000000u);
        }

        form->FindAction("Full Screen\tScroll Lock")->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isFullScreen(); }, 2000));
        EXPECT_FALSE(form->FullScreen());
        EXPECT_TRUE(form->menuBar()->isVisible());
        EXPECT_TRUE(form->statusBar()->isVisible());
        EXPECT_EQ(form->Screen()->size(), form->Screen()->PictureSize());
        EXPECT_EQ(form->width(), std::max(form->Screen()->PictureSize().width(),
                                          form->statusBar()->minimumWidth()));
    }
}

// Scroll Lock, which the emulated keyboard has no code for, enters and leaves full screen and
// reaches nothing else; the keys around it still go to the machine.
TEST_F(ViewTest, ScrollLockTogglesFullScreenOnly) {
    form->show();
    auto drainKeyboard = [this] {
        Bytes bytes;
        while ((Board().InPort(0x01) & 0x01) && bytes.size() < 64)
            bytes.push_back(Board().InPort(0x02));
        return bytes;
    };
    drainKeyboard();
    QTest::keyClick(form.get(), Qt::Key_ScrollLock);
    EXPECT_TRUE(form->FullScreen());
    EXPECT_TRUE(drainKeyboard().empty());
    QTest::keyClick(form.get(), Qt::Key_F11);
    EXPECT_TRUE(form->FullScreen());
    EXPECT_EQ(drainKeyboard(), (Bytes{0x78, 0xF0, 0x78})) << "F11 is the machine's";
    QTest::keyClick(form.get(), Qt::Key_ScrollLock);
    EXPECT_FALSE(form->FullScreen());
    EXPECT_TRUE(drainKeyboard().empty());
}

// The emulated mouse moves by the host pointer's pixels whatever the picture's size, and a
// click on a part of the screen that only the larger picture has reaches it.
TEST_F(ViewTest, MouseFollowsThePointerAtTwiceTheSize) {
    form->SetPictureScale(2);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    Board().mouse->OnHostByte(TVELKMouse::kCmdEnableReporting);
    QTest::qWait(50);
    DrainMouse();
    TScreenView* view = form->Screen();
    const QPoint start = view->mapToGlobal(QPoint(700, 400));
    QCursor::setPos(start);
    QTest::qWait(100);
    DrainMouse();
    QCursor::setPos(start + QPoint(30, -20));
    EXPECT_EQ(NextMousePacket(), (Bytes{0x08, 30, 20}));
    QCursor::setPos(start + QPoint(-10, 40));
    EXPECT_EQ(NextMousePacket(), (Bytes{0x08 | 0x10 | 0x20, 0xD8, 0xC4}));

    const QPoint corner(790, 470); // outside a 600 x 408 picture
    // Through the window, as the window system delivers a click.
    QWindow* window = form->windowHandle();
    const QPoint at = view->mapTo(form.get(), corner);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    const Bytes pressed = NextMousePacket();
    ASSERT_GE(pressed.size(), 3u);
    EXPECT_EQ(pressed[0] & 0x07, 0x01) << "the left button";
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
}

// ---- Drag and drop ---------------------------------------------------------------------------

class DropTest : public ViewTest {
protected:
    // Drops the addresses on the window, with the given keys held; whether the drag was taken.
    bool Drop(const QList<QUrl>& urls, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(300, 200);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(form.get(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(form.get(), &drop);
        return true;
    }
    QUrl FileUrl(const std::string& name) const {
        return QUrl::fromLocalFile(QString::fromStdString((dir.path / name).string()));
    }
    std::string Title() const { return form->windowTitle().toStdString(); }
    // The text of the next message box, which is then closed.
    void ReadNextBox(QString& text) {
        QTimer::singleShot(0, [&text] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
    }
    // The header packet that a send queues for the CPU: the file's name first.
    std::string HeaderName() {
        std::string name;
        for (int i = 0; i < 258 && (Board().InPort(0x05) & 0x40); ++i) {
            const char c = static_cast<char>(Board().InPort(0x04));
            if (i < 16 && c) name += c;
        }
        return name;
    }
};

TEST_F(DropTest, DroppedFileIsSentOverTheSerialLink) {
    EXPECT_TRUE(form->acceptDrops());
    dir.Write("GAME.BIN", std::string(600, 'g'));
    ASSERT_TRUE(Drop({FileUrl("GAME.BIN")}));
    EXPECT_TRUE(Board().serial->IsTransferActive());
    EXPECT_EQ(Title(), "VELK Z80 Board Emulator - Sending RS232 File");
    EXPECT_EQ(HeaderName(), "GAME.BIN");
}

// With Shift held the file goes to the "Load Program..." dialog, and nothing is sent.
TEST_F(DropTest, ShiftDropOpensTheLoadProgramDialogOnTheFile) {
    dir.Write("prog.bin", std::string("\x3E\x42", 2));
    QString shownPath;
    QTimer::singleShot(0, [&shownPath] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (auto* path = dialog->findChild<QLineEdit*>("ProgramPath")) shownPath = path->text();
        dialog->reject();
    });
    ASSERT_TRUE(Drop({FileUrl("prog.bin")}, Qt::ShiftModifier));
    EXPECT_EQ(shownPath, FileUrl("prog.bin").toLocalFile());
    EXPECT_FALSE(Board().serial->IsTransferActive());
}

// Drops that cannot be sent say why and send nothing.
TEST_F(DropTest, SeveralFilesFoldersAndRemoteAddressesAreRefused) {
    dir.Write("a.bin", "a");
    dir.Write("b.bin", "b");
    std::filesystem::create_directory(dir.path / "folder");
    const struct {
        const char* name;
        QList<QUrl> urls;
        const char* says;
    } cases[] = {
        {"two files", {FileUrl("a.bin"), FileUrl("b.bin")}, "one file at a time"},
        {"a folder", {FileUrl("folder")}, "is a folder"},
        {"a web address", {QUrl("https://example.com/game.bin")}, "files on this computer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString text;
        ReadNextBox(text);
        ASSERT_TRUE(Drop(c.urls));
        EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
        EXPECT_FALSE(Board().serial->IsTransferActive());
        EXPECT_EQ(Title(), "VELK Z80 Board Emulator");
    }
}

// ---- Command line ----------------------------------------------------------------------------

TEST(CommandLine, OptionsAndTheFolder) {
    TTempDir dir;
    const std::string folder = dir.path.string();
    const std::string missing = (dir.path / "missing").string();
    dir.Write("file", "x");
    using A = TCommandLine::Action;
    const struct {
        std::vector<std::string> args;
        A action;
        std::string folder;
        int gdbPort; // -1: none
        std::string listen;
        std::string error; // part of the message
    } cases[] = {
        {{}, A::Run, "", -1, "127.0.0.1", ""},
        {{folder}, A::Run, folder, -1, "127.0.0.1", ""},
        {{"--gdb", "1234", folder}, A::Run, folder, 1234, "127.0.0.1", ""},
        {{"--gdb-listen", "0.0.0.0", "--gdb", "65535"}, A::Run, "", 65535, "0.0.0.0", ""},
        {{"--help"}, A::Help, "", -1, "127.0.0.1", ""},
        {{"-h"}, A::Help, "", -1, "127.0.0.1", ""},
        {{missing, "--version"}, A::Version, "", -1, "127.0.0.1", ""},
        {{missing}, A::Error, "", -1, "", "no such folder: " + missing},
        {{(dir.path / "file").string()}, A::Error, "", -1, "", "no such folder"},
        {{folder, folder}, A::Error, "", -1, "", "one folder only"},
        {{"--gdb", "65536"}, A::Error, "", -1, "", "--gdb takes a port number"},
        {{"--gdb", "-1"}, A::Error, "", -1, "", "--gdb takes a port number"},
        {{"--gdb", "12ab"}, A::Error, "", -1, "", "--gdb takes a port number"},
        {{"--gdb"}, A::Error, "", -1, "", "--gdb needs a value"},
        {{"--fast"}, A::Error, "", -1, "", "unknown option --fast"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const TCommandLine line = ParseCommandLine(c.args);
        ASSERT_EQ(line.action, c.action) << line.error;
        if (c.action == A::Error) {
            EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
            EXPECT_EQ(line.unknownOption, c.args.front() == "--fast");
            continue;
        }
        if (c.action != A::Run) continue;
        EXPECT_EQ(line.folder.string(), c.folder);
        EXPECT_EQ(line.gdbPort ? static_cast<int>(*line.gdbPort) : -1, c.gdbPort);
        EXPECT_EQ(line.gdbListen, c.listen);
    }
    EXPECT_EQ(CommandLineHelp().rfind("usage: velk ", 0), 0u);
}

} // namespace
