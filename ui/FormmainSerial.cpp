// The main window's RS232 menu, and the serial port bound to a pseudo-terminal: "Bind to Port"
// creates one, binds the emulated port to it (the board's bytes go to it as written, the host's
// come in while the port's receive queue has room) and polls it from a timer on the main thread;
// the file transfer is off while it is bound. Unbinding, or the host end closing, gives the port
// back to the transfer.
#include "board/Emulator.h"
#include "tools/SerialPty.h"
#include "ui/Formmain.h"

#include <QAction>
#include <QMenu>

#include <cstdio>

void TMainForm::BuildSerialMenu(QMenu* rs232) {
    bindItem = rs232->addAction("&Bind to Port");
    bindItem->setCheckable(true);
    connect(bindItem, &QAction::triggered, this, [this](bool on) {
        if (on)
            BindSerialPort();
        else
            UnbindSerialPort();
    });
    rs232->addSeparator();
    sendFileItem = rs232->addAction("Send File...");
    connect(sendFileItem, &QAction::triggered, this, [this] { ChooseFileToSend(); });
    QAction* receive = rs232->addAction("&Receive FIle");
    receive->setCheckable(true);
    receive->setChecked(true);
    receive->setEnabled(false);

    serialTimer.setInterval(kSerialPollMs);
    connect(&serialTimer, &QTimer::timeout, this, [this] { PollSerialPort(); });
}

bool TMainForm::BindSerialPort() {
    if (!emulator) return false;
    auto pty = std::make_unique<TSerialPty>();
    std::string error;
    if (!pty->Open(error)) {
        bindItem->setChecked(false);
        dialogs.ShowError("Cannot bind the serial port", "Cannot bind the serial port: " + error);
        return false;
    }
    serialPty = std::move(pty);
    TSerialPty* port = serialPty.get();
    emulator->BindSerial([port](uint8_t value) { port->Write(value); });
    bindItem->setChecked(true);
    sendFileItem->setEnabled(false);
    serialTimer.start();
    std::printf("Serial port bound to %s\n", port->Path().c_str());
    std::fflush(stdout);
    SetTitle(std::string(kWindowTitle) + " - RS232 bound to " + port->Path());
    return true;
}

void TMainForm::UnbindSerialPort() {
    if (!serialPty) return;
    serialTimer.stop();
    if (emulator) emulator->UnbindSerial();
    serialPty.reset();
    bindItem->setChecked(false);
    sendFileItem->setEnabled(true);
    if (!closed) SetTitle(kWindowTitle);
}

QString TMainForm::SerialPortPath() const {
    return serialPty ? QString::fromStdString(serialPty->Path()) : QString();
}

void TMainForm::PollSerialPort() {
    if (!serialPty || !emulator) return;
    const auto result =
        serialPty->Poll(emulator->SerialRoom(), [this](const uint8_t* bytes, size_t count) {
            emulator->SerialInput(bytes, count);
        });
    if (result == TSerialPty::TPollResult::HostClosed) UnbindSerialPort();
}
