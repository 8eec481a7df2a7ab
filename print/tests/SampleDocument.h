// A small document for the preview and printing tests: page 1 holds a line,
// a gridded table, an 8 × 8 diagram and a paragraph; every further page a
// heading line "Page n" and a few numbered lines. Each page begins with the
// text "Page n", which the fake printer reports as the page drawn.
#pragma once

#include <string>

#include "print/StringsTable.h"
#include "print/TPagePrinter.h"

namespace vqprint::testing {

// The initial position in the diagram face's codes, rank 8 first.
inline constexpr const char* kSampleDiagram =
    "\x2F\x28\x2B\x34\x37\x2C\x27\x30"
    "\x24\x23\x24\x23\x24\x23\x24\x23"
    "?@?@?@?@"
    "@?@?@?@?"
    "?@?@?@?@"
    "@?@?@?@?"
    "\x21\x22\x21\x22\x21\x22\x21\x22"
    "\x2E\x25\x2A\x31\x36\x29\x26\x2D";

inline constexpr const char* kSampleParagraph =
    "The preview shows each recorded page at its zoom with the page's margins dotted in silver, "
    "and printing sends the same pages to the printer in the chosen range and order. ";

inline void WriteSampleDocument(TPagePrinter& p, int pages = 3) {
    p.SetMeasureUnit(TMeasureUnit::muMillimeters);
    p.SetMarginLeft(20);
    p.SetMarginRight(20);
    p.SetMarginTop(25);
    p.SetMarginBottom(25);
    p.SetColumns(1);
    p.BeginDoc();
    p.WriteLine("Page 1");
    p.SetTableFormat("<40|>20");
    p.SetTableGrid(true);
    p.WriteTableLine("Player|Score");
    p.WriteTableLine("White|1");
    p.WriteTableLine("Black|0");
    p.SetTableGrid(false);
    p.NewLine();

    const int size = 20;
    TCellAttribute board("KVDiagram", size, 2, 0, vqplatform::clWhite, vqplatform::clBlack, 0);
    TPageCanvas& canvas = p.Canvas();
    const TPrintFont base = canvas.Font();
    canvas.SetFont({"KVDiagram", size, 2, 0, vqplatform::clBlack});
    const int cell = canvas.FontHeight();
    canvas.SetFont(base);
    TStringsTable table;
    table.SetColCount(8);
    table.SetRowCount(8);
    for (int r = 0; r < 8; ++r) {
        table.SetRowHeight(r, cell);
        for (int c = 0; c < 8; ++c) {
            table.SetColWidth(c, cell);
            table.SetCell(c, r, std::string(1, kSampleDiagram[r * 8 + c]));
            table.SetCellObject(c, r, &board);
        }
    }
    p.PrintTable(table, 2);
    p.NewLine();
    p.Canvas().SetFont({"Times New Roman", 12, 1, 0, vqplatform::clBlack});
    p.SetLineSpacing(TLineSpacing::lsSingleSpace);
    p.AddStyledText(kSampleParagraph);
    p.AddStyledText(kSampleParagraph);
    p.FlushParagraph();
    p.NewLineKeepFont();
    p.SetFont(p.Font());
    for (int n = 2; n <= pages; ++n) {
        p.NewPage();
        p.WriteLine("Page " + std::to_string(n));
        for (int i = 1; i <= 5; ++i)
            p.WriteLine("line " + std::to_string(i) + " of page " + std::to_string(n));
    }
    p.EndDoc();
}

}  // namespace vqprint::testing
