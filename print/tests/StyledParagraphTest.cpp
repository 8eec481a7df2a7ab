// Styled paragraphs with a fixed-width metric on a 100-pixel line: when a
// line is output, how it is justified, flushed and broken at carriage
// returns, and which fonts its characters keep.
#include <gtest/gtest.h>

#include <functional>

#include "FakeMetric.h"
#include "print/TPagePrinter.h"

namespace vqprint {
namespace {

using testing::DrawnTexts;
using testing::TDrawn;

// Texts drawn on the page being recorded.
int DrawnSoFar(TPagePrinter& p) {
    int n = 0;
    // The comparison adds 1 for a text and 0 for other items. The cases call this between BeginDoc
    // and EndDoc, while a page is being recorded.
    for (const TPageItem& it : p.Store()->Recording()->Items) n += it.Op == TPageOp::Text;
    return n;
}

// Run gets a document already begun and may check intermediate state itself; Expected lists page,
// x, y and text of everything drawn once the document has ended.
struct ParagraphCase {
    const char* Name;
    std::function<void(TPagePrinter&)> Run;
    std::vector<TDrawn> Expected;
};

TEST(StyledParagraphs, LinesJustificationAndFlush) {
    // Most characters are 10 pixels wide, but the positions in the slack case give "i" only 4.
    // There "aa bb c iii" takes 20 + 30 + 20 + 22 = 92 pixels, and the 8 left over are shared out
    // from the left as 3, 3 and 2. Text still buffered at EndDoc is not drawn, so a case that
    // expects its last words must flush them.
    const ParagraphCase cases[] = {
        {"no break opportunity waits however wide",
         [](TPagePrinter& p) {
             p.AddStyledText(std::string(30, 'a'));
             EXPECT_EQ(DrawnSoFar(p), 0);
             p.AddStyledText(std::string(30, 'b'));
             EXPECT_EQ(DrawnSoFar(p), 0);
         },
         {}},
        {"a word wider than the line breaks after the overflowing character",
         [](TPagePrinter& p) {
             // The eleventh character is the first to pass 100 pixels and still stays on the line,
             // which leaves "l" for the next one.
             p.AddStyledText("abcdefghijkl ");
             p.FlushParagraph();
         },
         {{1, 0, 0, "abcdefghijk"}, {1, 0, 10, "l"}}},
        {"a line filled exactly but for a last blank waits",
         [](TPagePrinter& p) {
             // Ten characters fill the 100 pixels and the trailing blank alone does not force the
             // line out; the next character does. With no slack the line is drawn as one text.
             p.AddStyledText("aaaa bbbbb ");
             EXPECT_EQ(DrawnSoFar(p), 0);
             p.AddStyledText("c");
         },
         {{1, 0, 0, "aaaa bbbbb"}}},
        {"slack 8 over 3 blanks gives 3, 3 and 2",
         [](TPagePrinter& p) { p.AddStyledText("aa bb c iii dddd "); },
         {{1, 0, 0, "aa"}, {1, 23, 0, " bb"}, {1, 56, 0, " c"}, {1, 78, 0, " iii"}}},
        {"flushing an empty buffer ends at the right edge",
         [](TPagePrinter& p) {
             p.FlushParagraph();
             EXPECT_EQ(p.X(), 100);
             EXPECT_EQ(p.Y(), 0);
         },
         {}},
        {"a flushed last line is not justified and keeps the position",
         [](TPagePrinter& p) {
             p.AddStyledText("aa bb");
             p.FlushParagraph();
             EXPECT_EQ(p.X(), 100);
             // Flushing leaves y unchanged, so this call is what puts "cc" on the line at y 10.
             p.NewLineKeepFont();
             p.AddStyledText("cc");
             p.FlushParagraph();
         },
         {{1, 0, 0, "aa bb"}, {1, 0, 10, "cc"}}},
        {"a carriage return breaks unseen",
         [](TPagePrinter& p) {
             p.AddStyledText("aaaaa\rbbbbbbb ");
             p.FlushParagraph();
         },
         {{1, 0, 0, "aaaaa"}, {1, 0, 10, "bbbbbbb"}}},
        {"a flushed word wider than the room is broken into lines",
         [](TPagePrinter& p) {
             // The 25 characters do not join "xx" on its line but start a new one, and split into
             // 11 + 11 + 3.
             p.AddStyledText("xx ");
             p.AddStyledText(std::string(25, 'a'));
             p.FlushParagraph();
             EXPECT_EQ(p.X(), 100);
         },
         {{1, 0, 0, "xx"}, {1, 0, 10, "aaaaaaaaaaa"}, {1, 0, 20, "aaaaaaaaaaa"}, {1, 0, 30, "aaa"}}},
    };
    testing::TFakeMetric metric;
    for (const ParagraphCase& c : cases) {
        // A new printer and document for each case make its positions start at the top left of
        // page 1.
        TFakePrinter printer(testing::LineCaps());
        TPagePrinter p(&printer, metric);
        p.SetColumns(1);
        p.BeginDoc();
        c.Run(p);
        p.EndDoc();
        EXPECT_EQ(DrawnTexts(p), c.Expected) << c.Name << "\n" << testing::Describe(DrawnTexts(p));
    }
}

// The font each drawn text was recorded in.
std::vector<std::pair<TPrintFont, std::string>> FontsOfTexts(TPagePrinter& p) {
    std::vector<std::pair<TPrintFont, std::string>> out;
    for (int n = 1; n <= p.PageCount(); ++n) {
        // The font is reset for each page, so a page that did not record its own font before its
        // first text would show up here with the default one.
        TPrintFont f;
        for (const TPageItem& it : p.GetPage(n).Items) {
            if (it.Op == TPageOp::Font) f = {it.Text, it.A, it.CharSet, it.Style, it.Color};
            if (it.Op == TPageOp::Text) out.emplace_back(f, it.Text);
        }
    }
    return out;
}

TEST(StyledParagraphs, FigurinesTakeTheBaseFontAndFontsSurvivePageBreaks) {
    testing::TFakeMetric metric;
    TFakePrinter printer(testing::LineCaps(100));  // 4 lines a page
    TPagePrinter p(&printer, metric);
    // The path names no existing file, so the fonts expected below do not depend on settings from
    // such a file.
    p.SetFontsIni("/nonexistent/fonts.ini");
    p.SetColumns(1);
    p.BeginDoc();
    TPrintFont chess{"VQ Chess", 9, 2, 0, vqplatform::clBlack};
    p.Canvas().SetFont(chess);
    // Called while the chess font is current, which makes it the base font for figurines before
    // the text font replaces it.
    p.UpdateFontMapper();
    TPrintFont text{"Times New Roman", 10, 204, vqplatform::fsBold, vqplatform::clRed};
    p.Canvas().SetFont(text);
    // The literal is split because a hex escape takes every hex digit that follows, and "f3" would
    // otherwise become part of it.
    p.AddStyledText(
        "2.\xA4"
        "f3");
    p.FlushParagraph();
    p.NewLineKeepFont();
    p.WriteLine("x");
    p.WriteLine("y");
    p.AddStyledText("aaaa bbbb cccc dddd");
    p.FlushParagraph();
    p.EndDoc();
    const auto fonts = FontsOfTexts(p);
    // Stops the test on a wrong count, since the loop below indexes the eight expected entries by
    // the number of texts found.
    ASSERT_EQ(fonts.size(), 8u);
    // A figurine takes name and character set from the base font, but size, style and colour from
    // the surrounding text: 10, not the base font's 9.
    const TPrintFont figurine{"VQ Chess", 10, 2, vqplatform::fsBold, vqplatform::clRed};
    const std::pair<TPrintFont, std::string> expected[] = {
        {text, "2."}, {figurine, "\xA4"}, {text, "f3"},    {text, "x"},
        {text, "y"},  {text, "aaaa"},     {text, " bbbb"}, {text, "cccc dddd"},
    };
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        EXPECT_EQ(fonts[i].first, expected[i].first) << i << " " << fonts[i].first.Name;
        EXPECT_EQ(fonts[i].second, expected[i].second) << i;
    }
    // The paragraph's second line starts page 2 in the paragraph's font.
    const std::vector<TDrawn> drawn = DrawnTexts(p);
    // "aaaa bbbb" is 90 pixels wide on the fourth and last line of page 1, so its single blank
    // takes all 10 pixels of slack and " bbbb" starts at 50. The rest is flushed unjustified, as
    // one text.
    EXPECT_EQ(drawn[7], (TDrawn{2, 0, 0, "cccc dddd"}));
    EXPECT_EQ(drawn[6], (TDrawn{1, 50, 30, " bbbb"}));
}

}  // namespace
}  // namespace vqprint
