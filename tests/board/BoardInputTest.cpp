// Tests of the board's host key entries against the key list of the keyboard documentation
// (make and break codes of all 96 keys, keys without an entry, the key event messages), and a
// firmware run that resets the keyboard over the PS/2 lines and collects its answer through
// interrupts.
#include "board/FakeHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TBoardRig {
    explicit TBoardRig(std::vector<uint8_t> romImage = {0x00}) {
        romImage.resize(TVELKBoard::kRomSize);
        TBoardImages images;
        images.bootRom = std::move(romImage);
        board = std::make_unique<TVELKBoard>(std::move(images));
    }
    std::vector<uint8_t> DrainKeyboard() const {
        std::vector<uint8_t> bytes;
        while ((board->InPort(0x01) & 0x01) && bytes.size() < 64)
            bytes.push_back(board->InPort(0x02));
        return bytes;
    }
    std::vector<std::string> Log() const {
        std::vector<std::string> texts;
        for (const TDiagRow& row : monitor.monitor.Rows())
            texts.push_back(row.text);
        return texts;
    }

    TScopedMonitor monitor;
    std::unique_ptr<TVELKBoard> board;
};

// ---- The key list, as the keyboard documentation gives it --------------------------------

struct TKeyGroup {
    std::vector<uint8_t> keys; // Windows virtual-key codes
    const char* codes;         // one code per key, comma separated; "E0 xx" for extended keys
};

std::vector<uint8_t> Range(uint8_t first, int count) {
    std::vector<uint8_t> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(static_cast<uint8_t>(first + i));
    return keys;
}

const std::vector<TKeyGroup>& KeyGroups() {
    static const std::vector<TKeyGroup> groups = {
        {Range(0x41, 26), "1C,32,21,23,24,2B,34,33,43,3B,42,4B,3A,31,44,4D,15,2D,1B,2C,3C,2A,1D,"
                          "22,35,1A"},                            // A-Z
        {Range(0x30, 10), "45,16,1E,26,25,2E,36,3D,3E,46"},       // 0-9
        {Range(0x70, 12), "05,06,04,0C,03,0B,83,0A,01,09,78,07"}, // F1-F12
        {Range(0x60, 10), "70,69,72,7A,6B,73,74,6C,75,7D"},       // pad 0-9
        {{0x6A, 0x6B, 0x6D, 0x6E, 0x6F}, "7C,79,7B,71,E0 4A"},    // pad * + - . /
        {{0x90}, "77"},                                           // Num Lock
        {{0x08, 0x09, 0x0D, 0x1B, 0x20}, "66,0D,5A,76,29"},       // Backspace Tab Enter Esc Space
        {{0x10, 0x11, 0x12, 0x14}, "12,14,11,58"},                // Shift Ctrl Alt Caps Lock
        {{0x21, 0x22, 0x23, 0x24}, "E0 7D,E0 7A,E0 69,E0 6C"},    // PgUp PgDn End Home
        {{0x25, 0x26, 0x27, 0x28}, "E0 6B,E0 75,E0 74,E0 72"},    // Left Up Right Down
        {{0x2D, 0x2E, 0x5D}, "E0 70,E0 71,E0 27"},                // Insert Delete Applications
        {{0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF}, "4C,55,41,4E,49,4A"},
        {{0xC0, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF}, "52,54,61,5B,5D,0E"},
    };
    return groups;
}

struct TKeyCase {
    uint8_t key;
    std::vector<uint8_t> make;
    std::vector<uint8_t> brk;
};

std::vector<TKeyCase> KeyCases() {
    std::vector<TKeyCase> cases;
    for (const TKeyGroup& group : KeyGroups()) {
        std::stringstream codes(group.codes);
        std::string item;
        for (uint8_t key : group.keys) {
            EXPECT_TRUE(std::getline(codes, item, ',')) << "too few codes for key " << int(key);
            std::stringstream bytes(item);
            TKeyCase c{key, {}, {}};
            unsigned value;
            while (bytes >> std::hex >> value)
                c.make.push_back(static_cast<uint8_t>(value));
            c.brk = c.make;
            c.brk.insert(c.brk.end() - 1, 0xF0);
            cases.push_back(c);
        }
        EXPECT_FALSE(std::getline(codes, item, ',')) << "codes left over in " << group.codes;
    }
    return cases;
}

