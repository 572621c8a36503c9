// Tests of the "Video Memory" and "Tile Map" windows on the offscreen platform: a board whose
// video chip the test sets up through its registers and memory windows, the test changing the
// windows' controls, moving the pointer over their pictures and reading what they say.
#include "board/Emulator.h"
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"
#include "tools/PngFile.h"
#include "ui/Formmain.h"
#include "ui/Formtilemap.h"
#include "ui/Formvideomemory.h"
#include "ui/InspectPictureView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds the opaque host pixel that a 12-bit 0xRGB colour should appear as. Each 4-bit component
// goes to the high nibble of its 8-bit channel, so the low nibbles stay 0. For example, Host(0x23)
// gives R 0, G 2 and B 3, which is 0xFF002030.
constexpr uint32_t Host(uint16_t rgb) {
    return 0xFF000000u | (rgb >> 8 & 15u) << 20 | (rgb >> 4 & 15u) << 12 | (rgb & 15u) << 4;
}

// Test fixture that drives the video chip directly through its register, bank and palette calls
// instead of through CPU code. The rig's default board is started before any derived fixture
// builds its form, because members are initialised in order.
class VideoViewersTest : public ::testing::Test {
protected:
    TVELKVideo& Video() { return *board.GetVideo(); }
    // Bytes into video RAM through the 64 KB bank window, as the CPU writes them.
    void Poke(uint32_t address, const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) {
            // The bank number, bits 16 and up of the address, goes into register 0x206 shifted
            // left by 3. For 0x2000B that is 2 << 3 = 0x10, and the byte is then written at 0x000B
            // in that bank. The bank is set again for every byte, so a run that crosses a 64 KB
            // boundary still lands right.
            Video().WriteRegister(0x206, static_cast<uint8_t>(address >> 16 << 3));
            Video().WriteVideoBank(static_cast<uint16_t>(address), b);
            ++address;
        }
        // Register 0x206 is left at 0 after every call, whatever bank the last byte used.
        Video().WriteRegister(0x206, 0);
    }
    // Palette 0 entry i: colour i.
    void WritePalette0() {
        // Each entry takes two bytes: the low byte is i and the high byte is 0. Entry i therefore
        // holds the 12-bit colour i, so Host(i) is the expected pixel for index i.
        for (int i = 0; i < 256; ++i) {
            Video().WritePalette(static_cast<uint16_t>(2 * i), static_cast<uint8_t>(i));
            Video().WritePalette(static_cast<uint16_t>(2 * i + 1), 0);
        }
    }
    // A missing child is reported as a test failure naming it, and null is still returned.
    template <class T> T* Child(QWidget* form, const char* name) const {
        T* child = form->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    std::string Text(QWidget* form, const char* name) const {
        return Child<QLabel>(form, name)->text().toStdString();
    }
    // The pointer moving to a widget position of the picture.
    void MovePointer(QWidget* form, const char* pictureName, QPoint position) const {
        auto* picture = Child<TInspectPictureView>(form, pictureName);
        // The position is in widget coordinates, so at zoom 2 the picture pixel (3,1) is reached
        // at (7,3). The event carries no buttons and goes straight to the view.
        QMouseEvent move(QEvent::MouseMove, QPointF(position),
                         picture->mapToGlobal(QPointF(position)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(picture, &move);
    }
    // The address only takes effect when Return is pressed, so the old text is cleared before the
    // new text is typed.
    void TypeAddress(QWidget* form, const QString& text) const {
        auto* edit = Child<QLineEdit>(form, "EditVramAddress");
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    TEmulatorRig rig;
    TVELKBoard& board = rig.Start();
};

// ---- Video memory ------------------------------------------------------------------------------

class VideoMemoryFormTest : public VideoViewersTest {
protected:
    // The form is built after the base fixture's rig and board, so its emulator is already
    // running.
    TVideoMemoryForm form{*rig.emulator};
};

TEST_F(VideoMemoryFormTest, RefreshDrawsTheMemoryAsItIsNow) {
    WritePalette0();
    form.RefreshView();
    ASSERT_EQ(form.Picture().width, 32 * 8);
    ASSERT_EQ(form.Picture().height, 32 * 8);
    EXPECT_EQ(form.Picture().At(8 + 3, 2), Host(0));
    // At the default layout, tile 1 starts at 0x40 (64 bytes for each 8x8 tile, one byte per
    // pixel). Row 2 adds 16 and column 3 adds 3, giving 0x53, which is picture pixel (8+3, 2).
    Poke(0x40 + 2 * 8 + 3, {0x23}); // tile 1, pixel 3, 2
    form.RefreshView();
    EXPECT_EQ(form.Picture().At(8 + 3, 2), Host(0x23));
}

TEST_F(VideoMemoryFormTest, ChunkyFromATypedAddressWithItsBytesUnderThePointer) {
    Poke(0x2000B, {0xCB});
    Child<QComboBox>(&form, "ComboVramLayout")->setCurrentIndex(2); // chunky
    Child<QSpinBox>(&form, "SpinVramWidth")->setValue(8);
    // "2000" is typed first and is then replaced by "0x20000", so the view ends at 0x20000 either
    // way.
    TypeAddress(&form, "2000");
    TypeAddress(&form, "0x20000");
    EXPECT_EQ(form.View().layout, TVramLayout::Chunky);
    EXPECT_EQ(form.View().start, 0x20000u);
    EXPECT_EQ(form.Picture().width, 8);
    // In chunky mode at width 8, one scroll step is one 8-byte row, so the value is 0x20000 / 8.
    EXPECT_EQ(Child<QScrollBar>(&form, "ScrollVramAddress")->value(), 0x20000 / 8);
    MovePointer(&form, "VramPicture", QPoint(3 * 2 + 1, 1 * 2 + 1)); // zoom 2
    EXPECT_EQ(Text(&form, "LabelVramHover"), "0x2000B = 0xCB");
    // Widget x 17 is picture x 8 at zoom 2, one pixel past the 8-wide picture, so the hover text
    // is cleared.
    MovePointer(&form, "VramPicture", QPoint(8 * 2 + 1, 1)); // right of the picture
    EXPECT_EQ(Text(&form, "LabelVramHover"), "");
}

TEST_F(VideoMemoryFormTest, TileBankNumbersTheTilesFromItsBase) {
    Poke(0x40310, {0x50});
    auto* bank = Child<QComboBox>(&form, "ComboVramBank");
    bank->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to make the form
    // follow the choice.
    emit bank->activated(2);                                        // word-map tile bank 1
    Child<QComboBox>(&form, "ComboVramLayout")->setCurrentIndex(1); // 16x16 tiles
    Child<QSpinBox>(&form, "SpinVramWidth")->setValue(2);
    EXPECT_EQ(form.View().start, 0x40000u);
    EXPECT_EQ(Child<QLineEdit>(&form, "EditVramAddress")->text().toStdString(), "40000");
    Child<QSpinBox>(&form, "SpinVramZoom")->setValue(1);
    // With 2 tiles a row of 256 bytes each (16x16), pointer (16,17) falls in tile row 1, column 1,
    // which is tile 3 at 0x40300. Its pixel (0,1) is at 0x40300 + 16.
    MovePointer(&form, "VramPicture", QPoint(16, 17));
    EXPECT_EQ(Text(&form, "LabelVramHover"),
              "Tile 0x0003 from 0x40000 at 0x40300, pixel 0,1: 0x40310 = 0x50");
}

TEST_F(VideoMemoryFormTest, ScrollBarMovesOneRowAStepAndBadAddressesAreRefused) {
    auto* scroll = Child<QScrollBar>(&form, "ScrollVramAddress");
    // A row of 32 tiles of 64 bytes is 2048 bytes, so the maximum is 0x7FFFF / 2048 = 255, and
    // value 2 is 0x1000.
    EXPECT_EQ(scroll->maximum(), 0x7FFFF / 2048); // 32 tiles of 64 bytes a row
    scroll->setValue(2);
    EXPECT_EQ(form.View().start, 0x1000u);
    EXPECT_EQ(Child<QLineEdit>(&form, "EditVramAddress")->text().toStdString(), "01000");
    // Three inputs are refused: past the end of video RAM, not hex, and empty. Each leaves the
    // start where it was and sets the message.
    for (const char* bad : {"80000", "xyz", ""}) {
        TypeAddress(&form, bad);
        EXPECT_EQ(form.View().start, 0x1000u) << bad;
        EXPECT_NE(Text(&form, "LabelMessage").find("is not a video RAM address"), std::string::npos)
            << bad;
    }
    // 0x7FFC0 is the last 64 bytes, which is accepted, and the message is cleared.
    TypeAddress(&form, "7FFC0");
    EXPECT_EQ(form.View().start, 0x7FFC0u);
    EXPECT_EQ(Text(&form, "LabelMessage"), "");
}

TEST_F(VideoMemoryFormTest, BitPlanesAndTheChipsPlanesSayTheirBits) {
    Poke(0x30000, {0xC4});
    Poke(0x31000, {0x0F});
    Video().WriteRegister(0x203, 0x01); // two planes (planar mode)
    Video().WriteRegister(0x242, 0x03); // plane 0 at 0x30000
    Video().WriteRegister(0x246, 0x03); // plane 1 at 0x31000
    Video().WriteRegister(0x245, 0x10);
    Child<QSpinBox>(&form, "SpinVramZoom")->setValue(1);
    Child<QComboBox>(&form, "ComboVramLayout")->setCurrentIndex(3); // one bit plane
    TypeAddress(&form, "30000");
    // Bits are read from the most significant down, so x = 1 is bit 6 of 0xC4 (1100 0100), which
    // is 1 and drawn white. x = 2 is bit 5, which is 0 and drawn black.
    MovePointer(&form, "VramPicture", QPoint(1, 0));
    EXPECT_EQ(Text(&form, "LabelVramHover"), "0x30000 = 0xC4, bit 6 = 1");
    EXPECT_EQ(form.Picture().At(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(form.Picture().At(2, 0), 0xFF000000u);
    Child<QComboBox>(&form, "ComboVramLayout")->setCurrentIndex(4); // the chip's planes
    EXPECT_EQ(Text(&form, "LabelVramAddress"), "Offset");
    TypeAddress(&form, "0");
    // x = 5 is bit 2, which is set both in 0xC4 and in plane 1's 0x0F. The index is plane 0's bit
    // plus twice plane 1's bit, 1 + 2 = 3.
    MovePointer(&form, "VramPicture", QPoint(5, 0));
    EXPECT_EQ(Text(&form, "LabelVramHover"), "Plane 0: 0x30000 = 0xC4, colour index 0x03");
}

// ---- Tile map ----------------------------------------------------------------------------------

class TileMapFormTest : public VideoViewersTest {
protected:
    // 16x16 word maps, two playfields, playfield 1 from its second map buffer.
    void SetUpWordMaps() {
        WritePalette0();
        Video().WriteRegister(0x20C, 0x01);
        Video().WriteRegister(0x201, 0xC1);
        // The map's low bytes start at 0x70000 and its high bytes lie 0x800 further on, so entry
        // (row 1, column 2) reads 0xC005.
        Poke(0x70022, {0x05}); // playfield 0, map row 1, column 2: tile 5 upside down, mirrored
        Poke(0x70822, {0xC0});
        // Tile 5 starts at 5 * 256 = 0x500. The pointer's pixel (3,4) in the tile, turned upside
        // down and mirrored, becomes row 11 and column 12. That is 11 * 16 + 12 = 0xBC, so the
        // byte lands at 0x5BC.
        Poke(0x005BC, {0x9A});
        Poke(0x70622, {0x06}); // playfield 1's entry there: tile 6
        // Tile 6 is not flipped, so pixel (3,4) is at 0x600 + 4 * 16 + 3 = 0x643.
        Poke(0x00643, {0x77});
    }
    TTileMapForm form{*rig.emulator};
};

TEST_F(TileMapFormTest, ShowsTheModeAddressesAndWindowAsText) {
    SetUpWordMaps();
    form.RefreshView();
    EXPECT_EQ(Text(&form, "LabelMapMode"), "Mode 16x16 DP");
    EXPECT_EQ(Text(&form, "LabelMapAddresses"),
              "Playfield 0: map 0x70000, tiles 0x00000 (back)    Playfield 1: map 0x70600, "
              "tiles 0x00000");
    EXPECT_NE(Text(&form, "LabelMapWindow").find("Scroll 0 (the chip does not scroll)"),
              std::string::npos);
    EXPECT_NE(Text(&form, "LabelMapWindow").find("columns 0..255, lines 0..159"),
              std::string::npos);
    // Only the display mode changes. The map mode is still reported, with a note that it is not
    // what the screen shows.
    Video().WriteRegister(0x201, 0x00); // planar
    form.RefreshView();
    EXPECT_EQ(Text(&form, "LabelMapMode"),
              "Mode 16x16 DP (not on screen: the display mode is planar)");
}

TEST_F(TileMapFormTest, PlayfieldChoiceAndThePointersEntry) {
    SetUpWordMaps();
    form.RefreshView();
    // Pixel (35,20) is map column 2, row 1, at pixel (3,4) inside that 16x16 tile.
    const QPoint pixel(2 * 16 + 3, 16 + 4);
    // Both as drawn: playfield 1 is in front where its pixel is not 0.
    EXPECT_EQ(form.Picture().At(pixel.x(), pixel.y()), Host(0x77));
    Child<QSpinBox>(&form, "SpinMapZoom")->setValue(1);
    MovePointer(&form, "MapPicture", pixel);
    EXPECT_EQ(Text(&form, "LabelMapHover"),
              "Playfield 1, map column 2 row 1: entry 0x70622 = 0x0006 (high byte at 0x70E22), "
              "tile 0x0006; pixel 0x00643 = 0x77");
    Child<QComboBox>(&form, "ComboMapPlayfield")->setCurrentIndex(0);
    EXPECT_EQ(form.Layer(), TMapLayer::Playfield0);
    EXPECT_EQ(form.Picture().At(pixel.x(), pixel.y()), Host(0x9A));
    // The hover text follows the playfield choice without the pointer moving again, from the last
    // pointer position.
    EXPECT_EQ(Text(&form, "LabelMapHover"),
              "Playfield 0, map column 2 row 1: entry 0x70022 = 0xC005 (high byte at 0x70822), "
              "tile 0x0005, mirrored, upside down; pixel 0x005BC = 0x9A");
    // (600,10) lies past the right of the map picture, so the text is cleared.
    MovePointer(&form, "MapPicture", QPoint(600, 10));
    EXPECT_EQ(Text(&form, "LabelMapHover"), "");
}

// ---- Grid and outline --------------------------------------------------------------------------

// The picture as the screen shows it: widget pixels at zoom 1 or 2 over a black picture.
TEST_F(VideoViewersTest, GridLinesBetweenTilesAndTheScreensPartOutlined) {
    WritePalette0(); // all memory 0: every picture pixel black
    TVideoMemoryForm memory{*rig.emulator};
    memory.RefreshView();
    // grab renders the view as it is shown, grid and outline included, which Picture() does not
    // hold.
    auto shown = [&](QWidget* form, const char* picture) {
        return Child<TInspectPictureView>(form, picture)->grab().toImage();
    };
    const QRgb black = qRgb(0, 0, 0);
    EXPECT_EQ(shown(&memory, "VramPicture").pixel(15, 5), black);
    // At zoom 2 the first 8x8 tile ends at widget x 15, so the grid line is at 16. The grid is on
    // by default here, and off by default in the tile map.
    EXPECT_NE(shown(&memory, "VramPicture").pixel(16, 5), black); // 8x8 tiles at zoom 2
    EXPECT_NE(shown(&memory, "VramPicture").pixel(5, 16), black);
    Child<QCheckBox>(&memory, "ChkVramGrid")->setChecked(false);
    EXPECT_EQ(shown(&memory, "VramPicture").pixel(16, 5), black);

    TTileMapForm map{*rig.emulator};
    Child<QSpinBox>(&map, "SpinMapZoom")->setValue(1);
    map.RefreshView();
    // The reset window: columns 0..255, lines 0..159; shown from column 96 and line 16.
    const QImage picture = shown(&map, "MapPicture");
    const QRgb white = qRgb(255, 255, 255);
    EXPECT_EQ(picture.pixel(96, 60), white);
    EXPECT_EQ(picture.pixel(255, 60), white);
    EXPECT_EQ(picture.pixel(150, 16), white);
    EXPECT_EQ(picture.pixel(150, 159), white);
    EXPECT_EQ(picture.pixel(150, 60), black);
    EXPECT_EQ(picture.pixel(16, 5), black); // no grid unless asked
    Child<QCheckBox>(&map, "ChkMapGrid")->setChecked(true);
    EXPECT_NE(shown(&map, "MapPicture").pixel(16, 5), black);
}

// ---- Export -------------------------------------------------------------------------------------

TEST_F(VideoViewersTest, ExportButtonsWriteTheShownPictureAsPng) {
    WritePalette0();
    // Two non-zero bytes make the compared pixels differ from a blank picture.
    Poke(0, {0x12, 0x34});
    TVideoMemoryForm memory{*rig.emulator};
    TTileMapForm map{*rig.emulator};
    const struct {
        TViewerWindow* form;
        const char* button;
        const TInspectImage* picture;
        const char* suggested;
    } cases[] = {
        {&memory, "BtnVramExport", &memory.Picture(), "vram-00000.png"},
        {&map, "BtnMapExport", &map.Picture(), "tilemap.png"},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const std::filesystem::path path = dir.path / (std::string(c.button) + ".png");
        bool seen = false;
        // click() blocks inside the dialog's own event loop, so this zero-delay timer runs once
        // the dialog is modal. It checks the suggested name, points the dialog at the temporary
        // file and accepts. seen proves that the dialog did appear.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen = true;
            EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(c.suggested))
                << dialog->selectedFiles().value(0).toStdString();
            dialog->selectFile(QString::fromStdString(path.string()));
            static_cast<QDialog*>(dialog)->accept();
        });
        Child<QPushButton>(c.form, c.button)->click();
        EXPECT_TRUE(seen);
        std::vector<uint32_t> pixels;
        int width = 0;
        int height = 0;
        std::string reason;
        // The file is compared with the form's picture, not the grabbed widget, so the export
        // holds neither the zoom nor the grid.
        ASSERT_TRUE(ReadPng(path, pixels, width, height, reason)) << reason;
        EXPECT_EQ(width, c.picture->width);
        EXPECT_EQ(height, c.picture->height);
        EXPECT_EQ(pixels, c.picture->pixels);
    }
}

// ---- The main window's Debug menu --------------------------------------------------------------

TEST(VideoViewersMenu, DebugMenuOpensBothWindows) {
    TTempDir dir;
    // A 512-byte zero ROM and a config naming it are enough for the main window to start a board.
    dir.Write("rom.bin", std::string(512, '\0'));
    dir.Write("config.txt", "bootrom rom.bin\n");
    auto form = std::make_unique<TMainForm>(dir.path, nullptr);
    QMenu* debug = nullptr;
    for (QAction* action : form->menuBar()->actions())
        if (action->text().remove('&') == "Debug") debug = action->menu();
    ASSERT_NE(debug, nullptr);
    for (const char* caption : {"Video Memory...", "Tile Map..."}) {
        QAction* item = nullptr;
        for (QAction* action : debug->actions())
            if (action->text() == caption) item = action;
        ASSERT_NE(item, nullptr) << caption;
        item->trigger();
        // Windows are looked up by the caption of the menu item that opens them.
        TViewerWindow* window = form->ViewerWindow(caption);
        ASSERT_NE(window, nullptr) << caption;
        EXPECT_TRUE(window->isVisible()) << caption;
        window->close();
    }
    // After close, the lookup still returns the windows, each of its own form type.
    EXPECT_NE(dynamic_cast<TVideoMemoryForm*>(form->ViewerWindow("Video Memory...")), nullptr);
    EXPECT_NE(dynamic_cast<TTileMapForm*>(form->ViewerWindow("Tile Map...")), nullptr);
    form->close();
}

} // namespace
