// Board sizes, piece image indexes, square painting and the bitmap cache's
// state, size cache, piece sets, backgrounds, cursors and board registry.
#include <gtest/gtest.h>

#include <memory>

#include "chess/TChessPosition.h"
#include "platform/TClock.h"
#include "testing/Files.h"
#include "views/TBitmapCache.h"

namespace vqviews {
namespace {

using namespace vqplatform;
namespace pc = vqchess::PieceCode;

// The strip colour that counts as see-through. Its alpha is full because the tests OR 0xFF000000
// into a strip pixel before comparing it.
constexpr QRgb kMask = 0xFF808000;

// The cache is built from the store and the cursor table, so it is declared after them: members
// are constructed in declaration order and destroyed in reverse.
class BitmapCacheTest : public ::testing::Test {
protected:
    TResourceStore store{QString::fromStdString(vqtesting::BinaryPath("bin/art"))};
    TCursorTable cursors;
    std::unique_ptr<TBitmapCache> cache = std::make_unique<TBitmapCache>(store, cursors);

    // Image i of a strip as generated, whichever part holds it.
    QImage Art(int set, int s, int i) {
        // Set 0 has an underscore before the size and other sets have none: PIECES_32 against
        // PIECES32.
        const std::string base = std::string(set == 0 ? "PIECES_" : "PIECES") + std::to_string(s);
        TResourceStore plain(store.Folder());
        // Below 56 pixels one strip holds all the images, side by side: image 5 at size 32 starts
        // at x 160. From 56 up, images 0 to 17 are in part _1 and the rest in _2, so image 19 is
        // the second one of _2.
        if (s < 56) return plain.LoadBitmap(base).Image().copy(i * s, 0, s, s);
        return plain.LoadBitmap(base + (i < 18 ? "_1" : "_2"))
            .Image()
            .copy((i < 18 ? i : i - 18) * s, 0, s, s);
    }
    QImage Texture(const char* name) { return TResourceStore(store.Folder()).LoadBitmap(name).Image(); }

