// Tests of the sound window on the offscreen platform: the channel table of a programmed
// channel, the scopes drawn from what the output kept, Mute and Solo as the output is told
// them, the window without an output, and a machine that runs the same with a channel muted.
#include "audio/InspectSound.h"
#include "audio/PacedAudioOutput.h"
#include "board/Emulator.h"
#include "board/MachineState.h"
#include "board/Velkboard.h"
#include "tests/audio/FakeAudioOutput.h"
#include "tests/board/FakeHost.h"
#include "ui/Formsound.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

TVELKBoard& StartWith(TEmulatorRig& rig, TAudioOutput* output) {
    rig.audioOutput = output;
    return rig.Start();
}

template <class T> T* Child(QWidget* form, const QString& name) {
    T* child = form->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
}

std::vector<std::string> RowText(QTableWidget* table, int row) {
    std::vector<std::string> cells;
    for (int column = 0; column < table->columnCount(); ++column)
        cells.push_back(table->item(row, column)->text().toStdString());
    return cells;
}

class SoundFormTest : public ::testing::Test {
protected:
    TFakeAudioOutput output;
    TEmulatorRig rig{kCountingRom};
    TVELKBoard& board = StartWith(rig, &output);
    TSoundForm form{*rig.emulator, &output};
};

// Channel 1 plays a run of 16 words at 0x22468 at 16000 Hz; the panning register puts the four
// channels on both sides, the right, the left and both.
TEST_F(SoundFormTest, ChannelTableShowsEachChannelsRunRateVolumeSideAndFlags) {
    board.OutPort(0x0025, 0x01); // bits 18-17 of the start
    board.OutPort(0x1214, 0x34); // location 0x1234 words
    board.OutPort(0x0015, 0x10); // duration 16 words
    board.OutPort(0x0316, 0xE8); // period 1000 clocks
    board.OutPort(0x0017, 0x20); // volume 32
    board.OutPort(0x0022, 0xCA);
    board.OutPort(0x0008, 0x02); // start channel 1
    form.RefreshView();
    auto* table = Child<QTableWidget>(&form, "ChannelTable");
    ASSERT_EQ(table->rowCount(), 4);
    ASSERT_EQ(table->columnCount(), 9);
    const std::vector<std::vector<std::string>> rows = {
        {"$00000", "$00000", "0", "31250 Hz", "0", "0", "both", "no", "no"},
        {"$22468", "$22468", "32", "16000 Hz", "1000", "32", "right", "yes", "no"},
        {"$00000", "$00000", "0", "31250 Hz", "0", "0", "left", "no", "no"},
        {"$00000", "$00000", "0", "31250 Hz", "0", "0", "both", "no", "no"},
    };
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(RowText(table, row), rows[static_cast<size_t>(row)]) << "channel " << row;

    // One top-up: 32000 output samples, a source sample every three, 333 passes over the run
    // and 10 samples into the next.
    board.audio->Advance(10000);
    form.RefreshView();
    EXPECT_EQ(RowText(table, 1), (std::vector<std::string>{"$22468", "$22472", "32", "16000 Hz",
                                                           "1000", "32", "right", "yes", "yes"}));
}

TEST_F(SoundFormTest, MuteAndSoloTellTheOutputWhichChannelsAreHeard) {
    const struct {
        std::vector<const char*> clicks;
        std::vector<uint8_t> told; // after each click
    } cases[] = {
        {{"BtnMute1"}, {0x0D}},
        {{"BtnMute1", "BtnMute1"}, {0x0D, 0x0F}},
        {{"BtnSolo2"}, {0x04}},
        {{"BtnSolo2", "BtnSolo0"}, {0x04, 0x05}},
        {{"BtnSolo2", "BtnMute2"}, {0x04, 0x00}},
        {{"BtnMute3", "BtnSolo3", "BtnSolo1"}, {0x07, 0x00, 0x02}},
        {{"BtnSolo0", "BtnSolo0", "BtnMute0"}, {0x01, 0x0F, 0x0E}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clicks.size() > 1 ? std::string(c.clicks[0]) + " " + c.clicks[1]
                                         : std::string(c.clicks[0]));
        TSoundForm fresh(*rig.emulator, &output);
        output.audible.clear();
        for (const char* name : c.clicks) {
            auto* button = Child<QPushButton>(&fresh, name);
            ASSERT_TRUE(button->isCheckable());
            ASSERT_TRUE(button->isEnabled());
            button->click();
        }
        EXPECT_EQ(output.audible, c.told);
    }
    EXPECT_TRUE(output.pushed[0].empty()) << "the machine was told nothing";
}

TEST_F(SoundFormTest, ScopesDrawTheLastFortyMillisecondsTheOutputPlayed) {
    std::vector<int16_t> square(3000);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 24) % 2 ? int16_t{-8192} : int16_t{8192};
    output.scope[2] = square;
    form.RefreshView();
    const std::vector<int16_t> last(square.end() - TSoundForm::kScopeSamples, square.end());
    const TInspectImage expected = DrawScope(last.data(), last.size(), 240, 48);
    EXPECT_EQ(form.ScopeImage(2).pixels, expected.pixels);
    const QImage shown = Child<QLabel>(&form, "Scope2")->pixmap().toImage();
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
              TViewerWindow::ToQImage(expected).convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(form.ScopeImage(0).pixels, DrawScope(nullptr, 0, 240, 48).pixels)
        << "nothing played: the zero line";
    EXPECT_TRUE(Child<QLabel>(&form, "LabelNoOutput")->isHidden());
}

