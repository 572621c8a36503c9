// Typed text, key and mouse scripts, and the schedule that hands their events to the board.
#include "tools/InputScript.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// These are the key codes of the modifiers and of Enter; WorkOutModifiers turns presses of the
// first three into modifier bits.
constexpr uint8_t kVkShift = 0x10, kVkCtrl = 0x11, kVkAlt = 0x12, kVkEnter = 0x0D;
// A script read from a file may be at most 1048576 bytes.
constexpr size_t kMaxScriptBytes = 1 << 20;

// ---- Typed text --------------------------------------------------------------------------

struct TTypedCharacter {
    // Pairs a character with the key that types it and whether Shift is held for it.
    char32_t character;
    TTypedKey key;
};

// The characters other than letters and digits, on a UK keyboard.
// clang-format off
constexpr std::array<TTypedCharacter, 37> kTypedCharacters = {{
    {U' ', {0x20, false}},  {U'\t', {0x09, false}}, {U'\n', {kVkEnter, false}},
    {U'!', {0x31, true}},   {U'"', {0x32, true}},   {U'\u00A3', {0x33, true}}, // pound sign
    {U'$', {0x34, true}},   {U'%', {0x35, true}},   {U'^', {0x36, true}},
    {U'&', {0x37, true}},   {U'*', {0x38, true}},   {U'(', {0x39, true}},
    {U')', {0x30, true}},
    {U';', {0xBA, false}},  {U':', {0xBA, true}},   {U'=', {0xBB, false}},
    {U'+', {0xBB, true}},   {U',', {0xBC, false}},  {U'<', {0xBC, true}},
    {U'-', {0xBD, false}},  {U'_', {0xBD, true}},   {U'.', {0xBE, false}},
    {U'>', {0xBE, true}},   {U'/', {0xBF, false}},  {U'?', {0xBF, true}},
    {U'\'', {0xC0, false}}, {U'@', {0xC0, true}},   {U'[', {0xDB, false}},
    {U'{', {0xDB, true}},   {U'\\', {0xDC, false}}, {U'|', {0xDC, true}},
    {U']', {0xDD, false}},  {U'}', {0xDD, true}},   {U'#', {0xDE, false}},
    {U'~', {0xDE, true}},   {U'`', {0xDF, false}},  {U'\u00AC', {0xDF, true}}, // not sign
}};
// clang-format on

// Decodes the UTF-8 character at text[pos] and moves pos past it. False for a malformed one.
bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& character) {
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is
    // 4. A continuation byte or 11111xxx as a lead fails.
    const auto lead = static_cast<unsigned char>(text[pos]);
    const int length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x06 ? 2
                       : (lead >> 4) == 0x0E ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
    // pos moves only on success, so a failure leaves it on the bad character.
    if (length == 0 || pos + length > text.size()) return false;
    // Keeps the lead's payload bits (0x7F >> 2 is 0x1F for two bytes). Example: C2 A3 gives 0x02
    // << 6 | 0x23 = 0xA3.
    character = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if ((byte & 0xC0) != 0x80) return false;
        character = character << 6 | (byte & 0x3F);
    }
    pos += length;
    return true;
}

// The text in double quotes. (Messages start from a std::string rather than a literal: GCC 12
// warns wrongly about a literal followed by a temporary string.)
std::string Quote(std::string_view text) {
    std::string quoted(1, '"');
    quoted += text;
    quoted += '"';
    return quoted;
}

std::string DescribeCharacter(char32_t character, std::string_view bytes) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    // Control characters show only as their code; others are also quoted, as in "£" (U+00A3).
    if (character < 0x20 || character == 0x7F) return code;
    return Quote(bytes) + " (" + code + ")";
}

// ---- Scripts -------------------------------------------------------------------------------

std::string Lower(std::string_view text) {
    // Each byte goes through unsigned char because tolower needs values that unsigned char can
    // represent.
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Words are separated by spaces, tabs and carriage returns, so scripts with CRLF line ends split
// cleanly. The views point into text and are valid only while it is.
std::vector<std::string_view> SplitWords(std::string_view text) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    for (;;) {
        pos = text.find_first_not_of(" \t\r", pos);
        if (pos == std::string_view::npos) return words;
        size_t end = std::min(text.find_first_of(" \t\r", pos), text.size());
        words.push_back(text.substr(pos, end - pos));
        pos = end;
    }
}

