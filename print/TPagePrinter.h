// TPagePrinter: the paged output engine. A client sets the unit, margins,
// fonts and bands, calls SetColumns, opens a document, writes plain lines
// and styled paragraphs, and closes it. Text is broken into lines, columns
// and pages at printer resolution; every page is recorded (TPageRecord) into
// the page store, or the same text goes to a plain text file instead.
//
// It is a layout engine over a printer device. The stored pages are shown
// zoomed (PaintPage, on any canvas) in a scroll box that exists only when a
// window asks for it (CreateWidget); without it the client size and the
// screen's pixels per inch are values the caller sets. Print sends the
// stored pages to the device's job with copies, collation, a page range, a
// progress dialog and cancellation. Without a device the fallbacks are
// used: 300 pixels per inch, a page of 8.5 × 11 in (210 × 297 mm) with
// minimal margins of 0.25 in (6 mm). The window thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QSize>

#include "base/EInOutError.h"
#include "platform/SystemColors.h"
#include "print/TPageCanvas.h"
#include "print/TPageSwapList.h"
#include "print/TPrFrame.h"
#include "print/TPrinterDevice.h"

class QWidget;

namespace vqplatform {
class TCanvas;
class TFontMapper;
class TScrollBox;
}  // namespace vqplatform

namespace vqprint {

class EPagePrinter : public EPrinter {
public:
    using EPrinter::EPrinter;
};
// The user cancelled a print job.
class ECancelPrinting : public EPrinter {
public:
    ECancelPrinting() : EPrinter("Printing Cancelled") {}
};

class TPPPrnPrgDlg;
// The text file could not be made, written or closed.
using vqbase::EInOutError;

enum class TMeasureUnit { muInches, muMillimeters, muCM };
enum class TLineSpacing { lsHalfSpace, lsSingleSpace, lsSingleAndAHalf, lsDoubleSpace };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TZoomLocation { zlTopLeft, zlTopCenter, zlCenter };
enum TPageBorder : std::uint8_t { pbTop = 1, pbBottom = 2, pbLeft = 4, pbRight = 8 };

// A set of TPageBorder bits.
class TPageBorders {
public:
    constexpr TPageBorders(unsigned bits = 0) : bits_(static_cast<std::uint8_t>(bits & 15)) {}
    constexpr bool Contains(TPageBorder border) const { return (bits_ & border) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr std::uint8_t Bits() const { return bits_; }
    bool operator==(const TPageBorders&) const = default;

private:
    std::uint8_t bits_;
};

// The wall-clock time that dates and times of bands and macros show.
struct TDateTime {
    int Year = 2000, Month = 1, Day = 1;
    int Hour = 0, Minute = 0, Second = 0;
};
// The local time now.
TDateTime LocalNow();

class TStringsTable;

class TPagePrinter {
public:
    // The device is not owned and may be null (no printer); the metric
    // measures text (the pinned fonts' glyphs by default).
    explicit TPagePrinter(TPrinterDevice* printer = nullptr, TTextMetric& metric = GlyphMetric());
    ~TPagePrinter();
    TPagePrinter(const TPagePrinter&) = delete;
    TPagePrinter& operator=(const TPagePrinter&) = delete;

