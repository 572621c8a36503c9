// The Device Diagnostics Monitor's logic: the one sink for the diagnostic messages of the board
// and every device.
//
// Each message belongs to one of twelve categories. Messages of ticked categories are kept as
// rows (at most 32768, oldest dropped first) and appended to the log file "vurarad.log"; with
// "log all" ticked, every message goes to the file. Producers first ask IsCategoryEnabled, and
// only then format the text: DiagLog() does both, so nothing is formatted while nothing is
// logged. The window shows the rows; the headless runner and the tests use this object alone.
// Main thread only.
#pragma once

#include "base/DiagLog.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>

// The check box caption and the type label of each category.
extern const char* const kDiagCaptions[kDiagCategoryCount];
extern const char* const kDiagTypeLabels[kDiagCategoryCount];

struct TDiagRow {
    DiagCategory category;
    std::string text;
};

class TDiagMonitor final : public TDiagSink {
public:
    static constexpr size_t kMaxRows = 32768;

    TDiagMonitor() = default;
    ~TDiagMonitor() override;
    TDiagMonitor(const TDiagMonitor&) = delete;
    TDiagMonitor& operator=(const TDiagMonitor&) = delete;

    // Creates (empties) the log file. False, with the reason in error, when it cannot.
    bool OpenLogFile(const std::filesystem::path& path, std::string& error);

    bool IsCategoryEnabled(DiagCategory category) const override {
        return logAll ||
               (static_cast<uint32_t>(category) < kDiagCategoryCount && enabled[category]);
    }
    void AddMessage(DiagCategory category, const std::string& text) override;

    void SetCategoryEnabled(DiagCategory category, bool on);
    bool CategoryEnabled(DiagCategory category) const;
    void SetLogAll(bool on) { logAll = on; }
    bool LogAll() const { return logAll; }

    const std::deque<TDiagRow>& Rows() const { return rows; }
    void Clear() { rows.clear(); }
    // Counts every row ever added and every row dropped, for views that follow the list.
    uint64_t RowsAdded() const { return rowsAdded; }
    uint64_t RowsDropped() const { return rowsDropped; }

    // Each row as label, TAB, text, CR LF, then one zero byte.
    std::string ExportText() const;
    // The export text up to its zero byte, as the clipboard receives it.
    std::string CopyAllText() const;
    // Writes the whole export text to a file. False, with the reason in error, when it cannot.
    bool ExportToFile(const std::filesystem::path& path, std::string& error) const;

private:
    bool enabled[kDiagCategoryCount] = {};
    bool logAll = false;
    std::FILE* logFile = nullptr;
    std::deque<TDiagRow> rows;
    uint64_t rowsAdded = 0;
    uint64_t rowsDropped = 0;
};
