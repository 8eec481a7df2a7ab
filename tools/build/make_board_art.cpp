// Writes the board's bitmap resources as PNG files into a folder: the piece
// strips of both piece sets at the nine square sizes, the six square
// textures, the animated marker strips, the carrying cursors of pieces and
// the state images of the contents trees.
//   make_board_art <folder>   writes <folder>/<resource name>.png
//   make_board_art --sums     prints the checksum of every image instead
//
// Pieces are the outlines of DejaVu Sans's chess glyphs U+2654-U+265F,
// loaded from the font file, unhinted, one scale per size, filled without
// antialiasing on the mask colour RGB(128,128,0); a piece's body is what a
// flood fill from the square's border does not reach. Everything else is
// drawn from code, and the textures come from integer noise of fixed seeds,
// so the output depends on nothing but this file, the font and Qt's
// rasteriser. The checksum is FNV-1a 64 over the width, the height and the
// ARGB pixels (32-bit little-endian words), not over the PNG bytes.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ArtNoise.h"
#include "ArtShapes.h"
#include "platform/ImageChecksum.h"
#include "platform/TApplication.h"

namespace {

using artnoise::Blend;
using artnoise::Fractal;
using artnoise::Noise;

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kSizes[] = {14, 18, 24, 32, 40, 48, 56, 68, 80};

constexpr QRgb kMask = 0xFF808000;  // RGB(128,128,0)
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;

QRgb Grey(int v) {
    return qRgb(v, v, v);
}

std::map<std::string, QImage> art;

void Put(const std::string& name, const QImage& image) {
    art[name] = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage Square(int s, QRgb fill) {
    QImage image(s, s, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// ---- pieces

enum class Pixel : std::uint8_t { Outside, Ink, Body };

// The glyph's pixels at square size s: ink, body (enclosed, not ink) and
// outside (reached from the border).
using PixelMap = std::vector<Pixel>;

class Glyphs {
public:
    Glyphs() : font_(QString::fromLatin1(kFontFile), 1000, QFont::PreferNoHinting) {
        if (!font_.isValid()) {
            std::fprintf(stderr, "make_board_art: cannot load %s\n", kFontFile);
            std::exit(1);
        }
        for (int i = 0; i < 12; ++i) {
            const QList<quint32> index = font_.glyphIndexesForString(QString(QChar(char16_t(0x2654 + i))));
            if (index.size() != 1 || index[0] == 0) {
                std::fprintf(stderr, "make_board_art: the font has no glyph U+%04X\n", 0x2654 + i);
                std::exit(1);
            }
            paths_[static_cast<std::size_t>(i)] = font_.pathForGlyph(index[0]);
            const QRectF r = paths_[static_cast<std::size_t>(i)].boundingRect();
            top_ = std::min(top_, r.top());
            bottom_ = std::max(bottom_, r.bottom());
            width_ = std::max(width_, r.width());
        }
    }

    // Glyph i (0-5 the white king … pawn, 6-11 the black ones) classified at size s.
    PixelMap Map(int i, int s) const {
        const int margin = std::max(1, s / 14);
        const double scale = std::min((s - 2.0 * margin) / (bottom_ - top_), (s - 2.0 * margin) / width_);
        const QPainterPath& path = paths_[static_cast<std::size_t>(i)];
        const QRectF r = path.boundingRect();
        const double dx = std::floor((s - r.width() * scale) / 2.0 - r.left() * scale);
        const double dy = std::floor((s - margin) - bottom_ * scale);
        QTransform t;
        t.translate(dx, dy);
        t.scale(scale, scale);
        QImage image = Square(s, kWhite);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, false);
            // The contours stroked as well, one pixel wide: unsmoothed thin
            // outlines of small sizes would otherwise break up and let the
            // flood fill into the body.
            p.fillPath(t.map(path), QColor(Qt::black));
            p.strokePath(t.map(path), QPen(QColor(Qt::black), 0));
        }
        PixelMap map(static_cast<std::size_t>(s * s), Pixel::Body);
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x)
                if (image.pixel(x, y) == kBlack) map[static_cast<std::size_t>(y * s + x)] = Pixel::Ink;
        // Flood fill from the border over what is not ink.
        std::vector<int> stack;
        const auto push = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= s || y >= s) return;
            Pixel& p = map[static_cast<std::size_t>(y * s + x)];
            if (p != Pixel::Body) return;
            p = Pixel::Outside;
            stack.push_back(y * s + x);
        };
        for (int k = 0; k < s; ++k) {
            push(k, 0);
            push(k, s - 1);
            push(0, k);
            push(s - 1, k);
        }
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % s, y = at / s;
            push(x + 1, y);
            push(x - 1, y);
            push(x, y + 1);
            push(x, y - 1);
        }
        return map;
    }

