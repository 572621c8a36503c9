// Tests of the debugger's tool windows (breakpoints, memory editor, registers, trace) on the
// offscreen platform: a board running a small counting loop from its boot ROM, a debugger engine
// over it, and the test typing into the windows' fields and clicking their buttons.
#include "board/Emulator.h"
#include "board/Velkboard.h"
#include "debug/Debugger.h"
#include "tests/board/FakeHost.h"
#include "ui/Formbreakpoints.h"
#include "ui/Formmemory.h"
#include "ui/Formregisters.h"
#include "ui/Formtrace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <memory>
#include <string>
#include <vector>

namespace {

// kCountingRom: "loop" is its inc (hl) at 0x0003.
constexpr uint16_t kLoop = 0x0003;

class DebuggerWindowsTest : public ::testing::Test {
protected:
    // Adds the symbols "loop" and "count" in the base constructor body. That body runs before a
    // derived fixture builds its form member, so every form sees both names from the start. It
    // then stops the machine, since memory edits and Apply are tested from a stopped state.
    DebuggerWindowsTest() {
        debugger.Symbols().Add("loop", kLoop);
        debugger.Symbols().Add("count", 0x8010);
        Stop();
    }
    // BreakpointAddress is a global shared by every test, and the BP box test changes it.
    // Restoring kStartBreakpoint keeps that change from leaking into the next test.
    ~DebuggerWindowsTest() override { BreakpointAddress = kStartBreakpoint; }

