// Writes the skin's bitmap resources as PNG files into the art folder, beside
// the board art that make_board_art wrote there first:
//   - the stock pictures of the skin button, "MBBOK" ... "MBBALL": two
//     images side by side, up (the 16 standard colours with black outlines)
//     and disabled (white and grey only), on the mask colour RGB(128,128,0);
//   - the seamless 96 x 96 panel tiles "WOOD1_BACK", "MARBLE1_BACK" and
//     "MARBLE2_BACK";
//   - the drag cursors the board art lacks (question marks, the empty square,
//     the null move, the negation sign, the "+" forms of every carried
//     cursor) and the pointing hand "POINTCURSOR";
//   - the side-to-move arrows "MOVEWHITEUP", "MOVEBLACKUP", "MOVEWHITEDOWN",
//     "MOVEBLACKDOWN" (24 x 32) and "MOVE1WHITEUP" ... (16 x 24): the side's
//     colour, pointing up or down;
//   - the mode pictures (32 x 32) "MODESTUDY", "MODEPRACTICE", "MODETYPICAL"
//     and "MODETEST", the course data's ModeImages in that order;
//   - the title picture "COURSE", 515 x 290: a marble ground, the initial
//     position at 24 pixels from the board art and the title in outlines.
//   make_skin_art <folder>          writes <folder>/<resource name>.png
//   make_skin_art --sums <folder>   prints the checksum of every image instead
//
// Everything is drawn without antialiasing from code, integer noise of fixed
// seeds and the unhinted outlines of Liberation Sans Bold, so the output
// depends on nothing but this file, the font, the board art and Qt's
// rasteriser. The checksum is the board art's: FNV-1a 64 over the width, the
// height and the ARGB pixels (32-bit little-endian words).
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTransform>
#include <algorithm>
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

constexpr const char* kTitleFont = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";

constexpr QRgb kMask = 0xFF808000;  // RGB(128,128,0)
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kGrey = 0xFF808080;
constexpr QRgb kClear = 0x00000000;

// The standard colours used for pictures (olive is the mask and stays out).
constexpr QRgb kMaroon = 0xFF800000, kGreen = 0xFF008000, kNavy = 0xFF000080, kTeal = 0xFF008080,
               kSilver = 0xFFC0C0C0, kRed = 0xFFFF0000, kLime = 0xFF00FF00, kYellow = 0xFFFFFF00,
               kBlue = 0xFF0000FF;

std::map<std::string, QImage> art;
QString boardArt;  // the folder of the board art

