// The "Palette" viewer: both palettes as 16 x 16 swatches with their 12-bit values as the CPU
// wrote them and their host colours, which palette is live and which one the CPU writes, and the
// copies of the live palette that the current frame's lines were drawn with, as a picture of one
// row per line and one column per entry; pointing at it tells the line, the entry and its value.
// The shown palette's swatches and the per-line picture can be saved as PNG. Only reads the
// machine.
#pragma once

#include "ui/ViewerWindow.h"

#include <QString>

#include <array>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TPictureLabel;

class TPaletteForm : public TViewerWindow {
public:
    TPaletteForm(TEmulator& emulator, QWidget* parent = nullptr);
    void RefreshView() override;

private:
    void ShowPalettes();
    void ShowEntry(int palette, int entry);
    void LineHovered(int x, int y);

    QLabel* labelSelect = nullptr;
    QTabWidget* tabs = nullptr;
    std::array<QTableWidget*, 2> tables{};
    QLabel* labelEntry = nullptr;
    TPictureLabel* lineView = nullptr;
    QLabel* labelHover = nullptr;
    QPushButton* btnExportPalette = nullptr;
    QPushButton* btnExportLines = nullptr;
    // The point of the per-line picture under the mouse, -1 when none: its text follows the
    // machine while the mouse rests.
    int hoverX = -1;
    int hoverY = -1;
};