std::string KeyMessage(const char* event, unsigned key, unsigned modifiers) {
    char text[64];
    std::snprintf(text, sizeof text, "Key %s 0x%04x, 0x%04x", event, key, modifiers);
    return text;
}

// ---- Key entries --------------------------------------------------------------------------

TEST(BoardInput, EveryListedKeySendsItsMakeAndBreakCodes) {
    TBoardRig rig;
    rig.monitor.monitor.SetCategoryEnabled(DiagKBMouse, true);
    const std::vector<TKeyCase> cases = KeyCases();
    EXPECT_EQ(cases.size(), 96u);
    for (const TKeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "virtual key 0x" << std::hex << int(c.key));
        rig.monitor.monitor.Clear();
        rig.board->KeyPress(c.key, 0x0001);
        EXPECT_EQ(rig.DrainKeyboard(), c.make);
        rig.board->KeyRelease(c.key, 0x0004);
        EXPECT_EQ(rig.DrainKeyboard(), c.brk);
        EXPECT_EQ(rig.Log(), (std::vector<std::string>{KeyMessage("Press", c.key, 1),
                                                       KeyMessage("Release", c.key, 4)}));
    }
}

TEST(BoardInput, KeysWithoutAnEntrySendAndLogNothing) {
    TBoardRig rig;
    rig.monitor.monitor.SetCategoryEnabled(DiagKBMouse, true);
    std::set<int> listed;
    for (const TKeyCase& c : KeyCases())
        listed.insert(c.key);
    int unlisted = 0;
    for (int key = 0; key < 256; ++key) {
        if (listed.count(key)) continue;
        ++unlisted;
        rig.board->KeyPress(static_cast<uint16_t>(key), 0);
        rig.board->KeyRelease(static_cast<uint16_t>(key | 0x100), 0);
        EXPECT_TRUE(rig.DrainKeyboard().empty()) << "virtual key " << key;
    }
    EXPECT_EQ(unlisted, 160);
    EXPECT_TRUE(rig.Log().empty());
}

// The low byte of the virtual-key code selects the entry; the message prints the whole code
// and the modifier set in lower-case hex, a negative modifier set with eight digits.
TEST(BoardInput, KeyEventMessages) {
    struct Case {
        bool press;
        uint16_t key;
        int32_t modifiers;
        const char* message;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {true, 0x0041, 0x0001, "Key Press 0x0041, 0x0001", {0x1C}},
        {false, 0x00BA, 0x0006, "Key Release 0x00ba, 0x0006", {0xF0, 0x4C}},
        {true, 0x0127, 0x0000, "Key Press 0x0127, 0x0000", {0xE0, 0x74}},
        {false, 0x0027, -1, "Key Release 0x0027, 0xffffffff", {0xE0, 0xF0, 0x74}},
    };
    TBoardRig rig;
    rig.monitor.monitor.SetCategoryEnabled(DiagKBMouse, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        rig.monitor.monitor.Clear();
        if (c.press)
            rig.board->KeyPress(c.key, c.modifiers);
        else
            rig.board->KeyRelease(c.key, c.modifiers);
        EXPECT_EQ(rig.Log(), std::vector<std::string>{c.message});
        EXPECT_EQ(rig.DrainKeyboard(), c.bytes);
    }
}

TEST(BoardInput, HeldKeyRepeatsItsMakeCode) {
    TBoardRig rig;
    for (int i = 0; i < 3; ++i)
        rig.board->KeyPress(0x41, 0);
    rig.board->KeyRelease(0x41, 0);
    EXPECT_EQ(rig.DrainKeyboard(), (std::vector<uint8_t>{0x1C, 0x1C, 0x1C, 0xF0, 0x1C}));
}

// ---- Firmware run -------------------------------------------------------------------------

