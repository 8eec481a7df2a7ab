// The log and state lines both tree versions send their display.
#include <algorithm>
#include <ctime>

#include "trees/TTreeDisplay.h"

namespace vqtrees {

// Formats the local time for log lines and passes log and state lines on to a display, doing
// nothing when there is none.
std::string LogTime() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &tm);
    return text;
}

void LogLine(TTreeDisplay* display, const std::string& text) {
    if (display) display->LogLine(text);
}

void ShowTreeState(TTreeDisplay* display, const std::string& name, int32_t count, int64_t bytes) {
    if (!display) return;
    display->ShowName(name);
    display->ShowCount(count);
    // Clamped before the cast, so 3000000000 bytes show as 2147483647 and not as a negative
    // number.
    display->ShowBytes(static_cast<int32_t>(std::clamp<int64_t>(bytes, INT32_MIN, INT32_MAX)));
}

}  // namespace vqtrees
