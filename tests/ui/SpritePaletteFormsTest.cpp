// Tests of the "Sprites" and "Palette" viewers on the offscreen platform: a stopped board whose
// video chip the test sets up through its own register and memory writes, the windows refreshed
// as the main window does, and the test selecting rows, clicking the screen picture and pointing
// at the per-line palette picture.
#include "board/Emulator.h"
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"
#include "tests/video/VideoTestSupport.h"
#include "tools/PngFile.h"
#include "ui/Formmain.h"
#include "ui/Formpalette.h"
#include "ui/Formsprites.h"
#include "video/InspectSprites.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fixture for both viewers, on a started board whose video chip the tests drive directly. Each
// helper writes through the chip's own register, palette and sprite-window calls, or reads the
// forms' child widgets by object name.
class VideoViewerTest : public ::testing::Test {
protected:
    TVELKVideo& Video() { return *board.GetVideo(); }
    // Sprite n's four register bytes.
    void PlaceSprite(int n, int x, int y, int image, uint8_t heightByte) {
        // Sprite n's four bytes start at 0x400 + 4n, so sprite 5 uses 0x414 to 0x417.
        const uint16_t reg = static_cast<uint16_t>(0x400 + n * 4);
        Video().WriteSpriteRegister(reg, static_cast<uint8_t>(x));
        // The second byte ORs the height bits with bit 8 of x (bit 0), of y (bit 1) and of the
        // image number (bit 2). Example: x 300 = 0x12C leaves 0x2C for the first byte and, with
        // height byte 0x10, makes this byte 0x11.
        Video().WriteSpriteRegister(reg + 1, static_cast<uint8_t>(heightByte | (x >> 8 & 1) |
                                                                  (y >> 8 & 1) << 1 |
                                                                  (image >> 8 & 1) << 2));
        // Only the low eight bits of y and of the image go here; their ninth bits went into the
        // byte above.
        Video().WriteSpriteRegister(reg + 2, static_cast<uint8_t>(y));
        Video().WriteSpriteRegister(reg + 3, static_cast<uint8_t>(image));
    }
    // A 12-bit colour into an entry of the palette the CPU writes.
    void SetColour(int entry, uint16_t rgb) {
        // Each entry is two bytes, low byte first. Colour 0x123 in entry 5 writes 0x23 to byte 10
        // and 0x01 to byte 11, the same two bytes the palette test writes by hand.
        Video().WritePalette(static_cast<uint16_t>(entry * 2), static_cast<uint8_t>(rgb));
        Video().WritePalette(static_cast<uint16_t>(entry * 2 + 1), static_cast<uint8_t>(rgb >> 8));
    }
    // Ends raster lines until `line` of the current frame has ended.
    void RunThroughLine(int line) {
        // Steps one whole line at a time until the current line passes `line`. If that line has
        // already ended, nothing is run.
        while (Video().State().currentLine <= line)
            Video().Advance(TVELKVideo::kCyclesPerLine);
    }
    // A missing child records a non-fatal failure naming it, and the null pointer is still
    // returned.
    template <class T> T* Child(QWidget* form, const char* name) const {
        T* child = form->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    std::string Text(QWidget* form, const char* name) const {
        return Child<QLabel>(form, name)->text().toStdString();
    }
    // The mouse as the user moves or presses it over a widget.
    static void SendMouse(QWidget* widget, QEvent::Type type, QPoint at) {
        // Only a press carries the left button; a move carries none, as when the mouse hovers.
        const Qt::MouseButton button =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        // The global point is mapped from the widget point. sendEvent delivers the event at once,
        // so the form's handler has run when this returns.
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    // Reads the picture the label shows, in pixmap coordinates, which may be a scaled copy of the
    // machine's picture.
    static QRgb PicturePixel(QLabel* label, int x, int y) {
        return label->pixmap().toImage().pixel(x, y);
    }
    // Clicks an export button and answers its file dialog with `name`, a new file in the test's
    // folder; the picture written, empty when nothing was.
    struct TPicture {
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
        // Row-major: the pixel (x, y) is at y * width + x.
        uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    };
    // The path lies in the rig's temporary folder, so each export writes a new file.
    TPicture Export(QWidget* form, const char* button, const std::string& name) {
        const std::filesystem::path path = rig.dir.path / name;
        // The zero-time timer fires from the event loop that the dialog runs inside click(). It
        // answers whatever modal widget is active then. If that is not a file dialog it does
        // nothing, the read below fails, and the picture comes back empty with width and height 0.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            dialog->selectFile(QString::fromStdString(path.string()));
            static_cast<QDialog*>(dialog)->accept();
        });
        Child<QPushButton>(form, button)->click();
        TPicture picture;
        std::string error;
        // ReadPng fills the pixels and size. On failure its error text is reported under the
        // button's name.
        if (!ReadPng(path, picture.pixels, picture.width, picture.height, error))
            ADD_FAILURE() << button << ": " << error;
        return picture;
    }

