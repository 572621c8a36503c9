// Scripted keyboard, mouse and control input for velk-headless.
//
// Typed text, key scripts and mouse scripts become key and mouse events at emulated times,
// counted in CPU cycles of the board's run. Typed text presses and releases the keys of a UK
// keyboard through the host key translation table, one key change every 20 ms. Scripts are
// events separated by line breaks or ';', each "TIME ACTION ARGUMENTS" with TIME in emulated
// seconds. TInputSchedule keeps the events of a run in time order: the run loop asks it how far
// the next slice may go so that a slice ends at the next event, and hands it the board after
// each slice to deliver what has come due.
#pragma once

#include "board/Velkboard.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Emulated time: the board runs kSliceCycles in every 15 ms.
constexpr double kCyclesPerSecond = TVELKBoard::kSliceCycles * 1000.0 / 15;
// Typed text changes one key every 20 ms of emulated time (rounded down to whole cycles).
constexpr uint64_t kKeyChangeCycles = uint64_t{TVELKBoard::kSliceCycles} * 20 / 15;
// The longest time a script or option may name, in seconds (about 31 years).
constexpr double kMaxInputSeconds = 1e9;

// The host's modifier set as the key entries log it.
constexpr int32_t kModifierShift = 0x01, kModifierAlt = 0x02, kModifierCtrl = 0x04;

struct TInputEvent {
    enum class TKind : uint8_t {
        KeyPress,
        KeyRelease,
        MouseMove,
        MouseDown,
        MouseUp,
        ColdReset, // the window's "Reset (Cold Boot)"
        Nmi,       // the window's "NMI (Warm Boot)"
    };

    uint64_t cycle = 0; // due when the board's cycle count reaches it
    TKind kind = TKind::KeyPress;
    uint8_t code = 0;      // virtual-key code, or mouse button index (0 left, 3 right, 6 middle)
    int32_t modifiers = 0; // key events: Shift, Alt and Ctrl held once the change is made
    int32_t x = 0, y = 0;  // MouseMove: the pointer's screen position

    bool operator==(const TInputEvent&) const = default;
};

// Whole cycles in a number of seconds, rounded down.
uint64_t SecondsToCycles(double seconds);
// The whole text as a number of seconds from 0 to kMaxInputSeconds.
bool ParseSeconds(std::string_view text, double& seconds);

// The key that types a character on a UK keyboard, and whether Shift is held for it.
struct TTypedKey {
    uint8_t virtualKey;
    bool shift;
};
std::optional<TTypedKey> FindTypedKey(char32_t character);

// Appends the key changes that type UTF-8 text, the first at startCycle and each next one
// kKeyChangeCycles later. A line break, or the two characters backslash and n, is Enter. False,
// with the reason in error, when the text holds a character that no key types; nothing is
// appended then.
bool TypeText(std::string_view text, uint64_t startCycle, std::vector<TInputEvent>& events,
              std::string& error);

// The virtual-key code of a key name (letter case ignored), as the key script names keys.
std::optional<uint8_t> FindKeyName(std::string_view name);

// Parse a key script ("TIME press NAME", "TIME release NAME") or a mouse script
// ("TIME move X Y", "TIME down BUTTON", "TIME up BUTTON") and append its events in script order.
// False, with the line and the reason in error, at the first event that is wrong; nothing is
// appended then.
bool ParseKeyScript(std::string_view script, std::vector<TInputEvent>& events, std::string& error);
bool ParseMouseScript(std::string_view script, std::vector<TInputEvent>& events,
                      std::string& error);
// A control script: "TIME reset" (a cold reset, reading "config.txt" again) and "TIME nmi".
bool ParseControlScript(std::string_view script, std::vector<TInputEvent>& events,
                        std::string& error);

// The script an option names: "@PATH" is the contents of the file PATH, anything else is the
// script itself. False, with the reason in error, when the file cannot be read.
bool ReadScriptArgument(const std::string& argument, std::string& script, std::string& error);

// What a cold reset event does: the program around the board reads its configuration again.
using TColdResetAction = std::function<void()>;

// Makes one event happen on the board; a cold reset calls coldReset (and is lost without one).
void ApplyInputEvent(TInputTarget& target, const TInputEvent& event,
                     const TColdResetAction& coldReset = {});

// The events of one run in time order, handed to the board as emulated time passes them.
class TInputSchedule {
public:
    // Merges events into the schedule; events due at the same cycle keep the order in which they
    // were added. Each key event's modifier set is worked out from the Shift, Ctrl and Alt keys
    // held in the merged schedule.
    void Add(const std::vector<TInputEvent>& added);

    // How many cycles a slice starting at cycle now may run so that it ends at the next event:
    // slice, or less when the next event is due sooner.
    int32_t SliceCycles(uint64_t now, int32_t slice) const;
    // Hands every event due at cycle now or earlier to the board, in time order.
    void DeliverDue(uint64_t now, TInputTarget& target, const TColdResetAction& coldReset = {});
    // Counts every event due at cycle now or earlier as delivered without delivering it: a run
    // that goes on from a save state has had them.
    void SkipDue(uint64_t now);

    const std::vector<TInputEvent>& Events() const { return events; }
    size_t Delivered() const { return next; }

private:
    void WorkOutModifiers();

    std::vector<TInputEvent> events;
    size_t next = 0;
};
