// The game printer: options applied to the page printer, lines, games laid
// out element by element, and diagrams as tables in the diagram face.
#include "print/TVQPrinter.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "chess/NotationSettings.h"
#include "chess/TLine.h"
#include "chess/TNotaGlyphs.h"
#include "platform/SystemColors.h"
#include "print/DiagramTable.h"
#include "print/PgnGameText.h"
#include "print/StringsTable.h"

namespace vqprint {

namespace {

// Turns chess games into formatted pages and shows them in one preview window that all printer
// objects share through this pointer. A caller runs BeginDocument, then PrintGame or PrintLine as
// often as needed, then EndDocumentAndPreview. PrintGame lets LayOut pull elements from a walker
// and hands each to LayOutOpen, LayOutMove or LayOutClose. These share arrays indexed by variation
// depth, holding how many siblings a group has, which one is open and whether the group is long,
// and from them choose brackets, separators, fonts and indents.
TVQPrintPreview* gPreview = nullptr;

// Each "~" stands for a blank, so "a~b" prints as "a b". Patterns for headers and footers use "~"
// differently, see ExpandPattern.
std::string Blanked(std::string text) {
    std::replace(text.begin(), text.end(), '~', ' ');
    return text;
}

// A comment's text in the printing code page: UTF-8 from another program
// is converted; the system's own Windows-1251 text with its glyph bytes
// stays as it is.
std::string CommentText(const std::string& raw) {
    return vqchess::IsUtf8Text(raw) ? PrintableText(raw) : raw;
}

// A move sign ("!", "?!", a glyph byte of the figurine font) stands right
// after its move; anything else of the same kind (a short word, also one of
// Cyrillic or accented letters) is a short comment.
bool IsSignText(std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool sign = u == '!' || u == '?' || u == '+' || u == '-' || u == '=' || u == '/';
        // An ASCII byte other than the six signs settles it at once; a byte from 0x80 up passes
        // only if GlyphToText knows it. So "!?" is a sign and "novelty" is not.
        if (!sign && (u < 0x80 || !vqchess::GlyphToText(u, false))) return false;
    }
    // The loop accepts an empty text without looking at a byte, so it is ruled out here.
    return !text.empty();
}

}  // namespace

// Null options fall back to the object's own set. The captions and options reach the preview only
// when this object creates it; an existing window keeps those it was made with.
TVQPrinter::TVQPrinter(const TPreviewCaptions& captions, TNewPrintOptions* options, TPrinterDevice* device)
    : options_(options ? options : &ownOptions_) {
    if (!device) {
        const std::vector<std::string> names = Printers();
        const auto it = std::find(names.begin(), names.end(), options_->PrinterName);
        // An unknown printer name selects index -1 instead of some other printer.
        SetCurrentPrinterIndex(it == names.end() ? -1 : static_cast<int>(it - names.begin()));
        device = CurrentPrinter();
    }
    if (!gPreview) {
        gPreview = new TVQPrintPreview(device, captions, options_);
        ownsPreview_ = true;
    } else {
        // The shared window is pointed at this object's device, which also changes it for earlier
        // printer objects.
        gPreview->pgPrn().SetPrinter(device);
    }
    preview_ = gPreview;
}

TVQPrinter::~TVQPrinter() {
    // Only the object that created the window deletes it, so it has to outlive the others, which
    // keep the same pointer in preview_.
    if (ownsPreview_) {
        delete gPreview;
        gPreview = nullptr;
    }
}

// Replaces the two-character "~" codes by the page printer's fields: "~1~!~D" becomes
// "{$PAGE}|{$DATE}", where "|" parts the cells laid out by the header and footer format.
std::string TVQPrinter::ExpandPattern(std::string_view pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '~') {
            out += pattern[i];
            continue;
        }
        // A "~" at the very end has no code after it and is dropped; unknown codes vanish together
        // with their "~".
        if (++i >= pattern.size()) break;
        switch (pattern[i]) {
            case '!':
                out += '|';
                break;
            case '1':
                out += "{$PAGE}";
                break;
            case 'D':
                out += "{$DATE}";
                break;
            case 'M':
                out += "{$TIME}";
                break;
            default:
                break;
        }
    }
    return out;
}

