// The game printer: options applied to the page printer, lines, games laid
// out element by element, and diagrams as tables in the diagram face.
#include "print/TVQPrinter.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>

#include "chess/NotationSettings.h"
#include "chess/TLine.h"
#include "client/TOptionsItem.h"
#include "client/TVqChessRe.h"
#include "platform/SystemColors.h"
#include "print/StringsTable.h"

namespace vqprint {

namespace {

TVQPrintPreview* gPreview = nullptr;

std::string Blanked(std::string text) {
    std::replace(text.begin(), text.end(), '~', ' ');
    return text;
}

}  // namespace

TVQPrinter::TVQPrinter(const TPreviewCaptions& captions, TNewPrintOptions* options, TPrinterDevice* device)
    : options_(options ? options : &ownOptions_) {
    if (!device) {
        const std::vector<std::string> names = Printers();
        const auto it = std::find(names.begin(), names.end(), options_->PrinterName);
        SetCurrentPrinterIndex(it == names.end() ? -1 : static_cast<int>(it - names.begin()));
        device = CurrentPrinter();
    }
    if (!gPreview) {
        gPreview = new TVQPrintPreview(device, captions, options_);
        ownsPreview_ = true;
    } else {
        gPreview->pgPrn().SetPrinter(device);
    }
    preview_ = gPreview;
    if (!vqclient::TVqChessRe::Global() || !vqclient::TVqChessRe::Global()->DefaultStyles)
        ownStyles_ = vqclient::BuildDefaultStyles();
}

TVQPrinter::~TVQPrinter() {
    if (ownsPreview_) {
        delete gPreview;
        gPreview = nullptr;
    }
}

const vqclient::TOptionsItem* TVQPrinter::Styles() const {
    if (ownStyles_) return ownStyles_.get();
    return vqclient::TVqChessRe::Global()->DefaultStyles.get();
}

std::string TVQPrinter::ExpandPattern(std::string_view pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '~') {
            out += pattern[i];
            continue;
        }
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
    const vqclient::TOptionsItem* item = Styles()->FindByKind(static_cast<std::uint8_t>(kind));
    if (!item) return;
    TPrintFont f;
    f.Name = item->GetFontName();
    f.Size = item->GetFontSize();
    f.CharSet = static_cast<std::uint8_t>(item->GetCharSet());
    f.Style = item->GetFontStyle();
    f.Color = Pages().IsColorPrinter() ? vqplatform::ColorFromRef(item->GetTextColor()) : vqplatform::clBlack;
    Pages().Canvas().SetFont(f);
}

void TVQPrinter::BodyFont() {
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
    const double w = p.BodyWidth() / 5;
    char format[128];
    std::snprintf(format, sizeof format, "^%.2f|^%.2f|^%.2f", w, 3 * w, w);
    p.SetHeaderFormat(format);
    p.SetFooterFormat(format);
    siblings_.fill(0);
    long_.fill(false);
    ordinal_.fill(-1);
    p.BeginDoc();
}

void TVQPrinter::PrintLine(const std::string& text) {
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
            if (preview_->isVisible()) preview_->hide();
            preview_->setWindowModality(modality);
        }
        preview_->show();
        preview_->raise();
        preview_->activateWindow();
    }
}

int TVQPrinter::PrintGame(const vqchess::ObjPos& game, const std::string& title) {
    const TNewPrintOptions& o = *options_;
    TPrintMode mode;
    mode.Kinds = 828;
    mode.NotationStyle = vqchess::GetNotationStyle();
    mode.Language = vqchess::GetPieceLanguage();
    mode.StartMoveMode = 1;
    if (o.WholeGame) {
        mode.StartMove = 1;
        mode.BlackToMove = 0;
    } else {
        mode.StartMove = o.StartMove;
        mode.BlackToMove = o.StartWithWhite ? 0 : 1;
    }
    mode.CheckSuffix = vqchess::CheckSign();
    mode.MateSuffix = vqchess::MateSign();
    auto walker = std::make_unique<TGamerPrint>();
    walker->Setup(game, mode);
    BodyFont();
    const int page = Pages().PageNumber();
    Pages().WriteLine(title);
    LayOut(*walker, true);
    for (int i = 0; i < 3; ++i) Pages().NewLine();
    return page;
}

void TVQPrinter::NewLineHere() {
    Pages().FlushParagraph();
    Pages().NewLineKeepFont();
}