    // A square drawn on a white bitmap at (4, 4).
    TBitmap Square(std::uint16_t code, bool dots, bool dark, bool background, bool prohibited) {
        // The bitmap leaves 4 pixels free on each side, because the background fill reaches one
        // pixel beyond the square and the tests check where it stops.
        const int s = cache->CurrentPixels();
        TBitmap b(s + 8, s + 8);
        cache->DrawSquare(b.Canvas(), 4, 4, code, dots, dark, background, prohibited);
        return b;
    }
    // Expects the square at (4, 4) to show image i of set 0 over `under`.
    void ExpectImage(const TBitmap& b, int i, QRgb under, const char* what) {
        // Compares pixel by pixel with the strip at the current size; a mask pixel must show
        // `under` instead. An ASSERT that fails here leaves only this helper, and the calling test
        // goes on.
        const int s = cache->CurrentPixels();
        const QImage image = Art(0, s, i);
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                const QRgb p = image.pixel(x, y) | 0xFF000000u;
                ASSERT_EQ(b.Pixel(x + 4, y + 4), p == kMask ? under : p) << what << " at " << x << "," << y;
            }
    }
};

TEST(BoardSizes, Tables) {
    // A pixel count goes down to the largest edge that fits: 31 gives 24 and 79 gives 68. Anything
    // under 14, negative numbers included, gives the smallest size, and anything over 80 the
    // largest.
    const std::pair<int, TBMPSize> pixels[] = {{13, bms14}, {16, bms14}, {31, bms24}, {47, bms40},
                                               {68, bms68}, {81, bms80}, {14, bms14}, {80, bms80},
                                               {-5, bms14}, {79, bms68}};
    for (const auto& [p, index] : pixels) EXPECT_EQ(PixelsToSizeIndex(p), index) << p;
    const int edges[] = {14, 18, 24, 32, 40, 48, 56, 68, 80};
    // The small size is not an exact half: 32 goes with 18, 68 with 32, and the three smallest
    // sizes share 14.
    const TBMPSize small[] = {bms14, bms14, bms14, bms18, bms24, bms24, bms32, bms32, bms40};
    for (int i = 0; i < kBoardSizeCount; ++i) {
        EXPECT_EQ(SizeIndexToPixels(i), edges[i]) << i;
        EXPECT_EQ(SmallSizeIndex(static_cast<TBMPSize>(i)), small[i]) << i;
    }
    // Past the table (a settings file, say): the largest square, not memory
    // beyond the table; the index is taken modulo 128.
    const std::pair<int, int> outside[] = {{9, 80}, {100, 80}, {127, 80}, {128, 14}, {131, 32}, {-1, 80}};
    // 131 wraps to 3 and gives 32, and 128 wraps to 0 and gives 14, while 100 stays past the nine
    // entries and gives 80.
    for (const auto& [index, p] : outside) EXPECT_EQ(SizeIndexToPixels(index), p) << index;
}

TEST(BoardSizes, PieceImageIndex) {
    struct Case {
        std::uint16_t code;
        bool hatched, dots, prohibitedOnly;
        int index;
    };
    // Images 0 to 17 are the plain ones, and hatching adds 18: the white knight is 1, or 19 on a
    // hatched square. Two results stand outside that sum: an empty hatched square is 36 and the
    // prohibition sign is 37, hatched or not. The dots flag and the prohibitedOnly flag win over
    // the piece, and prohibitedOnly also wins over hatching. A code with more than one piece bit
    // falls back to 0, or 18 when hatched.
    const Case cases[] = {
        {0, false, true, false, 15},
        {pc::WhiteKnight, false, true, false, 15},
        {0, true, true, false, 33},
        {pc::WhiteKnight, false, false, true, 37},
        {0, true, false, true, 37},
        {pc::AnyBlack, false, false, false, 13},
        {pc::Pointer, false, false, false, 16},
        {pc::AnyWhite, false, false, false, 6},
        {pc::HatchedBox, false, false, false, 17},
        {pc::AnyPiece, false, false, false, 14},
        {pc::AnyPiece, true, false, false, 32},
        {pc::Prohibited, false, false, false, 37},
        {pc::Prohibited, true, false, false, 37},
        {0, true, false, false, 36},
        {0, false, false, false, 0},
        {0x3000, false, false, false, 0},
        {0x3000, true, false, false, 18},
        {pc::WhiteKnight | pc::Prohibited, false, false, false, 0},
        {pc::WhitePawn, false, false, false, 0},
        {pc::WhiteKnight, false, false, false, 1},
        {pc::WhiteBishop, false, false, false, 2},
        {pc::WhiteRook, false, false, false, 3},
        {pc::WhiteQueen, false, false, false, 4},
        {pc::WhiteKing, false, false, false, 5},
        {pc::BlackPawn, false, false, false, 7},
        {pc::BlackKnight, false, false, false, 8},
        {pc::BlackBishop, false, false, false, 9},
        {pc::BlackRook, false, false, false, 10},
        {pc::BlackQueen, false, false, false, 11},
        {pc::BlackKing, false, false, false, 12},
        {pc::WhiteKnight, true, false, false, 19},
        {pc::BlackKing, true, false, false, 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PieceImageIndex(c.code, c.hatched, c.dots, c.prohibitedOnly), c.index)
            << std::hex << c.code << " hatched " << c.hatched << " dots " << c.dots << " prohibited "
            << c.prohibitedOnly;
}

TEST_F(BitmapCacheTest, StateAfterCreation) {
    EXPECT_EQ(cache->PieceSet(), 0);
    EXPECT_EQ(cache->CurrentSize(), bms32);
    EXPECT_EQ(cache->CurrentPixels(), 32);
    EXPECT_EQ(cache->CurrentList(0).Count(), 38);
    EXPECT_EQ(cache->CurrentList(1).Count(), 0);
    // The second entry already names a size but holds nothing yet; zero pixels and an empty list
    // show that it is unfilled.
    EXPECT_EQ(cache->OtherSize(), bms32);
    EXPECT_EQ(cache->OtherPixels(), 0);
    EXPECT_EQ(cache->OtherList(0).Count(), 0);
    EXPECT_EQ(cache->Background(), bbgBW);
    EXPECT_EQ(cache->PlainColor(), clWhite);
    EXPECT_EQ(cache->PiecePainting(), PPSimple);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(cache->Texture(i).Width(), 128) << i;
    EXPECT_EQ(cache->SlotCount(), 1001);
    for (int slot : {0, 1000}) EXPECT_EQ(cache->Board(slot), nullptr);
    // The twelve carrying cursors of set 0 at both sizes.
    for (int i : {-20, -25, -40, -45, -120, -125, -140, -145}) EXPECT_TRUE(cursors.Has(i)) << i;
    // White pieces run from -20 to -25 and black ones from -40 to -45, with the small cursors 100
    // lower, so -26 is just past the white king.
    EXPECT_FALSE(cursors.Has(-26));
    EXPECT_EQ(cursors.Image(-21), store.LoadImage("CUR_WN_32"));
}

TEST_F(BitmapCacheTest, TwoEntrySizeCache) {
    const int loads = store.LoadCount();
    // Asking for the size already in use must not read anything.
    cache->SetSize(bms32);
    EXPECT_EQ(store.LoadCount(), loads);
    cache->SetSize(bms40);
    EXPECT_GT(store.LoadCount(), loads);
    EXPECT_EQ(cache->CurrentPixels(), 40);
    EXPECT_EQ(cache->OtherPixels(), 32);
    EXPECT_EQ(cache->OtherList(0).Count(), 38);
    const int afterLoad = store.LoadCount();
    cache->SetSize(bms32);  // the other entry: swapped, nothing read
    EXPECT_EQ(store.LoadCount(), afterLoad);
    EXPECT_EQ(cache->CurrentPixels(), 32);
    EXPECT_EQ(cache->OtherPixels(), 40);
    EXPECT_EQ(cache->CurrentList(0).Width(), 32);
    // The current entry becomes the other one and replaces what was there. With 32 current and 40
    // other, moving to 80 keeps 32 and drops 40.
    cache->SetSize(bms80);  // a third: the 40 entry goes
    EXPECT_GT(store.LoadCount(), afterLoad);
    EXPECT_EQ(cache->CurrentPixels(), 80);
    // At 80 the 38 images are split over two lists, 18 and 20; at 32 and 40 the first list holds
    // all of them.
    EXPECT_EQ(cache->CurrentList(0).Count(), 18);
    EXPECT_EQ(cache->CurrentList(1).Count(), 20);
    EXPECT_EQ(cache->OtherSize(), bms32);
    EXPECT_EQ(cache->OtherPixels(), 32);
}

TEST_F(BitmapCacheTest, PieceSetReloadsBothAndRepaintsEveryBoard) {
    TManualClock clock;
    // The manual clock counts how often messages are processed. One piece set change must do so
    // once, although it reloads two sizes and repaints two boards.
    SetClock(&clock);
    std::vector<std::unique_ptr<TControl>> boards;
    for (int i = 0; i < 3; ++i) {
        boards.push_back(std::make_unique<TControl>());
        EXPECT_EQ(cache->RegisterBoard(boards.back().get()), i);
    }
    cache->UnregisterBoard(1);
    // Slot numbers outside the registry are ignored.
    cache->UnregisterBoard(-1);
    cache->UnregisterBoard(5000);
    EXPECT_EQ(cache->RegisterBoard(boards[1].get()), 1);  // the first empty slot again
    cache->UnregisterBoard(2);
    // The counts are taken before the size and painting calls too, so the single step expected
    // below covers all three calls: only the piece set change invalidates the boards.
    std::vector<int> before;
    for (const auto& b : boards) before.push_back(b->InvalidateCount());

    // Makes 56 the current size and leaves 32 as the other entry, so the piece set change has two
    // sizes to reload.
    cache->SetSize(bms56);
    cache->SetPiecePainting(PPWood);
    const int loads = store.LoadCount();
    cache->SetPieceSet(1);
    EXPECT_EQ(cache->PieceSet(), 1);
    EXPECT_GT(store.LoadCount(), loads);
    EXPECT_EQ(clock.ProcessedCount(), 1);
    EXPECT_EQ(boards[0]->InvalidateCount(), before[0] + 1);
    EXPECT_EQ(boards[1]->InvalidateCount(), before[1] + 1);
    EXPECT_EQ(boards[2]->InvalidateCount(), before[2]);  // unregistered
    // The other size is loaded plain: its white king is the set-1 strip's.
    const QImage king = cache->OtherList(0).Image(5).convertToFormat(QImage::Format_RGB32);
    const QImage strip = Art(1, 32, 5);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if ((strip.pixel(x, y) | 0xFF000000u) != kMask) {
                ASSERT_EQ(king.pixel(x, y), strip.pixel(x, y));
            }
    // Set 1 cursors.
    EXPECT_EQ(cursors.Image(-25), store.LoadImage("CUR_WK1_32"));
    EXPECT_EQ(cursors.Image(-145), store.LoadImage("CUR_BK1_16"));
    const int same = store.LoadCount();
    cache->SetPieceSet(1);
    EXPECT_EQ(store.LoadCount(), same);
    // The clock is a local variable, so it must be taken out of use before the test returns.
    SetClock(nullptr);
}

TEST_F(BitmapCacheTest, TheRegistryGrowsPastItsFirstSlots) {
    std::vector<std::unique_ptr<TControl>> boards;
    // The registry starts with 1001 slots, so numbers from 1001 up exist only if it grows, and
    // growing must keep the numbering unbroken.
    for (int i = 0; i < 1100; ++i) {
        boards.push_back(std::make_unique<TControl>());
        ASSERT_EQ(cache->RegisterBoard(boards.back().get()), i);
    }
    std::vector<int> before;
    for (const auto& b : boards) before.push_back(b->InvalidateCount());
    // The repaint has to reach the slots added by growth as well as the first ones.
    cache->SetPieceSet(1);
    for (std::size_t i = 0; i < boards.size(); ++i)
        ASSERT_EQ(boards[i]->InvalidateCount(), before[i] + 1) << i;
    cache->UnregisterBoard(1050);
    // Slot 1050 is the only gap, so it is handed out again. The same control may hold two slots:
    // boards[0] is still in slot 0.
    EXPECT_EQ(cache->RegisterBoard(boards[0].get()), 1050);
}

TEST_F(BitmapCacheTest, PieceCursorsByName) {
    TCursorTable table;
    TBitmapCache other(store, table);
    // Creating the cache has already filled these entries. Blanking them proves that the images
    // found afterwards come from LoadPieceCursor.
    table.SetImage(-20, QImage(), QPoint());
    table.SetImage(-120, QImage(), QPoint());
    // One call fills two entries: the 32 pixel cursor under the given number and the 16 pixel one
    // 100 below it, each with its hot spot in the middle.
    other.LoadPieceCursor("WP", -20);
    EXPECT_EQ(table.Image(-20), store.LoadImage("CUR_WP_32"));
    EXPECT_EQ(table.Image(-120), store.LoadImage("CUR_WP_16"));
    EXPECT_EQ(table.HotSpot(-20), QPoint(16, 16));
    EXPECT_EQ(table.HotSpot(-120), QPoint(8, 8));
    // A name with no image behind it leaves the table without an entry.
    other.LoadPieceCursor("NOSUCH", -300);
    EXPECT_FALSE(table.Has(-300));
}

TEST_F(BitmapCacheTest, SquaresInColoursAndWood) {
    cache->SetBackground(bbgColor);
    for (bool dark : {true, false}) {
        const TBitmap b = Square(0, false, dark, true, false);
        const TColor colour = dark ? MakeColor(127, 127, 0) : MakeColor(255, 255, 127);
        // A square of 32 at 4 covers 4 to 35, and the fill adds one pixel on each side. So 3 and
        // 36 are coloured, while 2 and 37 keep the white of the bitmap.
        for (int xy : {3, 4, 20, 35, 36}) EXPECT_EQ(b.Pixel(xy, xy), colour) << xy;  // one pixel around
        EXPECT_EQ(b.Pixel(2, 2), clWhite);
        EXPECT_EQ(b.Pixel(37, 37), clWhite);
    }
    // Any other kind keeps the painter; the plain colour goes back to white.
    cache->SetPlainColor(clRed);
    // Kind 9 has no painter of its own, so the colours chosen before stay in use, although
    // Background() reports 9.
    cache->SetBackground(9);
    EXPECT_EQ(cache->Background(), 9);
    EXPECT_EQ(cache->PlainColor(), clWhite);
    EXPECT_EQ(Square(0, false, true, true, false).Pixel(10, 10), MakeColor(127, 127, 0));

    cache->SetSize(bms40);
    cache->SetBackground(bbgWood);
    const QImage med = Texture("WOODMED"), lite = Texture("WOODLITE");
    const TBitmap dark = Square(0, false, true, true, false), light = Square(0, false, false, true, false);
    for (int dy = 0; dy < 40; ++dy)
        for (int dx = 0; dx < 40; ++dx) {
            // The fill starts one pixel up and left of the square, and the texture starts with it.
            // Texture pixel (0, 0) therefore lands at (3, 3), and the square's own first pixel
            // shows (1, 1).
            ASSERT_EQ(dark.Pixel(4 + dx, 4 + dy), med.pixel(dx + 1, dy + 1) | 0xFF000000u) << dx << "," << dy;
            ASSERT_EQ(light.Pixel(4 + dx, 4 + dy), lite.pixel(dx + 1, dy + 1) | 0xFF000000u)
                << dx << "," << dy;
        }
    // Without the background flag nothing but the piece is drawn.
    EXPECT_EQ(Square(0, false, true, false, false).Pixel(10, 10), clWhite);
}

TEST_F(BitmapCacheTest, SquaresOfTheBlackAndWhiteBoard) {
    // An empty dark square is not a plain fill on this board: its hatching is image 36, drawn over
    // white. A piece on a dark square takes its hatched image instead, so the knight changes from
    // 1 to 19.
    ExpectImage(Square(0, false, true, true, false), 36, clWhite, "empty dark");
    ExpectImage(Square(pc::WhiteKnight, false, true, true, false), 19, clWhite, "knight on dark");
    ExpectImage(Square(pc::WhiteKnight, false, false, true, false), 1, clWhite, "knight on light");
    ExpectImage(Square(pc::Prohibited, false, true, true, false), 37, clWhite, "prohibited on dark");
    ExpectImage(Square(0x3000, false, false, true, false), 0, clWhite, "two piece bits");
    ExpectImage(Square(0, true, false, true, false), 15, clWhite, "dots");
    // The prohibition sign over the piece.
    const TBitmap both = Square(pc::WhiteKnight, false, false, true, true);
    const QImage sign = Art(0, 32, 37), knight = Art(0, 32, 1);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb s = sign.pixel(x, y) | 0xFF000000u, k = knight.pixel(x, y) | 0xFF000000u;
            // The sign is drawn last, so its solid pixels win, then the knight's, then the white
            // background.
            ASSERT_EQ(both.Pixel(x + 4, y + 4), s != kMask ? s : (k != kMask ? k : clWhite));
        }
    // An empty light square without dots draws no image.
    TRecordingCanvas rec;
    cache->DrawSquare(rec, 0, 0, 0, false, false, true, false);
    EXPECT_EQ(rec.Lines(), (std::vector<std::string>{"FillRect -1,-1,33,33 brush #FFFFFF"}));

    // Sizes of 56 and more take images 18-37 from their second strip.
    cache->SetSize(bms56);
    rec.Clear();
    // The position is that of the square itself, so the fill runs from 55 to 113 and from 111 to
    // 169. The hatching comes before the sign, and both indexes are counted within the second
    // strip: 36 - 18 = 18 and 37 - 18 = 19.
    cache->DrawSquare(rec, 56, 112, 0, false, true, true, true);
    // Without the background flag no FillRect is recorded, and the black king, image 12, still
    // comes from the first strip.
    cache->DrawSquare(rec, 0, 0, pc::BlackKing, false, false, false, false);
    const std::vector<std::string> expected = {
        "FillRect 55,111,113,169 brush #FFFFFF",
        "Image 56,112 index 18 size 56",  // 36
        "Image 56,112 index 19 size 56",  // 37
        "Image 0,0 index 12 size 56",
    };
    EXPECT_EQ(rec.Lines(), expected);
    ExpectImage(Square(pc::WhiteKnight, false, true, true, false), 19, clWhite, "knight on dark at 56");
}

TEST_F(BitmapCacheTest, WoodPaintingChangesBodiesOfSetOneOnly) {
    cache->SetPiecePainting(PPWood);  // set 0: no effect
    const QImage flat = Art(0, 32, 5);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb p = flat.pixel(x, y) | 0xFF000000u;
            const QRgb got = cache->CurrentList(0).Image(5).pixel(x, y);
            // In the list a mask pixel becomes 0, fully transparent; every other pixel of set 0
            // stays as it is in the strip.
            ASSERT_EQ(got, p == kMask ? 0u : p);
        }

