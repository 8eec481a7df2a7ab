// Tables of the page printer: column formats and their unit conversion,
// macros, friendly bands, table rows in page and file mode with their grid,
// string tables with borders and suffixes, and the bands of every page.
#include <gtest/gtest.h>

#include "FakeMetric.h"
#include "print/StringsTable.h"
#include "print/TPagePrinter.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"

namespace vqprint {
namespace {

using testing::DrawnTexts;
using testing::ItemsOf;
using testing::TDrawn;
using testing::TFakeMetric;

// The tests set up a printer on fake devices, print, and compare the recorded page items or the
// written file with values worked out by hand. This fixed clock feeds the date and time macros, so
// those results do not depend on the day of the run. Its single-digit hour, minute and second show
// the zero padding.
constexpr TDateTime kNow{2026, 12, 15, 9, 5, 7};

// A 300-dpi letter printer, offsets 0.25 in: the text area is 2400 pixels
// wide, lines 10 pixels high, cell padding p = 6.
struct TTablePrinter {
    // The metric and the printer stand before P because members are built in declaration order:
    // both exist when P is constructed from them, and both are destroyed after it.
    TFakeMetric Metric;
    TFakePrinter Printer;
    TPagePrinter P{&Printer, Metric};
    TTablePrinter() {
        P.Now = [] { return kNow; };
    }
};

// Each column is rewritten as alignment plus width. A missing alignment becomes "<", trailing
// zeros go (10.50 gives 10.5), a negative width stays, and a width that is missing, not a number
// or not finite becomes the default 12.5. 1e999 overflows to infinity, so it falls back too. With
// ";" as separator, "<10.50|>20" is one column whose width cannot be read, hence "<12.5".
TEST(TableFormat, Normalize) {
    struct Case {
        const char* Format;
        char Separator;
        const char* Expected;
    };
    const Case cases[] = {
        {"", '|', ""},
        {"10", '|', "<10"},
        {"^", '|', "^12.5"},
        {">abc", '|', ">12.5"},
        {"<10.50|>20|^5", '|', "<10.5|>20|^5"},
        {"^-5", '|', "^-5"},
        {"inf", '|', "<12.5"},
        {"nan|1e999|<-inf", '|', "<12.5|<12.5|<12.5"},
        {"|", '|', "<12.5|<12.5"},
        {"<10.50;>20;^", ';', "<10.5;>20;^12.5"},
        {"<10.50|>20", ';', "<12.5"},
    };
    for (const Case& c : cases) {
        // The default width and the separator are set before the format, so they are in place when
        // it is normalized. The header format must follow the same rules as the table format.
        TPagePrinter p;
        p.SetDefaultColWidth(12.5);
        p.SetTokenSeparator(c.Separator);
        p.SetTableFormat(c.Format);
        EXPECT_EQ(p.TableFormat(), c.Expected) << c.Format;
        p.SetHeaderFormat(c.Format);
        EXPECT_EQ(p.HeaderFormat(), c.Expected) << c.Format;
    }
}

TEST(TableFormat, UnitChangeConvertsTablesAndPlainBandFormats) {
    TTablePrinter t;
    TPagePrinter& p = t.P;
    // 8.5 in less the left 0.25 and the right 0.35 leaves 7.9 in, which three columns do not
    // divide evenly. The rounding to 2.63 is what tells a regenerated format from a converted one
    // further down.
    p.SetMarginRight(0.35);  // body 7.9 in
    p.SetMeasureUnit(TMeasureUnit::muMillimeters);
    // These widths are set in millimetres and are whole inches (25.4 mm = 1 in), so the way to
    // inches and back must return the same text.
    p.SetTableFormat("<25.4");
    p.SetHeaderFormat("^25.4|>50.8");
    p.SetMeasureUnit(TMeasureUnit::muInches);
    EXPECT_EQ(p.TableFormat(), "<1");
    EXPECT_EQ(p.HeaderFormat(), "^1|>2");
    p.SetMeasureUnit(TMeasureUnit::muMillimeters);
    EXPECT_EQ(p.TableFormat(), "<25.4");
    EXPECT_EQ(p.HeaderFormat(), "^25.4|>50.8");

    // With a friendly text the band is generated again, not converted:
    // 200.66 mm / 3, where converting 2.63 in would give 66.802.
    p.SetMeasureUnit(TMeasureUnit::muInches);
    p.SetFriendlyFooter("&lA&cB&rC");
    EXPECT_EQ(p.FooterFormat(), "<2.63|^2.63|>2.63");
    p.SetMeasureUnit(TMeasureUnit::muMillimeters);
    EXPECT_EQ(p.FooterFormat(), "<66.89|^66.89|>66.89");
    EXPECT_EQ(p.Footer(), "A|B|C");
}

TEST(TableMacros, ExpandedOnTheirPageAndLine) {
    TTablePrinter t;
    TPagePrinter& p = t.P;
    p.DateOrder = 2;
    p.SetTitle("T");
    p.SetColumns(1);
    p.BeginDoc();
    // BeginDoc opens page 1, so two more pages give {$PAGE} = 3. Lines count from 0 on a page, so
    // seven line ends give {$LINE} = 7.
    p.NewPage();
    p.NewPage();
    for (int i = 0; i < 7; ++i) p.NewLine();
    struct Case {
        const char* Text;
        const char* Expected;
    };
    // Macro names are case-sensitive, and one without its closing brace stays as text. A macro may
    // occur several times within other text.
    const Case cases[] = {
        {"{$LINE}", "7"},        {"{$PAGE}", "3"},     {"{$DATE}", "15/12/2026"},
        {"{$TIME}", "09:05:07"}, {"{$TITLE}", "T"},    {"p{$PAGE}/{$PAGE}.", "p3/3."},
        {"{$page}", "{$page}"},  {"{$PAGE", "{$PAGE"},
    };
    for (const Case& c : cases) EXPECT_EQ(p.ExpandMacros(c.Text), c.Expected) << c.Text;
    p.EndDoc();
    // The title's own macros must come out as plain text: inserted text is not expanded again. A
    // second pass over the result would meet {$TITLE} in it once more.
    p.SetTitle("{$PAGE} of {$TITLE}");
    EXPECT_EQ(p.ExpandMacros("{$TITLE}"), "{$PAGE} of {$TITLE}");
}

TEST(TableMacros, DatesFollowTheDateOrder) {
    TPagePrinter p;
    // The rows are indexed by DateOrder: 0 is month, day, year; 1 is year, month, day; 2 is day,
    // month, year. The long form names the month and keeps the same order.
    const std::string expected[3][2] = {{"12/15/2026", "December 15 2026"},
                                        {"2026/12/15", "2026 December 15"},
                                        {"15/12/2026", "15 December 2026"}};
    for (std::uint8_t order = 0; order < 3; ++order) {
        p.DateOrder = order;
        EXPECT_EQ(p.ShortDate(kNow), expected[order][0]);
        EXPECT_EQ(p.LongDate(kNow), expected[order][1]);
    }
    EXPECT_EQ(TPagePrinter::ShortTime(kNow), "09:05");
    EXPECT_EQ(TPagePrinter::LongTime({2026, 1, 2, 23, 59, 1}), "23:59:01");
}

// The marks &l, &c and &r open aligned columns that share the body width equally, and text without
// a mark is one left column. The page number and the title stay macros in the band, while dates,
// times and file names are filled in at once. "&&" gives one ampersand, an unknown mark a blank,
// and a lone "&" at the end is dropped.
TEST(FriendlyBands, TextsAndFormats) {
    struct Case {
        const char* Friendly;
        const char* Band;
        const char* Format;
    };
    // Body 7.5 in: one column 7.5, two 3.75, three 2.5.
    const Case cases[] = {
        {"&lPage &p&r&d", "Page {$PAGE}|15/12/2026", "<3.75|>3.75"},
        {"&c&r", "", "^3.75|>3.75"},
        {"Left&cMid&rRight", "Left|Mid|Right", "<2.5|^2.5|>2.5"},
        {"a&&b", "a&b", "<7.5"},
        {"a&xb", "a b", "<7.5"},
        {"ab&", "ab", "<7.5"},
        {"&F", "/a/b/c.txt", "<7.5"},
        {"&f", "c.txt", "<7.5"},
        {"&D &T &t", "15 December 2026 09:05:07 09:05", "<7.5"},
        {"&i: &p", "{$TITLE}: {$PAGE}", "<7.5"},
        {"no columns", "no columns", "<7.5"},
    };
    for (const Case& c : cases) {
        TTablePrinter t;
        TPagePrinter& p = t.P;
        p.DateOrder = 2;
        // Margins of 0.5 in on both sides of the 8.5 in page give the 7.5 in body that the
        // expected widths divide: 7.5 / 2 = 3.75 and 7.5 / 3 = 2.5.
        p.SetMarginLeft(0.5);
        p.SetMarginRight(0.5);
        p.SetFileName("/a/b/c.txt");
        p.SetFriendlyHeader(c.Friendly);
        EXPECT_EQ(p.Header(), c.Band) << c.Friendly;
        EXPECT_EQ(p.HeaderFormat(), c.Format) << c.Friendly;
        // The footer gets the same text as the header, since both bands must parse it alike.
        p.SetFriendlyFooter(c.Friendly);
        EXPECT_EQ(p.Footer(), c.Band) << c.Friendly;
        EXPECT_EQ(p.FooterFormat(), c.Format) << c.Friendly;
    }
    TTablePrinter t;
    t.P.SetFileName("");
    t.P.SetFriendlyHeader("[&F]");
    EXPECT_EQ(t.P.Header(), "[ ]");
}

TEST(FriendlyBands, ParsedAgainAtEveryDocument) {
    TTablePrinter t;
    TPagePrinter& p = t.P;
    p.DateOrder = 2;
    p.SetFriendlyHeader("&d");
    EXPECT_EQ(p.Header(), "15/12/2026");
    // The clock moves on after the header text was set. Because a date is stored in the band as
    // finished text, BeginDoc has to parse the friendly text again, or the old date would be
    // printed.
    p.Now = [] { return TDateTime{2027, 1, 2, 0, 0, 0}; };
    p.SetColumns(1);
    p.BeginDoc();
    EXPECT_EQ(p.Header(), "02/01/2027");
    p.EndDoc();
}

// One table format with the rows printed under it. Expected holds page, x, y and text of each
// drawn piece, in drawing order. Wrap and Grid come last with defaults, so a case names them just
// where it differs.
struct RowCase {
    const char* Name;
    const char* Format;
    std::vector<std::string> Rows;
    std::vector<TDrawn> Expected;
    bool Wrap = true;
    bool Grid = false;
};

// Characters are 10 pixels wide here. In 60-pixel columns "ab" stands at 6 on the left, at 120 - 6
// - 20 = 94 on the right of the second column, and at 120 + (60 - 20) / 2 = 140 centred in the
// third. Padding applies while the text is narrower than the column less 6: in 30 pixels "ab" (20
// < 24) gets it, "abc" (30) does not.
TEST(TableRows, PageMode) {
    // Columns of 0.2 in are 60 pixels, of 0.1 in 30 pixels.
    const RowCase cases[] = {
        {"alignments with the padding",
         "<0.2|>0.2|^0.2",
         {"ab|cd|ef"},
         {{1, 6, 0, "ab"}, {1, 94, 0, "cd"}, {1, 140, 0, "ef"}}},
        {"no padding when the text is not narrower than cw - p",
         "<0.1|>0.1|^0.1",
         {"abc|abc|abc"},
         {{1, 0, 0, "abc"}, {1, 30, 0, "abc"}, {1, 60, 0, "abc"}}},
        {"padding just inside", "<0.1|>0.1", {"ab|ab"}, {{1, 6, 0, "ab"}, {1, 34, 0, "ab"}}},
        {"a long cell wraps, the others are empty below",
         "<0.2|<0.2",
         {"aaaa bbbbbb|x"},
         {{1, 6, 0, "aaaa "}, {1, 66, 0, "x"}, {1, 0, 10, "bbbbbb"}}},
        {"a line feed in a cell",
         "<0.2|>0.2",
         {"ab\ncd|x"},
         {{1, 6, 0, "ab"}, {1, 104, 0, "x"}, {1, 6, 10, "cd"}}},
        {"without wrapping the cell is cut", "<0.1", {"abcdef"}, {{1, 0, 0, "abc"}}, false},
        {"missing and extra cells",
         "<0.2|<0.2",
         {"a", "a|b|c"},
         {{1, 6, 0, "a"}, {1, 6, 10, "a"}, {1, 66, 10, "b"}}},
        {"a negative width: centred, no grid", "^-0.2", {"ab"}, {{1, 20, 0, "ab"}}, true, true},
        {"empty format: one column of the default width", "", {"abc"}, {{1, 6, 0, "abc"}}},
        {"a width that is not a number", ">inf", {"ab"}, {{1, 124, 0, "ab"}}},
        {"a width beyond the page is the page width", ">1e300", {"ab"}, {{1, 2524, 0, "ab"}}},
        {"macros in cells", "<0.5|>0.5", {"{$PAGE}|{$LINE}"}, {{1, 6, 0, "1"}, {1, 284, 0, "0"}}},
    };
    for (const RowCase& c : cases) {
        TTablePrinter t;
        TPagePrinter& p = t.P;
        // The default of 0.5 in is 150 pixels, which is where the width "inf" ends up: 150 - 6 -
        // 20 = 124. The huge width 1e300 is held to the full sheet instead, 8.5 in or 2550 pixels:
        // 2550 - 6 - 20 = 2524.
        p.SetDefaultColWidth(0.5);
        p.SetTableFormat(c.Format);
        p.SetWordWrap(c.Wrap);
        p.SetTableGrid(c.Grid);
        p.SetColumns(1);
        p.BeginDoc();
        for (const std::string& row : c.Rows) p.WriteTableLine(row);
        p.EndDoc();
        EXPECT_EQ(DrawnTexts(p), c.Expected) << c.Name << "\n" << testing::Describe(DrawnTexts(p));
        // The one case with the grid on has a negative width, which suppresses the lines of its
        // column although the grid is set.
        if (c.Grid) {
            EXPECT_TRUE(ItemsOf(p, TPageOp::Line).empty()) << c.Name;
        }
    }
}

// Gives the end points of the recorded lines as x1, y1, x2, y2 in the order of the items, so a
// comparison checks the drawing order as well as the places.
std::vector<std::array<int, 4>> Lines(TPagePrinter& p) {
    std::vector<std::array<int, 4>> out;
    for (const TPageItem& it : ItemsOf(p, TPageOp::Line)) out.push_back({it.A, it.B, it.C, it.D});
    return out;
}

TEST(TableRows, GridTopOnceBottomAfterVerticalsEveryPass) {
    TTablePrinter t;
    TPagePrinter& p = t.P;
    p.SetTableFormat("<0.2|<0.2");
    p.SetTableGrid(true);
    p.SetColumns(1);
    p.BeginDoc();
    // The first cell needs two passes. Pass one draws top, left and right for each column (6
    // lines), pass two the verticals alone (4), and the closing step each column's bottom with its
    // verticals again (6), 16 in all. The border at x = 60 belongs to both columns and is
    // therefore repeated.
    p.WriteTableLine("aaaa bbbbbb|x");
    p.EndDoc();
    // Cell tops lie the leading (4) above the lines at y 0 and 10.
    const std::vector<std::array<int, 4>> expected = {
        {0, -4, 60, -4}, {0, -4, 0, 6},     {60, -4, 60, 6}, {60, -4, 120, -4},
        {60, -4, 60, 6}, {120, -4, 120, 6}, {0, 6, 0, 16},   {60, 6, 60, 16},
        {60, 6, 60, 16}, {120, 6, 120, 16}, {0, 16, 60, 16}, {0, 6, 0, 16},
        {60, 6, 60, 16}, {60, 16, 120, 16}, {60, 6, 60, 16}, {120, 6, 120, 16},
    };
    EXPECT_EQ(Lines(p), expected);
    for (const TPageItem& pen : ItemsOf(p, TPageOp::Pen)) EXPECT_EQ(pen.A, 2);

    // Top and Height scale with the spacing from the single-spaced 4 and 10: half gives 2 and 5,
    // one and a half 6 and 15, double 8 and 20. Top is negative because the cell begins above its
    // text line.
    struct Case {
        TLineSpacing Spacing;
        int Top, Height;
    };
    const Case spacings[] = {{TLineSpacing::lsHalfSpace, -2, 5},
                             {TLineSpacing::lsSingleAndAHalf, -6, 15},
                             {TLineSpacing::lsDoubleSpace, -8, 20}};
    for (const Case& c : spacings) {
        TTablePrinter s;
        s.P.SetTableFormat("<0.2");
        s.P.SetTableGrid(true);
        s.P.SetLineSpacing(c.Spacing);
        s.P.SetColumns(1);
        s.P.BeginDoc();
        s.P.WriteTableLine("ab");
        s.P.EndDoc();
        const auto lines = Lines(s.P);
        // One column in one pass gives top, left, right, then bottom, left, right, so index 0 is
        // the top and index 3 the bottom. The assertion stops the test before those indexes could
        // pass the end.
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], (std::array<int, 4>{0, c.Top, 60, c.Top}));
        EXPECT_EQ(lines[3], (std::array<int, 4>{0, c.Top + c.Height, 60, c.Top + c.Height}));
    }