void Put(const std::string& name, const QImage& image) {
    art[name] = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage Filled(int w, int h, QRgb fill, QImage::Format format = QImage::Format_ARGB32) {
    QImage image(w, h, format);
    image.fill(fill);
    return image;
}

QImage LoadBoardArt(const char* name) {
    const QImage image(boardArt + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    if (image.isNull()) {
        std::fprintf(stderr, "make_skin_art: the board art lacks %s (run make_board_art first)\n", name);
        std::exit(1);
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

void Begin(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
}

// Every background pixel that touches (4-neighbour) a drawn pixel other
// than black becomes black: the outline of what was drawn.
void Outline(QImage& image, QRgb background) {
    const QImage source = image.copy();
    const int w = image.width(), h = image.height();
    const auto drawn = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        const QRgb c = source.pixel(x, y);
        return c != background && c != kBlack;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (source.pixel(x, y) == background &&
                (drawn(x + 1, y) || drawn(x - 1, y) || drawn(x, y + 1) || drawn(x, y - 1)))
                image.setPixel(x, y, kBlack);
}

QPolygonF Poly(std::initializer_list<QPointF> points) {
    return QPolygonF(QList<QPointF>(points));
}

// ---- the stock pictures of the skin button

// An up picture of w x h: shapes drawn by `draw` on the mask, outlined.
QImage UpPicture(int w, int h, const std::function<void(QPainter&)>& draw) {
    QImage image = Filled(w, h, kMask);
    {
        QPainter p(&image);
        Begin(p);
        p.setPen(Qt::NoPen);
        draw(p);
    }
    Outline(image, kMask);
    return image;
}

// The disabled picture of an up picture: its black and dark pixels in grey
// over the same pixels in white one pixel right and down; its light colours
// white.
QImage DisabledPicture(const QImage& up) {
    const int w = up.width(), h = up.height();
    const auto dark = [&](int x, int y) {
        const QRgb c = up.pixel(x, y);
        return c != kMask && qGray(c) < 128;
    };
    QImage image = Filled(w, h, kMask);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (up.pixel(x, y) != kMask && !dark(x, y)) image.setPixel(x, y, kWhite);
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x)
            if (dark(x, y)) image.setPixel(x + 1, y + 1, kWhite);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (dark(x, y)) image.setPixel(x, y, kGrey);
    return image;
}

void Stock(const std::string& name, int h, const std::function<void(QPainter&)>& draw) {
    const QImage up = UpPicture(18, h, draw);
    QImage strip = Filled(36, h, kMask);
    {
        QPainter p(&strip);
        p.drawImage(0, 0, up);
        p.drawImage(18, 0, DisabledPicture(up));
    }
    Put(name, strip.convertToFormat(QImage::Format_RGB32));
}

void Check(QPainter& p, QRgb colour, double dx = 0, double dy = 0) {
    p.setBrush(QColor::fromRgb(colour));
    p.drawPolygon(Poly({{2 + dx, 9 + dy},
                        {5 + dx, 9 + dy},
                        {7 + dx, 11 + dy},
                        {13 + dx, 3 + dy},
                        {16 + dx, 3 + dy},
                        {8 + dx, 15 + dy},
                        {6 + dx, 15 + dy}}));
}

void Ring(QPainter& p, QRgb colour, QRectF outer, double thick) {
    QPainterPath ring;
    ring.addEllipse(outer);
    ring.addEllipse(outer.adjusted(thick, thick, -thick, -thick));
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(ring, QColor::fromRgb(colour));
}

void StockPictures() {
    Stock("MBBOK", 18, [](QPainter& p) { Check(p, kGreen); });
    Stock("MBBYES", 18, [](QPainter& p) { Check(p, kLime); });
    Stock("MBBCANCEL", 18, [](QPainter& p) {
        p.setBrush(QColor::fromRgb(kRed));
        p.drawPolygon(Poly({{3, 5}, {5, 3}, {15, 13}, {13, 15}}));
        p.drawPolygon(Poly({{13, 3}, {15, 5}, {5, 15}, {3, 13}}));
    });
    Stock("MBBNO", 18, [](QPainter& p) {
        Ring(p, kRed, QRectF(2, 2, 14, 14), 3);
        p.setBrush(QColor::fromRgb(kRed));
        p.drawPolygon(Poly({{4, 6}, {6, 4}, {14, 12}, {12, 14}}));
    });
    Stock("MBBHELP", 18, [](QPainter& p) {
        QPainterPath hook;
        const QRectF arc(5, 2, 8, 7);
        hook.arcMoveTo(arc, 160);
        hook.arcTo(arc, 160, -250);
        hook.lineTo(9, 11);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgb(kBlue), 2.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(kBlue));
        p.drawRect(8, 13, 3, 3);
    });
    Stock("MBBCLOSE", 18, [](QPainter& p) {
        p.setBrush(QColor::fromRgb(kTeal));  // the door frame
        p.drawRect(3, 2, 10, 14);
        p.setBrush(QColor::fromRgb(kSilver));  // the doorway
        p.drawRect(5, 4, 6, 12);
        p.setBrush(QColor::fromRgb(kMaroon));  // the open door
        p.drawPolygon(Poly({{11, 4}, {16, 2}, {16, 16}, {11, 16}}));
        p.setBrush(QColor::fromRgb(kYellow));
        p.drawRect(12, 9, 1, 2);
    });
    Stock("MBBABORT", 18, [](QPainter& p) {
        p.setBrush(QColor::fromRgb(kRed));
        p.drawPolygon(Poly({{6, 2}, {12, 2}, {16, 6}, {16, 12}, {12, 16}, {6, 16}, {2, 12}, {2, 6}}));
        p.setBrush(QColor::fromRgb(kWhite));
        p.drawRect(5, 8, 8, 2);
    });
    Stock("MBBRETRY", 18, [](QPainter& p) {
        QPainterPath arc;
        const QRectF box(3, 3, 12, 12);
        arc.arcMoveTo(box, 100);
        arc.arcTo(box, 100, 260);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgb(kGreen), 2.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawPath(arc);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(kGreen));
        p.drawPolygon(Poly({{6, 0.5}, {11, 3.5}, {6, 7.5}}));
    });
    Stock("MBBIGNORE", 18, [](QPainter& p) {
        p.setBrush(QColor::fromRgb(kRed));  // what is passed over
        p.drawRect(7, 9, 3, 7);
        p.setBrush(QColor::fromRgb(kNavy));
        p.drawPolygon(Poly({{1, 7}, {10, 7}, {10, 3}, {16, 8}, {10, 13}, {10, 10}, {1, 10}}));
    });
    Stock("MBBALL", 19, [](QPainter& p) {
        Check(p, kGreen, -1, 2);
        Check(p, kLime, 1, -1);
    });
}

// ---- seamless tiles, 96 x 96

constexpr int kTile = 96;

// Wood: vertical growth rings bent by noise (four rings a tile), fibres.
int WoodValue(int x, int y) {
    const int bend = Fractal(x, y, 31, kTile) - 128;
    const int ring = ((x * 8 / 3 + bend) % 64 + 64) % 64;
    const int profile = ring < 44 ? ring * 4 : (63 - ring) * 9;  // slow rise, sharp fall
    const int fibre = Noise(x, y, 2, 37, kTile) / 5;
    return std::clamp(profile * 3 / 4 + fibre, 0, 255);
}

// Marble: veins along the diagonal (one a tile) bent by turbulence, cloudy
// ground.
int MarbleValue(int x, int y, std::uint32_t seed) {
    const int turb = Fractal(x, y, seed, kTile) - 128;
    const int wave = (((x + y) * 2 + turb * 3 / 2) % 192 + 192) % 192;
    const int d = std::abs(wave - 96);  // 0 at a vein
    const int vein = d < 10 ? (10 - d) * 20 : 0;
    const int cloud = Fractal(x, y, seed + 7, kTile) / 3;
    return std::clamp(255 - vein - cloud, 0, 255);
}

QImage Tile(const std::function<QRgb(int, int)>& colour) {
    QImage image(kTile, kTile, QImage::Format_RGB32);
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x) image.setPixel(x, y, colour(x, y));
    return image;
}

