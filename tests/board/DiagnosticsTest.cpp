// Tests of the diagnostics monitor: which messages become rows and log file lines, the row
// limit, Clear, the export text and its file, and the log file itself.
#include "board/Diagnostics.h"
#include "tests/board/FakeHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A monitor logging to "vurarad.log" in its own folder.
class DiagTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(monitor.OpenLogFile(dir.path / "vurarad.log", error)) << error;
    }
    std::string Log() const { return dir.Read("vurarad.log"); }
    std::vector<std::string> RowTexts() const {
        std::vector<std::string> texts;
        for (const TDiagRow& row : monitor.Rows())
            texts.push_back(row.text);
        return texts;
    }

    TTempDir dir;
    TDiagMonitor monitor;
};

TEST_F(DiagTest, NothingEnabledLogsNothing) {
    for (int c = 0; c < kDiagCategoryCount; ++c) {
        EXPECT_FALSE(monitor.IsCategoryEnabled(static_cast<DiagCategory>(c))) << c;
        monitor.AddMessage(static_cast<DiagCategory>(c), "message");
    }
    EXPECT_TRUE(monitor.Rows().empty());
    EXPECT_EQ(Log(), "");
}

struct CategoryCase {
    DiagCategory category;
    const char* caption;
    const char* label;
};
void PrintTo(const CategoryCase& c, std::ostream* os) {
    *os << c.label;
}

class DiagCategoryTest : public DiagTest, public ::testing::WithParamInterface<CategoryCase> {};

// A ticked category gives a row and a log line "label TAB text CR LF"; the other categories stay
// quiet. Unticking it stops both.
TEST_P(DiagCategoryTest, EnabledCategoryGivesRowAndLogLine) {
    const CategoryCase& c = GetParam();
    EXPECT_STREQ(kDiagCaptions[c.category], c.caption);
    monitor.SetCategoryEnabled(c.category, true);
    for (int other = 0; other < kDiagCategoryCount; ++other) {
        const auto category = static_cast<DiagCategory>(other);
        EXPECT_EQ(monitor.IsCategoryEnabled(category), category == c.category) << other;
        if (category != c.category) monitor.AddMessage(category, "other");
    }
    monitor.AddMessage(c.category, "Read from Port 0x28 @ 0x1234");
    ASSERT_EQ(monitor.Rows().size(), 1u);
    EXPECT_EQ(monitor.Rows()[0].category, c.category);
    EXPECT_EQ(monitor.Rows()[0].text, "Read from Port 0x28 @ 0x1234");
    const std::string line = std::string(c.label) + "\tRead from Port 0x28 @ 0x1234\r\n";
    EXPECT_EQ(Log(), line);

    monitor.SetCategoryEnabled(c.category, false);
    EXPECT_FALSE(monitor.IsCategoryEnabled(c.category));
    monitor.AddMessage(c.category, "after");
    EXPECT_EQ(monitor.Rows().size(), 1u);
    EXPECT_EQ(Log(), line);
}

INSTANTIATE_TEST_SUITE_P(Diag, DiagCategoryTest,
                         ::testing::Values(CategoryCase{DiagCPU, "CPU", "CPU"},
                                           CategoryCase{DiagPIC, "PIC/EEPROM", "PIC"},
                                           CategoryCase{DiagTimer, "Timer", "TIMER"},
                                           CategoryCase{DiagAudio, "Audio", "AUDIO"},
                                           CategoryCase{DiagMisc, "VELK Misc", "VELK Misc"},
                                           CategoryCase{DiagPalette, "Palette", "PALETTE"},
                                           CategoryCase{DiagVideo, "Video", "VIDEO"},
                                           CategoryCase{DiagKBMouse, "KB/Mouse", "KB/MOUSE"},
                                           CategoryCase{DiagMaths, "Maths Unit", "MATHS"},
                                           CategoryCase{DiagSD, "SD/MMC", "SD/MMC"},
                                           CategoryCase{DiagRS232, "RS232", "RS232"},
                                           CategoryCase{DiagUnused, "Unused", "UNUSED"}),
                         [](const auto& info) { return std::to_string(info.param.category); });

// "Log all" sends every message to the file and none to the list, unless its category is ticked
// too; a ticked category's message is still written once.
TEST_F(DiagTest, LogAllFillsTheFileOnly) {
    monitor.SetLogAll(true);
    for (int c = 0; c < kDiagCategoryCount; ++c)
        EXPECT_TRUE(monitor.IsCategoryEnabled(static_cast<DiagCategory>(c))) << c;
    monitor.AddMessage(DiagTimer, "tick");
    monitor.AddMessage(DiagSD, "block");
    EXPECT_TRUE(monitor.Rows().empty());
    monitor.SetCategoryEnabled(DiagSD, true);
    monitor.AddMessage(DiagSD, "again");
    EXPECT_EQ(RowTexts(), std::vector<std::string>{"again"});
    EXPECT_EQ(Log(), "TIMER\ttick\r\nSD/MMC\tblock\r\nSD/MMC\tagain\r\n");
}

