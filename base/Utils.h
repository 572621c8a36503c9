// Small helpers shared by the board, the devices and the windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Reads unsigned hexadecimal text (digits 0-9, A-F, a-f, no prefix or sign) into a 32-bit
// integer, wrapping silently. Empty text or any other character gives -1.
int32_t HexToInt(std::string_view text);

// printf-style formatting into a string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
