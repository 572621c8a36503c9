/*
 * Turns the monitor's text screen, as held in the "main.ram" dump, into trimmed rows, and picks
 * out what a command printed below its echoed prompt line. It also builds velk-headless options
 * that type text with enough --seconds for the monitor to answer, and key scripts with their own
 * timing. A test calls TypedRun, runs the rig, then passes MonitorRows to CommandOutput.
 */
#include "tests/firmware/MonitorScreen.h"

#include <cstdio>

namespace {

constexpr double kKeyStep = 0.02;   // seconds between two key changes
constexpr double kAnswerTime = 0.3; // seconds for the monitor to answer the last line
const std::string kPrompt = "> ";
// Characters typed with Shift on a UK keyboard, besides the capital letters.
const std::string kShifted = "!\"$%^&*()_+{}:@~<>?|";

bool IsPromptRow(const std::string& row) {
    // Trailing spaces are trimmed from rows, so a bare prompt "> " appears as ">".
    return row == ">" || row.rfind(kPrompt, 0) == 0;
}

} // namespace

std::vector<std::string> MonitorRows(const TFirmwareRig& rig) {
    const std::string text = rig.Ram(kMonitorTextBuffer, kMonitorTextRows * kMonitorTextColumns);
    std::vector<std::string> rows;
    // A dump that ends partway through a row drops that partial row.
    for (size_t at = 0; at + kMonitorTextColumns <= text.size(); at += kMonitorTextColumns) {
        std::string row = text.substr(at, kMonitorTextColumns);
        // For an all-space row, find_last_not_of gives npos; npos + 1 wraps to 0, so the whole row
        // is erased and it becomes empty.
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    return rows;
}

std::string ScreenText(const std::vector<std::string>& rows) {
    std::string text = "screen:\n";
    for (const std::string& row : rows)
        text += "|" + row + "\n";
    return text;
}

std::vector<std::string> CommandOutput(const std::vector<std::string>& rows,
                                       const std::string& command) {
    size_t echo = rows.size();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == kPrompt + command) echo = i;
    std::vector<std::string> output;
    for (size_t i = echo + 1; i < rows.size() && !IsPromptRow(rows[i]); ++i)
        output.push_back(rows[i]);
    while (!output.empty() && output.back().empty()) // below a command that still runs
        output.pop_back();
    return output;
}

std::vector<std::string> TypedRun(const std::string& text, const std::vector<std::string>& extra) {
    // Two key changes a character, four with Shift.
    int changes = 0;
    for (char c : text)
        changes += (c >= 'A' && c <= 'Z') || kShifted.find(c) != std::string::npos ? 4 : 2;
    // "sd\n" has three unshifted characters, so six changes give kMonitorTypeDelay + 0.12 + 0.3
    // seconds; each capital letter or shifted character adds 0.08 instead of 0.04.
    const double seconds = kMonitorTypeDelay + changes * kKeyStep + kAnswerTime;
    std::vector<std::string> args = {"--type",       text,
                                     "--type-delay", std::to_string(kMonitorTypeDelay),
                                     "--seconds",    std::to_string(seconds)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::string KeySteps(const std::vector<std::string>& steps, double start) {
    std::string script;
    double time = start;
    // Each event moves the clock on by kKeyStep, so a press and its release are 0.02 s apart; for
    // example, KeySteps({"escape"}, 0.6) gives "0.600 press escape" and "0.620 release escape".
    auto event = [&](const char* action, const std::string& key) {
        char at[32];
        std::snprintf(at, sizeof at, "%.3f", time);
        script += std::string(at) + " " + action + " " + key + "\n";
        time += kKeyStep;
    };
    for (const std::string& step : steps) {
        // A step "+x" only presses x and "-x" only releases it; a lone "+" or "-" is taken as a
        // key name and is pressed and released.
        if (step.size() > 1 && step[0] == '+') {
            event("press", step.substr(1));
        } else if (step.size() > 1 && step[0] == '-') {
            event("release", step.substr(1));
        } else {
            event("press", step);
            event("release", step);
        }
    }
    return script;
}

double KeyStepsSeconds(const std::vector<std::string>& steps) {
    double seconds = 0;
    for (const std::string& step : steps)
        seconds += (step.size() > 1 && (step[0] == '+' || step[0] == '-') ? 1 : 2) * kKeyStep;
    return seconds;
}
