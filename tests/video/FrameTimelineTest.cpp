// The frame timeline on a whole board: a boot ROM (assembled with z80asm) that takes a raster
// interrupt at line 100 and a timer interrupt now and then, writes registers, the palette and a
// blit from the handler, and a line coprocessor list that writes at lines 100 and 101. The
// recorded frame must hold exactly those events at their cycles, recording must start only with
// a whole frame, hold its bound, and change nothing the machine does.
#include "video/FrameTimeline.h"
#include "board/MachineState.h"
#include "debug/Symbols.h"
#include "tests/debug/Assemble.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kTimelineProgram = R"(
        org 0
        di
        ld sp, 0x7f00
        im 1
        ld a, 0x01
        ld (0x020e), a      ; LineCop list at 0x0100 (main RAM 0x70100)
        ld a, 0x01
        ld (0x020d), a      ; ... running
        ld a, 100
        ld (0x0205), a      ; raster target 100
        ld a, 0x02
        ld (0x0204), a      ; raster interrupt enabled
        ld a, 0x84
        out (0x01), a       ; board interrupts on, the timer's too
        ei
loop:   jr loop

        ds 0x38 - $         ; the interrupt handler at 0x0038
handler:
        push af
        in a, (0x01)
        bit 3, a
        jr z, ack           ; the timer's
        ld a, 0x05
w_vid:  ld (0x0201), a      ; vreg_vidctrl
        ld a, 0x0f
w_pal:  ld (0x000a), a      ; palette entry 5 low
        ld a, 0x40
w_ctl:  ld (0x0218), a      ; blit control: ascending
w_blit: ld (0x0217), a      ; blit width: starts the blit
        ld a, 0x80
w_ack:  ld (0x0204), a      ; raster acknowledged
ack:    ld a, 0x04
        out (0x02), a       ; timer acknowledged
        pop af
        ei
        reti

        ds 0x66 - $         ; the NMI handler at 0x0066
        retn
)";

// WAIT 100; palette entry 6 low = 0x12, next line; line-draw colour = 0x34; blit width = 0
// (starts a blit); WAIT 400 (never).
const std::vector<uint16_t> kList = {0xC064, 0x800C, 0x2012, 0x820B,
                                     0x0034, 0x8217, 0x0000, 0xC190};

constexpr uint32_t kFrame = TFrameTimeline::kCyclesPerFrame;

struct TTimelineRig {
    TTimelineRig() {
        const TAssembled program = Assemble(dir, "timeline", kTimelineProgram);
        std::string error;
        EXPECT_TRUE(symbols.LoadFile(program.labels, error)) << error;
        rom = program.bytes;
    }
    uint16_t Label(const char* name) const { return symbols.Find(name).value_or(0xFFFF); }

    TTempDir dir;
    TSymbols symbols;
    std::vector<uint8_t> rom;
};

void PutList(TVELKBoard& board) {
    uint8_t* list = board.MainRam() + 0x70100;
    for (uint16_t word : kList) {
        *list++ = static_cast<uint8_t>(word);
        *list++ = static_cast<uint8_t>(word >> 8);
    }
}

// A board from the program's ROM with the LineCop list in main RAM.
std::unique_ptr<TVELKBoard> MakeBoard(const std::vector<uint8_t>& rom) {
    TBoardImages images;
    images.bootRom = rom;
    TBoardServices services;
    services.seed = 3;
    auto board = std::make_unique<TVELKBoard>(std::move(images), services);
    PutList(*board);
    return board;
}

// Runs the board until at least `cycle` cycles have run since it was built.
void RunTo(TVELKBoard& board, uint64_t cycle) {
    board.SetRunState(RunRunning);
    board.PauseAtCycle(cycle);
    while (board.CyclesRun() < cycle)
        board.Step();
}

// The LineCop's writes and blits: the same in every frame.
std::vector<std::string> LineCopTexts(const std::vector<TTimelineEvent>& events) {
    std::vector<std::string> texts;
    for (const TTimelineEvent& e : events)
        if (e.source == TTimelineSource::LineCop) texts.push_back(TimelineEventText(e));
    return texts;
}

std::vector<std::string> Texts(const std::vector<TTimelineEvent>& events, int firstLine,
                               int lastLine) {
    std::vector<std::string> texts;
    for (const TTimelineEvent& e : events)
        if (e.line >= firstLine && e.line <= lastLine) texts.push_back(TimelineEventText(e));
    return texts;
}

class FrameTimelineTest : public ::testing::Test {
protected:
    // The frame that begins at cycle `frames` * kFrame, recorded from its start.
    const std::vector<TTimelineEvent>& RecordFrame(int frames) {
        board->AttachTimeline(&timeline);
        RunTo(*board, static_cast<uint64_t>(frames + 1) * kFrame + 100);
        EXPECT_TRUE(timeline.HasFrame());
        return timeline.Frame();
    }
    std::string Hex4(uint16_t value) const {
        char text[8];
        std::snprintf(text, sizeof text, "$%04X", value);
        return text;
    }