    // Settings.
    TMeasureUnit MeasureUnit() const { return unit_; }
    void SetMeasureUnit(TMeasureUnit unit);
    double MarginTop() const { return margin_[0]; }
    double MarginBottom() const { return margin_[1]; }
    double MarginLeft() const { return margin_[2]; }
    double MarginRight() const { return margin_[3]; }
    void SetMarginTop(double value);
    void SetMarginBottom(double value);
    void SetMarginLeft(double value);
    void SetMarginRight(double value);
    TPrinterOrientation Orientation() const;
    void SetOrientation(TPrinterOrientation orientation);
    std::string Title() const;
    void SetTitle(const std::string& title);
    TLineSpacing LineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(TLineSpacing spacing);
    unsigned TabSize() const { return tabSize_; }
    void SetTabSize(unsigned size) { tabSize_ = size; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool on) { wordWrap_ = on; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment) { alignment_ = alignment; }
    const std::string& Header() const { return header_; }
    void SetHeader(const std::string& text) { header_ = text; }
    const std::string& Footer() const { return footer_; }
    void SetFooter(const std::string& text) { footer_ = text; }
    const TPrintFont& Font() const { return font_; }
    void SetFont(const TPrintFont& font);
    const TPrintFont& HeaderFont() const { return headerFont_; }
    void SetHeaderFont(const TPrintFont& font) { headerFont_ = font; }
    const TPrintFont& FooterFont() const { return footerFont_; }
    void SetFooterFont(const TPrintFont& font) { footerFont_ = font; }
    bool AutoHeaderFont() const { return autoHeaderFont_; }
    void SetAutoHeaderFont(bool on) { autoHeaderFont_ = on; }
    bool AutoFooterFont() const { return autoFooterFont_; }
    void SetAutoFooterFont(bool on) { autoFooterFont_ = on; }
    TPageBorders PageBorders() const { return pageBorders_; }
    void SetPageBorders(TPageBorders borders) { pageBorders_ = borders; }
    double PageBorderOffset() const { return pageBorderOffset_; }
    void SetPageBorderOffset(double value) { pageBorderOffset_ = value; }
    bool PrintToFile() const { return printToFile_; }
    void SetPrintToFile(bool on);
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& name);
    unsigned Copies() const { return copies_; }
    void SetCopies(unsigned copies) { copies_ = copies == 0 ? 1 : copies; }
    bool Collate() const { return collate_; }
    void SetCollate(bool on) { collate_ = on; }
    double DefaultColWidth() const { return defaultColWidth_; }
    void SetDefaultColWidth(double value) { defaultColWidth_ = value; }

    // Tables and bands. Formats are stored normalized.
    char TokenSeparator() const { return separator_; }
    void SetTokenSeparator(char separator) { separator_ = separator; }
    const std::string& TableFormat() const { return tableFormat_; }
    void SetTableFormat(std::string_view format) { tableFormat_ = NormalizeFormat(format); }
    const std::string& HeaderFormat() const { return headerFormat_; }
    void SetHeaderFormat(std::string_view format) { headerFormat_ = NormalizeFormat(format); }
    const std::string& FooterFormat() const { return footerFormat_; }
    void SetFooterFormat(std::string_view format) { footerFormat_ = NormalizeFormat(format); }
    bool TableGrid() const { return tableGrid_; }
    void SetTableGrid(bool on) { tableGrid_ = on; }
    bool KeepTableSolid() const { return keepTableSolid_; }
    void SetKeepTableSolid(bool on) { keepTableSolid_ = on; }
    // Friendly band texts; assigning one generates the band and its format.
    const std::string& FriendlyHeader() const { return friendlyHeader_; }
    void SetFriendlyHeader(const std::string& text);
    const std::string& FriendlyFooter() const { return friendlyFooter_; }
    void SetFriendlyFooter(const std::string& text);
    // The order of day, month and year in dates: 0 month first, 1 year
    // first, 2 day first (the application state's date order).
    std::uint8_t DateOrder = 0;
    // The time dates and times are taken from.
    std::function<TDateTime()> Now = LocalNow;

    // Set directly by the game printer.
    double ColumnGap = 0;
    bool ColumnLines = false;
    bool HeaderGap = false;
    bool FooterGap = false;
    double Indent = 0;

    std::function<void()> OnNewLine;
    std::function<void()> OnNewPage;
    // The preview should be painted again.
    std::function<void()> OnRepaint;

    // Geometry in measure units.
    double PageWidth() const;
    double PageHeight() const;
    double MinMarginLeft() const;
    double MinMarginRight() const { return MinMarginLeft(); }
    double MinMarginTop() const;
    double MinMarginBottom() const { return MinMarginTop(); }
    double BodyWidth() const { return PageWidth() - MarginLeft() - MarginRight(); }
    bool IsColorPrinter() const;
    // Lengths to printer pixels, rounded half to even.
    int XPixels(double length) const;
    int YPixels(double length) const;
    int DpiX() const;
    int DpiY() const;

    // Layout and document.
    void SetColumns(int n);
    const TPrFrame* PageFrame() const { return pageFrame_.get(); }
    const TPrFrame* CurrentFrame() const { return current_; }
    void BeginDoc();
    void EndDoc();
    void NewPage();
    void NextColumn();
    void NewLine();
    void Write(std::string_view text);
    void WriteLine(std::string_view text);
    // How many lines WriteLine takes for the text in the current font.
    int LinesOfLine(std::string_view text) const;
    void RefreshSettings();

