// The "Frame Timeline" window.
#include "ui/Formtimeline.h"

#include "base/AtomicFile.h"
#include "board/Emulator.h"
#include "ui/DebugWidgets.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The marks' colours, by bit of TTimelineMark.
constexpr QRgb kMarkColours[kTimelineMarkCount] = {
    0xFF3070E0, // CPU writes: blue
    0xFF20A040, // LineCop writes: green
    0xFFE0A000, // palette: amber
    0xFFA040C0, // blits: purple
    0xFFE03030, // interrupts: red
};

// The names are in the same bit order as kMarkColours. The legend pairs them by index.
constexpr const char* kMarkNames[kTimelineMarkCount] = {"CPU writes", "LineCop writes", "palette",
                                                        "blits", "interrupts"};

// The strip's columns, in their colours.
QString LegendText() {
    // Each kind of mark gets a square (&#9632;) in its colour followed by its name, as rich text
    // for the legend label.
    QString text;
    for (int mark = 0; mark < kTimelineMarkCount; ++mark)
        text += QString("<span style=\"color:%1\">&#9632;</span> %2&nbsp;&nbsp; ")
                    .arg(QColor::fromRgb(kMarkColours[mark]).name(), kMarkNames[mark]);
    return text;
}

} // namespace

// The fixed size keeps the strip from stretching. This matters because mousePressEvent maps pixels
// back to lines using the same sizes that paintEvent draws with.
TTimelineStrip::TTimelineStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("TimelineStrip");
    setFixedSize(sizeHint());
    setToolTip("Raster lines 0 to 311, top to bottom. Click a line to list its events.");
}

// There is one column kMarkWidth wide per kind of mark, plus a 1-pixel border on each side. With
// five kinds and 312 lines this comes to 5*14+2 = 72 by 312*2+2 = 626.
QSize TTimelineStrip::sizeHint() const {
    return {kTimelineMarkCount * kMarkWidth + 2,
            static_cast<int>(TFrameTimeline::kLinesPerFrame) * kLineHeight + 2};
}

// A frame like the one before (the usual case) repaints nothing.
void TTimelineStrip::SetMarks(std::vector<uint8_t> lineMarks) {
    // The vectors are compared line by line. A frame with the same marks as the last one triggers
    // no update.
    if (lineMarks == marks) return;
    marks = std::move(lineMarks);
    update();
}

void TTimelineStrip::SetSelectedLine(int line) {
    selected = line;
    update();
}

void TTimelineStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x20, 0x20, 0x20));
    for (size_t line = 0; line < marks.size(); ++line) {
        const int y = 1 + static_cast<int>(line) * kLineHeight;
        for (int mark = 0; mark < kTimelineMarkCount; ++mark)
            if (marks[line] & (1 << mark))
                painter.fillRect(1 + mark * kMarkWidth, y, kMarkWidth - 1, kLineHeight,
                                 QColor::fromRgb(kMarkColours[mark]));
    }
    if (selected >= 0) {
        painter.setPen(Qt::white);
        painter.drawRect(0, selected * kLineHeight, width() - 1, kLineHeight + 1);
    }
}

void TTimelineStrip::mousePressEvent(QMouseEvent* event) {
    const int line = (static_cast<int>(event->position().y()) - 1) / kLineHeight;
    if (line < 0 || line >= static_cast<int>(TFrameTimeline::kLinesPerFrame)) return;
    if (onLineClicked) onLineClicked(line);
}

