// Pinned print fonts, the codecs of the faces, and glyph widths and runs.
#include "platform/TPrintFonts.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/ChessFonts.h"
#include "platform/FigurineCodec.h"
#include "platform/PlatformMath.h"
#include "platform/TFont.h"

namespace vqplatform {
namespace {

// Loads fonts with known checksums and maps bytes of a printed text to glyphs, widths and
// positions in whole pixels. RegisterPrintFonts runs before the first face is built; FaceOf then
// makes one TFace for each name, bold/italic style and pixel height, and the measuring and drawing
// methods read the same tables, so measured and drawn text agree. Ordinary faces may mix several
// physical fonts within a line, while diagram faces lay each byte out as one square cell. The
// cache owns its faces until it is destroyed.
struct TPinnedFont {
    const char* Path;
    const char* Sha256;
};

// fonts-liberation2 2.1.5 and fonts-dejavu-core 2.37.
constexpr TPinnedFont kPinned[] = {
    {"/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
     "6b3809450cf6253b36d157198dc15004a5fbade9abad5543c377feb7bb29139c"},
    {"/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf",
     "29534b0aad22fa386843365da6f04102df8d6a076e06a2a5ce270f83dd1bf351"},
    {"/usr/share/fonts/truetype/liberation2/LiberationMono-Italic.ttf",
     "b35c3fc2f2d607782bcac01367f419a4a36d0fc48b2115ce6d17498343c3086e"},
    {"/usr/share/fonts/truetype/liberation2/LiberationMono-BoldItalic.ttf",
     "f9f61b3d7f06f2f3f79faa961d77395cf35ade72cdec8521d7e60397194774da"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
     "8d91388f1d3604b3b8ae0e3ee2d140e50cd6122f9214514f4aca772540a4076d"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
     "ba0e0dc3f7aca5b0afbc31e800531ee43be3aa79ae35b2ef1f6470a9547765c4"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf",
     "01f559e5c501d3d5777647c6a92b3ff37a4523bcf4f3b6e97ae052af567618b1"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf",
     "15c1068175252e4adee6d3721bf74064ffe437f679d9dbaeacd03fa7711a041b"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
     "29d12439831b7f59194efec85872f24f54eff05738933f9a860220d2abff88ba"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
     "446a4421f297698427170fd7db20e59169a4188baaaf940e9bea58af6341a723"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
     "c1830c433ab41379f1139fac388989d37c9f08c81e1bd643efdcc7946db30753"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf",
     "36dd6965be8915f6d7efb259757f1f7546a7c6f72c53a20bbe4ae7092f2cd558"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
     "abdc775b21b1bc470d50c97e790d276f2054b7504e56e5bd3e64f48d68582322"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
     "0d977336a6d5fba34eab8e3199eb218327161b5143749f802982c2bc34df0c96"},
};

constexpr std::string_view kFigurineFamily = "DejaVu Sans";
// Signs that DejaVu Sans lacks, drawn at 5/4 of the size as on screen.
constexpr std::string_view kSignFamily = "STIXGeneral";
// The figurine font's piece glyphs 162-167 come from the figurine family.
bool IsFigurine(std::string_view face, std::uint8_t byte) {
    return FontKindOf(face) == TFontKind::Figurine && byte >= 162 && byte <= 167;
}

// The physical font of a figurine-font sign: 1 DejaVu Sans, 2 STIX General,
// 0 the face's own; -1 for a byte that is not a sign.
int SignFont(std::string_view face, std::uint8_t byte, QString& text) {
    // Signs exist only in figurine faces. The text is handed back through the reference parameter,
    // and an empty one means the byte is no sign.
    if (FontKindOf(face) != TFontKind::Figurine) return -1;
    TFigurineFace kind = TFigurineFace::Plain;
    text = FigurineSign(byte, &kind);
    if (text.isEmpty()) return -1;
    return kind == TFigurineFace::DejaVu ? 1 : kind == TFigurineFace::Stix ? 2 : 0;
}

QFont PhysicalFont(std::string_view family, const TPrintFont& font, int px) {
    QFont q(QString::fromLatin1(family.data(), static_cast<qsizetype>(family.size())));
    q.setPixelSize(px);
    q.setBold((font.Style & fsBold) != 0);
    q.setItalic((font.Style & fsItalic) != 0);
    // Widths are added up byte by byte, so kerning between neighbours would make drawn and
    // measured text differ.
    q.setKerning(false);
    q.setHintingPreference(QFont::PreferNoHinting);
    // Without font merging a missing character yields glyph 0 instead of a glyph from another
    // family, which SetSign relies on to detect it.
    q.setStyleStrategy(QFont::NoFontMerging);
    return q;
}

bool IsDiagram(std::string_view face) {
    return FontKindOf(face) == TFontKind::Diagram;
}

}  // namespace

// Each piece type takes four codes in a row. Byte 0x21 has code 0, type 1 and white, giving 0x2654
// + 5 = 0x2659, the white pawn; byte 0x38 has code 23, type 6 and black, giving 0x265A, the black
// king. Unicode runs from king to pawn, hence 6 - type. Zero means no piece.
char16_t DiagramPieceOf(std::uint8_t byte) {
    if (byte < 0x21 || byte > 0x38) return 0;
    const int code = byte - 0x21;
    const int type = code / 4 + 1;       // 1 pawn … 6 king
    const bool black = (code & 2) != 0;  // white light, white dark, black light, black dark
    return static_cast<char16_t>((black ? 0x265A : 0x2654) + (6 - type));
}

bool DiagramDarkSquare(std::uint8_t byte) {
    if (byte == '@') return true;
    // The lowest bit of the code is the square's shade: 0x21 stands on light, 0x22 on dark. '@' is
    // a dark square without a piece.
    return byte >= 0x21 && byte <= 0x38 && ((byte - 0x21) & 1) != 0;
}

const std::vector<std::string>& RegisterPrintFonts() {
    // The static runs this once; later calls return the same list. A font that fails is reported
    // and skipped, and the remaining ones are still registered.
    static const std::vector<std::string> problems = [] {
        std::vector<std::string> out;
        for (const TPinnedFont& pin : kPinned) {
            QFile file(QString::fromLatin1(pin.Path));
            if (!file.open(QIODevice::ReadOnly)) {
                out.push_back(std::string(pin.Path) + ": missing");
                continue;
            }
            const QByteArray data = file.readAll();
            const QByteArray sum = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
            // toHex writes lower-case digits, so the pinned sums must be lower case too.
            if (sum != QByteArray(pin.Sha256)) {
                out.push_back(std::string(pin.Path) + ": checksum differs");
                continue;
            }
            // Registers the very bytes that were hashed instead of reading the file again.
            if (QFontDatabase::addApplicationFontFromData(data) < 0)
                out.push_back(std::string(pin.Path) + ": not a font");
        }
        return out;
    }();
    return problems;
}

int PrintFontPixelHeight(const TPrintFont& font, int dpi) {
    // A size of 12 at 600 dpi gives 12 * 600 / 72 = 100 pixels. The sign of the size is ignored,
    // and the minimum of 1 keeps the pixel size valid for QFont.
    return std::max(1, MulDiv(std::abs(font.Size), dpi, 72));
}

std::string PrintFamilyOf(std::string_view face, std::uint8_t byte) {
    QString sign;
    // Results 0 and -1 both end at the face's own family.
    const int font = SignFont(face, byte, sign);
    if (font == 1) return std::string(kFigurineFamily);
    if (font == 2) return std::string(kSignFamily);
    return std::string(FontFamilyFor(face));
}

char16_t PrintCharOf(std::string_view face, std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    return FontText(FontKindOf(face), std::string_view(&c, 1)).at(0).unicode();
}

struct TPrintFontCache::TFace {
    std::string Name;
    std::uint8_t Style = 0;
    int Pixels = 0;
    // The face's own font, DejaVu Sans, STIX General.
    QRawFont Raw[3];
    int Ascent = 0;
    int Leading = 0;
    bool Diagram = false;
    // Diagram pieces: the glyph's pen origin within its cell.
    std::array<QPointF, 256> Origin{};
    // Index into Raw of the font that holds the byte's glyph. In a diagram face 1 marks a piece
    // and 0 a cell without one.
    std::array<std::uint8_t, 256> Physical{};
    std::array<quint32, 256> Glyph{};
    // A sign of two characters ("+−", "=∞"): its second glyph and where
    // it stands after the first.
    std::array<quint32, 256> Glyph2{};
    // Pixels from the first glyph's origin to the second's; it counts only where Glyph2 is not 0.
    std::array<int, 256> Offset2{};
    // Advance in whole pixels. Bytes below 32 keep 0, except in diagram faces, where every byte is
    // one square wide.
    std::array<int, 256> Width{};
};

TPrintFontCache::TPrintFontCache() {
    // The fonts must be registered before FaceOf asks for them by family name.
    RegisterPrintFonts();
}

TPrintFontCache::~TPrintFontCache() {
    for (TFace* f : faces_) delete f;
}

TPrintFontCache::TFace& TPrintFontCache::FaceOf(const TPrintFont& font, int dpi) {
    const int px = PrintFontPixelHeight(font, dpi);
    // Underline, strikeout and colour do not affect the metrics; Draw applies them, so fonts that
    // differ only there share a face.
    const std::uint8_t style = font.Style & (fsBold | fsItalic);
    // Successive calls mostly use one font, so the last face is tried before the search. Faces are
    // allocated singly, so their addresses stay valid as the list grows.
    if (last_ && last_->Pixels == px && last_->Style == style && last_->Name == font.Name) return *last_;
    for (TFace* f : faces_)
        if (f->Pixels == px && f->Style == style && f->Name == font.Name) return *(last_ = f);
    auto* face = new TFace;
    faces_.push_back(face);
    face->Name = font.Name;
    face->Style = style;
    face->Pixels = px;
    face->Raw[0] = QRawFont::fromFont(PhysicalFont(FontFamilyFor(font.Name), font, px));
    face->Raw[1] = QRawFont::fromFont(PhysicalFont(kFigurineFamily, font, px));
    if (FontKindOf(font.Name) == TFontKind::Figurine) {
        TPrintFont upright = font;
        // The sign font is used upright and regular whatever the style, at 5/4 of the height: 100
        // pixels become 125.
        upright.Style = 0;
        face->Raw[2] = QRawFont::fromFont(PhysicalFont(kSignFamily, upright, px * 5 / 4));
    }
    // Taken from the face's own font alone, so signs and pieces from other fonts share its
    // baseline.
    face->Ascent = Round(face->Raw[0].ascent());
    face->Leading = Round(face->Raw[0].leading());
    if (IsDiagram(font.Name)) {
        BuildDiagramFace(*face, font, px);
        return *(last_ = face);
    }
    for (int b = 32; b < 256; ++b) {
        // Signs come first; when SetSign refuses, the code below fills the entry from the piece
        // font or the face's own font.
        if (SetSign(*face, static_cast<std::uint8_t>(b))) continue;
        const int phys = IsFigurine(font.Name, static_cast<std::uint8_t>(b)) ? 1 : 0;
        const QRawFont& raw = face->Raw[phys];
        const char16_t ch = PrintCharOf(font.Name, static_cast<std::uint8_t>(b));
        const QList<quint32> glyphs = raw.glyphIndexesForString(QString(QChar(ch)));
        const quint32 glyph = glyphs.isEmpty() ? 0 : glyphs.front();
        const QList<QPointF> advances =
            raw.advancesForGlyphIndexes(QList<quint32>{glyph}, QRawFont::UseDesignMetrics);
        face->Physical[b] = static_cast<std::uint8_t>(phys);
        face->Glyph[b] = glyph;
        face->Width[b] = advances.isEmpty() ? 0 : Round(advances.front().x());
    }
    return *(last_ = face);
}

// Needs the face's Name and Raw fonts in place. Every check comes before the first write, so a
// false result leaves the entry untouched for FaceOf's fallback.
bool TPrintFontCache::SetSign(TFace& face, std::uint8_t b) {
    QString text;
    const int phys = SignFont(face.Name, b, text);
    if (phys < 0 || text.size() > 2) return false;
    const QRawFont& raw = face.Raw[phys];
    if (!raw.isValid()) return false;
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    // One glyph per character is required, because the second glyph's place is worked out from the
    // first one's advance.
    if (glyphs.size() != text.size()) return false;
    for (quint32 g : glyphs)
        if (g == 0) return false;
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
    face.Physical[b] = static_cast<std::uint8_t>(phys);
    face.Glyph[b] = glyphs[0];
    int width = Round(advances[0].x());
    if (glyphs.size() == 2) {
        face.Glyph2[b] = glyphs[1];
        // With advances of 60 and 55 the second glyph stands at 60 and the whole sign is 115 wide.
        face.Offset2[b] = width;
        width += Round(advances[1].x());
    }
    face.Width[b] = width;
    return true;
}

void TPrintFontCache::BuildDiagramFace(TFace& face, const TPrintFont& font, int px) {
    // The pieces fill 85 percent of the square (the largest glyph's larger
    // side), clear of its edges.
    face.Diagram = true;
    const QRawFont probe = QRawFont::fromFont(PhysicalFont(kFigurineFamily, font, px));
    qreal extent = 0;
    // Measures all twelve pieces, white and black, so that one scale fits them all and they keep
    // their relative sizes.
    for (char16_t piece = 0x2654; piece <= 0x265F; ++piece) {
        const QList<quint32> glyphs = probe.glyphIndexesForString(QString(QChar(piece)));
        if (glyphs.isEmpty()) continue;
        const QRectF box = probe.boundingRect(glyphs.front());
        extent = std::max({extent, box.width(), box.height()});
    }
    // For a square of 100 pixels and a largest side of 80 at that size, 100 * 100 * 0.85 / 80
    // gives 106, which makes that side about 85. Without any measurable glyph 7/8 of the square is
    // used.
    const int size = extent > 0 ? static_cast<int>(px * px * 0.85 / extent) : px * 7 / 8;
    face.Raw[1] = QRawFont::fromFont(PhysicalFont(kFigurineFamily, font, std::max(1, size)));
    face.Width.fill(px);
    for (int b = 0; b < 256; ++b) {
        const char16_t piece = DiagramPieceOf(static_cast<std::uint8_t>(b));
        if (piece == 0) continue;
        const QList<quint32> glyphs = face.Raw[1].glyphIndexesForString(QString(QChar(piece)));
        if (glyphs.isEmpty()) continue;
        const QRectF box = face.Raw[1].boundingRect(glyphs.front());
        face.Physical[b] = 1;
        face.Glyph[b] = glyphs.front();
        // Centres the glyph's box in the cell. With px 100 and a box at left 10, top -70, 60 wide
        // and 70 high, the origin is (10, 85), and the box then covers 20 to 80 across and 15 to
        // 85 down.
        face.Origin[b] = QPointF((px - box.width()) / 2 - box.left(), (px - box.height()) / 2 - box.top());
    }
}

// Here y is the top of the cells, not a baseline. Squares are filled while the glyphs are only
// collected; drawing the pieces last keeps a neighbour's fill from covering them.
void TPrintFontCache::DrawDiagram(QPainter& painter, int x, int y, const TFace& face, std::string_view text) {
    const int px = face.Pixels;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        const int left = x + static_cast<int>(i) * px;
        // The fill leaves the square's top and left pixel lines alone, where
        // the cells above and to the left drew their borders (the board's
        // frame); next to a light square they are white anyway.
        if (DiagramDarkSquare(b))
            painter.fillRect(QRect(left + 1, y + 1, px - 1, px - 1), QColor::fromRgb(kDiagramDarkSquare));
        if (face.Physical[b] != 1) continue;
        glyphs.push_back(face.Glyph[b]);
        positions.push_back(QPointF(left, y) + face.Origin[b]);
    }
    if (glyphs.isEmpty()) return;
    QGlyphRun run;
    run.setRawFont(face.Raw[1]);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    // The positions already contain x and y, so the run is drawn from the origin.
    painter.drawGlyphRun(QPointF(0, 0), run);
}

