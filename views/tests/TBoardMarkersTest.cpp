// Board markers: the markers text and the map texts, line masks, how one
// square's markers are drawn (geometry through the recording canvas, a few
// exact pixels), and the marker animation.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "platform/TResourceStore.h"
#include "testing/Files.h"
#include "views/TBoardGrid.h"
#include "views/tests/BoardTestSupport.h"

namespace vqviews {
namespace {

using namespace vqplatform;
using testing::HasLine;
using vqchess::TPoint;

// Records which squares the marker timer repaints.
class TCountingBoard : public TBoardGrid {
public:
    // The square is recorded first and then painted by the base class, so counting doesn't change
    // what ends up on the screen.
    void RedrawSquare(TPoint p) override {
        Redrawn.push_back(p);
        TBoardGrid::RedrawSquare(p);
    }
    // Grows with every call, so a test clears it before the step it wants to observe.
    std::vector<TPoint> Redrawn;
};

class BoardMarkersTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources().SetFolder(QString::fromStdString(vqtesting::BinaryPath("bin/art")));
        board = std::make_unique<TCountingBoard>();
        // Showing markers is switched on explicitly, because the drawing tests here depend on it.
        board->SetMarkersShow(true);
    }
    TBoardMarkers& M() { return board->BoardMarkers(); }
    // Paints one square into a recording canvas and returns the drawing calls as text. Coordinates
    // are relative to the cell's top left corner, so at 32 pixels its centre is 16,16 and anything
    // outside 0 to 32 belongs to other squares.
    std::vector<std::string> Paint(int file, int rank) {
        TRecordingCanvas canvas;
        board->PaintSquare(TPoint{file, rank}, canvas);
        return canvas.Lines();
    }
    // The squares whose mask is not 0, as names.
    std::set<std::string> Masked() {
        // Sets are compared, so the order in which a line enters its squares doesn't matter, nor
        // which bit it uses.
        std::set<std::string> s;
        for (int f = 0; f < 8; ++f)
            for (int r = 0; r < 8; ++r)
                if (M().LineMask(f, r) != 0)
                    s.insert(std::string{static_cast<char>('a' + f), static_cast<char>('1' + r)});
        return s;
    }
    std::unique_ptr<TCountingBoard> board;
};

