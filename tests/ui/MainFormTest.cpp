// Tests of the main window on the offscreen platform: menus, status panels, titles, keys from
// synthesized Qt key events reaching the emulated keyboard, the mouse capture, the quit
// prompt for uncommitted SD card writes, and the save state and rewind items of the Control menu.
#include "board/Emulator.h"
#include "board/SaveState.h"
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"
#include "tools/PngFile.h"
#include "ui/Formabout.h"
#include "ui/Formdebug.h"
#include "ui/Formmain.h"
#include "ui/Formoptions.h"
#include "ui/KeyMap.h"
#include "video/FrameCompose.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHideEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class MainFormTest : public ::testing::Test {
protected:
    // Writes a 512-byte ROM of zeros, a 64K SD image of 0x11 bytes and a config naming both with
    // extraConfig appended, then builds the window on that folder.
    explicit MainFormTest(const std::string& extraConfig = "") {
        dir.Write("rom.bin", std::string(512, '\0')); // NOPs: the CPU leaves the keyboard alone
        dir.Write("card.img", std::string(65536, '\x11'));
        dir.Write("config.txt", "bootrom rom.bin\nsdcard 0 card.img\n" + extraConfig);
        form = std::make_unique<TMainForm>(dir.path, nullptr);
    }
    // Closes only while the window still has an emulator; a window that accepted a close reports
    // none.
    ~MainFormTest() override {
        if (form && form->EmulatorObject()) form->close();
        form.reset();
    }

    TVELKBoard& Board() { return form->EmulatorObject()->GetBoard(); }
    TEmulator& Emulator() { return *form->EmulatorObject(); }
    // Reads port 0x02 while bit 0 of port 0x01 is set, stopping at 64 bytes so a status bit that
    // stays set cannot loop forever.
    Bytes DrainKeyboard() {
        Bytes bytes;
        while ((Board().InPort(0x01) & 0x01) && bytes.size() < 64)
            bytes.push_back(Board().InPort(0x02));
        return bytes;
    }
    std::string Title() const { return form->windowTitle().toStdString(); }
    // Answers the next message box with the given button.
    void AnswerNextBox(QMessageBox::StandardButton button) {
        // A zero-delay timer fires once the box's own event loop runs, when the box is the active
        // modal widget; with no box open it does nothing.
        QTimer::singleShot(0, [button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box) box->button(button)->click();
        });
    }
    // Runs fn on the next message box, then closes it.
    void OnNextBox(std::function<void(QMessageBox*)> fn) {
        // fn sees the box while it is open; the box is then closed with Ok.
        QTimer::singleShot(0, [fn] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            fn(box);
            box->button(QMessageBox::Ok)->click();
        });
    }
    // The menu bar's menu or a menu's submenu with this caption.
    static QMenu* Submenu(const QList<QAction*>& actions, const QString& caption) {
        for (QAction* action : actions)
            if (action->text() == caption) return action->menu();
        return nullptr;
    }
    QMenu* ControlMenu() const { return Submenu(form->menuBar()->actions(), "&Control"); }
    QMenu* QuickMenu(const char* caption) const {
        return Submenu(ControlMenu()->actions(), caption);
    }
    QAction* QuickItem(const char* menu, int slot) const {
        // Slots are numbered from 1, so slot 2 is the submenu's second item.
        return QuickMenu(menu)->actions().at(slot - 1);
    }
    // Captions in order, "-" for a separator.
    static std::vector<std::string> Captions(QMenu* menu) {
        std::vector<std::string> captions;
        for (QAction* action : menu->actions())
            captions.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return captions;
    }
    // A RAM byte 0x100 below the end of main RAM, used as a marker that saving and loading states
    // must carry.
    uint8_t& RamByte() { return Board().MainRam()[TVELKBoard::kRamSize - 0x100]; }
    // One SD write that is not yet in the image file.
    void WriteSdBlock() {
        // The SD single-block write command (0x40 | 24), whose four argument bytes give address
        // 0x200, with 0x95 in the checksum place; then a filler byte and the start token 0xFE.
        for (int b : {0x40 | 24, 0, 0, 0x02, 0, 0x95, 0xFF, 0xFE})
            Board().OutPort(0x0A, static_cast<uint8_t>(b));
        // 512 data bytes of 0x5A, then two bytes in the checksum place; the quit test looks for
        // 0x5A at offset 0x200 of the image.
        for (int i = 0; i < 512; ++i)
            Board().OutPort(0x0A, 0x5A);
        Board().OutPort(0x0A, 0xFF);
        Board().OutPort(0x0A, 0xFF);
        ASSERT_TRUE(Board().sdCard->HasUncommittedWrites());
    }

    TTempDir dir;
    std::unique_ptr<TMainForm> form;
};