// The list keeps the newest 32768 rows; the log file has no limit.
TEST_F(DiagTest, FullListDropsTheOldestRow) {
    monitor.SetCategoryEnabled(DiagMaths, true);
    for (int i = 0; i <= 32768; ++i)
        monitor.AddMessage(DiagMaths, std::to_string(i));
    ASSERT_EQ(monitor.Rows().size(), 32768u);
    EXPECT_EQ(monitor.Rows().front().text, "1");
    EXPECT_EQ(monitor.Rows().back().text, "32768");
    EXPECT_EQ(monitor.RowsAdded(), 32769u);
    EXPECT_EQ(monitor.RowsDropped(), 1u);
    const std::string log = Log();
    EXPECT_EQ(log.rfind("MATHS\t0\r\nMATHS\t1\r\n", 0), 0u);
    const std::string last = "\nMATHS\t32768\r\n";
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

TEST_F(DiagTest, ClearEmptiesTheListNotTheFile) {
    monitor.SetCategoryEnabled(DiagVideo, true);
    monitor.AddMessage(DiagVideo, "a");
    monitor.AddMessage(DiagVideo, "b");
    monitor.Clear();
    EXPECT_TRUE(monitor.Rows().empty());
    monitor.AddMessage(DiagVideo, "c");
    EXPECT_EQ(RowTexts(), std::vector<std::string>{"c"});
    EXPECT_EQ(Log(), "VIDEO\ta\r\nVIDEO\tb\r\nVIDEO\tc\r\n");
}

TEST_F(DiagTest, ExportOfAnEmptyListIsOneZeroByte) {
    EXPECT_EQ(monitor.ExportText(), std::string(1, '\0'));
    EXPECT_EQ(monitor.CopyAllText(), "");
    std::string error;
    ASSERT_TRUE(monitor.ExportToFile(dir.path / "empty.txt", error)) << error;
    EXPECT_EQ(dir.Read("empty.txt"), std::string(1, '\0'));
}

// Rows as "label TAB text CR LF"; the export ends with one zero byte, the copy stops before it.
TEST_F(DiagTest, ExportListsEveryRow) {
    monitor.SetCategoryEnabled(DiagMisc, true);
    monitor.SetCategoryEnabled(DiagRS232, true);
    monitor.AddMessage(DiagMisc, "sys_mem_select Write 0x05 @ 0x0102");
    monitor.AddMessage(DiagRS232, "byte");
    const std::string copy = "VELK Misc\tsys_mem_select Write 0x05 @ 0x0102\r\nRS232\tbyte\r\n";
    EXPECT_EQ(monitor.CopyAllText(), copy);
    EXPECT_EQ(monitor.ExportText(), copy + std::string(1, '\0'));
    std::string error;
    ASSERT_TRUE(monitor.ExportToFile(dir.path / "export.txt", error)) << error;
    EXPECT_EQ(dir.Read("export.txt"), copy + std::string(1, '\0'));
}

TEST_F(DiagTest, ExportToMissingFolderFails) {
    std::string error;
    EXPECT_FALSE(monitor.ExportToFile(dir.path / "missing" / "export.txt", error));
    EXPECT_FALSE(error.empty());
}

// Categories outside 0..11 are neither stored, enabled nor logged.
TEST_F(DiagTest, OutOfRangeCategoryIsIgnored) {
    for (int value : {-1, kDiagCategoryCount, 1000}) {
        const auto category = static_cast<DiagCategory>(value);
        monitor.SetCategoryEnabled(category, true);
        EXPECT_FALSE(monitor.CategoryEnabled(category)) << value;
        EXPECT_FALSE(monitor.IsCategoryEnabled(category)) << value;
        monitor.AddMessage(category, "stray");
    }
    monitor.SetLogAll(true);
    monitor.AddMessage(static_cast<DiagCategory>(kDiagCategoryCount), "stray");
    EXPECT_TRUE(monitor.Rows().empty());
    EXPECT_EQ(Log(), "");
}

// Opening the log file empties it; a file that cannot be created is an error.
TEST_F(DiagTest, OpenLogFileCreatesAnEmptyFile) {
    monitor.SetCategoryEnabled(DiagCPU, true);
    monitor.AddMessage(DiagCPU, "old");
    ASSERT_NE(Log(), "");
    std::string error;
    ASSERT_TRUE(monitor.OpenLogFile(dir.path / "vurarad.log", error)) << error;
    EXPECT_EQ(Log(), "");
    monitor.AddMessage(DiagCPU, "new");
    EXPECT_EQ(Log(), "CPU\tnew\r\n");
}

TEST(DiagMonitorTest, OpenLogFileInMissingFolderFails) {
    TTempDir dir;
    TDiagMonitor monitor;
    std::string error;
    EXPECT_FALSE(monitor.OpenLogFile(dir.path / "missing" / "vurarad.log", error));
    EXPECT_FALSE(error.empty());
}

// Without a log file the list still works.
TEST(DiagMonitorTest, RowsWithoutALogFile) {
    TDiagMonitor monitor;
    monitor.SetCategoryEnabled(DiagKBMouse, true);
    monitor.AddMessage(DiagKBMouse, "Key Press 0x0041, 0x001e");
    ASSERT_EQ(monitor.Rows().size(), 1u);
    EXPECT_EQ(monitor.CopyAllText(), "KB/MOUSE\tKey Press 0x0041, 0x001e\r\n");
}

// DiagLog formats and adds only while the global monitor exists and the category is enabled.
TEST(DiagMonitorTest, DiagLogFollowsTheGlobalMonitor) {
    DiagLog(DiagTimer, "lost %d", 1);
    EXPECT_FALSE(DiagEnabled(DiagTimer));
    TScopedMonitor scoped;
    DiagLog(DiagTimer, "lost %d", 2);
    EXPECT_FALSE(DiagEnabled(DiagTimer));
    scoped.monitor.SetCategoryEnabled(DiagTimer, true);
    EXPECT_TRUE(DiagEnabled(DiagTimer));
    DiagLog(DiagTimer, "Timer seed 0x%2.2X", 0xAB);
    ASSERT_EQ(scoped.monitor.Rows().size(), 1u);
    EXPECT_EQ(scoped.monitor.Rows()[0].text, "Timer seed 0xAB");
}

} // namespace