private:
    QRawFont font_;
    std::array<QPainterPath, 12> paths_;
    double top_ = 1e9, bottom_ = -1e9, width_ = 0;
};

Pixel At(const PixelMap& map, int s, int x, int y) {
    if (x < 0 || y < 0 || x >= s || y >= s) return Pixel::Outside;
    return map[static_cast<std::size_t>(y * s + x)];
}

// A white piece: the silhouette of the black glyph with a one-pixel rim,
// and from 24 pixels on the inner lines of the white glyph. (At smaller
// sizes the white glyph's lines would fill most of the body.)
PixelMap WhiteMap(const Glyphs& glyphs, int kind, int s) {
    const PixelMap shape = glyphs.Map(6 + (5 - kind), s);
    const PixelMap lines = glyphs.Map(5 - kind, s);
    PixelMap map(shape.size(), Pixel::Body);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            Pixel& p = map[static_cast<std::size_t>(y * s + x)];
            if (At(shape, s, x, y) == Pixel::Outside)
                p = Pixel::Outside;
            else if (At(shape, s, x + 1, y) == Pixel::Outside || At(shape, s, x - 1, y) == Pixel::Outside ||
                     At(shape, s, x, y + 1) == Pixel::Outside || At(shape, s, x, y - 1) == Pixel::Outside ||
                     (s >= 24 && At(lines, s, x, y) == Pixel::Ink))
                p = Pixel::Ink;
        }
    return map;
}

// Piece image: kind 0-5 pawn … king, black or white, of set 0 (flat) or
// set 1 (grey rims and shading around pure white or black bodies). The
// glyphs run king, queen, rook, bishop, knight, pawn.
QImage Piece(const Glyphs& glyphs, int kind, bool black, int set, int s) {
    const PixelMap map = black ? glyphs.Map(6 + (5 - kind), s) : WhiteMap(glyphs, kind, s);
    QImage image = Square(s, kMask);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const Pixel p = At(map, s, x, y);
            if (p == Pixel::Outside) continue;
            QRgb c;
            if (set == 0) {
                c = p == Pixel::Ink ? kBlack : kWhite;
            } else if (!black) {
                // Dark grey rim and lines; the body white, shaded where the
                // rim is to its right or below.
                if (p == Pixel::Ink)
                    c = Grey(64);
                else if (At(map, s, x + 1, y) == Pixel::Ink || At(map, s, x, y + 1) == Pixel::Ink)
                    c = Grey(192);
                else
                    c = kWhite;
            } else {
                // Grey rim where the ink meets the outside, the body black,
                // the inner lines light grey.
                if (p == Pixel::Body) {
                    c = Grey(176);
                } else {
                    const bool rim =
                        At(map, s, x + 1, y) == Pixel::Outside || At(map, s, x - 1, y) == Pixel::Outside ||
                        At(map, s, x, y + 1) == Pixel::Outside || At(map, s, x, y - 1) == Pixel::Outside;
                    c = rim ? Grey(128) : kBlack;
                }
            }
            image.setPixel(x, y, c);
        }
    return image;
}

QPainter* Begin(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    return &p;
}

QImage QuestionImage(int s, int which) {
    QImage image = Square(s, kMask);
    if (which == 2) {
        artshapes::QuestionMark(image, 0, 0, s / 2.0, s, true);
        artshapes::QuestionMark(image, s / 2.0, 0, s / 2.0, s, false);
    } else {
        artshapes::QuestionMark(image, 0, 0, s, s, which == 0);
    }
    return image;
}

QImage Dots(int s) {
    QImage image = Square(s, kMask);
    QPainter p(&image);
    Begin(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(Qt::black));
    const double r = std::max(1.0, std::floor(0.07 * s));
    for (double u : {0.22, 0.5, 0.78}) p.drawEllipse(QPointF(u * s, 0.72 * s), r, r);
    p.end();
    return image;
}

QImage Arrow(int s) {
    QImage image = Square(s, kMask);
    const double u[][2] = {{0.28, 0.12}, {0.28, 0.80}, {0.43, 0.66}, {0.55, 0.90},
                           {0.66, 0.85}, {0.54, 0.61}, {0.74, 0.61}};
    QPolygonF poly;
    for (const auto& q : u) poly << QPointF(std::floor(q[0] * s), std::floor(q[1] * s));
    QPainter p(&image);
    Begin(p);
    p.setPen(QPen(QColor(Qt::black), 1));
    p.setBrush(QColor(Qt::white));
    p.drawPolygon(poly);
    p.end();
    return image;
}