    TTimelineRig rig;
    // Outlives the board it is attached to.
    TFrameTimeline timeline;
    std::unique_ptr<TVELKBoard> board = MakeBoard(rig.rom);
};

TEST_F(FrameTimelineTest, RecordsTheRasterLinesEventsAtTheirCycles) {
    const std::vector<TTimelineEvent>& frame = RecordFrame(1);
    // The interrupt is taken at the first instruction boundary after line 99 ends; the loop's
    // jr takes 12 cycles.
    uint32_t taken = 0;
    for (const TTimelineEvent& e : frame)
        if (e.kind == TTimelineKind::InterruptTaken && e.line == 100) taken = e.cycle;
    ASSERT_GE(taken, 100u * 1024);
    ASSERT_LT(taken, 100u * 1024 + 12);
    // Each write's cycle is where its instruction starts: push 11, in 11, bit 8, jr 7, ld a 7,
    // ld (nn),a 13.
    auto cpu = [&](uint32_t offset, const char* label, const std::string& what) {
        return "line 100 cycle " + std::to_string(taken + offset) + " CPU " +
               Hex4(rig.Label(label)) + " " + what;
    };
    const std::vector<std::string> expected = {
        "line 100 cycle 102400 video raster flag raised (target 100)",
        "line 100 cycle " + std::to_string(taken) + " board IRQ raised: video raster ($10)",
        "line 100 cycle " + std::to_string(taken) +
            " CPU interrupt taken: maskable, handler $0038, interrupted " + Hex4(rig.Label("loop")),
        cpu(44, "w_vid", "write vreg_vidctrl ($201) = $05"),
        cpu(64, "w_pal", "write palette entry 5 low ($00A) = $0F"),
        cpu(84, "w_ctl", "write blit control ($218) = $40"),
        cpu(97, "w_blit", "write blit width/start ($217) = $40"),
        cpu(97, "w_blit", "blit $00000 to $00000 65x1 ascending, modulo 0/0"),
        cpu(117, "w_ack", "write raster control ($204) = $80"),
        "line 100 cycle 103424 LineCop $70104 write palette entry 6 low ($00C) = $12",
        "line 101 cycle 104448 LineCop $70108 write line-draw colour ($20B) = $34",
        "line 101 cycle 104448 LineCop $7010C write blit width/start ($217) = $00",
        "line 101 cycle 104448 LineCop $7010C blit $00000 to $00000 1x1 ascending, modulo 0/0",
    };
    EXPECT_EQ(Texts(frame, 99, 102), expected);
    EXPECT_EQ(timeline.Dropped(), 0u);
}

// The timer overflows every 65536 cycles from the reset; each overflow raises its request,
// which the CPU takes at once.
TEST_F(FrameTimelineTest, RecordsTheTimersRequestsAndTheirInterrupts) {
    const std::vector<TTimelineEvent>& frame = RecordFrame(1);
    std::vector<uint32_t> raised;
    for (size_t i = 0; i < frame.size(); ++i) {
        const TTimelineEvent& e = frame[i];
        if (e.kind != TTimelineKind::IrqRaised || e.value != 0x04) continue;
        raised.push_back(e.cycle);
        ASSERT_LT(i + 1, frame.size());
        EXPECT_EQ(frame[i + 1].kind, TTimelineKind::InterruptTaken);
        EXPECT_EQ(frame[i + 1].cycle, e.cycle);
        EXPECT_EQ(frame[i + 1].handler, 0x0038);
    }
    const std::vector<uint32_t> overflows = {8192, 73728, 139264, 204800, 270336};
    ASSERT_EQ(raised.size(), overflows.size());
    for (size_t i = 0; i < raised.size(); ++i) {
        EXPECT_GE(raised[i], overflows[i]);
        EXPECT_LT(raised[i], overflows[i] + 12);
    }
}

TEST_F(FrameTimelineTest, RecordsAnNmiRequestedAndTaken) {
    board->AttachTimeline(&timeline);
    RunTo(*board, kFrame + kFrame / 2);
    board->RequestNmi();
    RunTo(*board, 2 * kFrame + 100);
    std::vector<TTimelineEvent> nmi;
    for (const TTimelineEvent& e : timeline.Frame())
        if (e.kind == TTimelineKind::NmiRequested ||
            (e.kind == TTimelineKind::InterruptTaken && e.nmi))
            nmi.push_back(e);
    ASSERT_EQ(nmi.size(), 2u);
    // Requested between steps, taken after the next instruction (the loop's jr).
    EXPECT_EQ(TimelineEventText(nmi[0]), "line " + std::to_string(nmi[0].line) + " cycle " +
                                             std::to_string(nmi[0].cycle) + " board NMI requested");
    EXPECT_EQ(nmi[1].cycle, nmi[0].cycle + 12);
    EXPECT_EQ(TimelineEventText(nmi[1]),
              "line " + std::to_string(nmi[1].line) + " cycle " + std::to_string(nmi[1].cycle) +
                  " CPU interrupt taken: NMI, handler $0066, interrupted " +
                  Hex4(rig.Label("loop")));
}