    // The rig is declared before `board`, so it exists when Start() initialises the board. The
    // forms in the derived fixtures are built after both.
    TEmulatorRig rig;
    TVELKBoard& board = rig.Start();
};

std::string CellText(QTableWidget* table, int row, int column) {
    QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().toStdString() : "<none>";
}

// ---- Sprites -----------------------------------------------------------------------------------

class SpriteFormTest : public VideoViewerTest {
protected:
    SpriteFormTest() {
        // Control 0x01: the detail test reads it back as sprites on, the bank off and height mode
        // 0.
        Video().WriteRegister(0x207, 0x01);
        // Entry 1 becomes 0xF00, which the viewers show as host colour 0xFFF00000.
        SetColour(1, 0xF00);
        // This write comes before the page register is set, so it lands at sprite RAM 0x00200,
        // where the detail test finds image 2.
        Video().WriteSpriteWindow(0x200, 1); // definition 2, first pixel
        Video().WriteRegister(0x206, 0x85);  // then sprite page 5
        // The frame place is the sprite place less (95, 16): 109 - 95 = 14 and 36 - 16 = 20.
        // Height byte 0x20 in mode 0 gives 32 lines.
        PlaceSprite(5, 109, 36, 2, 0x20);    // frame (14, 20), 32 lines
        // Lines up to 255 of this frame have ended before any test refreshes a viewer.
        RunThroughLine(255);
    }
    QTableWidget* Table() { return Child<QTableWidget>(&form, "SpriteTable"); }

    // Built on the same emulator the fixture started, after the set-up above has run.
    TSpriteForm form{*rig.emulator};
};

TEST_F(SpriteFormTest, SelectedSpriteShowsItsRecordPictureAndPlace) {
    form.RefreshView();
    Table()->selectRow(5);
    EXPECT_EQ(form.SelectedSprite(), 5);
    EXPECT_EQ(Text(&form, "LabelSpritesEnabled"), "on");
    EXPECT_EQ(Text(&form, "LabelSpriteControl"), "0x01");
    EXPECT_EQ(Text(&form, "LabelSpriteBank"), "off: sprites 0..127 drawn");
    EXPECT_EQ(Text(&form, "LabelSpriteHeightMode"),
              "0 (bits 5-4 = 00): height byte & 0xF0, 0 gives 240");
    EXPECT_EQ(Text(&form, "LabelSpritePage"),
              "0x05 (the CPU's window on sprite RAM 0x05000-0x05FFF)");
    const std::vector<std::string> row = {"5", "109", "36", "32", "2", "0x00200", "yes", ""};
    for (int column = 0; column < static_cast<int>(row.size()); ++column)
        EXPECT_EQ(CellText(Table(), 5, column), row[column]) << column;
    EXPECT_EQ(Text(&form, "LabelSpriteDetail"),
              "Sprite 5: x 109, y 36, 16 x 32, image 2 at sprite RAM 0x00200\n"
              "Drawn: yes\n"
              "On the frame at (14, 20), 16 x 32 visible");

    auto* picture = Child<QLabel>(&form, "SpriteImageView");
    // The sprite picture is shown four times as large; pixel (4, 0) is sprite pixel (1, 0), which
    // was never written and so draws in the transparent colour.
    EXPECT_EQ(picture->pixmap().size(), QSize(64, 128)); // 16 x 32, four times
    EXPECT_EQ(PicturePixel(picture, 0, 0), 0xFFF00000u);
    EXPECT_EQ(PicturePixel(picture, 4, 0), TransparentColour(1, 0));
    auto* screen = Child<QLabel>(&form, "SpriteScreenView");
    // The outline's corners are (14, 20) and (14 + 16 - 1, 20 + 32 - 1) = (29, 51).
    EXPECT_EQ(PicturePixel(screen, 14, 20), kSelectedOutlineColour);
    EXPECT_EQ(PicturePixel(screen, 29, 51), kSelectedOutlineColour);
    EXPECT_TRUE(Child<QPushButton>(&form, "BtnExportSprite")->isEnabled());
}

