// Tests of the debugger window on the offscreen platform, with a board that the test steps
// itself: Run/Stop, Step Into, Step Over, the breakpoint box, the memory page, the listing and
// the speed display driven by a fake clock.
#include "board/Emulator.h"
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"
#include "ui/Formdebug.h"
#include "video/FrameCompose.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes of a boot ROM: `code` at 0x0000 and `routine` at 0x0100, NOPs elsewhere.
std::string RomImage(const Bytes& code, const Bytes& routine = {}) {
    // Starts from kRomSize zero bytes, which run as NOPs; `code` and `routine` are copied over the
    // zeros.
    std::string image(TVELKBoard::kRomSize, '\0');
    std::copy(code.begin(), code.end(), image.begin());
    std::copy(routine.begin(), routine.end(), image.begin() + 0x100);
    return image;
}

// Time moves only when the test sets now, and SleepMs returns at once, so the speed display sees
// exactly the intervals the test chooses.
struct TFakeClock : TClock {
    uint32_t TickCountMs() override { return now; }
    void SleepMs(uint32_t) override {}
    uint32_t now = 0;
};

class DebugFormTest : public ::testing::Test {
protected:
    // Each test starts with an all-NOP ROM; tests that need code call Build again, which replaces
    // the board and the window.
    explicit DebugFormTest(const std::string& rom = RomImage({})) { Build(rom); }
    // The window goes before the emulator, since each holds a pointer to the other (SetEmulator,
    // SetDebugger). Board, BreakpointAddress, SpeedCycleCount and PresentedFrameCount are globals
    // that outlive the fixture, so they are put back for the next test.
    ~DebugFormTest() override {
        form.reset();
        emulator.reset();
        Board = nullptr;
        BreakpointAddress = kStartBreakpoint;
        SpeedCycleCount = 0;
        PresentedFrameCount = 0;
    }

    // A fresh board from `rom` with its debugger window, no thread: the test calls Step().
    void Build(const std::string& rom) {
        // The old window and emulator go first, in the same order as in the destructor. The
        // emulator finds its ROM through config.txt in workDir, which names rom.bin.
        form.reset();
        emulator.reset();
        dir.Write("rom.bin", rom);
        dir.Write("config.txt", "bootrom rom.bin\n");
        TEmulatorHost host;
        host.dialogs = &dialogs;
        host.mainWindow = &mainWindow;
        host.workDir = dir.path;
        emulator = std::make_unique<TEmulator>(host);
        board = &emulator->GetBoard();
        // Board is the global pointer to the current board and must follow every rebuild.
        Board = board;
        form = std::make_unique<TDebugForm>(&mainWindow);
        form->SetEmulator(emulator.get());
        emulator->SetDebugger(form.get());
        BreakpointAddress = kStartBreakpoint;
    }

