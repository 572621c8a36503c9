// Tests of the viewers of the video chip and the sound as a set: every one of them, shown and
// refreshed after every step while the firmware runs its demo, leaves the machine exactly as it
// would have been without them.
#include "audio/PacedAudioOutput.h"
#include "board/Emulator.h"
#include "board/MachineState.h"
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"
#include "ui/ViewerWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the machine holds after a run: its four memories, as the dump files would, and the CPU.
struct TDumps {
    std::vector<uint8_t> mainRam, videoRam, spriteRam, paletteRam;
    z80regs regs{};
    uint64_t cycles = 0;
    bool spritesOn = false; // the demo's balls are sprites
    TMachineState machine;  // everything else the machine holds too
};

// The firmware from the default run folder, with a fixed seed and sound played at the pace of
// emulated time.
struct TFirmwareEmulator {
    TFirmwareEmulator() : output(TVELKBoard::kSliceCycles, 720) {
        for (const auto& entry : std::filesystem::directory_iterator(VELK_RUN_DIR))
            std::filesystem::copy(entry.path(), rig.dir.path / entry.path().filename(),
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
        rig.audioOutput = &output;
        rig.Start();
    }
    TVELKBoard& Board() { return *rig.board; }
    TEmulator& Emulator() { return *rig.emulator; }

    TPacedAudioOutput output;
    TEmulatorRig rig;
};

// Runs the firmware for five emulated seconds, typing "demo" and Enter after the boot, with the
// viewers shown and refreshed after every step when asked.
TDumps RunDemo(bool withViewers) {
    TFirmwareEmulator machine;
    std::vector<TViewerItem> viewers;
    if (withViewers) {
        viewers = CreateViewerWindows({machine.Emulator(), &machine.output}, nullptr);
        for (const TViewerItem& item : viewers)
            item.window->show();
    }
    const uint16_t keys[] = {'D', 'E', 'M', 'O', 0x0D};
    constexpr int kFirstKeyStep = 100;
    constexpr int kStepsPerKey = 4;
    machine.Board().SetRunState(RunRunning);
    const uint64_t end = 5 * 20000000ull;
    uint64_t played = 0;
    for (int step = 0; machine.Board().CyclesRun() < end; ++step) {
        const int k = (step - kFirstKeyStep) / kStepsPerKey;
        if (step >= kFirstKeyStep && k < 5 && (step - kFirstKeyStep) % kStepsPerKey == 0)
            machine.Emulator().KeyPress(keys[k], 0);
        if (step >= kFirstKeyStep && k < 5 && (step - kFirstKeyStep) % kStepsPerKey == 2)
            machine.Emulator().KeyRelease(keys[k], 0);
        machine.Emulator().Step();
        machine.output.AdvanceCycles(machine.Board().CyclesRun() - played);
        played = machine.Board().CyclesRun();
        for (const TViewerItem& item : viewers)
            item.window->RefreshView();
    }
    TDumps dumps;
    const TVELKBoard& board = machine.Board();
    const TVideoState& video = board.GetVideo()->State();
    dumps.mainRam.assign(board.MainRam(), board.MainRam() + TVELKBoard::kRamSize);
    dumps.videoRam = video.videoRam;
    dumps.spriteRam = video.spriteRam;
    dumps.paletteRam = video.paletteRam;
    dumps.regs = board.Regs;
    dumps.cycles = board.CyclesRun();
    dumps.spritesOn = video.spritesEnabled;
    dumps.machine = CaptureMachineState(board);
    for (const TViewerItem& item : viewers)
        delete item.window;
    return dumps;
}

TEST(ViewersTest, ShownViewersChangeNothingTheMachineDoes) {
    const TDumps closed = RunDemo(false);
    const TDumps open = RunDemo(true);
    EXPECT_TRUE(closed.spritesOn) << "the demo did not start";
    EXPECT_EQ(open.cycles, closed.cycles);
    EXPECT_TRUE(open.mainRam == closed.mainRam) << "main.ram differs";
    EXPECT_TRUE(open.videoRam == closed.videoRam) << "video.ram differs";
    EXPECT_TRUE(open.spriteRam == closed.spriteRam) << "sprite.ram differs";
    EXPECT_TRUE(open.paletteRam == closed.paletteRam) << "palette.ram differs";
    EXPECT_EQ(open.regs.PC, closed.regs.PC);
    EXPECT_EQ(open.regs.SP, closed.regs.SP);
    EXPECT_EQ(open.regs.AF, closed.regs.AF);
    EXPECT_TRUE(open.machine == closed.machine) << "the machine state differs";
}

} // namespace
