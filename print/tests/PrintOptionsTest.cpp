// The print options: defaults, the body font with and without a predefined
// style, the six styles, and Assign copying fonts by value.
#include <gtest/gtest.h>

#include "print/TNewPrintOptions.h"

namespace vqprint {
namespace {

// Each option is turned into text, so that one table and one loop serve strings, numbers, flags
// and fonts, and a failure names its row.
TEST(PrintOptions, Defaults) {
    const TNewPrintOptions o;
    struct Row {
        const char* name;
        std::string actual, expected;
    };
    // std::to_string would print a flag as 1 or 0; words keep the joined rows readable.
    auto text = [](bool b) { return std::string(b ? "true" : "false"); };
    // Options that belong together share a row and are joined in the order written: HeaderGap
    // false and FooterGap true read "falsetrue". A heading font reads as name, size and style
    // number, as in "Arial 10 1". A new option goes into both the actual and the expected text, in
    // the same place.
    const Row rows[] = {
        {"PrinterName", o.PrinterName, ""},
        {"UsePredefinedStyle", text(o.UsePredefinedStyle), "true"},
        {"PredefinedStyle", std::to_string(o.PredefinedStyle), "0"},
        {"HeadingPattern1", o.HeadingPattern1, "~1~!~!~I"},
        {"HeadingPattern2", o.HeadingPattern2, "~!~P"},
        {"HeadingPattern3 length", std::to_string(o.HeadingPattern3.size()), "20"},
        {"HeadingPattern3 quotes", text(o.HeadingPattern3.find('"') != std::string::npos), "true"},
        {"HeadingFont1",
         o.HeadingFont1.Name + " " + std::to_string(o.HeadingFont1.Size) + " " +
             std::to_string(o.HeadingFont1.Style),
         "Arial 10 1"},
        {"HeadingFont2",
         o.HeadingFont2.Name + " " + std::to_string(o.HeadingFont2.Size) + " " +
             std::to_string(o.HeadingFont2.Style),
         "Arial 12 1"},
        {"HeadingFont3",
         o.HeadingFont3.Name + " " + std::to_string(o.HeadingFont3.Size) + " " +
             std::to_string(o.HeadingFont3.Style),
         "Arial 9 0"},
        {"HeaderFont", o.HeaderFont.Name + " " + std::to_string(o.HeaderFont.Size), "Times New Roman 8"},
        {"FooterFont", o.FooterFont.Name + " " + std::to_string(o.FooterFont.Size), "Times New Roman 8"},
        {"HeaderPattern", o.HeaderPattern, ""},
        {"FooterPattern", o.FooterPattern, "~!~1"},
        {"HeaderGap FooterGap", text(o.HeaderGap) + text(o.FooterGap), "falsetrue"},
        {"WholeGame", text(o.WholeGame), "false"},
        {"StartMove", std::to_string(o.StartMove), "1"},
        {"StartWithWhite", text(o.StartWithWhite), "true"},
        {"MaxMoves", std::to_string(o.MaxMoves), "1000"},
        {"variations", text(o.ShowVariations) + text(o.VariationsOnNewLine) + text(o.VariationsInBrackets),
         "truetruetrue"},
        {"diagrams",
         text(o.ShowDiagrams) + text(o.DiagramAtStart) + text(o.DiagramAtFoundPosition) +
             text(o.BoardCoordinates),
         "truefalsefalsefalse"},
        {"comments", text(o.ShowComments) + text(o.CommentsOnNewLine), "truefalse"},
        {"margins R L T B",
         std::to_string(o.MarginRight) + " " + std::to_string(o.MarginLeft) + " " +
             std::to_string(o.MarginTop) + " " + std::to_string(o.MarginBottom),
         "20 20 25 25"},
        {"columns", std::to_string(o.Columns) + " " + std::to_string(o.ColumnGap) + " " + text(o.ColumnLines),
         "2 12 false"},
        {"preview",
         std::to_string(o.PreviewLeft + o.PreviewTop + o.PreviewWidth + o.PreviewHeight + o.PreviewZoom),
         "0"},
        {"carried", std::to_string(o.Reserved1) + o.ReservedText1 + o.VariationMarker + o.ReservedFolder,
         "2Undefined [~S].\\"},
    };
    // EXPECT goes on after a mismatch, so one run reports every default that has changed.
    for (const Row& r : rows) EXPECT_EQ(r.actual, r.expected) << r.name;
}

TEST(PrintOptions, BodyFontAndPredefinedStyles) {
    TNewPrintOptions o;
    // A fresh object uses predefined style 0, so these values come from the first style, "Book 1",
    // and not from the object's own fonts.
    EXPECT_EQ(o.BodyFontName(), "Times New Roman");
    EXPECT_EQ(o.BodyFontSize(), 10);
    EXPECT_EQ(o.BodyFontStyle(), vqplatform::fsBold);
    // With the styles off the name turns to Arial while size 10 and bold stay the same, so the
    // name alone shows that the switch took effect.
    o.UsePredefinedStyle = false;
    EXPECT_EQ(o.BodyFontName(), "Arial");
    EXPECT_EQ(o.BodyFontSize(), 10);
    EXPECT_EQ(o.BodyFontStyle(), vqplatform::fsBold);

    struct Row {
        // The number serves both as PredefinedStyle and as the index into PredefinedHeaders. The
        // order of that table is therefore fixed: moving an entry would give a chosen number
        // another style.
        int index;
        const char* name;
        const char* font;
        int size;
    } const rows[] = {
        {0, "Book 1", "Times New Roman", 10},      {1, "Book 2", "Times New Roman", 10},
        {2, "Simple Book", "Times New Roman", 10}, {3, "Magazine 1", "Times New Roman", 9},
        {4, "Magazine 2", "Times New Roman", 8},   {5, "Chess Informant", "Arial Black", 12},
    };
    // Switched on again before the loop; otherwise PredefinedStyle would be ignored and the rows
    // would get Arial 10.
    o.UsePredefinedStyle = true;
    for (const Row& r : rows) {
        o.PredefinedStyle = r.index;
        // Compares the characters, as EXPECT_EQ on two C strings would compare their addresses.
        // The name is also what tells styles 0, 1 and 2 apart, since all three give Times New
        // Roman 10 bold.
        EXPECT_STREQ(PredefinedHeaders[r.index].Name, r.name);
        EXPECT_EQ(o.BodyFontName(), r.font) << r.name;
        EXPECT_EQ(o.BodyFontSize(), r.size) << r.name;
        EXPECT_EQ(o.BodyFontStyle(), vqplatform::fsBold) << r.name;
    }
}

TEST(PrintOptions, AssignCopiesFontsByValue) {
    TNewPrintOptions source;
    // 33 and 75 differ from the defaults 20 and 0, so finding them in the target proves that
    // Assign copied them.
    source.MarginLeft = 33;
    source.PreviewZoom = 75;
    TNewPrintOptions target;
    target.Assign(source);
    EXPECT_EQ(target.MarginLeft, 33);
    EXPECT_EQ(target.PreviewZoom, 75);
    // The target is changed after the copy and the source is examined afterwards. If the two
    // shared a font, "Courier New" and 20 would turn up in the source as well.
    target.HeadingFont1.Name = "Courier New";
    target.HeadingFont1.Size = 20;
    target.FooterFont.Style = vqplatform::fsItalic;
    EXPECT_EQ(source.HeadingFont1.Name, "Arial");
    EXPECT_EQ(source.HeadingFont1.Size, 10);
    // The source's footer style was never set here, so 0 is its default, and the italic given to
    // the target must not reach it.
    EXPECT_EQ(source.FooterFont.Style, 0);
}

}  // namespace
}  // namespace vqprint
