// The whole machine's state taken from a board that has run the firmware for a while and put
// into a fresh board: both then go on exactly alike. The moment is a busy one: the monitor's
// demo runs (line coprocessor, sprites, blitter), a sound channel plays, a mouse packet is half
// read and an SD card block half written. Also: damaged state bytes leave a board as it was.
#include "board/MachineState.h"
#include "audio/PacedAudioOutput.h"
#include "tests/board/FakeHost.h"
#include "tools/InputScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> RunFile(const char* name) {
    std::ifstream in(std::filesystem::path(VELK_RUN_DIR) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The default run folder's images, held in memory.
TBoardImages FirmwareImages() {
    TBoardImages images;
    images.bootRom = RunFile("boot.rom");
    images.eepromLoads.push_back({0, RunFile("monitor.eeprom"), "monitor.eeprom", 0});
    images.sdImage = std::make_shared<const std::vector<uint8_t>>(RunFile("card.img"));
    return images;
}

// A board on the firmware whose sound plays at the pace of emulated time into a recording.
struct TFirmwareBoard : TRecordingBoardRig {
    TFirmwareBoard() : TRecordingBoardRig(FirmwareImages()) {}
    // Runs whole steps up to the cycle count, handing the typed keys over on time.
    void RunTo(uint64_t cycles, TInputSchedule& input) {
        while (board->CyclesRun() < cycles) {
            input.DeliverDue(board->CyclesRun(), *board);
            board->sliceCycles = input.SliceCycles(board->CyclesRun(), TVELKBoard::kSliceCycles);
            board->Step();
            Play();
        }
    }
};

// Channel 3 loops over a square wave in 64 KB of main RAM at 8000 Hz, left and right.
void PlaySound(TVELKBoard& b) {
    for (uint32_t i = 0; i < 0x10000; ++i)
        b.MainRam()[0x30000 + i] = (i & 0x20) ? 0x40 : 0xC0;
    b.OutPort(0x0027, 0x01); // location bits 18-17
    b.OutPort(0x801C, 0x00); // location 0x30000 & 0x1FFFF, / 2
    b.OutPort(0x001D, 0x00); // duration 0x8000 words, high byte through the port address
    b.OutPort(0x801D, 0x00);
    b.OutPort(0x07D2, 0xD0); // period 2000
    b.OutPort(0x001F, 0x30); // volume 48
    b.OutPort(0x0008, 0x08); // start
}

// A mouse packet queued and its first byte read; a block write begun, 100 of its 512 data
// bytes sent.
void HalfDone(TVELKBoard& b) {
    for (uint8_t byte : {0x09, 0x05, 0xFD})
        b.mouse->PutByte(byte);
    b.InPort(0x03);
    for (uint8_t byte : {0x58, 0x00, 0x00, 0x0A, 0x00, 0xFF, 0xFE})
        b.OutPort(0x0A, byte);
    for (int i = 0; i < 100; ++i)
        b.OutPort(0x0A, static_cast<uint8_t>(i * 7));
}

TEST(MachineState, RestoredBoardGoesOnAsTheOriginal) {
    ASSERT_FALSE(RunFile("boot.rom").empty()) << "the run folder was not built";
    TFirmwareBoard original;
    TInputSchedule input;
    std::vector<TInputEvent> typed;
    std::string refused;
    ASSERT_TRUE(TypeText("demo\n", SecondsToCycles(1.0), typed, refused)) << refused;
    input.Add(typed);
    original.RunTo(SecondsToCycles(1.5), input);
    PlaySound(*original.board);
    original.RunTo(SecondsToCycles(2.5), input);
    HalfDone(*original.board);
    ASSERT_EQ(original.board->sdCard->State().state, TVELKSDCard::StateData);
    ASSERT_EQ(original.board->mouse->State().link.writeIndex -
                  original.board->mouse->State().link.readIndex,
              2);

    TFirmwareBoard restored;
    ASSERT_TRUE(ReadMachineState(*restored.board, WriteMachineState(*original.board)));
    restored.output.RestoreState(original.output.State());
    restored.playedCycles = original.playedCycles;
    const size_t playedBefore = original.played.size();

    TInputSchedule none;
    const uint64_t end = original.board->CyclesRun() + SecondsToCycles(1.0);
    original.RunTo(end, none);
    restored.RunTo(end, none);

    const TVELKBoard& a = *original.board;
    const TVELKBoard& b = *restored.board;
    EXPECT_TRUE(std::equal(a.MainRam(), a.MainRam() + TVELKBoard::kRamSize, b.MainRam()));
    EXPECT_TRUE(a.video->State().videoRam == b.video->State().videoRam);
    EXPECT_TRUE(a.video->State().spriteRam == b.video->State().spriteRam);
    EXPECT_TRUE(a.video->State().paletteRam == b.video->State().paletteRam);
    EXPECT_EQ(std::vector<uint32_t>(&a.Regs.AF, &a.Regs.AF + 19),
              std::vector<uint32_t>(&b.Regs.AF, &b.Regs.AF + 19));
    const std::vector<int16_t> after(original.played.begin() + playedBefore, original.played.end());
    ASSERT_EQ(after.size(), restored.played.size());
    EXPECT_TRUE(after == restored.played) << "the sound went apart";
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](int16_t v) { return v != 0; }))
        << "no sound played";
    EXPECT_TRUE(CaptureMachineState(a) == CaptureMachineState(b)) << "the machines went apart";
    EXPECT_TRUE(WriteMachineState(a) == WriteMachineState(b));
    EXPECT_TRUE(original.output.State() == restored.output.State());
}

