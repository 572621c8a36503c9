// The "Sprites" viewer: the chip's sprite settings, the 128 sprite records in a table with
// whether each is drawn, the selected sprite's picture through the live palette, and the visible
// frame with the place of every drawn sprite outlined (the selected one in its own colour).
// Clicking the frame selects the sprite in front at that point. The selected sprite, all
// sprites as a sheet, and the outlined frame can be saved as PNG. Only reads the machine.
#pragma once

#include "ui/ViewerWindow.h"

#include <QString>

class QLabel;
class QPushButton;
class QTableWidget;
class TPictureLabel;

class TSpriteForm : public TViewerWindow {
public:
    TSpriteForm(TEmulator& emulator, QWidget* parent = nullptr);
    void RefreshView() override;

    // The sprite whose row is selected, -1 for none.
    int SelectedSprite() const;
    void SelectSprite(int n);

private:
    void ShowSettings();
    void ShowTable();
    void ShowSelected();
    void SetCell(int row, int column, const QString& text);
    void ScreenClicked(int x, int y);

    QLabel* labelEnabled = nullptr;
    QLabel* labelBank = nullptr;
    QLabel* labelControl = nullptr;
    QLabel* labelHeightMode = nullptr;
    QLabel* labelPage = nullptr;
    QTableWidget* table = nullptr;
    TPictureLabel* spriteView = nullptr;
    QLabel* labelDetail = nullptr;
    TPictureLabel* screenView = nullptr;
    QPushButton* btnExportSprite = nullptr;
    QPushButton* btnExportSheet = nullptr;
    QPushButton* btnExportScreen = nullptr;
};
