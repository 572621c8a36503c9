/*
 * Implements the diagnostics sink. Each message goes to the unbuffered log file when its category
 * is ticked or "log all" is on, and into a bounded deque of rows only when its category is ticked.
 * Rows are rendered as label, TAB, text, CR LF both for the clipboard text and for the exported
 * file.
 */
#include "board/Diagnostics.h"

#include <cerrno>
#include <cstring>

// Indexed by the category's value, so both tables must keep the enum's order.
const char* const kDiagCaptions[kDiagCategoryCount] = {
    "CPU",   "PIC/EEPROM", "Timer",      "Audio",  "VELK Misc", "Palette",
    "Video", "KB/Mouse",   "Maths Unit", "SD/MMC", "RS232",     "Unused",
};
const char* const kDiagTypeLabels[kDiagCategoryCount] = {
    "CPU",   "PIC",      "TIMER", "AUDIO",  "VELK Misc", "PALETTE",
    "VIDEO", "KB/MOUSE", "MATHS", "SD/MMC", "RS232",     "UNUSED",
};

namespace {

void AppendLine(std::string& out, DiagCategory category, const std::string& text) {
    out += kDiagTypeLabels[category];
    out += '\t';
    out += text;
    out += "\r\n";
}

} // namespace

TDiagMonitor::~TDiagMonitor() {
    if (logFile) std::fclose(logFile);
    // Clears the global sink if it still points here, so nothing logs into a destroyed monitor.
    if (DiagMonitor == this) DiagMonitor = nullptr;
}

bool TDiagMonitor::OpenLogFile(const std::filesystem::path& path, std::string& error) {
    if (logFile) std::fclose(logFile);
    logFile = std::fopen(path.c_str(), "wb");
    if (!logFile) {
        error = "Cannot create file \"" + path.string() + "\". " + std::strerror(errno);
        return false;
    }
    // Unbuffered, so each message's fwrite reaches the file at once.
    std::setvbuf(logFile, nullptr, _IONBF, 0);
    return true;
}

void TDiagMonitor::AddMessage(DiagCategory category, const std::string& text) {
    // The unsigned cast turns a negative category into an out-of-range one too.
    if (static_cast<uint32_t>(category) >= kDiagCategoryCount) return;
    if (logFile && (logAll || enabled[category])) {
        std::string line;
        AppendLine(line, category, text);
        std::fwrite(line.data(), 1, line.size(), logFile);
    }
    if (enabled[category]) {
        // The oldest row makes way, e.g. the 32769th message leaves 32768 rows with rowsAdded
        // 32769 and rowsDropped 1.
        if (rows.size() >= kMaxRows) {
            rows.pop_front();
            ++rowsDropped;
        }
        rows.push_back({category, text});
        ++rowsAdded;
    }
}

void TDiagMonitor::SetCategoryEnabled(DiagCategory category, bool on) {
    if (static_cast<uint32_t>(category) < kDiagCategoryCount) enabled[category] = on;
}

bool TDiagMonitor::CategoryEnabled(DiagCategory category) const {
    return static_cast<uint32_t>(category) < kDiagCategoryCount && enabled[category];
}

std::string TDiagMonitor::ExportText() const {
    std::string text = CopyAllText();
    text += '\0';
    return text;
}

std::string TDiagMonitor::CopyAllText() const {
    std::string text;
    for (const TDiagRow& row : rows)
        AppendLine(text, row.category, row.text);
    return text;
}

bool TDiagMonitor::ExportToFile(const std::filesystem::path& path, std::string& error) const {
    std::string text = ExportText();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // A failed fopen short-circuits, so ok stays false without writing.
    bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file && std::fclose(file) != 0) ok = false;
    // errno comes from whichever of fopen, fwrite or fclose failed last.
    if (!ok) error = "Cannot write file \"" + path.string() + "\". " + std::strerror(errno);
    return ok;
}
