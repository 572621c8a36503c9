// The debugger's labels: names for addresses, read from an assembler's label file.
//
// A label file holds one definition a line, in any of these forms (the colon is optional, the
// keyword and the number case-insensitive):
//     name:<tab>equ $8002      (z80asm --label)
//     NAME EQU 1234h           NAME = 0x1234          NAME .equ #1234         NAME EQU %1010
// A name starts with a letter, '_' or '.', then letters, digits, '_', '.', '$' or '?'. Numbers are
// $1234, #1234, 0x1234, 1234h (starting with a digit: 0BEEFh), %1010 (binary) or decimal; a
// label's value must lie in 0..0xFFFF. Blank lines, ';' comments and lines of other kinds (a
// listing line, an instruction) are skipped.
//
// Labels are looked up by name (Find) when an expression is parsed, and by address (LabelAt,
// Describe) for each line of a listing or a trace, so both directions are indexed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// Reads a number in one of the forms above: $1234, #1234, 0x1234, 1234h, %1010, or digits alone,
// read as hex when bareHex is set and as decimal otherwise. nullopt when text is not exactly one
// such number or its value does not fit in int64_t.
std::optional<int64_t> ParseNumber(std::string_view text, bool bareHex);

// True for the characters that may start a label name, and those that may follow.
bool IsNameStart(char c);
bool IsNamePart(char c);

class TSymbols {
public:
    // Reads a label file and adds its labels (a later label of the same name replaces the
    // earlier). False with a message naming the file and the line when the file cannot be read
    // or holds a line that looks like a label definition with a bad value; a file with no label
    // at all is an error too ("No labels in FILE"). On an error no label of the file is added.
    bool LoadFile(const std::filesystem::path& path, std::string& error);
    bool LoadText(std::string_view text, const std::string& sourceName, std::string& error);

    void Add(const std::string& name, uint16_t value);
    void Clear();
    size_t Count() const { return byName_.size(); }

    // Exact name first, then the same name in any letter case (the first in name order).
    std::optional<uint16_t> Find(std::string_view name) const;
    // The label whose value is exactly address (the first in name order when several), or null.
    // The pointer holds until the labels change.
    const std::string* LabelAt(uint16_t address) const;
    // "name" at a label, "name+12" (decimal offset) within 256 bytes after the nearest label at
    // or below; "" when there is none.
    std::string Describe(uint16_t address) const;

private:
    std::map<std::string, uint16_t, std::less<>> byName_;
    std::map<uint16_t, std::set<std::string>> byValue_;
};