    // Stops the machine as the debugger window's Stop does: a run state and the step taking it.
    void Stop() {
        // Setting the run state only records a request. The Step that follows lets the emulator
        // act on it, so the stop has taken effect before the test reads anything.
        board.SetRunState(RunStopped);
        rig.emulator->Step();
    }
    void Run() { board.SetRunState(RunRunning); }
    // One single step from the stopped start moves PC from 0000 to 0003. The registers test and
    // the trace test both rely on that address.
    void StepOne() {
        board.SetRunState(RunSingleStep);
        rig.emulator->Step();
    }
    template <class T> T* Child(QWidget* form, const char* name) const {
        // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
        // returning void. A missing widget is reported by its name, and null is returned.
        T* child = form->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Replaces a field's text by typing it, as the user does.
    void Type(QWidget* form, const char* name, const QString& text) const {
        // Clearing first and then sending keys makes each character go through the field's
        // validator, as a user's typing would. The registers test shows that setText passes no
        // validator.
        auto* edit = Child<QLineEdit>(form, name);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    std::string Message(QWidget* form) const {
        // Each form has a label named "LabelMessage". The tests expect it to be empty after an
        // action that succeeded.
        return Child<QLabel>(form, "LabelMessage")->text().toStdString();
    }

    // The three members are initialised in declaration order. rig must exist before board binds to
    // what rig.Start() returns, and debugger is built over that board.
    TEmulatorRig rig{kCountingRom};
    TVELKBoard& board = rig.Start();
    TDebugger debugger{board};
};

std::string CellText(QTableWidget* table, int row, int column) {
    QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().toStdString() : "<none>";
}

// ---- Breakpoints -------------------------------------------------------------------------------

class BreakpointsFormTest : public DebuggerWindowsTest {
protected:
    // The fields are typed in a fixed order and then the Add button is clicked. An empty condition
    // and an empty hit count are accepted, as the remove test shows.
    void AddBreakpoint(const QString& address, const QString& condition, const QString& hits) {
        Type(&form, "EditBreakAddress", address);
        Type(&form, "EditBreakCondition", condition);
        Type(&form, "EditBreakHitCount", hits);
        Child<QPushButton>(&form, "BtnAddBreakpoint")->click();
    }
    // Row 0 always holds the debugger window's BP box row, so the breakpoints added here start at
    // row 1.
    QTableWidget* Breakpoints() { return Child<QTableWidget>(&form, "BreakpointTable"); }
    QTableWidget* Watchpoints() { return Child<QTableWidget>(&form, "WatchpointTable"); }

    TBreakpointsForm form{*rig.emulator, debugger};
};

TEST_F(BreakpointsFormTest, ConditionalBreakpointTypedInTheFieldsIsAddedAndListed) {
    // "loop" resolves to 0x0003 through the fixture's symbols, and the hit count text "3" becomes
    // 3.
    AddBreakpoint("loop", "A == 0 && HL >= 4000", "3");
    ASSERT_EQ(debugger.Breakpoints().size(), 1u) << Message(&form);
    const TBreakpoint& added = debugger.Breakpoints()[0];
    EXPECT_EQ(added.address, kLoop);
    EXPECT_EQ(added.condition, "A == 0 && HL >= 4000");
    EXPECT_EQ(added.hitCount, 3u);
    // Two rows: the BP box row at 0 and the new breakpoint at 1. The columns are enabled box,
    // address with its symbol, condition, hit count and hits so far, which start at 0.
    ASSERT_EQ(Breakpoints()->rowCount(), 2);
    EXPECT_EQ(CellText(Breakpoints(), 0, 2), "BP box");
    EXPECT_EQ(CellText(Breakpoints(), 1, 1), "$0003 (loop)");
    EXPECT_EQ(CellText(Breakpoints(), 1, 2), "A == 0 && HL >= 4000");
    EXPECT_EQ(CellText(Breakpoints(), 1, 3), "3");
    EXPECT_EQ(CellText(Breakpoints(), 1, 4), "0");
    EXPECT_EQ(Breakpoints()->item(1, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(Message(&form), "");
}

TEST_F(BreakpointsFormTest, BadFieldsShowTheirMessageAndAddNothing) {
    const struct {
        const char* address;
        const char* condition;
        const char* hits;
        const char* message; // a part of it
    } cases[] = {
        {"nosuch", "", "", "nosuch"},
        {"12345", "", "", "out of range"},
        {"8000", "A == nosuchlabel", "", "nosuchlabel"},
        {"8000", "A ==", "", "Condition"},
        {"8000", "", "many", "Hit count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + std::string(" / ") + c.condition + " / " + c.hits);
        // No case adds anything, so each one starts with an empty breakpoint list. Only the BP box
        // row remains in the table.
        AddBreakpoint(c.address, c.condition, c.hits);
        EXPECT_TRUE(debugger.Breakpoints().empty());
        EXPECT_EQ(Breakpoints()->rowCount(), 1);
        EXPECT_NE(Message(&form).find(c.message), std::string::npos) << Message(&form);
        // The fields keep the text to correct.
        EXPECT_EQ(Child<QLineEdit>(&form, "EditBreakAddress")->text().toStdString(), c.address);
    }
}

TEST_F(BreakpointsFormTest, UntickingDisablesAndRemoveDeletesTheSelectedBreakpoint) {
    AddBreakpoint("loop", "", "");
    ASSERT_EQ(debugger.Breakpoints().size(), 1u);
    // Unticking the only breakpoint disables it, and with nothing enabled the board has no debug
    // hooks installed. Ticking the box again re-enables it.
    Breakpoints()->item(1, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(debugger.Breakpoints()[0].enabled);
    EXPECT_EQ(board.DebugHooks(), nullptr);
    Breakpoints()->item(1, 0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(debugger.Breakpoints()[0].enabled);

    // The new breakpoint is at row 1, below the BP box row, so that is the row selected for
    // Remove.
    Breakpoints()->selectRow(1);
    Child<QPushButton>(&form, "BtnRemoveBreakpoint")->click();
    EXPECT_TRUE(debugger.Breakpoints().empty());
    EXPECT_EQ(Breakpoints()->rowCount(), 1);
}

TEST_F(BreakpointsFormTest, TheBpBoxRowFollowsTheDebuggerWindowAndIsReadOnly) {
    // With kNoBreakpoint the BP box row shows "-" and is unchecked. With an address set it shows
    // the address as a symbol plus offset; loop+1 gives "$0004 (loop+1)".
    BreakpointAddress = kNoBreakpoint;
    form.RefreshView();
    EXPECT_EQ(CellText(Breakpoints(), 0, 1), "-");
    EXPECT_EQ(Breakpoints()->item(0, 0)->checkState(), Qt::Unchecked);
    BreakpointAddress = kLoop + 1;
    form.RefreshView();
    EXPECT_EQ(CellText(Breakpoints(), 0, 1), "$0004 (loop+1)");
    EXPECT_EQ(Breakpoints()->item(0, 0)->checkState(), Qt::Checked);
    // The BP box checkbox only mirrors the global and cannot be toggled by the user.
    EXPECT_FALSE(Breakpoints()->item(0, 0)->flags() & Qt::ItemIsUserCheckable);

    Breakpoints()->selectRow(0);
    // Removing the BP box row is refused. The global keeps its value, and the message refers the
    // user to the debugger window.
    Child<QPushButton>(&form, "BtnRemoveBreakpoint")->click();
    EXPECT_EQ(BreakpointAddress, kLoop + 1);
    EXPECT_NE(Message(&form).find("debugger window"), std::string::npos);
}

// Combo index 0 is CPU, 1 is RAM and 2 is Port. RAM addresses go up to 0x7FFFF and are shown with
// five hex digits, CPU addresses with four and ports as typed. Both "$" and "0x" prefixes are
// accepted, and an empty Last means a single address. Write is always set.
TEST_F(BreakpointsFormTest, WatchpointsAreAddedInTheirSpaceAndListedWithTheirRange) {
    const struct {
        int space;
        const char* first;
        const char* last;
        bool read;
        TWatchSpace expectedSpace;
        uint32_t expectedFirst, expectedLast;
        const char* spaceText;
        const char* rangeText;
    } cases[] = {
        {1, "$12345", "0x12346", true, TWatchSpace::Ram, 0x12345, 0x12346, "RAM", "$12345-$12346"},
        {1, "7FFFF", "", false, TWatchSpace::Ram, 0x7FFFF, 0x7FFFF, "RAM", "$7ffff-$7ffff"},
        {0, "count", "count+1", false, TWatchSpace::Cpu, 0x8010, 0x8011, "CPU", "$8010-$8011"},
        {2, "FE", "", true, TWatchSpace::Port, 0xFE, 0xFE, "Port", "$fe-$fe"},
        {1, "100", "1ff", false, TWatchSpace::Ram, 0x100, 0x1FF, "RAM", "$00100-$001ff"},
    };
    // The watchpoint table has no fixed first row, so the watchpoint added in each pass lands at
    // row "row".
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Child<QComboBox>(&form, "ComboWatchSpace")->setCurrentIndex(c.space);
        Type(&form, "EditWatchFirst", c.first);
        Type(&form, "EditWatchLast", c.last);
        auto* read = Child<QCheckBox>(&form, "ChkWatchRead");
        // A click toggles the box, so it is clicked only when its state differs from the wanted
        // one.
        if (read->isChecked() != c.read) read->click();
        Child<QPushButton>(&form, "BtnAddWatchpoint")->click();
        ASSERT_EQ(debugger.Watchpoints().size(), static_cast<size_t>(row + 1)) << Message(&form);
        const TWatchpoint& added = debugger.Watchpoints().back();
        EXPECT_EQ(added.space, c.expectedSpace);
        EXPECT_EQ(added.first, c.expectedFirst);
        EXPECT_EQ(added.last, c.expectedLast);
        EXPECT_EQ(added.read, c.read);
        EXPECT_TRUE(added.write);
        EXPECT_EQ(CellText(Watchpoints(), row, 0), c.spaceText);
        EXPECT_EQ(CellText(Watchpoints(), row, 1), c.rangeText);
        ++row;
    }
    // Column 4 holds the enabled box of each watchpoint. Removing row 0 leaves four of the five
    // watchpoints.
    Watchpoints()->item(0, 4)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(debugger.Watchpoints()[0].enabled);
    Watchpoints()->selectRow(0);
    Child<QPushButton>(&form, "BtnRemoveWatchpoint")->click();
    EXPECT_EQ(debugger.Watchpoints().size(), std::size(cases) - 1);
    EXPECT_EQ(Watchpoints()->rowCount(), static_cast<int>(std::size(cases)) - 1);
}

TEST_F(BreakpointsFormTest, BadWatchpointFieldsAddNothing) {
    const struct {
        int space;
        const char* first;
        const char* last;
        const char* message;
    } cases[] = {
        {1, "80000", "", "out of range"},
        {1, "nosuch", "", "nosuch"},
        {0, "9000", "8000", "$9000-$8000"},
        {2, "100", "", "$100-$100"},
        {0, "", "", "First"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Child<QComboBox>(&form, "ComboWatchSpace")->setCurrentIndex(c.space);
        Type(&form, "EditWatchFirst", c.first);
        Type(&form, "EditWatchLast", c.last);
        Child<QPushButton>(&form, "BtnAddWatchpoint")->click();
        EXPECT_TRUE(debugger.Watchpoints().empty());
        EXPECT_EQ(Watchpoints()->rowCount(), 0);
        EXPECT_NE(Message(&form), "");
        EXPECT_NE(Message(&form).find(c.message), std::string::npos) << Message(&form);
    }
}

TEST_F(BreakpointsFormTest, InterruptBoxesSetTheStopsAndTheLastStopIsDescribed) {
    // Each click toggles one box, so the third click turns the maskable stop off again while the
    // NMI stop stays on.
    Child<QCheckBox>(&form, "ChkStopOnInterrupt")->click();
    EXPECT_TRUE(debugger.BreaksOnMaskable());
    EXPECT_FALSE(debugger.BreaksOnNmi());
    Child<QCheckBox>(&form, "ChkStopOnNmi")->click();
    EXPECT_TRUE(debugger.BreaksOnNmi());
    Child<QCheckBox>(&form, "ChkStopOnInterrupt")->click();
    EXPECT_FALSE(debugger.BreaksOnMaskable());

    EXPECT_EQ(Child<QLabel>(&form, "LabelLastStop")->text().toStdString(), "");
    // A hit count of 2 lets the first pass over loop continue and stops on the second pass.
    AddBreakpoint("loop", "", "2");
    Run();
    // Stepping stops once the requested state leaves RunRunning. The cap of five Steps keeps a
    // failing test from looping forever.
    for (int i = 0; i < 5 && board.RequestedState() == RunRunning; ++i)
        rig.emulator->Step();
    form.RefreshView();
    EXPECT_EQ(Child<QLabel>(&form, "LabelLastStop")->text().toStdString(),
              "Last stop: Breakpoint 1 at $0003 (loop)");
    // The hits column now reads 2, the pass that stopped the machine.
    EXPECT_EQ(CellText(Breakpoints(), 1, 4), "2");
}

// ---- Memory editor -----------------------------------------------------------------------------

class MemoryFormTest : public DebuggerWindowsTest {
protected:
    QTableWidget* Grid() { return Child<QTableWidget>(&form, "MemoryTable"); }
    void GoTo(const QString& address) {
        Type(&form, "EditMemoryAddress", address);
        Child<QPushButton>(&form, "BtnMemoryGo")->click();
    }

    TMemoryForm form{*rig.emulator, debugger};
};

TEST_F(MemoryFormTest, GoShowsRowsFromTheAddressWithLabelsAndText) {
    // Places 'H' at 0x8012 and 'i' at 0x8013, followed by two bytes that the text column shows as
    // dots.
    rig.emulator->WriteMemory(0x8012, std::vector<uint8_t>{'H', 'i', 0x00, 0x7F});
    // count+5 is 0x8015, and the view starts at the row boundary 0x8010. Sixteen rows of sixteen
    // bytes put row 15 at 0x8010 + 0xF0 = 0x8100.
    GoTo("count+5");
    EXPECT_EQ(form.FirstAddress(), 0x8010);
    EXPECT_EQ(Grid()->verticalHeaderItem(0)->text().toStdString(), "8010");
    EXPECT_EQ(Grid()->verticalHeaderItem(15)->text().toStdString(), "8100");
    // Column c shows the byte at first + c, so column 2 holds 0x8012, which is 'H' = 0x48. Row 0's
    // label column names the symbol at its address.
    EXPECT_EQ(CellText(Grid(), 0, 2), "48");
    EXPECT_EQ(CellText(Grid(), 0, TMemoryForm::kTextColumn), "..Hi............");
    EXPECT_EQ(CellText(Grid(), 0, TMemoryForm::kLabelColumn), "count@8010");
    EXPECT_EQ(CellText(Grid(), 1, TMemoryForm::kLabelColumn), "");

    // FFFF does not start at FFF0. It starts at FF00, so the 256 bytes shown end at FFFF, and an
    // unknown name leaves the view where it was.
    GoTo("FFFF");
    EXPECT_EQ(form.FirstAddress(), 0xFF00);
    GoTo("nosuch");
    EXPECT_EQ(form.FirstAddress(), 0xFF00);
    EXPECT_NE(Message(&form).find("nosuch"), std::string::npos) << Message(&form);
}

TEST_F(MemoryFormTest, CellEditsWriteOneByteWhileStoppedOnly) {
    GoTo("8000");
    const struct {
        const char* typed;
        bool written;
        uint8_t value;
    } cases[] = {{"A5", true, 0xA5},  {"7", true, 0x07}, {"c3", true, 0xC3}, {"123", false, 0xC3},
                 {"XY", false, 0xC3}, {"", false, 0xC3}, {"-1", false, 0xC3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Grid()->item(0, 1)->setText(c.typed);
        EXPECT_EQ(board.PeekMemory(0x8001), c.value);
        EXPECT_EQ(CellText(Grid(), 0, 1),
                  QString("%1").arg(c.value, 2, 16, QChar('0')).toUpper().toStdString());
        // A written value clears the message, and a refused one sets it.
        EXPECT_EQ(Message(&form).empty(), c.written) << Message(&form);
    }
    // The bytes on either side of 0x8001 stay zero, which shows each edit writes exactly one byte.
    EXPECT_EQ(board.PeekMemory(0x8000), 0x00);
    EXPECT_EQ(board.PeekMemory(0x8002), 0x00);

    Run();
    form.RefreshView();
    EXPECT_EQ(Grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(Child<QPushButton>(&form, "BtnMemoryFill")->isEnabled());
    // Text set by the program still reaches the form while running. The form refuses the write,
    // and its message says the machine must be stopped.
    Grid()->item(0, 1)->setText("11");
    EXPECT_EQ(board.PeekMemory(0x8001), 0xC3);
    EXPECT_NE(Message(&form).find("stopped"), std::string::npos);
    Stop();
    form.RefreshView();
    EXPECT_NE(Grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(Child<QPushButton>(&form, "BtnMemoryFill")->isEnabled());
}

TEST_F(MemoryFormTest, FillWritesTheRangeAndRefusesBadFields) {
    QString error;
    // count-$d is 0x8010 - 0xD = 0x8003. The range is inclusive, so 0x8001 to 0x8003 get 0x7E and
    // 0x8000 and 0x8004 stay zero.
    ASSERT_TRUE(form.FillRange("8001", "count-$d", "$7e", error)) << error.toStdString();
    for (uint16_t address = 0x8000; address < 0x8005; ++address)
        EXPECT_EQ(board.PeekMemory(address), address >= 0x8001 && address <= 0x8003 ? 0x7E : 0)
            << address;
    // A one-byte range at the top of memory is accepted.
    EXPECT_TRUE(form.FillRange("FFFF", "FFFF", "1", error));
    EXPECT_EQ(board.PeekMemory(0xFFFF), 0x01);

    const struct {
        const char* first;
        const char* last;
        const char* value;
    } bad[] = {{"8003", "8001", "00"},
               {"8001", "8003", "100"},
               {"8001", "8003", "zz"},
               {"nosuch", "8003", "00"},
               {"8001", "", "00"}};
    for (const auto& c : bad) {
        SCOPED_TRACE(std::string(c.first) + "-" + c.last + " = " + c.value);
        error.clear();
        EXPECT_FALSE(form.FillRange(c.first, c.last, c.value, error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(board.PeekMemory(0x8001), 0x7E);
        EXPECT_EQ(board.PeekMemory(0x8003), 0x7E);
    }
    Run();
    // While running, fill is refused even with valid fields.
    EXPECT_FALSE(form.FillRange("8001", "8003", "00", error));
    EXPECT_EQ(board.PeekMemory(0x8001), 0x7E);
}

TEST_F(MemoryFormTest, SaveRangeWritesTheBytesAndLoadFilePutsThemBack) {
    rig.emulator->WriteMemory(0x8010, std::vector<uint8_t>{1, 2, 3, 4});
    const QString path = QString::fromStdString((rig.dir.path / "range.bin").string());
    QString error;
    // The range is inclusive, so count to count+3 saves the four bytes written above. A range
    // ending before its start is refused.
    ASSERT_TRUE(form.SaveRange("count", "count+3", path, error)) << error.toStdString();
    EXPECT_EQ(rig.dir.Read("range.bin"), std::string("\x01\x02\x03\x04", 4));
    EXPECT_FALSE(form.SaveRange("count", "count-1", path, error));

    ASSERT_TRUE(form.LoadFile(path, "9000", error)) << error.toStdString();
    for (uint16_t i = 0; i < 4; ++i)
        EXPECT_EQ(board.PeekMemory(0x9000 + i), i + 1);
    error.clear();
    // Four bytes from FFFE would pass FFFF, so the load is refused with "does not fit". A missing
    // file and an unknown address are refused too. No byte is written by any of these three.
    EXPECT_FALSE(form.LoadFile(path, "FFFE", error));
    EXPECT_NE(error.toStdString().find("does not fit"), std::string::npos) << error.toStdString();
    EXPECT_FALSE(form.LoadFile(path + ".missing", "A000", error));
    EXPECT_FALSE(form.LoadFile(path, "nosuch", error));
    EXPECT_EQ(board.PeekMemory(0xA000), 0);
    EXPECT_EQ(board.PeekMemory(0xFFFE), 0);
}

// ---- Registers ---------------------------------------------------------------------------------

class RegistersFormTest : public DebuggerWindowsTest {
protected:
    z80regs Regs() const {
        // Reads the machine's registers straight from the board, not from the form.
        z80regs regs;
        board.GetRegs(&regs);
        return regs;
    }
    std::string Field(const char* name) {
        return Child<QLineEdit>(&form, name)->text().toStdString();
    }

    TRegistersForm form{*rig.emulator, debugger};
};

TEST_F(RegistersFormTest, ApplyWritesTheTypedRegisters) {
    // A fetch count with bits above the visible 7, and bit 7 last loaded as 0.
    z80regs start = Regs();
    start.R = 0x12345601;
    start.RBit7 = 0;
    rig.emulator->SetRegisters(start);
    form.RefreshView();
    EXPECT_EQ(Field("EditR"), "01");
    const z80regs before = Regs();
    // Short hex is zero-extended, so "A5" in the AAF field gives AltAF 0x00A5. Fields that are not
    // typed keep their values, which is checked on SP and BC.
    Type(&form, "EditPC", "1234");
    Type(&form, "EditHL", "beef");
    Type(&form, "EditAAF", "A5");
    Type(&form, "EditR", "85");
    Type(&form, "EditIM", "2");
    Child<QCheckBox>(&form, "ChkIFF1")->click();
    Child<QPushButton>(&form, "BtnApply")->click();
    const z80regs after = Regs();
    EXPECT_EQ(after.PC, 0x1234u);
    EXPECT_EQ(after.HL, 0xBEEFu);
    EXPECT_EQ(after.AltAF, 0x00A5u);
    EXPECT_EQ(after.IM, 2u);
    EXPECT_EQ(after.IFF1, before.IFF1 ? 0u : 1u);
    EXPECT_EQ(after.SP, before.SP);
    EXPECT_EQ(after.BC, before.BC);
    // R: the visible value as typed, the fetch count above bit 6 as it was.
    EXPECT_EQ((after.R & 0x7F) | (after.RBit7 & 0x80), 0x85u);
    // Typing 85 puts 0x05 into R's low seven bits and 0x80 into RBit7. The higher bits are kept:
    // 0x12345600 | 0x05 = 0x12345605.
    EXPECT_EQ(after.R, 0x12345605u);
    EXPECT_EQ(Field("EditHL"), "BEEF");
    EXPECT_EQ(Message(&form), "");
}

TEST_F(RegistersFormTest, FieldsRefuseNonHexAndApplyRefusesBadValues) {
    const z80regs before = Regs();
    // Every key of "XYZ" is rejected and the field stays empty. "12345" is cut to four digits, and
    // IM refuses "3".
    Type(&form, "EditPC", "XYZ");
    EXPECT_EQ(Field("EditPC"), "");
    Type(&form, "EditHL", "12345");
    EXPECT_EQ(Field("EditHL"), "1234");
    Type(&form, "EditIM", "3");
    EXPECT_EQ(Field("EditIM"), "");
    // Apply checks every field before writing any. The empty PC stops it with a "PC:" message, and
    // even the typed HL is not written.
    Child<QPushButton>(&form, "BtnApply")->click();
    EXPECT_EQ(Regs().PC, before.PC);
    EXPECT_EQ(Message(&form).substr(0, 3), "PC:");
    // Text put in by a program passes no validator: Apply checks it too.
    Type(&form, "EditPC", "0");
    Child<QLineEdit>(&form, "EditIM")->setText("3");
    Child<QPushButton>(&form, "BtnApply")->click();
    EXPECT_EQ(Message(&form).substr(0, 3), "IM:");
    EXPECT_EQ(Regs().HL, before.HL);
    EXPECT_EQ(Regs().IM, before.IM);

    // Revert reloads every field from the machine, which drops the untyped "0" and the IM text set
    // by the program.
    Child<QPushButton>(&form, "BtnRevert")->click();
    EXPECT_EQ(Field("EditPC"), "0000");
    EXPECT_EQ(Field("EditIM"), std::to_string(before.IM));
}

TEST_F(RegistersFormTest, RefreshKeepsTypedTextUntilTheMachineMoves) {
    // While the machine has not moved, a refresh keeps the text typed into a field. After a single
    // step, every field is reloaded from the registers.
    Type(&form, "EditBC", "4321");
    form.RefreshView();
    EXPECT_EQ(Field("EditBC"), "4321");
    StepOne();
    form.RefreshView();
    EXPECT_EQ(Field("EditBC"),
              QString("%1").arg(Regs().BC, 4, 16, QChar('0')).toUpper().toStdString());
    EXPECT_EQ(Field("EditPC"), "0003");
    EXPECT_EQ(Field("EditHL"), "4000");

    // Running disables Apply and makes the fields read-only. A direct Apply() call also returns
    // false and leaves PC at 0003.
    Run();
    form.RefreshView();
    EXPECT_FALSE(Child<QPushButton>(&form, "BtnApply")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(&form, "EditPC")->isReadOnly());
    EXPECT_FALSE(form.Apply());
    EXPECT_EQ(Regs().PC, 0x0003u);
}

// ---- Trace -------------------------------------------------------------------------------------

class TraceFormTest : public DebuggerWindowsTest {
protected:
    QAbstractItemModel* Lines() { return Child<QListView>(&form, "TraceList")->model(); }

    TTraceForm form{*rig.emulator, debugger};
};

TEST_F(TraceFormTest, KeptInstructionsAreListedExportedAndCleared) {
    // Each click of the box toggles whether the debugger keeps a trace.
    Child<QCheckBox>(&form, "ChkKeepTrace")->click();
    EXPECT_TRUE(debugger.TraceEnabled());
    // Four single steps from the start give four trace entries. The list shows each one in the
    // debugger's own line format.
    for (int i = 0; i < 4; ++i)
        StepOne();
    form.RefreshView();
    ASSERT_EQ(Lines()->rowCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Lines()->index(i, 0).data().toString().toStdString(),
                  debugger.TraceLine(debugger.TraceAt(i)));
    EXPECT_EQ(Lines()->index(0, 0).data().toString().left(4).toStdString(), "0000");
    // Entry 1 is the instruction at 0003, shown as its address followed by the label "loop".
    EXPECT_EQ(Lines()->index(1, 0).data().toString().left(12).toStdString(), "0003  loop  ");

    const QString path = QString::fromStdString((rig.dir.path / "trace.txt").string());
    QString error;
    ASSERT_TRUE(form.ExportTo(path, error)) << error.toStdString();
    const std::string text = rig.dir.Read("trace.txt");
    // The export writes one line per entry, so four entries give four newlines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_NE(text.find(debugger.TraceLine(debugger.TraceAt(3))), std::string::npos);
    // The exported file's path is used as a folder here, so the export fails. Its error is also
    // shown in the form's message.
    EXPECT_FALSE(form.ExportTo(path + "/no/such/folder.txt", error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Message(&form), error.toStdString());

    Child<QPushButton>(&form, "BtnClearTrace")->click();
    EXPECT_EQ(Lines()->rowCount(), 0);
    // Once trace keeping is off, a further step adds no entry to the cleared list.
    Child<QCheckBox>(&form, "ChkKeepTrace")->click();
    EXPECT_FALSE(debugger.TraceEnabled());
    StepOne();
    form.RefreshView();
    EXPECT_EQ(Lines()->rowCount(), 0);
}

} // namespace
