// The board gives its devices their cycles in batches, up to the next moment at which one of
// them changes what the CPU sees. A run in whole steps must therefore leave exactly the state
// of a run that advances the devices after every instruction (a single step does). The program
// (roms/device_time.asm) keeps the timer, the raster line, the sound blocks, two sound channels
// that keep reaching the end of their runs, the keyboard queue and host-to-keyboard frames busy,
// polls both status ports and logs what it sees and when each interrupt came. The sound output
// plays at the pace of emulated time and is advanced at the same cycle counts in both runs.
#include "audio/PacedAudioOutput.h"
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
struct TRunResult {
    std::vector<uint8_t> ram;
    std::vector<uint32_t> values;

    explicit TRunResult(const TVELKBoard& b)
        : ram(b.MainRam(), b.MainRam() + TVELKBoard::kRamSize),
          values{b.Regs.PC,
                 b.Regs.SP,
                 b.Regs.AF,
                 b.Regs.BC,
                 b.Regs.DE,
                 b.Regs.HL,
                 b.Regs.IFF1,
                 static_cast<uint32_t>(b.video->State().currentLine),
                 static_cast<uint32_t>(b.video->State().cycleAcc),
                 b.video->State().rasterFlag,
                 b.timer->State().counter,
                 b.timer->State().prescaler,
                 b.timer->State().irqFlag,
                 b.State().audioCycleAcc,
                 static_cast<uint32_t>(b.keyboard->State().cycleAcc),
                 static_cast<uint32_t>(b.keyboard->State().rxState),
                 b.keyboard->State().bitCount,
                 b.keyboard->State().clockOut,
                 b.keyboard->State().readIndex,
                 b.keyboard->State().writeIndex,
                 b.State().irqPending,
                 b.audio->ReadStatus()} {
        for (const TVELKAudioSystem::TChannel& channel : b.audio->State().channels)
            values.push_back(channel.position);
    }
};

TBoardImages RomImages(const std::vector<uint8_t>& rom) {
    TBoardImages images;
    images.bootRom = rom;
    return images;
}

// Starts the program with three keyboard bytes queued and the last sound channel's end flag
// set, so every source has something to say from the start.
void Prepare(TVELKBoard& b) {
    for (uint8_t code : {0x1C, 0x32, 0x21})
        b.keyboard->PutByte(code);
    EditState(*b.audio, [](TVELKAudioSystem::TState& s) { s.status = 0x80; });
}

TEST(BoardDeviceTime, WholeStepsLeaveTheStateOfSingleInstructions) {
    const std::vector<uint8_t> rom = DeviceTimeRom();
    ASSERT_FALSE(rom.empty()) << "device_time.bin was not built";
    constexpr int kSteps = 4; // 1.21 million cycles: 3.8 frames, 74 timer overflows

    // Whole steps, the sound played after each.
    std::vector<uint64_t> stepEnds;
    auto whole = std::make_unique<TRecordingBoardRig>(RomImages(rom));
    Prepare(*whole->board);
    for (int i = 0; i < kSteps; ++i) {
        whole->board->Step();
        whole->Play();
        stepEnds.push_back(whole->board->CyclesRun());
    }
    const uint64_t cycles = whole->board->CyclesRun();
    const TRunResult expectedLike(*whole->board);
    const std::vector<int16_t> expectedSound = whole->played;
    whole.reset();

    // One instruction at a time, the sound played at the same cycle counts.
    TRecordingBoardRig single(RomImages(rom));
    TVELKBoard& b = *single.board;
    Prepare(b);
    size_t nextEnd = 0;
    while (b.CyclesRun() < cycles) {
        b.SetRunState(RunSingleStep);
        b.Step();
        if (b.CyclesRun() == stepEnds[nextEnd]) {
            single.Play();
            ++nextEnd;
        }
    }
    ASSERT_EQ(b.CyclesRun(), cycles) << "the runs left the same path";
    ASSERT_EQ(nextEnd, stepEnds.size()) << "the runs left the same path";
    const TRunResult reference(b);

    EXPECT_EQ(expectedSound, single.played);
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
    EXPECT_EQ(reference.ram[0x4008], 0x32);
    EXPECT_EQ(reference.ram[0x400D], 0x21);
    bool clockSeen = false;
    for (size_t i = 0x8001; i < 0x10000; i += 2)
        clockSeen |= (reference.ram[i] & 0x10) != 0;
    EXPECT_TRUE(clockSeen);
    // The channels reached the end of their runs and the handler saw their flags.
    bool endSeen = false;
    for (size_t i = 0x4000; i < 0x8000; ++i)
        endSeen |= (reference.ram[i] & 0xB0) == 0xB0;
    EXPECT_TRUE(endSeen);
}

} // namespace