// A state cut short or grown, or of a board with other memory, is refused whole.
TEST(MachineState, DamagedBytesLeaveTheBoardAsItWas) {
    TRomBoardRig source({0x3C, 0x18, 0xFD}); // inc a; jr -3
    for (int i = 0; i < 3; ++i)
        source.board->Step();
    const std::vector<uint8_t> bytes = WriteMachineState(*source.board);

    TRomBoardRig target;
    const std::vector<uint8_t> before = WriteMachineState(*target.board);
    std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - 1);
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    for (const auto* damaged : {&shorter, &longer}) {
        EXPECT_FALSE(ReadMachineState(*target.board, *damaged));
        EXPECT_TRUE(WriteMachineState(*target.board) == before);
    }
    TMachineState state = CaptureMachineState(*source.board);
    state.ram.pop_back();
    EXPECT_FALSE(RestoreMachineState(*target.board, state));
    EXPECT_TRUE(WriteMachineState(*target.board) == before);
    EXPECT_TRUE(ReadMachineState(*target.board, bytes));
    EXPECT_TRUE(WriteMachineState(*target.board) == bytes);
}

// The board's own values that it could not run on are refused when read; the same in range
// are taken.
TEST(MachineState, BoardValuesItCannotRunOnAreRefused) {
    const struct {
        const char* name;
        std::function<void(TBoardState&)> edit;
        bool accepted;
    } cases[] = {
        {"low page past the 16 banks", [](TBoardState& s) { s.sys_low_page = 16; }, false},
        {"the last bank as low page", [](TBoardState& s) { s.sys_low_page = 15; }, true},
        {"reset generator at 0", [](TBoardState& s) { s.resetSeed = 0; }, false},
        {"reset generator at its modulus",
         [](TBoardState& s) { s.resetSeed = TBoardState::kResetModulus; }, false},
        {"reset generator below its modulus",
         [](TBoardState& s) { s.resetSeed = TBoardState::kResetModulus - 1; }, true},
    };
    for (const auto& c : cases) {
        TBoardState state;
        c.edit(state);
        TBoardState loaded;
        EXPECT_EQ(ReadState(WriteState(state), loaded), c.accepted) << c.name;
    }
}

} // namespace