// A black frame around a hatched inside, the hatch running the other way
// from the dark squares'.
QImage HatchedBox(int s) {
    QImage image = Square(s, kMask);
    const int a = std::max(1, s / 7), b = s - 1 - a;
    for (int y = a; y <= b; ++y)
        for (int x = a; x <= b; ++x) {
            const bool frame = x == a || x == b || y == a || y == b;
            image.setPixel(x, y, frame || (x - y + 4 * s) % 4 == 0 ? kBlack : kWhite);
        }
    return image;
}

QImage Prohibition(int s) {
    QImage image = Square(s, kMask);
    QPainter p(&image);
    Begin(p);
    const double t = std::max(1.0, std::floor(0.1 * s));
    const double r = 0.42 * s - t / 2;
    p.setPen(QPen(QColor(Qt::red), t, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(s / 2.0, s / 2.0), r, r);
    const double d = r * 0.7071;
    p.drawLine(QPointF(s / 2.0 - d, s / 2.0 - d), QPointF(s / 2.0 + d, s / 2.0 + d));
    p.end();
    return image;
}

// The hatched dark square of the black-and-white board: black where
// (x + y) mod 4 = 0.
bool HatchBlack(int x, int y) {
    return (x + y) % 4 == 0;
}

QImage OnHatch(const QImage& piece) {
    QImage image = piece.copy();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == kMask) image.setPixel(x, y, HatchBlack(x, y) ? kBlack : kWhite);
    return image;
}

std::vector<QImage> PieceSet(const Glyphs& glyphs, int set, int s) {
    std::vector<QImage> images;
    for (int kind = 0; kind < 6; ++kind) images.push_back(Piece(glyphs, kind, false, set, s));
    images.push_back(QuestionImage(s, 0));
    for (int kind = 0; kind < 6; ++kind) images.push_back(Piece(glyphs, kind, true, set, s));
    images.push_back(QuestionImage(s, 1));
    images.push_back(QuestionImage(s, 2));
    images.push_back(Dots(s));
    images.push_back(Arrow(s));
    images.push_back(HatchedBox(s));
    for (int i = 0; i < 18; ++i) images.push_back(OnHatch(images[static_cast<std::size_t>(i)]));
    images.push_back(OnHatch(Square(s, kMask)));
    images.push_back(Prohibition(s));
    return images;
}

QImage Strip(const std::vector<QImage>& images, std::size_t from, std::size_t to) {
    const int s = images.front().height();
    QImage strip(s * static_cast<int>(to - from), s, QImage::Format_RGB32);
    {
        QPainter p(&strip);
        for (std::size_t i = from; i < to; ++i) p.drawImage(s * static_cast<int>(i - from), 0, images[i]);
    }
    return strip;
}

void PieceStrips(const Glyphs& glyphs) {
    for (int set = 0; set < 2; ++set)
        for (int s : kSizes) {
            const std::vector<QImage> images = PieceSet(glyphs, set, s);
            const std::string base = std::string(set == 0 ? "PIECES_" : "PIECES") + std::to_string(s);
            if (s < 56) {
                Put(base, Strip(images, 0, 38));
            } else {
                Put(base + "_1", Strip(images, 0, 18));
                Put(base + "_2", Strip(images, 18, 38));
            }
        }
}

// The piece images at 32 and 16 pixels with the mask transparent.
void Cursors(const Glyphs& glyphs) {
    const char* names = "PNBRQK";
    for (int set = 0; set < 2; ++set)
        for (int black = 0; black < 2; ++black)
            for (int kind = 0; kind < 6; ++kind)
                for (int s : {32, 16}) {
                    QImage image =
                        Piece(glyphs, kind, black != 0, set, s).convertToFormat(QImage::Format_ARGB32);
                    for (int y = 0; y < s; ++y)
                        for (int x = 0; x < s; ++x)
                            if (image.pixel(x, y) == kMask) image.setPixel(x, y, 0);
                    const std::string name = std::string("CUR_") + (black ? 'B' : 'W') + names[kind] +
                                             (set == 1 ? "1" : "") + "_" + std::to_string(s);
                    Put(name, image);
                }
}

// ---- textures

constexpr int kTexture = 128;  // textures repeat every 128 pixels

