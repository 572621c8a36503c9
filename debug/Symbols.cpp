/*
 * Reads label definitions from text one line at a time, parses each value, and keeps the labels in
 * two maps kept in step: name to value and value to the set of names. LoadText checks the whole
 * text before adding anything, so a bad line leaves the labels as they were. Add keeps the maps
 * consistent when a name is redefined. Describe then finds the nearest label at or below an
 * address.
 */
#include "debug/Symbols.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

char Lower(char c) {
    return char(std::tolower(static_cast<unsigned char>(c)));
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 99 is larger than every base used (2, 10, 16), so any non-digit fails the digit check in
    // ParseDigits.
    return 99;
}

std::optional<int64_t> ParseDigits(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    constexpr uint64_t kMax = uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t value = 0;
    for (char c : digits) {
        const int digit = DigitValue(c);
        if (digit >= base) return std::nullopt;
        // Overflow check before multiplying: value * base + digit fits in kMax exactly when value
        // <= (kMax - digit) / base. Only non-negative results can come out.
        if (value > (kMax - uint64_t(digit)) / uint64_t(base)) return std::nullopt;
        value = value * uint64_t(base) + uint64_t(digit);
    }
    return int64_t(value);
}

// One label definition of a line: the name and the text of its value.
struct TDefinition {
    std::string_view name;
    std::string_view value;
};

// The definition a line holds, or nullopt when the line is of another kind.
std::optional<TDefinition> ReadDefinition(std::string_view line) {
    // Everything after ';' is dropped before parsing, so a name inside a comment never counts.
    line = Trim(line.substr(0, line.find(';')));
    if (line.empty() || !IsNameStart(line.front())) return std::nullopt;
    size_t at = 1;
    while (at < line.size() && IsNamePart(line[at]))
        ++at;
    const std::string_view name = line.substr(0, at);
    // The optional colon: for "name:<tab>equ $8002" the index passes the colon, the tab is
    // skipped, and the word read next is "equ".
    if (at < line.size() && line[at] == ':') ++at;
    while (at < line.size() && IsSpace(line[at]))
        ++at;
    if (at < line.size() && line[at] == '=') return TDefinition{name, Trim(line.substr(at + 1))};
    const size_t keyword = at;
    // The keyword is a run of letters and dots, matched without regard to case. Any other word,
    // such as an instruction mnemonic, makes the line a non-definition rather than an error.
    while (at < line.size() &&
           (std::isalpha(static_cast<unsigned char>(line[at])) || line[at] == '.')) {
        ++at;
    }
    const std::string_view word = line.substr(keyword, at - keyword);
    if (!SameIgnoringCase(word, "equ") && !SameIgnoringCase(word, ".equ")) return std::nullopt;
    return TDefinition{name, Trim(line.substr(at))};
}

} // namespace

std::optional<int64_t> ParseNumber(std::string_view text, bool bareHex) {
    if (text.empty()) return std::nullopt;
    if (text.front() == '$' || text.front() == '#') return ParseDigits(text.substr(1), 16);
    if (text.front() == '%') return ParseDigits(text.substr(1), 2);
    // A number must start with a digit, so "BEEFh" is rejected while "0BEEFh" reads as hex.
    if (!std::isdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
    // The size check needs at least one character after "0x". A bare "0x" falls through and fails
    // as decimal.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return ParseDigits(text.substr(2), 16);
    }
    if (text.back() == 'h' || text.back() == 'H') {
        return ParseDigits(text.substr(0, text.size() - 1), 16);
    }
    return ParseDigits(text, bareHex ? 16 : 10);
}

bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

bool IsNamePart(char c) {
    return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$' || c == '?';
}

bool TSymbols::LoadFile(const std::filesystem::path& path, std::string& error) {
    std::error_code code;
    if (std::filesystem::is_directory(path, code)) {
        error = "Cannot read " + path.string() + ": it is a folder";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "Cannot read " + path.string();
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) {
        error = "Cannot read " + path.string();
        return false;
    }
    return LoadText(text, path.string(), error);
}

bool TSymbols::LoadText(std::string_view text, const std::string& sourceName, std::string& error) {
    std::vector<std::pair<std::string, uint16_t>> found;
    size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The last line may lack a '\n' and is taken whole. A trailing '\r' stays in the line and
        // Trim removes it.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::optional<TDefinition> definition = ReadDefinition(line);
        if (!definition) continue;
        // An empty value, as in "NAME EQU", also lands here and is reported as a bad value. Values
        // are never negative, so only the upper bound is checked.
        const std::optional<int64_t> value = ParseNumber(definition->value, false);
        if (!value || *value > 0xFFFF) {
            error = sourceName + ":" + std::to_string(lineNumber) + ": bad value '" +
                    std::string(definition->value) + "' for label " + std::string(definition->name);
            return false;
        }
        found.emplace_back(std::string(definition->name), uint16_t(*value));
    }
    if (found.empty()) {
        error = "No labels in " + sourceName;
        return false;
    }
    // Labels are added only after every line has parsed. Within one file, a repeated name keeps
    // its last value because Add replaces it.
    for (const auto& [name, value] : found)
        Add(name, value);
    return true;
}

void TSymbols::Add(const std::string& name, uint16_t value) {
    // On a redefinition the name is removed from its old value's set, and a set left empty is
    // erased. This keeps every set in byValue_ non-empty, which LabelAt and Describe rely on when
    // they take begin().
    const auto [entry, added] = byName_.try_emplace(name, value);
    if (!added) {
        const auto old = byValue_.find(entry->second);
        old->second.erase(name);
        if (old->second.empty()) byValue_.erase(old);
        entry->second = value;
    }
    byValue_[value].insert(name);
}

void TSymbols::Clear() {
    byName_.clear();
    byValue_.clear();
}

std::optional<uint16_t> TSymbols::Find(std::string_view name) const {
    // std::less<> lets the lookup take the string_view without building a std::string.
    const auto exact = byName_.find(name);
    if (exact != byName_.end()) return exact->second;
    for (const auto& [label, value] : byName_) {
        if (SameIgnoringCase(label, name)) return value;
    }
    return std::nullopt;
}

const std::string* TSymbols::LabelAt(uint16_t address) const {
    const auto at = byValue_.find(address);
    return at == byValue_.end() ? nullptr : &*at->second.begin();
}

std::string TSymbols::Describe(uint16_t address) const {
    // upper_bound finds the first value above address, so the entry before it holds the largest
    // value at or below it. Example: a label at 0x8000 gives "name+16" for 0x8010 but "" for
    // 0x8100, whose offset is 256. The offset cannot underflow.
    auto above = byValue_.upper_bound(address);
    if (above == byValue_.begin()) return {};
    const auto& [value, names] = *std::prev(above);
    const unsigned offset = address - value;
    if (offset == 0) return *names.begin();
    if (offset >= 256) return {};
    return *names.begin() + "+" + std::to_string(offset);
}