// ---- Menus and status bar --------------------------------------------------------------------

struct TMenuItem {
    const char* caption;
    bool enabled;
    bool visible;
    bool checked;
};

// Each item is found by its full caption, ampersand included, matched exactly as written here.
TEST_F(MainFormTest, MenuItemsHaveTheirCaptionsAndStates) {
    const TMenuItem items[] = {
        {"&VXB Binary...", false, true, false},
        {"&Raw Binary...", false, true, false},
        {"E&xit", true, true, false},
        {"&Reset (Cold Boot)", true, true, false},
        {"&NMI (Warm Boot)", true, true, false},
        {"&Options...", true, true, false},
        {"&Pause Emulation", true, true, false}, // the machine runs
        {"Resu&me Emulation", false, true, false},
        {"&Full Speed", true, true, false},
        {"Rewind 5 Seconds", false, true, false},
        {"Keep Rewind History", true, true, false},
        {"&Debug Screen", true, true, false},
        {"&I/O Monitor", true, true, false},
        {"&Bind to Port", true, true, false},
        {"Send File...", true, true, false},
        {"&Receive FIle", false, true, true},
        {"&About", true, true, false},
    };
    for (const TMenuItem& item : items) {
        SCOPED_TRACE(item.caption);
        QAction* action = form->FindAction(item.caption);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->isEnabled(), item.enabled);
        EXPECT_EQ(action->isVisible(), item.visible);
        EXPECT_EQ(action->isChecked(), item.checked);
    }
    std::vector<std::string> menus;
    for (QAction* action : form->menuBar()->actions())
        menus.push_back(action->text().toStdString());
    // The six top-level menus in their order on the bar.
    EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&Control", "&Debug", "&RS232", "&Help",
                                               "&View"}));
}

TEST_F(MainFormTest, StatusPanelsStartWithTheirTextsAndWidths) {
    // Panel i has the minimum width widths[i] and the starting text texts[i], for all kPanelCount
    // panels.
    const int widths[] = {30, 55, 50, 10, 50, 25, 25, 10, 40, 50, 10, 45, 55, 10, 50, 50, 50};
    const char* texts[] = {"IDLE", "", "",      "", "SD/MMC", "RD",      "WR",   "", "Video",
                           "N/R",  "", "VMODE", "", "",       "LINECOP", "IDLE", ""};
    for (int i = 0; i < TMainForm::kPanelCount; ++i) {
        SCOPED_TRACE(i);
        // The widths are those of the text areas, inside the frames; a font may need more.
        EXPECT_GE(form->Panel(i)->contentsRect().width(), widths[i]);
        EXPECT_EQ(form->Panel(i)->text().toStdString(), texts[i]);
    }
    // Panels 11 and 14, VMODE and LINECOP, are right-aligned.
    EXPECT_TRUE(form->Panel(11)->alignment() & Qt::AlignRight);
    EXPECT_TRUE(form->Panel(14)->alignment() & Qt::AlignRight);
    EXPECT_EQ(form->Screen()->width(), 600);
    EXPECT_EQ(form->Screen()->height(), 408);
}

// A lamp lights for one status bar redraw after SD activity.
TEST_F(MainFormTest, WriteLampLightsForOneRedraw) {
    // Panel 6 is the WR lamp; the first redraw after the SD write lights it, and the next one
    // clears it, as no write came between.
    auto* lamp = static_cast<TLampPanel*>(form->Panel(6));
    form->RedrawStatusBar();
    EXPECT_FALSE(lamp->Lit());
    WriteSdBlock();
    form->RedrawStatusBar();
    EXPECT_TRUE(lamp->Lit());
    form->RedrawStatusBar();
    EXPECT_FALSE(lamp->Lit());
}

// ---- Keys ------------------------------------------------------------------------------------

struct TKeyCase {
    const char* name;
    int qtKey;
    Bytes expected;
};

