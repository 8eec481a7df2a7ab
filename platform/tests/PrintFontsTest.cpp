// The print fonts: the pinned files register, the codecs of the faces, and
// widths and heights at printer resolution.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/FigurineCodec.h"
#include "platform/TPrintFonts.h"

namespace vqplatform {
namespace {

TEST(PrintFonts, PinnedFilesRegisterAndFacesMapByCodec) {
    EXPECT_TRUE(RegisterPrintFonts().empty()) << RegisterPrintFonts().front();
    struct Case {
        const char* Face;
        int Byte;
        char16_t Char;
        const char* Family;
    };
    const Case cases[] = {
        {"VQ Chess", 162, 0x2654, "DejaVu Sans"},
        {"VQ Chess", 164, 0x2658, "DejaVu Sans"},
        {"VQ Chess", 167, 0x2659, "DejaVu Sans"},
        {"VQ Chess", 139, 0x2691, "DejaVu Sans"},
        {"VQ Chess", 181, 0x2213, "DejaVu Sans"},
        {"VQ Chess", 178, 0x2A72, "STIXGeneral"},
        {"VQ Chess", 150, '!', "Liberation Sans"},
        {"VQ Chess", 'e', 'e', "Liberation Sans"},
        {"VQ Chess", 168, 0x0401, "Liberation Sans"},
        {"Courier New", 164, 0x00A4, "Liberation Mono"},
        {"Times New Roman", 0xC0, 0x0410, "Liberation Serif"},
        {"Arial", 0xFF, 0x044F, "Liberation Sans"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintCharOf(c.Face, static_cast<std::uint8_t>(c.Byte)), c.Char) << c.Face << " " << c.Byte;
        EXPECT_EQ(PrintFamilyOf(c.Face, static_cast<std::uint8_t>(c.Byte)), c.Family)
            << c.Face << " " << c.Byte;
    }
}

// Every sign of the figurine face is drawn with a width, and a sign of two
// characters with both (which font holds each sign: the table above; that
// the PDF holds the sign's text: print/tests/PrintedGamesTest.cpp).
TEST(PrintFonts, FigurineSignsAreDrawnWhole) {
    TPrintFontCache cache;
    const TPrintFont chess{"VQ Chess", 12, 2, 0, clBlack};
    const auto inkColumns = [&](std::uint8_t byte) {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            cache.Draw(painter, 10, 10, chess, 300, std::string(1, static_cast<char>(byte)));
        }
        int columns = 0;
        for (int x = 0; x < image.width(); ++x) {
            bool ink = false;
            for (int y = 0; y < image.height() && !ink; ++y) ink = qGray(image.pixel(x, y)) < 128;
            columns += ink;
        }
        return columns;
    };
    int signs = 0;
    for (int b = 128; b < 256; ++b) {
        TFigurineFace face;
        const QString sign = FigurineSign(static_cast<std::uint8_t>(b), &face);
        if (sign.isEmpty()) continue;
        ++signs;
        EXPECT_GT(inkColumns(static_cast<std::uint8_t>(b)), 0) << b;
        EXPECT_GT(cache.CharWidth(chess, 300, static_cast<std::uint8_t>(b)), 0) << b;
    }
    EXPECT_EQ(signs, 40);
    // A sign of two characters is as wide as both: "+−" against "+".
    EXPECT_GT(cache.CharWidth(chess, 300, 157), cache.CharWidth(chess, 300, '+') * 3 / 2);
}

TEST(PrintFonts, WidthsAreRoundedAdvancesAndDrawnEqualsMeasured) {
    TPrintFontCache cache;
    const TPrintFont courier;  // Courier New 10
    EXPECT_EQ(PrintFontPixelHeight(courier, 300), 42);
    EXPECT_EQ(cache.CharWidth(courier, 300, 'x'), 25);
    EXPECT_EQ(cache.TextWidth(courier, 300, "abcd"), 100);
    const TPrintFont chess{"VQ Chess", 12, 2, 0, clBlack};
    EXPECT_GT(cache.CharWidth(chess, 300, 164), 0);
    EXPECT_EQ(cache.CharWidth(chess, 300, 13), 0);

    // One run of "MMMM|" is the same picture as "MMMM" and "|" drawn
    // where the measured width puts the bar.
    const TPrintFont serif{"Times New Roman", 12, 1, 0, clBlack};
    const int w = cache.TextWidth(serif, 300, "MMMM");
    QImage whole(400, 80, QImage::Format_RGB32), parts(400, 80, QImage::Format_RGB32);
    whole.fill(Qt::white);
    parts.fill(Qt::white);
    {
        QPainter painter(&whole);
        cache.Draw(painter, 10, 10, serif, 300, "MMMM|");
    }
    {
        QPainter painter(&parts);
        cache.Draw(painter, 10, 10, serif, 300, "MMMM");
        cache.Draw(painter, 10 + w, 10, serif, 300, "|");
    }
    EXPECT_EQ(whole, parts);
    int ink = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 10 + w; x < 400; ++x) ink += qGray(whole.pixel(x, y)) < 128;
    EXPECT_GT(ink, 0);
}

TEST(PrintFonts, DiagramFaceSquaresAndPieces) {
    struct Case {
        int Byte;
        char16_t Piece;
        bool Dark;
    };
    const Case cases[] = {
        {'?', 0, false},       {'@', 0, true},       {0x21, 0x2659, false}, {0x22, 0x2659, true},
        {0x23, 0x265F, false}, {0x24, 0x265F, true}, {0x25, 0x2658, false}, {0x2A, 0x2657, true},
        {0x2F, 0x265C, false}, {0x32, 0x2655, true}, {0x36, 0x2654, true},  {0x37, 0x265A, false},
        {0x38, 0x265A, true},  {0x20, 0, false},     {0x39, 0, false},      {'A', 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DiagramPieceOf(static_cast<std::uint8_t>(c.Byte)), c.Piece) << c.Byte;
        EXPECT_EQ(DiagramDarkSquare(static_cast<std::uint8_t>(c.Byte)), c.Dark) << c.Byte;
    }
    // Every byte is a square cell of the pixel height.
    TPrintFontCache cache;
    const TPrintFont diagram{"KVDiagram", 24, 2, 0, clBlack};
    EXPECT_EQ(PrintFontPixelHeight(diagram, 300), 100);
    for (int b : {0, int{'?'}, int{'@'}, 0x21, 0x38, 0xFF})
        EXPECT_EQ(cache.CharWidth(diagram, 300, static_cast<std::uint8_t>(b)), 100);
    EXPECT_EQ(cache.TextWidth(diagram, 300, "?@\x21"), 300);

    // "@" fills its square grey but for the top and left pixel lines; "?"
    // leaves it white; a piece leaves ink inside its square only.
    QImage image(400, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        cache.Draw(painter, 0, 0, diagram, 300, "@?\x24x");
    }
    EXPECT_EQ(image.pixel(50, 50), kDiagramDarkSquare | 0xFF000000u);
    EXPECT_EQ(image.pixel(0, 50), 0xFFFFFFFFu);
    EXPECT_EQ(image.pixel(150, 50), 0xFFFFFFFFu);
    EXPECT_EQ(image.pixel(202, 2), kDiagramDarkSquare | 0xFF000000u);
    int ink = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 200; x < 300; ++x) ink += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(ink, 500);
    for (int y = 0; y < 100; ++y)
        for (int x = 300; x < 400; ++x) EXPECT_EQ(image.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
}

}  // namespace
}  // namespace vqplatform