TEST_F(BoardMarkersTest, MarkersText) {
    // The maps are written like the board part of a FEN: rank 8 first, digits for runs of empty
    // squares. In the lines text each entry ends with a space.
    struct Case {
        const char* text;
        const char* squares;
        const char* chars;
        const char* lines;
    };
    // Parentheses name one square, slashes two opposite corners of a rectangle in either order.
    // The same letter on a square a second time clears it, whatever its case. A digit used as a
    // character is written with a 0 before it, so "5" on a8 gives "05" and then 7 for the empty
    // rest. Squares off the board and tokens cut short are skipped, while a short # map fills as
    // many squares as it has.
    const Case cases[] = {
        {"A(e4) D/a1/b2 LA(e2:e4)", "8/8/8/8/4A3/8/DD6/DD6", "8/8/8/8/8/8/8/8", "LA(e2:e4) "},
        {"X/b2/a1", "8/8/8/8/8/8/XX6/XX6", "8/8/8/8/8/8/8/8", ""},
        {"X/a1/b2", "8/8/8/8/8/8/XX6/XX6", "8/8/8/8/8/8/8/8", ""},
        {"A(e4) a(e4)", "8/8/8/8/8/8/8/8", "8/8/8/8/8/8/8/8", ""},
        {"A(a8) X(h1)", "A7/8/8/8/8/8/8/7X", "8/8/8/8/8/8/8/8", ""},
        {"  +(c3)   -(f6)  I(b7)", "8/1I6/5-2/8/8/2+5/8/8", "8/8/8/8/8/8/8/8", ""},
        {"Cx(e4)", "8/8/8/8/8/8/8/8", "8/8/8/8/4x3/8/8/8", ""},
        {"Cx/a1/h1", "8/8/8/8/8/8/8/8", "8/8/8/8/8/8/8/xxxxxxxx", ""},
        {"C5(a8)", "8/8/8/8/8/8/8/8", "057/8/8/8/8/8/8/8", ""},
        {"A(i9) A(e0) C?(z1) LA(a1:i1)", "8/8/8/8/8/8/8/8", "8/8/8/8/8/8/8/8", ""},
        {"LD(a1:a2) LI(h8:g7) LA(b1:b1)", "8/8/8/8/8/8/8/8", "8/8/8/8/8/8/8/8",
         "LD(a1:a2) LI(h8:g7) LA(b1:b1) "},
        // Tokens cut short and # data shorter than 64 characters.
        {"A( A(e C LA(e2:e", "8/8/8/8/8/8/8/8", "8/8/8/8/8/8/8/8", ""},
        {"#C(x", "8/8/8/8/8/8/8/8", "x7/8/8/8/8/8/8/8", ""},
        {"#S", "8/8/8/8/8/8/8/8", "8/8/8/8/8/8/8/8", ""},
        {"#S(A", "A7/8/8/8/8/8/8/8", "8/8/8/8/8/8/8/8", ""},
        {"#S(A7/8/8/8/8/8/8/7X", "A7/8/8/8/8/8/8/7X", "8/8/8/8/8/8/8/8", ""},
        {"", "8/8/8/8/8/8/8/8", "8/8/8/8/8/8/8/8", ""},
    };
    for (const Case& c : cases) {
        // Nothing is cleared between the cases: each text has to replace the squares, characters
        // and lines of the one before, down to the empty text at the end.
        M().SetMarkersText(c.text);
        EXPECT_EQ(M().Squares(), c.squares) << c.text;
        EXPECT_EQ(M().Chars(), c.chars) << c.text;
        EXPECT_EQ(M().Lines(), c.lines) << c.text;
    }

    // The carried kind of a line with another letter.
    M().SetMarkersText("D(e4) L?(a1:h8)");
    // The list must hold an entry before its first element is read.
    ASSERT_EQ(M().LineList().size(), 1u);
    EXPECT_EQ(M().LineList()[0].Kind, kMarkD);
    // Seen from a1, the centre of h8 is seven cells right and seven up: 16 + 7 * 32 = 240 and 16 -
    // 7 * 32 = -208.
    EXPECT_TRUE(HasLine(Paint(0, 0), "Line 16,16 240,-208 pen #FF0000 2")) << "drawn red";
    M().SetMarkersText("L?(a1:h8)");
    // The carried kind doesn't outlive its text. Without an earlier token the line gets kMarkX,
    // not the D of the previous call.
    EXPECT_EQ(M().LineList()[0].Kind, kMarkX);

    // Blocks stay until a #B token.
    M().SetMarkersText("#B(8/8/8/3Aa3/8/8/8/8)");
    // Block letters keep their case, whereas the squares map is written back in capitals.
    EXPECT_EQ(M().Blocks(), "8/8/8/3Aa3/8/8/8/8");
    M().SetMarkersText("A(e4)");
    EXPECT_EQ(M().Blocks(), "8/8/8/3Aa3/8/8/8/8");
    M().SetMarkersText("#B(8/8/8/8/8/8/8/8)");
    EXPECT_EQ(M().Blocks(), "8/8/8/8/8/8/8/8");

    // The map texts.
    M().SetChars("05");
    // The 0 says that the next sign is a character and not a count, so a8 holds "5" and the 0
    // itself takes no square.
    EXPECT_EQ(M().Char(0, 7), "5");
    EXPECT_EQ(M().Chars(), "057/8/8/8/8/8/8/8");
    M().SetChars("0/00a9");
    // Read in order this is "/", "0", "a" and "9" on a8 to d8, then 4 empty squares. A 9 can't be
    // a run on a board of eight files, so it is taken as a character and needs no 0 before it.
    EXPECT_EQ(M().Chars(), "0/00a94/8/8/8/8/8/8/8") << "characters that read as the frame";
    M().SetSquares("a+d-xiQ1XX/9A");
    // Q is no marker letter but still uses up g8, and the 1 skips h8, so both X fall off the rank.
    // In the next rank the 9 counts as one empty square, which puts the A on b7.
    EXPECT_EQ(M().Squares(), "A+D-XI2/1A6/8/8/8/8/8/8") << "letters of any case; squares past h ignored";
    M().SetLines("LA(e2:e4) junk LD(a1:h2)");
    EXPECT_EQ(M().Lines(), "LA(e2:e4) LD(a1:h2) ");
}

