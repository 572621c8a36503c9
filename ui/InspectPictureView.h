// A viewer window's picture: the picture drawn `zoom` times its size, with an optional grid
// between cells (tiles) and an optional outlined rectangle, reporting the picture point under the
// pointer (so the window can say what lies there). Owns a copy of the picture as a QImage; paints
// nothing else.
#pragma once

#include "video/InspectImage.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

class TInspectPictureView : public QWidget {
public:
    explicit TInspectPictureView(QWidget* parent = nullptr);

    void SetPicture(const TInspectImage& picture);
    void SetZoom(int zoom);
    int Zoom() const { return zoom; }
    // The rectangle in picture points; an empty one draws none.
    void SetOutline(const QRect& rect);
    // Lines between cells of this size in picture points; an empty size draws none.
    void SetGrid(const QSize& cell);
    // The picture point under a widget position; (-1, -1) outside the picture.
    QPoint PicturePoint(QPoint position) const;

    // Called with the picture point under the pointer as it moves, (-1, -1) when it leaves.
    std::function<void(QPoint)> onHover;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void FitSize();

    QImage image;
    TInspectImage shown; // the picture image was made from
    int zoom = 2;
    QRect outline;
    QSize grid;
};