// Wood: stripes of growth rings bent by noise, with fine fibres.
int WoodValue(int x, int y) {
    const int bend = Fractal(x, y, 11, kTexture) - 128;
    const int ring = ((x * 4 + bend * 3) % 64 + 64) % 64;
    const int profile = ring < 40 ? ring * 4 : (63 - ring) * 6;  // slow rise, sharp fall
    const int fibre = Noise(x, (y / 8) % 128 * 8 % 128, 2, 13, kTexture) / 4;
    return std::clamp(profile * 3 / 4 + fibre, 0, 255);
}

// Marble: veins along the diagonal where a turbulent wave crosses zero.
int MarbleValue(int x, int y) {
    const int turb = Fractal(x, y, 21, kTexture) - 128;
    const int wave = ((x + y) * 2 + turb * 2) % 128;
    const int d = std::abs(((wave + 128) % 128) - 64);  // 0 at a vein
    const int vein = d < 8 ? (8 - d) * 28 : 0;
    return std::clamp(255 - vein - Noise(x, y, 4, 23, kTexture) / 6, 0, 255);
}

void Textures() {
    struct Variant {
        const char* name;
        bool marble;
        QRgb from, to;
    };
    const Variant variants[] = {
        {"WOODDARK", false, qRgb(92, 52, 22), qRgb(146, 92, 46)},
        {"WOODMED", false, qRgb(152, 100, 52), qRgb(204, 152, 92)},
        {"WOODLITE", false, qRgb(214, 174, 120), qRgb(246, 216, 166)},
        {"MARBLEDARK", true, qRgb(64, 72, 84), qRgb(124, 132, 142)},
        {"MARBLEMED", true, qRgb(140, 140, 136), qRgb(204, 204, 198)},
        {"MARBLELITE", true, qRgb(196, 196, 190), qRgb(250, 250, 244)},
    };
    for (const Variant& v : variants) {
        QImage image(128, 128, QImage::Format_RGB32);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                image.setPixel(x, y, Blend(v.from, v.to, v.marble ? MarbleValue(x, y) : WoodValue(x, y)));
        Put(v.name, image);
    }
}

// ---- markers: square frames side by side on black, black transparent

void FramedSquare(QPainter& p, int s, int inset, int thick, QColor colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const int a = inset, b = s - inset;
    p.drawRect(a, a, b - a, thick);
    p.drawRect(a, b - thick, b - a, thick);
    p.drawRect(a, a, thick, b - a);
    p.drawRect(b - thick, a, thick, b - a);
}

QImage MarkerStrip(int s, int frames, const std::function<void(QPainter&, int)>& frame) {
    QImage strip(s * frames, s, QImage::Format_RGB32);
    strip.fill(kBlack);
    {
        QPainter p(&strip);
        Begin(p);
        for (int k = 0; k < frames; ++k) {
            p.save();
            p.translate(k * s, 0);
            p.setClipRect(0, 0, s, s);
            frame(p, k);
            p.restore();
        }
    }
    return strip;
}

void Markers() {
    struct Outline {
        const char* name;
        QColor colour;
    };
    const Outline outlines[] = {
        {"ATT", QColor(255, 0, 0)}, {"DEF", QColor(0, 208, 0)}, {"IMP", QColor(255, 255, 0)}};
    for (const Outline& o : outlines)
        for (int s : kSizes) {
            const int frames = s <= 24 ? 4 : 5;
            const int thick = std::max(1, s / 16);
            const int reach = std::max(1, s / 6);
            Put(std::string("MRK") + o.name + std::to_string(s),
                MarkerStrip(s, frames, [&](QPainter& p, int k) {
                    // Frame 0 is the still picture; the others pulse inwards and out.
                    const int step = k == 0 ? 0 : (k <= frames / 2 ? k : frames - k);
                    FramedSquare(p, s, step * reach / (frames / 2), thick, o.colour);
                }));
        }
    for (int s : {32, 40, 48, 56, 68, 80}) {
        const int thick = std::max(2, s / 10);
        const auto grow = [&](int k) { return k == 0 ? 3 : (k <= 3 ? 3 - k : k - 3); };
        Put("MRKMush" + std::to_string(s), MarkerStrip(s, 7, [&](QPainter& p, int k) {
                const double a = s * (0.18 + 0.04 * grow(k)), b = s - a;
                p.setPen(QPen(QColor(255, 0, 0), thick, Qt::SolidLine, Qt::FlatCap));
                p.drawLine(QPointF(a, a), QPointF(b, b));
                p.drawLine(QPointF(a, b), QPointF(b, a));
            }));
        Put("MRKstro" + std::to_string(s), MarkerStrip(s, 7, [&](QPainter& p, int k) {
                const int a = s * (18 + 4 * grow(k)) / 100, b = s - a, m = (s - thick) / 2;
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0, 208, 0));
                p.drawRect(a, m, b - a, thick);
                p.drawRect(m, a, thick, b - a);
            }));
    }
    for (int s : {24, 32}) {
        const int frames = s <= 24 ? 4 : 5;
        QImage strip(s * frames, s, QImage::Format_RGB32);
        strip.fill(kBlack);
        for (int k = 0; k < frames; ++k) {
            QImage mark = Square(s, kBlack);
            artshapes::QuestionMark(mark, 0, 0, s, s, false);
            const int grey = 128 + 24 * (k == 0 ? 0 : (k <= frames / 2 ? k : frames - k));
            // The black-drawn mark on black: recolour its pixels grey.
            QImage shape = Square(s, kWhite);
            artshapes::QuestionMark(shape, 0, 0, s, s, false);
            for (int y = 0; y < s; ++y)
                for (int x = 0; x < s; ++x)
                    if (shape.pixel(x, y) == kBlack) strip.setPixel(k * s + x, y, Grey(grey));
        }
        Put("MRKUNDEF" + std::to_string(s), strip);
    }
}