    // Tables, bands and macros.
    // Rewrites each entry as its alignment and its width in the shortest
    // decimal form, the width multiplied by factor.
    std::string NormalizeFormat(std::string_view format, double factor = 1.0) const;
    void WriteTableLine(std::string_view row);
    // The grid of one cell of width cw at pixel x of the current line.
    void DrawCellGrid(int x, int cw, bool top, bool bottom);
    // alignment 1 right, 2 centre, other values keep x.
    void PrintTable(const TStringsTable& table, int alignment);
    std::string ExpandMacros(std::string_view text) const;
    // Generates Header and HeaderFormat (or Footer and FooterFormat).
    void ParseFriendlyFormat(std::string_view text, bool header);
    // Dates and times as the bands show them.
    std::string ShortDate(const TDateTime& t) const;
    std::string LongDate(const TDateTime& t) const;
    static std::string ShortTime(const TDateTime& t);
    static std::string LongTime(const TDateTime& t);

    // Styled paragraphs.
    void AddStyledText(std::string_view text);
    void FlushParagraph();
    void NewLineKeepFont();
    void UpdateFontMapper();
    // "fonts.ini" of the font mapper (the program folder's by default).
    void SetFontsIni(const std::string& path);

    TPageCanvas& Canvas() { return canvas_; }
    // Current position in pixels relative to the current frame, line height.
    int X() const { return x_; }
    int Y() const { return y_; }
    int LineHeight() const { return lineHeight_; }
    int X0() const;
    int Y0() const;
    int AvailableWidth() const;
    int AvailableHeight() const;
    int LineNumber() const { return lineNumber_; }
    bool Printing() const { return docOpen_ || fileMode_; }

    // Pages. The page number is the shown page once the document is closed
    // (0: none).
    int PageNumber() const { return pageNumber_; }
    // Shows stored page n; without pages the shown page becomes 0.
    void SetPageNumber(int n);
    int PageCount() const { return store_ ? store_->Count() : 0; }
    const TPageRecord& GetPage(int n);
    TPageSwapList* Store() const { return store_.get(); }

    // Preview.
    unsigned ZoomPercent() const { return zoom_; }
    void SetZoomPercent(unsigned percent);
    TZoomLocation ZoomLocation() const { return zoomLocation_; }
    void SetZoomLocation(TZoomLocation location) { zoomLocation_ = location; }
    unsigned ShadowOffset() const { return shadowOffset_; }
    void SetShadowOffset(unsigned offset);
    bool ShowMargins = true;
    vqplatform::TColor ShadowColor = vqplatform::clBtnShadow;
    bool GradientBackground = true;
    // The control's colour: the gradient's bottom row.
    vqplatform::TColor Color = vqplatform::clBtnFace;
    // The scroll box of a window (made once, owned by the parent), or null.
    vqplatform::TScrollBox* CreateWidget(QWidget* parent);
    vqplatform::TScrollBox* Widget() const;
    // Screen pixels per inch: the paint box's, else these (96 by default).
    int ScreenDpiX() const;
    int ScreenDpiY() const;
    void SetScreenDpi(int x, int y);
    // The client size: the scroll box's, else this one.
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientSize(int width, int height);
    QSize PagePicture() const;
    int HorzRange() const { return range_.width(); }
    int VertRange() const { return range_.height(); }
    int HorzPosition() const;
    int VertPosition() const;
    // The range from the picture, then the positions from ZoomLocation.
    void UpdateScrollRange();
    void ZoomToWidth();
    void ZoomToHeight();
    void ZoomToFit();
    // Paints the preview on a canvas of that size.
    void PaintPage(vqplatform::TCanvas& canvas, int width, int height);

    // Printing.
    bool ShowProgress = true;
    bool ShowCancel = true;
    std::string ProgressMessage;
    bool AbortOnCancel = false;
    unsigned PrintFromPage() const { return printFrom_; }
    void SetPrintFromPage(unsigned page);
    unsigned PrintToPage() const { return printTo_; }
    void SetPrintToPage(unsigned page);
    // Prints the stored pages of the print range; false when the user
    // cancelled (or another job of this printer runs). Other errors abort
    // the job and propagate.
    bool Print();
    bool PrintJobRunning() const { return jobRunning_; }
    void RequestCancel() { cancel_ = true; }
    // The progress dialog while a job runs, else null.
    TPPPrnPrgDlg* ProgressDialog() const { return progress_.get(); }
    TPrinterDevice* Printer() const { return printer_; }
    // Another device (not while a document is open or a job runs).
    void SetPrinter(TPrinterDevice* printer);

private:
    struct TParaChar {
        int Width = 0;
        int Extra = 0;
        bool Custom = false;
        TPrintFont Font;
    };

