// The generated board art: every image against its frozen checksum, and
// the properties the board code relies on (strip layouts, colours, mask
// corners, the hatch rule, textures, marker frames, cursors).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "platform/ImageChecksum.h"
#include "testing/Files.h"

namespace {

// Load appends the file name directly, so the path has to end in a slash.
const QString kArt = QString::fromStdString(vqtesting::BinaryPath("bin/art/"));
// Sizes below 56 keep a piece set in one strip, the sizes from 56 up in two.
constexpr int kSizes[] = {14, 18, 24, 32, 40, 48, 56, 68, 80};
// Written with full alpha, because pixel() on an RGB32 image returns it that way.
constexpr QRgb kMask = 0xFF808000;

// A missing file gives a null image and no error here; the tests notice it by their null or size
// checks.
QImage Load(const std::string& name) {
    return QImage(kArt + QString::fromStdString(name) + QStringLiteral(".png"));
}

// Image i of a piece set at size s, whichever strip holds it.
QImage PieceImage(int set, int s, int i) {
    const std::string base = std::string(set == 0 ? "PIECES_" : "PIECES") + std::to_string(s);
    // One strip holds all the images side by side, so image i starts at i * s. From 56 up the
    // second strip starts with image 18: image 23 at size 56 is the sixth there, at x = 5 * 56 =
    // 280.
    if (s < 56) return Load(base).copy(i * s, 0, s, s).convertToFormat(QImage::Format_RGB32);
    return Load(base + (i < 18 ? "_1" : "_2"))
        .copy((i < 18 ? i : i - 18) * s, 0, s, s)
        .convertToFormat(QImage::Format_RGB32);
}

TEST(BoardArt, ChecksumsMatchTheFrozenList) {
    std::ifstream in(vqtesting::SourcePath("views/tests/data/board_art.sums"));
    ASSERT_TRUE(in) << "board_art.sums";
    std::map<std::string, std::string> sums;
    for (std::string name, sum; in >> name >> sum;) sums[name] = sum;
    // An exact count, so a list cut short fails here and does not pass with fewer images compared.
    // It has to change with the list when an image is added or removed.
    ASSERT_EQ(sums.size(), 129u);
    std::set<std::string> files;
    // Cuts off ".png", as the lists hold bare names.
    for (const QString& f : QDir(kArt).entryList({QStringLiteral("*.png")}, QDir::Files))
        files.insert(f.chopped(4).toStdString());
    // The folder holds the board art and the skin art drawn after it.
    std::set<std::string> listed;
    for (const auto& [name, sum] : sums) listed.insert(name);
    // Only the names are used from this list; the checksums compared below are those of the board
    // art.
    std::ifstream skin(vqtesting::SourcePath("views/tests/data/skin_art.sums"));
    for (std::string name, sum; skin >> name >> sum;) listed.insert(name);
    // Compared as sets, so a stray file in the folder fails as well as a missing one.
    EXPECT_EQ(files, listed);
    for (const auto& [name, sum] : sums) {
        const QImage image = Load(name);
        ASSERT_FALSE(image.isNull()) << name;
        // Sixteen hex digits and the closing zero. The leading zeros of the format matter, since
        // the comparison is one of text.
        char text[17];
        std::snprintf(text, sizeof text, "%016llx",
                      static_cast<unsigned long long>(vqplatform::ImageChecksum(image)));
        EXPECT_EQ(text, sum) << name
                             << " (make_board_art --sums prints the new list after a deliberate change)";
    }
}

TEST(BoardArt, PieceStripsColoursMasksAndHatch) {
    // The sixteen colours set 0 may use. Set 1 is not held to them, only to the limit of 256
    // different colours.
    const std::set<QRgb> standard = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                                     0xFF008080, 0xFF808080, 0xFFC0C0C0, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                     0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
    int strips = 0;
    for (int set = 0; set < 2; ++set) {
        std::set<QRgb> colours;
        for (int s : kSizes) {
            const std::string base = std::string(set == 0 ? "PIECES_" : "PIECES") + std::to_string(s);
            // The same 38 images either way: in one strip, or split into 18 and 20.
            const std::vector<std::pair<std::string, int>> parts =
                s < 56 ? std::vector<std::pair<std::string, int>>{{base, 38}}
                       : std::vector<std::pair<std::string, int>>{{base + "_1", 18}, {base + "_2", 20}};
            for (const auto& [name, count] : parts) {
                const QImage strip = Load(name).convertToFormat(QImage::Format_RGB32);
                // Stops the test on a wrong size, before pixels are read by these dimensions.
                ASSERT_EQ(strip.size(), QSize(count * s, s)) << name;
                ++strips;
                for (int y = 0; y < strip.height(); ++y)
                    for (int x = 0; x < strip.width(); ++x) colours.insert(strip.pixel(x, y));
            }
            for (int i = 0; i <= 12; ++i) {  // pieces and question marks stand on the mask colour
                const QImage image = PieceImage(set, s, i);
                for (QPoint corner : {QPoint(0, 0), QPoint(s - 1, 0), QPoint(0, s - 1), QPoint(s - 1, s - 1)})
                    EXPECT_EQ(image.pixel(corner), kMask) << set << " size " << s << " image " << i;
            }
            // Image 36 is the bare hatch: black where x + y is a multiple of 4, so (1, 3) is black
            // and (1, 2) white. The next check uses it as the reference.
            const QImage hatch = PieceImage(set, s, 36);
            for (int y = 0; y < s; ++y)
                for (int x = 0; x < s; ++x)
                    ASSERT_EQ(hatch.pixel(x, y), (x + y) % 4 == 0 ? 0xFF000000u : 0xFFFFFFFFu)
                        << set << " size " << s << " at " << x << "," << y;
            // The hatched copy of the white king: the king where it is, the
            // hatch where the plain image has the mask colour.
            const QImage king = PieceImage(set, s, 5), hatchedKing = PieceImage(set, s, 23);
            // The hatched image lies 18 after its plain one, 23 against 5. From size 56 up they
            // come from different strips, so this also checks that the two strips fit together.
            for (int y = 0; y < s; ++y)
                for (int x = 0; x < s; ++x)
                    ASSERT_EQ(hatchedKing.pixel(x, y),
                              king.pixel(x, y) == kMask ? hatch.pixel(x, y) : king.pixel(x, y));
        }
        if (set == 0) {
            for (QRgb c : colours) EXPECT_TRUE(standard.contains(c)) << std::hex << c;
        }
        // The colours were gathered over every size of the set, so the limit holds for the set as
        // a whole and not per strip.
        EXPECT_LE(colours.size(), 256u);
    }
    // Six sizes with one strip and three with two make 12 for each set.
    EXPECT_EQ(strips, 24);
}

TEST(BoardArt, TexturesMarkersAndCursors) {
    for (const char* name : {"WOODDARK", "WOODMED", "WOODLITE", "MARBLEDARK", "MARBLEMED", "MARBLELITE"}) {
        const QImage t = Load(name).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(t.size(), QSize(128, 128)) << name;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const QRgb c = t.pixel(x, y);
                // ASSERT ends the test at the first bad pixel; EXPECT could report thousands for
                // one image.
                ASSERT_NE(c, 0xFF000000u) << name;
                ASSERT_NE(c, 0xFFFFFFFFu) << name;
            }
    }
    // Dark, medium and light of one pattern.
    const auto mean = [](const char* name) {
        const QImage t = Load(name);
        long sum = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) sum += qGray(t.pixel(x, y));
        // A whole number, so two shades pass the comparisons below only if their rounded-down
        // averages differ: 100.2 and 100.9 would count as equal.
        return sum / (128 * 128);
    };
    EXPECT_LT(mean("WOODDARK"), mean("WOODMED"));
    EXPECT_LT(mean("WOODMED"), mean("WOODLITE"));
    EXPECT_LT(mean("MARBLEDARK"), mean("MARBLEMED"));
    EXPECT_LT(mean("MARBLEMED"), mean("MARBLELITE"));

    int markers = 0;
    const auto marker = [&](const std::string& name, int s, int frames) {
        const QImage m = Load(name);
        EXPECT_EQ(m.size(), QSize(s * frames, s)) << name;
        // Each frame on black, the transparent colour, with a picture on it.
        for (int k = 0; k < frames; ++k) {
            int black = 0;
            // Counts the black pixels of frame k alone. At size 24 there must be more than 192 and
            // fewer than 576, which rules out both a frame without enough background and an empty
            // one.
            for (int y = 0; y < s; ++y)
                for (int x = 0; x < s; ++x) black += m.pixel(k * s + x, y) == 0xFF000000u;
            EXPECT_GT(black, s * s / 3) << name << " frame " << k;
            EXPECT_LT(black, s * s) << name << " frame " << k;
        }
        ++markers;
    };
    // Four frames up to size 24 and five above. Three kinds in nine sizes give 27 strips.
    for (const char* kind : {"ATT", "DEF", "IMP"})
        for (int s : kSizes) marker(std::string("MRK") + kind + std::to_string(s), s, s <= 24 ? 4 : 5);
    // Seven frames each, from size 32 up. These 12 strips, the 27 above and the two below make the
    // 41 expected.
    for (const char* kind : {"Mush", "stro"})
        for (int s : {32, 40, 48, 56, 68, 80}) marker(std::string("MRK") + kind + std::to_string(s), s, 7);
    marker("MRKUNDEF24", 24, 4);
    marker("MRKUNDEF32", 32, 5);
    EXPECT_EQ(markers, 41);

    int cursors = 0;
    for (const char* colour : {"W", "B"})
        for (const char* piece : {"P", "N", "B", "R", "Q", "K"})
            for (const char* set : {"", "1"})
                for (int s : {32, 16}) {
                    // The names are put together from the loop values, for example CUR_WN1_32.
                    const QImage c =
                        Load(std::string("CUR_") + colour + piece + set + "_" + std::to_string(s));
                    ASSERT_EQ(c.size(), QSize(s, s));
                    EXPECT_TRUE(c.hasAlphaChannel());
                    // The corner must be fully transparent and the middle fully opaque, so an
                    // image that lost its alpha or its picture fails.
                    EXPECT_EQ(qAlpha(c.pixel(0, 0)), 0);
                    EXPECT_EQ(qAlpha(c.pixel(s / 2, s / 2)), 255) << colour << piece << set << s;
                    ++cursors;
                }
    // Two colours, six pieces, two sets and two sizes: 2 * 6 * 2 * 2 = 48.
    EXPECT_EQ(cursors, 48);
}

}  // namespace
