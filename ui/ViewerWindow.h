// The base of the windows that show the inside of the video chip and the sound channels. The
// main window refreshes each one while it is shown, at most 10 times a second, whether the
// machine runs or is stopped (so a debugger step shows within a tenth of a second); a window
// that is not shown costs nothing. A viewer only reads the machine: its data comes from the
// core's inspection functions, which change nothing the machine does.
#pragma once

#include "video/InspectImage.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class TEmulator;
class TVELKVideo;
class QLabel;
class TAudioOutput;

// What a viewer may look at: the emulator (its board and devices) and the host's audio output
// (null when silent).
struct TViewerContext {
    TEmulator& emulator;
    TAudioOutput* audioOutput;
};

class TViewerWindow : public QWidget {
public:
    TViewerWindow(TEmulator& emulator, QWidget* parent);
    // Shows the machine as it is now.
    virtual void RefreshView() = 0;
    // How many of the main window's refresh periods (a tenth of a second) pass between two
    // refreshes while the window is shown: 1 for every period.
    virtual int RefreshPeriods() const { return 1; }

    // The picture as a QImage (a copy).
    static QImage ToQImage(const TInspectImage& image);
    // Asks for a file name (suggested first) and writes the picture there as PNG. False when
    // the user cancelled or the file could not be written (then with a message box).
    bool ExportPng(const TInspectImage& image, const QString& suggested);
    // Writes the picture as PNG without asking. False with the reason in error.
    static bool WritePngFile(const TInspectImage& image, const QString& path, QString& error);

protected:
    // The video chip, read only.
    const TVELKVideo* Video() const;
    // A label showing a value, which the user can select and copy.
    static QLabel* ValueLabel(QWidget* parent, const char* name);

    TEmulator& emulator;
};

// Every viewer, in the Debug menu's order, with its menu caption: the main window's set, for
// the tests and benchmarks too. The windows are not shown; parent owns them when given.
struct TViewerItem {
    QString caption;
    TViewerWindow* window;
};
std::vector<TViewerItem> CreateViewerWindows(const TViewerContext& context, QWidget* parent);
// The viewers' Debug menu captions in order.
QStringList ViewerCaptions();
