// The "Frame Timeline" window: the events of the last complete frame, line by line. A strip of
// the frame's 312 raster lines marks each line that holds events, by kind; a click on a line
// lists its events with their cycles. The frame can be held and exported as text. The window
// records only while it is shown: it attaches its timeline to the board when shown and detaches
// it when hidden.
#pragma once

#include "ui/ViewerWindow.h"
#include "video/FrameTimeline.h"

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

// The frame's lines from top to bottom, kLineHeight pixels each, a coloured mark per kind of
// event in its column; the selected line framed.
class TTimelineStrip : public QWidget {
public:
    static constexpr int kLineHeight = 2;
    static constexpr int kMarkWidth = 14;
    explicit TTimelineStrip(QWidget* parent);
    void SetMarks(std::vector<uint8_t> lineMarks);
    void SetSelectedLine(int line);
    QSize sizeHint() const override;
    std::function<void(int line)> onLineClicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::vector<uint8_t> marks;
    int selected = -1;
};

class TFrameTimelineForm : public TViewerWindow {
public:
    TFrameTimelineForm(TEmulator& emulator, QWidget* parent);
    ~TFrameTimelineForm() override;
    void RefreshView() override;
    // A frame a half second: the list stays readable, and the window costs a fifth as much.
    int RefreshPeriods() const override { return 5; }

    // Lists the events of a line of the shown frame (as a click on the strip does).
    void SelectLine(int line);
    // Writes the shown frame as text; false with the reason in error.
    bool ExportTo(const QString& path, QString& error);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Attach(bool on);
    void ListSelectedLine();
    void ExportClicked();

    std::unique_ptr<TFrameTimeline> timeline;
    // The frame on show: a copy, so that holding it keeps it.
    std::vector<TTimelineEvent> shown;
    uint64_t shownDropped = 0;
    uint64_t shownFrame = 0;
    int selectedLine = -1;
    // The texts the event list shows now.
    QStringList listedLines;

    TTimelineStrip* strip = nullptr;
    QCheckBox* chkHold = nullptr;
    QPushButton* btnExport = nullptr;
    QLabel* labelFrame = nullptr;
    QLabel* labelLine = nullptr;
    QListWidget* listEvents = nullptr;
    QLabel* labelMessage = nullptr;
};
