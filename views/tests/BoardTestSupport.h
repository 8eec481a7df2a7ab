// Helpers of the board tests: a clock that keeps what the board's back
// buffer shows at every pause, a recording canvas that also notes the font
// of each text, and colour counts of one cell.
#pragma once

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "platform/TCanvas.h"
#include "platform/TClock.h"
#include "views/TBoardGrid.h"

namespace vqviews::testing {

class TFrameClock : public vqplatform::TClock {
public:
    // Called at each pause, before the sleep.
    std::function<void(int ms)> OnSleep;
    std::vector<std::string> Calls;

    void Sleep(int ms) override {
        Calls.push_back("sleep " + std::to_string(ms));
        if (OnSleep) OnSleep(ms);
    }
    void ProcessMessages() override {
        Calls.push_back("messages");
        if (OnMessages) OnMessages();
    }
    std::int64_t Now() const override { return 0; }
    std::function<void()> OnMessages;
};

// Sets a clock for the scope of a test.
class TClockScope {
public:
    explicit TClockScope(vqplatform::TClock& clock) { vqplatform::SetClock(&clock); }
    ~TClockScope() { vqplatform::SetClock(nullptr); }
};

class TFontRecordingCanvas : public vqplatform::TRecordingCanvas {
public:
    void TextOut(int x, int y, std::string_view text) override {
        vqplatform::TRecordingCanvas::TextOut(x, y, text);
        Fonts.push_back(Font);
    }
    std::vector<vqplatform::TFont> Fonts;
};

struct TColorCount {
    int White = 0;
    int Black = 0;
};

inline TColorCount CountPureColors(const QImage& image, const vqplatform::TRect& r) {
    TColorCount c;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            const QRgb p = image.pixel(x, y) & 0xFFFFFFu;
            if (p == 0xFFFFFFu) ++c.White;
            if (p == 0) ++c.Black;
        }
    return c;
}

// True when some line of the log starts with `prefix`.
inline bool HasLine(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace vqviews::testing