void Tiles() {
    Put("WOOD1_BACK",
        Tile([](int x, int y) { return Blend(qRgb(122, 74, 34), qRgb(200, 146, 86), WoodValue(x, y)); }));
    Put("MARBLE1_BACK", Tile([](int x, int y) {
            return Blend(qRgb(120, 138, 132), qRgb(226, 236, 230), MarbleValue(x, y, 41));
        }));
    Put("MARBLE2_BACK", Tile([](int x, int y) {
            return Blend(qRgb(132, 124, 116), qRgb(232, 226, 214), MarbleValue(x, y, 53));
        }));
}

// ---- cursors, transparent where nothing is drawn

QImage QuestionCursor(int s, int which) {
    QImage image = Filled(s, s, kClear);
    if (which == 2) {
        artshapes::QuestionMark(image, 0, 0, s / 2.0, s, true);
        artshapes::QuestionMark(image, s / 2.0, 0, s / 2.0, s, false);
    } else {
        artshapes::QuestionMark(image, 0, 0, s, s, which == 0);
    }
    return image;
}

// An empty square: a white square in a black frame.
QImage EmptyCursor(int s) {
    QImage image = Filled(s, s, kClear);
    const int a = s / 5, b = s - 1 - a;
    for (int y = a; y <= b; ++y)
        for (int x = a; x <= b; ++x)
            image.setPixel(x, y, x == a || x == b || y == a || y == b ? kBlack : kWhite);
    return image;
}

// The null move: a white disc with a black bar, outlined.
QImage NullCursor(int s) {
    QImage image = Filled(s, s, kClear);
    {
        QPainter p(&image);
        Begin(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(Qt::white));
        const double r = 0.36 * s;
        p.drawEllipse(QPointF(s / 2.0, s / 2.0), r, r);
        p.setBrush(QColor(Qt::black));
        const int t = std::max(2, s / 8);
        p.drawRect(s / 4, (s - t) / 2, s - 2 * (s / 4), t);
    }
    Outline(image, kClear);
    return image;
}

