// Tests of the Device Diagnostics Monitor window on the offscreen platform: the category and
// log-all boxes, the list as the window shows it (with its row limit), Clear, Copy All, Export
// All... through its save dialog, and Close.
#include "tests/board/FakeHost.h"
#include "ui/Formdiag.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text of message number n; for example Message(10) is "m10".
std::string Message(int number) {
    std::string text = "m";
    return text.append(std::to_string(number));
}

// The messages of a list and the text they export as.
struct TExportCase {
    const char* name;
    // Added in order, each after its category's box has been checked.
    std::vector<std::pair<DiagCategory, const char*>> messages;
    std::string text; // without the zero byte
};

// Each exported row is the category caption, a tab, the message and CRLF; the empty list gives no
// text.
const TExportCase kExportCases[] = {
    {"empty list", {}, ""},
    {"two rows",
     {{DiagMisc, "Write SysMemSelect 0x12"}, {DiagRS232, "byte"}},
     "VELK Misc\tWrite SysMemSelect 0x12\r\nRS232\tbyte\r\n"},
};

// Checks the model's signals against its row counts, as a view relies on them; the checker's
// complaints are collected instead of printed.
class TModelChecker {
public:
    // previous is declared before tester, so Collect is installed before the tester runs its first
    // checks.
    explicit TModelChecker(QAbstractItemModel* model)
        : previous(qInstallMessageHandler(Collect)),
          tester(model, QAbstractItemModelTester::FailureReportingMode::Warning) {}
    // Restores the earlier handler; the collected failures stay in the static list.
    ~TModelChecker() { qInstallMessageHandler(previous); }
    // A function-local static, so failures gathered by any checker remain until the process ends.
    static std::vector<std::string>& Failures() {
        static std::vector<std::string> failures;
        return failures;
    }

private:
    // Keeps only messages containing FAIL; all others are dropped, not passed on to the previous
    // handler.
    static void Collect(QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains("FAIL")) Failures().push_back(text.toStdString());
    }
    QtMessageHandler previous;
    QAbstractItemModelTester tester;
};

class DiagFormTest : public ::testing::Test {
protected:
    // The form put its monitor in the global DiagMonitor; clearing it here, before the form member
    // is destroyed, leaves no pointer to a destroyed monitor.
    ~DiagFormTest() override { DiagMonitor = nullptr; }

    template <class T> T* Child(const QString& name) const {
        T* child = form.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name.toStdString();
        return child;
    }
    // Boxes are named ChkType followed by the category number, for example ChkType3.
    QCheckBox* TypeBox(int category) const {
        return Child<QCheckBox>(QString("ChkType%1").arg(category));
    }
    QAbstractItemModel* List() const { return Child<QTableView>("MessageList")->model(); }
    std::string Cell(int row, int column) const {
        return List()->index(row, column).data().toString().toStdString();
    }
    void Click(const char* button) { Child<QPushButton>(button)->click(); }
    // A list of just the case's messages.
    void Fill(const TExportCase& c) {
        // Clearing first leaves only the case's messages; each category box is checked before its
        // message is added, so that category is enabled.
        Click("BtnClear");
        for (const auto& [category, text] : c.messages) {
            TypeBox(category)->setChecked(true);
            form.Monitor().AddMessage(category, text);
        }
    }
    // Adds count messages numbered from first: first 10 and count 2 give m10 and m11.
    void AddMessages(DiagCategory category, int first, int count) {
        for (int i = first; i < first + count; ++i)
            form.Monitor().AddMessage(category, Message(i));
    }

    TDiagForm form;
};

TEST_F(DiagFormTest, CategoryBoxesSwitchTheirCategories) {
    const char* captions[] = {"CPU",   "PIC/EEPROM", "Timer",      "Audio",  "VELK Misc", "Palette",
                              "Video", "KB/Mouse",   "Maths Unit", "SD/MMC", "RS232",     "Unused"};
    EXPECT_EQ(form.windowTitle().toStdString(), "Device Diagnostics Monitor");
    EXPECT_EQ(DiagMonitor, &form.Monitor());
    form.show();
    for (int c = 0; c < kDiagCategoryCount; ++c) {
        SCOPED_TRACE(captions[c]);
        QCheckBox* box = TypeBox(c);
        EXPECT_EQ(box->text().toStdString(), captions[c]);
        EXPECT_FALSE(box->isChecked());
        // three rows of four
        EXPECT_EQ(box->y(), TypeBox(c - c % 4)->y());
        if (c % 4) {
            EXPECT_GT(box->x(), TypeBox(c - 1)->x());
        }
        if (c >= 4) {
            EXPECT_GT(box->y(), TypeBox(c - 4)->y());
        }

        // One click enables exactly this category; the second disables it again, so the next pass
        // starts with all categories off.
        box->click();
        for (int other = 0; other < kDiagCategoryCount; ++other)
            EXPECT_EQ(form.Monitor().IsCategoryEnabled(DiagCategory(other)), other == c) << other;
        box->click();
        EXPECT_FALSE(form.Monitor().IsCategoryEnabled(DiagCategory(c)));
    }
    QCheckBox* logAll = Child<QCheckBox>("ChkLogAll");
    EXPECT_EQ(logAll->text().toStdString(),
              "Log ALL Messages to Log File (CAUTION! Large file produced, VERY SLOW)");
    // Log all enables every category, shown here by SD, and unchecking it disables them again.
    logAll->click();
    EXPECT_TRUE(form.Monitor().LogAll());
    EXPECT_TRUE(form.Monitor().IsCategoryEnabled(DiagSD));
    logAll->click();
    EXPECT_FALSE(form.Monitor().IsCategoryEnabled(DiagSD));
}

