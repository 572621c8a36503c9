// Tests of the main window's "Bind to Port": the path of the pseudo-terminal in the title, the
// file transfer off while bound, and "Send File..." back after unbinding or after the host end
// closed.
#include "board/Emulator.h"
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"
#include "ui/Formmain.h"

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

class SerialPortWindowTest : public ::testing::Test {
protected:
    SerialPortWindowTest() {
        dir.Write("rom.bin", std::string(512, '\0'));
        dir.Write("config.txt", "bootrom rom.bin\n");
        form = std::make_unique<TMainForm>(dir.path, nullptr);
        bind = form->FindAction("&Bind to Port");
        send = form->FindAction("Send File...");
    }
    ~SerialPortWindowTest() override {
        if (form && form->EmulatorObject()) form->close();
        form.reset();
    }
    std::string Title() const { return form->windowTitle().toStdString(); }
    bool Bound() const { return form->EmulatorObject()->SerialBound(); }
    // Binds through the menu item and checks what the window shows.
    void BindFromMenu() {
        bind->trigger();
        ASSERT_TRUE(Bound());
        const std::string path = form->SerialPortPath().toStdString();
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(Title(), std::string(kWindowTitle) + " - RS232 bound to " + path);
        EXPECT_TRUE(bind->isChecked());
        EXPECT_FALSE(send->isEnabled());
    }
    void ExpectUnbound() {
        EXPECT_FALSE(Bound());
        EXPECT_TRUE(form->SerialPortPath().isEmpty());
        EXPECT_FALSE(bind->isChecked());
        EXPECT_TRUE(send->isEnabled());
        EXPECT_EQ(Title(), kWindowTitle);
    }

    TTempDir dir;
    std::unique_ptr<TMainForm> form;
    QAction* bind = nullptr;
    QAction* send = nullptr;
};

TEST_F(SerialPortWindowTest, BindShowsThePathAndUnbindRestoresSendFile) {
    ASSERT_NE(bind, nullptr);
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(bind->isCheckable());
    BindFromMenu();
    bind->trigger();
    ExpectUnbound();
}

// A client opens the terminal end, writes, and closes it: its bytes reach the port, and the
// hang-up gives the port back to the transfer.
TEST_F(SerialPortWindowTest, HostClosingItsEndUnbinds) {
    BindFromMenu();
    const std::string path = form->SerialPortPath().toStdString();
    int client = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(client, 0);
    ASSERT_EQ(::write(client, "hi", 2), 2);
    QTest::qWait(10 * TMainForm::kSerialPollMs);
    TVELKBoard& board = form->EmulatorObject()->GetBoard();
    EXPECT_EQ(board.InPort(0x04), 'h');
    EXPECT_EQ(board.InPort(0x04), 'i');
    EXPECT_TRUE(Bound());
    ::close(client);
    for (int i = 0; i < 100 && Bound(); ++i)
        QTest::qWait(TMainForm::kSerialPollMs);
    ExpectUnbound();
}

} // namespace