    // The painting mode was chosen while set 0 was in use and is remembered, so changing the set
    // is enough to bring the wood in.
    cache->SetPieceSet(1);
    const QImage dark = Texture("WOODDARK"), light = Texture("WOODLITE");
    // 5 is the white king and 12 the black king, one for each kind of wood.
    for (int i : {5, 12}) {
        const QImage raw = Art(1, 32, i);
        const QImage& painted = cache->CurrentList(0).Image(i);
        int white = 0, black = 0, grey = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QRgb p = raw.pixel(x, y) | 0xFF000000u, got = painted.pixel(x, y);
                if (p == kMask) {
                    ASSERT_EQ(got, 0u);
                } else if (p == 0xFFFFFFFF) {
                    // Only pure white and pure black are replaced, each by the texture pixel at
                    // the same place within the image. The texture starts afresh for each image
                    // instead of running along the strip.
                    ASSERT_EQ(got, light.pixel(x, y) | 0xFF000000u);
                    ++white;
                } else if (p == 0xFF000000) {
                    ASSERT_EQ(got, dark.pixel(x, y) | 0xFF000000u);
                    ++black;
                } else {
                    ASSERT_EQ(got, p);  // rims and shading keep their grey
                    ++grey;
                }
            }
        // These counts keep the loop from passing on an image that has hardly any pixels of the
        // kind being checked: the king's own body colour and the greys must really occur.
        EXPECT_GT(i == 5 ? white : black, 50) << i;
        EXPECT_GT(grey, 20) << i;
    }
}

}  // namespace
}  // namespace vqviews