void TVQPrinter::Diagram(const vqchess::TGenerator& position) {
    TPagePrinter& p = Pages();
    const std::string text = BuildDiagramText(position, "\r");
    ApplyStyle(35);
    const vqclient::TOptionsItem* style = Styles()->FindByKind(35);
    const std::string face = style ? style->GetFontName() : std::string("KVDiagram");
    const int size = style ? style->GetFontSize() : 12;
    const int charset = style ? style->GetCharSet() : 2;
    using vqplatform::clBlack;
    using vqplatform::clWhite;
    TCellAttribute board(face, size, charset, 0, clWhite, clBlack, 0);
    TCellAttribute above("Arial", size - 2, 1, 0, clWhite, clBlack, cbBottom);
    TCellAttribute left("Arial", size - 2, 1, 0, clWhite, clBlack, cbRight);
    TCellAttribute right("Arial", size - 2, 1, 0, clWhite, clBlack, cbLeft);
    TCellAttribute below("Arial", size - 2, 1, 0, clWhite, clBlack, cbTop);
    TCellAttribute side("VQ Chess", size, 2, 0, clWhite, clBlack, cbLeft);
    p.SetLineSpacing(TLineSpacing::lsSingleSpace);
    p.NewLine();
    TStringsTable table;
    table.SetColCount(10);
    table.SetRowCount(10);
    std::size_t pos = 0;
    for (int r = 0; r < 10; ++r, ++pos) {
        for (int c = 0; c < 10; ++c, ++pos) {
            const bool rows = r >= 1 && r <= 8, cols = c >= 1 && c <= 8;
            if (rows && cols) {
                table.SetCell(c, r, pos < text.size() ? text.substr(pos, 1) : std::string("?"));
                table.SetCellObject(c, r, &board);
            } else if (r == 0 && cols) {
                table.SetCellObject(c, r, &above);
            } else if (c == 0 && rows) {
                table.SetCellObject(c, r, &left);
                if (options_->BoardCoordinates) table.SetCell(c, r, std::to_string(9 - r));
            } else if (c == 9 && rows) {
                table.SetCellObject(c, r, &right);
            } else if (r == 9 && cols) {
                table.SetCellObject(c, r, &below);
                if (options_->BoardCoordinates)
                    table.SetCell(c, r, std::string(1, static_cast<char>('a' + c - 1)));
            }
        }
    }
    const int markRow = position.BoardBlock().Side ? 1 : 8;
    table.SetCell(9, markRow, position.BoardBlock().Side ? "\x8B" : "\x85");
    table.SetCellObject(9, markRow, &side);
    TPageCanvas& canvas = p.Canvas();
    const TPrintFont base = canvas.Font();
    for (int r = 0; r < 10; ++r) {
        int h = 0;
        for (int c = 0; c < 10; ++c) {
            canvas.SetFont(base);
            if (auto* a = dynamic_cast<TCellAttribute*>(table.CellObject(c, r))) a->Apply(canvas);
            h = std::max(h, canvas.FontHeight());
        }
        table.SetRowHeight(r, h);
    }
    for (int c = 0; c < 10; ++c) {
        int w = 0;
        for (int r = 0; r < 10; ++r) {
            canvas.SetFont(base);
            if (auto* a = dynamic_cast<TCellAttribute*>(table.CellObject(c, r))) a->Apply(canvas);
            w = std::max(w, canvas.TextWidth(table.Cell(c, r)));
        }
        table.SetColWidth(c, w);
    }
    canvas.SetFont(base);
    p.SetKeepTableSolid(true);
    p.PrintTable(table, 2);
    p.SetKeepTableSolid(false);
}

void TVQPrinter::DiagramBlock(const vqchess::TGenerator& position) {
    Diagram(position);
    Pages().NewLine();
    Spacing();
}

void TVQPrinter::AddTexts(const TPrintElement& e, int kind, bool blankBefore, bool symbol) {
    const auto& list = e.Texts[static_cast<std::size_t>(kind)];
    if (!list) return;
    const TPrintFont saved = Pages().Canvas().Font();
    ApplyStyle(19);
    for (const std::string& raw : *list) {
        const std::string text = Blanked(raw);
        if (text.empty()) continue;
        if (blankBefore && !symbol) Add(" ");
        if (!symbol && options_->CommentsOnNewLine) NewLineHere();
        Add(text);
        if (!symbol && !blankBefore) Add(" ");
    }
    Pages().Canvas().SetFont(saved);
}