TEST_F(MainFormTest, KeysReachTheEmulatedKeyboard) {
    // Each case's bytes are what one press and release of the key leave at the keyboard port;
    // Right adds 0xE0 before both of its codes.
    const TKeyCase cases[] = {
        {"A", Qt::Key_A, {0x1C, 0xF0, 0x1C}},
        {"Right", Qt::Key_Right, {0xE0, 0x74, 0xE0, 0xF0, 0x74}},
        {"Tab", Qt::Key_Tab, {0x0D, 0xF0, 0x0D}},
        {"F10", Qt::Key_F10, {0x09, 0xF0, 0x09}},
        {"F7", Qt::Key_F7, {0x83, 0xF0, 0x83}},
        {"hash key", Qt::Key_NumberSign, {0x5D, 0xF0, 0x5D}},
    };
    // Shown so the window has the focus the Tab check compares against.
    form->show();
    QWidget* focus = QApplication::focusWidget();
    for (const TKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Drained before each key, so one case's leftover bytes cannot spill into the next.
        DrainKeyboard();
        QTest::keyClick(form.get(), static_cast<Qt::Key>(c.qtKey));
        EXPECT_EQ(DrainKeyboard(), c.expected);
    }
    EXPECT_EQ(QApplication::focusWidget(), focus); // Tab moved no focus
}

TEST_F(MainFormTest, HeldKeyRepeatsItsMakeCodeAndBreaksOnce) {
    DrainKeyboard();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", true);
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a", true);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    // sendEvent delivers at once, so the bytes are there without running the event loop.
    QApplication::sendEvent(form.get(), &press);
    for (int i = 0; i < 2; ++i) {
        QApplication::sendEvent(form.get(), &repeatRelease);
        QApplication::sendEvent(form.get(), &repeat);
    }
    QApplication::sendEvent(form.get(), &release);
    // The press and both repeat presses each send 0x1C, the repeat releases send nothing, and only
    // the real release sends 0xF0 0x1C.
    EXPECT_EQ(DrainKeyboard(), (Bytes{0x1C, 0x1C, 0x1C, 0xF0, 0x1C}));
}

// Pause stays with the window: the first press captures the mouse, the second releases it, and
// neither reaches the emulated keyboard.
TEST_F(MainFormTest, PauseTogglesTheCaptureAndSendsNothing) {
    form->show();
    DrainKeyboard();
    QTest::keyClick(form.get(), Qt::Key_Pause);
    EXPECT_TRUE(form->MouseCaptured());
    EXPECT_EQ(Title(), "VELK Z80 Board Emulator - Press PAUSE to release mouse");
    QTest::keyClick(form.get(), Qt::Key_Pause);
    EXPECT_FALSE(form->MouseCaptured());
    EXPECT_EQ(Title(), "VELK Z80 Board Emulator");
    EXPECT_TRUE(DrainKeyboard().empty());
}

// The physical key decides where the platform reports it (XKB key codes: input code + 8).
TEST(KeyMapTest, PhysicalKeysFollowTheUkPositions) {
    struct {
        uint32_t xkb;
        uint16_t vk;
    } cases[] = {{38, 'A'},  {10, '1'},  {51, 0xDE},  {94, 0xDC},  {49, 0xDF}, {48, 0xC0},
                 {47, 0xBA}, {61, 0xBF}, {127, 0x13}, {104, 0x0D}, {87, 0x61}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xkb);
        // XKB codes are input codes plus 8, so 38 is input code 30; code 0 maps to no key, 0.
        EXPECT_EQ(VirtualKeyFromKeyCode(c.xkb), c.vk);
    }
    // A shifted symbol still names its key: the physical code wins over the Qt key.
    EXPECT_EQ(VirtualKeyFor(Qt::Key_Exclam, 10, false), '1');
    // With no physical code, 0, the Qt key decides, and Exclam still gives '1'.
    EXPECT_EQ(VirtualKeyFor(Qt::Key_Exclam, 0, false), '1');
    EXPECT_EQ(VirtualKeyFor(Qt::Key_5, 0, true), 0x65);
}

// ---- Titles ----------------------------------------------------------------------------------

TEST_F(MainFormTest, LastTitleChangeWins) {
    // Each change replaces the title before it; the transfer's end restores the plain title even
    // though the mouse is still captured.
    Emulator().NotifyReceiving("GAME.BIN");
    EXPECT_EQ(Title(), "VELK Z80 Board Emulator - Receiving RS232 File: GAME.BIN");
    Emulator().NotifyTransferEnded(false, true);
    EXPECT_EQ(Title(), "VELK Z80 Board Emulator - RS232 Receive timed out");
    QTest::keyClick(form.get(), Qt::Key_Pause);
    EXPECT_EQ(Title(), "VELK Z80 Board Emulator - Press PAUSE to release mouse");
    Emulator().NotifyTransferEnded(true, false);
    EXPECT_EQ(Title(), "VELK Z80 Board Emulator");
}

