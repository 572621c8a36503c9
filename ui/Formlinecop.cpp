// The "Line Coprocessor" window.
#include "ui/Formlinecop.h"

#include "board/Emulator.h"
#include "ui/DebugWidgets.h"
#include "video/InspectLineCop.h"
#include "video/VideoRegisterNames.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

// Shows the line coprocessor's state and its decoded instruction list in a window with a state
// label, a list and an end label stacked vertically. RefreshView reads the board's video and main
// RAM through InspectLineCop, then writes the state line, the reason the list ends, and one row
// per decoded instruction, marking the one executed last. shownLines and shownMark keep what the
// list last showed, so the list is refilled only when its texts change and reselected only when
// the mark moves.
TLineCopForm::TLineCopForm(TEmulator& owner, QWidget* parent) : TViewerWindow(owner, parent) {
    setWindowTitle("Line Coprocessor");
    resize(640, 560);
    labelState = new QLabel(this);
    labelState->setObjectName("LabelLineCopState");
    labelState->setFont(DebugMonospaceFont());
    list = new QListWidget(this);
    list->setObjectName("ListLineCop");
    list->setFont(DebugMonospaceFont());
    list->setUniformItemSizes(true);
    labelEnd = new QLabel(this);
    labelEnd->setObjectName("LabelLineCopEnd");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelState);
    layout->addWidget(list, 1);
    layout->addWidget(labelEnd);
}

void TLineCopForm::RefreshView() {
    const TVELKBoard& board = emulator.GetBoard();
    const TLineCopView view = InspectLineCop(*board.GetVideo(), board.MainRam());
    // Addresses are offsets shown at 0x70000 in five hex digits: an offset of 0x120 reads $70120.
    labelState->setText(QString("%1  start $%2  PC $%3  register $%4 (%5)  wait line %6")
                            .arg(view.enabled ? "RUN" : "IDLE", HexText(0x70000 + view.start, 5),
                                 HexText(0x70000 + view.pc, 5), HexText(view.reg, 3),
                                 QString::fromStdString(VideoRegisterName(view.reg)))
                            .arg(view.waitLine));
    labelEnd->setText("The list ends: " + QString::fromStdString(view.end));
    QStringList lines;
    int mark = -1;
    for (const TLineCopLine& line : view.lines) {
        // The mark is the row's index in the list, or -1 when no line was executed last.
        if (line.lastExecuted) mark = static_cast<int>(lines.size());
        lines << QString("%1 $%2  %3  %4")
                     .arg(line.lastExecuted ? ">" : " ", HexText(0x70000 + line.address, 5),
                          HexText(line.word, 4), QString::fromStdString(line.text));
    }
    if (lines != shownLines) {
        list->clear();
        list->addItems(lines);
        shownLines = lines;
        // Refilling the list drops its selection, so the mark must be applied again below.
        shownMark = -1;
    }
    // Selecting and scrolling happen only when the mark moves, so a refresh that changes nothing
    // leaves the user's scroll position alone.
    if (mark != shownMark) {
        shownMark = mark;
        if (mark >= 0) {
            list->setCurrentRow(mark);
            list->scrollToItem(list->item(mark));
        } else {
            list->clearSelection();
        }
    }
}