TEST_F(SpriteFormTest, RefreshFollowsTheMachineAndKeepsTheSelection) {
    form.RefreshView();
    Table()->selectRow(5);
    // x 300 needs its ninth bit in the second byte, and height byte 0x10 gives 16 lines. The table
    // keeps its old text until RefreshView reads the machine again.
    PlaceSprite(5, 300, 36, 2, 0x10);
    EXPECT_EQ(CellText(Table(), 5, 1), "109"); // until the next refresh
    form.RefreshView();
    EXPECT_EQ(form.SelectedSprite(), 5);
    EXPECT_EQ(CellText(Table(), 5, 1), "300");
    EXPECT_EQ(CellText(Table(), 5, 3), "16");
    EXPECT_EQ(Text(&form, "LabelSpriteDetail"),
              "Sprite 5: x 300, y 36, 16 x 16, image 2 at sprite RAM 0x00200\n"
              "Drawn: yes\n"
              "On the frame at (205, 20), 16 x 16 visible");
}

TEST_F(SpriteFormTest, NoSelectionLeavesNothingToExport) {
    // Without a refresh or a selection, the form reports -1 and disables the sprite export.
    EXPECT_EQ(form.SelectedSprite(), -1);
    EXPECT_FALSE(Child<QPushButton>(&form, "BtnExportSprite")->isEnabled());
    EXPECT_EQ(Text(&form, "LabelSpriteDetail"), "Select a sprite in the table or on the screen.");
}

TEST_F(SpriteFormTest, BankAndHeightSettingsAndDrawnColumn) {
    const struct {
        uint8_t control;
        const char* enabled;
        const char* bank;
        const char* heightMode;
        int row;
        const char* drawn;
        const char* writes;
    } cases[] = {
        {0x3D, "on", "on, upper bank: sprites 64..127 drawn; sprites 63 and 127 ignore writes",
         "3 (bits 5-4 = 11): height byte & 0x30, 0 gives 64", 63, "no (other bank)", "ignored"},
        {0x3D, "on", "on, upper bank: sprites 64..127 drawn; sprites 63 and 127 ignore writes",
         "3 (bits 5-4 = 11): height byte & 0x30, 0 gives 64", 127, "yes", "ignored"},
        {0x19, "on", "on, lower bank: sprites 0..62 drawn; sprites 63 and 127 ignore writes",
         "1 (bits 5-4 = 01): height byte & 0x70, 0 gives 240", 64, "no (other bank)", ""},
        {0x20, "off", "off: sprites 0..127 drawn",
         "2 (bits 5-4 = 10): height byte & 0xB0, 0 gives 64", 3, "no (sprites off)", ""},
    };
    // One form is reused. Each case writes the control register and refreshes, so each row reads
    // what that case's control value gives.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "vreg_sprctrl " << +c.control << ", row " << c.row);
        Video().WriteRegister(0x207, c.control);
        form.RefreshView();
        EXPECT_EQ(Text(&form, "LabelSpritesEnabled"), c.enabled);
        EXPECT_EQ(Text(&form, "LabelSpriteBank"), c.bank);
        EXPECT_EQ(Text(&form, "LabelSpriteHeightMode"), c.heightMode);
        EXPECT_EQ(CellText(Table(), c.row, 6), c.drawn);
        EXPECT_EQ(CellText(Table(), c.row, 7), c.writes);
    }
}

TEST_F(SpriteFormTest, ClickingTheScreenSelectsTheSpriteInFront) {
    // Sprite 6 covers frame x 20..35 and y 24..39; sprite 5 covers 14..29 and 20..51.
    PlaceSprite(6, 115, 40, 2, 0x10); // frame (20, 24), over part of sprite 5
    form.RefreshView();
    auto* screen = Child<QLabel>(&form, "SpriteScreenView");
    const struct {
        QPoint at;
        int selected;
    } clicks[] = {{{22, 30}, 6}, {{15, 21}, 5}, {{300, 200}, 5}, {{35, 39}, 6}};
    for (const auto& c : clicks) {
        SendMouse(screen, QEvent::MouseButtonPress, c.at);
        EXPECT_EQ(form.SelectedSprite(), c.selected) << c.at.x() << ", " << c.at.y();
    }
}

TEST_F(SpriteFormTest, ExportsTheSpriteTheSheetAndTheScreen) {
    form.RefreshView();
    Table()->selectRow(5);
    const struct {
        const char* button;
        int width, height;
        int x, y; // a pixel to look at
        uint32_t colour;
    } cases[] = {
        {"BtnExportSprite", 16, 32, 0, 0, 0xFFF00000},
        // Row 0 as tall as sprite 5, the seven others empty.
        {"BtnExportSheet", 16 * (16 + kSheetGap), 32 + 8 * kSheetGap, 5 * (16 + kSheetGap), 0,
         0xFFF00000},
        {"BtnExportScreen", 400, 240, 14, 20, kSelectedOutlineColour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The file is named after the button, so the three exports do not overwrite one another.
        const TPicture picture = Export(&form, c.button, std::string(c.button) + ".png");
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.At(c.x, c.y), c.colour);
    }
}

