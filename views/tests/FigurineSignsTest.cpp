// The figurine codec on the pinned fonts: every sign's face holds its
// characters, and a styled text draws as runs of one face on one baseline.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QRawFont>

#include "platform/FigurineCodec.h"
#include "platform/TCanvas.h"
#include "views/StyledTextRenderer.h"
#include "views/tests/PinnedFonts.h"

namespace vqviews {
namespace {

using vqplatform::TFigurineFace;

// Checks the signs behind character codes 128 to 255 on a fixed set of fonts, and how a text
// mixing them with plain letters is drawn. The canvas keeps each TextOut call with its own copy of
// bytes and font, since the font changes between runs, and draws nothing. The fixture builds the
// shared style metrics, and the drawing test works out the expected places from the same metrics,
// so it tests the arithmetic and not the fonts' own sizes.
class TRunCanvas : public vqplatform::TRecordingCanvas {
public:
    struct TRun {
        int X, Y;
        std::string Bytes;
        vqplatform::TFont Font;
    };
    std::vector<TRun> Runs;
    void TextOut(int x, int y, std::string_view text) override {
        Runs.push_back({x, y, std::string(text), Font});
    }
};

class FigurineSignsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fonts come first because the metrics measure them, and the styles are reset before that
        // so the metrics match the default ones.
        testfonts::LoadPinnedFonts();
        vqchess::ResetTextStyles();
        BuildStyleMetrics();
    }
    void TearDown() override {
        FreeStyleMetrics();
        vqchess::ResetTextStyles();
    }
};

TEST_F(FigurineSignsTest, EachFaceHoldsEachCharacter) {
    int signs = 0;
    for (int code = 128; code < 256; ++code) {
        TFigurineFace face = TFigurineFace::Plain;
        const QString text = vqplatform::FigurineSign(static_cast<std::uint8_t>(code), &face);
        // A code without a sign yields no text and is skipped; the total of 40 below catches signs
        // lost that way.
        if (text.isEmpty()) continue;
        ++signs;
        for (bool bold : {false, true}) {
            vqplatform::TFont base;
            base.Name = "VQ Chess";
            base.Size = 10;
            base.Bold = bold;
            const QFont font = face == TFigurineFace::Plain ? QFont("Liberation Sans")
                                                            : vqplatform::FigurineRunQFont(base, face);
            // A raw font is one physical face with no fallback, so a character borrowed from
            // another font does not count.
            const QRawFont raw = QRawFont::fromFont(font);
            ASSERT_TRUE(raw.isValid()) << code;
            for (QChar c : text)
                EXPECT_TRUE(raw.supportsCharacter(c))
                    << "code " << code << " U+" << std::hex << static_cast<int>(c.unicode()) << " in "
                    << raw.familyName().toStdString();
        }
    }
    EXPECT_EQ(signs, 40);
    // Three codes become five characters, so a code may stand for more than one, while the plain x
    // passes through.
    EXPECT_EQ(vqplatform::FigurineText("\xB2\x9D\xA9x").toStdString(), "⩲+−=∞x");
}

TEST_F(FigurineSignsTest, RunsShareTheBaseline) {
    TRunCanvas canvas;
    const std::string text = vqchess::MakeStyledText(1, 1, "1.e4\xB2\x8B");
    DrawStyledText(10, 0, text, false, {0, 20, 300, 40}, 0xFFFFFF, 0, canvas);
    ASSERT_EQ(canvas.Runs.size(), 3u);
    const auto& r = canvas.Runs;
    EXPECT_EQ(r[0].Bytes, "1.e4");
    EXPECT_EQ(vqplatform::ToQFont(r[0].Font).family().toStdString(), "Liberation Sans");
    EXPECT_TRUE(r[0].Font.Bold);
    EXPECT_EQ(r[1].Bytes, "\xB2");
    EXPECT_EQ(vqplatform::ToQFont(r[1].Font).family().toStdString(), "STIXGeneral");
    EXPECT_FALSE(r[1].Font.Bold);
    const int pixels = vqplatform::FontPixelSize(r[0].Font);
    // The STIX run is drawn a quarter larger in whole pixels: 13 would give 65 / 4 = 16.
    EXPECT_EQ(vqplatform::FontPixelSize(r[1].Font), pixels * 5 / 4);
    EXPECT_EQ(r[2].Bytes, "\x8B");
    EXPECT_EQ(vqplatform::ToQFont(r[2].Font).family().toStdString(), "DejaVu Sans");
    EXPECT_TRUE(r[2].Font.Bold);
    // Each run from the last one's end, all on one baseline.
    const TFontStyleMetrics& m = StyleMetrics(1);
    EXPECT_EQ(r[0].X, 10);
    EXPECT_EQ(r[1].X, r[0].X + m.RunMetrics(TFigurineFace::Plain).horizontalAdvance("1.e4"));
    EXPECT_EQ(r[2].X, r[1].X + m.RunMetrics(TFigurineFace::Stix).horizontalAdvance(QString::fromUtf8("⩲")));
    // A run's Y is its top, the baseline less that face's own ascent, so runs of different heights
    // start at different Y but sit level; 20 is the rectangle's top.
    const int baseline = 20 + m.Ascent;
    EXPECT_EQ(r[0].Y + m.RunMetrics(TFigurineFace::Plain).ascent(), baseline);
    EXPECT_EQ(r[1].Y + m.RunMetrics(TFigurineFace::Stix).ascent(), baseline);
    EXPECT_EQ(r[2].Y + m.RunMetrics(TFigurineFace::DejaVu).ascent(), baseline);
    // The measured width is the runs' widths.
    EXPECT_EQ(m.Width("1.e4\xB2\x8B"),
              r[2].X - 10 + m.RunMetrics(TFigurineFace::DejaVu).horizontalAdvance(QString::fromUtf8("⚑")));
}

}  // namespace
}  // namespace vqviews
