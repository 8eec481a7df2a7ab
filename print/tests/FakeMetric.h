// Test helpers of the page printer: a metric of fixed widths, a printer
// whose text area is one 100-pixel line wide, and the text calls of pages.
#pragma once

#include <string>
#include <vector>

#include "print/TPageCanvas.h"
#include "print/TPagePrinter.h"
#include "print/TPrinterDevice.h"

namespace vqprint::testing {

// 10 pixels a character, "W" 30, "M" 150, "i" 4, CR 0; the font height is
// its size, the external leading 4.
class TFakeMetric : public TTextMetric {
public:
    int CharWidth(const TPrintFont&, int, std::uint8_t byte) override {
        if (byte == 'W') return 30;
        if (byte == 'M') return 150;
        if (byte == 'i') return 4;
        if (byte == '\r') return 0;
        return 10;
    }
    int FontHeight(const TPrintFont& font, int) override { return font.Size; }
    int ExternalLeading(const TPrintFont&, int) override { return 4; }
};

// The pages' recorded calls of one kind.
inline std::vector<TPageItem> ItemsOf(TPagePrinter& p, TPageOp op, int page = 1) {
    std::vector<TPageItem> out;
    for (const TPageItem& it : p.GetPage(page).Items)
        if (it.Op == op) out.push_back(it);
    return out;
}

// 100 pixels per inch, minimal margins 0.25 in: the text area is 100 pixels
// wide and `lines` lines of 10 pixels high.
inline TPrinterCaps LineCaps(int height = 1050) {
    TPrinterCaps c;
    c.LogPixelsX = c.LogPixelsY = 100;
    c.PhysicalWidth = 150;
    c.PhysicalOffsetX = 25;
    c.PhysicalHeight = height;
    c.PhysicalOffsetY = 25;
    return c;
}

struct TDrawn {
    int Page;
    int X;
    int Y;
    std::string Text;
    bool operator==(const TDrawn&) const = default;
};

inline std::vector<TDrawn> DrawnTexts(TPagePrinter& p) {
    std::vector<TDrawn> out;
    for (int n = 1; n <= p.PageCount(); ++n)
        for (const TPageItem& it : p.GetPage(n).Items)
            if (it.Op == TPageOp::Text) out.push_back({n, it.A, it.B, it.Text});
    return out;
}

inline std::string Describe(const std::vector<TDrawn>& drawn) {
    std::string s;
    for (const TDrawn& d : drawn)
        s += std::to_string(d.Page) + ":" + std::to_string(d.X) + "," + std::to_string(d.Y) + " \"" + d.Text +
             "\"\n";
    return s;
}

}  // namespace vqprint::testing
