// Files dropped on the main window: one local file is sent over the serial link as "Send
// File..." sends it; with Shift held it opens the "Load Program..." dialog on the file instead.
// Several files, a folder or anything that is not a file on this computer is refused with a
// message.
#include "board/Emulator.h"
#include "ui/Formmain.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>

namespace {

// Anything with addresses is taken, so that a drop that cannot be used says why.
void AcceptAddresses(QDropEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

} // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    AcceptAddresses(event);
}

void TMainForm::dragMoveEvent(QDragMoveEvent* event) {
    AcceptAddresses(event);
}

void TMainForm::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    DropFiles(event->mimeData()->urls(), event->modifiers() & Qt::ShiftModifier);
}

void TMainForm::DropFiles(const QList<QUrl>& urls, bool shift) {
    QString refusal;
    if (urls.size() != 1) {
        refusal = "Drop one file at a time: it is sent over the serial link, or with Shift "
                  "held loaded as a program.";
    } else if (!urls.first().isLocalFile()) {
        refusal = "Only files on this computer can be dropped, not " +
                  urls.first().toDisplayString() + ".";
    } else if (QFileInfo(urls.first().toLocalFile()).isDir()) {
        refusal = urls.first().toLocalFile() + " is a folder. Drop a single file.";
    }
    if (!refusal.isEmpty()) {
        QMessageBox::warning(this, kWindowTitle, refusal);
        return;
    }
    const QString path = urls.first().toLocalFile();
    if (shift)
        ChooseProgramToLoad(path);
    else
        SendFile(path);
}
