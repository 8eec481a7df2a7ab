// The figurine font's codec table and its runs.
#include "platform/FigurineCodec.h"

#include "platform/AnsiText.h"

namespace vqplatform {
namespace {

// Turns figurine-font bytes into Unicode text tagged with the face that draws each part.
// FigurineSign searches the sign table; FigurineRuns falls back to FromAnsi for codes not found
// there and merges neighbours of equal face; FigurineText joins the runs for callers that need no
// faces. FigurineRunFont and FigurineRunQFont then derive the font for a run's face.
struct TSign {
    std::uint8_t Code;
    const char16_t* Text;
    TFigurineFace Face;
};

constexpr TFigurineFace D = TFigurineFace::DejaVu;
constexpr TFigurineFace S = TFigurineFace::Stix;
constexpr TFigurineFace L = TFigurineFace::Plain;

// No Text here may be empty, because FigurineRuns takes an empty result to mean that the code is
// not a sign. Codes 149 to 151 are signs that stay in the plain face.
constexpr TSign kSigns[] = {
    {130, u"\u2192", D},  {131, u"\u2191", D},       {132, u"\u21C6", D}, {133, u"\u2206", D},
    {134, u"\u25CB", D},  {135, u"\u2299", D},       {137, u"\u21BB", D}, {139, u"\u2691", D},
    {145, u"\u21D4", D},  {146, u"\u21D7", D},       {147, u"\u2295", D}, {148, u"\u229E", D},
    {149, u"??", L},      {150, u"!?", L},           {151, u"?!", L},     {153, u"\u25A1", D},
    {155, u"\u221E", D},  {157, u"+\u2212", D},      {158, u"\u21D1", D}, {162, u"\u2654", D},
    {163, u"\u2655", D},  {164, u"\u2658", D},       {165, u"\u2657", D}, {166, u"\u2656", D},
    {167, u"\u2659", D},  {169, u"=\u221E", D},      {170, u"\u2A3D", S}, {171, u"\u27EA", D},
    {172, u"\u22A5", D},  {173, u"\u25B3\u25B3", D}, {174, u"\u25E7", D}, {175, u"\u25EB", D},
    {176, u"\u2212+", D}, {177, u"\u00B1", D},       {178, u"\u2A72", S}, {179, u"\u2A71", S},
    {181, u"\u2213", D},  {185, u"\u2313", S},       {186, u"\u2A3C", S}, {187, u"\u27EB", D},
};

}  // namespace

QString FigurineSign(std::uint8_t code, TFigurineFace* face) {
    for (const TSign& s : kSigns)
        if (s.Code == code) {
            if (face) *face = s.Face;
            return QString::fromUtf16(s.Text);
        }
    // Written on a miss as well, so a caller never keeps the face of an earlier code.
    if (face) *face = TFigurineFace::Plain;
    return {};
}

std::vector<TFigurineRun> FigurineRuns(std::string_view bytes) {
    std::vector<TFigurineRun> runs;
    for (char c : bytes) {
        TFigurineFace face = TFigurineFace::Plain;
        QString text = FigurineSign(static_cast<std::uint8_t>(c), &face);
        if (text.isEmpty()) text = FromAnsi(std::string_view(&c, 1));
        // A run ends only where the face changes: the bytes 'N', 149, 162 give a Plain run of two
        // bytes, then a DejaVu run of one.
        if (runs.empty() || runs.back().Face != face) runs.push_back({{}, {}, face});
        // Bytes and Text can differ in length: 149 adds one byte but two characters, so an index
        // into one does not fit the other.
        runs.back().Bytes += c;
        runs.back().Text += text;
    }
    return runs;
}

QString FigurineText(std::string_view bytes) {
    QString s;
    for (const TFigurineRun& r : FigurineRuns(bytes)) s += r.Text;
    return s;
}

TFont FigurineRunFont(const TFont& base, TFigurineFace face) {
    TFont f = base;
    switch (face) {
        case TFigurineFace::Plain:
            f.Name = "Liberation Sans";
            break;
        case TFigurineFace::DejaVu:
            f.Name = "DejaVu Sans";
            break;
        case TFigurineFace::Stix:
            f.Name = "STIX General";
            // A base of 16 pixels gives 80 / 4 = 20.
            f.Height = FontPixelSize(base) * 5 / 4;
            f.Bold = false;
            f.Italic = false;
            break;
    }
    return f;
}

QFont FigurineRunQFont(const TFont& base, TFigurineFace face) {
    QFont q = ToQFont(FigurineRunFont(base, face));
    // QFont::bold is true for any weight above Medium, so every weight collapses to exactly Bold
    // or Normal.
    q.setWeight(q.bold() ? QFont::Bold : QFont::Normal);
    return q;
}

}  // namespace vqplatform