// Reads one event from its words (at least one) into event; returns the reason when it is
// wrong, or an empty text.
using TEventParser =
    std::function<std::string(const std::vector<std::string_view>& words, TInputEvent& event)>;

// Splits a script into events (line breaks and ';' separate them, '#' starts a comment that runs
// to the end of the line), reads the time of each and leaves the rest to parseEvent.
bool ParseScript(std::string_view script, const TEventParser& parseEvent,
                 std::vector<TInputEvent>& events, std::string& error) {
    std::vector<TInputEvent> parsed;
    int lineNumber = 0;
    size_t lineStart = 0;
    // The <= also reads the text after the last newline, so a final line without a newline still
    // counts.
    while (lineStart <= script.size()) {
        ++lineNumber;
        size_t lineEnd = std::min(script.find('\n', lineStart), script.size());
        std::string_view line = script.substr(lineStart, lineEnd - lineStart);
        // A '#' cuts the rest of the line, so any ';' after it is ignored too.
        line = line.substr(0, std::min(line.find('#'), line.size()));
        lineStart = lineEnd + 1;
        size_t itemStart = 0;
        while (itemStart <= line.size()) {
            size_t itemEnd = std::min(line.find(';', itemStart), line.size());
            std::string_view item = line.substr(itemStart, itemEnd - itemStart);
            itemStart = itemEnd + 1;
            const std::vector<std::string_view> words = SplitWords(item);
            // Blank items, such as a trailing ';' or an empty line, are skipped.
            if (words.empty()) continue;
            TInputEvent event;
            double seconds = 0;
            // The time is checked before the event words, so a bad time is the error reported.
            std::string reason = !ParseSeconds(words[0], seconds)
                                     ? std::string("the time ") + Quote(words[0]) +
                                           " is not a number of seconds from 0 to 1000000000"
                                     : parseEvent(words, event);
            if (!reason.empty()) {
                error = std::string("line ") + std::to_string(lineNumber) + ": " + reason;
                return false;
            }
            // Events are not sorted here; TInputSchedule::Add orders them by cycle.
            event.cycle = SecondsToCycles(seconds);
            parsed.push_back(event);
        }
    }
    // Events reach the caller's vector only when the whole script parses, so an error leaves it
    // untouched.
    events.insert(events.end(), parsed.begin(), parsed.end());
    return true;
}

// Rejoins the words with single spaces for messages, so the original spacing is lost.
std::string QuoteWords(const std::vector<std::string_view>& words) {
    std::string text;
    for (std::string_view word : words) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return Quote(text);
}

std::string ParseKeyEvent(const std::vector<std::string_view>& words, TInputEvent& event) {
    // Example: "1.5 press F5" gives a KeyPress of FindKeyName("F5") at 1.5 seconds. Actions and
    // key names are case-insensitive.
    const std::string action = words.size() > 1 ? Lower(words[1]) : "";
    if (words.size() != 3 || (action != "press" && action != "release"))
        return std::string("expected TIME press NAME or TIME release NAME, not ") +
               QuoteWords(words);
    const std::optional<uint8_t> key = FindKeyName(words[2]);
    if (!key) return std::string("unknown key ") + Quote(words[2]);
    event.kind = action == "press" ? TInputEvent::TKind::KeyPress : TInputEvent::TKind::KeyRelease;
    event.code = *key;
    return {};
}

