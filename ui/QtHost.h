// The Qt implementations of the platform services the emulation asks for: message boxes and the
// request to end the application, and the hand-over of worker-thread steps to the Qt event loop.
#pragma once

#include "base/HostInterfaces.h"
#include "base/HostServices.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// QMessageBox for errors, warnings and Yes/No/Cancel questions, parented to the main window.
class TQtDialogs : public THostDialogs {
public:
    void SetParent(QWidget* parent) { this->parent = parent; }
    void ShowError(const std::string& title, const std::string& text) override;
    void ShowWarning(const std::string& title, const std::string& text) override;
    Answer AskYesNoCancel(const std::string& title, const std::string& text) override;
    // Ends the event loop as soon as it runs again; the caller's own work finishes first.
    void RequestTerminate() override;
    bool TerminateRequested() const { return terminateRequested; }

private:
    QPointer<QWidget> parent;
    bool terminateRequested = false;
};

// Hands work from the pacing and presentation threads to the main thread: the worker queues it
// and posts a call of ServicePending to the event loop, which runs it there, including inside
// the nested loops of menus and modal dialogs.
class TQtSynchronizer : public TMainThreadQueue {
public:
    explicit TQtSynchronizer(QObject* context);

private:
    QObject* context;
};

// A precise single-shot QTimer of the main thread's event loop; it also times out inside the
// nested loops of menus and modal dialogs.
class TQtTimer : public TMainThreadTimer {
public:
    TQtTimer();
    void SetTimeout(std::function<void()> timeout) override { this->timeout = std::move(timeout); }
    void Start(uint32_t delayMs) override;
    void Stop() override { timer.stop(); }
    bool IsActive() const { return timer.isActive(); }

private:
    QTimer timer;
    std::function<void()> timeout;
};
