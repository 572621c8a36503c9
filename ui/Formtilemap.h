// The "Tile Map" window: the maps of the tile modes as the registers select them now, drawn with
// their tiles as the screen draws them (playfield 0, playfield 1, or both as drawn), with the
// part the screen shows outlined, the mode's name and the map and tile addresses as text. The
// pointer shows the map entry under it; the picture exports as PNG. Refreshed by the main window
// while shown; reads the chip through its inspection functions only (video/InspectTileMap.h).
#pragma once

#include "ui/ViewerWindow.h"
#include "video/InspectTileMap.h"

#include <QPoint>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TInspectPictureView;

class TTileMapForm : public TViewerWindow {
public:
    explicit TTileMapForm(TEmulator& emulator, QWidget* parent = nullptr);
    void RefreshView() override;

    TMapLayer Layer() const { return layer; }
    const TInspectImage& Picture() const { return picture; }
    // Says in the hover line what the picture point shows; (-1, -1) clears it.
    void ShowPoint(QPoint point);
    // The text for a picture point ("" outside the picture).
    QString PointText(QPoint point) const;

private:
    void ExportClicked();

    TMapLayer layer = TMapLayer::AsDrawn;
    TPaletteChoice palette = TPaletteChoice::Live;
    TInspectImage picture;
    QPoint hoverPoint{-1, -1};

    QComboBox* comboLayer = nullptr;
    QComboBox* comboPalette = nullptr;
    QSpinBox* spinZoom = nullptr;
    QCheckBox* chkGrid = nullptr;
    QPushButton* btnExport = nullptr;
    QLabel* labelMode = nullptr;
    QLabel* labelAddresses = nullptr;
    QLabel* labelWindow = nullptr;
    TInspectPictureView* pictureView = nullptr;
    QLabel* labelHover = nullptr;
};