// ---- Palette -----------------------------------------------------------------------------------

class PaletteFormTest : public VideoViewerTest {
protected:
    TPaletteForm form{*rig.emulator};
};

TEST_F(PaletteFormTest, BothPalettesWithTheirValuesAndWhichIsLive) {
    // Bytes 10 and 11 of palette 0, with the high byte first in the word: 0xF50A shows as the
    // 12-bit "50A". Each 4-bit part fills the top of an 8-bit channel, giving 0xFF5000A0.
    Video().WritePalette(10, 0x0A);
    Video().WritePalette(11, 0xF5);     // palette 0, entry 5: 0xF50A
    // 0x03 gives live palette 0 with CPU writes to 1; 0x01 below gives 1 and 1.
    Video().WriteRegister(0x20F, 0x03); // the CPU writes palette 1
    SetColour(5, 0x123);
    form.RefreshView();
    EXPECT_EQ(Text(&form, "LabelPaletteSelect"), "Live palette: 0    CPU writes to: 1");
    auto* tabs = Child<QTabWidget>(&form, "PaletteTabs");
    EXPECT_EQ(tabs->tabText(0).toStdString(), "Palette 0 (live)");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "Palette 1 (CPU writes)");
    auto* palette0 = Child<QTableWidget>(&form, "PaletteTable0");
    auto* palette1 = Child<QTableWidget>(&form, "PaletteTable1");
    EXPECT_EQ(CellText(palette0, 0, 5), "50A");
    EXPECT_EQ(palette0->item(0, 5)->background().color().rgba(), 0xFF5000A0u);
    EXPECT_EQ(CellText(palette1, 0, 5), "123");
    EXPECT_EQ(palette1->item(0, 5)->background().color().rgba(), 0xFF102030u);

    // Making a cell current in either table rewrites the one entry label for that palette.
    palette1->setCurrentCell(0, 5);
    EXPECT_EQ(Text(&form, "LabelPaletteEntry"),
              "Palette 1, entry 0x05: 0x123 (word 0x0123), host colour 0xFF102030");
    palette0->setCurrentCell(0, 5);
    EXPECT_EQ(Text(&form, "LabelPaletteEntry"),
              "Palette 0, entry 0x05: 0x50A (word 0xF50A), host colour 0xFF5000A0");

    Video().WriteRegister(0x20F, 0x01); // palette 1 live
    form.RefreshView();
    EXPECT_EQ(Text(&form, "LabelPaletteSelect"), "Live palette: 1    CPU writes to: 1");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "Palette 1 (live, CPU writes)");
}

TEST_F(PaletteFormTest, ExportsTheShownPaletteAndTheLineCopies) {
    // This write goes to palette 0, before the CPU is switched to palette 1. The second write goes
    // to palette 1.
    SetColour(5, 0x123);
    Video().WriteRegister(0x20F, 0x03); // the CPU writes palette 1
    SetColour(5, 0x456);
    RunThroughLine(20);
    form.RefreshView();
    auto* tabs = Child<QTabWidget>(&form, "PaletteTabs");
    const struct {
        int tab;
        const char* button;
        int width, height;
        int x, y; // a pixel to look at
        uint32_t colour;
    } cases[] = {
        {0, "BtnExportPalette", 256, 256, 5 * 16 + 8, 8, 0xFF102030},
        {1, "BtnExportPalette", 256, 256, 5 * 16 + 8, 8, 0xFF405060},
        {1, "BtnExportLinePalette", 256, 240, 5, 4, 0xFF102030}, // line 20
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.button << ", tab " << c.tab);
        // The current tab picks which palette the export writes.
        tabs->setCurrentIndex(c.tab);
        const TPicture picture =
            Export(&form, c.button, std::string(c.button) + std::to_string(c.tab) + ".png");
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.At(c.x, c.y), c.colour);
    }
}