void TVQPrinter::ApplyStyle(int kind) {
    const std::optional<TPrintStyle> item = Styles().Style(kind);
    // Without such a style the canvas keeps its present font, so text added next looks like the
    // text before it.
    if (!item) return;
    TPrintFont f;
    f.Name = item->FontName;
    f.Size = item->Size;
    f.CharSet = static_cast<std::uint8_t>(item->CharSet);
    f.Style = item->FontStyle;
    // Printers without colour get black in place of the style's text colour.
    f.Color = Pages().IsColorPrinter() ? vqplatform::ColorFromRef(item->TextColor) : vqplatform::clBlack;
    Pages().Canvas().SetFont(f);
}

void TVQPrinter::BodyFont() {
    // Starting from the current font keeps the fields not set here, such as the character set,
    // whereas ApplyStyle builds its font afresh.
    TPrintFont f = Pages().Canvas().Font();
    f.Name = options_->BodyFontName();
    f.Size = options_->BodyFontSize();
    f.Style = options_->BodyFontStyle();
    f.Color = vqplatform::clBlack;
    Pages().Canvas().SetFont(f);
}

void TVQPrinter::BeginDocument() {
    TPagePrinter& p = Pages();
    const TNewPrintOptions& o = *options_;
    // The unit comes first because the margins that follow are given in it.
    p.SetMeasureUnit(TMeasureUnit::muMillimeters);
    p.SetMarginRight(o.MarginRight);
    p.SetMarginLeft(o.MarginLeft);
    p.SetMarginTop(o.MarginTop);
    p.SetMarginBottom(o.MarginBottom);
    p.ColumnGap = o.ColumnGap;
    p.ColumnLines = o.ColumnLines;
    p.SetAutoHeaderFont(false);
    p.SetAutoFooterFont(false);
    p.SetHeaderFont(o.HeaderFont);
    p.SetFooterFont(o.FooterFont);
    p.SetHeader(ExpandPattern(o.HeaderPattern));
    p.SetFooter(ExpandPattern(o.FooterPattern));
    p.HeaderGap = o.HeaderGap;
    p.FooterGap = o.FooterGap;
    p.SetColumns(o.Columns);
    // Header and footer have three cells in the ratio 1:3:1. A body width of 180 gives w = 36 and
    // the format "^36.00|^108.00|^36.00".
    const double w = p.BodyWidth() / 5;
    char format[128];
    std::snprintf(format, sizeof format, "^%.2f|^%.2f|^%.2f", w, 3 * w, w);
    p.SetHeaderFormat(format);
    p.SetFooterFormat(format);
    siblings_.fill(0);
    long_.fill(false);
    // An ordinal of -1 means that no group of variations is open at that depth.
    ordinal_.fill(-1);
    // Starting the document comes last, so that its first page already has the margins, columns,
    // header and footer set above.
    p.BeginDoc();
}

void TVQPrinter::PrintLine(const std::string& text) {
    // A game printed before leaves another style's font on the canvas, so the body font is set
    // again for each line.
    BodyFont();
    Pages().WriteLine(text);
    Pages().NewLine();
}

void TVQPrinter::EndDocumentAndPreview(bool show) {
    Pages().EndDoc();
    if (show) {
        // Qt lets no window outside an open modal one take input: shown from
        // a modal window (the print choice stays open), the preview is modal
        // itself, else Print All and Close could not be clicked.
        const Qt::WindowModality modality =
            QApplication::activeModalWidget() != nullptr ? Qt::ApplicationModal : Qt::NonModal;
        if (preview_->windowModality() != modality) {
            // Qt applies a new modality only when the window is shown again, so a visible preview
            // is hidden first. That also saves its place and zoom, which show() then restores.
            if (preview_->isVisible()) preview_->hide();
            preview_->setWindowModality(modality);
        }
        preview_->show();
        preview_->raise();
        preview_->activateWindow();
    }
}

