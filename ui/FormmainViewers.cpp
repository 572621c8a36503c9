// The main window's viewers of the video chip and the sound channels: their Debug menu items
// (after the debugger's), their windows, and their refresh, at most 10 times a second and only
// while a window is shown.
#include "board/Emulator.h"
#include "ui/Formlinecop.h"
#include "ui/Formmain.h"
#include "ui/Formtimeline.h"
#include "ui/ViewerWindow.h"

#include <QMenu>

#include <functional>
#include <vector>

namespace {

struct TViewerEntry {
    const char* caption;
    std::function<TViewerWindow*(const TViewerContext&, QWidget*)> make;
};

// The viewers in menu order.
const std::vector<TViewerEntry>& ViewerEntries() {
    static const std::vector<TViewerEntry> entries = {
        {"Frame Timeline...",
         [](const TViewerContext& c, QWidget* p) { return new TFrameTimelineForm(c.emulator, p); }},
        {"Line Coprocessor...",
         [](const TViewerContext& c, QWidget* p) { return new TLineCopForm(c.emulator, p); }},
    };
    return entries;
}

} // namespace

void TMainForm::CreateViewerWindows() {
    const TViewerContext context{*emulator, audioOutput};
    for (const TViewerEntry& entry : ViewerEntries())
        viewerWindows.push_back(entry.make(context, this));
}

void TMainForm::DestroyViewerWindows() {
    for (TViewerWindow* window : viewerWindows)
        delete window;
    viewerWindows.clear();
}

void TMainForm::RefreshViewerWindows() {
    for (TViewerWindow* window : viewerWindows)
        if (window->isVisible()) window->RefreshView();
}

TViewerWindow* TMainForm::ViewerWindow(const QString& caption) const {
    const std::vector<TViewerEntry>& entries = ViewerEntries();
    for (size_t i = 0; i < entries.size() && i < viewerWindows.size(); ++i)
        if (caption == entries[i].caption) return viewerWindows[i];
    return nullptr;
}

void TMainForm::BuildViewerMenus(QMenu* debug) {
    if (ViewerEntries().empty()) return;
    debug->addSeparator();
    for (size_t i = 0; i < ViewerEntries().size(); ++i) {
        connect(debug->addAction(ViewerEntries()[i].caption), &QAction::triggered, this, [this, i] {
            if (i >= viewerWindows.size()) return;
            TViewerWindow* window = viewerWindows[i];
            window->show();
            window->raise();
            window->activateWindow();
            window->RefreshView();
        });
    }
}
