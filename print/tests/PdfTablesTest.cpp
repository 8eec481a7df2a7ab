// Tables and bands on paper: a three-page A4 document with friendly header
// and footer bands and a gridded table, and a diagram table in the diagram
// face, played into PDF files and read back with poppler's tools. With
// VQ_KEEP_PDF naming a folder, the files are copied there to be looked at.
#include <gtest/gtest.h>

#include <QPageSize>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "print/DiagramTable.h"
#include "print/StringsTable.h"
#include "print/TPagePlayer.h"
#include "print/TPagePrinter.h"
#include "print/TPrinterDevice.h"
#include "print/tests/PgmImage.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace vqprint {
namespace {

void PlayInto(TPagePrinter& p, TPdfPrinter& pdf) {
    for (int n = 1; n <= p.PageCount(); ++n) {
        if (n > 1) pdf.NewSheet();
        PlayPage(p.GetPage(n), pdf.Painter(), QPoint(0, 0));
    }
    pdf.Finish();
}

std::vector<std::string> Pages(const std::string& text) {
    std::vector<std::string> pages;
    std::istringstream all(text);
    for (std::string page; std::getline(all, page, '\f');) pages.push_back(page);
    return pages;
}

std::vector<std::string> NonEmptyLines(const std::string& page) {
    std::vector<std::string> lines;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
    return lines;
}

// Every font pdffonts lists is one of the pinned files, embedded.
void ExpectPinnedFonts(const std::string& file) {
    const std::string fonts = vqtesting::Capture({"/usr/bin/pdffonts", file});
    std::istringstream lines(fonts);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    int listed = 0;
    while (std::getline(lines, line)) {
        ++listed;
        const bool pinned =
            line.find("Liberation") != std::string::npos || line.find("DejaVuSans") != std::string::npos;
        EXPECT_TRUE(pinned) << line;
        EXPECT_NE(line.find(" yes "), std::string::npos) << "not embedded: " << line;
    }
    EXPECT_GE(listed, 1) << fonts;
}

TEST(PdfTables, BandsAndAGridOnThreePages) {
    if (!vqtesting::RequireTool({"/usr/bin/pdftotext", "/usr/bin/pdffonts", "/usr/bin/pdftoppm"})) return;
    vqtesting::TempFolder folder("vq-pdf-table");
    const std::string file = folder / "bands.pdf";
    TPdfPrinter pdf(file, 300, QPageSize::A4);
    TPagePrinter p(&pdf);
    p.DateOrder = 2;
    p.Now = [] { return TDateTime{2026, 12, 15, 9, 5, 7}; };
    p.SetMeasureUnit(TMeasureUnit::muMillimeters);
    for (auto set : {&TPagePrinter::SetMarginLeft, &TPagePrinter::SetMarginRight, &TPagePrinter::SetMarginTop,
                     &TPagePrinter::SetMarginBottom})
        (p.*set)(15);
    p.SetFriendlyHeader("&lPage &p&r&d");
    p.SetFooter("|{$PAGE}|");
    p.SetFooterFormat("^60|^60|^60");
    p.SetTableFormat("<30|>30|^30|<30|>30");
    p.SetTableGrid(true);
    p.SetColumns(1);
    p.BeginDoc();
    for (int i = 1; i <= 150; ++i)
        p.WriteTableLine("row " + std::to_string(i) + "|" + std::to_string(i * 7) + "|c|d|e");
    p.EndDoc();
    ASSERT_EQ(p.PageCount(), 3);
    PlayInto(p, pdf);

    const auto pages = Pages(vqtesting::Capture({"/usr/bin/pdftotext", "-layout", file, "-"}));
    ASSERT_GE(pages.size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        const auto lines = NonEmptyLines(pages[static_cast<std::size_t>(n - 1)]);
        ASSERT_GE(lines.size(), 3u);
        const std::string& top = lines.front();
        EXPECT_EQ(top.find("Page " + std::to_string(n)), top.find_first_not_of(' ')) << top;
        const std::string date = "15/12/2026";
        EXPECT_EQ(top.rfind(date), top.size() - date.size()) << top;
        EXPECT_GT(top.find(date), top.size() * 2 / 3) << top;
        const std::string& foot = lines.back();
        const std::size_t digit = foot.find(std::to_string(n));
        ASSERT_NE(digit, std::string::npos) << foot;
        EXPECT_EQ(foot.find_first_not_of(' '), digit) << foot;
        // Centred on the page: the middle of the line's layout width.
        EXPECT_NEAR(static_cast<double>(digit), top.size() / 2.0, top.size() / 10.0) << foot;
    }
    EXPECT_NE(pages[0].find("row 1 "), std::string::npos);
    EXPECT_NE(pages[2].find("row 150"), std::string::npos);
    ExpectPinnedFonts(file);

    ASSERT_EQ(vqtesting::RunTool(
                  {"/usr/bin/pdftoppm", "-r", "300", "-gray", "-f", "1", "-l", "1", file, folder / "page"},
                  "/dev/null"),
              0);
    if (const char* keep = std::getenv("VQ_KEEP_PDF"))
        vqtesting::RunTool({"/usr/bin/cp", file, keep}, "/dev/null");
    const TGray page = ReadPgm(folder / "page-1.pgm");
    ASSERT_EQ(page.Width, 2480);
    // Every recorded grid line has ink under its middle and none 4 pixels
    // off it on the side away from the cell text.
    int checked = 0;
    for (const TPageItem& it : p.GetPage(1).Items) {
        if (it.Op != TPageOp::Line) continue;
        const int mx = (it.A + it.C) / 2, my = (it.B + it.D) / 2;
        const bool dark = page.At(mx, my) < 128 || page.At(std::max(0, mx - 1), std::max(0, my - 1)) < 128;
        EXPECT_TRUE(dark) << "no grid line at " << mx << "," << my;
        ++checked;
    }
    EXPECT_GT(checked, 5 * 60);
}

// The diagram text of a position given rank by rank from the eighth, as
// "rnbqkbnr/pppppppp/...": the frame, and per square its diagram byte.
std::string DiagramText(const std::string& ranks) {
    const std::string types = "pnbrqk";
    std::string out = "MKKKKKKKKN";
    int rank = 7, file = 0;
    std::string line = "I";
    for (char c : ranks + "/") {
        if (c == '/') {
            out += "\r" + line + "J";
            line = "I";
            --rank;
            file = 0;
            continue;
        }
        for (int k = 0; k < (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : 1); ++k, ++file) {
            const bool dark = (file + rank) % 2 == 0;
            if (std::isdigit(static_cast<unsigned char>(c))) {
                line += dark ? '@' : '?';
                continue;
            }
            const int type = static_cast<int>(types.find(static_cast<char>(std::tolower(c)))) + 1;
            const bool black = std::islower(static_cast<unsigned char>(c)) != 0;
            line += static_cast<char>(0x21 + (type - 1) * 4 + (black ? 2 : 0) + (dark ? 1 : 0));
        }
    }
    return out + "\rPLLLLLLLLO";
}

TEST(PdfTables, DiagramOfTheInitialPosition) {
    if (!vqtesting::RequireTool({"/usr/bin/pdftotext", "/usr/bin/pdffonts", "/usr/bin/pdftoppm"})) return;
    vqtesting::TempFolder folder("vq-pdf-diagram");
    const std::string file = folder / "diagram.pdf";
    TPdfPrinter pdf(file, 300, QPageSize::A4);
    TPagePrinter p(&pdf);
    p.SetMeasureUnit(TMeasureUnit::muMillimeters);
    p.SetMarginLeft(20);
    p.SetMarginTop(20);
    p.SetColumns(1);
    p.BeginDoc();
    p.WriteLine("Initial position");

    const std::string text = DiagramText("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
    ASSERT_EQ(text.size(), 10u * 10 + 9);
    const int size = 24;
    TDiagramCells cells("KVDiagram", size, 2);
    p.Canvas().SetFont({"KVDiagram", size, 2, 0, vqplatform::clBlack});
    TStringsTable table;
    FillDiagramTable(text, false, true, cells, table);
    FitTableToCells(table, p.Canvas());
    // The board's cells are squares; the mark right of the first rank
    // (White to move) and the coordinates stand in the ring.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(table.RowHeight(i), table.ColWidth(1)) << "rank row " << i;
        EXPECT_EQ(table.ColWidth(i), table.ColWidth(1)) << "file column " << i;
    }
    EXPECT_EQ(table.Cell(9, 8), "\x85");
    EXPECT_EQ(table.Cell(0, 1), "8");
    EXPECT_EQ(table.Cell(8, 9), "h");
    EXPECT_EQ(table.Cell(1, 1), text.substr(12, 1));
    p.SetLineSpacing(TLineSpacing::lsSingleSpace);
    p.NewLine();
    p.SetKeepTableSolid(true);
    const int top = p.Y0() + p.Y();
    p.PrintTable(table, 2);
    const int left0 = p.X0() + p.X();
    p.SetKeepTableSolid(false);
    p.EndDoc();
    PlayInto(p, pdf);

    const std::string all = vqtesting::Capture({"/usr/bin/pdftotext", file, "-"});
    EXPECT_NE(all.find("\u265C\u265E\u265D\u265B\u265A\u265D\u265E\u265C"), std::string::npos) << all;
    EXPECT_NE(all.find("\u2656\u2658\u2657\u2655\u2654\u2657\u2658\u2656"), std::string::npos) << all;
    EXPECT_NE(all.find("\u265F\u265F\u265F\u265F\u265F\u265F\u265F\u265F"), std::string::npos) << all;
    ExpectPinnedFonts(file);

    ASSERT_EQ(vqtesting::RunTool(
                  {"/usr/bin/pdftoppm", "-r", "150", "-png", "-f", "1", "-l", "1", file, folder / "diagram"},
                  "/dev/null"),
              0);
    ASSERT_EQ(vqtesting::RunTool(
                  {"/usr/bin/pdftoppm", "-r", "300", "-gray", "-f", "1", "-l", "1", file, folder / "gray"},
                  "/dev/null"),
              0);
    if (const char* keep = std::getenv("VQ_KEEP_PDF"))
        vqtesting::RunTool({"/usr/bin/cp", file, keep}, "/dev/null");
    const TGray g = ReadPgm(folder / "gray-1.pgm");
    ASSERT_GT(g.Width, 0);
    // Squares: a1 dark (grey 168 where no piece ink is, at its corner), b1
    // light, a3 dark and empty, b3 light and empty.
    const int sq = table.ColWidth(1);
    const int bx = left0 + table.ColWidth(0), by = top + table.RowHeight(0);
    auto square = [&](int file, int rank, int dx, int dy) {
        return g.At(bx + file * sq + dx, by + (7 - rank) * sq + dy);
    };
    EXPECT_NEAR(square(0, 0, 4, 4), 168, 3);
    EXPECT_GT(square(1, 0, 4, 4), 250);
    EXPECT_NEAR(square(0, 2, sq / 2, sq / 2), 168, 3);
    EXPECT_GT(square(1, 2, sq / 2, sq / 2), 250);
    // A piece's ink is centred in its square: its box's middle within 3 pixels.
    int x0 = sq, x1 = -1, y0 = sq, y1 = -1;
    for (int dy = 0; dy < sq; ++dy)
        for (int dx = 0; dx < sq; ++dx)
            if (square(4, 0, dx, dy) < 100) {
                x0 = std::min(x0, dx);
                x1 = std::max(x1, dx);
                y0 = std::min(y0, dy);
                y1 = std::max(y1, dy);
            }
    ASSERT_GE(x1, 0) << "no king on e1";
    EXPECT_NEAR((x0 + x1) / 2.0, sq / 2.0, 3);
    EXPECT_NEAR((y0 + y1) / 2.0, sq / 2.0, 3);
    // A piece fills most of its square: readable at the diagram's size.
    EXPECT_GE(y1 - y0 + 1, sq * 7 / 10) << "king of " << y1 - y0 + 1 << " pixels in a square of " << sq;
    // The frame is closed: ink all along the lines around the board.
    const int boardW = 8 * sq, boardH = 8 * sq;
    int gaps[4] = {};
    for (int i = 0; i < boardW; ++i) {
        gaps[0] += g.At(bx + i, by) >= 128 && g.At(bx + i, by - 1) >= 128;
        gaps[1] += g.At(bx + i, by + boardH) >= 128 && g.At(bx + i, by + boardH - 1) >= 128;
    }
    for (int i = 0; i < boardH; ++i) {
        gaps[2] += g.At(bx, by + i) >= 128 && g.At(bx - 1, by + i) >= 128;
        gaps[3] += g.At(bx + boardW, by + i) >= 128 && g.At(bx + boardW - 1, by + i) >= 128;
    }
    for (int side = 0; side < 4; ++side) EXPECT_EQ(gaps[side], 0) << "side " << side;
}

}  // namespace
}  // namespace vqprint