    TPrinterCaps caps;
    // The two resolutions differ so that a mix-up of the axes shows: the thickness of a horizontal
    // line depends on the vertical resolution and the other way round. The sheet is still 8.5 by
    // 11 in (5100 / 600 and 9900 / 900).
    caps.LogPixelsX = 600;
    caps.LogPixelsY = 900;
    caps.PhysicalWidth = 5100;
    caps.PhysicalHeight = 9900;
    TFakePrinter printer(caps);
    TFakeMetric metric;
    TPagePrinter wide(&printer, metric);
    wide.SetTableFormat("<0.1");
    wide.SetTableGrid(true);
    wide.SetColumns(1);
    wide.BeginDoc();
    wide.WriteTableLine("a");
    wide.EndDoc();
    const auto pens = ItemsOf(wide, TPageOp::Pen);
    ASSERT_GE(pens.size(), 2u);
    EXPECT_EQ(pens[0].A, 6);                                              // horizontal: 900 div 300 × 2
    EXPECT_EQ(pens[1].A, 4);                                              // vertical: 600 div 300 × 2
    EXPECT_EQ(DrawnTexts(wide), (std::vector<TDrawn>{{1, 12, 0, "a"}}));  // p = 600 div 300 × 6
}

// In file mode pixel gaps become blanks by whole division by the blank's 10 pixels. After "ab" 60
// - 6 - 20 = 34 pixels remain, 3 blanks, and 34 more before the right-aligned "cd" give 6
// together; the 6-pixel padding gives none. Both bands are written at the start of a page, the
// footer directly below the header and ahead of the rows.
TEST(TableRows, FileModeBytesAndBands) {
    vqtesting::TempFolder folder("vq-table");
    TTablePrinter t;
    TPagePrinter& p = t.P;
    p.SetPrintToFile(true);
    p.SetFileName(folder / "t.txt");
    p.SetHeader("Page {$PAGE}");
    p.SetHeaderFormat("<0.5");
    p.SetFooter("x|y");
    p.SetFooterFormat(">0.1|^0.1");
    p.SetTableFormat("<0.2|>0.2|^0.2");
    p.SetColumns(1);
    p.BeginDoc();
    p.WriteTableLine("ab|cd|ef");
    p.WriteTableLine("abcdefgh|a|b");
    // The page change writes a form feed on a line of its own, then both bands again with the new
    // page number.
    p.NewPage();
    p.WriteTableLine("|cd");
    p.EndDoc();
    EXPECT_EQ(vqtesting::ReadText(folder / "t.txt"),
              "Page 1        \n"  // 6 + 60 + 84 pixels
              " x y \n"
              "ab      cd  ef  \n"
              "abcdef    a  b  \n"
              "gh              \n"  // the second pass pads the empty cells
              "\f\n"
              "Page 2        \n"
              " x y \n"
              "        cd      \n");
}

