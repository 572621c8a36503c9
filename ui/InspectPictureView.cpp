// A viewer window's zoomed picture with its outline and pointer reports.
#include "ui/InspectPictureView.h"

#include "ui/ViewerWindow.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

TInspectPictureView::TInspectPictureView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    // With no image yet, FitSize's std::max keeps the widget at 1x1 instead of zero size.
    FitSize();
}

// A picture like the one shown (the usual case while the machine runs) repaints nothing.
void TInspectPictureView::SetPicture(const TInspectImage& picture) {
    // The null-image check lets the first picture through even when it matches the
    // default-constructed one.
    if (picture.width == shown.width && picture.height == shown.height &&
        picture.pixels == shown.pixels && !image.isNull())
        return;
    shown = picture;
    image = TViewerWindow::ToQImage(picture);
    FitSize();
    update();
}

void TInspectPictureView::SetZoom(int newZoom) {
    // The lower bound of 1 keeps PicturePoint's division by zoom defined.
    zoom = std::clamp(newZoom, 1, 16);
    FitSize();
    update();
}

void TInspectPictureView::SetOutline(const QRect& rect) {
    if (rect == outline) return;
    outline = rect;
    update();
}

void TInspectPictureView::SetGrid(const QSize& cell) {
    if (cell == grid) return;
    grid = cell;
    update();
}

QPoint TInspectPictureView::PicturePoint(QPoint position) const {
    // Negatives are rejected before dividing, because C++ division truncates toward zero and -1 /
    // 2 would land in column 0.
    if (position.x() < 0 || position.y() < 0) return {-1, -1};
    // For example, at zoom 2, widget position (7, 5) gives picture point (3, 2).
    const QPoint point(position.x() / zoom, position.y() / zoom);
    if (point.x() >= image.width() || point.y() >= image.height()) return {-1, -1};
    return point;
}

void TInspectPictureView::FitSize() {
    setFixedSize(std::max(1, image.width() * zoom), std::max(1, image.height() * zoom));
}

void TInspectPictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (image.isNull()) return;
    const int width = image.width() * zoom;
    const int height = image.height() * zoom;
    painter.drawImage(QRect(0, 0, width, height), image);
    if (!grid.isEmpty()) {
        painter.setPen(QPen(QColor(128, 128, 128, 160), 1));
        // Lines start one cell in, so none is drawn on the left or top edge; with 8x8 cells at
        // zoom 2 they fall at 16, 32 and so on.
        for (int x = grid.width() * zoom; x < width; x += grid.width() * zoom)
            painter.drawLine(x, 0, x, height - 1);
        for (int y = grid.height() * zoom; y < height; y += grid.height() * zoom)
            painter.drawLine(0, y, width - 1, y);
    }
    if (outline.isEmpty()) return;
    // Black around white: seen on any colours.
    const QRect box(outline.x() * zoom, outline.y() * zoom, outline.width() * zoom - 1,
                    outline.height() * zoom - 1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawRect(box);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(box);
}

void TInspectPictureView::mouseMoveEvent(QMouseEvent* event) {
    // Positions outside the picture reach the callback as (-1, -1), the same as leaving.
    if (onHover) onHover(PicturePoint(event->position().toPoint()));
}

void TInspectPictureView::leaveEvent(QEvent*) {
    if (onHover) onHover({-1, -1});
}
