/*
 * Parses hexadecimal text and formats printf-style text into a std::string.
 */
#include "base/Utils.h"

#include <cstdarg>
#include <cstdio>

int32_t HexToInt(std::string_view text) {
    if (text.empty()) return -1;
    uint32_t value = 0;
    for (char c : text) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else
            return -1;
        // Overflow wraps modulo 2^32: "100000000" gives 0, and "FFFFFFFF" gives -1, the same as an
        // error.
        value = value * 16 + digit;
    }
    return static_cast<int32_t>(value);
}

std::string FormatText(const char* format, ...) {
    char stackBuffer[256];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args; the copy is kept for the second pass when the text does
    // not fit.
    va_copy(again, args);
    int length = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
    va_end(args);
    std::string text;
    if (length < 0) {
        va_end(again);
        return text;
    }
    if (static_cast<size_t>(length) < sizeof stackBuffer) {
        text.assign(stackBuffer, static_cast<size_t>(length));
    } else {
        text.resize(static_cast<size_t>(length));
        // The size + 1 leaves room for the terminator that vsnprintf writes after the length
        // characters.
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}