// The per-line picture is shown twice as large; pointing at it names the line, the entry and the
// colour that line was drawn with.
TEST_F(PaletteFormTest, PointingAtTheLinePictureShowsTheLinesEntry) {
    SetColour(7, 0x123);
    RunThroughLine(99);
    SetColour(7, 0xABC); // during line 100
    RunThroughLine(255);
    form.RefreshView();
    auto* lines = Child<QLabel>(&form, "LinePaletteView");
    const struct {
        QPoint at;
        const char* text;
    } points[] = {
        {{7 * 2 + 1, 84 * 2 + 1}, "Line 100, entry 0x07: 0xABC (host colour 0xFFA0B0C0)"},
        {{7 * 2, 83 * 2}, "Line 99, entry 0x07: 0x123 (host colour 0xFF102030)"},
        {{255 * 2, 239 * 2 + 1}, "Line 255, entry 0xFF: 0x000 (host colour 0x00000000)"},
        {{256 * 2, 10}, "Point at the picture to see a line's entry."},
    };
    for (const auto& p : points) {
        SendMouse(lines, QEvent::MouseMove, p.at);
        EXPECT_EQ(Text(&form, "LabelLineHover"), p.text) << p.at.x() << ", " << p.at.y();
    }
    EXPECT_EQ(PicturePixel(lines, 7 * 2, 84 * 2), 0xFFA0B0C0u);
    EXPECT_EQ(PicturePixel(lines, 7 * 2 + 1, 83 * 2 + 1), 0xFF102030u);
}

// The text under a resting mouse follows the machine.
TEST_F(PaletteFormTest, HoverTextFollowsTheMachine) {
    form.RefreshView();
    auto* lines = Child<QLabel>(&form, "LinePaletteView");
    SendMouse(lines, QEvent::MouseMove, {7 * 2, 0});
    SetColour(7, 0x456);
    RunThroughLine(16);
    form.RefreshView();
    EXPECT_EQ(Text(&form, "LabelLineHover"), "Line 16, entry 0x07: 0x456 (host colour 0xFF405060)");
}

// Viewing the machine in both windows changes nothing in the video chip and logs nothing.
TEST_F(SpriteFormTest, ViewingChangesNothing) {
    // Both viewers read the same emulator. The video state is copied before any viewing, so the
    // final compare catches any change made by refreshing, selecting, clicking or hovering.
    TPaletteForm palette(*rig.emulator);
    const TVideoState before = Video().State();
    velk_video_test::TDiagCapture diagnostics;
    form.RefreshView();
    Table()->selectRow(5);
    SendMouse(Child<QLabel>(&form, "SpriteScreenView"), QEvent::MouseButtonPress, {15, 21});
    palette.RefreshView();
    Child<QTableWidget>(&palette, "PaletteTable1")->setCurrentCell(3, 4);
    SendMouse(Child<QLabel>(&palette, "LinePaletteView"), QEvent::MouseMove, {20, 30});
    form.RefreshView();
    palette.RefreshView();
    EXPECT_TRUE(Video().State() == before);
    EXPECT_TRUE(diagnostics.Rows().empty());
}

// ---- The main window's Debug menu --------------------------------------------------------------

TEST(VideoViewerMenuTest, DebugMenuOpensBothViewers) {
    // A 512-byte zero ROM named in config.txt is enough for the main window to start a machine.
    TTempDir dir;
    dir.Write("rom.bin", std::string(512, '\0'));
    dir.Write("config.txt", "bootrom rom.bin\n");
    auto form = std::make_unique<TMainForm>(dir.path, nullptr);
    QMenu* debug = nullptr;
    // The Debug menu is found by its caption, ampersand included.
    for (QAction* action : form->menuBar()->actions())
        if (action->text() == "&Debug") debug = action->menu();
    ASSERT_NE(debug, nullptr);
    const struct {
        const char* caption;
        const char* title;
    } viewers[] = {{"Sprites...", "Sprites"}, {"Palette...", "Palette"}};
    for (const auto& v : viewers) {
        SCOPED_TRACE(v.caption);
        QAction* item = nullptr;
        for (QAction* action : debug->actions())
            if (action->text() == v.caption) item = action;
        ASSERT_NE(item, nullptr);
        // The main window keeps each viewer under its menu caption. It exists and is hidden before
        // the item is triggered.
        TViewerWindow* window = form->ViewerWindow(v.caption);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle().toStdString(), v.title);
        EXPECT_FALSE(window->isVisible());
        item->trigger();
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_NE(dynamic_cast<TSpriteForm*>(form->ViewerWindow("Sprites...")), nullptr);
    EXPECT_NE(dynamic_cast<TPaletteForm*>(form->ViewerWindow("Palette...")), nullptr);
    // Closed while the form still has its emulator, before unique_ptr destroys it.
    form->close();
}

} // namespace
