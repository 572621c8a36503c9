// The board gives its devices their cycles in batches, up to the next moment at which one of
// them changes what the CPU sees. A run in whole steps must therefore leave exactly the state
// of a run that advances the devices after every instruction (a single step does). The program
// (roms/device_time.asm) keeps the timer, the raster line, the sound blocks, the keyboard queue
// and host-to-keyboard frames busy, polls both status ports and logs what it sees and when each
// interrupt came.
#include "board/Velkboard.h"
#include "tests/base/EditState.h"
#include "tests/board/FakeHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> DeviceTimeRom() {
    std::ifstream in(std::string(VELK_TEST_ROM_DIR) + "/device_time.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the CPU and the devices hold at the end of a run.
struct TBoardState {
    std::vector<uint8_t> ram;
    std::vector<uint32_t> values;

    explicit TBoardState(const TVELKBoard& b)
        : ram(b.ram.get(), b.ram.get() + TVELKBoard::kRamSize),
          values{b.Regs.PC,
                 b.Regs.SP,
                 b.Regs.AF,
                 b.Regs.BC,
                 b.Regs.DE,
                 b.Regs.HL,
                 b.Regs.IFF1,
                 static_cast<uint32_t>(b.video->currentLine),
                 static_cast<uint32_t>(b.video->cycleAcc),
                 b.video->rasterFlag,
                 b.timer->State().counter,
                 b.timer->State().prescaler,
                 b.timer->State().irqFlag,
                 b.audioCycleAcc,
                 static_cast<uint32_t>(b.keyboard->State().cycleAcc),
                 static_cast<uint32_t>(b.keyboard->State().rxState),
                 b.keyboard->State().bitCount,
                 b.keyboard->State().clockOut,
                 b.keyboard->State().readIndex,
                 b.keyboard->State().writeIndex,
                 b.irqPending} {}
};

// Starts the program with three keyboard bytes queued and the first sound channel's end flag
// set, so every source has something to say from the start.
void Prepare(TVELKBoard& b) {
    for (uint8_t code : {0x1C, 0x32, 0x21})
        b.keyboard->PutByte(code);
    EditState(*b.audio, [](TVELKAudioSystem::TState& s) { s.status = 0x10; });
}

TEST(BoardDeviceTime, WholeStepsLeaveTheStateOfSingleInstructions) {
    const std::vector<uint8_t> rom = DeviceTimeRom();
    ASSERT_FALSE(rom.empty()) << "device_time.bin was not built";
    constexpr int kSteps = 4; // 1.21 million cycles: 3.8 frames, 74 timer overflows

    TRomBoardRig whole(rom);
    Prepare(*whole.board);
    for (int i = 0; i < kSteps; ++i)
        whole.board->Step();
    const uint64_t cycles = whole.board->cyclesRun;
    const TBoardState expectedLike(*whole.board);
    whole.board.reset();
    Board = nullptr;

    TRomBoardRig single(rom);
    TVELKBoard& b = *single.board;
    Prepare(b);
    while (b.cyclesRun < cycles) {
        b.SetRunState(RunSingleStep);
        b.Step();
    }
    ASSERT_EQ(b.cyclesRun, cycles) << "the runs left the same path";
    const TBoardState reference(b);

    EXPECT_EQ(expectedLike.values, reference.values);
    size_t differences = 0, first = 0;
    for (size_t i = 0; i < reference.ram.size(); ++i) {
        if (expectedLike.ram[i] == reference.ram[i]) continue;
        if (differences++ == 0) first = i;
    }
    EXPECT_EQ(differences, 0u) << "first at 0x" << std::hex << first;
    // The program ran as meant: the queued keyboard bytes were taken by the first three
    // interrupts, and the frames to the keyboard made its clock show in the status port.
    EXPECT_EQ(reference.ram[0x4003], 0x1C);
    EXPECT_EQ(reference.ram[0x4007], 0x32);
    EXPECT_EQ(reference.ram[0x400B], 0x21);
    bool clockSeen = false;
    for (size_t i = 0x8001; i < 0x10000; i += 2)
        clockSeen |= (reference.ram[i] & 0x10) != 0;
    EXPECT_TRUE(clockSeen);
}

} // namespace