    struct TColumn {
        TAlignment Align = TAlignment::taLeftJustify;
        double Width = 0;
    };

    double UnitFactor() const;
    int DeviceCaps(TDeviceCap index) const;
    TColumn ParseColumn(std::string_view entry) const;
    std::vector<std::string> SplitTokens(std::string_view text) const;
    int ScaledLeading() const;
    void DrawCellText(const std::string& text, int left, int top, int right, int bottom);
    void Repaint();
    void CheckNotPrinting(const char* message) const;
    void ClampMargins();
    void BindFont();
    void ApplyLineSpacing();
    std::string ExpandTabs(std::string_view text) const;
    std::string FitPrefix(std::string_view text, int width) const;
    void WrapText(std::string_view text, bool lineMode);
    // The next piece of a wrapped text that fits the width, and in `used`
    // how many bytes of the text it takes (with the blank it ends at in
    // line mode).
    std::string WrapPiece(std::string_view rest, int width, bool lineMode, std::size_t& used) const;
    void Output(std::string_view text);
    void FileWrite(std::string_view bytes);
    void StartPage();
    void PrintBand(TPrFrame* band, const TPrintFont& font, const std::string& format,
                   const std::string& text);
    void DrawPageBorders();
    void NewStore(bool withPage);
    void OpenPageRecord(bool owned);
    void FinishPage();
    void OpenFile();
    void CloseFile();
    void AbandonFile();
    bool BreakLine(bool force);
    void AppendStyledChar(char c, int width);
    int ScreenPixels(double length, bool horizontal) const;
    int ZoomedPixels(double length, bool horizontal) const;
    double Ratio(bool horizontal) const;
    void PrintOnePage(int page, int first, int last, bool lastOne);
    void UpdateProgress(const std::string& message, int page, int first, int last);
    void PlaceScroll();

    TPrinterDevice* printer_;
    TTextMetric* metric_;
    TPageCanvas canvas_;
    TMeasureUnit unit_ = TMeasureUnit::muInches;
    double margin_[4] = {};
    TLineSpacing lineSpacing_ = TLineSpacing::lsSingleSpace;
    unsigned tabSize_ = 8;
    bool wordWrap_ = true;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    std::string header_, footer_;
    TPrintFont font_, headerFont_, footerFont_;
    bool autoHeaderFont_ = true, autoFooterFont_ = true;
    TPageBorders pageBorders_;
    double pageBorderOffset_ = 0;
    bool printToFile_ = false;
    std::string fileName_;
    unsigned copies_ = 1;
    bool collate_ = true;
    double defaultColWidth_ = 0;
    char separator_ = '|';
    std::string tableFormat_, headerFormat_, footerFormat_;
    std::string friendlyHeader_, friendlyFooter_;
    bool tableGrid_ = false, keepTableSolid_ = false;

    int x_ = 0, y_ = 0, lineHeight_ = 0;
    int pageNumber_ = 0, lineNumber_ = 0;
    bool docOpen_ = false, fileMode_ = false, band_ = false;

    std::unique_ptr<TPrFrame> pageFrame_;
    TPrFrame* current_ = nullptr;
    TPrFrame* firstColumn_ = nullptr;
    TPrFrame* headerBand_ = nullptr;
    TPrFrame* footerBand_ = nullptr;

    std::unique_ptr<TPageSwapList> store_;
    std::FILE* file_ = nullptr;
    std::string tempName_;

    std::string para_;
    std::vector<TParaChar> attrs_;
    TPrintFont baseFont_;
    std::unique_ptr<vqplatform::TFontMapper> mapper_;
    bool flush_ = false;

    unsigned zoom_ = 25;
    TZoomLocation zoomLocation_ = TZoomLocation::zlTopLeft;
    unsigned shadowOffset_ = 5;
    int screenDpiX_ = 96, screenDpiY_ = 96;
    QSize client_{0, 0};
    QSize range_{0, 0};
    QSize position_{0, 0};
    QPointer<vqplatform::TScrollBox> box_;
    unsigned printFrom_ = 0, printTo_ = 0;
    bool cancel_ = false;
    bool jobRunning_ = false;
    std::unique_ptr<TPPPrnPrgDlg> progress_;
};

}  // namespace vqprint