// Attached mid-frame: that frame is not whole. Detached and attached again mid-frame: the
// frame then ending is not whole either, and nothing is recorded while detached.
TEST_F(FrameTimelineTest, KeepsOnlyFramesRecordedFromTheirStart) {
    RunTo(*board, kFrame + kFrame / 2);
    board->AttachTimeline(&timeline);
    RunTo(*board, 2 * kFrame + kFrame / 2);
    EXPECT_FALSE(timeline.HasFrame());
    RunTo(*board, 3 * kFrame + 100);
    ASSERT_EQ(timeline.CompletedFrames(), 1u);
    const std::vector<TTimelineEvent> whole = timeline.Frame();

    RunTo(*board, 3 * kFrame + kFrame / 2);
    board->AttachTimeline(nullptr);
    EXPECT_EQ(board->Timeline(), nullptr);
    RunTo(*board, 5 * kFrame + kFrame / 2);
    EXPECT_EQ(timeline.CompletedFrames(), 1u);
    board->AttachTimeline(&timeline);
    RunTo(*board, 6 * kFrame + 100);
    EXPECT_EQ(timeline.CompletedFrames(), 1u);
    EXPECT_EQ(timeline.Frame(), whole);
    RunTo(*board, 7 * kFrame + 100);
    EXPECT_EQ(timeline.CompletedFrames(), 2u);
    EXPECT_EQ(LineCopTexts(timeline.Frame()), LineCopTexts(whole));
    EXPECT_EQ(LineCopTexts(whole).size(), 4u);
}

TEST_F(FrameTimelineTest, DropsWhatPassesItsBoundAndCountsIt) {
    const std::vector<TTimelineEvent> full = RecordFrame(1);
    ASSERT_GT(full.size(), 5u);
    TFrameTimeline bounded(5);
    auto other = MakeBoard(rig.rom);
    other->AttachTimeline(&bounded);
    RunTo(*other, 2 * kFrame + 100);
    EXPECT_EQ(bounded.Frame(), std::vector<TTimelineEvent>(full.begin(), full.begin() + 5));
    EXPECT_EQ(bounded.Dropped(), full.size() - 5);
}

TEST_F(FrameTimelineTest, RecordingChangesNothingTheMachineDoes) {
    auto plain = MakeBoard(rig.rom);
    RecordFrame(3);
    RunTo(*plain, board->CyclesRun());
    EXPECT_TRUE(CaptureMachineState(*plain) == CaptureMachineState(*board));
}

// A cold reset mid-frame breaks the frame being recorded.
TEST_F(FrameTimelineTest, AResetBreaksTheFrame) {
    board->AttachTimeline(&timeline);
    RunTo(*board, kFrame + kFrame / 2);
    board->ColdReset();
    // The frame restarted by the reset ends half a frame after the wrap the run would have had.
    RunTo(*board, 2 * kFrame + kFrame / 2 + 100);
    EXPECT_FALSE(timeline.HasFrame());
}

// Going back in time replays the run from a snapshot without the timeline, which records the
// present again afterwards.
TEST(FrameTimelineTravelTest, AReplayNeitherRecordsNorDetachesTheTimeline) {
    TTimelineRig program;
    TFrameTimeline timeline;
    TEmulatorRig rig(program.rom);
    TVELKBoard& board = rig.Start();
    PutList(board);
    rig.emulator->SetRewindRecording(true);
    board.AttachTimeline(&timeline);
    board.SetRunState(RunRunning);
    while (board.CyclesRun() < 2 * static_cast<uint64_t>(TVELKBoard::kClockConstant))
        rig.emulator->Step();
    const uint64_t frames = timeline.CompletedFrames();
    const std::vector<std::string> lineCop = LineCopTexts(timeline.Frame());
    ASSERT_EQ(lineCop.size(), 4u);

    ASSERT_TRUE(rig.emulator->StepBack());
    EXPECT_EQ(board.Timeline(), &timeline);
    EXPECT_EQ(timeline.CompletedFrames(), frames);
    board.SetRunState(RunRunning);
    while (timeline.CompletedFrames() < frames + 1)
        rig.emulator->Step();
    EXPECT_EQ(LineCopTexts(timeline.Frame()), lineCop);
}

} // namespace
