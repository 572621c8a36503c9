// The main window's viewers of the video chip and the sound channels: their Debug menu items
// (after the debugger's), their windows, and their refresh, at most 10 times a second and only
// while a window is shown. Also File > "Save Screenshot...".
#include "board/Emulator.h"
#include "tools/PngFile.h"
#include "ui/Formlinecop.h"
#include "ui/Formmain.h"
#include "ui/Formpalette.h"
#include "ui/Formsound.h"
#include "ui/Formsprites.h"
#include "ui/Formtilemap.h"
#include "ui/Formtimeline.h"
#include "ui/Formvideomemory.h"
#include "ui/ViewerWindow.h"
#include "video/FrameCompose.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <vector>

namespace {

// Pairs a Debug menu caption with a factory that builds that viewer's window for a given context
// and parent; the caption is also the key that ViewerWindow looks a window up by.
struct TViewerEntry {
    const char* caption;
    std::function<TViewerWindow*(const TViewerContext&, QWidget*)> make;
};

// The viewers in menu order.
const std::vector<TViewerEntry>& ViewerEntries() {
    // Built once, on the first call, and shared by menu building, window creation and lookup, so
    // an entry's index is also the index of its window in viewerWindows and of its menu item's
    // handler.
    static const std::vector<TViewerEntry> entries = {
        {"Video Memory...",
         [](const TViewerContext& c, QWidget* p) { return new TVideoMemoryForm(c.emulator, p); }},
        {"Tile Map...",
         [](const TViewerContext& c, QWidget* p) { return new TTileMapForm(c.emulator, p); }},
        {"Sprites...",
         [](const TViewerContext& c, QWidget* p) { return new TSpriteForm(c.emulator, p); }},
        {"Palette...",
         [](const TViewerContext& c, QWidget* p) { return new TPaletteForm(c.emulator, p); }},
        {"Line Coprocessor...",
         [](const TViewerContext& c, QWidget* p) { return new TLineCopForm(c.emulator, p); }},
        {"Frame Timeline...",
         [](const TViewerContext& c, QWidget* p) { return new TFrameTimelineForm(c.emulator, p); }},
        {"Sound...", [](const TViewerContext& c,
                        QWidget* p) { return new TSoundForm(c.emulator, c.audioOutput, p); }},
    };
    return entries;
}

} // namespace

// Builds one window per entry, in entry order, each parented to parent, and returns it paired with
// its caption; every call makes a fresh set of windows.
std::vector<TViewerItem> CreateViewerWindows(const TViewerContext& context, QWidget* parent) {
    std::vector<TViewerItem> items;
    for (const TViewerEntry& entry : ViewerEntries())
        items.push_back({entry.caption, entry.make(context, parent)});
    return items;
}

// The captions in menu order, without creating any window.
QStringList ViewerCaptions() {
    QStringList captions;
    for (const TViewerEntry& entry : ViewerEntries())
        captions << entry.caption;
    return captions;
}

// Keeps only the window pointers, in ViewerEntries order, which ViewerWindow and the menu handlers
// rely on by index; it dereferences emulator, so that must be set before the call.
void TMainForm::CreateViewerWindows() {
    for (const TViewerItem& item : ::CreateViewerWindows({*emulator, audioOutput}, this))
        viewerWindows.push_back(item.window);
}

// Deletes every window and empties the list, so later menu clicks and lookups find no window and
// return early.
void TMainForm::DestroyViewerWindows() {
    for (TViewerWindow* window : viewerWindows)
        delete window;
    viewerWindows.clear();
}

// Counts calls; a window refreshes only while shown and only when the count is a multiple of its
// own RefreshPeriods, e.g. with a period of 3 it refreshes on calls 3, 6, 9, and a hidden window
// costs nothing.
void TMainForm::RefreshViewerWindows() {
    ++viewerPeriods;
    for (TViewerWindow* window : viewerWindows)
        if (window->isVisible() && viewerPeriods % window->RefreshPeriods() == 0)
            window->RefreshView();
}

// Matches the caption against the entries and returns the window at the same index; null for an
// unknown caption or before the windows are created, when viewerWindows is shorter than the
// entries.
TViewerWindow* TMainForm::ViewerWindow(const QString& caption) const {
    const std::vector<TViewerEntry>& entries = ViewerEntries();
    for (size_t i = 0; i < entries.size() && i < viewerWindows.size(); ++i)
        if (caption == entries[i].caption) return viewerWindows[i];
    return nullptr;
}

// The screenshot item goes on the File menu; the viewer items follow a separator on the Debug
// menu, in entry order.
void TMainForm::BuildViewerMenus(QMenu* file, QMenu* debug) {
    connect(file->addAction("Save Screenshot..."), &QAction::triggered, this,
            [this] { ChooseScreenshotFile(); });
    if (ViewerEntries().empty()) return;
    debug->addSeparator();
    for (size_t i = 0; i < ViewerEntries().size(); ++i) {
        // Captures the index rather than a window, because the menu may be built before the
        // windows exist; the check below makes a click before creation or after destruction do
        // nothing.
        connect(debug->addAction(ViewerEntries()[i].caption), &QAction::triggered, this, [this, i] {
            if (i >= viewerWindows.size()) return;
            TViewerWindow* window = viewerWindows[i];
            window->show();
            window->raise();
            window->activateWindow();
            // Refreshes at once, so a window that was just shown does not wait for the next
            // refresh period to show the machine's state.
            window->RefreshView();
        });
    }
}