    template <class T> T* Child(const char* name) const {
        // Looks the widget up by object name; a missing one is reported as a failure that names
        // it.
        T* child = form->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    std::string Text(const char* edit) const {
        return Child<QLineEdit>(edit)->text().toStdString();
    }
    // Run, then Stop, and the board's step that takes the stop: the window's stopped mode with
    // every stopped control enabled.
    void Stop() {
        // The first press enters running mode and the second asks to stop; the stop takes effect
        // only in the board's next Step, which the test runs itself.
        form->PressRunStop();
        form->PressRunStop();
        emulator->Step();
    }
    // Steps the board until the window has left its running mode (at most `limit` steps).
    void StepUntilStopped(int limit = 10) {
        // Each Step runs the board one slice; the limit keeps a board that never stops from
        // hanging the test.
        for (int i = 0; i < limit && form->IsRunningMode(); ++i)
            emulator->Step();
    }
    void TypeBreakpoint(const char* text, bool tick) {
        // Setting the text first and then clicking the box makes the tick read the new text, as
        // the breakpoint tests show.
        Child<QLineEdit>("EditBP")->setText(text);
        if (tick) Child<QCheckBox>("ChkBP")->click();
    }
    std::vector<std::string> Listing() const {
        std::vector<std::string> lines;
        auto* list = Child<QListWidget>("SourceList");
        for (int i = 0; i < list->count(); ++i)
            lines.push_back(list->item(i)->text().toStdString());
        return lines;
    }
    std::string Cell(int row, int column) const {
        return Child<QTableWidget>("MemoryGrid")->item(row, column)->text().toStdString();
    }

    TTempDir dir;
    TFakeDialogs dialogs;
    TFakeMainWindow mainWindow;
    std::unique_ptr<TEmulator> emulator;
    TVELKBoard* board = nullptr;
    std::unique_ptr<TDebugForm> form;
};

// ---- Controls and run control -----------------------------------------------------------------

TEST_F(DebugFormTest, StartsStoppedWithItsCaptionsAndTexts) {
    EXPECT_EQ(form->windowTitle().toStdString(), "Z80 Debugger");
    // The designed size, or more where the fonts need it.
    EXPECT_GE(form->width(), 550);
    EXPECT_GE(form->height(), 464);
    EXPECT_FALSE(form->IsRunningMode());
    const struct {
        const char* name;
        const char* caption;
        bool enabled;
    } buttons[] = {{"BtnStep", "Step Into", true},  {"BtnRun", "Run", true},
                   {"BtnTrace", "Trace", false},    {"BtnStepOver", "Step Over", false},
                   {"BtnReset", "Reset", true},     {"BtnStepBack", "Step Back", true},
                   {"BtnRunBack", "Run Back", true}};
    // At start Step Into, Run, Reset and the two back buttons are enabled; Trace and Step Over are
    // not.
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(Child<QPushButton>(b.name)->text().toStdString(), b.caption);
        EXPECT_EQ(Child<QPushButton>(b.name)->isEnabled(), b.enabled);
    }
    const struct {
        const char* name;
        const char* text;
    } edits[] = {{"EditAF", "FFFF"}, {"EditAHL", "FFFF"}, {"EditPC", "FFFF"}, {"EditI", "FF"},
                 {"EditIM", "FF"},   {"EditR", "FFFFFF"}, {"EditBP", "FFFF"}};
    // Before any refresh the register boxes show all F's in their widths; only the breakpoint box
    // can be typed in.
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(Text(e.name), e.text);
        EXPECT_EQ(Child<QLineEdit>(e.name)->isReadOnly(), std::string(e.name) != "EditBP");
    }
    EXPECT_FALSE(Child<QLineEdit>("EditIM")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>("ChkBP")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("TagSourceTrace")->isChecked());
    EXPECT_EQ(Child<QCheckBox>("TagSourceTrace")->text().toStdString(),
              "Follow PC in Source Listing");
    auto* scroll = Child<QScrollBar>("MemoryScroll");
    // Each scroll value is one row of 8 bytes: 8184 * 8 = 65472 = 0xFFC0, whose 8 rows end at
    // 0xFFFF, and a page step of 8 moves one page of 8 rows.
    EXPECT_EQ(scroll->maximum(), 8184);
    EXPECT_EQ(scroll->pageStep(), 8);
    auto* grid = Child<QTableWidget>("MemoryGrid");
    // The columns are the address, the 8 bytes and their characters, as the memory page test reads
    // them.
    EXPECT_EQ(grid->rowCount(), 8);
    EXPECT_EQ(grid->columnCount(), 10);
    EXPECT_TRUE(Child<QListWidget>("SourceList")->font().fixedPitch());
}