// Returns the number of the page on which the title stands, so a caller can refer to the game by
// page.
int TVQPrinter::PrintGame(const vqchess::ObjPos& game, const std::string& title) {
    const TNewPrintOptions& o = *options_;
    TPrintMode mode;
    // Comments before and after, move signs and diagrams, and the
    // evaluations (kinds 6 and 29) that the game holds.
    mode.Kinds = 828 | (1u << 6) | (1u << 7);
    mode.NotationStyle = vqchess::GetNotationStyle();
    mode.Language = vqchess::GetPieceLanguage();
    mode.StartMoveMode = 1;
    if (o.WholeGame) {
        mode.StartMove = 1;
        mode.BlackToMove = 0;
    } else {
        mode.StartMove = o.StartMove;
        // The walker wants the side as a number: 1 when the printed part starts with Black's move,
        // 0 for White's.
        mode.BlackToMove = o.StartWithWhite ? 0 : 1;
    }
    mode.CheckSuffix = vqchess::CheckSign();
    mode.MateSuffix = vqchess::MateSign();
    auto walker = std::make_unique<TGamerPrint>();
    walker->Setup(game, mode);
    BodyFont();
    // The title stays with its game: it goes to the next column when the
    // start diagram would not follow it there, all its lines counted at the
    // line height they are written with.
    TPagePrinter& p = Pages();
    const int needed = p.LinesOfLine(title) * p.LineHeight() + DiagramHeight();
    // With a 2-line title at line height 5 and a diagram of 60, needed is 70; at Y 200 of 260 the
    // sum 270 is too much and the title moves on. At the top of a column it stays, since moving
    // would gain no room.
    if (p.Y() > 0 && p.Y() + needed >= p.AvailableHeight()) p.NextColumn();
    BodyFont();
    // The page is read after the possible column change, which may have begun a new page.
    const int page = p.PageNumber();
    p.WriteLine(title);
    LayOut(*walker, true);
    // Three line ends set this game apart from whatever is printed next.
    for (int i = 0; i < 3; ++i) Pages().NewLine();
    return page;
}

void TVQPrinter::NewLineHere() {
    // Text gathered so far is written out before the break, so it stays above the new line.
    Pages().FlushParagraph();
    Pages().NewLineKeepFont();
}

void TVQPrinter::Diagram(const vqchess::TGenerator& position) {
    TPagePrinter& p = Pages();
    ApplyStyle(35);
    const std::optional<TPrintStyle> style = Styles().Style(35);
    // These fallbacks apply when style 35 is missing. DiagramHeight uses the same ones, and the
    // two methods must stay alike or the room reserved for a diagram will not match it.
    TDiagramCells cells(style ? style->FontName : std::string("KVDiagram"), style ? style->Size : 12,
                        style ? style->CharSet : 2);
    // Single spacing makes the line before the table as high as the diagram font, which is what
    // DiagramHeight counts as lead.
    p.SetLineSpacing(TLineSpacing::lsSingleSpace);
    p.NewLine();
    TStringsTable table;
    FillDiagramTable(BuildDiagramText(position, "\r"), position.BoardBlock().Side != 0,
                     options_->BoardCoordinates, cells, table);
    FitTableToCells(table, p.Canvas());
    // The table may not be split between columns or pages, which would cut the board in two; the
    // setting is lifted again for later tables.
    p.SetKeepTableSolid(true);
    p.PrintTable(table, 2);
    p.SetKeepTableSolid(false);
}

// Measures a diagram without printing it: a table is filled with placeholder text, fitted to the
// same cells and added up. The canvas font is put back, so callers can measure in the middle of a
// layout.
int TVQPrinter::DiagramHeight() {
    TPageCanvas& canvas = Pages().Canvas();
    const TPrintFont saved = canvas.Font();
    ApplyStyle(35);
    const std::optional<TPrintStyle> style = Styles().Style(35);
    TDiagramCells cells(style ? style->FontName : std::string("KVDiagram"), style ? style->Size : 12,
                        style ? style->CharSet : 2);
    TStringsTable table;
    FillDiagramTable(std::string(109, '?'), false, options_->BoardCoordinates, cells, table);
    FitTableToCells(table, canvas);
    // The diagram's font gives the line before its table (single spacing).
    const int lead = std::abs(canvas.FontHeight());
    canvas.SetFont(saved);
    return lead + table.TotalHeight();
}

// Diagram leaves single spacing behind, so Spacing() is called before text follows. The diagram
// font stays on the canvas, and callers apply a style of their own next.
void TVQPrinter::DiagramBlock(const vqchess::TGenerator& position) {
    Diagram(position);
    Pages().NewLine();
    Spacing();
}