// ---- Screenshots -------------------------------------------------------------------------------

bool TMainForm::SaveScreenshot(const QString& path, bool scaled, QString& error) {
    // With no file name that error is given first, whether or not the machine is running.
    if (!board || path.isEmpty()) {
        error = path.isEmpty() ? "No file name given." : "The machine is not running.";
        return false;
    }
    // The picture on the screen; before the first presentation, the chip's picture as it stands.
    std::vector<uint32_t> frame(static_cast<size_t>(kFrameWidth) * kFrameHeight);
    // Once a frame has been presented, the copy of what the screen shows is used; before that, the
    // frame is composed from the video chip's current state into the 400 x 240 buffer.
    if (screen && screen->FramesDrawn() > 0)
        frame = screen->ShownFrame();
    else
        ComposeFrame(*board->GetVideo(), frame.data());
    std::vector<uint32_t> stretched;
    const uint32_t* pixels = frame.data();
    int width = kFrameWidth, height = kFrameHeight;
    // The window picture is made by stretching the frame into a separate buffer; pixels then
    // points into stretched, which stays alive until WritePng returns.
    if (scaled) {
        stretched.resize(static_cast<size_t>(kScreenWidth) * kScreenHeight);
        StretchFrame(frame.data(), stretched.data());
        pixels = stretched.data();
        width = kScreenWidth;
        height = kScreenHeight;
    }
    std::string reason;
    // WritePng's reason becomes the message the caller shows.
    if (!WritePng(path.toStdString(), pixels, width, height, reason)) {
        error = QString::fromStdString(reason);
        return false;
    }
    return true;
}

// The first "screenshotN.png" in the folder that does not exist yet.
static QString FreeScreenshotName(const std::filesystem::path& folder) {
    // Tries screenshot1.png, screenshot2.png and so on, stopping at the first that does not exist;
    // an error from exists counts as not existing. At 9999 that name is returned whether it exists
    // or not, which ends the loop.
    for (int n = 1;; ++n) {
        const std::filesystem::path path = folder / ("screenshot" + std::to_string(n) + ".png");
        std::error_code ec;
        if (!std::filesystem::exists(path, ec) || n >= 9999)
            return QString::fromStdString(path.string());
    }
}

// Asks for the file and whether to write the window picture; never overwrites without asking.
void TMainForm::ChooseScreenshotFile() {
    QDialog dialog(this);
    dialog.setObjectName("ScreenshotDialog");
    dialog.setWindowTitle("Save Screenshot");
    // Pre-filled with a free name in the work folder, so pressing Save without changes writes a
    // new file.
    auto* pathEdit = new QLineEdit(FreeScreenshotName(workFolder), &dialog);
    pathEdit->setObjectName("ScreenshotPath");
    pathEdit->setMinimumWidth(320);
    auto* browse = new QPushButton("Browse...", &dialog);
    auto* scaled = new QCheckBox("Window picture (600 x 408)", &dialog);
    scaled->setObjectName("ScreenshotScaled");
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(pathEdit, 1);
    pathRow->addWidget(browse);
    auto* form = new QFormLayout(&dialog);
    form->addRow("File:", pathRow);
    form->addRow(scaled);
    form->addRow(buttons);
    bool confirmed = false; // the file dialog has asked about overwriting already
    // Browse replaces the path with the file dialog's choice and marks it as confirmed; cancelling
    // the file dialog leaves both the path and the flag as they were.
    connect(browse, &QPushButton::clicked, &dialog, [&] {
        const QString path = QFileDialog::getSaveFileName(this, "Save Screenshot", pathEdit->text(),
                                                          "PNG images (*.png)");
        if (path.isEmpty()) return;
        pathEdit->setText(path);
        confirmed = true;
    });
    // textEdited fires only on the user's typing, not on setText, so a browsed name stays
    // confirmed while any hand edit makes an existing file be asked about again.
    connect(pathEdit, &QLineEdit::textEdited, &dialog, [&] { confirmed = false; });
    // The question is asked only for an unconfirmed path that exists, and a No keeps the dialog
    // open; a failed save also keeps it open with a warning, so only a written file closes it.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const QString path = pathEdit->text();
        if (!confirmed && QFileInfo::exists(path) &&
            QMessageBox::question(
                &dialog, "Save Screenshot",
                QString("%1 already exists.\nDo you want to replace it?").arg(path)) !=
                QMessageBox::Yes)
            return;
        QString error;
        if (!SaveScreenshot(path, scaled->isChecked(), error)) {
            QMessageBox::warning(&dialog, "Save Screenshot", error);
            return;
        }
        dialog.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Runs modally; the handlers capture this function's locals by reference, which holds because
    // they can run only inside exec.
    dialog.exec();
}
