// Settings, measurement, frames, the document and page life cycle, plain
// text and the text file of the page printer.
#include "print/TPagePrinter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/Text.h"
#include "platform/PlatformMath.h"
#include "platform/TFontMapper.h"
#include "platform/TScrollBox.h"
#include "print/TPPPrnPrgDlg.h"

namespace vqprint {

using vqplatform::Round;

namespace {

constexpr int kFallbackDpi = 300;

// The text comes from errno, so call this straight after the failing call, before any clean-up
// that could change it.
std::string IoError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

// The printer may be null; sizes then come from built-in page values and the fallback resolution.
// Margins are held in the order top, bottom, left, right and start at their minimums. The canvas
// needs its font and resolution before ApplyLineSpacing measures it.
TPagePrinter::TPagePrinter(TPrinterDevice* printer, TTextMetric& metric)
    : printer_(printer), metric_(&metric), canvas_(metric, kFallbackDpi) {
    headerFont_ = footerFont_ = font_;
    margin_[0] = MinMarginTop();
    margin_[1] = MinMarginBottom();
    margin_[2] = MinMarginLeft();
    margin_[3] = MinMarginRight();
    mapper_ = std::make_unique<vqplatform::TFontMapper>();
    mapper_->CharSet = font_.CharSet;
    canvas_.SetFont(font_);
    BindFont();
    ApplyLineSpacing();
    NewStore(false);
}

// The paint callback is cleared before the box is deleted, so it can't call back into a
// half-destroyed printer. A text file still open is dropped, not renamed into place.
TPagePrinter::~TPagePrinter() {
    if (box_) {
        box_->PaintBox()->OnPaint = nullptr;
        delete box_.data();
    }
    AbandonFile();
    FinishPage();
}

// Units per inch. Lengths are divided by this to get inches, and inches are multiplied by it to
// get the current unit.
double TPagePrinter::UnitFactor() const {
    switch (unit_) {
        case TMeasureUnit::muMillimeters:
            return 25.4;
        case TMeasureUnit::muCM:
            return 2.54;
        case TMeasureUnit::muInches:
            break;
    }
    return 1.0;
}

int TPagePrinter::DeviceCaps(TDeviceCap index) const {
    return printer_->GetDeviceCaps(index);
}

int TPagePrinter::DpiX() const {
    return printer_ ? DeviceCaps(LOGPIXELSX) : kFallbackDpi;
}

int TPagePrinter::DpiY() const {
    return printer_ ? DeviceCaps(LOGPIXELSY) : kFallbackDpi;
}

// For example, 50.8 mm at 300 dpi is 50.8 / 25.4 * 300 = 600 pixels.
int TPagePrinter::XPixels(double length) const {
    return Round(length / UnitFactor() * DpiX());
}

int TPagePrinter::YPixels(double length) const {
    return Round(length / UnitFactor() * DpiY());
}

// Without a printer the page is Letter in inches and A4 in metric units: in centimetres, 210 *
// 2.54 / 25.4 = 21.
double TPagePrinter::PageWidth() const {
    if (!printer_) return unit_ == TMeasureUnit::muInches ? 8.5 : 210.0 * UnitFactor() / 25.4;
    return static_cast<double>(DeviceCaps(PHYSICALWIDTH)) / DeviceCaps(LOGPIXELSX) * UnitFactor();
}

double TPagePrinter::PageHeight() const {
    if (!printer_) return unit_ == TMeasureUnit::muInches ? 11.0 : 297.0 * UnitFactor() / 25.4;
    return static_cast<double>(DeviceCaps(PHYSICALHEIGHT)) / DeviceCaps(LOGPIXELSY) * UnitFactor();
}

double TPagePrinter::MinMarginLeft() const {
    if (!printer_) return unit_ == TMeasureUnit::muInches ? 0.25 : 6.0 * UnitFactor() / 25.4;
    return static_cast<double>(DeviceCaps(PHYSICALOFFSETX)) / DeviceCaps(LOGPIXELSX) * UnitFactor();
}

double TPagePrinter::MinMarginTop() const {
    if (!printer_) return unit_ == TMeasureUnit::muInches ? 0.25 : 6.0 * UnitFactor() / 25.4;
    return static_cast<double>(DeviceCaps(PHYSICALOFFSETY)) / DeviceCaps(LOGPIXELSY) * UnitFactor();
}

bool TPagePrinter::IsColorPrinter() const {
    return printer_ && DeviceCaps(NUMCOLORS) > 2;
}

void TPagePrinter::CheckNotPrinting(const char* message) const {
    if (Printing()) throw EPagePrinter(message);
}

// The upper limit uses the opposite side's minimum, not its current margin, so the setters give
// the same result in any order. The inner max keeps the upper limit from falling below the lower
// one, which std::clamp requires. The other three margin setters work the same way.
void TPagePrinter::SetMarginTop(double value) {
    CheckNotPrinting("Unable to change top margin while printing");
    margin_[0] =
        std::clamp(value, MinMarginTop(), std::max(MinMarginTop(), PageHeight() - MinMarginBottom()));
    Repaint();
}

void TPagePrinter::SetMarginBottom(double value) {
    CheckNotPrinting("Unable to change bottom margin while printing");
    margin_[1] =
        std::clamp(value, MinMarginBottom(), std::max(MinMarginBottom(), PageHeight() - MinMarginTop()));
    Repaint();
}

void TPagePrinter::SetMarginLeft(double value) {
    CheckNotPrinting("Unable to change left margin while printing");
    margin_[2] =
        std::clamp(value, MinMarginLeft(), std::max(MinMarginLeft(), PageWidth() - MinMarginRight()));
    Repaint();
}

void TPagePrinter::SetMarginRight(double value) {
    CheckNotPrinting("Unable to change right margin while printing");
    margin_[3] =
        std::clamp(value, MinMarginRight(), std::max(MinMarginRight(), PageWidth() - MinMarginLeft()));
    Repaint();
}

// This goes through the setters, which throw while printing, so callers must check Printing()
// first.
void TPagePrinter::ClampMargins() {
    SetMarginTop(margin_[0]);
    SetMarginBottom(margin_[1]);
    SetMarginLeft(margin_[2]);
    SetMarginRight(margin_[3]);
}

TPrinterOrientation TPagePrinter::Orientation() const {
    return printer_ ? printer_->Orientation() : TPrinterOrientation::poPortrait;
}

void TPagePrinter::SetOrientation(TPrinterOrientation orientation) {
    CheckNotPrinting("Unable to change orientation while printing");
    if (printer_) printer_->SetOrientation(orientation);
    Repaint();
}

std::string TPagePrinter::Title() const {
    return printer_ ? printer_->Title() : std::string("<Unknown>");
}

void TPagePrinter::SetTitle(const std::string& title) {
    if (printer_) printer_->SetTitle(title);
}

// Only a real change is refused while printing; setting the same value again is harmless.
void TPagePrinter::SetPrintToFile(bool on) {
    if (on != printToFile_) CheckNotPrinting("Can't change PrintToFile while printing");
    printToFile_ = on;
}

void TPagePrinter::SetFileName(const std::string& name) {
    const std::string trimmed(vqbase::Trim(name, vqbase::Blanks::LineBlanks));
    if (trimmed != fileName_) CheckNotPrinting("Can't change FileName while printing");
    fileName_ = trimmed;
}

// Every stored length is scaled by the ratio of the two factors; millimetres to centimetres gives
// 2.54 / 25.4 = 0.1. The lengths must be converted before RefreshSettings, which clamps the
// margins against limits in the new unit.
void TPagePrinter::SetMeasureUnit(TMeasureUnit unit) {
    if (unit == unit_) return;
    const double from = UnitFactor();
    unit_ = unit;
    const double ratio = UnitFactor() / from;
    for (double& m : margin_) m *= ratio;
    pageBorderOffset_ *= ratio;
    defaultColWidth_ *= ratio;
    ColumnGap *= ratio;
    Indent *= ratio;
    if (pageFrame_) pageFrame_->Scale(ratio);
    RefreshSettings();
    tableFormat_ = NormalizeFormat(tableFormat_, ratio);
    // A header with a friendly format was just parsed again by RefreshSettings, so only a format
    // without one is scaled here. The footer follows the same rule.
    if (friendlyHeader_.empty()) headerFormat_ = NormalizeFormat(headerFormat_, ratio);
    if (friendlyFooter_.empty()) footerFormat_ = NormalizeFormat(footerFormat_, ratio);
}

void TPagePrinter::BindFont() {
    canvas_.SetDpi(DpiY());
}

// Derives the line height from the canvas's current font and resolution, so it must run again
// after either changes. Halves round down: a height of 25 gives 12 for half spacing and 37 for one
// and a half.
void TPagePrinter::ApplyLineSpacing() {
    const int m = std::abs(canvas_.FontHeight());
    switch (lineSpacing_) {
        case TLineSpacing::lsHalfSpace:
            lineHeight_ = m / 2;
            break;
        case TLineSpacing::lsSingleSpace:
            lineHeight_ = m;
            break;
        case TLineSpacing::lsSingleAndAHalf:
            lineHeight_ = m + m / 2;
            break;
        case TLineSpacing::lsDoubleSpace:
            lineHeight_ = 2 * m;
            break;
    }
}

void TPagePrinter::SetLineSpacing(TLineSpacing spacing) {
    lineSpacing_ = spacing;
    ApplyLineSpacing();
}

// The canvas gets the font first because ApplyLineSpacing measures through it. Header and footer
// fonts follow only while their auto flags are set.
void TPagePrinter::SetFont(const TPrintFont& font) {
    font_ = font;
    canvas_.SetFont(font_);
    BindFont();
    ApplyLineSpacing();
    if (autoHeaderFont_) headerFont_ = font_;
    if (autoFooterFont_) footerFont_ = font_;
}

void TPagePrinter::RefreshSettings() {
    if (!Printing()) ClampMargins();
    BindFont();
    ApplyLineSpacing();
    if (!friendlyHeader_.empty()) ParseFriendlyFormat(friendlyHeader_, true);
    if (!friendlyFooter_.empty()) ParseFriendlyFormat(friendlyFooter_, false);
}

// Rebuilds the frame tree from the current margins. Frame coordinates start at the printable area,
// not the paper edge, so a 1 inch margin with a 0.25 inch minimum puts the frame at 0.75. A count
// below 1 is treated as 1.
void TPagePrinter::SetColumns(int n) {
    n = std::max(1, n);
    const double minL = MinMarginLeft(), minT = MinMarginTop();
    const double printableW = PageWidth() - minL - MinMarginRight();
    const double printableH = PageHeight() - minT - MinMarginBottom();
    if (!pageFrame_) pageFrame_ = std::make_unique<TPrFrame>(0, 0, 0, 0);
    pageFrame_->ClearChildren();
    pageFrame_->Left = MarginLeft() - minL;
    pageFrame_->Top = MarginTop() - minT;
    pageFrame_->Right = printableW - (MarginRight() - MinMarginRight());
    pageFrame_->Bottom = printableH - (MarginBottom() - MinMarginBottom());
    pageFrame_->Outline = false;
    const double W = pageFrame_->Width(), H = pageFrame_->Height();
    // The n columns share what the n - 1 gaps leave. A width of 7 with two columns and a gap of
    // 0.5 gives columns of 3.25, starting at 0 and 3.75.
    const double c = (W - ColumnGap * (n - 1)) / n;
    auto bandHeight = [&](const TPrintFont& f) {
        switch (unit_) {
            case TMeasureUnit::muInches:
                return f.Size / 72.0;
            case TMeasureUnit::muMillimeters:
                return f.Size / 72.0 * 25.4;
            case TMeasureUnit::muCM:
                break;
        }
        return H * 0.05;
    };
    // ClearChildren has dropped the frames these pointers referred to, so they are reset even when
    // there is no header or footer to replace them.
    headerBand_ = footerBand_ = nullptr;
    double top = 0, bottom = H;
    if (!header_.empty()) {
        const double d = bandHeight(headerFont_);
        headerBand_ = pageFrame_->AddChild(0, 0, W, d);
        // A gap leaves one more band height free between the header and the columns; the footer
        // does the same from below.
        top = HeaderGap ? 2 * d : d;
    }
    if (!footer_.empty()) {
        const double e = bandHeight(footerFont_);
        footerBand_ = pageFrame_->AddChild(0, H - e, W, H);
        bottom = FooterGap ? H - 2 * e : H - e;
    }
    double s = 0;
    TPrFrame* previous = nullptr;
    firstColumn_ = nullptr;
    for (int i = 0; i < n; ++i) {
        TPrFrame* column = pageFrame_->AddChild(s, top, s + c, bottom);
        if (!column) break;
        // The link is what NextColumn follows when a column fills up. Separator lines and bands
        // are not linked, so text never flows into them.
        column->LinkAfter(previous);
        previous = column;
        if (!firstColumn_) firstColumn_ = column;
        if (ColumnLines && i < n - 1) {
            // A separator is a frame of zero width in the middle of the gap; StartPage draws such
            // a frame as a line instead of a rectangle.
            TPrFrame* line = pageFrame_->AddChild(s + c + ColumnGap / 2, top, s + c + ColumnGap / 2, bottom);
            if (line) {
                line->Outline = true;
                line->OutlineColor = vqplatform::clBlack;
            }
        }
        s += c + ColumnGap;
    }
    current_ = firstColumn_;
}

// The indent moves the left edge only, and AvailableWidth subtracts this value, so a larger indent
// also shortens the line.
int TPagePrinter::X0() const {
    return current_ ? XPixels(current_->AbsLeft() + Indent) : 0;
}

int TPagePrinter::Y0() const {
    return current_ ? YPixels(current_->AbsTop()) : 0;
}

int TPagePrinter::AvailableWidth() const {
    return current_ ? std::max(0, XPixels(current_->AbsRight()) - X0()) : 0;
}

int TPagePrinter::AvailableHeight() const {
    return current_ ? std::max(0, YPixels(current_->AbsBottom()) - Y0()) : 0;
}

// Tab stops count bytes from the start of this text, not from the current x position. With a tab
// size of 8, a tab after "ab" becomes 6 blanks. A size of 0 counts as 1, which avoids a modulo by
// zero.
std::string TPagePrinter::ExpandTabs(std::string_view text) const {
    if (text.find('\t') == std::string_view::npos) return std::string(text);
    std::string out;
    for (char c : text) {
        if (c == '\t') {
            const std::size_t size = tabSize_ == 0 ? 1 : tabSize_;
            out.append(size - out.size() % size, ' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Binary search for the longest prefix that fits, relying on longer prefixes never being narrower.
// A non-empty text yields at least one byte even when that is too wide, so wrapping loops advance.
std::string TPagePrinter::FitPrefix(std::string_view text, int width) const {
    if (canvas_.TextWidth(text) <= width || text.size() <= 1) return std::string(text);
    std::size_t lo = 1, hi = text.size() - 1;  // lo always kept, answer in [1, hi]
    while (lo < hi) {
        // Rounding up matters: with lo = 3 and hi = 4 the middle must be 4, or lo would stay at 3
        // and the loop would never end.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (canvas_.TextWidth(text.substr(0, mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return std::string(text.substr(0, lo));
}

void TPagePrinter::FileWrite(std::string_view bytes) {
    if (!file_ || bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        throw EInOutError(IoError("cannot write", tempName_));
}

// In file mode nothing is drawn, but x_ still advances by the measured width, so wrapping works
// the same in both modes.
void TPagePrinter::Output(std::string_view text) {
    if (fileMode_)
        FileWrite(text);
    else
        canvas_.TextOut(X0() + x_, Y0() + y_, text);
    x_ += canvas_.TextWidth(text);
}

// Text too wide for the rest of the line is wrapped or, without word wrap, cut to the part that
// fits. Either way the shorter pieces come back through this method, and x_ ends after the last
// one.
void TPagePrinter::Write(std::string_view text) {
    const std::string t = ExpandTabs(text);
    const int width = canvas_.TextWidth(t);
    const int room = AvailableWidth() - x_;
    // One character wider than the whole line stays unwrapped at a line
    // start; wrapping it again would start lines forever.
    if (!t.empty() && width > room && !(t.size() == 1 && x_ == 0)) {
        if (wordWrap_) {
            WrapText(t, false);
            return;
        }
        const std::string prefix = FitPrefix(t, room);
        // The recursion happens only when the prefix got shorter; a lone character that can't be
        // cut falls through and is written as it is.
        if (prefix.size() < t.size()) {
            Write(prefix);
            return;
        }
    }
    // Bands must stay in their frame and a text file has no page height, so neither moves on to
    // the next column here.
    if (!fileMode_ && !band_ && y_ + lineHeight_ >= AvailableHeight()) NextColumn();
    Output(t);
}

void TPagePrinter::WriteLine(std::string_view text) {
    const std::string t = ExpandTabs(text);
    const int width = canvas_.TextWidth(t);
    // An overlong line restarts here as pieces that fit, each getting its own alignment. Without
    // word wrap the rest of the line is dropped. A single character is exempt because it can't be
    // split.
    if (width > AvailableWidth() && t.size() > 1) {
        x_ = 0;
        if (wordWrap_)
            WrapText(t, true);
        else
            WriteLine(FitPrefix(t, AvailableWidth()));
        return;
    }
    if (!fileMode_ && !band_ && y_ + lineHeight_ >= AvailableHeight()) NextColumn();
    // With 1000 pixels available and a text of 300, right alignment starts at 700 and centring at
    // 350.
    switch (alignment_) {
        case TAlignment::taRightJustify:
            x_ = AvailableWidth() - width;
            break;
        case TAlignment::taCenter:
            x_ = (AvailableWidth() - width) / 2;
            break;
        case TAlignment::taLeftJustify:
            x_ = 0;
            break;
    }
    if (fileMode_) {
        const int blank = std::max(1, canvas_.CharWidth(' '));  // a blank of no width counts as 1
        // The pixel offset becomes whole blanks: an offset of 350 with a blank 25 wide writes 14.
        if (x_ > 0) FileWrite(std::string(static_cast<std::size_t>(x_ / blank), ' '));
        FileWrite(t);
    } else {
        canvas_.TextOut(X0() + x_, Y0() + y_, t);
    }
    NewLine();
}

// Counts the lines WriteLine would use by running the same WrapPiece steps without output, so
// changes to the wrapping must keep both in step.
int TPagePrinter::LinesOfLine(std::string_view text) const {
    const std::string t = ExpandTabs(text);
    if (canvas_.TextWidth(t) <= AvailableWidth() || t.size() <= 1 || !wordWrap_) return 1;
    int lines = 0;
    for (std::string_view rest(t); !rest.empty(); ++lines) {
        std::size_t used = 0;
        WrapPiece(rest, AvailableWidth(), true, used);
        // Removing at least one byte guarantees that the loop ends.
        rest.remove_prefix(std::max<std::size_t>(used, 1));
    }
    return lines;
}

// Returns the next piece to print and sets used to the bytes to consume, which may be one more. If
// 8 bytes of "hello world" fit, the break moves back to "hello " and used is 6. A word with no
// blank before the limit is cut where it stops fitting.
std::string TPagePrinter::WrapPiece(std::string_view rest, int width, bool lineMode,
                                    std::size_t& used) const {
    std::string piece = FitPrefix(rest, width);
    used = piece.size();
    if (piece.size() < rest.size()) {
        // The unsigned cast keeps bytes above 127 from looking negative and passing as blanks.
        const auto next = static_cast<unsigned char>(rest[piece.size()]);
        if (next <= 32) {
            // Line mode swallows the blank at the break, so the next line doesn't start with it;
            // otherwise it stays in the rest to be written.
            if (lineMode) used = piece.size() + 1;
        } else {
            const auto blank = piece.rfind(' ');
            if (blank != std::string::npos) {
                piece.resize(blank + 1);
                used = piece.size();
            }
        }
    }
    return piece;
}

void TPagePrinter::WrapText(std::string_view text, bool lineMode) {
    std::string rest(text);
    // Write sends a single character here only when it doesn't fit after existing text; starting a
    // new line first lets Write accept it at x_ = 0.
    if (rest.size() == 1 && canvas_.TextWidth(rest) > AvailableWidth() - x_) NewLine();
    while (!rest.empty()) {
        std::size_t used = 0;
        const std::string piece = WrapPiece(rest, AvailableWidth() - x_, lineMode, used);
        rest.erase(0, used);
        if (lineMode) {
            WriteLine(piece);
        } else {
            Write(piece);
            // No line break follows the last piece, so a later Write continues behind it.
            if (!rest.empty()) NewLine();
        }
    }
}

// Moves on when the next line would touch the bottom. With a line height of 50 and 200 available,
// lines sit at 0, 50 and 100; at 150 the sum reaches 200 and the next column starts.
void TPagePrinter::NewLine() {
    x_ = 0;
    y_ += lineHeight_;
    if (fileMode_ || band_ || y_ + lineHeight_ < AvailableHeight()) {
        ++lineNumber_;
        if (fileMode_) FileWrite("\n");
    } else {
        NextColumn();
    }
    if (OnNewLine) OnNewLine();
}

// After the last linked column a new page starts, except in file mode, where the position just
// keeps going down.
void TPagePrinter::NextColumn() {
    if (current_ && current_->NextColumn()) {
        current_ = current_->NextColumn();
        x_ = y_ = 0;
    } else if (!fileMode_) {
        NewPage();
    }
}

// In a file, an unfinished line is ended before the form feed. The page number and current column
// are updated before StartPage, so its handlers and bands see the new page.
void TPagePrinter::NewPage() {
    if (fileMode_) {
        if (x_ > 0) FileWrite("\n");
        FileWrite("\f\n");
    } else {
        OpenPageRecord(true);
    }
    ++pageNumber_;
    current_ = firstColumn_;
    StartPage();
}

// Making the band the current frame lets the normal position and width methods work inside it.
// Only current_ is put back here; StartPage restores the font, format and position.
void TPagePrinter::PrintBand(TPrFrame* band, const TPrintFont& font, const std::string& format,
                             const std::string& text) {
    if (!band || text.empty()) return;
    TPrFrame* const saved = current_;
    current_ = band;
    canvas_.SetFont(font);
    tableFormat_ = format;
    x_ = y_ = 0;
    try {
        WriteTableLine(text);
    } catch (...) {
        current_ = saved;
        throw;
    }
    current_ = saved;
}

void TPagePrinter::StartPage() {
    x_ = y_ = 0;
    lineNumber_ = 0;
    // The handler runs before the state is saved, so the position, font or format it sets carries
    // over to the page body.
    if (OnNewPage) OnNewPage();
    const int savedX = x_, savedY = y_, savedLine = lineNumber_;
    const std::string savedFormat = tableFormat_;
    const bool savedGrid = tableGrid_;
    const TPrintFont savedFont = canvas_.Font();
    const double savedIndent = Indent;
    const bool savedAutoHeader = autoHeaderFont_, savedAutoFooter = autoFooterFont_;
    tableGrid_ = false;
    Indent = 0;
    autoHeaderFont_ = autoFooterFont_ = false;
    // While this is set, overflowing header or footer text can't start a new page, which would
    // print the bands again and recurse without end.
    band_ = true;
    auto restore = [&] {
        band_ = false;
        tableFormat_ = savedFormat;
        tableGrid_ = savedGrid;
        canvas_.SetFont(savedFont);
        Indent = savedIndent;
        autoHeaderFont_ = savedAutoHeader;
        autoFooterFont_ = savedAutoFooter;
        x_ = savedX;
        y_ = savedY;
        lineNumber_ = savedLine;
    };
    try {
        PrintBand(headerBand_, headerFont_, headerFormat_, header_);
        PrintBand(footerBand_, footerFont_, footerFormat_, footer_);
        if (!fileMode_ && pageFrame_) {
            for (const auto& f : pageFrame_->Children()) {
                if (!f->Outline) continue;
                canvas_.SetPen(
                    {f->OutlineColor, 1, vqplatform::TPenStyle::psSolid, vqplatform::TPenMode::pmCopy});
                const int l = XPixels(f->AbsLeft()), t = YPixels(f->AbsTop());
                const int r = XPixels(f->AbsRight()), b = YPixels(f->AbsBottom());
                if (l == r || t == b) {
                    canvas_.MoveTo(l, t);
                    canvas_.LineTo(r, b);
                } else {
                    canvas_.Rectangle({l, t, r, b});
                }
            }
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // Called after the restore, so the handler sees the body's position and font rather than those
    // of the bands.
    if (OnNewLine) OnNewLine();
    DrawPageBorders();
}

void TPagePrinter::DrawPageBorders() {
    if (fileMode_ || pageBorders_.Empty()) return;
    const int b = YPixels(pageBorderOffset_);
    const int bx = XPixels(pageBorderOffset_);
    const int x0 = X0(), y0 = Y0(), w = AvailableWidth(), h = AvailableHeight();
    const int left = x0 - bx, right = x0 + w + bx, top = y0 - b, bottom = y0 + h + b;
    vqplatform::TPen pen;
    // Two pixels for each full 300 dpi: 600 gives 4, and 450 still gives 2 because the division
    // comes first. Horizontal lines take their thickness from the vertical resolution.
    pen.Width = DpiY() / 300 * 2;  // LOGPIXELSY
    canvas_.SetPen(pen);
    if (pageBorders_.Contains(pbTop)) {
        canvas_.MoveTo(left, top);
        canvas_.LineTo(right, top);
    }
    if (pageBorders_.Contains(pbBottom)) {
        canvas_.MoveTo(left, bottom);
        canvas_.LineTo(right, bottom);
    }
    // The thickness of vertical lines runs across the page, so the horizontal resolution applies.
    pen.Width = DpiX() / 300 * 2;  // LOGPIXELSX
    canvas_.SetPen(pen);
    if (pageBorders_.Contains(pbLeft)) {
        canvas_.MoveTo(left, top);
        canvas_.LineTo(left, bottom);
    }
    if (pageBorders_.Contains(pbRight)) {
        canvas_.MoveTo(right, top);
        canvas_.LineTo(right, bottom);
    }
}

// Detaching leaves the finished record in the store; later canvas calls only measure.
void TPagePrinter::FinishPage() {
    canvas_.Attach(nullptr);
}

// The old page is detached before the font and brush are reset, so the reset can't end up in its
// record.
void TPagePrinter::OpenPageRecord(bool owned) {
    FinishPage();
    canvas_.SetFont(font_);
    canvas_.SetBrush({vqplatform::clWhite, vqplatform::TBrushStyle::bsClear});
    BindFont();
    if (!owned) return;  // a scratch page only measures
    auto page = std::make_unique<TPageRecord>();
    page->Width = XPixels(PageWidth() - MinMarginRight());
    page->Height = YPixels(PageHeight() - MinMarginBottom());
    page->DpiX = DpiX();
    page->DpiY = DpiY();
    store_->Add(std::move(page));
    // The store now owns the page, so the canvas takes its pointer from there.
    canvas_.Attach(store_->Recording());
}

// The canvas must let go of its page before the store is destroyed, or it would keep a dangling
// pointer.
void TPagePrinter::NewStore(bool withPage) {
    FinishPage();
    store_.reset();
    store_ = std::make_unique<TPageSwapList>();
    pageNumber_ = 0;
    OpenPageRecord(withPage);
}

// Output goes to a temporary file in the target's own directory, so that CloseFile can rename it
// into place within one file system. The target stays untouched until then.
void TPagePrinter::OpenFile() {
    if (fileName_.empty()) throw EInOutError("no file name to print to");
    tempName_ = fileName_ + ".XXXXXX";
    const int fd = ::mkstemp(tempName_.data());
    if (fd < 0) {
        const std::string message = IoError("cannot create a file beside", fileName_);
        tempName_.clear();
        throw EInOutError(message);
    }
    ::fchmod(
        fd, 0644 & ~[] {
            // The umask can only be read by setting it, so it is put back at once. A mask of 027
            // turns 0644 into 0640.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            return mask;
        }());
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        // The message is built before close and unlink, which could overwrite errno.
        const std::string message = IoError("cannot open", tempName_);
        ::close(fd);
        ::unlink(tempName_.c_str());
        tempName_.clear();
        throw EInOutError(message);
    }
}

// Flushes and syncs the data before the rename, so the final name never refers to contents not yet
// written out. On failure the temporary file is removed and the target left alone.
void TPagePrinter::CloseFile() {
    if (!file_) return;
    std::FILE* f = file_;
    // Cleared first, so that after a throw AbandonFile won't close the same stream again.
    file_ = nullptr;
    bool ok = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    std::string message = ok ? std::string() : IoError("cannot write", tempName_);
    // The stream is closed even after a failed flush, but the first error is the one reported.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        message = IoError("cannot close", tempName_);
    }
    if (ok && std::rename(tempName_.c_str(), fileName_.c_str()) != 0) {
        ok = false;
        message = IoError("cannot rename the text file to", fileName_);
    }
    if (!ok) {
        ::unlink(tempName_.c_str());
        tempName_.clear();
        throw EInOutError(message);
    }
    tempName_.clear();
}

// Drops the output without renaming and without throwing, so the destructor and the catch block in
// BeginDoc can use it.
void TPagePrinter::AbandonFile() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    ::unlink(tempName_.c_str());
    tempName_.clear();
}

void TPagePrinter::BeginDoc() {
    RefreshSettings();
    if (!current_) SetColumns(1);
    band_ = false;
    para_.clear();
    attrs_.clear();
    if (printToFile_) {
        OpenFile();
        // Set only once OpenFile has succeeded, so a file that can't be opened doesn't leave file
        // mode on.
        fileMode_ = true;
        FinishPage();
        canvas_.SetFont(font_);
    } else {
        NewStore(true);
    }
    BindFont();
    // NewStore has reset the number to 0, so the first page is numbered after it.
    pageNumber_ = 1;
    current_ = firstColumn_;
    try {
        StartPage();
    } catch (...) {
        AbandonFile();
        fileMode_ = false;
        throw;
    }
    // Set last, so a failed first page leaves no open document behind.
    docOpen_ = true;
}

void TPagePrinter::EndDoc() {
    docOpen_ = false;
    if (fileMode_) {
        // Cleared before CloseFile, which may throw, so that the printer leaves file mode either
        // way.
        fileMode_ = false;
        CloseFile();
        return;
    }
    FinishPage();
    // A scratch canvas replaces the last page, so measuring still works but later drawing can't
    // alter the recorded pages.
    OpenPageRecord(false);
    if (store_ && store_->Count() > 0) {
        pageNumber_ = 1;
        store_->GetPage(0);
    }
    if (OnNewPage) OnNewPage();
    UpdateScrollRange();
    Repaint();
}

const TPageRecord& TPagePrinter::GetPage(int n) {
    if (!store_ || n < 1 || n > store_->Count())
        throw EPagePrinter("PageNumber must be between 1 and " + std::to_string(PageCount()));
    // Page numbers start at 1 and store indexes at 0.
    return store_->GetPage(n - 1);
}

}  // namespace vqprint
