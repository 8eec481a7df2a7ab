// The paper-size table: the named codes and their page-size text, the
// reserved and Japanese-envelope codes, and every other code against Qt's
// page sizes for the same Windows id.
#include <gtest/gtest.h>

#include <QPageSize>
#include <QSizeF>
#include <algorithm>
#include <cmath>
#include <set>

#include "print/PaperSizes.h"

namespace vqprint {
namespace {

TEST(PaperSizesTest, CodesInOrderOneTo118) {
    for (int i = 0; i < kPaperSizeCount; ++i) EXPECT_EQ(PaperSizes[static_cast<std::size_t>(i)].Code, i + 1);
    EXPECT_EQ(FindPaperSize(0), nullptr);
    EXPECT_EQ(FindPaperSize(119), nullptr);
    EXPECT_EQ(FindPaperSize(-1), nullptr);
}

TEST(PaperSizesTest, NamedCodesAndTheirText) {
    struct Case {
        int code;
        const char* name;
        bool inches;
        double w, h;
        const char* text;
    };
    const Case cases[] = {
        {1, "Letter", true, 8.5, 11, "Letter 8.5\" x 11\""},
        {5, "Legal", true, 8.5, 14, "Legal 8.5\" x 14\""},
        {8, "A3 sheet", false, 297, 420, "A3 sheet 297mm x 420mm"},
        {9, "A4 Sheet", false, 210, 297, "A4 Sheet 210mm x 297mm"},
        {11, "A5 sheet", false, 148, 210, "A5 sheet 148mm x 210mm"},
        {66, "A2", false, 420, 594, "A2 420mm x 594mm"},
        {77, "A4 Rotated", false, 297, 210, "A4 Rotated 297mm x 210mm"},
        {48, "RESERVED--DO NOT USE", false, 210, 297, "RESERVED--DO NOT USE 210mm x 297mm"},
        {49, "RESERVED--DO NOT USE", false, 210, 297, "RESERVED--DO NOT USE 210mm x 297mm"},
    };
    for (const Case& c : cases) {
        const TPaperSize* p = FindPaperSize(c.code);
        ASSERT_NE(p, nullptr) << c.code;
        EXPECT_STREQ(p->Name, c.name) << c.code;
        EXPECT_EQ(p->Inches != 0, c.inches) << c.code;
        EXPECT_DOUBLE_EQ(p->Width, c.w) << c.code;
        EXPECT_DOUBLE_EQ(p->Height, c.h) << c.code;
        EXPECT_EQ(PaperSizeText(c.code, 1, 2), c.text) << c.code;
    }
    // No code or one outside the table: the device's millimetres.
    EXPECT_EQ(PaperSizeText(0, 216, 279), "216mm x 279mm");
    EXPECT_EQ(PaperSizeText(500, 100, 150), "100mm x 150mm");
}

TEST(PaperSizesTest, JapaneseEnvelopesCarryOneSize) {
    for (int code : {71, 72, 73, 74, 91}) {
        EXPECT_EQ(FindPaperSize(code)->Width, 200) << code;
        EXPECT_EQ(FindPaperSize(code)->Height, 148) << code;
    }
    for (int code : {84, 85, 86, 87, 92}) {
        EXPECT_EQ(FindPaperSize(code)->Width, 148) << code;
        EXPECT_EQ(FindPaperSize(code)->Height, 200) << code;
    }
}

// Qt knows the Windows ids; its sizes are portrait, so the sides are
// compared without their order. Where Qt maps a code to another sheet the
// table keeps the device settings' size: 15 Quarto 215 x 275 mm (Qt 8.5 x
// 10.83 in), 24-26 the C, D and E sheets (Qt: the architectural C, D, E),
// 52 Tabloid Extra 11.69 x 18 in (Qt 12 x 18 in).
TEST(PaperSizesTest, OtherCodesMatchQtPageSizes) {
    const std::set<int> own = {48, 49, 71, 72, 73, 74, 84, 85, 86, 87, 91, 92};
    const std::set<int> differ = {15, 24, 25, 26, 52};
    int compared = 0;
    for (const TPaperSize& p : PaperSizes) {
        if (own.count(p.Code) || differ.count(p.Code)) continue;
        const QPageSize::PageSizeId id = QPageSize::id(p.Code);
        if (id == QPageSize::Custom) continue;
        const QSizeF mm = QPageSize(id).size(QPageSize::Millimeter);
        const double k = p.Inches ? 25.4 : 1.0;
        const double a = std::min(p.Width, p.Height) * k, b = std::max(p.Width, p.Height) * k;
        EXPECT_NEAR(a, std::min(mm.width(), mm.height()), 0.5) << p.Code << " " << p.Name;
        EXPECT_NEAR(b, std::max(mm.width(), mm.height()), 0.5) << p.Code << " " << p.Name;
        ++compared;
    }
    EXPECT_GE(compared, 90);
}

}  // namespace
}  // namespace vqprint