// A face whose blank has no width.
class TNoBlankMetric : public TFakeMetric {
public:
    int CharWidth(const TPrintFont& font, int dpi, std::uint8_t byte) override {
        // Other characters keep their usual width, so the cell text still measures 20 pixels and
        // just the gaps are affected.
        return byte == ' ' ? 0 : TFakeMetric::CharWidth(font, dpi, byte);
    }
};

// Gaps are divided by the width of a blank, so a width of 0 has to be raised to 1. "ab" in 30
// pixels then gets 30 - 6 - 20 = 4 blanks before it and 6 after it.
TEST(TableRows, ABlankOfNoWidthCountsAsOnePixel) {
    vqtesting::TempFolder folder("vq-table");
    TNoBlankMetric metric;
    TFakePrinter printer;
    TPagePrinter p(&printer, metric);
    p.SetPrintToFile(true);
    p.SetFileName(folder / "z.txt");
    p.SetTableFormat(">0.1");
    p.SetColumns(1);
    p.BeginDoc();
    p.WriteTableLine("ab");
    p.SetAlignment(TAlignment::taRightJustify);
    // 239 characters take 2390 of the 2400 pixels, so right alignment leaves 10 pixels, here 10
    // blanks. The rule thus holds for plain lines as well as for table cells.
    p.WriteLine(std::string(239, 'c'));
    p.EndDoc();
    EXPECT_EQ(vqtesting::ReadText(folder / "z.txt"),
              "    ab      \n          " + std::string(239, 'c') + "\n");
}

