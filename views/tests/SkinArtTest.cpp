// The generated skin art: every image against its frozen checksum, and what
// the skin controls rely on (the button pictures' colours, seamless tiles
// found ignoring case, every cursor slot of the program start filled, the
// side-to-move arrows and mode pictures, the title picture's size and
// board).
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "platform/ImageChecksum.h"
#include "platform/TCursorTable.h"
#include "platform/TResourceStore.h"
#include "testing/Files.h"
#include "views/RegisterPieceCursors.h"

namespace {

using vqplatform::TCursorTable;
using vqplatform::TResourceStore;

// The path ends in a slash, so a picture name can be appended to it directly.
const QString kArt = QString::fromStdString(vqtesting::BinaryPath("bin/art/"));
// Opaque olive, the colour that marks see-through pixels in these pictures. A pixel has to have
// its alpha set to 255 before it is compared with this value.
constexpr QRgb kMask = 0xFF808000;

// A missing or unreadable file gives a null image, not an error, so callers check isNull() or the
// size before they read pixels.
QImage Load(const std::string& name) {
    return QImage(kArt + QString::fromStdString(name) + QStringLiteral(".png"));
}

// Collects the distinct colours inside part, which must lie within the image. QRect's bottom() and
// right() name the last row and column inside it, hence the <= in both loops. Alpha is forced to
// 255 so that the set can be compared with opaque constants whatever format the file was loaded
// in.
std::set<QRgb> Colours(const QImage& image, QRect part) {
    std::set<QRgb> colours;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) colours.insert(image.pixel(x, y) | 0xFF000000u);
    return colours;
}

// Reads pairs of picture name and checksum, separated by white space, then recomputes the checksum
// from each picture on disk.
TEST(SkinArt, ChecksumsMatchTheFrozenList) {
    std::ifstream in(vqtesting::SourcePath("views/tests/data/skin_art.sums"));
    ASSERT_TRUE(in) << "skin_art.sums";
    std::map<std::string, std::string> sums;
    // Reading stops at the first pair that can't be read whole, and a repeated name overwrites its
    // earlier entry. Both make the map smaller, which the count below catches.
    for (std::string name, sum; in >> name >> sum;) sums[name] = sum;
    // Without this count an empty or shortened list would pass, since the loop below would have
    // little or nothing to check. It has to change when pictures join or leave the list.
    ASSERT_EQ(sums.size(), 69u);
    for (const auto& [name, sum] : sums) {
        const QImage image = Load(name);
        ASSERT_FALSE(image.isNull()) << name;
        // Sixteen hex digits and the closing zero. The format pads on the left, so a checksum of
        // 0xab becomes 00000000000000ab; the list has to hold its sums in the same padded
        // lower-case form.
        char text[17];
        std::snprintf(text, sizeof text, "%016llx",
                      static_cast<unsigned long long>(vqplatform::ImageChecksum(image)));
        EXPECT_EQ(text, sum)
            << name << " (make_skin_art --sums <art folder> prints the new list after a deliberate change)";
    }
}

