// Tests of velk-headless's scripted input: characters typed on a UK keyboard (checked by the
// scan codes they reach the board's keyboard as), the 20 ms key change timing, key names, key
// and mouse script parsing with their errors, script files, the schedule's merging, modifier
// sets and slice ends, and a board run that receives typed text and mouse events on time.
#include "tools/InputScript.h"
#include "board/FakeHost.h"
#include "board/KeyTable.h"
#include "tests/base/EditState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using TKind = TInputEvent::TKind;

// A key or button event; key events carry their modifier set.
TInputEvent Event(uint64_t cycle, TKind kind, uint8_t code, int32_t modifiers = 0) {
    // Key events carry a code of the key table (0x41 for A, 0x10 for Shift), not the scan code the
    // keyboard later sends; button events carry the button's code.
    TInputEvent event;
    event.cycle = cycle;
    event.kind = kind;
    event.code = code;
    event.modifiers = modifiers;
    return event;
}

// The position is where the pointer is to go, not a step: the board run below moves to (3,4) and
// then to (-300,4), and the mouse sends the differences.
TInputEvent Move(uint64_t cycle, int32_t x, int32_t y) {
    TInputEvent event = Event(cycle, TKind::MouseMove, 0);
    event.x = x;
    event.y = y;
    return event;
}

// A board whose boot ROM loops on "jr $" (12 cycles) with interrupts off, so that the test reads
// the keyboard's and the mouse's queues itself.
struct TInputRig {
    // The ROM starts all zero and only the two bytes at 0x0000 run, since jr with the offset -2
    // (0xFE) jumps back onto itself, so the board never leaves them.
    TInputRig() {
        std::string rom(TVELKBoard::kRomSize, '\0');
        rom[0] = 0x18; // jr $
        rom[1] = static_cast<char>(0xFE);
        TBoardImages images;
        images.bootRom.assign(rom.begin(), rom.end());
        board = std::make_unique<TVELKBoard>(std::move(images));
    }
    // The bytes queued by one device: status bit 0 and port 0x02 for the keyboard, bit 1 and
    // port 0x03 for the mouse.
    std::vector<uint8_t> Drain(uint8_t statusBit, uint16_t dataPort) const {
        // Reads the data port for as long as status port 0x01 shows the device's bit, so one call
        // empties all that is queued so far; the cap of 64 bytes keeps a bit that never clears
        // from looping the test forever.
        std::vector<uint8_t> bytes;
        while ((board->InPort(0x01) & statusBit) && bytes.size() < 64)
            bytes.push_back(board->InPort(dataPort));
        return bytes;
    }
    std::vector<uint8_t> DrainKeyboard() const { return Drain(0x01, 0x02); }
    std::vector<uint8_t> DrainMouse() const { return Drain(0x02, 0x03); }

    std::unique_ptr<TVELKBoard> board;
};

// ---- Typed text ----------------------------------------------------------------------------