// Bands go through the table row code with their own format and font and without the grid. The
// body's settings must be back when BeginDoc returns, which the three checks after it confirm.
TEST(TableBands, PrintedAsTableRowsWithTheirFontsAndRestored) {
    TTablePrinter t;
    TPagePrinter& p = t.P;
    p.SetHeader("{$PAGE}|H");
    p.SetHeaderFormat("<0.2|>0.2");
    p.SetFooter("F");
    p.SetFooterFormat("^1");
    p.SetAutoHeaderFont(false);
    p.SetHeaderFont({"Arial", 20, 1, 0, vqplatform::clBlack});
    p.SetTableFormat("<0.3");
    p.SetTableGrid(true);
    // The indent is 30 pixels, but the bands must ignore it: the page number still stands at x =
    // 6, the bare padding.
    p.Indent = 0.1;
    p.SetColumns(1);
    p.BeginDoc();
    EXPECT_EQ(p.TableFormat(), "<0.3");
    EXPECT_TRUE(p.TableGrid());
    EXPECT_EQ(p.Canvas().Font().Size, 10);
    p.NewPage();
    p.EndDoc();
    // Header band at the top (20/72 in), footer band at 11 - 0.5 - 10/72 in.
    const std::vector<TDrawn> expected = {
        {1, 6, 0, "1"}, {1, 104, 0, "H"}, {1, 145, 3108, "F"},
        {2, 6, 0, "2"}, {2, 104, 0, "H"}, {2, 145, 3108, "F"},
    };
    EXPECT_EQ(DrawnTexts(p), expected) << testing::Describe(DrawnTexts(p));
    EXPECT_TRUE(ItemsOf(p, TPageOp::Line).empty());
    const auto fonts = ItemsOf(p, TPageOp::Font);
    ASSERT_FALSE(fonts.empty());
    EXPECT_EQ(fonts.front().A, 20);
}