TEST(SkinArt, ButtonPicturesUpInStandardColoursDisabledInWhiteAndGrey) {
    const std::set<QRgb> standard = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                                     0xFF008080, 0xFF808080, 0xFFC0C0C0, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                     0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
    // Compared as a whole set further down: each of the three colours must occur in the disabled
    // half, and no other may.
    const std::set<QRgb> disabled = {kMask, 0xFFFFFFFF, 0xFF808080};
    for (const char* name : {"MBBOK", "MBBCANCEL", "MBBHELP", "MBBYES", "MBBNO", "MBBCLOSE", "MBBABORT",
                             "MBBRETRY", "MBBIGNORE", "MBBALL"}) {
        const QImage strip = Load(name);
        const int h = std::string(name) == "MBBALL" ? 19 : 18;
        ASSERT_EQ(strip.size(), QSize(36, h)) << name;
        // The strip holds two pictures of 18 columns side by side: columns 0 to 17 are the up
        // picture, 18 to 35 the disabled one.
        const std::set<QRgb> up = Colours(strip, QRect(0, 0, 18, h));
        for (QRgb c : up) EXPECT_TRUE(standard.contains(c)) << name << " " << std::hex << c;
        EXPECT_TRUE(up.contains(0xFF000000)) << name << ": black outlines";
        // The mask colour and black already make two, so a third means that something is actually
        // coloured in.
        EXPECT_GE(up.size(), 3u) << name << ": a coloured picture";
        EXPECT_EQ(strip.pixel(0, 0) | 0xFF000000u, kMask) << name;
        EXPECT_EQ(Colours(strip, QRect(18, 0, 18, h)), disabled) << name;
        // Every outline pixel of the up picture stands beside a coloured one.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 18; ++x) {
                // Only black pixels are examined. One whose direct neighbours are all black or
                // mask colour fails, so a black area three pixels thick, or a loose black line on
                // the mask, is not accepted.
                if ((strip.pixel(x, y) | 0xFF000000u) != 0xFF000000u) continue;
                bool beside = false;
                for (QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q(x + d.x(), y + d.y());
                    // Neighbours outside the up picture don't count. At x = 17 the right-hand
                    // neighbour would be column 18, which already belongs to the disabled picture.
                    if (q.x() < 0 || q.y() < 0 || q.x() >= 18 || q.y() >= h) continue;
                    const QRgb c = strip.pixel(q) | 0xFF000000u;
                    beside = beside || (c != kMask && c != 0xFF000000u);
                }
                ASSERT_TRUE(beside) << name << " at " << x << "," << y;
            }
    }
}

TEST(SkinArt, TilesAreSeamlessAndFoundIgnoringCase) {
    // The same tile is asked for in several spellings, because the names reach the store in
    // differing case.
    TResourceStore store(kArt);
    for (const char* set : {"Wood1_", "Marble1_", "Marble2_", "MARBLE2_", "marble2_", "marble1_"}) {
        const QImage tile = store.LoadImage(std::string(set) + "BACK");
        ASSERT_EQ(tile.size(), QSize(96, 96)) << set;
        // Across the seam the colours change no more than between neighbours
        // inside the tile.
        long inside = 0, seam = 0;
        // The sum of the three channel differences, from 0 for equal colours to 765 for black
        // against white.
        const auto diff = [&](QPoint a, QPoint b) {
            const QRgb p = tile.pixel(a), q = tile.pixel(b);
            return std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        };
        // Both sums take 192 pairs: 96 across a vertical line and 96 across a horizontal one. The
        // seam pairs edge 95 with edge 0, which meet when the tile repeats; the inside pairs 47
        // with 48 in the middle.
        for (int k = 0; k < 96; ++k) {
            seam += diff(QPoint(95, k), QPoint(0, k)) + diff(QPoint(k, 95), QPoint(k, 0));
            inside += diff(QPoint(47, k), QPoint(48, k)) + diff(QPoint(k, 47), QPoint(k, 48));
        }
        // The 96 allows half a level per pair, so a nearly flat tile isn't failed for tiny steps.
        // With an average inside step of 5, inside is 960 and seam may reach 2016, an average of
        // 10.5.
        EXPECT_LE(seam, 2 * inside + 96) << set;
        // A tile of one flat colour would pass the seam check with both sums at 0; this rules it
        // out.
        EXPECT_GT(Colours(tile, tile.rect()).size(), 50u) << set << ": a texture";
    }
    EXPECT_TRUE(store.LoadImage("marble2_back") == store.LoadImage("MARBLE2_BACK"));
    // The counterpart of the line above: two different tiles must not compare equal, as they would
    // if the store gave one image for every name.
    EXPECT_FALSE(store.LoadImage("Marble2_BACK") == store.LoadImage("Marble1_BACK"));
}