TEST_F(DebugFormTest, RunStopSwitchesAppearanceAndRunState) {
    const struct {
        bool running;
        const char* panel;
        const char* caption;
        int32_t state;
    } presses[] = {{true, "RUN", "Stop", RunRunning},
                   {false, "IDLE", "Run", RunStopped},
                   {true, "RUN", "Stop", RunRunning}};
    // Each click toggles: running shows RUN in status panel 0 and captions the button Stop, with
    // the stepping, reset and back buttons disabled; stopping shows IDLE and enables them again.
    // Trace stays disabled in both.
    for (const auto& p : presses) {
        SCOPED_TRACE(p.caption);
        Child<QPushButton>("BtnRun")->click();
        EXPECT_EQ(form->IsRunningMode(), p.running);
        EXPECT_EQ(mainWindow.panels.back(), (std::pair<int, std::string>{0, p.panel}));
        EXPECT_EQ(form->RunButton()->text().toStdString(), p.caption);
        for (const char* name : {"BtnStep", "BtnStepOver", "BtnReset", "BtnStepBack", "BtnRunBack"})
            EXPECT_EQ(Child<QPushButton>(name)->isEnabled(), !p.running) << name;
        EXPECT_FALSE(Child<QPushButton>("BtnTrace")->isEnabled());
        EXPECT_EQ(board->State().requestedState, p.state);
    }
}

TEST_F(DebugFormTest, StepIntoRunsOneInstructionAndTheViewFollows) {
    // ld a,$42 is two bytes, so one instruction leaves PC at 2 with B untouched.
    Build(RomImage({0x3E, 0x42, 0x06, 0x07})); // ld a,$42; ld b,$07
    form->show();
    Stop();
    // The click only asks for a step; the instruction runs in the board's Step that follows.
    Child<QPushButton>("BtnStep")->click();
    emulator->Step();
    EXPECT_EQ(board->Regs.PC, 0x0002u);
    EXPECT_EQ(board->Regs.BC, 0x0000u);
    EXPECT_EQ(board->State().requestedState, RunStopped);
    EXPECT_EQ(Text("EditPC"), "0002");
    // A is 0x42 and F is still 0, shown as the AF pair.
    EXPECT_EQ(Text("EditAF"), "4200");
    // The request went back to stopped after the one instruction, so this Step runs nothing.
    emulator->Step();
    EXPECT_EQ(board->Regs.PC, 0x0002u); // stopped: nothing more runs
}

// With the rewind history kept, Step Back undoes a Step Into, and Run Back goes back to where
// the PC was last at the breakpoint.
TEST_F(DebugFormTest, StepBackAndRunBackGoBackInTime) {
    // The loop is inc a at 0, 1 and 2, then jr at 3 with offset -5 (0xFB): 3 + 2 - 5 = 0, so PC
    // passes 0x0002 once a round.
    Build(RomImage({0x3C, 0x3C, 0x3C, 0x18, 0xFB})); // loop: inc a; inc a; inc a; jr loop
    form->show();
    emulator->SetRewindRecording(true);
    // With recording on, this Step keeps the first snapshot, the point Run Back falls back to.
    emulator->Step(); // the first snapshot
    Stop();
    const uint16_t pc = board->Regs.PC;
    const uint16_t af = board->Regs.AF;
    Child<QPushButton>("BtnStep")->click();
    emulator->Step();
    ASSERT_NE(board->Regs.PC, pc);
    // Step Back undoes the Step Into, putting PC and AF back from the history and refreshing the
    // boxes.
    Child<QPushButton>("BtnStepBack")->click();
    EXPECT_EQ(board->Regs.PC, pc);
    EXPECT_EQ(board->Regs.AF, af);
    EXPECT_EQ(Text("EditPC"), QString::asprintf("%04X", pc).toStdString());

    BreakpointAddress = 0x0002; // not met since the snapshot: that is where Run Back ends
    Child<QPushButton>("BtnRunBack")->click();
    // With no stop at 0x0002 since the snapshot, Run Back goes to snapshot 0's cycle.
    EXPECT_EQ(board->CyclesRun(), emulator->Snapshots().Cycle(0));
    BreakpointAddress = kNoBreakpoint;
    // Run and a Step let the loop go round with no breakpoint; the second click and Step stop it.
    Child<QPushButton>("BtnRun")->click(); // passes 0x0002 once a loop
    emulator->Step();
    Child<QPushButton>("BtnRun")->click();
    emulator->Step();
    BreakpointAddress = 0x0002;
    // The loop has now passed 0x0002, so Run Back ends there and leaves the board stopped.
    Child<QPushButton>("BtnRunBack")->click();
    EXPECT_EQ(board->Regs.PC, 0x0002u);
    EXPECT_EQ(board->State().requestedState, RunStopped);
}