// Nothing is attached here. Recording starts only when showEvent attaches the timeline.
TFrameTimelineForm::TFrameTimelineForm(TEmulator& owner, QWidget* parent)
    : TViewerWindow(owner, parent) {
    setWindowTitle("Frame Timeline");
    resize(900, 680);

    strip = new TTimelineStrip(this);
    // A click on the strip goes through SelectLine, as a call from outside would.
    strip->onLineClicked = [this](int line) { SelectLine(line); };
    chkHold = new QCheckBox("Hold frame", this);
    chkHold->setObjectName("ChkHoldFrame");
    btnExport = new QPushButton("Export Text...", this);
    btnExport->setObjectName("BtnExportTimeline");
    connect(btnExport, &QPushButton::clicked, this, [this] { ExportClicked(); });
    labelFrame = new QLabel(this);
    labelFrame->setObjectName("LabelFrame");
    labelLine = new QLabel("Click a line of the strip to list its events.", this);
    labelLine->setObjectName("LabelLine");
    listEvents = new QListWidget(this);
    listEvents->setObjectName("ListEvents");
    listEvents->setFont(DebugMonospaceFont());
    listEvents->setUniformItemSizes(true);
    labelMessage = MessageLabel(this);
    auto* legend = new QLabel(LegendText(), this);
    legend->setObjectName("LabelLegend");

    auto* top = new QHBoxLayout;
    top->addWidget(chkHold);
    top->addWidget(btnExport);
    top->addStretch();
    top->addWidget(labelFrame);
    auto* right = new QVBoxLayout;
    right->addWidget(labelLine);
    right->addWidget(listEvents, 1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(strip, 0, Qt::AlignTop);
    middle->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(legend);
    layout->addLayout(middle, 1);
    layout->addWidget(labelMessage);
    // This text stays until RefreshView first sees a completed frame.
    labelFrame->setText("Waiting for a complete frame");
}

// The timeline is detached here, while the unique_ptr still holds it, so that the board is not
// left pointing at the timeline this window owns.
TFrameTimelineForm::~TFrameTimelineForm() {
    Attach(false);
}

// The storage is made the first time the window is shown.
void TFrameTimelineForm::Attach(bool on) {
    TVELKBoard& board = emulator.GetBoard();
    if (!on) {
        // The timeline is detached only if the board holds this window's timeline. A timeline
        // attached by anyone else is left in place.
        if (timeline && board.Timeline() == timeline.get()) board.AttachTimeline(nullptr);
        return;
    }
    // The timeline is made once and kept through hide and show, so showing the window again reuses
    // the same storage.
    if (!timeline) timeline = std::make_unique<TFrameTimeline>();
    board.AttachTimeline(timeline.get());
}

void TFrameTimelineForm::showEvent(QShowEvent* event) {
    Attach(true);
    TViewerWindow::showEvent(event);
}

void TFrameTimelineForm::hideEvent(QHideEvent* event) {
    Attach(false);
    TViewerWindow::hideEvent(event);
}

// Nothing happens before the first show (no timeline), while the frame is held, when no frame is
// complete, or when the completed count has not moved since the last one shown. Only a new frame
// is copied in, with its dropped count.
void TFrameTimelineForm::RefreshView() {
    if (!timeline || chkHold->isChecked()) return;
    if (!timeline->HasFrame() || timeline->CompletedFrames() == shownFrame) return;
    shownFrame = timeline->CompletedFrames();
    shown = timeline->Frame();
    shownDropped = timeline->Dropped();
    labelFrame->setText(QString("%1 events, %2 dropped").arg(shown.size()).arg(shownDropped));
    // The marks come from the copied frame, so the strip and the list describe the same frame.
    strip->SetMarks(TimelineLineMarks(shown));
    // Until the user picks a line, the first line with events is listed.
    if (selectedLine < 0 && !shown.empty())
        SelectLine(shown.front().line);
    else
        ListSelectedLine();
}

// The line is kept even when the shown frame has no events on it, so later frames list that line
// too.
void TFrameTimelineForm::SelectLine(int line) {
    selectedLine = line;
    strip->SetSelectedLine(line);
    ListSelectedLine();
}

// The whole shown frame is scanned for events on the selected line. The label's count is always
// rewritten, but the list is rewritten only when the texts change.
void TFrameTimelineForm::ListSelectedLine() {
    if (selectedLine < 0) return;
    QStringList lines;
    for (const TTimelineEvent& event : shown)
        if (event.line == selectedLine) lines << QString::fromStdString(TimelineEventText(event));
    labelLine->setText(QString("Line %1: %2 events").arg(selectedLine).arg(lines.size()));
    // Events that read as before are left as they are: no list rebuilt, nothing repainted.
    if (lines == listedLines) return;
    listedLines = lines;
    listEvents->clear();
    listEvents->addItems(lines);
}

// A shownFrame of zero means no frame has been copied yet. Export writes the copy, so the file
// matches what is shown even while the frame is held. Either error is also put in the message
// label.
bool TFrameTimelineForm::ExportTo(const QString& path, QString& error) {
    if (shownFrame == 0) {
        error = "No complete frame has been recorded yet.";
        labelMessage->setText(error);
        return false;
    }
    // Written whole or not at all: a file that was there is never left half-written.
    const std::string text = TimelineFrameText(shown, shownDropped);
    std::string reason;
    // ReplaceFileContents takes bytes, so the text's chars are passed as uint8_t with the string's
    // length.
    if (!ReplaceFileContents(path.toStdString(), reinterpret_cast<const uint8_t*>(text.data()),
                             text.size(), reason)) {
        error = QString("Cannot write %1: %2").arg(path, QString::fromStdString(reason));
        labelMessage->setText(error);
        return false;
    }
    // A message left by an earlier failure is cleared once a write succeeds.
    labelMessage->clear();
    return true;
}

// An empty path means the dialog was cancelled. The error is not used here because ExportTo
// already shows it.
void TFrameTimelineForm::ExportClicked() {
    const QString path = QFileDialog::getSaveFileName(this, "Export Frame Timeline", "timeline.txt",
                                                      "Text files (*.txt);;All files (*)");
    if (path.isEmpty()) return;
    QString error;
    ExportTo(path, error);
}
