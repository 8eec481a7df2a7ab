// The figurine map from "fonts.ini".
#include <gtest/gtest.h>

#include "platform/TFontMapper.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"

namespace vqplatform {
namespace {

TEST(TFontMapper, MapsSymbolsOfAnotherFont) {
    vqtesting::TempFolder folder("vq-fonts");
    const std::string ini = folder / "fonts.ini";
    ASSERT_TRUE(vqtesting::WriteText(ini,
                                     "[VQ Chess]\r\nKnight=164\r\nBishop=165\r\nKing=418\r\nNothing=abc\r\n"
                                     "[Arial]\r\nKnight=Nxyz\r\nKing=K\r\n"));
    TFontMapper m(ini);
    EXPECT_EQ(m.FontName, "VQ Chess");
    EXPECT_EQ(m.CharSet, 1);
    EXPECT_TRUE(m.SymbolChars.test(164));
    EXPECT_TRUE(m.SymbolChars.test(162));  // 418 mod 256
    EXPECT_FALSE(m.SymbolChars.test(0));   // "abc" reads 0, never a symbol
    EXPECT_EQ(m.MapChar(5), "");           // before any font
    EXPECT_EQ(m.MapChar('~'), "\x14");

    m.LoadFont("Arial");
    struct Case {
        int Code;
        std::string Text;
    };
    const Case cases[] = {{5, " "}, {'a', "a"}, {164, "Nxy"}, {162, "K"}, {165, "\xA5"}, {'~', "\x14"}};
    for (const Case& c : cases) EXPECT_EQ(m.MapChar(static_cast<char>(c.Code)), c.Text) << c.Code;
    EXPECT_EQ(m.FontName, "Arial");

    m.LoadFont("Times New Roman");  // no section: default map, symbols kept
    EXPECT_EQ(m.MapChar(static_cast<char>(164)), "\xA4");
    EXPECT_TRUE(m.SymbolChars.test(165));

    // The figurine font itself: the default map, the symbols read again
    // (codes are their low 8 bits).
    ASSERT_TRUE(vqtesting::WriteText(ini, "[VQ Chess]\r\nRook=-92\r\n"));
    m.LoadFont("VQ Chess");
    EXPECT_EQ(m.FontName, "VQ Chess");
    EXPECT_TRUE(m.SymbolChars.test(164));
    EXPECT_EQ(m.MapChar(static_cast<char>(164)), "\xA4");
    EXPECT_EQ(m.MapChar(5), " ");

    TFontMapper none(folder / "missing.ini");
    none.LoadFont("VQ Chess");
    EXPECT_FALSE(none.SymbolChars.any());
    EXPECT_EQ(none.MapChar(static_cast<char>(162)), "\xA2");
}

}  // namespace
}  // namespace vqplatform
