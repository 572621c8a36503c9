// The warm boot: an NMI enters the boot ROM at 0x0066, which loads the monitor afresh from the
// EEPROM; the monitor starts over with its banner.
#include "tests/board/FakeHost.h"
#include "tests/firmware/FirmwareRig.h"
#include "tests/firmware/MonitorScreen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string ScreenRow(const TVELKBoard& board, int row) {
    const char* text = reinterpret_cast<const char*>(board.MainRam()) + kMonitorTextBuffer;
    return std::string(text + row * kMonitorTextColumns, kMonitorTextColumns);
}

TEST(FirmwareWarmBoot, NmiReloadsTheMonitor) {
    TFirmwareRig rig;
    TFakeDialogs dialogs;
    TEmulatorHost host;
    host.dialogs = &dialogs;
    host.workDir = rig.Dir();
    TEmulator emulator(host);
    TVELKBoard& board = emulator.GetBoard();
    for (int i = 0; i < 20; ++i)
        board.Step();
    ASSERT_EQ(ScreenRow(board, 1).substr(0, 16), "VELK monitor 1.0");

    const std::string scribble(kMonitorTextColumns, 'X');
    std::copy(scribble.begin(), scribble.end(),
              board.MainRam() + kMonitorTextBuffer + kMonitorTextColumns);
    board.RequestNmi();
    for (int i = 0; i < 20; ++i)
        board.Step();
    EXPECT_EQ(ScreenRow(board, 1).substr(0, 16), "VELK monitor 1.0")
        << "the monitor did not start over";
    EXPECT_TRUE(dialogs.boxes.empty());
}

} // namespace
