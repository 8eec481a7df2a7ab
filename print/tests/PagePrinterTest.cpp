// The page printer: units, margins and pixels, line heights and lines per
// page, frames and columns, wrapping, alignment and tabs, column and page
// flow, the text file, and its error messages.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include "FakeMetric.h"
#include "print/TPagePrinter.h"
#include "testing/Files.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace vqprint {
namespace {

using testing::DrawnTexts;
using testing::LineCaps;
using testing::TDrawn;
using testing::TFakeMetric;

TEST(PagePrinterGeometry, FallbacksWithoutAPrinter) {
    TPagePrinter p;
    EXPECT_DOUBLE_EQ(p.PageWidth(), 8.5);
    EXPECT_DOUBLE_EQ(p.PageHeight(), 11);
    EXPECT_DOUBLE_EQ(p.MarginLeft(), 0.25);
    EXPECT_DOUBLE_EQ(p.MarginBottom(), 0.25);
    // 8.5 less the two margins of 0.25.
    EXPECT_DOUBLE_EQ(p.BodyWidth(), 8);
    // Margins are clamped and not refused: 0.1 rises to the smallest allowed, 0.25, and 20 falls
    // to the page height less that minimum, 11 - 0.25 = 10.75.
    p.SetMarginTop(0.1);
    EXPECT_DOUBLE_EQ(p.MarginTop(), 0.25);
    p.SetMarginTop(20);
    EXPECT_DOUBLE_EQ(p.MarginTop(), 10.75);
    p.SetMarginTop(0.25);

    // Without a printer the fallback page depends on the unit. Millimetres give 210 × 297, not 8.5
    // × 11 inches converted, and a smallest margin of 6.
    p.SetMeasureUnit(TMeasureUnit::muMillimeters);
    EXPECT_NEAR(p.PageWidth(), 210, 1e-9);
    EXPECT_NEAR(p.PageHeight(), 297, 1e-9);
    EXPECT_NEAR(p.MinMarginLeft(), 6, 1e-9);
    TPagePrinter mm;
    mm.SetMeasureUnit(TMeasureUnit::muMillimeters);
    mm.SetMarginLeft(0);
    mm.SetMarginRight(0);
    EXPECT_NEAR(mm.MarginLeft(), 6, 1e-9);
    // 210 - 6 - 6, as both side margins were raised from 0 to 6.
    EXPECT_NEAR(mm.BodyWidth(), 198, 1e-9);
    EXPECT_EQ(p.DpiX(), 300);
    EXPECT_EQ(p.Title(), "<Unknown>");
    // With no printer to turn, the call is ignored without an error.
    p.SetOrientation(TPrinterOrientation::poLandscape);
    EXPECT_EQ(p.Orientation(), TPrinterOrientation::poPortrait);
}

TEST(PagePrinterGeometry, MarginsClampPerAxisAndSurviveUnitChanges) {
    TPrinterCaps caps;  // 300 dpi letter, offsets 0.1 in across, 0.2 in down
    caps.PhysicalOffsetX = 30;
    caps.PhysicalOffsetY = 60;
    TFakePrinter printer(caps);
    TPagePrinter p(&printer);
    // The offsets are 30 / 300 = 0.1 across and 60 / 300 = 0.2 down. They are the lower limits,
    // and the page size less the offset is the upper one: 8.5 - 0.1 = 8.4 and 11 - 0.2 = 10.8. A
    // mix-up of the axes would show at once.
    p.SetMarginLeft(0);
    p.SetMarginRight(100);
    p.SetMarginTop(0);
    p.SetMarginBottom(100);
    EXPECT_DOUBLE_EQ(p.MarginLeft(), 0.1);
    EXPECT_DOUBLE_EQ(p.MarginRight(), 8.4);
    EXPECT_DOUBLE_EQ(p.MarginTop(), 0.2);
    EXPECT_DOUBLE_EQ(p.MarginBottom(), 10.8);

    p.SetMarginLeft(1);
    p.SetMarginRight(0.75);
    p.SetMarginTop(0.5);
    p.SetMarginBottom(1.25);
    // A change of unit converts the margins already set, 1 inch to 25.4 and 1.25 to 31.75, and the
    // way back must not lose anything.
    p.SetMeasureUnit(TMeasureUnit::muMillimeters);
    EXPECT_NEAR(p.MarginLeft(), 25.4, 1e-9);
    EXPECT_NEAR(p.MarginBottom(), 31.75, 1e-9);
    p.SetMeasureUnit(TMeasureUnit::muInches);
    EXPECT_NEAR(p.MarginLeft(), 1, 1e-9);
    EXPECT_NEAR(p.MarginRight(), 0.75, 1e-9);
    EXPECT_NEAR(p.MarginTop(), 0.5, 1e-9);
    EXPECT_NEAR(p.MarginBottom(), 1.25, 1e-9);
}

TEST(PagePrinterGeometry, PixelsRoundHalfToEven) {
    TPrinterCaps caps;
    // Four dots to the inch put these lengths exactly on halves: 0.125 gives 0.5 and rounds to 0,
    // 0.375 gives 1.5 and rounds to 2, 0.625 gives 2.5 and rounds to 2. The page stays 34 / 4 =
    // 8.5 by 44 / 4 = 11 inches.
    caps.LogPixelsX = caps.LogPixelsY = 4;
    caps.PhysicalWidth = 34;
    caps.PhysicalHeight = 44;
    caps.PhysicalOffsetX = caps.PhysicalOffsetY = 1;
    TFakePrinter printer(caps);
    TPagePrinter p(&printer);
    EXPECT_EQ(p.XPixels(0.125), 0);
    EXPECT_EQ(p.XPixels(0.375), 2);
    EXPECT_EQ(p.YPixels(0.625), 2);
}

// Lines on page 1 of a document of numbered lines.
int LinesOnFirstPage(TLineSpacing spacing, int* lineHeight) {
    TPagePrinter p;
    p.SetLineSpacing(spacing);
    *lineHeight = p.LineHeight();
    p.SetColumns(1);
    p.BeginDoc();
    // 320 lines fill more than two pages even at the closest spacing, 2 × 149 = 298, so page 1 is
    // full in each case.
    for (int i = 1; i <= 320; ++i) p.WriteLine(std::to_string(i));
    p.EndDoc();
    int lines = 0;
    // Other drawing items on the page are not counted, only texts, one for each short line.
    for (const TPageItem& it : p.GetPage(1).Items) lines += it.Op == TPageOp::Text;
    return lines;
}

TEST(PagePrinterLines, CourierTenPointAtThreeHundredDots) {
    struct Case {
        TLineSpacing Spacing;
        int Height;
        int Lines;
    };
    // Ten points at 300 dots are 41.7, rounded to 42, and the other spacings are multiples of
    // that. The body is 10.5 inches or 3150 dots high. A line ending exactly on the bottom edge
    // does not fit, so 3150 / 42 = 75 gives 74 lines and 3150 / 84 = 37.5 gives 37.
    const Case cases[] = {
        {TLineSpacing::lsHalfSpace, 21, 149},
        {TLineSpacing::lsSingleSpace, 42, 74},
        {TLineSpacing::lsSingleAndAHalf, 63, 49},
        {TLineSpacing::lsDoubleSpace, 84, 37},
    };
    for (const Case& c : cases) {
        int height = 0;
        EXPECT_EQ(LinesOnFirstPage(c.Spacing, &height), c.Lines) << c.Height;
        EXPECT_EQ(height, c.Height);
    }

    TPagePrinter p;
    EXPECT_EQ(p.Canvas().CharWidth('x'), 25);
    p.SetColumns(1);
    p.BeginDoc();
    // 8 inches × 300 dots. At 25 dots a character that is room for 96, so 96 fit exactly and the
    // 97th moves to a line of its own.
    EXPECT_EQ(p.AvailableWidth(), 2400);
    p.WriteLine(std::string(96, 'x'));
    p.WriteLine(std::string(97, 'y'));
    p.EndDoc();
    const auto drawn = DrawnTexts(p);
    ASSERT_EQ(drawn.size(), 3u) << testing::Describe(drawn);
    EXPECT_EQ(drawn[0].Text.size(), 96u);
    EXPECT_EQ(drawn[1].Text.size(), 96u);
    // The lone "y" is on the third line, two line heights of 42 below the top.
    EXPECT_EQ(drawn[2], (TDrawn{1, 0, 2 * 42, "y"}));  // origin at the physical offset
}

TEST(PagePrinterFrames, TwoColumnsUnderAHeaderWithGap) {
    TPagePrinter p;
    // Gap, separator and header gap are given before SetColumns, whose frames are read below.
    p.ColumnGap = 0.5;
    p.ColumnLines = true;
    p.HeaderGap = true;
    p.SetHeader("Header");
    p.SetColumns(2);
    const auto& children = p.PageFrame()->Children();
    // An ASSERT, because the four children are taken by index below.
    ASSERT_EQ(children.size(), 4u);  // band, column, separator, column
    // One line of ten points in inches. The header band takes one such line and the header gap
    // another, so the columns start at 2 × d.
    const double d = 10.0 / 72;
    const TPrFrame& band = *children[0];
    EXPECT_DOUBLE_EQ(band.Bottom, d);
    const TPrFrame& first = *children[1];
    const TPrFrame& line = *children[2];
    const TPrFrame& second = *children[3];
    EXPECT_DOUBLE_EQ(first.Top, 2 * d);
    EXPECT_DOUBLE_EQ(first.Left, 0);
    // The body is 8 inches wide, so each column gets (8 - 0.5) / 2 = 3.75. The second starts at
    // 3.75 + 0.5 = 4.25, and the separator stands in the middle of the gap at 4.0.
    EXPECT_DOUBLE_EQ(first.Right, 3.75);
    EXPECT_DOUBLE_EQ(second.Left, 4.25);
    EXPECT_DOUBLE_EQ(second.Right, 8);
    EXPECT_DOUBLE_EQ(line.Left, 4.0);
    EXPECT_TRUE(line.Outline);
    // The columns are linked to each other and skip the separator that stands between them in the
    // list of children.
    EXPECT_EQ(first.NextColumn(), &second);
    EXPECT_EQ(second.PrevColumn(), &first);
    p.BeginDoc();
    p.NextColumn();
    // 4.25 inches × 300 dots.
    EXPECT_EQ(p.X0(), 1275);
    EXPECT_EQ(p.Y0(), 83);  // 2 × 10/72 in
    p.EndDoc();
}

struct WrapCase {
    const char* Name;
    bool Line;  // WriteLine, else Write
    bool Wrap;
    TAlignment Align;
    // Each text is one call of WriteLine or Write, so a case can test what a call does on a line
    // already begun.
    std::vector<std::string> Texts;
    std::vector<TDrawn> Expected;
};

TEST(PagePrinterText, WrappingAlignmentAndTabs) {
    // The line is 100 pixels wide and plain characters take 10, so ten fit. "aa bbb cccc dd" is
    // cut at ten and goes back to the last blank, leaving "aa bbb ". Three characters start at 100
    // - 30 = 70 when right-aligned and at 35 when centred. Tabs fill up to the next multiple of
    // eight, so "a" gets seven blanks. A character too wide for the line is still drawn, alone, so
    // the wrapping moves on.
    const WrapCase cases[] = {
        {"line mode drops the break blank",
         true,
         true,
         TAlignment::taLeftJustify,
         {"aaaa bbbbb ccc"},
         {{1, 0, 0, "aaaa bbbbb"}, {1, 0, 10, "ccc"}}},
        {"continue mode keeps it",
         false,
         true,
         TAlignment::taLeftJustify,
         {"aaaa bbbbb ccc"},
         {{1, 0, 0, "aaaa bbbbb"}, {1, 0, 10, " ccc"}}},
        {"cut back to the last blank",
         true,
         true,
         TAlignment::taLeftJustify,
         {"aa bbb cccc dd"},
         {{1, 0, 0, "aa bbb "}, {1, 0, 10, "cccc dd"}}},
        {"a long word breaks at the widest prefix",
         true,
         true,
         TAlignment::taLeftJustify,
         {"abcdefghijklmno"},
         {{1, 0, 0, "abcdefghij"}, {1, 0, 10, "klmno"}}},
        {"one character too wide for the room",
         false,
         true,
         TAlignment::taLeftJustify,
         {"aaaaaaaaa", "W"},
         {{1, 0, 0, "aaaaaaaaa"}, {1, 0, 10, "W"}}},
        {"one character too wide for the line",
         true,
         true,
         TAlignment::taLeftJustify,
         {"M", "a"},
         {{1, 0, 0, "M"}, {1, 0, 10, "a"}}},
        {"Write of a character too wide for the line",
         false,
         true,
         TAlignment::taLeftJustify,
         {"ab", "M"},
         {{1, 0, 0, "ab"}, {1, 0, 10, "M"}}},
        {"Write of a word starting too wide",
         false,
         true,
         TAlignment::taLeftJustify,
         {"Mab"},
         {{1, 0, 0, "M"}, {1, 0, 10, "ab"}}},
        {"right", true, true, TAlignment::taRightJustify, {"abc"}, {{1, 70, 0, "abc"}}},
        {"centre", true, true, TAlignment::taCenter, {"abc"}, {{1, 35, 0, "abc"}}},
        {"no wrap keeps the prefix (line)",
         true,
         false,
         TAlignment::taLeftJustify,
         {"abcdefghijklmno"},
         {{1, 0, 0, "abcdefghij"}}},
        {"no wrap keeps the prefix (room)",
         false,
         false,
         TAlignment::taLeftJustify,
         {"12345", "abcdefghij"},
         {{1, 0, 0, "12345"}, {1, 50, 0, "abcde"}}},
        {"tab after one letter", true, true, TAlignment::taLeftJustify, {"a\tb"}, {{1, 0, 0, "a       b"}}},
        {"tab after eight letters",
         true,
         false,
         TAlignment::taLeftJustify,
         {"abcdefgh\tb"},
         {{1, 0, 0, "abcdefgh  "}}},
    };
    TFakeMetric metric;
    for (const WrapCase& c : cases) {
        TFakePrinter printer(LineCaps());
        TPagePrinter p(&printer, metric);
        p.SetWordWrap(c.Wrap);
        p.SetAlignment(c.Align);
        p.SetColumns(1);
        p.BeginDoc();
        // The expected positions are worked out from these two sizes, so a case stops here if the
        // fake printer or metric gives others.
        ASSERT_EQ(p.AvailableWidth(), 100);
        ASSERT_EQ(p.LineHeight(), 10);
        for (const std::string& t : c.Texts) {
            if (c.Line)
                p.WriteLine(t);
            else
                p.Write(t);
        }
        p.EndDoc();
        // The case name and the drawn items are printed on failure, since all cases share this one
        // check.
        EXPECT_EQ(DrawnTexts(p), c.Expected) << c.Name << "\n" << testing::Describe(DrawnTexts(p));
    }
}

TEST(PagePrinterFlow, ColumnsThenPagesAndEvents) {
    TFakeMetric metric;
    TFakePrinter printer(LineCaps(100));  // 50 pixels high: 4 lines a column
    TPagePrinter p(&printer, metric);
    p.ColumnGap = 0.5;
    int pages = 0, lines = 0;
    // The handlers only count calls; both must be set before BeginDoc, which already fires each of
    // them once.
    p.OnNewPage = [&] { ++pages; };
    p.OnNewLine = [&] { ++lines; };
    p.SetMarginLeft(0);
    p.SetMarginRight(0);
    p.SetColumns(2);  // 25 pixels, a gap of 50, 25 pixels
    p.BeginDoc();
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(p.AvailableWidth(), 25);
    EXPECT_EQ(p.AvailableHeight(), 50);
    p.WriteLine("a");
    p.WriteLine("b");
    p.WriteLine("c");
    p.SetLineSpacing(TLineSpacing::lsDoubleSpace);  // 30 + 20 no longer fits
    p.SetAlignment(TAlignment::taRightJustify);
    p.WriteLine("d");
    // Back to single spacing after "d" took 20 pixels, so "e" follows at 20 and "f" at 30. A line
    // at 40 would end on the edge at 50, so "g" goes to page 2.
    p.SetLineSpacing(TLineSpacing::lsSingleSpace);
    p.SetAlignment(TAlignment::taLeftJustify);
    for (const char* t : {"e", "f", "g", "h", "i"}) p.WriteLine(t);
    p.EndDoc();
    // The second column starts at 25 + 50 = 75. The right-aligned "d" is 10 wide in a column of
    // 25, so it stands at 75 + 15 = 90.
    const std::vector<TDrawn> expected = {
        {1, 0, 0, "a"},   {1, 0, 10, "b"}, {1, 0, 20, "c"}, {1, 90, 0, "d"}, {1, 75, 20, "e"},
        {1, 75, 30, "f"}, {2, 0, 0, "g"},  {2, 0, 10, "h"}, {2, 0, 20, "i"},
    };
    EXPECT_EQ(DrawnTexts(p), expected) << testing::Describe(DrawnTexts(p));
    EXPECT_EQ(pages, 3);      // two page starts and the end
    EXPECT_EQ(lines, 9 + 2);  // every NewLine and each page start
}

TEST(PagePrinterFile, WritesTheBytesAndNeverBreaksByHeight) {
    vqtesting::TempFolder folder("vq-print");
    const std::string path = folder / "out.txt";
    ASSERT_TRUE(vqtesting::WriteText(path, "older"));
    TFakeMetric metric;
    TFakePrinter printer(LineCaps(100));
    TPagePrinter p(&printer, metric);
    p.SetPrintToFile(true);
    // Blanks around the name are trimmed, as the getter shows.
    p.SetFileName("  " + path + " ");
    EXPECT_EQ(p.FileName(), path);
    p.SetHeader("Top");
    p.SetHeaderFormat("<1");  // one column of 100 pixels, padded with blanks
    p.SetColumns(1);
    p.BeginDoc();
    // Eight lines of 10 pixels are more than the 50 available, yet the expected text has no form
    // feed among them: in a file only NewPage starts a page.
    for (int i = 0; i < 8; ++i) p.WriteLine("l" + std::to_string(i));
    p.SetAlignment(TAlignment::taRightJustify);
    // In the file, alignment is done with leading blanks. The line holds ten characters, so "ab"
    // gets eight when right-aligned and four when centred.
    p.WriteLine("ab");
    p.SetAlignment(TAlignment::taCenter);
    p.WriteLine("ab");
    // Still centred, but Write puts the text out as it is; the "x" has no blanks before it in the
    // file.
    p.Write("x");
    EXPECT_EQ(vqtesting::ReadText(path), "older");  // untouched until the end
    // Ends the open line with "x", then writes the form feed on its own line and the header again.
    p.NewPage();
    p.WriteLine("last");
    p.EndDoc();
    // Pages are kept only for a printed document; one written to a file leaves none to look at.
    EXPECT_EQ(p.PageCount(), 0);
    EXPECT_EQ(vqtesting::ReadText(path),
              "Top       \nl0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\n        ab\n    ab\nx\n\f\nTop       \n   last\n");
    struct stat st {};
    ASSERT_EQ(::stat(folder.Path().c_str(), &st), 0);
}

TEST(PagePrinterFile, AFailedDocumentKeepsTheOlderFile) {
    vqtesting::TempFolder folder("vq-print");
    const std::string path = folder / "keep.txt";
    ASSERT_TRUE(vqtesting::WriteText(path, "older"));
    {
        TPagePrinter p;
        p.SetPrintToFile(true);
        p.SetFileName(path);
        // From here a document is open, and leaving the block destroys the printer without EndDoc,
        // so the half-written text must be dropped.
        p.BeginDoc();
        p.WriteLine("half");
    }  // freed before EndDoc
    EXPECT_EQ(vqtesting::ReadText(path), "older");
    // The listing also shows that no temporary file stays in the folder.
    EXPECT_EQ(vqtesting::Capture({"/usr/bin/ls", folder.Path()}), "keep.txt\n");

    TPagePrinter missing;
    missing.SetPrintToFile(true);
    missing.SetFileName(folder / "no/such/folder.txt");
    // A folder that does not exist is reported when the document begins, not at its end, and the
    // printer must not stay in the printing state.
    EXPECT_THROW(missing.BeginDoc(), EInOutError);
    EXPECT_FALSE(missing.Printing());
}

TEST(PagePrinterErrors, SettersWhilePrinting) {
    vqtesting::TempFolder folder("vq-print");
    // The setters must refuse in both modes, so the same list runs against a printed document and
    // one written to a file.
    for (bool toFile : {false, true}) {
        TPagePrinter p;
        p.SetPrintToFile(toFile);
        p.SetFileName(folder / "e.txt");
        p.SetColumns(1);
        p.BeginDoc();
        struct Case {
            // The functions hold p and toFile by reference and are called within the same pass of
            // the loop, while both still exist.
            std::function<void()> Set;
            const char* Message;
        };
        const Case cases[] = {
            {[&] { p.SetOrientation(TPrinterOrientation::poLandscape); },
             "Unable to change orientation while printing"},
            {[&] { p.SetMarginTop(1); }, "Unable to change top margin while printing"},
            {[&] { p.SetMarginBottom(1); }, "Unable to change bottom margin while printing"},
            {[&] { p.SetMarginLeft(1); }, "Unable to change left margin while printing"},
            {[&] { p.SetMarginRight(1); }, "Unable to change right margin while printing"},
            {[&] { p.SetPrintToFile(!toFile); }, "Can't change PrintToFile while printing"},
            {[&] { p.SetFileName(folder / "other.txt"); }, "Can't change FileName while printing"},
        };
        for (const Case& c : cases) {
            try {
                c.Set();
                // Reached only if the setter did not throw; the message tells which one.
                ADD_FAILURE() << c.Message;
            } catch (const EPagePrinter& e) {
                EXPECT_STREQ(e.what(), c.Message);
            }
        }
        // Setting the value already in force is allowed while printing. The file name is compared
        // after trimming, so the added blank makes no difference.
        EXPECT_NO_THROW(p.SetPrintToFile(toFile));
        EXPECT_NO_THROW(p.SetFileName(" " + (folder / "e.txt")));
        p.EndDoc();
        // Only a printed document has pages to choose from. This one has a single page although
        // nothing was written, so 2 is out of range and the message gives 1 as both limits.
        if (!toFile) {
            try {
                p.SetPageNumber(2);
                ADD_FAILURE();
            } catch (const EPrinter& e) {
                EXPECT_STREQ(e.what(), "PageNumber must be between 1 and 1");
            }
        }
    }
    TPagePrinter p;
    // Zero copies are raised to one instead of being refused.
    p.SetCopies(0);
    EXPECT_EQ(p.Copies(), 1u);
    p.SetCopies(3);
    EXPECT_EQ(p.Copies(), 3u);
}

}  // namespace
}  // namespace vqprint