// A note in the title gives way to the emulator's titles and the capture's, stays through
// changes of the active window, and leaves after a few seconds.
TEST_F(MainFormTest, StateNotesGiveWayToOtherTitlesAndExpire) {
    const std::string saved = "VELK Z80 Board Emulator - Saved state to quick slot 1";
    const std::string receiving = "VELK Z80 Board Emulator - Receiving RS232 File: GAME.BIN";
    // Sent directly, an activation change rebuilds the title but must keep the note.
    QEvent activation(QEvent::ActivationChange);
    form->QuickSave(1);
    EXPECT_EQ(Title(), saved);
    QApplication::sendEvent(form.get(), &activation);
    EXPECT_EQ(Title(), saved);
    Emulator().NotifyReceiving("GAME.BIN");
    EXPECT_EQ(Title(), receiving);
    QApplication::sendEvent(form.get(), &activation);
    EXPECT_EQ(Title(), receiving);
    form->QuickSave(1);
    EXPECT_EQ(Title(), saved);
    // The second note hid the receiving title for kNoteMs; the wait allows 2000 ms more before the
    // receiving title must be back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Title() == receiving; }, TMainForm::kNoteMs + 2000));
    // the capture's title goes, and the emulator's comes back
    QTest::keyClick(form.get(), Qt::Key_Pause);
    form->QuickSave(1);
    QTest::keyClick(form.get(), Qt::Key_Pause);
    EXPECT_EQ(Title(), receiving);
}

// ---- Save states -----------------------------------------------------------------------------

TEST_F(MainFormTest, ControlMenuEndsWithTheStateAndRewindItems) {
    EXPECT_EQ(
        Captions(ControlMenu()),
        (std::vector<std::string>{"&Reset (Cold Boot)", "&NMI (Warm Boot)", "-", "&Options...", "-",
                                  "&Pause Emulation", "Resu&me Emulation", "&Full Speed", "-",
                                  "Save State...", "Load State...", "Quick Save", "Quick Load",
                                  "Rewind 5 Seconds", "Keep Rewind History"}));
    EXPECT_TRUE(form->FindAction("Keep Rewind History")->isCheckable());
    EXPECT_EQ(
        Captions(QuickMenu("Quick Save")),
        (std::vector<std::string>{"Quick Save 1", "Quick Save 2", "Quick Save 3", "Quick Save 4"}));
    EXPECT_EQ(Captions(QuickMenu("Quick Load")),
              (std::vector<std::string>{"Quick Load 1 (empty)", "Quick Load 2 (empty)",
                                        "Quick Load 3 (empty)", "Quick Load 4 (empty)"}));
    // The keyboard belongs to the machine: no item has a key.
    for (QMenu* menu : {ControlMenu(), QuickMenu("Quick Save"), QuickMenu("Quick Load")})
        for (QAction* action : menu->actions())
            EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
}

TEST_F(MainFormTest, QuickSaveThenQuickLoadPutsTheMachineBack) {
    // Slot 2's load item stays disabled until the slot has a file.
    QAction* load = QuickItem("Quick Load", 2);
    EXPECT_FALSE(load->isEnabled());
    RamByte() = 0x5A;
    // Saves with the marker at 0x5A into states/quick2.vstate; the load item then shows the save
    // time as hh:mm:ss.
    QuickItem("Quick Save", 2)->trigger();
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path / "states" / "quick2.vstate"));
    EXPECT_EQ(Title(), "VELK Z80 Board Emulator - Saved state to quick slot 2");
    EXPECT_TRUE(load->isEnabled());
    EXPECT_TRUE(QRegularExpression(R"(^Quick Load 2 \(saved \d\d:\d\d:\d\d\)$)")
                    .match(load->text())
                    .hasMatch())
        << load->text().toStdString();
    EXPECT_EQ(QuickItem("Quick Load", 1)->text().toStdString(), "Quick Load 1 (empty)");
    RamByte() = 0xA5;
    // The marker was changed to 0xA5; loading puts back 0x5A.
    load->trigger();
    EXPECT_EQ(RamByte(), 0x5A);
    EXPECT_EQ(Title(), "VELK Z80 Board Emulator - Loaded state from quick slot 2");
}

