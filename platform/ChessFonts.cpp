// The figurine and diagram fonts over the installed fonts.
#include "platform/ChessFonts.h"

#include <algorithm>
#include <cctype>

#include "platform/AnsiText.h"

namespace vqplatform {
namespace {

bool SameFace(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Glyphs 162-167: king, queen, knight, bishop, rook, pawn.
constexpr char16_t kPieceSymbols[6] = {0x2654, 0x2655, 0x2658, 0x2657, 0x2656, 0x2659};

}  // namespace

TFontKind FontKindOf(std::string_view face) {
    if (SameFace(face, "VQ Chess")) return TFontKind::Figurine;
    if (SameFace(face, "KVDiagram")) return TFontKind::Diagram;
    return TFontKind::Plain;
}

QString FontText(TFontKind kind, std::string_view bytes) {
    QString s = FromAnsi(bytes);
    if (kind == TFontKind::Figurine) {
        for (qsizetype i = 0; i < s.size(); ++i) {
            auto b = static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
            if (b >= 162 && b <= 167) s[i] = QChar(kPieceSymbols[b - 162]);
        }
    }
    return s;
}

QFont FontOf(const TFont& font) {
    QFont q = ToQFont(font);
    q.setWeight(font.Bold ? QFont::Bold : QFont::Normal);
    if (FontKindOf(font.Name) == TFontKind::Figurine)
        q.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    return q;
}

}  // namespace vqplatform
