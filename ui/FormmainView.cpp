// The main window's View menu: the picture at the 600 x 408 stretch (the default) or at one to
// four times the 400 x 240 frame, the window fitting itself around it; and full screen, where
// the menu bar and the status bar go and the picture is as large as the screen allows, keeping
// its shape, with black bars. Scroll Lock, which the emulated keyboard has no code for, enters
// and leaves full screen. The choices are kept in the user's settings for the next start.
#include "ui/Formmain.h"
#include "ui/Settings.h"
#include "video/FrameCompose.h"

#include <QActionGroup>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>

namespace {

constexpr const char* kPictureKey = "View/Picture";
constexpr const char* kFullScreenKey = "View/FullScreen";
constexpr const char* kStretchedName = "600x408";

QString PictureName(int scale) {
    return scale == TMainForm::kStretchedPicture ? QString(kStretchedName)
                                                 : QString("%1x").arg(scale);
}

// The scale a settings value names; the stretch for anything else.
int PictureScaleNamed(const QString& name) {
    for (int scale = 1; scale <= TMainForm::kLargestScale; ++scale)
        if (name == PictureName(scale)) return scale;
    return TMainForm::kStretchedPicture;
}

QSize PictureSizeFor(int scale) {
    if (scale == TMainForm::kStretchedPicture) return {kScreenWidth, kScreenHeight};
    return {kFrameWidth * scale, kFrameHeight * scale};
}

} // namespace

QKeySequence TMainForm::FullScreenKey() {
    return QKeySequence(Qt::Key_ScrollLock);
}

void TMainForm::BuildViewMenu() {
    QMenu* view = menuBar()->addMenu("&View");
    pictureItems = new QActionGroup(this);
    for (int scale = kStretchedPicture; scale <= kLargestScale; ++scale) {
        const QSize size = PictureSizeFor(scale);
        const QString caption =
            scale == kStretchedPicture
                ? QString("%1 x %2 (Default)").arg(size.width()).arg(size.height())
                : QString("%1x (%2 x %3)").arg(scale).arg(size.width()).arg(size.height());
        QAction* item = view->addAction(caption);
        item->setCheckable(true);
        item->setData(scale);
        pictureItems->addAction(item);
        connect(item, &QAction::triggered, this, [this, scale] { SetPictureScale(scale); });
    }
    view->addSeparator();
    fullScreenItem = view->addAction("Full Screen");
    fullScreenItem->setCheckable(true);
    fullScreenItem->setShortcut(FullScreenKey());
    // The window holds the item too, so that its key works while the menu bar is hidden.
    addAction(fullScreenItem);
    connect(fullScreenItem, &QAction::triggered, this, [this](bool on) { SetFullScreen(on); });
}

void TMainForm::SetPictureScale(int scale) {
    if (scale < kStretchedPicture || scale > kLargestScale) scale = kStretchedPicture;
    pictureScale = scale;
    for (QAction* item : pictureItems->actions())
        if (item->data().toInt() == scale) item->setChecked(true);
    screen->SetPictureSize(PictureSizeFor(scale));
    if (!fullScreen) layout()->activate(); // the window fits the picture at once
    SaveView();
}

void TMainForm::SetFullScreen(bool on) {
    if (on && !fullScreen) normalPosition = pos();
    fullScreen = on;
    fullScreenItem->setChecked(on);
    menuBar()->setVisible(!on);
    statusBar()->setVisible(!on);
    screen->SetFullScreen(on);
    layout()->setSizeConstraint(on ? QLayout::SetDefaultConstraint : QLayout::SetFixedSize);
    setWindowState(on ? windowState() | Qt::WindowFullScreen
                      : windowState() & ~Qt::WindowFullScreen);
    if (isVisible()) FitToScreen();
    SaveView();
}

// Without a window manager that handles the full-screen state, the window covers the screen by
// itself; and back at its picture's size where it was before.
void TMainForm::FitToScreen() {
    if (fullScreen) {
        if (QScreen* display = QWidget::screen()) setGeometry(display->geometry());
    } else {
        layout()->activate();
        move(normalPosition);
    }
}

void TMainForm::RestoreView() {
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    const int scale = PictureScaleNamed(settings.value(kPictureKey).toString());
    const bool full = settings.value(kFullScreenKey, false).toBool();
    SetPictureScale(scale);
    if (full) SetFullScreen(true);
}

void TMainForm::SaveView() const {
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    settings.setValue(kPictureKey, PictureName(pictureScale));
    settings.setValue(kFullScreenKey, fullScreen);
}