// Boot ROM: reset the keyboard by clocking 0xFF out over the lines, collect the answer with
// one byte per interrupt (IM 1) into RAM from 0x8000, the pointer kept at 0x8100.
std::vector<uint8_t> KeyboardResetRom() {
    std::vector<uint8_t> rom(TVELKBoard::kRomSize, 0x00);
    const std::vector<uint8_t> start = {
        0x31, 0x00, 0xFF, //        ld sp, 0xff00
        0xED, 0x56,       //        im 1
        0xC3, 0x49, 0x00, //        jp main
    };
    const std::vector<uint8_t> at0038 = {
        0xF5,             // 0038   push af
        0xE5,             //        push hl
        0xDB, 0x02,       //        in a, (0x02)        ; one byte of the keyboard's queue
        0x2A, 0x00, 0x81, //        ld hl, (0x8100)
        0x77,             //        ld (hl), a
        0x23,             //        inc hl
        0x22, 0x00, 0x81, //        ld (0x8100), hl
        0xE1,             //        pop hl
        0xF1,             //        pop af
        0xFB,             //        ei
        0xED, 0x4D,       //        reti
        0x21, 0x00, 0x80, // 0049 main: ld hl, 0x8000
        0x22, 0x00, 0x81, //        ld (0x8100), hl
        0x3E, 0x81,       //        ld a, 0x81
        0xD3, 0x01,       //        out (0x01), a       ; master and keyboard interrupt
        0xFB,             //        ei
        0x3E, 0x10,       //        ld a, 0x10
        0xD3, 0x03,       //        out (0x03), a       ; inhibit: clock pulled
        0x06, 0x28,       //        ld b, 40
        0x10, 0xFE,       // 005A hold: djnz hold
        0x3E, 0x30,       //        ld a, 0x30
        0xD3, 0x03,       //        out (0x03), a       ; clock and data pulled
        0x3E, 0x20,       //        ld a, 0x20
        0xD3, 0x03,       //        out (0x03), a       ; clock released: request to send
        0x11, 0xFF, 0x03, //        ld de, 0x03ff       ; stop 1, parity 1, data 0xFF
        0x06, 0x0A,       //        ld b, 10
        0xDB, 0x01,       // 0069 bit: in a, (0x01)
        0xE6, 0x10,       //        and 0x10
        0x20, 0xFA,       //        jr nz, bit          ; wait for the device clock low
        0xCB, 0x3A,       //        srl d
        0xCB, 0x1B,       //        rr e                ; next bit into carry
        0x3E, 0x00,       //        ld a, 0x00
        0x38, 0x02,       //        jr c, put
        0x3E, 0x20,       //        ld a, 0x20
        0xD3, 0x03,       // 0079 put: out (0x03), a
        0xDB, 0x01,       // 007B high: in a, (0x01)
        0xE6, 0x10,       //        and 0x10
        0x28, 0xFA,       //        jr z, high          ; wait for the rising edge
        0x10, 0xE6,       //        djnz bit
        0xAF,             //        xor a
        0xD3, 0x03,       //        out (0x03), a       ; release both lines
        0x18, 0xFE,       // 0086 done: jr done
    };
    std::copy(start.begin(), start.end(), rom.begin());
    std::copy(at0038.begin(), at0038.end(), rom.begin() + 0x38);
    return rom;
}

TEST(BoardInput, FirmwareResetsTheKeyboardAndReadsItsAnswerByInterrupts) {
    TBoardRig rig(KeyboardResetRom());
    rig.board->Step(); // one running slice, 302500 cycles
    auto word = [&](uint16_t address) {
        return rig.board->ReadMem(address) | rig.board->ReadMem(address + 1) << 8;
    };
    EXPECT_EQ(rig.board->Regs.PC, 0x0086);
    ASSERT_EQ(word(0x8100), 0x8003) << "three interrupts, one byte each";
    EXPECT_EQ(rig.board->ReadMem(0x8000), 0xFF);
    EXPECT_EQ(rig.board->ReadMem(0x8001), 0xFA);
    EXPECT_EQ(rig.board->ReadMem(0x8002), 0xAA);
    EXPECT_FALSE(rig.board->State().irqPending) << "the request ends with the queue";
    rig.board->Step();
    EXPECT_EQ(word(0x8100), 0x8003) << "no interrupt once the queue is empty";
}

} // namespace