// Each character and the set-2 make code of its key on a UK keyboard; shifted ones are typed
// with Shift (0x12) held around the key.
TEST(InputScript, EachCharacterReachesTheKeyboardAsItsUkKeyStrokes) {
    struct Case {
        const char* text;
        uint8_t code;
        bool shift;
    };
    // Letters use one key for both cases and differ only by Shift. The rest follow the UK layout:
    // '"' is Shift with the 2 key (0x1E), the pound sign is Shift with 3 (0x26), '@' is Shift with
    // the quote key (0x52), and '#' and '~' share 0x5D. The two-character text backslash-n types
    // Enter just as a real newline does.
    const Case cases[] = {
        {"a", 0x1C, false},   {"q", 0x15, false}, {"z", 0x1A, false},     {"A", 0x1C, true},
        {"M", 0x3A, true},    {"Z", 0x1A, true},  {"0", 0x45, false},     {"5", 0x2E, false},
        {"9", 0x46, false},   {" ", 0x29, false}, {"\t", 0x0D, false},    {"\n", 0x5A, false},
        {"\\n", 0x5A, false},                                             // backslash and n
        {"!", 0x16, true},    {"\"", 0x1E, true}, {"\u00A3", 0x26, true}, // pound sign
        {"$", 0x25, true},    {"%", 0x2E, true},  {"^", 0x36, true},      {"&", 0x3D, true},
        {"*", 0x3E, true},    {"(", 0x46, true},  {")", 0x45, true},      {";", 0x4C, false},
        {":", 0x4C, true},    {"=", 0x55, false}, {"+", 0x55, true},      {",", 0x41, false},
        {"<", 0x41, true},    {"-", 0x4E, false}, {"_", 0x4E, true},      {".", 0x49, false},
        {">", 0x49, true},    {"/", 0x4A, false}, {"?", 0x4A, true},      {"'", 0x52, false},
        {"@", 0x52, true},    {"[", 0x54, false}, {"{", 0x54, true},      {"]", 0x5B, false},
        {"}", 0x5B, true},    {"#", 0x5D, false}, {"~", 0x5D, true},      {"\\", 0x61, false},
        {"|", 0x61, true},    {"`", 0x0E, false}, {"\u00AC", 0x0E, true}, // not sign
    };
    // One board serves every case: each case drains its own bytes before the next, so nothing
    // carries over.
    TInputRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\"");
        std::vector<TInputEvent> events;
        std::string error;
        // The events go straight to the board in list order, with no schedule and no run, so their
        // cycles do not matter here.
        ASSERT_TRUE(TypeText(c.text, 0, events, error)) << error;
        for (const TInputEvent& event : events)
            ApplyInputEvent(*rig.board, event);
        // An unshifted key is its make code, then 0xF0 and the code again for the break: 'a' gives
        // 1C F0 1C. A shifted key is wrapped in Shift's make 0x12 and break F0 12: 'A' gives 12 1C
        // F0 1C F0 12.
        std::vector<uint8_t> expected = {c.code, 0xF0, c.code};
        if (c.shift) expected = {0x12, c.code, 0xF0, c.code, 0xF0, 0x12};
        EXPECT_EQ(rig.DrainKeyboard(), expected);
    }
}

// Key changes follow each other at 20 ms of emulated time, Shift included, from the start.
TEST(InputScript, TypedKeyChangesAre20msApart) {
    // kKeyChangeCycles is 302500 * 20 / 15 = 403333.3, cut down to a whole cycle; SecondsToCycles
    // cuts the same way, 1 s being 20166666.7 and 0.5 s 10083333.3 cycles.
    EXPECT_EQ(kKeyChangeCycles, 403333u) << "20 ms at 302500 cycles in 15 ms";
    EXPECT_EQ(SecondsToCycles(1), 20166666u);
    EXPECT_EQ(SecondsToCycles(0.5), 10083333u);
    const uint64_t start = SecondsToCycles(1);
    const uint64_t step = kKeyChangeCycles;
    // TypeText appends after what the list holds and does not reorder it: the move at cycle 7
    // stays first although the typed events come later.
    std::vector<TInputEvent> events = {Move(7, 1, 2)};
    std::string error;
    // Eight key changes, each one step after the last: a is press and release of 0x41; B is Shift
    // (0x10) down, 0x42 down and up, Shift up; backslash-n is one Enter (0x0D). The last change
    // falls at start + 7 steps.
    ASSERT_TRUE(TypeText("aB\\n", start, events, error)) << error;
    const std::vector<TInputEvent> expected = {
        Move(7, 1, 2), // what was there is kept
        Event(start, TKind::KeyPress, 0x41),
        Event(start + step, TKind::KeyRelease, 0x41),
        Event(start + 2 * step, TKind::KeyPress, 0x10),
        Event(start + 3 * step, TKind::KeyPress, 0x42),
        Event(start + 4 * step, TKind::KeyRelease, 0x42),
        Event(start + 5 * step, TKind::KeyRelease, 0x10),
        Event(start + 6 * step, TKind::KeyPress, 0x0D),
        Event(start + 7 * step, TKind::KeyRelease, 0x0D),
    };
    EXPECT_EQ(events, expected);
}