TEST_F(DebugFormTest, ResetReloadsTheMachine) {
    Build(RomImage({0x3E, 0x42}));
    Stop();
    // A PC set by hand is undone: Reset reloads the machine with PC 0 and SP F000 and refreshes
    // the boxes.
    board->Regs.PC = 0x1234;
    Child<QPushButton>("BtnReset")->click();
    EXPECT_EQ(board->Regs.PC, 0x0000u);
    EXPECT_EQ(Text("EditPC"), "0000");
    EXPECT_EQ(Text("EditSP"), "F000");
}

// The flag boxes show bits 7 to 0 of F and of F', the boxes the registers in hexadecimal.
TEST_F(DebugFormTest, RefreshShowsRegistersAndFlags) {
    board->Regs.AF = 0x12C1;
    board->Regs.AltAF = 0x3436;
    board->Regs.IX = 0xBEEF;
    board->Regs.I = 0x3C;
    board->Regs.IM = 2;
    board->Regs.R = 0x89ABCDEF;
    form->RefreshView();
    // Bit names from bit 7 down, each picked by the mask 0x80 >> bit: F = 0xC1 sets S, Z and C,
    // and F' = 0x36 sets 5, H, P and N.
    const char* names = "SZ5H3PNC";
    for (int bit = 0; bit < 8; ++bit) {
        std::string name(1, names[bit]);
        SCOPED_TRACE(name);
        EXPECT_EQ(Child<QCheckBox>(("Flag" + name).c_str())->isChecked(),
                  bool(0xC1 & (0x80 >> bit)));
        EXPECT_EQ(Child<QCheckBox>(("FlagA" + name).c_str())->isChecked(),
                  bool(0x36 & (0x80 >> bit)));
    }
    EXPECT_EQ(Text("EditAF"), "12C1");
    EXPECT_EQ(Text("EditAAF"), "3436");
    EXPECT_EQ(Text("EditIX"), "BEEF");
    EXPECT_EQ(Text("EditI"), "3C");
    EXPECT_EQ(Text("EditIM"), "02");
    EXPECT_EQ(Text("EditR"), "89ABCDEF");
}

// ---- Breakpoint ------------------------------------------------------------------------------

TEST_F(DebugFormTest, BreakpointStopsInFrontOfItsInstruction) {
    // NOPs at 0 to 4, so the breakpoint at 5 is reached before ld a,$42 runs.
    Build(RomImage({0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0x42})); // ld a,$42 at 0x0005
    TypeBreakpoint("0005", true);
    EXPECT_EQ(BreakpointAddress, 0x0005);
    Child<QPushButton>("BtnRun")->click();
    StepUntilStopped();
    EXPECT_FALSE(form->IsRunningMode());
    EXPECT_EQ(board->Regs.PC, 0x0005u);
    // A is still 0: the stop comes in front of the instruction at the breakpoint.
    EXPECT_EQ(board->Regs.AF >> 8, 0x00u);
    EXPECT_EQ(form->RunButton()->text().toStdString(), "Run");
    EXPECT_EQ(mainWindow.panels.back(), (std::pair<int, std::string>{0, "IDLE"}));
    // Stopping at the breakpoint leaves it set.
    EXPECT_EQ(BreakpointAddress, 0x0005);
}

TEST_F(DebugFormTest, TypingInTheBreakpointBoxUnticksIt) {
    TypeBreakpoint("1234", true);
    EXPECT_EQ(BreakpointAddress, 0x1234);
    auto* edit = Child<QLineEdit>("EditBP");
    // A real key press deleting the last digit of 1234 unticks the box and clears the breakpoint;
    // ticking again reads the 123 that is left.
    edit->setFocus();
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_FALSE(Child<QCheckBox>("ChkBP")->isChecked());
    EXPECT_EQ(BreakpointAddress, kNoBreakpoint);
    Child<QCheckBox>("ChkBP")->click();
    EXPECT_EQ(BreakpointAddress, 0x0123);
}

