// TPagePrinter: the paged output engine. A client sets the unit, margins,
// fonts and bands, calls SetColumns, opens a document, writes plain lines
// and styled paragraphs, and closes it. Text is broken into lines, columns
// and pages at printer resolution; every page is recorded (TPageRecord) into
// the page store, or the same text goes to a plain text file instead.
//
// It is a layout engine over a printer device: the preview widget that
// shows its pages only asks it to repaint (OnRepaint). Without a device the
// fallbacks are used: 300 pixels per inch, a page of 8.5 × 11 in (210 × 297
// mm) with minimal margins of 0.25 in (6 mm). The window thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/EInOutError.h"
#include "print/TPageCanvas.h"
#include "print/TPageSwapList.h"
#include "print/TPrFrame.h"
#include "print/TPrinterDevice.h"

namespace vqplatform {
class TFontMapper;
}

namespace vqprint {

class EPrinter : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EPagePrinter : public EPrinter {
public:
    using EPrinter::EPrinter;
};
// The text file could not be made, written or closed.
using vqbase::EInOutError;

enum class TMeasureUnit { muInches, muMillimeters, muCM };
enum class TLineSpacing { lsHalfSpace, lsSingleSpace, lsSingleAndAHalf, lsDoubleSpace };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TPageBorder : std::uint8_t { pbTop = 1, pbBottom = 2, pbLeft = 4, pbRight = 8 };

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
    std::uint8_t PageBorders() const { return pageBorders_; }
    void SetPageBorders(std::uint8_t borders) { pageBorders_ = borders; }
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
    void RefreshSettings();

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

    // Pages.
    int PageNumber() const { return pageNumber_; }
    void SetPageNumber(int n);
    int PageCount() const { return store_ ? store_->Count() : 0; }
    const TPageRecord& GetPage(int n);
    TPageSwapList* Store() const { return store_.get(); }

private:
    struct TParaChar {
        int Width = 0;
        int Extra = 0;
        bool Custom = false;
        TPrintFont Font;
    };

    double UnitFactor() const;
    void Repaint();
    void CheckNotPrinting(const char* message) const;
    void ClampMargins();
    void BindFont();
    void ApplyLineSpacing();
    std::string ExpandTabs(std::string_view text) const;
    std::string FitPrefix(std::string_view text, int width) const;
    void WrapText(std::string_view text, bool lineMode);
    void Output(std::string_view text);
    void FileWrite(std::string_view bytes);
    void StartPage();
    void PrintBand(TPrFrame* band, const TPrintFont& font, const std::string& text);
    void DrawPageBorders();
    void NewStore(bool withPage);
    void OpenPageRecord(bool owned);
    void FinishPage();
    void OpenFile();
    void CloseFile();
    void AbandonFile();
    bool BreakLine(bool force);
    void AppendStyledChar(char c, int width);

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
    std::uint8_t pageBorders_ = 0;
    double pageBorderOffset_ = 0;
    bool printToFile_ = false;
    std::string fileName_;
    unsigned copies_ = 1;
    bool collate_ = true;
    double defaultColWidth_ = 0;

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
};

}  // namespace vqprint