TEST_F(DiagFormTest, ListShowsTheNewestRowsUpToTheLimit) {
    const struct {
        const char* name;
        std::vector<int> batches; // messages added between two refreshes of the list
    } cases[] = {
        {"one batch over the limit", {32769}},          {"filled up, then one more", {5, 32763, 1}},
        {"dropped more than were shown", {100, 40000}}, {"a few", {3, 4}},
        {"across the limit", {32000, 1000, 10}},
    };
    // Watches the model through every case: rows dropped from the front while new ones arrive must
    // be signalled in step with the row counts.
    TModelChecker checker(List());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared and with Video alone enabled, each case starts from an empty list.
        Click("BtnClear");
        TypeBox(DiagVideo)->setChecked(true);
        int total = 0;
        for (int count : c.batches) {
            AddMessages(DiagVideo, total, count);
            total += count;
            form.SyncList();
        }
        // The list keeps at most 32768 rows, the newest: batches 5, 32763 and 1 total 32769, so
        // row 0 holds m1 and the last row m32768.
        int shown = std::min(total, 32768);
        ASSERT_EQ(List()->rowCount(), shown);
        EXPECT_EQ(Cell(0, 0), "VIDEO");
        EXPECT_EQ(Cell(0, 1), Message(total - shown));
        EXPECT_EQ(Cell(shown - 1, 1), Message(total - 1));
        EXPECT_EQ(TModelChecker::Failures(), std::vector<std::string>());
        EXPECT_EQ(List()->headerData(0, Qt::Horizontal).toString().toStdString(), "Type");
        EXPECT_EQ(List()->headerData(1, Qt::Horizontal).toString().toStdString(),
                  "Diagnostic Message");
    }
}

TEST_F(DiagFormTest, ClearEmptiesTheListAndCloseHides) {
    TypeBox(DiagTimer)->setChecked(true);
    AddMessages(DiagTimer, 0, 10);
    form.show();
    // Showing the form fills the list without a SyncList call; the two later messages need
    // SyncList to appear.
    EXPECT_EQ(List()->rowCount(), 10);
    Click("BtnClear");
    EXPECT_EQ(List()->rowCount(), 0);
    AddMessages(DiagTimer, 10, 2);
    form.SyncList();
    EXPECT_EQ(List()->rowCount(), 2);
    // Clear dropped the earlier rows, so the first row now is m10.
    EXPECT_EQ(Cell(0, 1), "m10");
    Click("BtnClose");
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.Monitor().IsCategoryEnabled(DiagTimer)); // logging goes on
}

TEST_F(DiagFormTest, CopyAllPutsTheRowsOnTheClipboard) {
    for (const TExportCase& c : kExportCases) {
        SCOPED_TRACE(c.name);
        Fill(c);
        // Other text is put on the clipboard first, so the empty case proves Copy All replaced it
        // with empty text.
        QApplication::clipboard()->setText("before");
        Click("BtnCopyAll");
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.text);
    }
}

// What the save dialog looked like when it was answered.
struct TSaveDialogSeen {
    bool shown = false;
    std::string title;
    QStringList filters;
    std::string suffix;
    bool saving = false;
    bool confirmsOverwrite = false;
};

// Answers the next save dialog with `path`.
void AnswerSaveDialog(const QString& path, TSaveDialogSeen& seen) {
    // Captures path by value, as the timer fires after this function has returned, inside the
    // modal loop that the export click starts.
    QTimer::singleShot(0, [path, &seen] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            if (modal) modal->close(); // not the save dialog: fail instead of waiting
            return;
        }
        // Records the dialog before answering it, so its title, filters, suffix and modes can be
        // checked after the click returns.
        seen = {true,
                dialog->windowTitle().toStdString(),
                dialog->nameFilters(),
                dialog->defaultSuffix().toStdString(),
                dialog->acceptMode() == QFileDialog::AcceptSave,
                !dialog->testOption(QFileDialog::DontConfirmOverwrite)};
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
}

TEST_F(DiagFormTest, ExportAllWritesTheRowsAndAZeroByte) {
    TTempDir dir;
    int file = 0;
    for (const TExportCase& c : kExportCases) {
        SCOPED_TRACE(c.name);
        Fill(c);
        std::string name = "export";
        // A new name for each case, export1.txt then export2.txt, so no case reads another's file.
        name.append(std::to_string(++file)).append(".txt");
        TSaveDialogSeen seen;
        AnswerSaveDialog(QString::fromStdString((dir.path / name).string()), seen);
        Click("BtnExportAll");
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, "Export Diagnostic Messages");
        EXPECT_EQ(seen.filters, QStringList{"Text Files (*.txt)"});
        EXPECT_EQ(seen.suffix, "txt");
        EXPECT_TRUE(seen.saving);
        EXPECT_TRUE(seen.confirmsOverwrite);
        // The file holds the same text Copy All gives plus one zero byte; the empty list gives a
        // one-byte file.
        EXPECT_EQ(dir.Read(name), c.text + std::string(1, '\0'));
    }
}

} // namespace
