// The game and list printer: opens a document on the page printer of the
// program's one preview window, prints plain lines (titles, list entries)
// and games laid out as justified running text with move numbers, nested
// variations, comments, symbols and diagrams in the notation display
// styles, then shows the preview. Layout choices come from the print
// options. Variations nested deeper than 255 levels are left out.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "chess/ObjPos.h"
#include "print/TGamerPrint.h"
#include "print/TNewPrintOptions.h"
#include "print/TPrintStyles.h"
#include "print/TVQPrintPreview.h"

namespace vqprint {

class TVQPrinter {
public:
    static constexpr double kIndentStep = 5.0;
    static constexpr int kDepths = 255;

    // Selects the printer the options name (the default one when it is not
    // listed); a given device (tests) is used instead. The first printer
    // makes the program's preview window and frees it when it goes.
    explicit TVQPrinter(const TPreviewCaptions& captions = {}, TNewPrintOptions* options = PrintOptions(),
                        TPrinterDevice* device = nullptr);
    ~TVQPrinter();
    TVQPrinter(const TVQPrinter&) = delete;
    TVQPrinter& operator=(const TVQPrinter&) = delete;

    void BeginDocument();
    // One line in the body font and one empty line.
    void PrintLine(const std::string& text);
    // The title line and the game; the page number before the title.
    int PrintGame(const vqchess::ObjPos& game, const std::string& title);
    // Closes the document and shows the preview (not modal) when asked.
    void EndDocumentAndPreview(bool show = true);

    TPagePrinter& Pages() { return preview_->pgPrn(); }
    TVQPrintPreview* Preview() const { return preview_; }
    TNewPrintOptions& Options() { return *options_; }

    // "~!" a cell separator, "~1" the page, "~D" the date, "~M" the time;
    // every other pair and a last lone "~" vanish.
    static std::string ExpandPattern(std::string_view pattern);
    // The display styles: those set for the program, else the defaults.
    const TPrintStyles& Styles() const { return PrintStyles(); }

private:
    void ApplyStyle(int kind);
    void Spacing() { Pages().SetLineSpacing(TLineSpacing::lsSingleAndAHalf); }
    void BodyFont();
    void Add(std::string_view text) { Pages().AddStyledText(text); }
    void NewLineHere();
    void Diagram(const vqchess::TGenerator& position);
    void DiagramBlock(const vqchess::TGenerator& position);
    // The height of a diagram in pixels: the line before its table and the
    // table.
    int DiagramHeight();
    void AddTexts(const TPrintElement& e, int kind, bool blankBefore, bool symbol);

    // What the layout of one game carries from element to element.
    struct TLayoutState {
        bool JustOpened = false;  // a variation was opened, no move since
        bool JustClosed = false;  // a variation was closed, no move since
        bool ClosedLong = false;  // the last close ended a long group
        bool Stop = false;        // the main line reached the moves asked for
        int MainMoves = 0;
    };
    // A game: its opening, its elements in turn, its closing.
    void LayOut(TGamerPrint& walker, bool startDiagram);
    // The start diagram, the game's opening comment and evaluations, and the
    // extra start diagram the options ask for.
    void LayOutOpening(TGamerPrint& walker, const TPrintElement& gameTexts, bool startDiagram);
    // A variation that opens: its group noted, its bracket, label or new
    // line, and the texts before its first move.
    void LayOutOpen(const TGamerPrint& walker, const TPrintElement& e, TLayoutState& state);
    // A move with its number, signs, comments and evaluations.
    void LayOutMove(const TPrintElement& e, TLayoutState& state);
    // A variation that closes: its separator or closing mark.
    void LayOutClose(const TPrintElement& e, TLayoutState& state);
    // The game's closing comment and the end of its paragraph.
    void LayOutClosing(const TPrintElement& gameTexts);

    TNewPrintOptions* options_;
    TNewPrintOptions ownOptions_;
    TVQPrintPreview* preview_ = nullptr;
    bool ownsPreview_ = false;

    std::array<int, kDepths> siblings_{};
    std::array<bool, kDepths> long_{};
    std::array<int, kDepths> ordinal_{};
};

}  // namespace vqprint