// A table for the print tests together with the attribute objects its cells point to. The table is
// handed plain pointers, so the objects are kept here while it is printed, and since each is
// allocated separately its address stays valid when the vector grows.
struct TTable {
    TStringsTable Table;
    std::vector<std::unique_ptr<TCellAttribute>> Attributes;
    // rows × cols cells of width w and height h holding text.
    TTable(int cols, int rows, int w, int h, const std::string& text) {
        Table.SetColCount(cols);
        Table.SetRowCount(rows);
        for (int c = 0; c < cols; ++c) Table.SetColWidth(c, w);
        for (int r = 0; r < rows; ++r) {
            Table.SetRowHeight(r, h);
            for (int c = 0; c < cols; ++c) Table.SetCell(c, r, text);
        }
    }
    void Attribute(int col, int row, int size, std::uint8_t borders) {
        Attributes.push_back(std::make_unique<TCellAttribute>("Arial", size, 1, 0, vqplatform::clWhite,
                                                              vqplatform::clBlack, borders));
        Table.SetCellObject(col, row, Attributes.back().get());
    }
};

// Alignment 1 puts the 90-pixel table at the right edge (2400 - 90 = 2310), 2 centres it (2310 / 2
// = 1155), and 0 starts at the current x, 30 after "abc". Two rows of 20 end at 40, and one more
// row height gives y = 60.
TEST(PrintTable, AlignmentAndPositionAfter) {
    struct Case {
        int Alignment;
        int Left;
    };
    for (const Case& c : {Case{1, 2310}, Case{2, 1155}, Case{0, 30}}) {
        TTablePrinter t;
        TPagePrinter& p = t.P;
        p.SetColumns(1);
        p.BeginDoc();
        p.Write("abc");
        TTable table(3, 2, 30, 20, "ab");
        p.PrintTable(table.Table, c.Alignment);
        EXPECT_EQ(p.X(), c.Left);
        EXPECT_EQ(p.Y(), 60);  // one row below the bottom
        p.EndDoc();
        const auto drawn = DrawnTexts(p);
        // "abc" and six cells make seven items, so index 1 is the first cell and index 6 the last.
        // Texts are centred: (30 - 20) / 2 = 5, and the third column adds 60.
        ASSERT_EQ(drawn.size(), 7u);
        EXPECT_EQ(drawn[1], (TDrawn{1, c.Left + 5, 0, "ab"}));
        EXPECT_EQ(drawn[6], (TDrawn{1, c.Left + 65, 20, "ab"}));
    }
}