// Prints the texts of one kind in the comment font and then restores the caller's font. With
// blankBefore "good" is added as " good", without it as "good ". Symbols are added unconverted,
// without blanks or line breaks around them.
void TVQPrinter::AddTexts(const TPrintElement& e, int kind, bool blankBefore, bool symbol) {
    const auto& list = e.Texts[static_cast<std::size_t>(kind)];
    if (!list) return;
    const TPrintFont saved = Pages().Canvas().Font();
    ApplyStyle(19);
    for (const std::string& raw : *list) {
        std::string text = Blanked(symbol ? raw : CommentText(raw));
        if (!symbol) {
            const std::size_t first = text.find_first_not_of(' ');
            // Leading blanks go because the spacing is added here; a text made only of blanks
            // becomes empty and is skipped.
            text = first == std::string::npos ? std::string() : text.substr(first);
        }
        if (text.empty()) continue;
        if (blankBefore && !symbol) Add(" ");
        // The break follows the added blank, so the blank ends the old line instead of indenting
        // the new one.
        if (!symbol && options_->CommentsOnNewLine) NewLineHere();
        Add(text);
        if (!symbol && !blankBefore) Add(" ");
    }
    Pages().Canvas().SetFont(saved);
}

void TVQPrinter::LayOutOpening(TGamerPrint& walker, const TPrintElement& gameTexts, bool startDiagram) {
    TPagePrinter& p = Pages();
    const TNewPrintOptions& o = *options_;
    DiagramBlock(walker);
    ApplyStyle(3);
    p.UpdateFontMapper();
    if (gameTexts.Texts[5]) {
        ApplyStyle(19);
        Spacing();
        for (const std::string& line : *gameTexts.Texts[5]) {
            Add(Blanked(CommentText(line)) + " ");
            NewLineHere();
        }
    }
    // Evaluations given before the first move.
    AddTexts(gameTexts, 6, false, false);
    AddTexts(gameTexts, 7, false, false);
    if (o.DiagramAtStart && startDiagram) {
        DiagramBlock(walker);
    } else if (o.DiagramAtFoundPosition) {
        if (walker.StartBlock().SetUp) {
            // A game with its own start position shows that position: the walker's board is saved,
            // set back to the start for the drawing and then restored, so that the moves continue
            // from where it stood.
            vqchess::TBoardBlock saved;
            walker.SaveBoard(saved);
            walker.RestoreStart();
            DiagramBlock(walker);
            walker.RestoreBoard(saved);
        } else if (!(o.WholeGame || (o.StartMove <= 1 && o.StartWithWhite))) {
            // A part that begins later needs its position shown. Move 12, or move 1 with Black to
            // play, gets a diagram; a start at White's first move does not.
            DiagramBlock(walker);
        }
    }
}

void TVQPrinter::LayOutOpen(const TGamerPrint& walker, const TPrintElement& e, TLayoutState& state) {
    TPagePrinter& p = Pages();
    const TNewPrintOptions& o = *options_;
    const int d = e.Depth;
    const std::size_t di = static_cast<std::size_t>(d);
    state.JustOpened = true;
    // The group is examined once, at its first variation; its siblings then use the same numbers
    // until LayOutClose sets the ordinal back to -1.
    if (ordinal_[di] == -1) {
        siblings_[di] = walker.GroupSiblings();
        // Length decides the layout. At depth 3 a group of four is long, while a group of two is
        // short unless GroupNonEmpty() says otherwise; depths 0 and 1 always count as long.
        long_[di] = walker.GroupNonEmpty() || siblings_[di] > 3 || d <= 1;
        ordinal_[di] = 0;
    }
    if (o.ShowVariations) {
        ++ordinal_[di];
        ApplyStyle(31);
        Spacing();
        if (d <= 1) {
            ApplyStyle(16);
            if (o.VariationsOnNewLine && d > 0) {
                NewLineHere();
                p.Indent = d * kIndentStep;
            }
            // The bracket opens before the first sibling only; LayOutClose puts "; " between
            // siblings and "]" after the last one.
            if (ordinal_[di] == 1 && o.VariationsInBrackets && d > 0) Add("[");
        } else if (long_[di]) {
            if (o.VariationsOnNewLine) {
                NewLineHere();
                p.Indent = d * kIndentStep;
            }
            // A variation alone at its branch has no label.
            if (!e.Label.empty()) Add(e.Label + ") ");
        } else if (ordinal_[di] == 1) {
            Add("(");
        }
    }
    // A variation opening here means that the next closing does not directly follow another, so it
    // gets its own end mark.
    state.ClosedLong = false;
    // Comments of the main line do not depend on ShowVariations; those inside variations disappear
    // along with them.
    if (o.ShowComments && (d < 1 || o.ShowVariations))
        for (int kind : {5, 6, 7, 3, 2, 4}) AddTexts(e, kind, false, false);
}

