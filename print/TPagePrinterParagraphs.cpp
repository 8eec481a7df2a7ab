// Styled paragraphs of the page printer: a buffer of characters, each with
// the font it was added in and its width, from which full lines are output
// justified.
#include "print/TPagePrinter.h"

#include <numeric>

#include "platform/TFontMapper.h"

namespace vqprint {
namespace {

bool IsBreak(char c) {
    return c == ' ' || c == '\r';
}

// Characters taken as they are: plain Latin and the Cyrillic letters of the
// 1251 code page. A carriage return also stays itself: it is the unseen
// break opportunity of the game printer.
bool IsPlain(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 32 && u <= 127) || u == 168 || u == 184 || u >= 192 || u == 13;
}

}  // namespace

void TPagePrinter::SetFontsIni(const std::string& path) {
    mapper_ = std::make_unique<vqplatform::TFontMapper>(path);
    mapper_->CharSet = canvas_.Font().CharSet;
}

void TPagePrinter::UpdateFontMapper() {
    baseFont_ = canvas_.Font();
    mapper_->CharSet = baseFont_.CharSet;
    mapper_->LoadFont(baseFont_.Name);
}

void TPagePrinter::NewLineKeepFont() {
    const TPrintFont saved = canvas_.Font();
    NewLine();
    canvas_.SetFont(saved);
}

void TPagePrinter::AppendStyledChar(char c, int width) {
    para_.push_back(c);
    TParaChar a;
    a.Width = width;
    a.Font = canvas_.Font();
    attrs_.push_back(std::move(a));
}

void TPagePrinter::AddStyledText(std::string_view text) {
    const std::string_view t = flush_ ? std::string_view("  ") : text;
    int w0 = 0;
    if (flush_)
        for (const TParaChar& a : attrs_) w0 += a.Width;
    if (t.empty()) return;
    for (char c : t) {
        if (IsPlain(c)) {
            AppendStyledChar(c, c == '\r' ? 0 : canvas_.CharWidth(static_cast<std::uint8_t>(c)));
            continue;
        }
        const TPrintFont saved = canvas_.Font();
        canvas_.SetFontCharSet(baseFont_.CharSet);
        canvas_.SetFontName(baseFont_.Name);
        for (char m : mapper_->MapChar(c))
            AppendStyledChar(m, m == '\r' ? 0 : canvas_.CharWidth(static_cast<std::uint8_t>(m)));
        canvas_.SetFont(saved);
    }
    if (flush_) {
        TParaChar& fill = attrs_[attrs_.size() - 2];
        fill.Width = std::max(0, AvailableWidth() - x_ - w0);
        fill.Custom = true;
    }
    while (BreakLine(false)) {}
}

bool TPagePrinter::BreakLine(bool force) {
    if (para_.empty()) return false;
    const int room = AvailableWidth() - x_;
    const std::size_t n = para_.size();
    std::vector<int> before(n + 1, 0);  // width of the characters before i
    for (std::size_t i = 0; i < n; ++i) before[i + 1] = before[i] + attrs_[i].Width;
    const int total = before[n];
    if (!force) {
        if (para_.find_first_of(" \r") == std::string::npos || total < room) return false;
        if (!flush_ && para_.back() == ' ' && total - attrs_.back().Width <= room) return false;
    }
    std::size_t brk = n;
    bool fitting = false;
    for (std::size_t i = n; i-- > 0;) {
        if (IsBreak(para_[i]) && before[i] <= room) {
            brk = i;
            fitting = true;
            break;
        }
    }
    if (!fitting) {
        for (std::size_t i = 0; i < n; ++i) {
            if (IsBreak(para_[i]) || before[i + 1] > room) {
                brk = i;
                break;
            }
        }
        if (brk == n) brk = n - 1;
    }
    if (fitting) {
        int k = 0;
        for (std::size_t i = 0; i < brk; ++i) k += para_[i] == ' ';
        const int slack = room - before[brk];
        if (k > 0 && slack > 0) {
            int j = 0;
            for (std::size_t i = 0; i < brk; ++i) {
                if (para_[i] != ' ') continue;
                attrs_[i].Extra = slack / k + (j < slack % k ? 1 : 0);
                ++j;
            }
        }
    }
    const TPrintFont saved = canvas_.Font();
    std::string run;
    int runX = 0;
    const TPrintFont* runFont = nullptr;
    auto flushRun = [&] {
        if (run.empty()) return;
        canvas_.SetFont(*runFont);
        if (fileMode_) {
            FileWrite(run);
        } else {
            // Trailing blanks leave no ink; x has already passed them.
            const std::size_t end = run.find_last_not_of(' ');
            if (end != std::string::npos)
                canvas_.TextOut(X0() + runX, Y0() + y_, std::string_view(run).substr(0, end + 1));
        }
        run.clear();
    };
    for (std::size_t i = 0; i <= brk; ++i) {
        const char c = para_[i];
        const TParaChar& a = attrs_[i];
        if (c == '\r') continue;
        if (c == ' ') x_ += a.Extra;
        // The break character ends the line: it is neither drawn nor
        // counted, so a flushed line ends exactly at the right edge.
        if (i == brk && IsBreak(c)) break;
        const bool joins = runFont && *runFont == a.Font && a.Extra == 0 && !a.Custom;
        if (!joins) {
            flushRun();
            runFont = &a.Font;
            runX = x_;
        }
        if (a.Custom) {
            flushRun();
            x_ += a.Width;
            runX = x_;
            continue;
        }
        run.push_back(c);
        x_ += a.Width;
    }
    flushRun();
    canvas_.SetFont(saved);
    para_.erase(0, brk + 1);
    attrs_.erase(attrs_.begin(), attrs_.begin() + static_cast<std::ptrdiff_t>(brk + 1));
    if (!flush_) {
        NewLine();
        canvas_.SetFont(saved);
    }
    return true;
}

void TPagePrinter::FlushParagraph() {
    // Pending text wider than the room is broken into lines first, as
    // outside a flush, so the filling blank never gets a negative width.
    for (;;) {
        std::size_t end = para_.size();
        while (end > 0 && IsBreak(para_[end - 1])) --end;
        const int needed = std::accumulate(attrs_.begin(), attrs_.begin() + static_cast<std::ptrdiff_t>(end),
                                           0, [](int s, const TParaChar& a) { return s + a.Width; });
        if (end == 0 || needed <= AvailableWidth() - x_) break;
        if (!BreakLine(true)) break;
    }
    flush_ = true;
    try {
        AddStyledText({});
    } catch (...) {
        flush_ = false;
        throw;
    }
    flush_ = false;
}

}  // namespace vqprint
