// The "Video Memory" window: the video chip's 512 KB of video RAM as 8x8 or 16x16 tiles, as a
// chunky bitmap, as one bit plane in black and white, or as the chip's planes combined into
// colour indices, through palette 0, 1 or the live one. A bank choice, an address field and a
// scroll bar move through the memory; the pointer shows the address and byte under it; the
// picture exports as PNG. Refreshed by the main window while shown; reads the chip through its
// inspection functions only (video/InspectVideoRam.h).
#pragma once

#include "ui/ViewerWindow.h"
#include "video/InspectVideoRam.h"

#include <QPoint>
#include <QString>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSpinBox;
class TInspectPictureView;

class TVideoMemoryForm : public TViewerWindow {
public:
    explicit TVideoMemoryForm(TEmulator& emulator, QWidget* parent = nullptr);
    void RefreshView() override;

    // What the controls select now, and the picture last drawn.
    const TVramView& View() const { return view; }
    const TInspectImage& Picture() const { return picture; }
    // Says in the hover line what the picture point shows; (-1, -1) clears it.
    void ShowPoint(QPoint point);
    // The text for a picture point ("" outside the picture).
    QString PointText(QPoint point) const;

private:
    void LayoutChosen();
    void BankChosen();
    void AddressEntered();
    void ScrollMoved(int value);
    void SizeChanged();
    // Shows the view from `start` and moves the address field and the scroll bar there.
    void MoveTo(uint32_t start);
    void UpdateScrollBar();
    void ExportClicked();

    TVramView view;
    TInspectImage picture;
    QPoint hoverPoint{-1, -1};

    QCheckBox* chkGrid = nullptr;
    QComboBox* comboLayout = nullptr;
    QComboBox* comboBank = nullptr;
    QComboBox* comboPalette = nullptr;
    QLineEdit* editAddress = nullptr;
    QSpinBox* spinWidth = nullptr;
    QSpinBox* spinRows = nullptr;
    QSpinBox* spinZoom = nullptr;
    QScrollBar* scrollAddress = nullptr;
    TInspectPictureView* pictureView = nullptr;
    QLabel* labelAddress = nullptr;
    QLabel* labelWidth = nullptr;
    QLabel* labelHover = nullptr;
    QLabel* labelMessage = nullptr;
    QPushButton* btnExport = nullptr;
};
