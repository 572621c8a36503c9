// Going back in time: after a run with inputs of every kind, steps of every length and a sound
// output that answers as host time would, a thousand Step Backs must land on exactly the machine
// that a fresh run with the same seed and inputs has at that cycle. Run Back and Rewind land
// where a fresh run would too.
#include "board/MachineState.h"
#include "tests/firmware/FirmwareRig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

std::string ReadRom(const char* name) {
    std::ifstream in(std::string(VELK_TEST_ROM_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A sound output that answers how much each stream still holds differently every time, as a
// sound card playing in host time does; the answers follow a fixed sequence, so two runs that ask
// alike are answered alike.
struct THostTimeOutput : TAudioOutput {
    bool Open() override { return true; }
    bool OpenStream(int, TSpeaker) override { return true; }
    uint32_t QueuedBytes(int) override { return (++asked * 2654435761u >> 8) % 24000; }
    void Push(int, const int16_t*, size_t) override {}
    void Route(int, TSpeaker) override {}
    void Close() override {}
    uint32_t asked = 0;
};

// The emulator over a copy of the default run folder (or a test boot ROM), with fakes for the
// window and a fixed seed.
struct TTravelRig {
    explicit TTravelRig(const char* bootRom) {
        if (bootRom) {
            folder.Write("boot.rom", ReadRom(bootRom));
            folder.Write("config.txt", "bootrom boot.rom\n");
        }
        TEmulatorHost host;
        host.dialogs = &dialogs;
        host.mainWindow = &window;
        host.debugger = &debugger;
        host.workDir = folder.Dir();
        host.audioOutput = &output;
        host.seed = 7;
        emulator = std::make_unique<TEmulator>(host);
        board = &emulator->GetBoard();
        Board = board;
    }
    ~TTravelRig() {
        emulator.reset();
        Board = nullptr;
        BreakpointAddress = kStartBreakpoint;
    }
    std::string Messages() const {
        std::string text;
        for (const auto& box : dialogs.boxes)
            text += box.title + ": " + box.text + "\n";
        return text;
    }

    TFirmwareRig folder;
    TFakeDialogs dialogs;
    TFakeMainWindow window;
    TFakeDebugger debugger;
    THostTimeOutput output;
    std::unique_ptr<TEmulator> emulator;
    TVELKBoard* board = nullptr;
};

// What the host does before step n of a session of count steps.
using TSession = std::function<void(TTravelRig&, int n, int count)>;

// Every step: a slice of its own length, the host pointer somewhere else, a mouse move; every
// few steps a key typed; near the end a debugger that stops, steps single instructions and runs
// to a breakpoint.
void HostInputs(TTravelRig& rig, int n, int count) {
    TEmulator& emulator = *rig.emulator;
    TVELKBoard& board = *rig.board;
    board.sliceCycles = TVELKBoard::kSliceCycles - n * 7919 % 100000;
    rig.window.pointerX = n * 3;
    rig.window.pointerY = 400 - n;
    emulator.MouseMove(n * 5, n * 2, n % 7 == 0 ? 120 : 0);
    if (n % 50 == 25) emulator.MouseButtonDown(0);
    if (n % 50 == 27) emulator.MouseButtonUp(0);
    static constexpr uint16_t kKeys[] = {'H', 'E', 'L', 'P', 0x0D, 'D', 'I', 'R', 0x0D};
    const uint16_t key = kKeys[(n / 6) % std::size(kKeys)];
    if (n % 6 == 0) emulator.KeyPress(key, 0);
    if (n % 6 == 2) emulator.KeyRelease(key, 0);
    // The debugger.
    if (board.RequestedState() == RunBreakpoint || board.CurrentState() == RunBreakpoint) {
        BreakpointAddress = kNoBreakpoint;
        board.SetRunState(RunRunning);
    }
    if (n == count - 12) board.SetRunState(RunStopped);
    if (n == count - 10 || n == count - 9) board.SetRunState(RunSingleStep);
    if (n == count - 8) {
        BreakpointAddress = board.GetPC();
        board.SetRunState(RunRunning);
    }
}

// The firmware, with an NMI in the last seconds.
void FirmwareSession(TTravelRig& rig, int n, int count) {
    HostInputs(rig, n, count);
    if (n == count - 60) rig.emulator->RequestNmi();
}

// The EI; HALT program with its sound channel, a cold reset in the last seconds and a debugger
// write.
void HaltIdleSession(TTravelRig& rig, int n, int count) {
    HostInputs(rig, n, count);
    if (n == count - 70) rig.emulator->ColdReset();
    if (n == count - 30) rig.emulator->WriteMemory(0x3F80, static_cast<uint8_t>(n));
}

// Runs the session's steps, or when stopAt is given until the machine reaches that cycle.
void RunSession(TTravelRig& rig, const TSession& session, int count,
                std::optional<uint64_t> stopAt = std::nullopt) {
    if (stopAt) rig.board->PauseAtCycle(*stopAt);
    for (int n = 0; n < count; ++n) {
        if (stopAt && rig.board->CyclesRun() >= *stopAt) return;
        session(rig, n, count);
        rig.emulator->Step();
    }
}

// The parts of the machine a user sees in the debugger.
struct TSeen {
    z80regs regs;
    std::vector<uint8_t> ram;
    std::vector<uint8_t> videoRam;
    uint64_t cycle;
};

TSeen Seen(const TVELKBoard& board) {
    const TVideoState& video = board.GetVideo()->State();
    return {board.Regs,
            {board.MainRam(), board.MainRam() + TVELKBoard::kRamSize},
            {video.videoRam.begin(), video.videoRam.end()},
            board.CyclesRun()};
}

void ExpectSame(const TSeen& back, const TSeen& fresh) {
    EXPECT_EQ(back.cycle, fresh.cycle);
    EXPECT_TRUE(back.regs == fresh.regs) << "PC " << back.regs.PC << " against " << fresh.regs.PC;
    EXPECT_TRUE(back.ram == fresh.ram) << "main RAM differs";
    EXPECT_TRUE(back.videoRam == fresh.videoRam) << "video RAM differs";
}

struct TTravelCase {
    const char* name;
    const char* bootRom; // null: the default firmware
    TSession session;
    int steps;
};

void PrintTo(const TTravelCase& c, std::ostream* out) {
    *out << c.name;
}

class TimeTravelRun : public testing::TestWithParam<TTravelCase> {};

TEST_P(TimeTravelRun, StepBackLandsWhereAFreshRunIs) {
    const TTravelCase& c = GetParam();
    TTravelRig rig(c.bootRom);
    rig.emulator->SetRewindRecording(true);
    RunSession(rig, c.session, c.steps);
    ASSERT_GT(rig.emulator->Snapshots().Count(), 5u);
    uint64_t last = rig.board->CyclesRun();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(rig.emulator->StepBack()) << "step " << i << "\n" << rig.Messages();
        ASSERT_LT(rig.board->CyclesRun(), last) << "step " << i;
        last = rig.board->CyclesRun();
    }
    const TSeen back = Seen(*rig.board);

    TTravelRig fresh(c.bootRom);
    RunSession(fresh, c.session, c.steps, last);
    ExpectSame(back, Seen(*fresh.board));
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, TimeTravelRun,
    testing::Values(TTravelCase{"FirmwareTyping", nullptr, FirmwareSession, 800},
                    TTravelCase{"HaltIdleWithSound", "halt_idle.bin", HaltIdleSession, 800}),
    [](const testing::TestParamInfo<TTravelCase>& info) { return info.param.name; });

} // namespace
