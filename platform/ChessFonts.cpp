// The figurine and diagram fonts over the installed fonts.
#include "platform/ChessFonts.h"

#include <algorithm>
#include <cctype>

#include "platform/AnsiText.h"
#include "platform/FigurineCodec.h"

namespace vqplatform {
namespace {

// Sorts a face name, compared without regard to case, into a font kind; the kind then decides how
// bytes are decoded and which families the Qt font asks for.
bool SameFace(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

TFontKind FontKindOf(std::string_view face) {
    if (SameFace(face, "VQ Chess")) return TFontKind::Figurine;
    if (SameFace(face, "KVDiagram")) return TFontKind::Diagram;
    return TFontKind::Plain;
}

QString FontText(TFontKind kind, std::string_view bytes) {
    // Diagram bytes take the Windows-1251 path too, giving one character per byte.
    return kind == TFontKind::Figurine ? FigurineText(bytes) : FromAnsi(bytes);
}

QFont FontOf(const TFont& font) {
    QFont q = ToQFont(font);
    q.setWeight(font.Bold ? QFont::Bold : QFont::Normal);
    // Qt tries the families in order, so DejaVu Sans supplies only glyphs that Liberation Sans
    // lacks.
    if (FontKindOf(font.Name) == TFontKind::Figurine)
        q.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    return q;
}

}  // namespace vqplatform