TEST_F(BoardMarkersTest, EveryCutOfATextStaysInsideIt) {
    const std::string text =
        "A(e4) D/a1/b2 Cx/a1/h1 C0(b3) LA(e2:e4) #B(8/8/8/3AA3/8/8/8/8) #C(x) #S(A7) L?(a1:h8) -(h8)";
    // The range includes 0 and the full length, so the empty text and the complete one are tried
    // as well.
    for (std::size_t n = 0; n <= text.size(); ++n) {
        // A heap block of exactly n bytes, so ASan sees a read past the end.
        const auto cut = std::make_unique<char[]>(n == 0 ? 1 : n);
        std::copy_n(text.data(), n, cut.get());
        // The block has no terminating zero, so each parser has to go by the length of the view.
        // Every one also gets texts that were not written in its own format.
        M().SetMarkersText(std::string_view(cut.get(), n));
        M().SetSquares(std::string_view(cut.get(), n));
        M().SetChars(std::string_view(cut.get(), n));
        M().SetBlocks(std::string_view(cut.get(), n));
        M().SetLines(std::string_view(cut.get(), n));
    }
    // In a lines text too, L? keeps the kind of the line before.
    EXPECT_EQ(M().Lines(), "LA(e2:e4) LA(a1:h8) ");
}

// The mask says which squares a line concerns, and it reaches beyond the squares on its centre
// line: e2 to e4 includes the d and f files too. The direction makes no difference, and a line
// from a square to itself stays on that square.
TEST_F(BoardMarkersTest, LineMasks) {
    struct Case {
        const char* text;
        std::set<std::string> squares;
    };
    const Case cases[] = {
        {"LA(e2:e4)", {"d2", "e2", "f2", "d3", "e3", "f3", "d4", "e4", "f4"}},
        {"LA(e4:e2)", {"d2", "e2", "f2", "d3", "e3", "f3", "d4", "e4", "f4"}},
        {"LA(e4:e4)", {"e4"}},
        {"LD(a1:h2)",
         {"a1", "b1", "c1", "d1", "e1", "f1", "g1", "h1", "a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2",
          "h3"}},
        {"LA(a1:c3)", {"a1", "a2", "b1", "b2", "b3", "c2", "c3", "c4"}},
    };
    for (const Case& c : cases) {
        M().SetMarkersText(c.text);
        EXPECT_EQ(Masked(), c.squares) << c.text;
    }
    // The 33rd line shares bit 0 with the first and is drawn all the same.
    std::string text;
    // These lines touch a1 alone. They use up the 32 bits of the mask and leave h8 free, so the
    // bit found there comes from the line added last.
    for (int i = 0; i < 32; ++i) text += "LA(a1:a1) ";
    text += "LI(h8:g8)";
    M().SetMarkersText(text);
    EXPECT_EQ(M().LineMask(7, 7), 1u);
    // The centre of g8 is one cell to the left of h8's: 16 - 32 = -16.
    EXPECT_TRUE(HasLine(Paint(7, 7), "Line 16,16 -16,16 pen #FFFF00 2"));
}