void TVQPrinter::LayOutMove(const TPrintElement& e, TLayoutState& state) {
    TPagePrinter& p = Pages();
    const TNewPrintOptions& o = *options_;
    const int d = e.Depth;
    const std::size_t di = static_cast<std::size_t>(d);
    if (d == 0) {
        p.Indent = 0;
        // The move that reaches the limit is still printed, then LayOut ends its loop. With
        // MaxMoves at 40 the 40th main-line move is the last, and its variations are left out.
        if (++state.MainMoves >= o.MaxMoves) state.Stop = true;
    }
    if (d < 1 || o.ShowVariations) {
        if (o.ShowComments) AddTexts(e, 5, false, false);
        if (d < 1)
            ApplyStyle(16);
        else if (long_[di])
            ApplyStyle(state.JustOpened ? 31 : 17);
        else
            ApplyStyle(18);
        std::string number = e.NumberText;
        // A number such as "12..." is repeated only because a variation came between. With
        // variations hidden the main line runs on unbroken, so it is dropped, while "13." stays.
        // The size test keeps the subtraction from wrapping below zero.
        if (!o.ShowVariations && state.JustClosed && number.size() >= 3 &&
            number.compare(number.size() - 3, 3, "...") == 0)
            number.clear();
        std::string prefix;
        if (o.ShowComments && e.Texts[3])
            for (const std::string& t : *e.Texts[3]) prefix += Blanked(t);
        prefix += number;
        std::string move = e.MoveText;
        std::vector<std::string> shortComments;
        if (e.Texts[2])
            for (const std::string& t : *e.Texts[2]) {
                // Signs are joined to the move and words are set aside: "Nf3" with "!" and
                // "novelty" becomes "Nf3!" followed by the comment "novelty". With comments off
                // the signs still print, but the words do not.
                if (!IsSignText(t))
                    shortComments.push_back(t);
                else
                    move += o.ShowComments ? Blanked(t) : t;
            }
        if (!prefix.empty()) Add(prefix + "\r");
        if (!move.empty()) Add(move);
        if (o.ShowComments && !shortComments.empty()) {
            // A temporary element lets AddTexts give these words the same font, conversion and
            // spacing as other comments.
            TPrintElement words;
            words.Texts[2] = std::move(shortComments);
            AddTexts(words, 2, true, false);
        }
        if (o.ShowComments) {
            AddTexts(e, 6, false, true);
            AddTexts(e, 7, true, false);
            AddTexts(e, 4, true, false);
        }
        // The last move of a variation gets no blank, so that a closing mark can stand right
        // against it.
        if (e.State != esEndOfVariation) Add(" ");
    }
    // Both flags describe the element just before, so one move uses them up: only the first move
    // after an opening gets its style.
    state.JustOpened = state.JustClosed = false;
    state.ClosedLong = false;
}