int TPrintFontCache::CharWidth(const TPrintFont& font, int dpi, std::uint8_t byte) {
    return FaceOf(font, dpi).Width[byte];
}

int TPrintFontCache::TextWidth(const TPrintFont& font, int dpi, std::string_view text) {
    const TFace& face = FaceOf(font, dpi);
    int w = 0;
    // Where char is signed, byte 162 would index as -94 without the cast.
    for (char c : text) w += face.Width[static_cast<std::uint8_t>(c)];
    return w;
}

int TPrintFontCache::Ascent(const TPrintFont& font, int dpi) {
    return FaceOf(font, dpi).Ascent;
}

int TPrintFontCache::ExternalLeading(const TPrintFont& font, int dpi) {
    return FaceOf(font, dpi).Leading;
}

// Takes y as the top of the line and adds the ascent for the baseline. A glyph run holds a single
// font, so the text is split wherever Physical changes, while the pen runs on across the pieces.
void TPrintFontCache::Draw(QPainter& painter, int x, int y, const TPrintFont& font, int dpi,
                           std::string_view text) {
    TFace& face = FaceOf(font, dpi);
    painter.setPen(QColor::fromRgb(font.Color));
    if (face.Diagram) {
        DrawDiagram(painter, x, y, face, text);
        return;
    }
    const QPointF baseline(x, y + face.Ascent);
    QList<quint32> glyphs;
    QList<QPointF> positions;
    std::size_t i = 0;
    int pen = 0;
    while (i < text.size()) {
        const int phys = face.Physical[static_cast<std::uint8_t>(text[i])];
        glyphs.clear();
        positions.clear();
        // The first byte always matches, so each pass of the outer loop moves i forward.
        for (; i < text.size() && face.Physical[static_cast<std::uint8_t>(text[i])] == phys; ++i) {
            const auto b = static_cast<std::uint8_t>(text[i]);
            // Spaces and control bytes draw no glyph; they only move the pen by their width.
            if (b >= 32 && b != 32) {
                glyphs.push_back(face.Glyph[b]);
                positions.push_back(QPointF(pen, 0));
                if (face.Glyph2[b] != 0) {
                    glyphs.push_back(face.Glyph2[b]);
                    positions.push_back(QPointF(pen + face.Offset2[b], 0));
                }
            }
            pen += face.Width[b];
        }
        if (glyphs.isEmpty() && !(font.Style & (fsUnderline | fsStrikeOut))) continue;
        QGlyphRun run;
        run.setRawFont(face.Raw[phys]);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        run.setUnderline((font.Style & fsUnderline) != 0);
        run.setStrikeOut((font.Style & fsStrikeOut) != 0);
        painter.drawGlyphRun(baseline, run);
    }
}

TPrintFontCache& PrintMetrics() {
    // Made at the first call, which also registers the fonts, so the Qt application must exist by
    // then. Even measuring may add a face and changes last_, and there is no lock, so threads must
    // not use it at the same time.
    static TPrintFontCache cache;
    return cache;
}

}  // namespace vqplatform
