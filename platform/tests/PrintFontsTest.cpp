// The print fonts: the pinned files register, the codecs of the faces, and
// widths and heights at printer resolution.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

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

}  // namespace
}  // namespace vqplatform