// The two lines use 20 of the 50 pixels. A solid table of 40 would end at 60, so it moves whole
// and leaves y at 40 + 20 = 60. Otherwise the first row fits at 20 to 40 and the second goes to
// the top of the next column, leaving y at 20 + 20 = 40.
TEST(PrintTable, RowsAndTablesThatDoNotFit) {
    TFakeMetric metric;
    struct Case {
        const char* Name;
        bool Solid;
        int Y;
        std::vector<TDrawn> Expected;
    };
    const Case cases[] = {
        // Columns of 25 pixels and 50 high; two lines written first.
        {"solid: the whole table moves to the next column",
         true,
         60,
         {{1, 0, 0, "l"}, {1, 0, 10, "l"}, {1, 75, 0, "t"}, {1, 75, 20, "t"}}},
        {"not solid: only the row that does not fit moves",
         false,
         40,
         {{1, 0, 0, "l"}, {1, 0, 10, "l"}, {1, 0, 20, "t"}, {1, 75, 0, "t"}}},
    };
    for (const Case& c : cases) {
        TFakePrinter printer(testing::LineCaps(100));
        TPagePrinter p(&printer, metric);
        // At 100 dpi the gap is 50 pixels, so the second column starts at 25 + 50 = 75.
        p.ColumnGap = 0.5;
        p.SetMarginLeft(0);
        p.SetMarginRight(0);
        p.SetKeepTableSolid(c.Solid);
        p.SetColumns(2);
        p.BeginDoc();
        p.WriteLine("l");
        p.WriteLine("l");
        TTable table(1, 2, 10, 20, "t");
        p.PrintTable(table.Table, 0);
        EXPECT_EQ(p.Y(), c.Y) << c.Name;
        p.PrintTable(table.Table, 0);  // no room left in the second column: page 2
        EXPECT_EQ(p.PageCount(), 2) << c.Name;
        p.EndDoc();
        auto drawn = DrawnTexts(p);
        // Keeps the items of the first table and drops those of the second print. The minimum
        // prevents resize from padding a short list with blank entries.
        drawn.resize(std::min<std::size_t>(drawn.size(), 4));
        EXPECT_EQ(drawn, c.Expected) << c.Name << "\n" << testing::Describe(DrawnTexts(p));
    }
}