TEST(SkinArt, EveryCursorSlotOfTheProgramStartIsFilled) {
    TResourceStore store(kArt);
    TCursorTable cursors;
    vqviews::RegisterPieceCursors(store, cursors);
    // Each number here stands for a 32 x 32 cursor, and the number 100 lower for its 16 x 16 form:
    // -20 goes with -120.
    const int firsts[] = {-20, -21, -22, -23, -24, -25, -26, -40, -41,
                          -42, -43, -44, -45, -46, -60, -61, -62, -63};
    // A "+" cursor is numbered 10 below its plain form: -30 belongs to -20, -56 to -46 and -70 to
    // -60. The plain cursors -61 to -63 have no partner here.
    const int plus[] = {-30, -31, -32, -33, -34, -35, -36, -50, -51, -52, -53, -54, -55, -56, -70};
    for (int s : firsts) {
        ASSERT_TRUE(cursors.Has(s)) << s;
        ASSERT_TRUE(cursors.Has(s - 100)) << s - 100;
        EXPECT_EQ(cursors.Image(s).size(), QSize(32, 32)) << s;
        EXPECT_EQ(cursors.Image(s - 100).size(), QSize(16, 16)) << s;
        EXPECT_EQ(qAlpha(cursors.Image(s).pixel(0, 0)), 0) << s;
    }
    for (int s : plus) {
        ASSERT_TRUE(cursors.Has(s)) << s;
        ASSERT_TRUE(cursors.Has(s - 100)) << s - 100;
        // The "+" form is its plain form with a badge in the corner: a white
        // box, framed, with the plus at its centre.
        for (int offset : {0, -100}) {
            // For s = -30 this compares -20 with -30, then with offset -100 the small forms -120
            // and -130. Both images go to one format so that their pixels can be compared bit for
            // bit.
            const QImage plain = cursors.Image(s + 10 + offset).convertToFormat(QImage::Format_ARGB32);
            const QImage badge = cursors.Image(s + offset).convertToFormat(QImage::Format_ARGB32);
            // n is the badge's side, a its first column and row, m its centre. At 32 pixels that
            // is 11, 21 and 26; at 16 pixels it is 7, 9 and 12.
            const int n = plain.width() == 32 ? 11 : 7, a = plain.width() - n, m = a + n / 2;
            for (int y = 0; y < plain.height(); ++y)
                for (int x = 0; x < plain.width(); ++x)
                    if (x < a || y < a) {
                        ASSERT_EQ(badge.pixel(x, y), plain.pixel(x, y)) << s << " " << x << "," << y;
                    }
            EXPECT_EQ(badge.pixel(a, a), 0xFF000000u) << s;
            EXPECT_EQ(badge.pixel(m, m), 0xFF000000u) << s;
            EXPECT_EQ(badge.pixel(a + 1, a + 1), 0xFFFFFFFFu) << s;
        }
    }
    // The hand's fingertip is at the centre, the hot spot; above it nothing.
    ASSERT_TRUE(cursors.Has(vqviews::kPointCursor));
    const QImage hand = cursors.Image(vqviews::kPointCursor);
    ASSERT_EQ(hand.size(), QSize(32, 32));
    EXPECT_EQ(cursors.HotSpot(vqviews::kPointCursor), QPoint(16, 16));
    EXPECT_EQ(qAlpha(hand.pixel(16, 16)), 255);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(qAlpha(hand.pixel(x, y)), 0) << x << "," << y;
}

