// The outside check: a three-page document (numbered lines, a justified
// paragraph of figurine moves, a Cyrillic name) played into a PDF file and
// read back with poppler's tools: page count and size, the text, the fonts,
// and where the ink lies on page 1 at 300 dpi.
#include <gtest/gtest.h>

#include <QPageSize>
#include <algorithm>
#include <sstream>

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

// Lays documents out on a TPagePrinter that measures with a TPdfPrinter, then paints the stored
// pages into that same TPdfPrinter and judges the finished file by what outside tools report.
// WriteDocument fills the pages and PlayInto paints them and finishes the file, so both must run
// before a tool opens it. Collapse squeezes runs of spaces in the tools' padded output, so the
// searches need not know column widths. The A4 test takes the same path to check millimetre units
// and page size.
std::string Collapse(const std::string& s) {
    std::string out;
    for (char c : s) {
        // Newlines are kept, so a search can still demand the end of a line, as "Pages: 3\n" does.
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out.push_back(c);
    }
    return out;
}

// The literal is split after each \x escape because the next letter, a to f, would otherwise be
// read as another hex digit. The closing space keeps repeated copies apart.
constexpr const char* kMoves =
    "1.e4 e5 2.\xA4"
    "f3 \xA4"
    "c6 3.\xA5"
    "b5 a6 4.\xA5"
    "a4 \xA4"
    "f6 5.O-O \xA5"
    "e7 6.\xA6"
    "e1 b5 7.\xA5"
    "b3 d6 8.c3 O-O 9.h3 \xA4"
    "b8 10.d4 \xA4"
    "bd7 ";

void WriteDocument(TPagePrinter& p) {
    p.SetMarginTop(0.25);
    p.SetMarginBottom(0.25);
    p.SetMarginLeft(0.25);
    p.SetMarginRight(0.25);
    p.SetPageBorders(pbTop | pbBottom | pbLeft | pbRight);
    p.SetPageBorderOffset(0.1);
    p.SetColumns(1);
    p.BeginDoc();
    for (int i = 1; i <= 148; ++i) p.WriteLine(std::to_string(i));
    // The chess font is current only for UpdateFontMapper; the moves are added under Times New
    // Roman, and their \xA4 and \xA5 bytes still read back as figurines.
    p.Canvas().SetFont({"VQ Chess", 12, 2, 0, vqplatform::clBlack});
    p.UpdateFontMapper();
    p.Canvas().SetFont({"Times New Roman", 12, 1, 0, vqplatform::clBlack});
    p.SetLineSpacing(TLineSpacing::lsSingleSpace);
    for (int i = 0; i < 3; ++i) p.AddStyledText(kMoves);
    p.FlushParagraph();
    p.NewLineKeepFont();
    p.Canvas().SetFont({"Arial", 14, 204, vqplatform::fsBold, vqplatform::clBlack});
    p.WriteLine("\xC0\xEB\xE5\xF5\xE8\xED");  // the name in Windows-1251
    p.EndDoc();
}

void PlayInto(TPagePrinter& p, TPdfPrinter& pdf) {
    const TPrinterCaps caps = pdf.Caps();
    for (int n = 1; n <= p.PageCount(); ++n) {
        // The first page uses the sheet that is already open; a new one is needed only between
        // pages.
        if (n > 1) pdf.NewSheet();
        PlayPage(p.GetPage(n), pdf.Painter(), QPoint(caps.PhysicalOffsetX, caps.PhysicalOffsetY));
    }
    pdf.Finish();
}

