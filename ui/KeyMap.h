// Host key events to the Windows virtual-key codes that the board's key table is keyed by.
//
// Where the platform reports the physical key (the XKB key code of X11 and Wayland, the Linux
// input code plus 8), the key's position decides, as a PS/2 keyboard's scan codes do: the
// punctuation keys map to the codes of the keys in the same place on a UK keyboard whatever the
// host's layout. Otherwise (no key code, e.g. synthesized events) the Qt key decides, read as a
// UK layout: shifted digits and symbols give the code of the key that types them.
#pragma once

#include <cstdint>

// 0 when the key has no virtual-key code that the board knows. keypad: the event came from the
// numeric pad (Qt::KeypadModifier).
uint16_t VirtualKeyFromKeyCode(uint32_t xkbKeyCode);
uint16_t VirtualKeyFromQtKey(int qtKey, bool keypad);
// The physical key code when there is one, else the Qt key.
uint16_t VirtualKeyFor(int qtKey, uint32_t nativeScanCode, bool keypad);
