// The diagnostics log as its producers see it: the twelve categories, the sink that takes the
// messages, and DiagLog, which formats a message only when its category is enabled, so that
// nothing is formatted while nothing is logged. The board's Device Diagnostics Monitor is the
// sink of the running program; tests may install one of their own. Main thread only.
#pragma once

#include "base/Utils.h"

#include <cstdint>
#include <string>

enum DiagCategory : int32_t {
    DiagCPU = 0,
    DiagPIC = 1,
    DiagTimer = 2,
    DiagAudio = 3,
    DiagMisc = 4,
    DiagPalette = 5,
    DiagVideo = 6,
    DiagKBMouse = 7,
    DiagMaths = 8,
    DiagSD = 9,
    DiagRS232 = 10,
    DiagUnused = 11,
};
constexpr int kDiagCategoryCount = 12;

// Where diagnostic messages go.
class TDiagSink {
public:
    virtual ~TDiagSink() = default;
    virtual bool IsCategoryEnabled(DiagCategory category) const = 0;
    virtual void AddMessage(DiagCategory category, const std::string& text) = 0;
};

// The sink the producers log to; null while there is none.
extern TDiagSink* DiagMonitor;

inline bool DiagEnabled(DiagCategory category) {
    return DiagMonitor && DiagMonitor->IsCategoryEnabled(category);
}

// Formats and adds a message only when its category is enabled.
template <class... Args>
inline void DiagLog(DiagCategory category, const char* format, Args... args) {
    if (DiagEnabled(category)) DiagMonitor->AddMessage(category, FormatText(format, args...));
}
// A message without values is added as it stands.
inline void DiagLog(DiagCategory category, const char* text) {
    if (DiagEnabled(category)) DiagMonitor->AddMessage(category, text);
}
