// Shared parts of the viewer windows: picture conversion and PNG export.
#include "ui/ViewerWindow.h"

#include "board/Emulator.h"
#include "tools/PngFile.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

#include <utility>

TViewerWindow::TViewerWindow(TEmulator& emu, QWidget* parent)
    : QWidget(parent, Qt::Window), emulator(emu) {}

const TVELKVideo* TViewerWindow::Video() const {
    // std::as_const selects the const overload of GetBoard, so the chip pointer comes back
    // read-only.
    return std::as_const(emulator).GetBoard().GetVideo();
}

QLabel* TViewerWindow::ValueLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QImage TViewerWindow::ToQImage(const TInspectImage& image) {
    // A picture with no area gives a null QImage, which the picture views treat as nothing to
    // draw.
    if (image.width <= 0 || image.height <= 0) return {};
    // The chip's colours have no transparency: an entry never written (0) shows black, as on the
    // screen.
    QImage out(image.width, image.height, QImage::Format_RGB32);
    // Each row goes into its own scanLine. The row index is widened to size_t before multiplying,
    // so the offset is computed in size_t.
    for (int32_t y = 0; y < image.height; ++y)
        std::copy_n(&image.pixels[static_cast<size_t>(y) * image.width], image.width,
                    reinterpret_cast<uint32_t*>(out.scanLine(y)));
    return out;
}

bool TViewerWindow::WritePngFile(const TInspectImage& image, const QString& path, QString& error) {
    // Checked here so WritePng is never called with empty pixel data.
    if (image.width <= 0 || image.height <= 0) {
        error = "There is no picture to save.";
        return false;
    }
    std::string reason;
    if (!WritePng(path.toStdString(), image.pixels.data(), image.width, image.height, reason)) {
        error = QString::fromStdString(reason);
        return false;
    }
    return true;
}

bool TViewerWindow::ExportPng(const TInspectImage& image, const QString& suggested) {
    const QString path =
        QFileDialog::getSaveFileName(this, "Export PNG", suggested, "PNG images (*.png)");
    // An empty path means the dialog was cancelled; it returns false with no message.
    if (path.isEmpty()) return false;
    QString error;
    if (!WritePngFile(image, path, error)) {
        QMessageBox::warning(this, windowTitle(), error);
        return false;
    }
    return true;
}