TEST_F(SoundFormTest, WithoutAnOutputTheScopesSaySoAndTheButtonsAreDisabled) {
    TSoundForm silent(*rig.emulator, nullptr);
    silent.RefreshView();
    auto* label = Child<QLabel>(&silent, "LabelNoOutput");
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text().toStdString(), "no audio output");
    for (int c = 0; c < 4; ++c) {
        EXPECT_FALSE(Child<QPushButton>(&silent, QString("BtnMute%1").arg(c))->isEnabled()) << c;
        EXPECT_FALSE(Child<QPushButton>(&silent, QString("BtnSolo%1").arg(c))->isEnabled()) << c;
    }
    EXPECT_EQ(Child<QTableWidget>(&silent, "ChannelTable")->item(2, 6)->text().toStdString(),
              "left");
}

// A boot ROM that counts in 0x4000 the ends of channel 0's run it sees, clearing each end flag.
const std::vector<uint8_t> kEndCountingRom = {
    0x21, 0x00, 0x40, // ld hl, 0x4000
    0xDB, 0x08,       // loop: in a, (0x08)
    0xE6, 0x10,       // and 0x10
    0x28, 0xFA,       // jr z, loop
    0x3E, 0x10,       // ld a, 0x10
    0xD3, 0x02,       // out (0x02), a
    0x34,             // inc (hl)
    0x18, 0xF3,       // jr loop
};

// What a run leaves: the machine, the output's queues and what the host heard.
struct TSoundRun {
    TMachineState machine;
    std::array<uint32_t, TAudioOutput::kStreamCount> queued{};
    std::vector<int16_t> played; // stereo frames, left first
};

// Channels 0 (right) and 2 (left) play runs of 2048 bytes at 31250 Hz, full volume, for 100
// steps paced as the window's sound card would play them (1.5 s: the first push lasts half a
// second, then the top-ups follow the queues), the sound window shown and refreshed after every
// step; `clicks` are pressed in it first.
TSoundRun RunTheMachine(const std::vector<const char*>& clicks) {
    TSoundRun run;
    TPacedAudioOutput output(TVELKBoard::kSliceCycles, 720,
                             [&run](const int16_t* frames, size_t count) {
                                 run.played.insert(run.played.end(), frames, frames + 2 * count);
                             });
    TEmulatorRig rig(kEndCountingRom);
    TVELKBoard& board = StartWith(rig, &output);
    for (uint32_t i = 0; i < 2048; ++i)
        board.MainRam()[0x10000 + i] = static_cast<uint8_t>(i & 8 ? 0x50 : 0xB0);
    for (uint16_t base : {0x10, 0x18}) {
        board.OutPort(static_cast<uint16_t>(0x8000 | base), 0x00); // location 0x10000
        board.OutPort(static_cast<uint16_t>(0x0401 | base), 0x00); // 0x400 words
        board.OutPort(static_cast<uint16_t>(0x0202 | base), 0x00); // period 512
        board.OutPort(static_cast<uint16_t>(0x0003 | base), 0x40); // volume 64
    }
    board.OutPort(0x0008, 0x05);
    TSoundForm form(*rig.emulator, &output);
    for (const char* name : clicks)
        form.findChild<QPushButton*>(name)->click();
    uint64_t played = board.CyclesRun();
    for (int step = 0; step < 100; ++step) {
        rig.emulator->Step();
        output.AdvanceCycles(board.CyclesRun() - played);
        played = board.CyclesRun();
        form.RefreshView();
    }
    run.machine = CaptureMachineState(board);
    for (int s = 0; s < TAudioOutput::kStreamCount; ++s)
        run.queued[static_cast<size_t>(s)] = output.QueuedBytes(s);
    return run;
}

// The side of the stereo frames, 0 left or 1 right, has sound.
bool Sounds(const std::vector<int16_t>& frames, int side) {
    for (size_t i = static_cast<size_t>(side); i < frames.size(); i += 2)
        if (frames[i] != 0) return true;
    return false;
}

TEST(SoundFormMachine, AMutedChannelIsSilentAndTheMachineRunsTheSame) {
    const TSoundRun heard = RunTheMachine({});
    ASSERT_GT(heard.machine.ram[0x4000], 2) << "the run's end came a few times";
    ASSERT_TRUE(Sounds(heard.played, 0));
    ASSERT_TRUE(Sounds(heard.played, 1));
    const struct {
        const char* name;
        std::vector<const char*> clicks;
        bool left, right;
    } cases[] = {
        {"MuteChannel0", {"BtnMute0"}, true, false},
        {"SoloChannel0", {"BtnSolo0"}, false, true},
        {"MuteBoth", {"BtnMute0", "BtnMute2"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TSoundRun run = RunTheMachine(c.clicks);
        EXPECT_TRUE(run.machine == heard.machine) << "the machine ran differently";
        EXPECT_EQ(run.queued, heard.queued);
        ASSERT_EQ(run.played.size(), heard.played.size());
        EXPECT_EQ(Sounds(run.played, 0), c.left);
        EXPECT_EQ(Sounds(run.played, 1), c.right);
    }
}

} // namespace