TEST(PrintTable, BordersAndCellTexts) {
    TTablePrinter t;
    TPagePrinter& p = t.P;
    p.SetColumns(1);
    p.BeginDoc();
    TTable table(5, 1, 40, 20, "");
    // The backslash is not drawn. It splits the cell into a text at 12 points and a suffix at 9,
    // which starts where the text ends: 15 + 10 = 25 and 45 + 10 = 55. A blank after the backslash
    // raises the suffix.
    table.Table.SetCell(0, 0, "Q\\x");
    table.Table.SetCell(1, 0, "Q\\ u2");
    table.Table.SetCell(2, 0, "ab\rcd");
    table.Table.SetCell(3, 0, "ab\r");
    // Borders come from the cell's attribute: the first cell gets all four, the second none, and
    // the last its right edge alone, at x = 5 × 40 = 200. The cells without an attribute draw no
    // line.
    table.Attribute(0, 0, 12, cbTop | cbLeft | cbRight | cbBottom);
    table.Attribute(1, 0, 12, 0);
    table.Attribute(4, 0, 12, cbRight);
    p.PrintTable(table.Table, 0);
    p.EndDoc();
    const std::vector<std::array<int, 4>> lines = {
        {0, 0, 40, 0}, {40, 0, 40, 20}, {0, 20, 40, 20}, {0, 0, 0, 20}, {200, 0, 200, 20}};
    EXPECT_EQ(Lines(p), lines);
    const std::vector<TDrawn> drawn = {
        {1, 15, 0, "Q"},  {1, 25, 0, "x"},  {1, 45, 0, "Q"},
        {1, 55, 0, "u2"}, {1, 90, 0, "ab"}, {1, 130, 0, "ab"},
    };
    EXPECT_EQ(DrawnTexts(p), drawn) << testing::Describe(DrawnTexts(p));
    // Clips: the cell; the rest of the cell; the raised suffix loses a quarter
    // of the height of "W" at 9 points; the upper half for a text with a part
    // after its carriage return, the whole cell without one.
    std::vector<std::array<int, 4>> clips;
    for (const TPageItem& it : ItemsOf(p, TPageOp::Clip)) clips.push_back({it.A, it.B, it.C, it.D});
    const std::vector<std::array<int, 4>> expectedClips = {
        {0, 0, 40, 20},  {25, 0, 40, 20},  {40, 0, 80, 20},
        {55, 0, 80, 18}, {80, 0, 120, 10}, {120, 0, 160, 20},
    };
    EXPECT_EQ(clips, expectedClips);
    std::vector<int> sizes;
    for (const TPageItem& it : ItemsOf(p, TPageOp::Font)) sizes.push_back(it.A);
    EXPECT_EQ(sizes, (std::vector<int>{12, 9, 12, 9, 12}));
}

