// A label that shows a viewer's picture enlarged by a whole factor and tells where the mouse
// points and clicks, in the picture's own pixels.
#pragma once

#include "ui/ViewerWindow.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

#include <functional>

class TPictureLabel : public QLabel {
public:
    TPictureLabel(const char* name, int scale, QWidget* parent) : QLabel(parent), scale(scale) {
        setObjectName(name);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setMouseTracking(true);
    }

    // A picture like the one shown repaints nothing.
    void ShowPicture(const TInspectImage& image) {
        if (image.width == shown.width && image.height == shown.height &&
            image.pixels == shown.pixels && !pixmap().isNull())
            return;
        shown = image;
        pictureWidth = image.width;
        pictureHeight = image.height;
        const QImage picture = TViewerWindow::ToQImage(image);
        setPixmap(
            QPixmap::fromImage(picture.scaled(picture.width() * scale, picture.height() * scale)));
    }

    // Called with the picture pixel under the mouse; (-1, -1) when it leaves the picture.
    std::function<void(int x, int y)> onHover;
    // Called with the picture pixel clicked.
    std::function<void(int x, int y)> onClick;

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = PicturePixel(event->position().toPoint());
        if (onHover) onHover(at.x(), at.y());
    }
    void leaveEvent(QEvent*) override {
        if (onHover) onHover(-1, -1);
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = PicturePixel(event->position().toPoint());
        if (onClick && at.x() >= 0) onClick(at.x(), at.y());
    }

private:
    QPoint PicturePixel(QPoint position) const {
        const int x = position.x() / scale;
        const int y = position.y() / scale;
        if (position.x() < 0 || position.y() < 0 || x >= pictureWidth || y >= pictureHeight)
            return {-1, -1};
        return {x, y};
    }

    int scale;
    TInspectImage shown;
    int pictureWidth = 0;
    int pictureHeight = 0;
};
