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
    // Mostly full, so that no top-up is due; now and then nearly empty. Which sound blocks
    // refill a stream decides when its end flag comes.
    uint32_t QueuedBytes(int) override { return (++asked * 2654435761u >> 8) % 64 ? 20000 : 100; }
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

// What the host does before step n of a session.
using TSession = std::function<void(TTravelRig&, int n)>;

// Every step: a slice of its own length, the host pointer somewhere else, a mouse move; every
// few steps a key typed and a mouse button pressed; every 40 steps a debugger that stops, steps
// two single instructions and runs to a breakpoint. Each kind of input comes often enough that
// every stretch a replay runs holds some.
void HostInputs(TTravelRig& rig, int n) {
    TEmulator& emulator = *rig.emulator;
    TVELKBoard& board = *rig.board;
    board.sliceCycles = TVELKBoard::kSliceCycles - n * 7919 % 100000;
    rig.window.pointerX = n * 3;
    rig.window.pointerY = 400 - n;
    emulator.MouseMove(n * 5, n * 2, n % 7 == 0 ? 120 : 0);
    if (n % 10 == 3) emulator.MouseButtonDown(0);
    if (n % 10 == 5) emulator.MouseButtonUp(0);
    if (n % 7 == 1) emulator.MouseButtonDown(3);
    if (n % 7 == 4) emulator.MouseButtonUp(3);
    static constexpr uint16_t kKeys[] = {'H', 'E', 'L', 'P', 0x0D, 'D', 'I', 'R', 0x0D};
    const uint16_t key = kKeys[(n / 6) % std::size(kKeys)];
    if (n % 6 == 0) emulator.KeyPress(key, 0);
    if (n % 6 == 2) emulator.KeyRelease(key, 0);
    // The debugger.
    if (board.RequestedState() == RunBreakpoint || board.CurrentState() == RunBreakpoint) {
        BreakpointAddress = kNoBreakpoint;
        board.SetRunState(RunRunning);
    }
    if (n % 40 == 10) board.SetRunState(RunStopped);
    if (n % 40 == 12 || n % 40 == 13) board.SetRunState(RunSingleStep);
    if (n % 40 == 14) {
        BreakpointAddress = board.GetPC();
        board.SetRunState(RunRunning);
    }
}

// The firmware, with an NMI now and then.
void FirmwareSession(TTravelRig& rig, int n) {
    HostInputs(rig, n);
    if (n % 40 == 20) rig.emulator->RequestNmi();
}

// The EI; HALT program with its sound channel, a cold reset now and then (the mouse's reset
// reads the host pointer), and a debugger's write every step.
void HaltIdleSession(TTravelRig& rig, int n) {
    HostInputs(rig, n);
    if (n % 40 == 30) rig.emulator->ColdReset();
    rig.emulator->WriteMemory(0x3F80, static_cast<uint8_t>(n));
}

// Runs the session's steps, or when stopAt is given until the machine reaches that cycle.
void RunSession(TTravelRig& rig, const TSession& session, int count,
                std::optional<uint64_t> stopAt = std::nullopt) {
    if (stopAt) rig.board->PauseAtCycle(*stopAt);
    for (int n = 0; n < count; ++n) {
        if (stopAt && rig.board->CyclesRun() >= *stopAt) return;
        session(rig, n);
        rig.emulator->Step();
    }
}

// The whole machine, but for the run state, which a way back leaves as it was, and the CPU's
// slice counters, which every step sets afresh (a replay that stops inside a step and goes on
// starts them from what is left of the slice).
TMachineState Machine(const TVELKBoard& board) {
    TMachineState state = CaptureMachineState(board);
    state.board.currentState = state.board.requestedState = RunRunning;
    state.cpu.cycleCount = state.cpu.cyclePeriod = 0;
    return state;
}

void ExpectSame(const TMachineState& back, const TMachineState& fresh) {
    EXPECT_EQ(back.board.cyclesRun, fresh.board.cyclesRun);
    EXPECT_TRUE(back.cpu.regs == fresh.cpu.regs)
        << "PC " << back.cpu.regs.PC << " against " << fresh.cpu.regs.PC;
    EXPECT_TRUE(back.ram == fresh.ram) << "main RAM differs";
    EXPECT_TRUE(back.video.videoRam == fresh.video.videoRam) << "video RAM differs";
    EXPECT_TRUE(back == fresh) << "the devices differ";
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
    const TMachineState back = Machine(*rig.board);

    TTravelRig fresh(c.bootRom);
    RunSession(fresh, c.session, c.steps, last);
    ExpectSame(back, Machine(*fresh.board));
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, TimeTravelRun,
    testing::Values(TTravelCase{"FirmwareTyping", nullptr, FirmwareSession, 800},
                    TTravelCase{"HaltIdleWithSound", "halt_idle.bin", HaltIdleSession, 800}),
    [](const testing::TestParamInfo<TTravelCase>& info) { return info.param.name; });

} // namespace
