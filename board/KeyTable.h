// The host key translation table: Windows virtual-key codes to PS/2 scan code set 2.
//
// Each of the 96 entries gives the make code of one host key and whether it carries the
// extended prefix 0xE0. A key press sends [0xE0] code, a release [0xE0] 0xF0 code; keys without
// an entry send nothing. Shift, Ctrl and Alt are not told left from right, and the numeric
// pad's Enter is the main Enter. The punctuation keys follow a UK layout.
#pragma once

#include <array>
#include <cstdint>

struct TKeyTranslation {
    uint8_t virtualKey;
    uint8_t code;
    bool extended;
};

constexpr uint8_t kScanExtendedPrefix = 0xE0;
constexpr uint8_t kScanBreakPrefix = 0xF0;

extern const std::array<TKeyTranslation, 96> kKeyTable;

// The entry for a virtual-key code, or null when the key has none.
const TKeyTranslation* FindKeyTranslation(uint8_t virtualKey);
