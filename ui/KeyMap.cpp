/*
 * Turns host key events into the virtual-key codes held in its tables, by two routes. One goes by
 * physical position, looking up the XKB key code less 8 in kPositionKeys. The other goes by the Qt
 * key, using arithmetic ranges for letters, digits and function keys and linear searches in
 * kKeypadKeys and kNamedKeys. VirtualKeyFor tries position first and falls back to the Qt key when
 * there is no native code or the code is not listed. Every route returns 0 for a key it cannot
 * place, and no table entry holds 0, so 0 also marks a miss between steps.
 */
#include "ui/KeyMap.h"

#include <Qt>

#include <array>

namespace {

// Linux input codes (the XKB key code less 8) and the virtual-key code of the key in that
// place on a UK keyboard.
struct TPositionKey {
    uint16_t inputCode;
    uint16_t virtualKey;
};

// Searched from the start, so the first entry for a code wins. Each input code appears once here,
// but several share a virtual key: 42 and 54 both give 0x10, and 28 and 96 both give 0x0D, so
// those pairs are indistinguishable once mapped.
constexpr TPositionKey kPositionKeys[] = {
    {1, 0x1B},   {2, 0x31},   {3, 0x32},   {4, 0x33},   {5, 0x34},   {6, 0x35},   {7, 0x36},
    {8, 0x37},   {9, 0x38},   {10, 0x39},  {11, 0x30},  {12, 0xBD},  {13, 0xBB},  {14, 0x08},
    {15, 0x09},  {16, 'Q'},   {17, 'W'},   {18, 'E'},   {19, 'R'},   {20, 'T'},   {21, 'Y'},
    {22, 'U'},   {23, 'I'},   {24, 'O'},   {25, 'P'},   {26, 0xDB},  {27, 0xDD},  {28, 0x0D},
    {29, 0x11},  {30, 'A'},   {31, 'S'},   {32, 'D'},   {33, 'F'},   {34, 'G'},   {35, 'H'},
    {36, 'J'},   {37, 'K'},   {38, 'L'},   {39, 0xBA},  {40, 0xC0},  {41, 0xDF},  {42, 0x10},
    {43, 0xDE},  {44, 'Z'},   {45, 'X'},   {46, 'C'},   {47, 'V'},   {48, 'B'},   {49, 'N'},
    {50, 'M'},   {51, 0xBC},  {52, 0xBE},  {53, 0xBF},  {54, 0x10},  {55, 0x6A},  {56, 0x12},
    {57, 0x20},  {58, 0x14},  {59, 0x70},  {60, 0x71},  {61, 0x72},  {62, 0x73},  {63, 0x74},
    {64, 0x75},  {65, 0x76},  {66, 0x77},  {67, 0x78},  {68, 0x79},  {69, 0x90},  {71, 0x67},
    {72, 0x68},  {73, 0x69},  {74, 0x6D},  {75, 0x64},  {76, 0x65},  {77, 0x66},  {78, 0x6B},
    {79, 0x61},  {80, 0x62},  {81, 0x63},  {82, 0x60},  {83, 0x6E},  {86, 0xDC},  {87, 0x7A},
    {88, 0x7B},  {96, 0x0D},  {97, 0x11},  {98, 0x6F},  {100, 0x12}, {102, 0x24}, {103, 0x26},
    {104, 0x21}, {105, 0x25}, {106, 0x27}, {107, 0x23}, {108, 0x28}, {109, 0x22}, {110, 0x2D},
    {111, 0x2E}, {119, 0x13}, {127, 0x5D},
};

// The gap between XKB key codes and the table's input codes; for example, XKB code 24 becomes
// input code 16, which the table maps to 'Q'.
constexpr uint32_t kXkbOffset = 8;

// Keys that Qt names the same whatever the layout.
struct TNamedKey {
    int qtKey;
    uint16_t virtualKey;
};

// First match wins within this table. Key_Minus here gives 0xBD, but on the numeric pad the
// earlier kKeypadKeys search has already returned 0x6D.
constexpr TNamedKey kNamedKeys[] = {
    {Qt::Key_Backspace, 0x08},
    {Qt::Key_Tab, 0x09},
    {Qt::Key_Backtab, 0x09},
    {Qt::Key_Return, 0x0D},
    {Qt::Key_Enter, 0x0D},
    {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},
    {Qt::Key_Shift, 0x10},
    {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},
    {Qt::Key_AltGr, 0x12},
    {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Pause, 0x13},
    {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},
    {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},
    {Qt::Key_Menu, 0x5D},
    {Qt::Key_NumLock, 0x90},
    // Characters of a UK layout: the key that types them, shifted or not.
    {Qt::Key_Exclam, 0x31},
    {Qt::Key_QuoteDbl, 0x32},
    {Qt::Key_sterling, 0x33},
    {Qt::Key_Dollar, 0x34},
    {Qt::Key_Percent, 0x35},
    {Qt::Key_AsciiCircum, 0x36},
    {Qt::Key_Ampersand, 0x37},
    {Qt::Key_ParenLeft, 0x39},
    {Qt::Key_ParenRight, 0x30},
    {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_Colon, 0xBA},
    {Qt::Key_Equal, 0xBB},
    {Qt::Key_Comma, 0xBC},
    {Qt::Key_Less, 0xBC},
    {Qt::Key_Minus, 0xBD},
    {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE},
    {Qt::Key_Greater, 0xBE},
    {Qt::Key_Slash, 0xBF},
    {Qt::Key_Question, 0xBF},
    {Qt::Key_Apostrophe, 0xC0},
    {Qt::Key_At, 0xC0},
    {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC},
    {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_NumberSign, 0xDE},
    {Qt::Key_AsciiTilde, 0xDE},
    {Qt::Key_QuoteLeft, 0xDF},
    {Qt::Key_notsign, 0xDF},
};

// The numeric pad's operators; its digits are 0x60 + digit.
constexpr TNamedKey kKeypadKeys[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},     {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E},   {Qt::Key_Comma, 0x6E},    {Qt::Key_Slash, 0x6F},
    {Qt::Key_Delete, 0x6E},   {Qt::Key_Insert, 0x60},   {Qt::Key_End, 0x61},
    {Qt::Key_Down, 0x62},     {Qt::Key_PageDown, 0x63}, {Qt::Key_Left, 0x64},
    {Qt::Key_Clear, 0x65},    {Qt::Key_Right, 0x66},    {Qt::Key_Home, 0x67},
    {Qt::Key_Up, 0x68},       {Qt::Key_PageUp, 0x69},   {Qt::Key_Enter, 0x0D},
};