TEST_F(BoardMarkersTest, DrawsSquareMarkers) {
    M().SetMarkersText("LA(e2:e4)");
    const auto e4 = Paint(4, 3);
    // The line is given whole in the coordinates of the painted square. From e4, e2 is two cells
    // down, so its centre is at 16 + 2 * 32 = 80.
    EXPECT_TRUE(HasLine(e4, "Line 16,80 16,16 pen #00FF00 2 solid copy"));
    // The strokes of the arrowhead run from the target's centre 11 pixels back towards the start
    // and 4 to either side: 16 + 11 = 27, 16 - 4 = 12 and 16 + 4 = 20.
    EXPECT_TRUE(HasLine(e4, "Line 16,16 12,27 pen #00FF00 2"));
    EXPECT_TRUE(HasLine(e4, "Line 16,16 20,27 pen #00FF00 2"));
    board->SetInverted(true);
    const auto inverted = Paint(4, 3);
    // On the inverted board e2 is above e4, so the start is at 16 - 64 = -48 and the head opens
    // upwards, to 16 - 11 = 5.
    EXPECT_TRUE(HasLine(inverted, "Line 16,-48 16,16 pen #00FF00 2"));
    EXPECT_TRUE(HasLine(inverted, "Line 16,16 20,5 pen #00FF00 2"));
    EXPECT_TRUE(HasLine(inverted, "Line 16,16 12,5 pen #00FF00 2"));
    board->SetInverted(false);

    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"+(e4)", {"Line 4,16 28,16 pen #00FF00 3", "Line 16,4 16,28 pen #00FF00 3"}},
        {"-(e4)", {"Line 4,16 28,16 pen #FF0000 3"}},
        {"X(e4)", {"Line 0,0 32,32 pen #FF0000 3", "Line 0,32 32,0 pen #FF0000 3"}},
        {"A(e4)", {"Rectangle 0,0,32,32 pen #FF0000 3 solid copy brush clear"}},
        {"D(e4)", {"Rectangle 0,0,32,32 pen #00FF00 3"}},
        {"I(e4)", {"Rectangle 0,0,32,32 pen #FFFF00 3"}},
    };
    for (const Case& c : cases) {
        M().SetMarkersText(c.text);
        const auto lines = Paint(4, 3);
        for (const std::string& l : c.lines) EXPECT_TRUE(HasLine(lines, l)) << c.text << ": " << l;
    }
    M().SetColorA(clBlue);
    M().SetMarkersText("A(e4)");
    EXPECT_TRUE(HasLine(Paint(4, 3), "Rectangle 0,0,32,32 pen #0000FF 3"));
    // Red is put back because the block sides checked below are drawn in the colour of A.
    M().SetColorA(clRed);

    // Blocks: the sides towards another region only, as displayed.
    M().SetMarkersText("#B(8/8/8/8/3AA3/8/8/8)");
    const std::string left = "Line 0,0 0,32 pen #FF0000 1";
    const std::string right = "Line 31,0 31,31 pen #FF0000 1";
    const std::string bottom = "Line 0,31 32,31 pen #FF0000 1";
    const std::string top = "Line 0,0 31,0 pen #FF0000 1";
    for (bool inv : {false, true}) {
        board->SetInverted(inv);
        const auto d4 = Paint(3, 3);
        const auto e4b = Paint(4, 3);
        EXPECT_TRUE(HasLine(d4, "Image 0,0 index 0 size 32")) << inv;
        // Inverting swaps left and right: d4 is then displayed to the right of e4, and its outer
        // side becomes the right one. Top and bottom are outer sides for both squares either way.
        EXPECT_EQ(HasLine(d4, left), !inv) << inv;
        EXPECT_EQ(HasLine(d4, right), inv) << inv;
        EXPECT_EQ(HasLine(e4b, left), inv) << inv;
        EXPECT_EQ(HasLine(e4b, right), !inv) << inv;
        EXPECT_TRUE(HasLine(d4, top) && HasLine(d4, bottom) && HasLine(e4b, top) && HasLine(e4b, bottom))
            << inv;
    }
    board->SetInverted(false);

    // A character.
    M().SetMarkersText("#B(8/8/8/8/8/8/8/8) Cx(e4)");
    testing::TFontRecordingCanvas canvas;
    board->PaintSquare(TPoint{4, 3}, canvas);
    ASSERT_EQ(canvas.Fonts.size(), 1u);
    const TFont& font = canvas.Fonts[0];
    // A height of 28 drawn from y 2 leaves 2 pixels free above and below in a cell of 32.
    EXPECT_EQ(font.Height, 28);
    EXPECT_TRUE(font.Bold);
    EXPECT_EQ(font.Color, MakeColor(128, 0, 0));
    // The width is measured on the same canvas because it depends on the font in use. The added 1
    // rounds an odd remainder up: a width of 15 starts at 9, one of 16 at 8.
    const int x = (32 - canvas.TextWidth("x") + 1) / 2;
    EXPECT_TRUE(HasLine(canvas.Lines(), "TextOut " + std::to_string(x) + ",2 \"x\"")) << x;
    // The clear brush keeps the text from painting a box over the square.
    EXPECT_TRUE(HasLine(canvas.Lines(), "TextOut") &&
                canvas.Lines().back().find("brush clear") != std::string::npos);
}