void TVQPrinter::LayOut(TGamerPrint& walker, bool startDiagram) {
    TPagePrinter& p = Pages();
    const TNewPrintOptions& o = *options_;
    DiagramBlock(walker);
    ApplyStyle(3);
    p.UpdateFontMapper();
    TPrintElement gameTexts;
    walker.GameTexts(gameTexts);
    if (gameTexts.Texts[5]) {
        ApplyStyle(19);
        Spacing();
        for (const std::string& line : *gameTexts.Texts[5]) {
            Add(Blanked(line) + " ");
            NewLineHere();
        }
    }
    if (o.DiagramAtStart && startDiagram) {
        DiagramBlock(walker);
    } else if (o.DiagramAtFoundPosition) {
        if (walker.StartBlock().SetUp) {
            vqchess::TBoardBlock saved;
            walker.SaveBoard(saved);
            walker.RestoreStart();
            DiagramBlock(walker);
            walker.RestoreBoard(saved);
        } else if (!(o.WholeGame || (o.StartMove <= 1 && o.StartWithWhite))) {
            DiagramBlock(walker);
        }
    }
    ordinal_.fill(-1);
    bool justOpened = false, justClosed = false, stop = false;
    int mainMoves = 0;
    TPrintElement e;
    while (!stop && walker.NextElement(e)) {
        const int d = e.Depth;
        if (d < 0 || d >= kDepths) continue;
        const std::size_t di = static_cast<std::size_t>(d);
        ApplyStyle(16);
        Spacing();
        if (e.Kind == ekOpen) {
            justOpened = true;
            if (ordinal_[di] == -1) {
                siblings_[di] = walker.GroupSiblings();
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
                    if (ordinal_[di] == 1 && o.VariationsInBrackets && d > 0) Add("[");
                } else if (long_[di]) {
                    if (o.VariationsOnNewLine) {
                        NewLineHere();
                        p.Indent = d * kIndentStep;
                    }
                    Add(e.Label + ") ");
                } else if (ordinal_[di] == 1) {
                    Add("(");
                }
            }
        }
        const bool shown = d < 1 || o.ShowVariations;
        if (e.DiagramBefore && o.ShowDiagrams && shown) {
            p.FlushParagraph();
            vqchess::TLine before;
            before.SetFEN(e.PositionBefore);
            DiagramBlock(before);
        }
        if (e.Kind == ekMove) {
            if (d == 0) {
                p.Indent = 0;
                if (++mainMoves >= o.MaxMoves) stop = true;
            }
            if (shown) {
                if (o.ShowComments) AddTexts(e, 5, false, false);
                if (d < 1)
                    ApplyStyle(16);
                else if (long_[di])
                    ApplyStyle(justOpened ? 31 : 17);
                else
                    ApplyStyle(18);
                std::string number = e.NumberText;
                if (!o.ShowVariations && justClosed && number.size() >= 3 &&
                    number.compare(number.size() - 3, 3, "...") == 0)
                    number.clear();
                std::string prefix;
                if (o.ShowComments && e.Texts[3])
                    for (const std::string& t : *e.Texts[3]) prefix += Blanked(t);
                prefix += number;
                std::string move = e.MoveText;
                if (e.Texts[2])
                    for (const std::string& t : *e.Texts[2]) move += o.ShowComments ? Blanked(t) : t;
                if (!prefix.empty()) Add(prefix + "\r");
                if (!move.empty()) Add(move);
                if (o.ShowComments) {
                    AddTexts(e, 6, false, true);
                    AddTexts(e, 7, true, false);
                    AddTexts(e, 4, true, false);
                }
                if (e.State != esEndOfVariation) Add(" ");
            }
            justOpened = justClosed = false;
        }
        if (e.DiagramAfter && o.ShowDiagrams && shown) {
            p.FlushParagraph();
            DiagramBlock(walker);
        }
        if (e.Kind == ekClose) {
            if (o.ShowVariations) {
                if (d <= 1) {
                    ApplyStyle(16);
                    Spacing();
                    if (ordinal_[di] < siblings_[di]) {
                        Add("; ");
                    } else {
                        if (o.VariationsInBrackets && d > 0) Add("] ");
                        if (o.VariationsOnNewLine && d > 0) {
                            NewLineHere();
                            p.Indent = (d - 1) * kIndentStep;
                        }
                        ordinal_[di] = -1;
                    }
                } else {
                    ApplyStyle(31);
                    if (ordinal_[di] < siblings_[di]) {
                        Add("; ");
                    } else {
                        if (long_[di]) {
                            Add(";");
                            if (e.State != esEndOfVariation && o.VariationsOnNewLine) {
                                NewLineHere();
                                p.Indent = (d - 1) * kIndentStep;
                            }
                        } else {
                            Add(")");
                            if (e.State != esEndOfVariation) Add(" ");
                        }
                        ordinal_[di] = -1;
                    }
                }
            }
            justClosed = true;
        }
    }
    p.Indent = 0;
    if (gameTexts.Texts[4]) {
        ApplyStyle(19);
        Spacing();
        if (o.CommentsOnNewLine) NewLineHere();
        bool first = true;
        for (const std::string& line : *gameTexts.Texts[4]) {
            if (!first) NewLineHere();
            first = false;
            Add(Blanked(line) + " ");
        }
    }
    ApplyStyle(33);
    p.FlushParagraph();
}

}  // namespace vqprint