// The load items are read afresh from the files as the menu opens.
TEST_F(MainFormTest, QuickLoadItemsShowWhenTheirSlotWasSaved) {
    const QDateTime now = QDateTime::currentDateTime();
    // A fixed time on another day, which the item shows as day, month, hours and minutes instead
    // of the time with seconds.
    const QDateTime earlier(QDate(2023, 12, 12), QTime(14, 5, 31));
    struct {
        int slot;
        const QDateTime* written; // null: no file
        std::string text;
        bool enabled;
    } cases[] = {
        {1, nullptr, "Quick Load 1 (empty)", false},
        {2, &now, "Quick Load 2 (saved " + now.toString("HH:mm:ss").toStdString() + ")", true},
        {3, &earlier, "Quick Load 3 (saved 12 Dec 14:05)", true},
    };
    // Files are made empty and given a modification time; the menu reads only that time.
    std::filesystem::create_directory(dir.path / "states");
    for (const auto& c : cases) {
        if (!c.written) continue;
        QFile file(QString::fromStdString(Emulator().QuickSlotPath(c.slot).string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setFileTime(*c.written, QFileDevice::FileModificationTime));
    }
    QMenu* menu = QuickMenu("Quick Load");
    // Opening the menu refreshes its items from the files; it is hidden again at once.
    menu->popup(QPoint(0, 0));
    menu->hide();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(QuickItem("Quick Load", c.slot)->text().toStdString(), c.text);
        EXPECT_EQ(QuickItem("Quick Load", c.slot)->isEnabled(), c.enabled);
    }
}

// A damaged file in the slot is refused with a message box, and the machine runs on as it was.
TEST_F(MainFormTest, DamagedQuickSlotLeavesTheMachineAsItWas) {
    // A real quick save gives valid bytes, which each case then overwrites.
    QuickItem("Quick Save", 1)->trigger();
    const std::string good = dir.Read("states/quick1.vstate");
    struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"not a state", "hello", kStateNotAState},
        {"cut short", good.substr(0, good.size() / 2), kStateTruncated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes that are not a state and the first half of a good state each bring their own
        // message, kStateNotAState or kStateTruncated.
        dir.Write("states/quick1.vstate", c.bytes);
        RamByte() = 0x77;
        const std::string title = Title();
        std::string boxTitle;
        std::string boxText;
        OnNextBox([&](QMessageBox* box) {
            boxTitle = box->windowTitle().toStdString();
            boxText = box->text().toStdString();
        });
        QuickItem("Quick Load", 1)->trigger();
        // The marker set before loading is untouched, and the title is unchanged.
        EXPECT_EQ(RamByte(), 0x77);
        EXPECT_EQ(boxTitle, "Load State Error");
        EXPECT_EQ(boxText, c.message);
        EXPECT_EQ(Title(), title);
    }
}

// The file dialogs open in the "states" folder, made when missing, and name the state files.
TEST_F(MainFormTest, StateDialogsSaveAndLoadAChosenFile) {
    // The states folder is not made beforehand; the save dialog must create it and open in it.
    const std::filesystem::path folder = dir.path / "states";
    struct {
        const char* item;
        QFileDialog::AcceptMode mode;
        const char* typed;
        uint8_t byteBefore;
        const char* title;
    } cases[] = {
        {"Save State...", QFileDialog::AcceptSave, "mine", 0x5A, "Saved state to mine.vstate"},
        {"Load State...", QFileDialog::AcceptOpen, "mine.vstate", 0xA5,
         "Loaded state from mine.vstate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Save writes the marker 0x5A into mine.vstate; Load sets 0xA5 first and must read 0x5A
        // back from that file, so the Load case relies on the Save case running first.
        RamByte() = c.byteBefore;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen = true;
            EXPECT_EQ(std::filesystem::path(dialog->directory().absolutePath().toStdString()),
                      std::filesystem::weakly_canonical(folder));
            EXPECT_EQ(dialog->nameFilters(), QStringList{"VELK save states (*.vstate)"});
            EXPECT_EQ(dialog->defaultSuffix(), "vstate");
            EXPECT_EQ(dialog->acceptMode(), c.mode);
            // The typed name gets the default suffix, so mine is saved as mine.vstate.
            dialog->selectFile(c.typed);
            static_cast<QDialog*>(dialog)->accept();
        });
        form->FindAction(c.item)->trigger();
        EXPECT_TRUE(seen);
        EXPECT_EQ(RamByte(), 0x5A);
        EXPECT_EQ(Title(), std::string("VELK Z80 Board Emulator - ") + c.title);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "mine.vstate"));
}

