// Tables of the page printer: the column-format language, table rows laid
// out by a format (the header and footer bands are printed this way), whole
// string tables with cell fonts and borders, the text macros, and the
// friendly band language with its dates and times.
#include <charconv>
#include <cmath>
#include <ctime>

#include "base/Text.h"
#include "platform/PlatformMath.h"
#include "print/StringsTable.h"
#include "print/TPagePrinter.h"

namespace vqprint {

using vqplatform::Round;

namespace {

// Inverse of the prefix switch in ParseColumn: the character written here is read back there as
// the same alignment.
char AlignmentChar(TAlignment a) {
    switch (a) {
        case TAlignment::taRightJustify:
            return '>';
        case TAlignment::taCenter:
            return '^';
        case TAlignment::taLeftJustify:
            break;
    }
    return '<';
}

// A finite number written in C notation (the decimal separator is "."
// whatever the locale), the whole text; else nothing.
bool ParseWidth(std::string_view text, double& value) {
    // Only blanks around the number and one leading plus are forgiven. std::from_chars accepts no
    // plus sign itself, so it is removed first. On failure the caller's value stays untouched,
    // which lets ParseColumn fall back to the default width.
    text = vqbase::Trim(text, vqbase::Blanks::LineBlanks);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end test refuses trailing text such as "2in", and the finite test refuses "inf" and
    // "nan", which from_chars would accept.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// The shortest of 15 significant digits.
std::string ShortestNumber(double v) {
    // Fifteen digits hide binary rounding residue: 0.1 * 3 is written as 0.3 and not
    // 0.30000000000000004. Like ParseWidth, to_chars ignores the locale, so the text can be parsed
    // again.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

// Pads to two places, 7 giving "07". Longer numbers are kept whole.
std::string TwoDigits(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

constexpr const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

void ReplaceAll(std::string& text, std::string_view macro, const std::string& value) {
    // The search goes on behind the inserted value, so a value that contains the macro's own name
    // is not replaced again and the loop ends.
    for (std::size_t pos = 0; (pos = text.find(macro, pos)) != std::string::npos; pos += value.size())
        text.replace(pos, macro.size(), value);
}

}  // namespace

TDateTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    // std::tm counts years from 1900 and months from 0, while TDateTime holds the calendar
    // numbers: tm_mon 0 becomes month 1, which LongDate relies on.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// DateOrder 1 puts the year first, 2 the day first, and other values the month first. Day 5 of
// month 3 is written 03/05, 05/03 under order 2, with the year as it is.
std::string TPagePrinter::ShortDate(const TDateTime& t) const {
    const std::string d = TwoDigits(t.Day), m = TwoDigits(t.Month), y = std::to_string(t.Year);
    switch (DateOrder) {
        case 1:
            return y + "/" + m + "/" + d;
        case 2:
            return d + "/" + m + "/" + y;
        default:
            return m + "/" + d + "/" + y;
    }
}

std::string TPagePrinter::LongDate(const TDateTime& t) const {
    const std::string d = std::to_string(t.Day), y = std::to_string(t.Year);
    // A month outside 1 to 12 is written as its number, since it would index beyond kMonths.
    const std::string m = t.Month >= 1 && t.Month <= 12 ? kMonths[t.Month - 1] : std::to_string(t.Month);
    switch (DateOrder) {
        case 1:
            return y + " " + m + " " + d;
        case 2:
            return d + " " + m + " " + y;
        default:
            return m + " " + d + " " + y;
    }
}

std::string TPagePrinter::ShortTime(const TDateTime& t) {
    return TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute);
}

// Extends ShortTime, so both forms share the hour as stored, with no conversion to a twelve-hour
// clock.
std::string TPagePrinter::LongTime(const TDateTime& t) {
    return ShortTime(t) + ":" + TwoDigits(t.Second);
}

// Empty tokens are kept: n separators give n + 1 tokens, and an empty text gives one empty token.
// The result is therefore never empty, which NormalizeFormat needs.
std::vector<std::string> TPagePrinter::SplitTokens(std::string_view text) const {
    std::vector<std::string> out;
    for (;;) {
        const std::size_t sep = text.find(separator_);
        out.emplace_back(text.substr(0, sep));
        if (sep == std::string_view::npos) break;
        text.remove_prefix(sep + 1);
    }
    return out;
}

// An entry is an optional alignment character followed by an optional width. "^2.5" is a centred
// column of 2.5, ">" a right-aligned one of the default width, and an empty entry a left-aligned
// one of the default width. A negative width is kept as it is, because WriteTableLine reads the
// sign as "no grid".
TPagePrinter::TColumn TPagePrinter::ParseColumn(std::string_view entry) const {
    TColumn c;
    if (!entry.empty()) {
        switch (entry.front()) {
            case '<':
                entry.remove_prefix(1);
                break;
            case '>':
                c.Align = TAlignment::taRightJustify;
                entry.remove_prefix(1);
                break;
            case '^':
                c.Align = TAlignment::taCenter;
                entry.remove_prefix(1);
                break;
            default:
                break;
        }
    }
    if (!ParseWidth(entry, c.Width)) c.Width = defaultColWidth_;
    return c;
}

// Rewrites each entry with an explicit alignment and width, so later changes of the default width
// no longer affect it. With a factor of 2, ">1.5" becomes ">3". An empty format stays empty and so
// keeps its meaning of a single default column.
std::string TPagePrinter::NormalizeFormat(std::string_view format, double factor) const {
    if (format.empty()) return {};
    std::string out;
    for (const std::string& entry : SplitTokens(format)) {
        const TColumn c = ParseColumn(entry);
        out += AlignmentChar(c.Align);
        out += ShortestNumber(c.Width * factor);
        out += separator_;
    }
    // Each entry was followed by a separator. The last one must go, or it would be read as one
    // more column of default width.
    out.pop_back();
    return out;
}

// Line and page numbers are those at the time of the call. The clock and the title are asked for
// only when their macro occurs. The title is put in last, so macros inside it are not expanded by
// this call.
std::string TPagePrinter::ExpandMacros(std::string_view text) const {
    std::string out(text);
    ReplaceAll(out, "{$LINE}", std::to_string(lineNumber_));
    ReplaceAll(out, "{$PAGE}", std::to_string(pageNumber_));
    if (out.find("{$DATE}") != std::string::npos) ReplaceAll(out, "{$DATE}", ShortDate(Now()));
    if (out.find("{$TIME}") != std::string::npos) ReplaceAll(out, "{$TIME}", LongTime(Now()));
    if (out.find("{$TITLE}") != std::string::npos) ReplaceAll(out, "{$TITLE}", Title());
    return out;
}

// The extra space between lines for the chosen spacing. An external leading of 6 pixels gives 3,
// 6, 9 or 12 for half, single, one and a half, and double spacing.
int TPagePrinter::ScaledLeading() const {
    const int leading = metric_->ExternalLeading(font_, DpiY());
    switch (lineSpacing_) {
        case TLineSpacing::lsHalfSpace:
            return leading / 2;
        case TLineSpacing::lsSingleAndAHalf:
            return Round(leading * 1.5);
        case TLineSpacing::lsDoubleSpace:
            return 2 * leading;
        case TLineSpacing::lsSingleSpace:
            break;
    }
    return leading;
}

// Draws the two sides of a cell for the current line, and its top and bottom on request.
// WriteTableLine asks for the top on the first pass only and for the bottom once all passes are
// done, so a wrapped cell gets one frame around all its lines.
void TPagePrinter::DrawCellGrid(int x, int cw, bool top, bool bottom) {
    // The frame starts above the text by the scaled leading and is one line height tall, so the
    // sides of successive lines meet.
    const int c = Y0() + y_ - ScaledLeading();
    const int h = lineHeight_;
    vqplatform::TPen pen;
    // The division comes first and is whole: 300 dots per inch give a pen of 2 pixels, 600 give 4,
    // and 599 still give 2.
    pen.Width = DpiY() / 300 * 2;  // LOGPIXELSY
    canvas_.SetPen(pen);
    if (top) {
        canvas_.MoveTo(x, c);
        canvas_.LineTo(x + cw, c);
    }
    if (bottom) {
        canvas_.MoveTo(x, c + h);
        canvas_.LineTo(x + cw, c + h);
    }
    // Upright lines take their thickness from the horizontal resolution, so the pen is set again
    // for printers whose two resolutions differ.
    pen.Width = DpiX() / 300 * 2;  // LOGPIXELSX
    canvas_.SetPen(pen);
    canvas_.MoveTo(x, c);
    canvas_.LineTo(x, c + h);
    canvas_.MoveTo(x + cw, c);
    canvas_.LineTo(x + cw, c + h);
}

// Prints one row in as many passes as its longest cell needs. Each pass prints one line of every
// column and leaves in cells what did not fit, and the next pass takes it from there. Macros are
// expanded in the pass that meets them.
void TPagePrinter::WriteTableLine(std::string_view row) {
    std::vector<TColumn> columns;
    if (tableFormat_.empty()) {
        columns.push_back({TAlignment::taLeftJustify, defaultColWidth_});
    } else {
        for (const std::string& entry : SplitTokens(tableFormat_)) columns.push_back(ParseColumn(entry));
    }
    // A width beyond the page is the page's, so that no pixel value overflows.
    const double page = PageWidth();
    std::vector<int> pixels;
    // The sign of a width only switches the grid, so the layout uses its absolute value.
    for (const TColumn& c : columns) pixels.push_back(XPixels(std::min(std::fabs(c.Width), page)));
    std::vector<std::string> cells = SplitTokens(row);
    // Missing cells become empty and cells beyond the last column are dropped, so cells and
    // columns share one index.
    cells.resize(columns.size());
    // The gap between text and cell edge: 6 pixels at 300 dots per inch, 12 at 600.
    const int p = DpiX() / 300 * 6;  // LOGPIXELSX
    // At least 1, because the file output below divides by it.
    const int blank = std::max(1, canvas_.CharWidth(' '));
    bool firstPass = true;
    for (;;) {
        int x = X0();
        bool more = false;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const TColumn& col = columns[i];
            const int cw = pixels[i];
            std::string text = std::move(cells[i]);
            if (text.find("{$") != std::string::npos) text = ExpandMacros(text);
            std::string piece, rest;
            if (wordWrap_) {
                piece = FitPrefix(text, cw);
                // The cut falls inside a word when the next character is above the blank. The
                // piece then goes back to behind its last blank: "one tw" of "one two" becomes
                // "one ", leaving "two". A word with no blank before it is cut at the width. The
                // cast keeps bytes from 128 up from counting as negative where char is signed.
                if (piece.size() < text.size() && static_cast<unsigned char>(text[piece.size()]) > 32) {
                    const std::size_t b = piece.rfind(' ');
                    if (b != std::string::npos) piece.resize(b + 1);
                }
                rest = text.substr(piece.size());
                // A line feed ends the line early. What stood behind it goes in front of the text
                // that did not fit, and both wait for the next pass. A line feed at the very end
                // of a cell adds no line.
                const std::size_t lf = piece.find('\n');
                if (lf != std::string::npos) {
                    std::string after = piece.substr(lf + 1);
                    piece.resize(lf);
                    rest = rest.empty() ? after : after + " " + rest;
                }
            } else {
                // Without word wrap rest stays empty, so text beyond the cell width is dropped and
                // the row takes a single pass.
                piece = FitPrefix(text, cw);
            }
            if (!rest.empty()) more = true;
            cells[i] = std::move(rest);
            const int tw = canvas_.TextWidth(piece);
            int d = 0;
            if (col.Align == TAlignment::taRightJustify)
                d = cw - tw;
            else if (col.Align == TAlignment::taCenter)
                d = (cw - tw) / 2;
            // The gap is applied only if the text leaves more room than that; fuller text sits
            // flush with the edge. With a cell of 300, text of 100 and a gap of 6, left-aligned
            // text starts at 6 and right-aligned text at 194. Centred text needs no gap.
            if (tw < cw - p) {
                if (col.Align == TAlignment::taRightJustify) d -= p;
                if (col.Align == TAlignment::taLeftJustify) d += p;
            }
            if (fileMode_) {
                // In a file the pixel offsets become whole blanks before and after the text. A
                // cell of 300 with right-aligned text of 100 at 194 and a blank of 10 gets 19
                // blanks in front and none behind. Negative room counts as none.
                FileWrite(std::string(static_cast<std::size_t>(std::max(0, d / blank)), ' '));
                FileWrite(piece);
                FileWrite(std::string(static_cast<std::size_t>(std::max(0, (cw - d - tw) / blank)), ' '));
            } else {
                canvas_.TextOut(x + d, Y0() + y_, piece);
            }
            // A negative width hides the grid of that column but still takes its space.
            if (tableGrid_ && col.Width >= 0) DrawCellGrid(x, cw, firstPass, false);
            x += cw;
        }
        if (!more) break;
        NewLine();
        firstPass = false;
    }
    // y_ still stands on the last line printed, so the bottom edges must be drawn before the
    // closing NewLine moves it.
    if (tableGrid_) {
        int x = X0();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].Width >= 0) DrawCellGrid(x, pixels[i], false, true);
            x += pixels[i];
        }
    }
    // A band on the page leaves the position on its last line. In a file the line must be ended in
    // either case.
    if (fileMode_ || !band_) NewLine();
}