TEST(SkinArt, MoveArrowsPointFromTheSideToMoveAndModePicturesFillTheirSquare) {
    TResourceStore store(kArt);
    struct Set {
        const char* prefix;
        QSize size;
    };
    for (const Set& set : {Set{"MOVE", QSize(24, 32)}, Set{"MOVE1", QSize(16, 24)}})
        for (const char* side : {"WHITE", "BLACK"}) {
            const std::string name = std::string(set.prefix) + side;
            const QImage up = store.LoadImage(name + "UP").convertToFormat(QImage::Format_ARGB32);
            const QImage down = store.LoadImage(name + "DOWN").convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(up.size(), set.size) << name;
            // Down must be up flipped top to bottom, pixel for pixel, so the shape checks below
            // need to look only at up.
            EXPECT_TRUE(down == up.mirrored(false, true)) << name;
            const int w = up.width(), h = up.height(), mid = w / 2;
            // The head at the top spans nearly the width; the shaft below
            // is narrow; the corners are clear.
            int headWidth = 0, shaftWidth = 0;
            for (int x = 0; x < w; ++x) {
                // Counts the pixels that aren't fully transparent in one row through the head and
                // one through the shaft: rows 10 and 28 of the 32-high arrow, rows 8 and 20 of the
                // 24-high one.
                headWidth += qAlpha(up.pixel(x, h / 3)) != 0;
                shaftWidth += qAlpha(up.pixel(x, h - 4)) != 0;
            }
            // With the next check this allows a head of at least 20 and a shaft of at most 14
            // pixels at width 24, and at least 12 and at most 10 at width 16.
            EXPECT_GE(headWidth, w - 4) << name;
            EXPECT_LT(shaftWidth, w / 2 + 3) << name;
            EXPECT_EQ(qAlpha(up.pixel(0, 0)), 0) << name;
            EXPECT_EQ(qAlpha(up.pixel(0, h - 1)), 0) << name;
            // The side's colour inside, the other one around it.
            const bool white = std::string(side) == "WHITE";
            EXPECT_EQ(up.pixel(mid, h / 2), white ? 0xFFFFFFFFu : 0xFF000000u) << name;
            int top = 0;
            while (top < h && qAlpha(up.pixel(mid, top)) == 0) ++top;
            EXPECT_LE(top, 2) << name << ": the tip at the top";
            // The first visible pixel down the middle column belongs to the outline, so it has the
            // opposite colour to the fill checked above.
            EXPECT_EQ(up.pixel(mid, top), white ? 0xFF000000u : 0xFFFFFFFFu) << name;
        }
    for (const char* name : {"MODESTUDY", "MODEPRACTICE", "MODETYPICAL", "MODETEST"}) {
        const QImage picture = store.LoadImage(name);
        ASSERT_EQ(picture.size(), QSize(32, 32)) << name;
        EXPECT_EQ(picture.pixel(0, 0) | 0xFF000000u, kMask) << name;
        const std::set<QRgb> colours = Colours(picture, picture.rect());
        EXPECT_TRUE(colours.contains(0xFF000000u)) << name << ": black outlines";
        // The mask colour, black and at least two more.
        EXPECT_GE(colours.size(), 4u) << name;
    }
}

TEST(SkinArt, TitlePictureHoldsTheInitialPositionFromThePieceArt) {
    // In RGB32 pixel() reports alpha 255, so the colours below are compared directly, without
    // setting alpha first.
    const QImage course = Load("COURSE").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(course.size(), QSize(515, 290));
    // The board at (28, 48) in 24-pixel squares: the white king's picture on
    // e1 where the piece strip has no mask colour, the black rook on a8.
    const QImage pieces = Load("PIECES24").convertToFormat(QImage::Format_RGB32);
    // Compares picture index of the piece strip with one board square; col 0 is the a-file and row
    // 0 the eighth rank. For e1, col 4 and row 7, the square starts at x = 28 + 96 = 124 and y =
    // 48 + 168 = 216. Mask pixels are skipped, since the square's own colour shows there.
    const auto same = [&](int index, int col, int row) {
        int shown = 0;
        for (int v = 0; v < 24; ++v)
            for (int u = 0; u < 24; ++u) {
                const QRgb c = pieces.pixel(index * 24 + u, v);
                if (c == kMask) continue;
                ++shown;
                if (course.pixel(28 + col * 24 + u, 48 + row * 24 + v) != c) return false;
            }
        // A strip cell of nothing but mask colour would have no pixel to disagree, so it must not
        // count as a match.
        return shown > 0;
    };
    EXPECT_TRUE(same(5, 4, 7)) << "white king on e1";
    EXPECT_TRUE(same(10, 0, 0)) << "black rook on a8";
    EXPECT_TRUE(same(0, 3, 6)) << "white pawn on d2";
    // Shows that the comparison can fail: the same king picture must not be found one square to
    // the left.
    EXPECT_FALSE(same(5, 3, 7)) << "no king on d1";
    EXPECT_EQ(course.pixel(27, 47), 0xFF000000u) << "the board's frame";
    // The title: navy letters right of the board.
    int navy = 0;
    // The board's eight squares end at x = 28 + 192 - 1 = 219, so columns from 240 on leave out
    // the board and its frame.
    for (int y = 0; y < 290; ++y)
        for (int x = 240; x < 515; ++x) navy += course.pixel(x, y) == 0xFF000080u;
    EXPECT_GT(navy, 2000);
}

}  // namespace