// ---- Screenshots -------------------------------------------------------------------------------

// The picture a screenshot file holds, read back.
struct TPicture {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
};

TPicture ReadPicture(const std::filesystem::path& path) {
    TPicture picture;
    std::string error;
    EXPECT_TRUE(ReadPng(path, picture.pixels, picture.width, picture.height, error)) << error;
    return picture;
}

TEST_F(MainFormTest, ScreenshotsHoldTheScreenOrTheWindowPicture) {
    // Before any presentation the chip's picture: palette entry 0 (the border) 0x0F5A, shown
    // once a frame has been rendered.
    Board().GetVideo()->WritePalette(0, 0x5A);
    Board().GetVideo()->WritePalette(1, 0x0F);
    Board().GetVideo()->Advance(312 * 1024);
    std::vector<uint32_t> composed(kFrameWidth * kFrameHeight);
    // ComposeFrame renders the chip's frame at frame size; its first pixel must come out as the
    // expected border colour, or the comparisons below prove nothing.
    ComposeFrame(*Board().GetVideo(), composed.data());
    ASSERT_EQ(composed[0], 0xFFF050A0u);

    // After a presentation, the frame on the screen: a pattern the chip never drew.
    std::vector<uint32_t> shown(kFrameWidth * kFrameHeight);
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    std::vector<uint32_t> stretched(kScreenWidth * kScreenHeight);
    // The expected scaled picture, made with StretchFrame at screen size.
    StretchFrame(shown.data(), stretched.data());

    struct {
        bool present;
        bool scaled;
        const std::vector<uint32_t>& expected;
        int width, height;
    } cases[] = {
        {false, false, composed, kFrameWidth, kFrameHeight},
        {true, false, shown, kFrameWidth, kFrameHeight},
        {true, true, stretched, kScreenWidth, kScreenHeight},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // Once presented, the same frame is presented again for the scaled case.
        if (c.present) form->PresentFrame(shown.data());
        const QString path =
            QString::fromStdString((dir.path / ("shot" + std::to_string(n++) + ".png")).string());
        QString error;
        // Each case writes its own file: shot0.png, shot1.png and shot2.png.
        ASSERT_TRUE(form->SaveScreenshot(path, c.scaled, error)) << error.toStdString();
        TPicture picture = ReadPicture(path.toStdString());
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_TRUE(picture.pixels == c.expected);
    }
    QString error;
    // A folder that does not exist makes the save fail with an error text.
    EXPECT_FALSE(form->SaveScreenshot(
        QString::fromStdString((dir.path / "no/such/folder/x.png").string()), false, error));
    EXPECT_FALSE(error.isEmpty());
}

// The dialog suggests a free name, writes the window picture with the tick, and replaces an
// existing file only when the user says Yes.
TEST_F(MainFormTest, ScreenshotDialogAsksBeforeReplacingAFile) {
    dir.Write("screenshot1.png", "mine");
    const std::filesystem::path existing = dir.path / "screenshot1.png";
    struct {
        bool useExisting;
        QMessageBox::StandardButton answer;
        bool written;
    } cases[] = {
        {false, QMessageBox::NoButton, true}, // the suggested name: screenshot2.png
        {true, QMessageBox::No, false},
        {true, QMessageBox::Yes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.useExisting ? "existing" : "suggested");
        std::string suggested;
        QTimer::singleShot(0, [&] {
            // Runs inside the screenshot dialog's loop: it reads the suggested path, may type the
            // existing file, checks Scaled and presses Save.
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* path = dialog->findChild<QLineEdit*>("ScreenshotPath");
            suggested = path->text().toStdString();
            if (c.useExisting) path->setText(QString::fromStdString(existing.string()));
            dialog->findChild<QCheckBox*>("ScreenshotScaled")->setChecked(true);
            // The reply to the replace question is queued before Save is clicked, as that
            // question's box opens inside the click.
            if (c.answer != QMessageBox::NoButton) AnswerNextBox(c.answer);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
            // After a No the dialog can still be open; rejecting it lets trigger() return.
            if (dialog->isVisible()) dialog->reject();
        });
        form->FindAction("Save Screenshot...")->trigger();
        // screenshot1.png exists; the suggested file is moved away after each case.
        EXPECT_EQ(suggested, (dir.path / "screenshot2.png").string());
        const std::filesystem::path target =
            c.useExisting ? existing : dir.path / "screenshot2.png";
        if (c.written) {
            TPicture picture = ReadPicture(target);
            // Scaled was checked, so the picture has screen size.
            EXPECT_EQ(picture.width, kScreenWidth);
            EXPECT_EQ(picture.height, kScreenHeight);
        } else {
            EXPECT_EQ(dir.Read("screenshot1.png"), "mine");
        }
        // Moving the new file away keeps screenshot2.png free, so every case sees the same
        // suggestion.
        if (!c.useExisting) std::filesystem::rename(target, dir.path / "kept.png");
    }
}