// Draws one line of text centred across the cell from its top edge. A carriage return ends the
// visible text, and a backslash divides it into a main part and a smaller suffix set directly
// behind it.
void TPagePrinter::DrawCellText(const std::string& text, int left, int top, int right, int bottom) {
    std::string_view t = text;
    const std::size_t cr = t.find('\r');
    if (cr != std::string_view::npos) {
        // With more text behind the carriage return the drawing keeps to the upper half of the
        // cell: top 100 and bottom 140 give a bottom of 120. A carriage return at the very end
        // leaves the height alone.
        if (cr + 1 < t.size()) bottom = top + (bottom - top) / 2;
        t = t.substr(0, cr);
    }
    const std::size_t slash = t.find('\\');
    const std::string_view main = t.substr(0, slash);
    std::string_view suffix;
    if (slash != std::string_view::npos) {
        suffix = t.substr(slash + 1);
        while (!suffix.empty() && suffix.front() == ' ') suffix.remove_prefix(1);
    }
    if (main.empty() && suffix.empty()) return;
    const int size = canvas_.Font().Size;
    // About three quarters of the size, rounded up by the whole division: 12 gives 9, 10 gives 8.
    const int small = size - size / 4;
    const int mw = canvas_.TextWidth(main);
    int sw = 0, sh = 0;
    if (!suffix.empty()) {
        // The suffix has to be measured in its own size. The full size is then put back, since the
        // main part is drawn first.
        canvas_.SetFontSize(small);
        sw = canvas_.TextWidth(suffix);
        sh = canvas_.FontHeight();
        canvas_.SetFontSize(size);
    }
    const bool raised = !suffix.empty() && suffix.front() == 'u';
    // Only the main part is centred, and the suffix hangs to its right. A suffix beginning with
    // "u" shifts the pair left by half the suffix width: in a cell from 100 to 300, a main part of
    // 80 starts at 160, or at 150 with such a suffix of 20.
    int mx = left + (right - left - mw) / 2;
    if (raised) mx -= sw / 2;
    canvas_.SetClip({left, top, right, bottom});
    canvas_.TextOut(mx, top, main);
    if (!suffix.empty()) {
        const int sx = mx + mw;
        canvas_.SetFontSize(small);
        canvas_.SetClip({sx, top, right, raised ? bottom - sh / 4 : bottom});
        canvas_.TextOut(sx, top, suffix);
        canvas_.SetFontSize(size);
    }
    canvas_.ClearClip();
}

