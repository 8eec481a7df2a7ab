// The two fonts of game text. "VQ Chess", the figurine font, takes its bytes
// through Windows-1251, except the piece glyphs 162-167, which draw as the
// chess symbols U+2654-U+2659 from DejaVu Sans; the rest comes from
// Liberation Sans. "KVDiagram", the diagram font, draws every character as
// one board square (the views draw it themselves).
#pragma once

#include <QFont>
#include <QString>
#include <string_view>

#include "platform/TFont.h"

namespace vqplatform {

enum class TFontKind { Plain, Figurine, Diagram };

TFontKind FontKindOf(std::string_view face);
// Text of the font kind: Windows-1251 with the figurine font's piece glyphs.
QString FontText(TFontKind kind, std::string_view bytes);
// The Qt font of a description: the face table of TFont, DejaVu Sans behind
// the figurine font, weight 700 when bold and 400 otherwise.
QFont FontOf(const TFont& font);

}  // namespace vqplatform