TEST_F(DebugFormTest, TickedBoxReadsTheBreakpointText) {
    const struct {
        const char* text;
        int32_t address;
    } cases[] = {{"", -1}, {"0", 0}, {"ab", 0xAB}, {"FFFF", 0xFFFF}};
    // The text is read as hex in either case, so 'ab' is 0xAB; ticking with empty text gives -1,
    // and each untick clears to kNoBreakpoint before the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TypeBreakpoint(c.text, true);
        EXPECT_EQ(BreakpointAddress, c.address);
        Child<QCheckBox>("ChkBP")->click();
        EXPECT_EQ(BreakpointAddress, kNoBreakpoint);
    }
}

// ---- Memory page -----------------------------------------------------------------------------

TEST_F(DebugFormTest, LastMemoryPageShowsBytesAndCharacters) {
    // Bytes show as two lower-case hex digits; in the text column 0x20, 0x41, 0x7E and 0x7F show
    // as themselves and 0x00, 0x1F, 0x80 and 0xFF as '.'.
    const struct {
        uint8_t byte;
        const char* hex;
        char shown;
    } cases[] = {{0x7F, "7f", '\x7f'}, {0x1F, "1f", '.'}, {0x80, "80", '.'}, {0x20, "20", ' '},
                 {0x41, "41", 'A'},    {0x00, "00", '.'}, {0xFF, "ff", '.'}, {0x7E, "7e", '~'}};
    // The 8 cases repeat over the 64 bytes from 0xFFC0 to 0xFFFF, so every row looks the same.
    for (int i = 0; i < 64; ++i)
        board->WriteMem(static_cast<uint16_t>(0xFFC0 + i), cases[i % 8].byte);
    // 8184, the scroll bar's maximum, is the last page, starting at 0xFFC0.
    Child<QScrollBar>("MemoryScroll")->setValue(8184);
    std::string text;
    for (const auto& c : cases)
        text += c.shown;
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        // Each row's address is four lower-case hex digits, 8 bytes on from the row above.
        EXPECT_EQ(Cell(row, 0), FormatText("%04x", 0xFFC0 + 8 * row));
        for (int column = 0; column < 8; ++column)
            EXPECT_EQ(Cell(row, column + 1), cases[column].hex);
        EXPECT_EQ(Cell(row, 9), text);
    }
}

// The page is drawn when the scroll bar moves or the window is shown, not at every refresh.
TEST_F(DebugFormTest, MemoryPageRedrawsOnScrollOrShow) {
    board->WriteMem(0x8000, 0x11);
    // Scroll value 0x1000 is address 0x1000 * 8 = 0x8000, drawn at once with the byte just
    // written.
    Child<QScrollBar>("MemoryScroll")->setValue(0x1000);
    EXPECT_EQ(Cell(0, 1), "11");
    board->WriteMem(0x8000, 0x22);
    // A refresh does not redraw the page, so the old byte stays.
    form->RefreshView();
    EXPECT_EQ(Cell(0, 1), "11");
    // Showing the window draws the page again, now with the new byte.
    form->show();
    EXPECT_EQ(Cell(0, 1), "22");
}

// ---- Listing ---------------------------------------------------------------------------------

TEST_F(DebugFormTest, ListingFollowsPcWhenTicked) {
    Build(RomImage({0x3E, 0x05, 0xC3, 0x00, 0x80})); // ld a,$05; jp $8000
    // With the follow box unticked the listing stays empty.
    form->RefreshView();
    EXPECT_TRUE(Listing().empty());
    Child<QCheckBox>("TagSourceTrace")->click();
    form->RefreshView();
    std::vector<std::string> lines = Listing();
    // 50 lines from PC in lower case; the 3-byte jp at 0x0002 puts the next line at 0x0005.
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines[0], "0000: ld     a,$05");
    EXPECT_EQ(lines[1], "0002: jp     $8000");
    EXPECT_EQ(lines[2], "0005: nop");
    // Rebuilt only when PC moves.
    EditState(*board, [](TBoardState& s) { s.rom[5] = 0x76; });
    form->RefreshView();
    EXPECT_EQ(Listing()[2], "0005: nop");
    board->Regs.PC = 2;
    form->RefreshView();
    EXPECT_EQ(Listing()[1], "0005: halt");
}

