// The 96 entries of the host key translation table and its lookup by virtual-key code.
#include "board/KeyTable.h"

#include <cstddef>

namespace {
constexpr bool E = true;  // extended: sent with the prefix 0xE0
constexpr bool N = false; // not extended
} // namespace

// clang-format off
constexpr std::array<TKeyTranslation, 96> kKeyTable = {{
    // Letters A-Z
    {0x41, 0x1C, N}, {0x42, 0x32, N}, {0x43, 0x21, N}, {0x44, 0x23, N}, // A B C D
    {0x45, 0x24, N}, {0x46, 0x2B, N}, {0x47, 0x34, N}, {0x48, 0x33, N}, // E F G H
    {0x49, 0x43, N}, {0x4A, 0x3B, N}, {0x4B, 0x42, N}, {0x4C, 0x4B, N}, // I J K L
    {0x4D, 0x3A, N}, {0x4E, 0x31, N}, {0x4F, 0x44, N}, {0x50, 0x4D, N}, // M N O P
    {0x51, 0x15, N}, {0x52, 0x2D, N}, {0x53, 0x1B, N}, {0x54, 0x2C, N}, // Q R S T
    {0x55, 0x3C, N}, {0x56, 0x2A, N}, {0x57, 0x1D, N}, {0x58, 0x22, N}, // U V W X
    {0x59, 0x35, N}, {0x5A, 0x1A, N},                                   // Y Z
    // Digits 0-9
    {0x30, 0x45, N}, {0x31, 0x16, N}, {0x32, 0x1E, N}, {0x33, 0x26, N}, // 0 1 2 3
    {0x34, 0x25, N}, {0x35, 0x2E, N}, {0x36, 0x36, N}, {0x37, 0x3D, N}, // 4 5 6 7
    {0x38, 0x3E, N}, {0x39, 0x46, N},                                   // 8 9
    // Function keys F1-F12
    {0x70, 0x05, N}, {0x71, 0x06, N}, {0x72, 0x04, N}, {0x73, 0x0C, N}, // F1 F2 F3 F4
    {0x74, 0x03, N}, {0x75, 0x0B, N}, {0x76, 0x83, N}, {0x77, 0x0A, N}, // F5 F6 F7 F8
    {0x78, 0x01, N}, {0x79, 0x09, N}, {0x7A, 0x78, N}, {0x7B, 0x07, N}, // F9 F10 F11 F12
    // Numeric pad
    {0x60, 0x70, N}, {0x61, 0x69, N}, {0x62, 0x72, N}, {0x63, 0x7A, N}, // 0 1 2 3
    {0x64, 0x6B, N}, {0x65, 0x73, N}, {0x66, 0x74, N}, {0x67, 0x6C, N}, // 4 5 6 7
    {0x68, 0x75, N}, {0x69, 0x7D, N},                                   // 8 9
    {0x6A, 0x7C, N}, {0x6B, 0x79, N}, {0x6D, 0x7B, N}, {0x6E, 0x71, N}, // * + - .
    {0x6F, 0x4A, E},                                                    // /
    {0x90, 0x77, N},                                                    // Num Lock
    // Editing and control keys
    {0x08, 0x66, N}, {0x09, 0x0D, N}, {0x0D, 0x5A, N}, {0x1B, 0x76, N}, // Backspace Tab Enter Esc
    {0x20, 0x29, N},                                                    // Space
    {0x10, 0x12, N}, {0x11, 0x14, N}, {0x12, 0x11, N}, {0x14, 0x58, N}, // Shift Ctrl Alt CapsLock
    {0x21, 0x7D, E}, {0x22, 0x7A, E}, {0x23, 0x69, E}, {0x24, 0x6C, E}, // PgUp PgDn End Home
    {0x25, 0x6B, E}, {0x26, 0x75, E}, {0x27, 0x74, E}, {0x28, 0x72, E}, // Left Up Right Down
    {0x2D, 0x70, E}, {0x2E, 0x71, E}, {0x5D, 0x27, E},                  // Insert Delete Apps
    // Punctuation, UK positions
    {0xBA, 0x4C, N}, {0xBB, 0x55, N}, {0xBC, 0x41, N}, {0xBD, 0x4E, N}, // ; = , -
    {0xBE, 0x49, N}, {0xBF, 0x4A, N},                                   // . /
    {0xC0, 0x52, N}, {0xDB, 0x54, N}, {0xDC, 0x61, N}, {0xDD, 0x5B, N}, // ' [ \ ]
    {0xDE, 0x5D, N}, {0xDF, 0x0E, N},                                   // # `
}};
// clang-format on

namespace {

// Table position + 1 for each virtual-key code, 0 where there is no entry.
constexpr std::array<uint8_t, 256> BuildIndex() {
    std::array<uint8_t, 256> index{};
    for (std::size_t i = 0; i < kKeyTable.size(); ++i)
        index[kKeyTable[i].virtualKey] = static_cast<uint8_t>(i + 1);
    return index;
}

constexpr bool EachKeyOnce() {
    for (std::size_t i = 0; i < kKeyTable.size(); ++i)
        for (std::size_t j = i + 1; j < kKeyTable.size(); ++j)
            if (kKeyTable[i].virtualKey == kKeyTable[j].virtualKey) return false;
    return true;
}
static_assert(EachKeyOnce(), "a virtual-key code has two entries");

constexpr std::array<uint8_t, 256> kIndex = BuildIndex();

} // namespace

const TKeyTranslation* FindKeyTranslation(uint8_t virtualKey) {
    const uint8_t slot = kIndex[virtualKey];
    return slot ? &kKeyTable[slot - 1] : nullptr;
}