// ---- state images of the contents trees, 16 x 16 on the mask colour

void ContentsImages() {
    const auto image = [](const std::function<void(QPainter&)>& draw) {
        QImage picture = Square(16, kMask);
        QPainter p(&picture);
        draw(p);
        return picture;
    };
    const auto check = [](QPainter& p, QColor colour) {
        p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawPolyline(QPolygon({QPoint(3, 8), QPoint(6, 11), QPoint(12, 4)}));
    };
    Put("Image0", image([](QPainter& p) {
            p.setPen(QColor(128, 128, 128));
            p.setBrush(QColor(255, 255, 255));
            p.drawRect(2, 2, 11, 11);
        }));
    Put("Image1", image([](QPainter& p) {
            p.setPen(QColor(0, 0, 0));
            p.setBrush(QColor(128, 128, 128));
            p.drawRect(2, 2, 11, 11);
        }));
    Put("ImageStudy", image([](QPainter& p) {
            p.setPen(QColor(0, 0, 128));
            p.setBrush(QColor(0, 0, 255));
            p.drawEllipse(2, 2, 11, 11);
        }));
    Put("ImagePractice", image([](QPainter& p) {
            p.setPen(QColor(0, 128, 0));
            p.setBrush(QColor(0, 208, 0));
            p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(14, 7), QPoint(8, 13), QPoint(2, 7)}));
        }));
    Put("ImageTypical", image([](QPainter& p) {
            p.setPen(QColor(128, 64, 0));
            p.setBrush(QColor(255, 160, 0));
            p.drawRect(3, 3, 9, 9);
        }));
    Put("ImageTest", image([](QPainter& p) {
            p.setPen(QColor(128, 0, 0));
            p.setBrush(QColor(255, 0, 0));
            p.drawPolygon(QPolygon({QPoint(8, 2), QPoint(14, 13), QPoint(2, 13)}));
        }));
    Put("V_Test", image([&](QPainter& p) { check(p, QColor(255, 0, 0)); }));
    Put("User_PLUS", image([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 160, 0));
            p.drawRect(6, 2, 4, 12);
            p.drawRect(2, 6, 12, 4);
        }));
    Put("User_MINUS", image([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 0, 0));
            p.drawRect(2, 6, 12, 4);
        }));
    Put("V_PRACTICE", image([&](QPainter& p) { check(p, QColor(0, 160, 0)); }));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_board_art <folder> | --sums\n");
        return 2;
    }
    vqplatform::EnsureApplication();
    const Glyphs glyphs;
    PieceStrips(glyphs);
    Cursors(glyphs);
    Textures();
    Markers();
    ContentsImages();
    const std::string arg = argv[1];
    if (arg == "--sums") {
        for (const auto& [name, image] : art)
            std::printf("%s %016llx\n", name.c_str(),
                        static_cast<unsigned long long>(vqplatform::ImageChecksum(image)));
        return 0;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make_board_art: cannot make %s\n", argv[1]);
        return 1;
    }
    for (const auto& [name, image] : art)
        if (!image.save(folder + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png"))) {
            std::fprintf(stderr, "make_board_art: cannot write %s.png\n", name.c_str());
            return 1;
        }
    return 0;
}
