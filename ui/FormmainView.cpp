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

constexpr const char* kPictureSetting = "View/Picture";
constexpr const char* kFullScreenSetting = "View/FullScreen";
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
    // The key shows beside the item; the window's key handling answers it, menu bar or not.
    fullScreenItem = view->addAction("Full Screen\tScroll Lock");
    fullScreenItem->setCheckable(true);
    connect(fullScreenItem, &QAction::triggered, this, [this](bool on) { SetFullScreen(on); });
}

void TMainForm::SetPictureScale(int scale) {
    if (scale < kStretchedPicture || scale > kLargestScale) scale = kStretchedPicture;
    pictureScale = scale;
    for (QAction* item : pictureItems->actions())
        if (item->data().toInt() == scale) item->setChecked(true);
    screen->SetPictureSize(PictureSizeFor(scale));
    if (!fullScreen) FitToPicture(); // the window fits the picture at once
    SaveView();
}

void TMainForm::SetFullScreen(bool on) {
    if (on && !fullScreen) normalPosition = pos();
    fullScreen = on;
    fullScreenItem->setChecked(on);
    menuBar()->setVisible(!on);
    statusBar()->setVisible(!on);
    screen->SetFullScreen(on);
    // Centred in the backdrop at its picture's size; full screen, it takes the whole backdrop.
    centralWidget()->layout()->setAlignment(screen, on ? Qt::Alignment() : Qt::AlignCenter);
    // The fixed-size layout pins the window's own least and largest size: full screen lifts them.
    layout()->setSizeConstraint(on ? QLayout::SetDefaultConstraint : QLayout::SetFixedSize);
    if (on) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (on && !isVisible())
        setWindowState(windowState() | Qt::WindowFullScreen); // taken at the first show
    else if (!on)
        setWindowState(windowState() & ~Qt::WindowFullScreen);
    if (isVisible()) FitToScreen();
    SaveView();
}

// Without a window manager that handles the full-screen state, the window covers the screen by
// itself; and back at its picture's size where it was before. A change of geometry drops the
// full-screen state, so the state is set after it.
// The screen sits in the backdrop's layout inside the window's: the inner one takes the
// picture's size first, then the window's own one fits around it.
void TMainForm::FitToPicture() {
    centralWidget()->layout()->activate();
    layout()->invalidate();
    layout()->activate();
}

void TMainForm::FitToScreen() {
    if (fullScreen) {
        if (QScreen* display = QWidget::screen()) setGeometry(display->geometry());
        setWindowState(windowState() | Qt::WindowFullScreen);
    } else {
        FitToPicture();
        move(normalPosition);
    }
}

void TMainForm::RestoreView() {
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    const int scale = PictureScaleNamed(settings.value(kPictureSetting).toString());
    const bool full = settings.value(kFullScreenSetting, false).toBool();
    SetPictureScale(scale);
    if (full) SetFullScreen(true);
}

void TMainForm::SaveView() const {
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    settings.setValue(kPictureSetting, PictureName(pictureScale));
    settings.setValue(kFullScreenSetting, fullScreen);
}