// ---- Rewind ----------------------------------------------------------------------------------

// The window with its debugger window, as the program builds them. The tests take the steps
// themselves: the pacing thread's steps wait for the event loop, which the tests do not run.
class RewindTest : public MainFormTest {
protected:
    // The form is the debugger window's parent and deletes it; SetWindows passes null for the
    // other three windows.
    RewindTest() {
        debug = new TDebugForm(form.get(), form.get());
        debug->SetEmulator(form->EmulatorObject());
        form->SetDebugger(debug);
        form->SetWindows(debug, nullptr, nullptr, nullptr);
    }
    ~RewindTest() override {
        // Detaches the debugger from the form before the form, and with it its child debugger
        // window, is destroyed.
        if (form) form->SetDebugger(nullptr);
    }

    QAction* Item(const char* caption) const { return form->FindAction(caption); }
    // Whether "Rewind 5 Seconds" is enabled when the Control menu opens.
    bool RewindOffered() const {
        // Opening the menu refreshes whether Rewind is enabled; it is hidden again at once.
        ControlMenu()->popup(QPoint(0, 0));
        ControlMenu()->hide();
        return Item("Rewind 5 Seconds")->isEnabled();
    }
    // Steps the running board through at least this much emulated time.
    void RunSeconds(double seconds) {
        // Counts each second as kInterval cycles: for 3 seconds, end lies 3 * kInterval cycles
        // past now.
        const uint64_t end =
            Board().CyclesRun() + static_cast<uint64_t>(seconds * TSnapshotRing::kInterval);
        // At most 10000 steps, so a board that stops advancing ends in the failed check below
        // instead of a hang.
        for (int i = 0; i < 10000 && Board().CyclesRun() < end; ++i)
            Emulator().Step();
        ASSERT_GE(Board().CyclesRun(), end);
    }

    TDebugForm* debug = nullptr; // owned by the form
};

TEST_F(RewindTest, RecordingFollowsTheDebuggerWindowAndTheKeepItem) {
    auto showDebugger = [&] { Item("&Debug Screen")->trigger(); };
    auto toggleKeep = [&] { Item("Keep Rewind History")->trigger(); };
    const struct {
        const char* step;
        std::function<void()> act;
        bool recording;
    } steps[] = {
        {"at the start", [] {}, false},
        {"debugger shown", showDebugger, true},
        {"debugger hidden by the window system",
         [&] {
             QHideEvent hidden;
             QApplication::sendEvent(debug, &hidden);
         },
         true},
        {"debugger closed", [&] { debug->close(); }, false},
        {"kept", toggleKeep, true},
        {"debugger shown while kept", showDebugger, true},
        {"debugger hidden while kept", [&] { debug->hide(); }, true},
        {"no longer kept", toggleKeep, false},
        {"debugger shown again", showDebugger, true},
        {"kept and no longer kept while shown",
         [&] {
             toggleKeep();
             toggleKeep();
         },
         true},
        {"debugger hidden", [&] { debug->hide(); }, false},
    };
    // Recording holds while history is kept or the debugger window is open; a hide sent by the
    // window system leaves it on, while hide() or close() turns it off unless history is kept.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_EQ(Emulator().RewindRecording(), s.recording);
    }
}

TEST_F(RewindTest, RewindIsOfferedWhileRecordingWithASnapshot) {
    EXPECT_FALSE(RewindOffered());
    // A step without recording takes no snapshot; once the debugger is shown, the next step takes
    // the first one.
    Emulator().Step();
    EXPECT_FALSE(RewindOffered()); // not recording
    Item("&Debug Screen")->trigger();
    EXPECT_FALSE(RewindOffered()); // no snapshot yet
    Emulator().Step();
    ASSERT_EQ(Emulator().Snapshots().Count(), 1u);
    EXPECT_TRUE(RewindOffered());
    debug->close(); // the history goes with the recording
    // The item is disabled at once, before the menu is opened again.
    EXPECT_FALSE(Item("Rewind 5 Seconds")->isEnabled());
    EXPECT_FALSE(RewindOffered());
}