TEST_F(BoardMarkersTest, Pixels) {
    board->SetBGType(bbgWood);
    M().SetMarkersText("A(e4) LA(e2:e4)");
    board->Repaint();
    const QImage& screen = board->Screen().Image();
    // These are displayed columns and rows, so e4 is row 4 from the top and e3 the row below it.
    const TRect e4 = board->CellRect(4, 4);
    const TRect e3 = board->CellRect(4, 5);
    // One pixel in from the left edge, halfway down, is on the 3-pixel frame of A and away from
    // the arrow in the middle.
    EXPECT_EQ(screen.pixel(e4.Left + 1, e4.Top + 16), MakeColor(255, 0, 0));
    EXPECT_EQ(screen.pixel(e3.Left + 16, e3.Top + 16), MakeColor(0, 255, 0));
    // Blocks show the hatch in the letter's colour over the square.
    M().SetMarkersText("#B(8/8/8/8/4D3/8/8/8)");
    board->Repaint();
    int green = 0;
    // Two pixels are left out on each side, so the outline of the block isn't counted and just the
    // hatch is measured.
    for (int y = 2; y < 30; ++y)
        for (int x = 2; x < 30; ++x) green += screen.pixel(e4.Left + x, e4.Top + y) == MakeColor(0, 255, 0);
    // Of the 28 * 28 = 784 pixels looked at, some but not nearly all may be green: a hatch,
    // neither missing nor a filled square.
    EXPECT_GT(green, 60);
    EXPECT_LT(green, 400);
}