TEST(PdfOutput, PopplerReadsWhatThePrinterLaidOut) {
    if (!vqtesting::RequireTool(
            {"/usr/bin/pdfinfo", "/usr/bin/pdftotext", "/usr/bin/pdffonts", "/usr/bin/pdftoppm"}))
        return;
    vqtesting::TempFolder folder("vq-pdf");
    const std::string file = folder / "doc.pdf";
    TPdfPrinter pdf(file, 300, QPageSize::Letter);
    pdf.SetTitle("Three pages");
    TPagePrinter p(&pdf);
    WriteDocument(p);
    ASSERT_EQ(p.PageCount(), 3);
    PlayInto(p, pdf);

    const std::string info = Collapse(vqtesting::Capture({"/usr/bin/pdfinfo", file}));
    EXPECT_NE(info.find("Pages: 3\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size: 612 x 792 pts (letter)"), std::string::npos) << info;
    EXPECT_NE(info.find("Title: Three pages"), std::string::npos) << info;

    const std::string text = vqtesting::Capture({"/usr/bin/pdftotext", "-layout", file, "-"});
    std::vector<std::string> pages;
    std::istringstream all(text);
    // pdftotext ends each page with a form feed, so each piece is one page.
    for (std::string page; std::getline(all, page, '\f');) pages.push_back(page);
    ASSERT_GE(pages.size(), 3u);
    auto linesOf = [](const std::string& page) {
        std::vector<std::string> lines;
        std::istringstream in(page);
        for (std::string line; std::getline(in, line);) {
            const auto a = line.find_first_not_of(' ');
            if (a != std::string::npos) lines.push_back(line.substr(a, line.find_last_not_of(' ') - a + 1));
        }
        return lines;
    };
    std::vector<std::string> expected1, expected2;
    for (int i = 1; i <= 74; ++i) expected1.push_back(std::to_string(i));
    for (int i = 75; i <= 148; ++i) expected2.push_back(std::to_string(i));
    EXPECT_EQ(linesOf(pages[0]), expected1);
    EXPECT_EQ(linesOf(pages[1]), expected2);
    const std::string third = Collapse(pages[2]);
    EXPECT_NE(third.find("1.e4 e5 2.\u2658f3 \u2658c6 3.\u2657b5"), std::string::npos) << pages[2];
    // In Windows-1251 the letters from 0xC0 up lie 0x350 below their Unicode values: 0xC0 is
    // U+0410, 0xEB is U+043B.
    EXPECT_NE(third.find("\u0410\u043b\u0435\u0445\u0438\u043d"), std::string::npos) << pages[2];

    const std::string fonts = vqtesting::Capture({"/usr/bin/pdffonts", file});
    std::istringstream fontLines(fonts);
    std::string line;
    int listed = 0;
    // The two heading lines of pdffonts are skipped.
    std::getline(fontLines, line);
    std::getline(fontLines, line);
    while (std::getline(fontLines, line)) {
        ++listed;
        const bool pinned = line.find("LiberationMono") != std::string::npos ||
                            line.find("LiberationSerif") != std::string::npos ||
                            line.find("LiberationSans-Bold") != std::string::npos ||
                            line.find("DejaVuSans") != std::string::npos;
        EXPECT_TRUE(pinned) << line;
        EXPECT_NE(line.find(" yes "), std::string::npos) << "not embedded: " << line;
    }
    EXPECT_GE(listed, 4) << fonts;

    // Rendering at the layout's 300 dpi makes one image pixel one device unit: 8.5 x 11 inches
    // give 2550 x 3300.
    ASSERT_EQ(vqtesting::RunTool(
                  {"/usr/bin/pdftoppm", "-r", "300", "-gray", "-f", "1", "-l", "3", file, folder / "page"},
                  "/dev/null"),
              0);
    const TGray page1 = ReadPgm(folder / "page-1.pgm");
    ASSERT_EQ(page1.Width, 2550);
    ASSERT_EQ(page1.Height, 3300);
    // Text inside 75 … 2475 × 75 … 3225; the borders 30 pixels outside it.
    auto nearBorder = [](int v, int edge) { return std::abs(v - edge) <= 2; };
    int strays = 0, border = 0;
    for (int y = 0; y < page1.Height; ++y)
        for (int x = 0; x < page1.Width; ++x) {
            if (!page1.Ink(x, y)) continue;
            const bool inText = x >= 75 && x < 2475 && y >= 75 && y < 3225;
            // The 0.1 inch offset is 30 pixels, so the borders lie at 75 - 30 = 45, 2475 + 30 =
            // 2505 and 3225 + 30 = 3255; the 2 pixels of tolerance also lengthen the ends, to 43
            // and 2507.
            const bool onBorder = ((nearBorder(x, 45) || nearBorder(x, 2505)) && y >= 43 && y <= 3257) ||
                                  ((nearBorder(y, 45) || nearBorder(y, 3255)) && x >= 43 && x <= 2507);
            if (onBorder) ++border;
            if (!inText && !onBorder) ++strays;
        }
    EXPECT_EQ(strays, 0);
    for (auto [x, y] : {std::pair{45, 1000}, {2505, 1000}, {1000, 45}, {1000, 3255}})
        EXPECT_TRUE(page1.Ink(x, y)) << "no border at " << x << "," << y;
    // A frame one pixel wide would have about 11340 pixels, so this also asks for thicker lines.
    EXPECT_GT(border, 4 * 3000);

    // The paragraph's justified lines on page 3 reach the right margin.
    const TGray page3 = ReadPgm(folder / "page-3.pgm");
    ASSERT_EQ(page3.Width, 2550);
    // 12 points at 300 dpi are 50 pixels, so the strips are rows 75 to 124 and 125 to 174. Ink
    // from x = 2500 on is left out, or the border at 2505 would count as text.
    for (int line = 0; line < 2; ++line) {
        int right = 0;
        for (int y = 75 + line * 50; y < 75 + (line + 1) * 50; ++y)
            for (int x = 0; x < page3.Width; ++x)
                if (page3.Ink(x, y) && x < 2500) right = std::max(right, x);
        EXPECT_GT(right, 2475 - 12) << "line " << line;
        EXPECT_LE(right, 2476) << "line " << line;
    }
}

TEST(PdfOutput, MillimetresOnA4) {
    if (!vqtesting::RequireTool("/usr/bin/pdfinfo")) return;
    vqtesting::TempFolder folder("vq-pdf");
    const std::string file = folder / "a4.pdf";
    TPdfPrinter pdf(file, 300, QPageSize::A4);
    TPagePrinter p(&pdf);
    p.SetMeasureUnit(TMeasureUnit::muMillimeters);
    EXPECT_NEAR(p.PageWidth(), 210, 0.2);  // whole pixels at 300 dpi
    EXPECT_NEAR(p.PageHeight(), 297, 0.2);
    // Set after the unit, so that 20 is taken as millimetres.
    p.SetMarginLeft(20);
    p.SetColumns(1);
    p.BeginDoc();
    p.WriteLine("A4");
    p.EndDoc();
    // 20 / 25.4 * 300 = 236.2, held as whole pixels.
    EXPECT_EQ(p.X0(), 236);  // 20 mm
    PlayInto(p, pdf);
    const std::string info = Collapse(vqtesting::Capture({"/usr/bin/pdfinfo", file}));
    EXPECT_NE(info.find("Page size: 595 x 842 pts (A4)"), std::string::npos) << info;
}

}  // namespace
}  // namespace vqprint