TEST_F(RewindTest, RewindPutsBackTheMachineOfFiveSecondsAgo) {
    // Kept history records without the debugger; the marker is 0x5A for the first 3 seconds and
    // 0xA5 for the next 4.5, about 7.5 in all.
    Item("Keep Rewind History")->trigger();
    RamByte() = 0x5A;
    RunSeconds(3);
    RamByte() = 0xA5;
    RunSeconds(4.5);
    const uint64_t before = Board().CyclesRun();
    ASSERT_TRUE(RewindOffered());
    // Going back 5 seconds from about 7.5 lands near 2.5, before the marker changed at 3.
    Item("Rewind 5 Seconds")->trigger();
    // five seconds back, to the first instruction at or after then (a HALT takes the rest of
    // its slice): before the byte changed
    EXPECT_EQ(RamByte(), 0x5A);
    EXPECT_LE(before - Board().CyclesRun(), 5 * TSnapshotRing::kInterval);
    // The rewind goes back no more than five seconds, and falls short of that by less than one
    // slice plus 100 cycles.
    EXPECT_GT(before - Board().CyclesRun(),
              5 * TSnapshotRing::kInterval - TVELKBoard::kSliceCycles - 100);
    EXPECT_EQ(Title(), "VELK Z80 Board Emulator - Rewound to 2.5 s");
    EXPECT_TRUE(RewindOffered()); // the snapshots up to that one stay
}

// ---- Quitting --------------------------------------------------------------------------------

class QuitPromptTest : public MainFormTest {
protected:
    // Adds writeenable to the config; with it, closing the window asks about the SD block not yet
    // written to the image.
    QuitPromptTest() : MainFormTest("writeenable\n") {}
};

TEST_F(QuitPromptTest, AnswersDecideWhetherTheWindowClosesAndTheImageIsWritten) {
    struct {
        QMessageBox::StandardButton answer;
        bool closes;
        bool written;
    } cases[] = {{QMessageBox::Cancel, false, false},
                 {QMessageBox::No, true, false},
                 {QMessageBox::Yes, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // A new window for each case; assigning it destroys the window closed in the case before.
        form = std::make_unique<TMainForm>(dir.path, nullptr);
        form->show();
        WriteSdBlock();
        AnswerNextBox(c.answer);
        form->close();
        // A window that closed has dropped its emulator and is hidden; one that stayed keeps both.
        EXPECT_EQ(form->EmulatorObject() == nullptr, c.closes);
        EXPECT_EQ(form->isVisible(), !c.closes);
        std::string image = dir.Read("card.img");
        // The SD write went to offset 0x200; Yes writes it into the image, while No and Cancel
        // leave 0x11 there.
        EXPECT_EQ(image.substr(0x200, 1), c.written ? "\x5A" : "\x11");
        if (!c.closes) {
            // still running: the board takes steps through the event loop
            uint64_t before = Board().State().cyclesRun;
            QTest::qWait(100);
            EXPECT_GT(Board().State().cyclesRun, before);
            // Closes the window that Cancel kept, answering No so the image stays unwritten.
            AnswerNextBox(QMessageBox::No);
            form->close();
        }
        // The image is put back to all 0x11 bytes for the next case.
        dir.Write("card.img", std::string(65536, '\x11'));
    }
}

// ---- Options and About -----------------------------------------------------------------------

TEST(OptionsFormTest, AutomaticSpeedDisablesTheSpeedBar) {
    TOptionsForm options;
    // The Devices page is the one shown first.
    EXPECT_EQ(options.Pages()->tabText(options.Pages()->currentIndex()).toStdString(), "Devices");
    // The speed bar is disabled while automatic speed is checked, as it is at first.
    EXPECT_FALSE(options.SpeedBar()->isEnabled());
    options.ChkSpeed()->setChecked(false);
    EXPECT_TRUE(options.SpeedBar()->isEnabled());
    options.ChkSpeed()->setChecked(true);
    EXPECT_FALSE(options.SpeedBar()->isEnabled());
}

TEST(AboutFormTest, ShowsTheVersionEachTime) {
    TAboutForm about;
    for (int i = 0; i < 2; ++i) {
        // The label is overwritten before each show, so the version must be written again on every
        // show, not only the first.
        about.VersionLabel()->setText("placeholder");
        about.show();
        EXPECT_EQ(about.VersionLabel()->text().toStdString(), "Version 1.3 for Win32");
        about.hide();
    }
}

} // namespace