// The negation sign: a red circle with a bar, outlined.
QImage NegCursor(int s) {
    QImage image = Filled(s, s, kClear);
    {
        QPainter p(&image);
        Begin(p);
        const double t = std::max(2.0, std::floor(0.14 * s));
        const double r = 0.40 * s - t / 2;
        p.setPen(QPen(QColor(Qt::red), t, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(s / 2.0, s / 2.0), r, r);
        const double d = r * 0.7071;
        p.drawLine(QPointF(s / 2.0 - d, s / 2.0 - d), QPointF(s / 2.0 + d, s / 2.0 + d));
    }
    Outline(image, kClear);
    return image;
}

// The "+" form: a badge in the bottom-right corner, a black plus on white in
// a black frame.
QImage WithPlus(const QImage& cursor) {
    QImage image = cursor.copy();
    const int s = image.width();
    const int n = s >= 32 ? 11 : 7;  // odd, so the plus is centred
    const int a = s - n, b = s - 1, m = a + n / 2;
    for (int y = a; y <= b; ++y)
        for (int x = a; x <= b; ++x) {
            const bool frame = x == a || x == b || y == a || y == b;
            const bool plus = (x == m && y > a + 1 && y < b - 1) || (y == m && x > a + 1 && x < b - 1);
            image.setPixel(x, y, frame || plus ? kBlack : kWhite);
        }
    return image;
}

// The pointing hand, 32 x 32, the tip of the index finger at the centre.
QImage PointCursor() {
    QImage image = Filled(32, 32, kClear);
    {
        QPainter p(&image);
        Begin(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(Qt::white));
        p.drawRect(15, 17, 3, 11);  // the index finger, its outline's top at y 16
        p.drawRect(19, 22, 2, 6);   // the other fingers' knuckles
        p.drawRect(22, 23, 2, 5);
        p.drawRect(25, 24, 2, 4);
        p.drawRect(11, 24, 3, 3);   // the thumb
        p.drawRect(13, 26, 15, 4);  // the back of the hand
    }
    // The gaps between the fingers stay as lines.
    Outline(image, kClear);
    for (int x : {18, 21, 24})
        for (int y = 23; y < 28; ++y)
            if (image.pixel(x, y) == kClear) image.setPixel(x, y, kBlack);
    return image;
}

void Cursors() {
    const char* pieces[] = {"WP", "WN", "WB", "WR", "WQ", "WK", "BP", "BN", "BB", "BR", "BQ", "BK"};
    for (int s : {32, 16}) {
        const std::string size = "_" + std::to_string(s);
        const QImage white = QuestionCursor(s, 0), black = QuestionCursor(s, 1), empty = EmptyCursor(s);
        Put("CUR_WQUEST" + size, white);
        Put("CUR_BQUEST" + size, black);
        Put("CUR_EMPTY" + size, empty);
        Put("CUR_BWQUEST" + size, QuestionCursor(s, 2));
        Put("CUR_NULL" + size, NullCursor(s));
        Put("CUR_NEG" + size, NegCursor(s));
        Put("CUR_WQUEST" + size + "_PLUS", WithPlus(white));
        Put("CUR_BQUEST" + size + "_PLUS", WithPlus(black));
        Put("CUR_EMPTY" + size + "_PLUS", WithPlus(empty));
        for (const char* piece : pieces) {
            const std::string name = std::string("CUR_") + piece + size;
            Put(name + "_PLUS", WithPlus(LoadBoardArt(name.c_str())));
        }
    }
    Put("POINTCURSOR", PointCursor());
}

// ---- the side-to-move arrows, transparent where nothing is drawn

// Every clear pixel beside (4-neighbour) a black one becomes white: the rim
// that keeps a black arrow visible on a dark ground.
void WhiteRim(QImage& image) {
    const QImage source = image.copy();
    const int w = image.width(), h = image.height();
    const auto black = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && source.pixel(x, y) == kBlack;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (source.pixel(x, y) == kClear &&
                (black(x + 1, y) || black(x - 1, y) || black(x, y + 1) || black(x, y - 1)))
                image.setPixel(x, y, kWhite);
}

// An arrow pointing up of w x h: a head of height `head` over a shaft of
// width `shaft`; white outlined in black, or black rimmed in white.
QImage UpArrow(int w, int h, int head, int shaft, bool white) {
    QImage image = Filled(w, h, kClear);
    const double mid = w / 2.0, l = mid - shaft / 2.0, r = mid + shaft / 2.0;
    {
        QPainter p(&image);
        Begin(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(white ? kWhite : kBlack));
        p.drawPolygon(Poly({{mid, 1},
                            {w - 1.0, 1.0 + head},
                            {r, 1.0 + head},
                            {r, h - 2.0},
                            {l, h - 2.0},
                            {l, 1.0 + head},
                            {1.0, 1.0 + head}}));
    }
    if (white)
        Outline(image, kClear);
    else
        WhiteRim(image);
    return image;
}

// Set 1 "MOVEWHITEUP" ... 24 x 32, set 0 "MOVE1WHITEUP" ... 16 x 24: the
// colour of the side to move, pointing up from the bottom side or down.
void MoveArrows() {
    struct Set {
        const char* prefix;
        int w, h, head, shaft;
    };
    for (const Set& set : {Set{"MOVE", 24, 32, 11, 8}, Set{"MOVE1", 16, 24, 8, 6}})
        for (const bool white : {true, false}) {
            const QImage up = UpArrow(set.w, set.h, set.head, set.shaft, white);
            const std::string name = std::string(set.prefix) + (white ? "WHITE" : "BLACK");
            Put(name + "UP", up);
            Put(name + "DOWN", up.mirrored(false, true));
        }
}

// ---- the mode pictures, 32 x 32 on the mask colour, outlined: Study (an
// open book), Practice (a board with a move), typical positions (a diagram
// card with a star), Test (a sheet on a clipboard with a check)

void Board4(QPainter& p, int left, int top, int square, QRgb light, QRgb dark) {
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            p.setBrush(QColor::fromRgb((row + col) % 2 ? dark : light));
            p.drawRect(left + col * square, top + row * square, square, square);
        }
}