// Linear search returning the first match. On a miss it returns 0, which callers read as not found
// because no entry holds 0.
uint16_t Find(const TNamedKey* begin, const TNamedKey* end, int qtKey) {
    for (const TNamedKey* k = begin; k != end; ++k)
        if (k->qtKey == qtKey) return k->virtualKey;
    return 0;
}

} // namespace

uint16_t VirtualKeyFromKeyCode(uint32_t xkbKeyCode) {
    // Codes below the offset return 0 rather than letting the unsigned subtraction wrap round to a
    // huge value.
    if (xkbKeyCode < kXkbOffset) return 0;
    uint32_t code = xkbKeyCode - kXkbOffset;
    for (const TPositionKey& k : kPositionKeys)
        if (k.inputCode == code) return k.virtualKey;
    return 0;
}

uint16_t VirtualKeyFromQtKey(int qtKey, bool keypad) {
    if (keypad) {
        // For example, Qt::Key_7 with the keypad flag gives 0x60 + 7 = 0x67.
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return static_cast<uint16_t>(0x60 + (qtKey - Qt::Key_0));
        // A keypad key that is neither a digit nor in kKeypadKeys falls through to the ordinary
        // rules below.
        if (uint16_t vk = Find(std::begin(kKeypadKeys), std::end(kKeypadKeys), qtKey)) return vk;
    }
    // Qt's codes for A–Z and 0–9 equal their ASCII values, which are the codes the tables use
    // (e.g. 'Q'), so they pass through unchanged.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<uint16_t>(qtKey);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<uint16_t>(qtKey);
    // F1 gives 0x70 and F12 gives 0x7B; F13 and above reach the named search and get 0.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return static_cast<uint16_t>(0x70 + (qtKey - Qt::Key_F1));
    // Checked before kNamedKeys, which lists neither key; outside the numeric pad these resolve to
    // the key that types them with Shift.
    if (qtKey == Qt::Key_Asterisk) return 0x38; // Shift+8
    if (qtKey == Qt::Key_Plus) return 0xBB;     // Shift+=
    return Find(std::begin(kNamedKeys), std::end(kNamedKeys), qtKey);
}

uint16_t VirtualKeyFor(int qtKey, uint32_t nativeScanCode, bool keypad) {
    // A scan code of 0 means no physical code. A nonzero code missing from kPositionKeys also
    // falls back: XKB code 78 gives input code 70, which is unlisted, so the Qt key decides.
    if (nativeScanCode != 0) {
        if (uint16_t vk = VirtualKeyFromKeyCode(nativeScanCode)) return vk;
    }
    return VirtualKeyFromQtKey(qtKey, keypad);
}