// Accepts whole decimal numbers only. errno is cleared first so that ERANGE reflects this call
// alone, and values outside int32_t fail.
bool ParseCoordinate(std::string_view text, int32_t& value) {
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(copy.c_str(), &end, 10);
    if (end == copy.c_str() || *end != '\0' || errno == ERANGE || number < INT32_MIN ||
        number > INT32_MAX)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

std::string ParseMouseEvent(const std::vector<std::string_view>& words, TInputEvent& event) {
    static const std::pair<const char*, uint8_t> buttons[] = {
        {"left", TVELKMouse::kButtonLeft},
        {"right", TVELKMouse::kButtonRight},
        {"middle", TVELKMouse::kButtonMiddle}};
    const std::string action = words.size() > 1 ? Lower(words[1]) : "";
    // move needs exactly X and Y; any other action falls through to the button check.
    if (action == "move" && words.size() == 4) {
        if (!ParseCoordinate(words[2], event.x) || !ParseCoordinate(words[3], event.y))
            return std::string("the position in ") + QuoteWords(words) +
                   " is not two whole numbers";
        event.kind = TInputEvent::TKind::MouseMove;
        return {};
    }
    if ((action != "down" && action != "up") || words.size() != 3)
        return std::string("expected TIME move X Y, TIME down BUTTON or TIME up BUTTON, not ") +
               QuoteWords(words);
    const std::string name = Lower(words[2]);
    for (const auto& [buttonName, index] : buttons) {
        if (name != buttonName) continue;
        event.kind = action == "down" ? TInputEvent::TKind::MouseDown : TInputEvent::TKind::MouseUp;
        event.code = index;
        return {};
    }
    return std::string("unknown button ") + Quote(words[2]) + " (left, right or middle)";
}

std::string ParseControlEvent(const std::vector<std::string_view>& words, TInputEvent& event) {
    // Exactly a time and an action are allowed, so any extra word fails.
    const std::string action = words.size() == 2 ? Lower(words[1]) : "";
    if (action == "reset")
        event.kind = TInputEvent::TKind::ColdReset;
    else if (action == "nmi")
        event.kind = TInputEvent::TKind::Nmi;
    else
        return std::string("expected TIME reset or TIME nmi, not ") + QuoteWords(words);
    return {};
}

// Key names that are not a letter, a digit, fN or padN.
struct TKeyName {
    const char* name;
    uint8_t virtualKey;
};
// clang-format off
constexpr TKeyName kKeyNames[] = {
    {"pad*", 0x6A}, {"pad+", 0x6B}, {"pad-", 0x6D}, {"pad.", 0x6E}, {"pad/", 0x6F},
    {"numlock", 0x90}, {"backspace", 0x08}, {"tab", 0x09}, {"enter", kVkEnter},
    {"esc", 0x1B}, {"escape", 0x1B}, {"space", 0x20},
    {"shift", kVkShift}, {"lshift", kVkShift}, {"rshift", kVkShift},
    {"ctrl", kVkCtrl}, {"lctrl", kVkCtrl}, {"rctrl", kVkCtrl},
    {"alt", kVkAlt}, {"lalt", kVkAlt}, {"ralt", kVkAlt}, {"capslock", 0x14},
    {"pageup", 0x21}, {"pagedown", 0x22}, {"end", 0x23}, {"home", 0x24},
    {"left", 0x25}, {"up", 0x26}, {"right", 0x27}, {"down", 0x28},
    {"insert", 0x2D}, {"delete", 0x2E}, {"apps", 0x5D},
    {"semicolon", 0xBA}, {"equals", 0xBB}, {"comma", 0xBC}, {"minus", 0xBD},
    {"period", 0xBE}, {"slash", 0xBF}, {"quote", 0xC0}, {"lbracket", 0xDB},
    {"backslash", 0xDC}, {"rbracket", 0xDD}, {"hash", 0xDE}, {"backquote", 0xDF},
};
// clang-format on

// The number after prefix in name, when name is prefix followed by 1 or 2 digits.
std::optional<int> NumberAfter(std::string_view name, std::string_view prefix) {
    // Example: NumberAfter("f12", "f") is 12, while "f", "f123" and "fx" give nullopt.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 2 ||
        name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    int number = 0;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

} // namespace

// ---- Times ---------------------------------------------------------------------------------

uint64_t SecondsToCycles(double seconds) {
    // The cast truncates, so a fraction of a cycle is dropped.
    return static_cast<uint64_t>(seconds * kCyclesPerSecond);
}

bool ParseSeconds(std::string_view text, double& seconds) {
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // The empty check matters: strtod on "" returns 0 with end at the terminator, which would
    // otherwise pass. NaN fails both comparisons.
    if (copy.empty() || *end != '\0' || !(value >= 0 && value <= kMaxInputSeconds)) return false;
    seconds = value;
    return true;
}

// ---- Typed text ----------------------------------------------------------------------------

std::optional<TTypedKey> FindTypedKey(char32_t character) {
    // Letters map to 0x41 onward, with Shift for capitals, and digits to 0x30 onward. For example,
    // 'c' gives 0x43 unshifted and 'C' the same key shifted.
    if (character >= U'a' && character <= U'z')
        return TTypedKey{static_cast<uint8_t>(0x41 + (character - U'a')), false};
    if (character >= U'A' && character <= U'Z')
        return TTypedKey{static_cast<uint8_t>(0x41 + (character - U'A')), true};
    if (character >= U'0' && character <= U'9')
        return TTypedKey{static_cast<uint8_t>(0x30 + (character - U'0')), false};
    // Every other character is looked up in the table.
    for (const TTypedCharacter& entry : kTypedCharacters)
        if (entry.character == character) return entry.key;
    return std::nullopt;
}

bool TypeText(std::string_view text, uint64_t startCycle, std::vector<TInputEvent>& events,
              std::string& error) {
    std::vector<TInputEvent> typed;
    uint64_t cycle = startCycle;
    // Each key change comes kKeyChangeCycles after the one before, starting at startCycle.
    auto change = [&](TInputEvent::TKind kind, uint8_t key) {
        TInputEvent event;
        event.cycle = cycle;
        event.kind = kind;
        event.code = key;
        typed.push_back(event);
        cycle += kKeyChangeCycles;
    };
    size_t pos = 0;
    // count numbers characters from 1 for messages; a backslash-n pair counts as one character.
    for (int count = 1; pos < text.size(); ++count) {
        const size_t start = pos;
        char32_t character = 0;
        // The two characters backslash and n type Enter, just as a real line break does.
        if (text.substr(pos, 2) == "\\n") {
            character = U'\n';
            pos += 2;
        } else if (!DecodeUtf8(text, pos, character)) {
            error = std::string("character ") + std::to_string(count) + " is not UTF-8";
            return false;
        }
        const std::optional<TTypedKey> key = FindTypedKey(character);
        if (!key) {
            error = std::string("character ") + std::to_string(count) + ", " +
                    DescribeCharacter(character, text.substr(start, pos - start)) +
                    ", has no key on a UK keyboard";
            return false;
        }
        // A shifted character is Shift down, key down, key up, Shift up. So "A" takes four key
        // changes and "a" takes two.
        if (key->shift) change(TInputEvent::TKind::KeyPress, kVkShift);
        change(TInputEvent::TKind::KeyPress, key->virtualKey);
        change(TInputEvent::TKind::KeyRelease, key->virtualKey);
        if (key->shift) change(TInputEvent::TKind::KeyRelease, kVkShift);
    }
    // Events are appended only when every character maps to a key.
    events.insert(events.end(), typed.begin(), typed.end());
    return true;
}

// ---- Scripts -------------------------------------------------------------------------------

std::optional<uint8_t> FindKeyName(std::string_view name) {
    const std::string lower = Lower(name);
    // Single letters and digits map as in typed text, f1 to f12 give 0x70 to 0x7B, and pad0 to
    // pad9 give 0x60 to 0x69. Other names come from kKeyNames, all case-insensitively.
    if (lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'z')
        return static_cast<uint8_t>(0x41 + (lower[0] - 'a'));
    if (lower.size() == 1 && lower[0] >= '0' && lower[0] <= '9')
        return static_cast<uint8_t>(0x30 + (lower[0] - '0'));
    if (std::optional<int> n = NumberAfter(lower, "f"); n && *n >= 1 && *n <= 12)
        return static_cast<uint8_t>(0x70 + *n - 1);
    if (std::optional<int> n = NumberAfter(lower, "pad"); n && *n <= 9)
        return static_cast<uint8_t>(0x60 + *n);
    for (const TKeyName& key : kKeyNames)
        if (lower == key.name) return key.virtualKey;
    return std::nullopt;
}

bool ParseKeyScript(std::string_view script, std::vector<TInputEvent>& events, std::string& error) {
    return ParseScript(script, ParseKeyEvent, events, error);
}

bool ParseMouseScript(std::string_view script, std::vector<TInputEvent>& events,
                      std::string& error) {
    return ParseScript(script, ParseMouseEvent, events, error);
}

bool ParseControlScript(std::string_view script, std::vector<TInputEvent>& events,
                        std::string& error) {
    return ParseScript(script, ParseControlEvent, events, error);
}

bool ReadScriptArgument(const std::string& argument, std::string& script, std::string& error) {
    // An argument starting with '@' names a file; anything else, even empty text, is the script
    // itself.
    if (argument.empty() || argument[0] != '@') {
        script = argument;
        return true;
    }
    const std::string path = argument.substr(1);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         std::fclose);
    if (!file) {
        error = std::string("cannot open ") + Quote(path) + ": " + std::strerror(errno);
        return false;
    }
    // Reads one byte more than the limit, so a file of exactly 1 MiB passes and a larger one fails
    // the size check without being read in full.
    std::string text(kMaxScriptBytes + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    if (std::ferror(file.get())) {
        error = std::string("cannot read ") + Quote(path) + ": " + std::strerror(errno);
        return false;
    }
    if (text.size() > kMaxScriptBytes) {
        error = Quote(path) + " is larger than 1 MiB";
        return false;
    }
    script = std::move(text);
    return true;
}

// ---- Delivery ------------------------------------------------------------------------------

void ApplyInputEvent(TInputTarget& target, const TInputEvent& event,
                     const TColdResetAction& coldReset) {
    // ColdReset runs the callback only when one is given. The other kinds go straight to the
    // target, key events with the modifiers that WorkOutModifiers stored.
    switch (event.kind) {
    case TInputEvent::TKind::ColdReset:
        if (coldReset) coldReset();
        break;
    case TInputEvent::TKind::Nmi: target.RequestNmi(); break;
    case TInputEvent::TKind::KeyPress: target.KeyPress(event.code, event.modifiers); break;
    case TInputEvent::TKind::KeyRelease: target.KeyRelease(event.code, event.modifiers); break;
    case TInputEvent::TKind::MouseMove: target.MouseMove(event.x, event.y, 0); break;
    case TInputEvent::TKind::MouseDown: target.MouseButtonDown(event.code); break;
    case TInputEvent::TKind::MouseUp: target.MouseButtonUp(event.code); break;
    }
}

// stable_sort keeps events at the same cycle in the order they were added. Modifiers are then
// worked out again over the whole list, because new events may fall between old ones.
void TInputSchedule::Add(const std::vector<TInputEvent>& added) {
    events.insert(events.end(), added.begin(), added.end());
    std::stable_sort(events.begin(), events.end(),
                     [](const TInputEvent& a, const TInputEvent& b) { return a.cycle < b.cycle; });
    WorkOutModifiers();
}

void TInputSchedule::WorkOutModifiers() {
    // Tracks held Shift, Ctrl and Alt in cycle order, giving each key event the set held after it.
    // Example: Shift press, A press, A release, Shift release puts Shift on the first three events
    // and nothing on the last. lshift and rshift share one code, so releasing either clears Shift.
    int32_t held = 0;
    for (TInputEvent& event : events) {
        const bool press = event.kind == TInputEvent::TKind::KeyPress;
        if (!press && event.kind != TInputEvent::TKind::KeyRelease) continue;
        const int32_t bit = event.code == kVkShift  ? kModifierShift
                            : event.code == kVkCtrl ? kModifierCtrl
                            : event.code == kVkAlt  ? kModifierAlt
                                                    : 0;
        held = press ? held | bit : held & ~bit;
        event.modifiers = held;
    }
}

int32_t TInputSchedule::SliceCycles(uint64_t now, int32_t slice) const {
    // With no events left, or one already due, the full slice runs; otherwise the slice ends at
    // the next event. Example: now 1000, next event at 1300 and slice 500 give 300.
    if (next >= events.size() || events[next].cycle <= now) return slice;
    return static_cast<int32_t>(std::min<uint64_t>(events[next].cycle - now, slice));
}

void TInputSchedule::DeliverDue(uint64_t now, TInputTarget& target,
                                const TColdResetAction& coldReset) {
    // Delivers every due event in order and advances next, so no event is delivered twice.
    while (next < events.size() && events[next].cycle <= now)
        ApplyInputEvent(target, events[next++], coldReset);
}

void TInputSchedule::SkipDue(uint64_t now) {
    // Moves next past the due events without applying them.
    while (next < events.size() && events[next].cycle <= now)
        ++next;
}
