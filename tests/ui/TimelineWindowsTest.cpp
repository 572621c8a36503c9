// The Frame Timeline and Line Coprocessor windows on the offscreen platform, over a board whose
// boot ROM writes vreg_vidctrl for ever: a click on a line of the strip lists that line's
// events, the frame exports as text, and the timeline records only while its window is shown.
// The line coprocessor's window lists a list put into main RAM and marks what ran last.
#include "board/Emulator.h"
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"
#include "ui/Formlinecop.h"
#include "ui/Formtimeline.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ld a, 5; loop: ld (0x0201), a; jr loop
const std::vector<uint8_t> kVidCtrlRom = {0x3E, 0x05, 0x32, 0x01, 0x02, 0x18, 0xFB};

class TimelineWindowsTest : public ::testing::Test {
protected:
    // Runs the board through `frames` whole frames and a little more.
    void RunFrames(int frames) {
        board.SetRunState(RunRunning);
        const uint64_t end = board.CyclesRun() + frames * 319488ull + 2000;
        while (board.CyclesRun() < end)
            rig.emulator->Step();
    }
    template <class T> T* Child(QWidget* form, const char* name) const {
        T* child = form->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static std::vector<std::string> Items(QListWidget* list) {
        std::vector<std::string> items;
        for (int i = 0; i < list->count(); ++i)
            items.push_back(list->item(i)->text().toStdString());
        return items;
    }

    TEmulatorRig rig{kVidCtrlRom};
    TVELKBoard& board = rig.Start();
};

TEST_F(TimelineWindowsTest, AClickOnTheStripListsTheLinesEventsAndTheFrameExports) {
    TFrameTimelineForm form(*rig.emulator, nullptr);
    form.show();
    RunFrames(2);
    form.RefreshView();
    // Before any click, the frame's first line with events: line 0.
    EXPECT_EQ(Child<QLabel>(&form, "LabelLine")->text().toStdString().rfind("Line 0: ", 0), 0u);
    EXPECT_GE(Child<QListWidget>(&form, "ListEvents")->count(), 40);
    auto* strip = Child<QWidget>(&form, "TimelineStrip");
    ASSERT_NE(strip, nullptr);
    QTest::mouseClick(strip, Qt::LeftButton, {},
                      QPoint(3, 1 + 100 * TTimelineStrip::kLineHeight + 1));
    const std::vector<std::string> items = Items(Child<QListWidget>(&form, "ListEvents"));
    ASSERT_FALSE(items.empty());
    // 1024 cycles a line, 13 + 12 cycles a write.
    EXPECT_GE(items.size(), 40u);
    for (const std::string& item : items) {
        EXPECT_EQ(item.rfind("line 100 cycle ", 0), 0u) << item;
        EXPECT_NE(item.find(" CPU $0002 write vreg_vidctrl ($201) = $05"), std::string::npos)
            << item;
    }
    EXPECT_EQ(Child<QLabel>(&form, "LabelLine")->text().toStdString(),
              "Line 100: " + std::to_string(items.size()) + " events");

    TTempDir dir;
    QString error;
    ASSERT_TRUE(form.ExportTo(QString::fromStdString((dir.path / "frame.txt").string()), error))
        << error.toStdString();
    const std::string text = dir.Read("frame.txt");
    EXPECT_EQ(text.rfind("frame of 319488 cycles: ", 0), 0u);
    EXPECT_NE(text.find("\n" + items.front() + "\n"), std::string::npos);
}

TEST_F(TimelineWindowsTest, RecordsOnlyWhileShown) {
    TFrameTimelineForm form(*rig.emulator, nullptr);
    EXPECT_EQ(board.Timeline(), nullptr);
    form.show();
    EXPECT_NE(board.Timeline(), nullptr);
    form.hide();
    EXPECT_EQ(board.Timeline(), nullptr);
    RunFrames(2);
    form.RefreshView();
    EXPECT_EQ(Child<QLabel>(&form, "LabelFrame")->text().toStdString(),
              "Waiting for a complete frame");
    QString error;
    TTempDir dir;
    EXPECT_FALSE(form.ExportTo(QString::fromStdString((dir.path / "none.txt").string()), error));
}

// The loop takes 25 cycles, which a frame's 319488 do not divide: each frame's writes fall on
// other cycles.
TEST_F(TimelineWindowsTest, AHeldFrameStaysOnShow) {
    TFrameTimelineForm form(*rig.emulator, nullptr);
    form.show();
    TTempDir dir;
    QString error;
    auto exported = [&](const char* name) {
        EXPECT_TRUE(form.ExportTo(QString::fromStdString((dir.path / name).string()), error));
        return dir.Read(name);
    };
    RunFrames(2);
    form.RefreshView();
    const std::string held = exported("held.txt");
    Child<QCheckBox>(&form, "ChkHoldFrame")->setChecked(true);
    RunFrames(1);
    form.RefreshView();
    EXPECT_EQ(exported("still.txt"), held);
    Child<QCheckBox>(&form, "ChkHoldFrame")->setChecked(false);
    form.RefreshView();
    EXPECT_NE(exported("next.txt"), held);
}

TEST_F(TimelineWindowsTest, TheLineCopWindowListsTheListAndMarksWhatRanLast) {
    // SELECT vreg_ext_vidctrl; WRITE $00 next-line; WAIT 400; at list address 0x0100. Line 0
    // runs the first two, line 1 the wait.
    const std::vector<uint8_t> list = {0x0C, 0x82, 0x00, 0x20, 0x90, 0xC1};
    std::copy(list.begin(), list.end(), board.MainRam() + 0x70100);
    rig.emulator->WriteMemory(0x020E, 0x01);
    rig.emulator->WriteMemory(0x020D, 0x01);
    RunFrames(1);
    TLineCopForm form(*rig.emulator, nullptr);
    form.show();
    form.RefreshView();
    auto* listWidget = Child<QListWidget>(&form, "ListLineCop");
    const std::vector<std::string> expected = {
        "  $70100  820C  SELECT $20C (vreg_ext_vidctrl)",
        "  $70102  2000  WRITE $00 to $20C (vreg_ext_vidctrl) next-line",
        "> $70104  C190  WAIT line 400",
    };
    EXPECT_EQ(Items(listWidget), expected);
    EXPECT_EQ(listWidget->currentRow(), 2);
    EXPECT_EQ(Child<QLabel>(&form, "LabelLineCopState")->text().toStdString(),
              "RUN  start $70100  PC $70106  register $20C (vreg_ext_vidctrl)  wait line 400");
    EXPECT_EQ(Child<QLabel>(&form, "LabelLineCopEnd")->text().toStdString(),
              "The list ends: wait for line 400, which never comes");
}

} // namespace