TEST(PrinterDevice, ValuesByName) {
    TPrinterCaps caps{600, 300, 5100, 3300, 40, 20, 256};
    TFakePrinter printer(caps);
    struct Case {
        TDeviceCap Index;
        int Portrait, Landscape;
    };
    // Landscape swaps the horizontal and vertical value of each pair and leaves the colour count
    // alone. The two values of a pair are unequal, so a swap that is left out cannot pass
    // unnoticed.
    const Case cases[] = {
        {LOGPIXELSX, 600, 300},       {LOGPIXELSY, 300, 600},    {PHYSICALWIDTH, 5100, 3300},
        {PHYSICALHEIGHT, 3300, 5100}, {PHYSICALOFFSETX, 40, 20}, {PHYSICALOFFSETY, 20, 40},
        {NUMCOLORS, 256, 256},
    };
    for (const Case& c : cases) EXPECT_EQ(printer.GetDeviceCaps(c.Index), c.Portrait) << c.Index;
    printer.SetOrientation(TPrinterOrientation::poLandscape);
    for (const Case& c : cases) EXPECT_EQ(printer.GetDeviceCaps(c.Index), c.Landscape) << c.Index;
    TPageBorders borders(pbTop | pbRight);
    EXPECT_TRUE(borders.Contains(pbTop));
    EXPECT_FALSE(borders.Contains(pbLeft));
    EXPECT_TRUE(TPageBorders().Empty());
}

}  // namespace
}  // namespace vqprint