TEST(InputScript, TextThatCannotBeTypedIsRefusedWhole) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Positions count characters from 1, not bytes: in "café" the two-byte e-acute is character 4.
    // Characters with a visible form are quoted in the error; control characters are given by code
    // point only. A cut-off lead byte, a lead byte followed by a plain ASCII byte, and the byte
    // 0xFF are all reported as not UTF-8.
    const Case cases[] = {
        {"caf\u00E9", "character 4, \"\u00E9\" (U+00E9), has no key on a UK keyboard"},
        {"1 \u20AC", "character 3, \"\u20AC\" (U+20AC), has no key on a UK keyboard"},
        {"a\rb", "character 2, U+000D, has no key on a UK keyboard"},
        {"\x01", "character 1, U+0001, has no key on a UK keyboard"},
        {"ab\xC3", "character 3 is not UTF-8"},
        {"\xC3(", "character 1 is not UTF-8"},
        {"x\xFF", "character 2 is not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // The move placed beforehand shows that a refused text leaves the list as it was, with
        // none of the events before the bad character appended.
        std::vector<TInputEvent> events = {Move(0, 0, 0)};
        std::string error;
        EXPECT_FALSE(TypeText(c.text, 0, events, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(events.size(), 1u) << "nothing appended";
    }
}

// ---- Key names ---------------------------------------------------------------------------

// The key names the documentation lists, one for each of the 96 keys of the translation table.
const char* const kDocumentedNames[] = {
    "a",         "b",      "c",        "d",        "e",         "f",        "g",     "h",
    "i",         "j",      "k",        "l",        "m",         "n",        "o",     "p",
    "q",         "r",      "s",        "t",        "u",         "v",        "w",     "x",
    "y",         "z",      "0",        "1",        "2",         "3",        "4",     "5",
    "6",         "7",      "8",        "9",        "f1",        "f2",       "f3",    "f4",
    "f5",        "f6",     "f7",       "f8",       "f9",        "f10",      "f11",   "f12",
    "pad0",      "pad1",   "pad2",     "pad3",     "pad4",      "pad5",     "pad6",  "pad7",
    "pad8",      "pad9",   "pad*",     "pad+",     "pad-",      "pad.",     "pad/",  "numlock",
    "backspace", "tab",    "enter",    "esc",      "space",     "shift",    "ctrl",  "alt",
    "capslock",  "pageup", "pagedown", "end",      "home",      "left",     "up",    "right",
    "down",      "insert", "delete",   "apps",     "semicolon", "equals",   "comma", "minus",
    "period",    "slash",  "quote",    "lbracket", "backslash", "rbracket", "hash",  "backquote",
};

TEST(InputScript, EveryKeyOfTheTableHasOneDocumentedName) {
    std::set<uint8_t> named;
    for (const char* name : kDocumentedNames) {
        std::optional<uint8_t> key = FindKeyName(name);
        ASSERT_TRUE(key) << name;
        EXPECT_TRUE(FindKeyTranslation(*key)) << name << " is not a key of the table";
        // insert returns false for a key already in the set, so two names for one key fail here;
        // with the size check below, every table key has exactly one documented name.
        EXPECT_TRUE(named.insert(*key).second) << name << " names a key already named";
    }
    EXPECT_EQ(named.size(), kKeyTable.size());
}

TEST(InputScript, KeyNamesIgnoreCaseAndHaveAliases) {
    struct Case {
        const char* name;
        std::optional<uint8_t> key;
    };
    // Lookup ignores letter case. Left and right Shift, Ctrl and Alt are aliases of one key each
    // (0x10, 0x11, 0x12), and escape is an alias of esc. Function keys stop at f12 and keypad
    // digits at pad9; a bare prefix, an empty name, a doubled letter, a misspelling, a key outside
    // the table and a punctuation character are all unknown.
    const Case cases[] = {
        {"A", 0x41},
        {"F12", 0x7B},
        {"Enter", 0x0D},
        {"lshift", 0x10},
        {"RSHIFT", 0x10},
        {"lctrl", 0x11},
        {"rctrl", 0x11},
        {"lalt", 0x12},
        {"ralt", 0x12},
        {"escape", 0x1B},
        {"PAD7", 0x67},
        {"quote", 0xC0},
        {"f0", std::nullopt},
        {"f13", std::nullopt},
        {"pad10", std::nullopt},
        {"pad", std::nullopt},
        {"", std::nullopt},
        {"aa", std::nullopt},
        {"shiftt", std::nullopt},
        {"pause", std::nullopt},
        {";", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindKeyName(c.name), c.key) << "\"" << c.name << "\"";
}

// ---- Scripts -------------------------------------------------------------------------------

// Comments, blank events, CRLF line ends, extra spaces and letter case are all taken.
TEST(InputScript, ScriptsGiveTheirEventsInScriptOrder) {
    struct Case {
        bool mouse;
        std::string script;
        std::vector<TInputEvent> events;
    };
    // Within a line ';' separates events, and empty ones (from ';;' or a trailing ';') are
    // skipped; '#' starts a comment to the line's end, also after an event. Times are seconds
    // turned into cycles by SecondsToCycles. 'RELEASE a' undoes 'press A' because names ignore
    // case. Mouse buttons are left, right and middle (codes 0, 3 and 6), and move takes the whole
    // int32 range.
    const Case cases[] = {
        {false,
         "# a comment line\n"
         "0 press lshift; 0.02 press A # held with Shift\r\n"
         "\n"
         "  0.04   RELEASE a ;; 0.06 release shift\n"
         "1.5 press f1;",
         {Event(0, TKind::KeyPress, 0x10), Event(SecondsToCycles(0.02), TKind::KeyPress, 0x41),
          Event(SecondsToCycles(0.04), TKind::KeyRelease, 0x41),
          Event(SecondsToCycles(0.06), TKind::KeyRelease, 0x10),
          Event(SecondsToCycles(1.5), TKind::KeyPress, 0x70)}},
        {true,
         "0.5 move 10 -20\n"
         "0.6 down left; 0.7 up LEFT\n"
         "0.8 down right; 0.9 up right; 1 down middle; 1.1 up middle\n"
         "2 move -2147483648 2147483647",
         {Move(SecondsToCycles(0.5), 10, -20), Event(SecondsToCycles(0.6), TKind::MouseDown, 0),
          Event(SecondsToCycles(0.7), TKind::MouseUp, 0),
          Event(SecondsToCycles(0.8), TKind::MouseDown, 3),
          Event(SecondsToCycles(0.9), TKind::MouseUp, 3),
          Event(SecondsToCycles(1), TKind::MouseDown, 6),
          Event(SecondsToCycles(1.1), TKind::MouseUp, 6),
          Move(SecondsToCycles(2), INT32_MIN, INT32_MAX)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<TInputEvent> events;
        std::string error;
        ASSERT_TRUE(c.mouse ? ParseMouseScript(c.script, events, error)
                            : ParseKeyScript(c.script, events, error))
            << error;
        EXPECT_EQ(events, c.events);
    }
}

TEST(InputScript, ScriptErrorsNameTheLineAndAppendNothing) {
    struct Case {
        bool mouse;
        const char* script;
        std::string error;
    };
    // Times are plain seconds from 0 to 1e9: a word, a negative value, 1e10 (over the range), nan
    // and a unit suffix all fail with this one message.
    const std::string seconds = " is not a number of seconds from 0 to 1000000000";
    const std::string time = "line 1: the time ";
    const Case cases[] = {
        {false, "0 press a\n1 press foo", "line 2: unknown key \"foo\""},
        {false, "0 press a; 1 hold a",
         "line 1: expected TIME press NAME or TIME release NAME, "
         "not \"1 hold a\""},
        {false, "0 press",
         "line 1: expected TIME press NAME or TIME release NAME, not "
         "\"0 press\""},
        {false, "\n\n0 press a b",
         "line 3: expected TIME press NAME or TIME release NAME, not "
         "\"0 press a b\""},
        {false, "press a", time + "\"press\"" + seconds},
        {false, "-1 press a", time + "\"-1\"" + seconds},
        {false, "1e10 press a", time + "\"1e10\"" + seconds},
        {false, "nan press a", time + "\"nan\"" + seconds},
        {false, "1s press a", time + "\"1s\"" + seconds},
        {true, "0 move 1",
         "line 1: expected TIME move X Y, TIME down BUTTON or TIME up BUTTON, "
         "not \"0 move 1\""},
        {true, "0 move 1 2.5",
         "line 1: the position in \"0 move 1 2.5\" is not two whole "
         "numbers"},
        {true, "0 move 2147483648 0",
         "line 1: the position in \"0 move 2147483648 0\" is not "
         "two whole numbers"},
        {true, "0 down left\n0 down top",
         "line 2: unknown button \"top\" (left, right or "
         "middle)"},
        {true, "0 click left",
         "line 1: expected TIME move X Y, TIME down BUTTON or TIME up "
         "BUTTON, not \"0 click left\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<TInputEvent> events = {Move(0, 0, 0)};
        std::string error;
        EXPECT_FALSE(c.mouse ? ParseMouseScript(c.script, events, error)
                             : ParseKeyScript(c.script, events, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(events.size(), 1u) << "nothing appended";
    }
}

TEST(InputScript, ScriptArgumentIsTheScriptOrAnAtFile) {
    TTempDir dir;
    dir.Write("keys.txt", "0 press a\n0.1 release a\n");
    // (1 << 20) + 1 = 1048577 spaces, one byte more than 1 MiB.
    dir.Write("big.txt", std::string((1 << 20) + 1, ' '));
    const std::string folder = dir.path.string();
    std::string script, error;
    // Text without a leading '@' is the script itself.
    ASSERT_TRUE(ReadScriptArgument("0 press a", script, error));
    EXPECT_EQ(script, "0 press a");
    // '@' followed by a path reads the whole file as the script.
    ASSERT_TRUE(ReadScriptArgument("@" + folder + "/keys.txt", script, error));
    EXPECT_EQ(script, "0 press a\n0.1 release a\n");

    struct Case {
        std::string path;
        std::string before, after; // the error around the quoted path
    };
    const Case cases[] = {
        {folder + "/missing.txt", "cannot open ", ": No such file or directory"},
        {folder, "cannot read ", ": Is a directory"},
        {folder + "/big.txt", "", " is larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        std::string argument = "@";
        argument.append(c.path);
        EXPECT_FALSE(ReadScriptArgument(argument, script, error));
        std::string expected = c.before;
        expected.append("\"").append(c.path).append("\"").append(c.after);
        EXPECT_EQ(error, expected);
    }
    // The failed reads leave the script from the last good read as it was.
    EXPECT_EQ(script, "0 press a\n0.1 release a\n") << "the script is kept";
}

// ---- Schedule ------------------------------------------------------------------------------

// Events of several sources merge in time order, the earlier source first at equal times, and
// each key event carries the modifiers held once it is made.
TEST(InputScript, ScheduleMergesInTimeOrderAndWorksOutModifiers) {
    // Both sources merge into one list: the second source is out of order (its event at cycle 5
    // comes last) and is sorted into place, at cycle 40 both events of the first source come
    // before the second source's, and modifiers are worked out over the merged order.
    TInputSchedule schedule;
    schedule.Add({Event(10, TKind::KeyPress, 0x10), Event(40, TKind::KeyRelease, 0x10),
                  Event(40, TKind::KeyPress, 0x41)});
    schedule.Add({Event(20, TKind::KeyPress, 0x11), Event(40, TKind::KeyPress, 0x12),
                  Move(30, 5, 6), Event(50, TKind::KeyRelease, 0x11),
                  Event(5, TKind::KeyPress, 0x42)});
    // Shift (0x10) down at 10 gives Shift; Ctrl (0x11) at 20 adds Ctrl; Shift up at 40 leaves
    // Ctrl, as that release's own set shows; Alt (0x12) adds Alt; Ctrl up at 50 leaves Alt. A
    // press counts its own key and a release does not; the mouse move carries none.
    const std::vector<TInputEvent> expected = {
        Event(5, TKind::KeyPress, 0x42, 0),
        Event(10, TKind::KeyPress, 0x10, kModifierShift),
        Event(20, TKind::KeyPress, 0x11, kModifierShift | kModifierCtrl),
        Move(30, 5, 6),
        Event(40, TKind::KeyRelease, 0x10, kModifierCtrl),
        Event(40, TKind::KeyPress, 0x41, kModifierCtrl),
        Event(40, TKind::KeyPress, 0x12, kModifierCtrl | kModifierAlt),
        Event(50, TKind::KeyRelease, 0x11, kModifierAlt),
    };
    EXPECT_EQ(schedule.Events(), expected);
}

TEST(InputScript, SliceEndsAtTheNextEventAndDueEventsAreDelivered) {
    TInputRig rig;
    TInputSchedule schedule;
    schedule.Add({Event(100, TKind::KeyPress, 0x41), Event(100, TKind::KeyRelease, 0x41),
                  Event(500, TKind::KeyPress, 0x42)});
    // SliceCycles(now, max) is the cycles from now to the next undelivered event, but no more than
    // max: the event at 100 gives 100 from 0, and a max of 50 caps it at 50.
    EXPECT_EQ(schedule.SliceCycles(0, 1000), 100);
    EXPECT_EQ(schedule.SliceCycles(0, 50), 50);
    // Nothing is due before cycle 100, so nothing is delivered at 99.
    schedule.DeliverDue(99, *rig.board);
    EXPECT_EQ(schedule.Delivered(), 0u);
    EXPECT_TRUE(rig.DrainKeyboard().empty());
    // At 110 both events at 100 are due and go in order, so the keyboard sends the make and break
    // of 0x41, 1C F0 1C.
    schedule.DeliverDue(110, *rig.board);
    EXPECT_EQ(schedule.Delivered(), 2u);
    EXPECT_EQ(rig.DrainKeyboard(), (std::vector<uint8_t>{0x1C, 0xF0, 0x1C}));
    // The next event is at 500, and 500 - 110 = 390.
    EXPECT_EQ(schedule.SliceCycles(110, 1000), 390);
    schedule.DeliverDue(1000, *rig.board);
    // Only the make code, since only the press of 0x42 was scheduled.
    EXPECT_EQ(rig.DrainKeyboard(), std::vector<uint8_t>{0x32});
    // With every event delivered, the slice is just the max.
    EXPECT_EQ(schedule.SliceCycles(1000, 1000), 1000) << "nothing left to wait for";
}

// ---- A board run ---------------------------------------------------------------------------

// The run loop of velk-headless without pacing: deliver what is due, run a slice that ends at
// the next event. Each key change reaches the keyboard's queue within one instruction of its
// time, and the mouse sends the packets of the scripted pointer positions.
TEST(InputScript, TypedTextAndMouseScriptReachTheBoardOnTime) {
    TInputRig rig;
    // As firmware's command 0xF4 would.
    EditState(*rig.board->mouse, [](TVELKMouse::TState& s) { s.report.reporting = true; });
    std::vector<TInputEvent> events;
    std::string error;
    // Typing starts at SecondsToCycles(0.05) = 1008333 cycles, after all three mouse events (0.01
    // to 0.03 s), which share the one list and are put in time order by the schedule.
    const uint64_t start = SecondsToCycles(0.05);
    // "Hi!\n" is 12 key changes: H and ! take four each (Shift down, key down, key up, Shift up),
    // i and Enter two each.
    ASSERT_TRUE(TypeText("Hi!\n", start, events, error)) << error;
    ASSERT_TRUE(ParseMouseScript("0.01 move 3 4; 0.02 down left; 0.03 move -300 4", events, error))
        << error;
    TInputSchedule schedule;
    schedule.Add(events);

    struct TArrival {
        uint64_t cycle;
        std::vector<uint8_t> bytes;
    };
    std::vector<TArrival> keys, mouse;
    // The last change is due at start + 11 steps, so running to start + 12 steps takes it in.
    const uint64_t end = start + 12 * kKeyChangeCycles;
    while (rig.board->State().cyclesRun < end) {
        // Each pass delivers what is due at the board's cycle count and then reads the queues, so
        // the cycle recorded is the one at which the bytes reached them.
        schedule.DeliverDue(rig.board->State().cyclesRun, *rig.board);
        if (std::vector<uint8_t> bytes = rig.DrainKeyboard(); !bytes.empty())
            keys.push_back({rig.board->State().cyclesRun, bytes});
        if (std::vector<uint8_t> bytes = rig.DrainMouse(); !bytes.empty())
            mouse.push_back({rig.board->State().cyclesRun, bytes});
        // The slice ends at the next event, or at the board's own slice length if that is sooner;
        // since the ROM runs one 12-cycle instruction, Step can overshoot by less than 12 cycles,
        // the bound checked below.
        rig.board->sliceCycles =
            schedule.SliceCycles(rig.board->State().cyclesRun, TVELKBoard::kSliceCycles);
        rig.board->Step();
    }

    // Each key change lands in its own pass and is drained apart: Shift's make 0x12 alone, then
    // H's make, then its break, then Shift's break.
    const std::vector<std::vector<uint8_t>> keyBytes = {
        {0x12}, {0x33},       {0xF0, 0x33}, {0xF0, 0x12}, // H
        {0x43}, {0xF0, 0x43},                             // i
        {0x12}, {0x16},       {0xF0, 0x16}, {0xF0, 0x12}, // !
        {0x5A}, {0xF0, 0x5A},                             // Enter
    };
    ASSERT_EQ(keys.size(), keyBytes.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "key change " << i);
        EXPECT_EQ(keys[i].bytes, keyBytes[i]);
        // Key change i is due at start + i * kKeyChangeCycles, so change 1 is due at 1008333 +
        // 403333 = 1411666.
        const uint64_t due = start + i * kKeyChangeCycles;
        EXPECT_GE(keys[i].cycle, due);
        EXPECT_LT(keys[i].cycle, due + 12) << "later than one instruction";
    }
    // Each packet is a flag byte, then the X and Y differences. To (3,4) from 0,0 X is +3 and 4
    // down is sent as -4 (0xFC) with the Y sign bit in the flags. From (3,4) to (-300,4) X moves
    // -303, which takes 9 bits: 512 - 303 = 209 = 0xD1 with the X sign bit set, and the flags keep
    // the left button.
    const std::vector<std::vector<uint8_t>> mouseBytes = {
        {0x28, 0x03, 0xFC}, // 3 right, 4 down from the reset origin 0,0
        {0x09, 0x00, 0x00}, // left button down
        {0x19, 0xD1, 0x00}, // 303 left, with the left button held
    };
    ASSERT_EQ(mouse.size(), mouseBytes.size());
    for (size_t i = 0; i < mouse.size(); ++i)
        EXPECT_EQ(mouse[i].bytes, mouseBytes[i]) << "mouse event " << i;
    // Only the first packet's time is checked: it arrives within one instruction of 0.01 s.
    EXPECT_LT(mouse[0].cycle, SecondsToCycles(0.01) + 12);
}

} // namespace