// Draws the table row by row from the current position and moves to the next column when a row
// does not fit. top, left and bottom are canvas pixels, while x_ and y_ are relative to X0 and Y0,
// so both are kept in step.
void TPagePrinter::PrintTable(const TStringsTable& table, int alignment) {
    auto nextColumn = [this] {
        // The cell font in force is saved and set again, so that the column change does not alter
        // it for cells that bring no attribute of their own.
        const TPrintFont font = canvas_.Font();
        NextColumn();
        canvas_.SetFont(font);
    };
    // A table that would just fill the space counts as not fitting. The test comes before the
    // alignment, since the move may change the position.
    if (keepTableSolid_ && table.TotalHeight() + y_ >= AvailableHeight()) nextColumn();
    // Alignment 1 puts the table at the right and 2 in the middle: a table of 800 in a width of
    // 2000 starts at 1200 or 600. Other values keep the current x_.
    if (alignment == 1)
        x_ = AvailableWidth() - table.TotalWidth();
    else if (alignment == 2)
        x_ = (AvailableWidth() - table.TotalWidth()) / 2;
    int left = X0() + x_, top = Y0() + y_;
    int rowLeft = left, lastHeight = 0;
    for (int r = 0; r < table.RowCount(); ++r) {
        const int h = table.RowHeight(r);
        // A row taller than a whole column moves on once and is then drawn all the same, so the
        // loop cannot hang on it.
        if (h + y_ >= AvailableHeight()) {
            nextColumn();
            top = Y0() + y_;
            rowLeft = left = X0() + x_;
        }
        y_ += h;
        const int bottom = top + h;
        for (int c = 0; c < table.ColCount(); ++c) {
            const int right = left + table.ColWidth(c);
            // A cell whose object is absent or of another type gets no borders and is drawn with
            // the font already set.
            if (const auto* a = dynamic_cast<const TCellAttribute*>(table.CellObject(c, r))) {
                a->Apply(canvas_);
                canvas_.SetPen(vqplatform::TPen{});
                auto line = [this](int x1, int y1, int x2, int y2) {
                    canvas_.MoveTo(x1, y1);
                    canvas_.LineTo(x2, y2);
                };
                if (a->Borders & cbTop) line(left, top, right, top);
                if (a->Borders & cbRight) line(right, top, right, bottom);
                if (a->Borders & cbBottom) line(left, bottom, right, bottom);
                if (a->Borders & cbLeft) line(left, top, left, bottom);
            }
            // The clear style keeps the text from painting a background over borders already
            // drawn; the brush colour is kept.
            canvas_.SetBrush({canvas_.Brush().Color, vqplatform::TBrushStyle::bsClear});
            DrawCellText(table.Cell(c, r), left, top, right, bottom);
            left = right;
        }
        left = rowLeft;
        top += h;
        lastHeight = h;
    }
    x_ = rowLeft - X0();
    // top is already below the last row, so a gap of that row's height is left under the table.
    // Two rows of 40 begun at 100 end at 180, and y_ becomes 220. A table without rows leaves y_
    // unchanged.
    y_ = top - Y0() + lastHeight;
}