void ModePictures() {
    const auto mode = [](const char* name, const std::function<void(QPainter&)>& draw) {
        Put(name, UpPicture(32, 32, draw).convertToFormat(QImage::Format_RGB32));
    };
    mode("MODESTUDY", [](QPainter& p) {
        p.setBrush(QColor::fromRgb(kWhite));
        p.drawPolygon(Poly({{2, 7}, {15, 9}, {15, 27}, {2, 25}}));
        p.drawPolygon(Poly({{17, 9}, {30, 7}, {30, 25}, {17, 27}}));
        p.setBrush(QColor::fromRgb(kNavy));
        p.drawRect(15, 9, 2, 19);
        for (int y : {13, 16, 19, 22}) {
            p.drawRect(4, y, 9, 1);
            p.drawRect(19, y, 9, 1);
        }
    });
    mode("MODEPRACTICE", [](QPainter& p) {
        Board4(p, 4, 4, 6, kSilver, kTeal);
        p.setPen(QPen(QColor::fromRgb(kRed), 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawLine(QPointF(9, 23), QPointF(19, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(kRed));
        p.drawPolygon(Poly({{24, 8}, {22, 18}, {14, 10}}));
    });
    mode("MODETYPICAL", [](QPainter& p) {
        p.setBrush(QColor::fromRgb(kWhite));
        p.drawRect(5, 2, 22, 28);
        Board4(p, 8, 5, 4, kSilver, kGrey);
        p.setBrush(QColor::fromRgb(kYellow));
        p.drawPolygon(Poly({{16, 20},
                            {18, 24},
                            {22, 24},
                            {19, 26},
                            {20, 30},
                            {16, 27},
                            {12, 30},
                            {13, 26},
                            {10, 24},
                            {14, 24}}));
    });
    mode("MODETEST", [](QPainter& p) {
        p.setBrush(QColor::fromRgb(kMaroon));
        p.drawRect(5, 3, 22, 27);
        p.setBrush(QColor::fromRgb(kWhite));
        p.drawRect(8, 7, 16, 20);
        p.setBrush(QColor::fromRgb(kSilver));
        p.drawRect(12, 2, 8, 4);
        Check(p, kGreen, 7, 9);
    });
}

// ---- the title picture

constexpr int kCourseWidth = 515, kCourseHeight = 290;
constexpr int kSquare = 24;
constexpr int kBoardLeft = 28, kBoardTop = 48;  // the top-left square; its frame one pixel outside

// Text laid out from `origin` (the left end of the base line) in the font
// at `pixels`, as one path of unhinted glyph outlines.
QPainterPath TitlePath(const QRawFont& font, const QString& text, QPointF origin) {
    QPainterPath path;
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    QPointF pen = origin;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        path.addPath(font.pathForGlyph(glyphs[i]).translated(pen));
        pen += advances[i];
    }
    return path;
}

void Course() {
    QImage image = Filled(kCourseWidth, kCourseHeight, kBlack, QImage::Format_RGB32);
    const QImage& ground = art.at("MARBLE1_BACK");
    QPainter p(&image);
    Begin(p);
    for (int y = 0; y < kCourseHeight; y += kTile)
        for (int x = 0; x < kCourseWidth; x += kTile) p.drawImage(x, y, ground);
    // A raised edge of two pixels.
    const auto edge = [&](int inset, QColor light, QColor dark) {
        const int r = kCourseWidth - 1 - inset, b = kCourseHeight - 1 - inset;
        p.setPen(light);
        p.drawLine(inset, inset, r, inset);
        p.drawLine(inset, inset, inset, b);
        p.setPen(dark);
        p.drawLine(inset, b, r, b);
        p.drawLine(r, inset, r, b);
    };
    edge(0, QColor(Qt::white), QColor(64, 64, 64));
    edge(1, QColor(232, 232, 232), QColor(128, 128, 128));

    // The board: wood squares, the shaded pieces of the initial position.
    const QImage light = LoadBoardArt("WOODLITE"), dark = LoadBoardArt("WOODMED");
    const QImage pieces = LoadBoardArt("PIECES24");
    p.setPen(QColor(Qt::black));
    p.setBrush(Qt::NoBrush);
    p.drawRect(kBoardLeft - 1, kBoardTop - 1, 8 * kSquare + 1, 8 * kSquare + 1);
    const int backRank[] = {3, 1, 2, 4, 5, 2, 1, 3};  // rook, knight, bishop, queen, king, ...
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            const int x = kBoardLeft + col * kSquare, y = kBoardTop + row * kSquare;
            const bool darkSquare = (row + col) % 2 == 1;
            p.drawImage(x, y, darkSquare ? dark : light, 0, 0, kSquare, kSquare);
            int index = -1;
            if (row == 0) index = 7 + backRank[col];
            if (row == 1) index = 7;
            if (row == 6) index = 0;
            if (row == 7) index = backRank[col];
            if (index < 0) continue;
            for (int v = 0; v < kSquare; ++v)
                for (int u = 0; u < kSquare; ++u) {
                    const QRgb c = pieces.pixel(index * kSquare + u, v) | 0xFF000000u;
                    if (c != kMask) image.setPixel(x + u, y + v, c);
                }
        }

    // The title: navy outlines filled, a dark shadow, a white rim.
    const QRawFont big(QString::fromLatin1(kTitleFont), 60, QFont::PreferNoHinting);
    const QRawFont small(QString::fromLatin1(kTitleFont), 22, QFont::PreferNoHinting);
    if (!big.isValid() || !small.isValid()) {
        std::fprintf(stderr, "make_skin_art: cannot load %s\n", kTitleFont);
        std::exit(1);
    }
    const auto title = [&](const QRawFont& font, const QString& text, int baseline, QColor fill, int shadow) {
        const double width = TitlePath(font, text, QPointF(0, 0)).boundingRect().width();
        const double left = std::floor(240 + (kCourseWidth - 240 - width) / 2);
        const QPainterPath path = TitlePath(font, text, QPointF(left, baseline));
        p.fillPath(path.translated(shadow, shadow), QColor(48, 48, 48));
        p.strokePath(path, QPen(QColor(Qt::white), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.fillPath(path, fill);
    };
    title(big, QStringLiteral("Chess"), 120, QColor(0, 0, 128), 3);
    title(big, QStringLiteral("Course"), 190, QColor(0, 0, 128), 3);
    title(small, QStringLiteral("Trainer"), 236, QColor(128, 0, 0), 2);
    p.end();
    Put("COURSE", image);
}

}  // namespace

int main(int argc, char** argv) {
    const bool sums = argc == 3 && std::string(argv[1]) == "--sums";
    if (argc != 2 && !sums) {
        std::fprintf(stderr, "usage: make_skin_art <folder> | --sums <folder>\n");
        return 2;
    }
    vqplatform::EnsureApplication();
    boardArt = QString::fromLocal8Bit(argv[argc - 1]);
    StockPictures();
    Tiles();
    Cursors();
    MoveArrows();
    ModePictures();
    Course();
    if (sums) {
        for (const auto& [name, image] : art)
            std::printf("%s %016llx\n", name.c_str(),
                        static_cast<unsigned long long>(vqplatform::ImageChecksum(image)));
        return 0;
    }
    for (const auto& [name, image] : art)
        if (!image.save(boardArt + QLatin1Char('/') + QString::fromStdString(name) +
                        QStringLiteral(".png"))) {
            std::fprintf(stderr, "make_skin_art: cannot write %s.png\n", name.c_str());
            return 1;
        }
    return 0;
}
