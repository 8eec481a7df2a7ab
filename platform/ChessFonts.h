// The two fonts of game text. "VQ Chess", the figurine font, takes its bytes
// through the figurine codec (platform/FigurineCodec.h): piece glyphs and
// annotation signs from DejaVu Sans or STIX General, the rest Windows-1251
// from Liberation Sans. "KVDiagram", the diagram font, draws every character as
// one board square (the views draw it themselves).
#pragma once

#include <QFont>
#include <QString>
#include <string_view>

#include "platform/TFont.h"

namespace vqplatform {

enum class TFontKind { Plain, Figurine, Diagram };

TFontKind FontKindOf(std::string_view face);
// Text of the font kind: Windows-1251, or the figurine codec's text.
QString FontText(TFontKind kind, std::string_view bytes);
// The Qt font of a description: the face table of TFont, DejaVu Sans behind
// the figurine font, weight 700 when bold and 400 otherwise.
QFont FontOf(const TFont& font);

}  // namespace vqplatform