// Addresses past 0xFFFF print with five digits; bytes past the end of the ROM or of main RAM
// read as 0 (jp $0000 below), never from beyond the array.
TEST_F(DebugFormTest, ListingAtTheEndsOfTheMemories) {
    // Each JP sits on the last byte of its array, so its operand reads as 0 and the next line is 3
    // addresses on; past 0xFFFF it prints with five digits. With bank 15 an upper address reads
    // RAM 15 * 0x8000 + (address & 0x7FFF): 0xFFFF is RAM 0x7FFFF and 0x10002 is RAM 0x78002. With
    // bank 0 the address indexes RAM itself, and the line at 0x0202, past the ROM's 0x01FF, reads
    // RAM.
    const struct {
        const char* name;
        uint8_t memSelect;
        uint32_t pc;
        uint32_t at;      // where the JP opcode goes
        bool inRom;       // in the ROM array, else in RAM
        uint32_t nextRam; // RAM index of the line after the JP
        const char* first;
        const char* second;
    } cases[] = {
        {"end of RAM, bank 15", 0x0F, 0xFFFF, 0x7FFFF, false, 0x78002, "ffff: jp     $0000",
         "10002: ld     a,$05"},
        {"plain RAM past 0xFFFF", 0x00, 0xFFFF, 0xFFFF, false, 0x10002, "ffff: jp     $0000",
         "10002: ld     a,$05"},
        {"end of the boot ROM", 0x00, 0x01FF, 0x1FF, true, 0x0202, "01ff: jp     $0000",
         "0202: ld     a,$05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh board for each case, so bytes poked by one case cannot show in the next.
        Build(RomImage({}));
        Child<QCheckBox>("TagSourceTrace")->click();
        // The bank in sys_mem_select picks where the upper addresses read.
        EditState(*board, [&](TBoardState& s) { s.sys_mem_select = c.memSelect; });
        if (c.inRom)
            EditState(*board, [&](TBoardState& s) { s.rom[c.at] = 0xC3; });
        else
            board->MainRam()[c.at] = 0xC3;
        board->MainRam()[c.nextRam] = 0x3E;
        board->MainRam()[c.nextRam + 1] = 0x05;
        board->Regs.PC = c.pc;
        form->RefreshView();
        std::vector<std::string> lines = Listing();
        ASSERT_EQ(lines.size(), 50u);
        EXPECT_EQ(lines[0], c.first);
        EXPECT_EQ(lines[1], c.second);
    }
}

TEST(ListingBytesTest, ReadsTheArraysTheAddressSelects) {
    const std::string rom = RomImage({0xAA});
    TRomBoardRig rig(std::vector<uint8_t>(rom.begin(), rom.end()));
    TVELKBoard& board = *rig.board;
    board.MainRam()[0x0000] = 0x01; // hidden under the ROM
    board.MainRam()[0x4000] = 0x02;
    board.MainRam()[0x9000] = 0x03;
    board.MainRam()[0x3 * 0x8000 + 0x1000] = 0x04;
    board.MainRam()[0x10005] = 0x05; // past 0xFFFF with bank 0 or 1
    board.MainRam()[0x3 * 0x8000 + 0x0005] = 0x06;
    // ROM at 0x0000 is read whatever the select, hiding RAM 0x0000; 0x4000 reads RAM 0x4000 under
    // selects 0 and 3. From 0x8000 up, and past 0xFFFF, selects 0 and 1 read RAM at the address
    // itself, while select 3 reads 3 * 0x8000 + (address & 0x7FFF): 0x9000 reads RAM 0x19000 and
    // 0x10005 reads RAM 0x18005. 0xF3 reads as 3 does.
    const struct {
        uint8_t memSelect;
        uint32_t address;
        uint8_t first;
    } cases[] = {{0x00, 0x0000, 0xAA},  {0x0F, 0x0000, 0xAA}, {0x00, 0x4000, 0x02},
                 {0x03, 0x4000, 0x02},  {0x00, 0x9000, 0x03}, {0x01, 0x9000, 0x03},
                 {0x03, 0x9000, 0x04},  {0xF3, 0x9000, 0x04}, {0x00, 0x10005, 0x05},
                 {0x01, 0x10005, 0x05}, {0x03, 0x10005, 0x06}};
    for (const auto& c : cases) {
        // The trace packs the select above the address: select 3 with 0x9000 prints 0x309000.
        SCOPED_TRACE(c.address + c.memSelect * 0x100000);
        EditState(board, [&](TBoardState& s) { s.sys_mem_select = c.memSelect; });
        uint8_t bytes[4];
        ListingBytes(board, c.address, bytes);
        EXPECT_EQ(bytes[0], c.first);
    }
}

// ---- Step Over -------------------------------------------------------------------------------

// The routine at 0x0100 (and at 0x0008 for the restart) marks 0x9000 with 0x42 and returns.
const Bytes kMarkAndReturn = {0x3E, 0x42, 0x32, 0x00, 0x90, 0xC9};

TEST_F(DebugFormTest, StepOverRunsToTheNextInstruction) {
    // F is 0 here, so nz is taken and z and m are not; an untaken call just steps past its 3
    // bytes. rst 08h runs the routine's copy at 0x0008 and returns to 1. ldir with BC = 6, HL =
    // 0x0100 and DE = 0x9000 copies the 6 routine bytes, so 0x9000 ends as 0x3E; Step Over runs
    // every repeat and stops at 2.
    const struct {
        const char* name;
        Bytes code;
        uint16_t bc;
        uint32_t pcAfter;
        uint8_t marker; // at 0x9000 afterwards
    } cases[] = {
        {"call", {0xCD, 0x00, 0x01}, 0, 0x0003, 0x42},
        {"call nz, taken", {0xC4, 0x00, 0x01}, 0, 0x0003, 0x42},
        {"call z, not taken", {0xCC, 0x00, 0x01}, 0, 0x0003, 0x00},
        {"call m, not taken", {0xFC, 0x00, 0x01}, 0, 0x0003, 0x00},
        {"rst 08h",
         {0xCF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0x42, 0x32, 0x00, 0x90, 0xC9},
         0,
         0x0001,
         0x42},
        {"ldir", {0xED, 0xB0}, 6, 0x0002, 0x3E}, // copies 0x0100.. to 0x9000..
        {"nop: one step", {0x00}, 0, 0x0001, 0x00},
    };
    // Each case runs under three user breakpoints, none on its way, and each must be given back
    // unchanged afterwards.
    const int32_t userBreakpoints[] = {0x10000, -1, 0x0150};
    for (const auto& c : cases) {
        for (int32_t user : userBreakpoints) {
            SCOPED_TRACE(c.name + FormatText(", breakpoint %x", user));
            Build(RomImage(c.code, kMarkAndReturn));
            // HL, DE and BC matter only to ldir.
            board->Regs.HL = 0x0100;
            board->Regs.DE = 0x9000;
            board->Regs.BC = c.bc;
            Stop();
            BreakpointAddress = user;
            // The click starts the Step Over; the board's Steps carry it out until the window
            // leaves running mode.
            Child<QPushButton>("BtnStepOver")->click();
            emulator->Step();
            StepUntilStopped();
            EXPECT_FALSE(form->IsRunningMode());
            EXPECT_EQ(board->State().requestedState, RunStopped);
            EXPECT_EQ(form->RunButton()->text().toStdString(), "Run");
            EXPECT_EQ(board->Regs.PC, c.pcAfter);
            // SP back at F000 shows that every call and rst returned.
            EXPECT_EQ(board->Regs.SP, 0xF000u);
            EXPECT_EQ(board->ReadMem(0x9000), c.marker);
            EXPECT_EQ(BreakpointAddress, user);
        }
    }
}

// Stopping a Step Over by hand gives the breakpoint back too, as the user last set it.
TEST_F(DebugFormTest, StoppedStepOverRestoresTheBreakpoint) {
    // call $0100 into jr $ never returns, so only a hand stop ends this Step Over.
    Build(RomImage({0xCD, 0x00, 0x01}, {0x18, 0xFE})); // call $0100, which loops forever
    Stop();
    TypeBreakpoint("0150", true);
    Child<QPushButton>("BtnStepOver")->click();
    EXPECT_TRUE(form->IsRunningMode());
    // While the Step Over runs, the breakpoint is the return address 0x0003.
    EXPECT_EQ(BreakpointAddress, 0x0003);
    emulator->Step();
    // Changing the text or the tick during it leaves the live breakpoint alone, but the box's last
    // state is what the stop gives back.
    TypeBreakpoint("0160", false);
    EXPECT_EQ(BreakpointAddress, 0x0003);
    Child<QCheckBox>("ChkBP")->click();
    EXPECT_EQ(BreakpointAddress, 0x0003);
    emulator->Step();
    EXPECT_TRUE(form->IsRunningMode());
    // The hand stop ends the Step Over inside the loop at 0x0100 and restores 0x0160.
    Child<QPushButton>("BtnRun")->click();
    EXPECT_FALSE(form->IsRunningMode());
    EXPECT_EQ(BreakpointAddress, 0x0160);
    EXPECT_EQ(board->Regs.PC, 0x0100u);
}

// ---- Speed display ---------------------------------------------------------------------------

TEST_F(DebugFormTest, SpeedDisplayEveryHalfSecond) {
    // The display waits for more than 500 ms: 500 leaves both counters as they are, while 501
    // writes the speed to panel 1 and the rate to panel 2 with one status redraw and zeroes the
    // counters. The speed has one decimal and is at least four wide; the rate is three wide.
    const struct {
        uint32_t elapsedMs;
        uint32_t cycles;
        uint32_t frames;
        bool shown;
        const char* speed;
        const char* rate;
    } cases[] = {{500, 8000000, 50, false, "", ""},
                 {501, 8000000, 50, true, "12.5 MHz", " 50 FPS"},
                 {1000, 0, 50, true, " 0.0 MHz", " 25 FPS"},
                 {1000, 32000000, 0, true, "100.0 MHz", "  0 FPS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsedMs);
        Build(RomImage({}));
        TFakeClock clock;
        form->SetClock(&clock);
        clock.now = 1000;
        form->DoCPU(); // the first update counts from the clock's zero
        // Panels and redraws from that first update are left out of the check.
        mainWindow.panels.clear();
        int redraws = mainWindow.statusRedraws;
        clock.now += c.elapsedMs;
        // Sets the global counters directly, as if that much had run and been presented.
        SpeedCycleCount = c.cycles;
        PresentedFrameCount = c.frames;
        form->DoCPU();
        if (c.shown) {
            EXPECT_EQ(mainWindow.panels,
                      (std::vector<std::pair<int, std::string>>{{1, c.speed}, {2, c.rate}}));
            EXPECT_EQ(mainWindow.statusRedraws, redraws + 1);
            EXPECT_EQ(SpeedCycleCount, 0u);
            EXPECT_EQ(PresentedFrameCount, 0u);
        } else {
            EXPECT_TRUE(mainWindow.panels.empty());
            EXPECT_EQ(SpeedCycleCount, c.cycles);
            EXPECT_EQ(PresentedFrameCount, c.frames);
        }
        // The clock is a local of this pass, so the form lets go of it before it goes out of
        // scope.
        form->SetClock(nullptr);
    }
}

} // namespace