void TVQPrinter::LayOutClose(const TPrintElement& e, TLayoutState& state) {
    TPagePrinter& p = Pages();
    const TNewPrintOptions& o = *options_;
    const int d = e.Depth;
    const std::size_t di = static_cast<std::size_t>(d);
    // The flag is read before it is cleared, because it tells whether another long group closed
    // immediately before this one.
    const bool afterLong = state.ClosedLong;
    state.ClosedLong = false;
    // Comments after the variation follow a closing bracket; before a
    // separator or a long variation's end mark they end the variation.
    auto textsAfter = [&](bool blankBefore) {
        if (o.ShowComments)
            for (int kind : {5, 6, 7, 3, 2, 4}) AddTexts(e, kind, blankBefore, false);
    };
    if (o.ShowVariations) {
        if (d <= 1) {
            ApplyStyle(16);
            Spacing();
            // More siblings follow while the ordinal is below the count. A short group of three
            // prints as "(a; b; c)": "; " after ordinals 1 and 2, then ")" at 3.
            if (ordinal_[di] < siblings_[di]) {
                textsAfter(true);
                Add("; ");
            } else {
                const bool bracket = o.VariationsInBrackets && d > 0;
                if (!bracket) textsAfter(true);
                if (bracket) {
                    Add("] ");
                    textsAfter(false);
                }
                if (o.VariationsOnNewLine && d > 0) {
                    NewLineHere();
                    // The text goes back to the indent of the line it branched from, one step less
                    // than this depth.
                    p.Indent = (d - 1) * kIndentStep;
                }
                // The group is finished, so the next one at this depth is counted and measured
                // anew.
                ordinal_[di] = -1;
            }
        } else {
            ApplyStyle(31);
            if (ordinal_[di] < siblings_[di]) {
                textsAfter(true);
                Add("; ");
            } else {
                if (long_[di]) {
                    textsAfter(true);
                    // Variations ending together close with one mark.
                    if (!afterLong) Add(";");
                    state.ClosedLong = true;
                    // A new line is needed only when the parent variation goes on; if it ends here
                    // too, its own closing follows directly.
                    if (e.State != esEndOfVariation && o.VariationsOnNewLine) {
                        NewLineHere();
                        p.Indent = (d - 1) * kIndentStep;
                    }
                } else {
                    Add(")");
                    if (e.State != esEndOfVariation) {
                        Add(" ");
                        textsAfter(false);
                    } else {
                        textsAfter(true);
                    }
                }
                ordinal_[di] = -1;
            }
        }
    }
    // This is set even when variations are hidden, since LayOutMove needs it to drop the repeated
    // move number.
    state.JustClosed = true;
}

void TVQPrinter::LayOutClosing(const TPrintElement& gameTexts) {
    TPagePrinter& p = Pages();
    // The game may end inside or just after an indented variation, so the indent is cleared for
    // the closing text.
    p.Indent = 0;
    if (gameTexts.Texts[4]) {
        ApplyStyle(19);
        Spacing();
        if (options_->CommentsOnNewLine) NewLineHere();
        bool first = true;
        for (const std::string& line : *gameTexts.Texts[4]) {
            // Breaks go between the lines only; whether the first one starts a new line depends on
            // CommentsOnNewLine.
            if (!first) NewLineHere();
            first = false;
            Add(Blanked(CommentText(line)) + " ");
        }
    }
    ApplyStyle(33);
    // The last moves or comments may still be waiting in the paragraph and are written out before
    // the game ends.
    p.FlushParagraph();
}

void TVQPrinter::LayOut(TGamerPrint& walker, bool startDiagram) {
    const TNewPrintOptions& o = *options_;
    TPrintElement gameTexts;
    walker.GameTexts(gameTexts);
    LayOutOpening(walker, gameTexts, startDiagram);
    // Open groups of an earlier game are forgotten. The other two arrays need no reset, as
    // LayOutOpen fills them whenever it finds -1.
    ordinal_.fill(-1);
    TLayoutState state;
    TPrintElement e;
    while (!state.Stop && walker.NextElement(e)) {
        const int d = e.Depth;
        // Depth indexes the per-depth arrays, so elements nested deeper than they reach are left
        // out.
        if (d < 0 || d >= kDepths) continue;
        ApplyStyle(16);
        Spacing();
        if (e.Kind == ekOpen) LayOutOpen(walker, e, state);
        const bool shown = d < 1 || o.ShowVariations;
        if (e.DiagramBefore && o.ShowDiagrams && shown) {
            Pages().FlushParagraph();
            // The walker has already moved past this position, so the board is rebuilt from the
            // element's FEN; the diagram after a move can use the walker itself.
            vqchess::TLine before;
            before.SetFEN(e.PositionBefore);
            DiagramBlock(before);
        }
        if (e.Kind == ekMove) LayOutMove(e, state);
        if (e.DiagramAfter && o.ShowDiagrams && shown) {
            Pages().FlushParagraph();
            DiagramBlock(walker);
        }
        // Closing comes last, so a diagram belonging to this element still stands inside the
        // variation, ahead of its end mark.
        if (e.Kind == ekClose) LayOutClose(e, state);
    }
    LayOutClosing(gameTexts);
}

}  // namespace vqprint
