/*
 * Implements the host services on Qt. Dialog texts pass through BoxText and are shown modally in a
 * QMessageBox parented to the stored window. RequestTerminate sets a flag and queues the event
 * loop's exit. The synchronizer posts ServicePending to the thread owning its context. The timer
 * forwards each single-shot timeout to the callback stored in it.
 */
#include "ui/QtHost.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QString>

namespace {

// Message texts use CR as their line break.
QString BoxText(const std::string& text) {
    QString s = QString::fromStdString(text);
    // CRLF is replaced first so that it becomes one break rather than two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

} // namespace

void TQtDialogs::ShowError(const std::string& title, const std::string& text) {
    QMessageBox::critical(parent, QString::fromStdString(title), BoxText(text));
}

void TQtDialogs::ShowWarning(const std::string& title, const std::string& text) {
    QMessageBox::warning(parent, QString::fromStdString(title), BoxText(text));
}

THostDialogs::Answer TQtDialogs::AskYesNoCancel(const std::string& title, const std::string& text) {
    auto button = QMessageBox::question(parent, QString::fromStdString(title), BoxText(text),
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                        QMessageBox::Yes);
    if (button == QMessageBox::Yes) return Answer::Yes;
    if (button == QMessageBox::No) return Answer::No;
    return Answer::Cancel;
}

void TQtDialogs::RequestTerminate() {
    terminateRequested = true;
    // Queued, so the exit with code 1 happens only when the loop next processes events.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

TQtSynchronizer::TQtSynchronizer(QObject* owner) : context(owner) {
    // Runs on the worker's thread; the context outlives the threads, which stop at shutdown.
    onWorkPosted = [this] {
        // The queued call makes ServicePending run on the thread that owns context, not on the
        // posting worker.
        QMetaObject::invokeMethod(
            context, [this] { ServicePending(); }, Qt::QueuedConnection);
    };
}

TQtTimer::TQtTimer() {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] {
        // A copy: the call may give the timer another timeout, or none.
        const std::function<void()> call = timeout;
        if (call) call();
    });
}

void TQtTimer::Start(uint32_t delayMs) {
    timer.start(static_cast<int>(delayMs));
}
