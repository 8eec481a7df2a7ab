// The figurine font's codec: the piece glyphs 162-167 and the annotation
// sign codes become Unicode text, each drawn from a face that holds it
// (DejaVu Sans in the style's weight and slant, STIX General upright at 5/4
// of the pixel size); every other byte is Windows-1251 in Liberation Sans.
// A text splits into runs of one face that share the baseline.
#pragma once

#include <QFont>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TFont.h"

namespace vqplatform {

enum class TFigurineFace : std::uint8_t { Plain, DejaVu, Stix };

struct TFigurineRun {
    std::string Bytes;
    QString Text;
    TFigurineFace Face = TFigurineFace::Plain;
};

// The Unicode text of one code, empty for codes that are plain text.
QString FigurineSign(std::uint8_t code, TFigurineFace* face = nullptr);
QString FigurineText(std::string_view bytes);
std::vector<TFigurineRun> FigurineRuns(std::string_view bytes);
// The font of a run: Plain keeps the base font (Liberation Sans).
TFont FigurineRunFont(const TFont& base, TFigurineFace face);
QFont FigurineRunQFont(const TFont& base, TFigurineFace face);

}  // namespace vqplatform