// The text is kept as given and also translated at once into the band and format that are printed.
// Dates, file name, body width and separator are those of this moment.
void TPagePrinter::SetFriendlyHeader(const std::string& text) {
    friendlyHeader_ = text;
    ParseFriendlyFormat(text, true);
}

void TPagePrinter::SetFriendlyFooter(const std::string& text) {
    friendlyFooter_ = text;
    ParseFriendlyFormat(text, false);
}

// Translates "&" codes into a row of cells and a matching column format. "Left&rRight" gives the
// two cells "Left" and "Right" under "<" and ">" columns of equal width.
void TPagePrinter::ParseFriendlyFormat(std::string_view text, bool header) {
    std::string band;
    std::string aligns;
    auto startColumn = [&](char align) {
        if (!band.empty()) {
            // Text that stands before the first alignment code has no column yet, so it gets a
            // left-aligned one.
            if (aligns.empty()) aligns.push_back('<');
            band += separator_;
        }
        aligns.push_back(align);
    };
    // The clock is read once, so all dates and times in the band agree.
    const TDateTime now = Now();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            band += text[i];
            continue;
        }
        if (++i == text.size()) break;  // a final "&" is ignored
        std::string value;
        switch (text[i]) {
            case '&':
                value = "&";
                break;
            case 'D':
                value = LongDate(now);
                break;
            case 'd':
                value = ShortDate(now);
                break;
            case 'T':
                value = LongTime(now);
                break;
            case 't':
                value = ShortTime(now);
                break;
            case 'F':
                value = fileName_;
                break;
            case 'f':
                // Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole name
                // is taken.
                value = fileName_.substr(fileName_.rfind('/') + 1);
                break;
            case 'i':
                // Title and page number stay macros, because they are expanded when the row is
                // printed and the page number differs from page to page.
                value = "{$TITLE}";
                break;
            case 'p':
                value = "{$PAGE}";
                break;
            case 'l':
                startColumn('<');
                // Alignment codes add no text, so they skip the append below the switch.
                continue;
            case 'c':
                startColumn('^');
                continue;
            case 'r':
                startColumn('>');
                continue;
            default:
                break;
        }
        // An unknown code, or a file name that is empty, leaves one blank.
        band += value.empty() ? std::string(" ") : value;
    }
    if (aligns.empty()) aligns.push_back('<');
    char width[64];
    // The columns share the body width equally, to two decimals: 7.5 over two columns gives "3.75"
    // each. The decimal separator is "." as ParseWidth expects.
    const auto r =
        std::to_chars(width, width + sizeof width, BodyWidth() / static_cast<double>(aligns.size()),
                      std::chars_format::fixed, 2);
    const std::string w(width, r.ptr);
    std::string format;
    for (char a : aligns) {
        if (!format.empty()) format += separator_;
        format += a;
        format += w;
    }
    if (header) {
        header_ = band;
        headerFormat_ = NormalizeFormat(format);
    } else {
        footer_ = band;
        footerFormat_ = NormalizeFormat(format);
    }
}

}  // namespace vqprint