TEST_F(BoardMarkersTest, Animation) {
    M().AddAnimatedMarker("A ATT -");
    const TAnimatedMarker* a = M().AnimatedMarker(1);
    // The pointer is read throughout the test, so a missing marker has to stop it here.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Frames.Count(), 5);
    EXPECT_EQ(a->Frames.Width(), 32);
    EXPECT_EQ(a->CurrentFrame, 1);
    // An unknown letter and a text without a name are ignored: they fill no other slot and don't
    // replace the marker already there.
    M().AddAnimatedMarker("Q ATT -");
    M().AddAnimatedMarker("A");
    for (int slot = 2; slot <= 6; ++slot) EXPECT_EQ(M().AnimatedMarker(slot), nullptr) << slot;
    EXPECT_EQ(M().AnimatedMarker(1), a);

    M().SetMarkersText("A(e2) -(e5)");
    M().SetAnimationActive(true);
    EXPECT_TRUE(M().Timer().Enabled());
    EXPECT_EQ(M().Timer().Interval(), 200);
    // e2 holds the white pawn: the frame under it, the pawn again over it.
    const auto e2 = Paint(4, 1);
    // The size serves as "not found", so a missing frame makes the comparison below fail instead
    // of passing by chance.
    std::size_t frame = e2.size();
    std::size_t pawn = 0;
    for (std::size_t i = 0; i < e2.size(); ++i) {
        // The first frame and the last pawn are taken, which shows that the pawn is painted once
        // more after the marker picture. The minus in "A ATT -" asks for this order.
        if (e2[i].rfind("Image 0,0 index 1 size 32", 0) == 0 && frame == e2.size()) frame = i;
        if (e2[i].rfind("Image 0,0 index 0 size 32", 0) == 0) pawn = i;
    }
    EXPECT_LT(frame, pawn);
    EXPECT_FALSE(HasLine(e2, "Rectangle"));
    EXPECT_TRUE(HasLine(Paint(4, 4), "Line 4,16 28,16 pen #FF0000 3")) << "a minus without a picture";

    std::vector<int> frames;
    for (int i = 0; i < 4; ++i) {
        board->Redrawn.clear();
        // Fire runs the timer's handler directly, so no time passes and each call is exactly one
        // tick. Only e2 is repainted, since the minus on e5 has no pictures.
        M().Timer().Fire();
        frames.push_back(a->CurrentFrame);
        EXPECT_EQ(board->Redrawn, std::vector<TPoint>{(TPoint{4, 1})}) << i;
    }
    // With five frames the cycle runs from 1 to 4 and back to 1. Frame 0 is left out of it and is
    // the one shown while the animation is stopped.
    EXPECT_EQ(frames, (std::vector<int>{2, 3, 4, 1}));

    M().SetAnimationStopped(true);
    EXPECT_FALSE(M().Timer().Enabled());
    EXPECT_EQ(a->CurrentFrame, 0);
    M().Timer().Fire();
    EXPECT_EQ(a->CurrentFrame, 0);
    // Being active and being stopped are kept apart: the request is remembered while stopped, and
    // the timer starts by itself once the stop is lifted.
    M().SetAnimationActive(true);
    EXPECT_FALSE(M().Timer().Enabled()) << "stopped wins";
    M().SetAnimationStopped(false);
    EXPECT_TRUE(M().Timer().Enabled());
    M().Timer().Fire();
    EXPECT_EQ(a->CurrentFrame, 1);

    board->SetBmpSize(bms40);
    // A new square size loads the frames anew into the same marker, so the pointer stays valid,
    // but the cycle starts again at frame 0.
    EXPECT_EQ(a->Frames.Width(), 40);
    EXPECT_EQ(a->CurrentFrame, 0);

    // A name without pictures: the fallback at 24, nothing at 18.
    board->SetBmpSize(bms24);
    M().AddAnimatedMarker("X Mush +");
    const TAnimatedMarker* x = M().AnimatedMarker(6);
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->OverPiece);
    EXPECT_EQ(x->Frames.Width(), 24);
    EXPECT_GT(x->Frames.Count(), 0);
    board->SetBmpSize(bms18);
    EXPECT_EQ(x->Frames.Count(), 0);
    // A marker with an empty frame list still replaces the drawn cross, so nothing at all appears
    // on the square.
    M().SetMarkersText("X(e4)");
    const auto e4 = Paint(4, 3);
    EXPECT_FALSE(HasLine(e4, "Line"));
    EXPECT_FALSE(HasLine(e4, "Image"));
    // Replacing a marker frees the old one (ASan would see a leak or a reuse).
    M().AddAnimatedMarker("X stro +");
    // The slot is asked again because x pointed to the marker that has just been replaced.
    EXPECT_EQ(M().AnimatedMarker(6)->Name, "stro");
}

}  // namespace
}  // namespace vqviews
