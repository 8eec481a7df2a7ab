// The board control: geometry and pixels of the painted board, clicks,
// single pieces and positions by difference, squares of several pieces,
// move animation through the back buffer, marker editing with the mouse,
// sizing, and the animation values of course windows.
#include <gtest/gtest.h>

#include <memory>

#include "platform/TResourceStore.h"
#include "testing/Files.h"
#include "views/ApplyBoardAnimation.h"
#include "views/TBoardGrid.h"
#include "views/tests/BoardTestSupport.h"

namespace vqviews {
namespace {

using namespace vqplatform;
using vqchess::TChessPosition;
using vqchess::TPoint;
namespace pc = vqchess::PieceCode;
using testing::CountPureColors;
using testing::HasLine;

// A new fixture object is built for each test, so every test starts from a fresh board in its
// default state and may change, resize or even free it.
class BoardGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder has to be set before the board is constructed, so that whatever pictures the
        // board loads come from the art directory.
        Resources().SetFolder(QString::fromStdString(vqtesting::BinaryPath("bin/art")));
        board = std::make_unique<TBoardGrid>();
    }
    // The screen after a full paint.
    const QImage& Shown() {
        // The returned reference is to the board's own screen image, not a snapshot: the next
        // paint changes what it shows. Tests that compare two states take a copy() first.
        board->Repaint();
        return board->Screen().Image();
    }
    // Takes a chess square counted from a1 and returns its pixels as displayed. Flip turns file
    // and rank into a column and row from the top left, so e2 (4,1) becomes column 4, row 6, or
    // column 3, row 1 on an inverted board. The result is therefore valid until the next
    // SetInverted or size change.
    TRect Cell(int file, int rank) {
        const TPoint c = board->Flip(TPoint{file, rank});
        return board->CellRect(c.X, c.Y);
    }
    std::unique_ptr<TBoardGrid> board;
};

TEST_F(BoardGridTest, PaintsColoursAndReportsClicks) {
    // Eight squares of 32 pixels are 256, and a border of 2 pixels on each side makes 260.
    EXPECT_EQ(board->Width(), 260);
    EXPECT_EQ(board->Height(), 260);
    EXPECT_EQ(board->BGType(), bbgWood);
    board->SetBGType(bbgColor);
    // Each probe lies one pixel inside its cell, where no piece can be in the way on an empty
    // square. For x 99, (99 - 2) / 32 is column 3, and for y 131 it is row 4 from the top, which
    // is d4.
    EXPECT_EQ(Shown().pixel(99, 131), MakeColor(127, 127, 0)) << "d4";
    EXPECT_EQ(Shown().pixel(131, 131), MakeColor(255, 255, 127)) << "e4";
    // CellRect counts displayed cells, not chess squares. The same rectangle therefore covers a8
    // here and h1 after SetInverted, which is what makes the two counts comparable.
    const TRect a8 = board->CellRect(0, 0);
    const auto top = CountPureColors(Shown(), a8);
    EXPECT_GT(top.Black, top.White) << "a8 holds a black rook";

    board->SetInverted(true);
    EXPECT_EQ(Shown().pixel(131, 99), MakeColor(127, 127, 0)) << "d4 inverted";
    const auto inverted = CountPureColors(Shown(), a8);
    // The white rook's outline is heavier than its body at 32 pixels, so
    // the white piece is told by its white body against the black rook's.
    EXPECT_GT(inverted.White, 100) << "h1 holds a white rook";
    EXPECT_LT(top.White, 40) << "a8's rook has no white body";

    std::uint16_t piece = 0;
    // Pixel 7,7 is in the top left cell, which spans 2 to 33. On the inverted board that is h1,
    // hence file 7, rank 0.
    EXPECT_EQ(board->PieceAtMouse(7, 7, piece), (TPoint{7, 0}));
    EXPECT_EQ(piece, pc::WhiteRook);
    std::vector<std::string> clicks;
    // Each click is recorded as "file,rank code flags", so one comparison at the end checks the
    // order, the number and the content of the events.
    board->OnCellMouseDown = [&](TBoardGrid&, TMouseButton, TShiftState flags, TPoint& p,
                                 std::uint16_t code) {
        clicks.push_back(std::to_string(p.X) + "," + std::to_string(p.Y) + " " + std::to_string(code) + " " +
                         std::to_string(flags));
    };
    board->MouseDown(TMouseButton::mbLeft, ssShift, 7, 7);
    board->MouseDown(TMouseButton::mbLeft, 0, 1, 1);    // the border
    board->MouseDown(TMouseButton::mbLeft, 0, 259, 5);  // the border on the right
    board->MouseDown(TMouseButton::mbLeft, 0, 300, 5);
    // A click that hits no cell still raises the event, with square -1,-1 and code 65535, so a
    // handler must test for that before it uses the point as an index. Pixel 259 is the last one
    // of the right border, and 300 is outside the control.
    const std::vector<std::string> expected = {"7,0 1024 1", "-1,-1 65535 0", "-1,-1 65535 0",
                                               "-1,-1 65535 0"};
    EXPECT_EQ(clicks, expected);
}

TEST_F(BoardGridTest, SetPieceAndPositionByDifference) {
    int painted = 0;
    // The marks handler runs when a square is painted, which makes it a counter of painted
    // squares. The counter is reset after the full paint below so that it counts single squares
    // from there on.
    board->OnCellDrawMarks = [&](TBoardGrid&, TPoint&, TCanvas&) { ++painted; };
    std::vector<std::string> events;
    board->OnCellChanged = [&](TBoardGrid&, int x, int y, std::uint16_t v) {
        events.push_back(std::to_string(x) + "," + std::to_string(y) + "=" + std::to_string(v));
    };
    board->OnBoardChanged = [&](TBoardGrid&) { events.push_back("board"); };
    board->Repaint();
    painted = 0;

    // The pawn already stands on e2, so setting it again must raise no event and paint nothing.
    // Clearing the square is a real change and gives exactly one of each.
    board->SetPiece(4, 1, pc::WhitePawn);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(painted, 0);
    board->SetPiece(4, 1, 0);
    EXPECT_EQ(events, std::vector<std::string>{"4,1=0"});
    EXPECT_EQ(painted, 1);

    // e2-e4 played on a copy, a mark and Black to move.
    TChessPosition next = vqchess::InitialPosition();
    // The board's e2 was emptied above, so this e2 is equal on both sides and e4 is the one piece
    // that differs. That is why a single cell event is expected rather than two.
    next.SetPiece(4, 1, 0);
    next.SetPiece(4, 3, pc::WhitePawn);
    next.SetSquareMark(0, 0, 7);
    next.Side = 1;
    next.EnPassantFile = 5;
    events.clear();
    painted = 0;
    board->SetPosition(next);
    // The cell event comes before the board event, and the board event is raised once for the
    // whole position.
    const std::vector<std::string> expected = {"4,3=8192", "board"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(painted, 1) << "only e4 was painted (the mark is copied without painting)";
    EXPECT_EQ(board->Position().GetSquareMark(0, 0), 7);
    EXPECT_EQ(board->Position().Side, 1);
    EXPECT_EQ(board->Position().EnPassantFile, 5);

    // A position of other dimensions can't be compared cell by cell: the board takes it whole and
    // raises just the board event.
    const TChessPosition small = TChessPosition::CreateSized(7, 2);
    events.clear();
    board->SetPosition(small);
    EXPECT_EQ(events, std::vector<std::string>{"board"});
    EXPECT_EQ(board->ColCount(), 7);
    EXPECT_EQ(board->RowCount(), 2);
    board->SetPositionAndSize(small, bms32);
    // Seven columns and two rows of 32 pixels plus the 4 of the border: 7 * 32 + 4 = 228 and 2 *
    // 32 + 4 = 68. With 80 pixels, 8 * 80 + 4 = 644.
    EXPECT_EQ(board->Width(), 228);
    EXPECT_EQ(board->Height(), 68);
    board->SetPositionAndSize(vqchess::InitialPosition(), bms80);
    EXPECT_EQ(board->Width(), 644);
    EXPECT_EQ(board->Height(), 644);
    EXPECT_EQ(board->SmallPixSize(), 40);

    // A position without cells keeps the size index.
    board->SetPositionAndSize(TChessPosition::CreateSized(0, 0), bms40);
    board->SetBounds(0, 0, 300, 300);
    EXPECT_EQ(board->BmpSize(), bms40);
}

TEST_F(BoardGridTest, SquaresOfSeveralPieces) {
    // The entries of images are beginnings of recorded lines and must occur in the given order;
    // those of absent must not occur at all.
    struct Case {
        const char* name;
        std::uint16_t code;
        std::vector<std::string> images;  // in order
        std::vector<std::string> absent;
    };
    // At 32 pixels a shared square is split into quarters of 16, filled left to right and then
    // down. The small pictures are 18 wide, so they start at -1 and 15 and overlap by a pixel or
    // two. With five pieces the fourth quarter shows picture 15 in place of the remaining two. The
    // prohibition sign, picture 37, is drawn at full size after the piece, and a hatched box
    // beneath it is left out.
    const Case cases[] = {
        {"knight and black rook",
         pc::WhiteKnight | pc::BlackRook,
         {"Image -1,-1 index 1 size 18", "Image 15,-1 index 10 size 18"},
         {"Image -1,15"}},
        {"five white pieces",
         pc::WhitePawn | pc::WhiteKnight | pc::WhiteBishop | pc::WhiteRook | pc::WhiteQueen,
         {"Image -1,-1 index 0 size 18", "Image 15,-1 index 1 size 18", "Image -1,15 index 2 size 18",
          "Image 15,15 index 15 size 18"},
         {"Image 15,15 index 3", "Image 15,15 index 4"}},
        {"all white", pc::AnyWhite, {"Image 0,0 index 6 size 32"}, {"size 18"}},
        {"knight under the sign",
         pc::WhiteKnight | pc::Prohibited,
         {"Image 0,0 index 1 size 32", "Image 0,0 index 37 size 32"},
         {}},
        {"box under the sign", pc::HatchedBox | pc::Prohibited, {"Image 0,0 index 37 size 32"}, {"index 17"}},
        {"white set, box and black knight",
         pc::AnyWhite | pc::HatchedBox | pc::BlackKnight,
         {"Image -1,-1 index 6 size 18", "Image 15,-1 index 17 size 18", "Image -1,15 index 8 size 18"},
         {}},
    };
    for (const Case& c : cases) {
        board->SetPiece(4, 3, c.code);
        TRecordingCanvas canvas;
        board->PaintSquare(TPoint{4, 3}, canvas);
        // The position is kept from one expected image to the next, which is what checks the
        // order. The loop also steps past the line it matched, so one recorded line can't satisfy
        // two expectations.
        std::size_t at = 0;
        for (const std::string& image : c.images) {
            bool found = false;
            for (; at < canvas.Lines().size() && !found; ++at)
                found = canvas.Lines()[at].rfind(image, 0) == 0;
            EXPECT_TRUE(found) << c.name << ": " << image;
        }
        for (const std::string& image : c.absent) EXPECT_FALSE(HasLine(canvas.Lines(), image)) << c.name;
    }
}

TEST_F(BoardGridTest, AnimatesAMoveThroughTheBackBuffer) {
    // The test clock logs message handling and sleeps as text in Calls and runs the hooks at those
    // points, so the screen can be inspected at every step of the animation without real waiting.
    testing::TFrameClock clock;
    testing::TClockScope scope(clock);
    // A plain background gives e2 one exact colour, which the check of the uncovered row below
    // compares with.
    board->SetBGType(bbgColor);
    board->Repaint();
    int changed = 0;
    board->OnCellChanged = [&](TBoardGrid&, int, int, std::uint16_t) { ++changed; };
    const TRect e2 = Cell(4, 1);
    std::vector<bool> flags;
    int step = 0;
    bool placed = true;
    clock.OnSleep = [&](int) {
        flags.push_back(board->Animating());
        // The pawn's image i pixels above e2's cell: white pixels inside
        // that square, and the rows of e2's cell it has left show e2's colour.
        const QImage& screen = board->Screen().Image();
        // The first pause comes before the pawn has moved, so step 0 expects it in its own cell;
        // at step 10 it is expected 10 pixels higher.
        const TRect at = Bounds(e2.Left, e2.Top - step, 32, 32);
        placed = placed && CountPureColors(screen, at).White > 20;
        // At step 0 the picture still covers the whole cell. From step 1 on, the bottom row of e2
        // has been left and must already be restored.
        if (step > 0)
            placed = placed && screen.pixel(e2.Left + 16, e2.Bottom - 1) == TBitmapCache::kLightColor;
        ++step;
    };
    board->AnimateMove(TPoint{4, 1}, TPoint{4, 3});
    EXPECT_TRUE(placed);
    // Two ranks of 32 pixels are 64 steps, each with one message call followed by one sleep, so
    // 128 entries. The assertion stops the test here because the loop below reads entries in
    // pairs.
    ASSERT_EQ(clock.Calls.size(), 128u);
    for (std::size_t i = 0; i < clock.Calls.size(); i += 2) {
        EXPECT_EQ(clock.Calls[i], "messages") << i;
        EXPECT_EQ(clock.Calls[i + 1], "sleep 3") << i;
    }
    EXPECT_EQ(flags, std::vector<bool>(64, true));
    EXPECT_FALSE(board->Animating());
    // An animated move changes both squares without raising the cell event, unlike SetPiece.
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(board->GetPiece(4, 1), 0);
    EXPECT_EQ(board->GetPiece(4, 3), pc::WhitePawn);
    // The copy keeps the pixels the animation left, since the repaint that follows draws into the
    // same screen image.
    const QImage after = board->Screen().Image().copy();
    board->Repaint();
    EXPECT_EQ(after, board->Screen().Image()) << "the animation left the board as a full paint shows it";

    // No pauses at speed 0 or 1; nothing from an empty square or onto itself.
    for (int speed : {0, 1}) {
        clock.Calls.clear();
        board->AnimationSpeed = speed;
        board->AnimateMove(TPoint{4, 3}, TPoint{4, 4});
        EXPECT_TRUE(clock.Calls.empty()) << speed;
        EXPECT_EQ(board->GetPiece(4, 4), pc::WhitePawn);
        // The pawn goes back to e4 so that the next speed, and the checks after the loop, start
        // from the same square.
        board->AnimateMove(TPoint{4, 4}, TPoint{4, 3});
    }
    int painted = 0;
    board->OnCellDrawMarks = [&](TBoardGrid&, TPoint&, TCanvas&) { ++painted; };
    // The pawn is on e4 again, so e5 is empty and this call has nothing to move. The next one has
    // the same start and target.
    board->AnimateMove(TPoint{4, 4}, TPoint{4, 5});
    board->AnimateMove(TPoint{4, 3}, TPoint{4, 3});
    EXPECT_EQ(painted, 0);
    EXPECT_EQ(board->GetPiece(4, 3), pc::WhitePawn);
}

TEST_F(BoardGridTest, InvertedAnimationMovesDownAndNestedOrFreedBoardsAreSafe) {
    testing::TFrameClock clock;
    testing::TClockScope scope(clock);
    // With the board inverted, higher ranks are lower on the screen, so e2 to e4 adds to the y
    // coordinate instead of subtracting from it.
    board->SetInverted(true);
    board->Repaint();
    const TRect e2 = Cell(4, 1);
    int step = 0;
    bool down = true;
    clock.OnSleep = [&](int) {
        down = down &&
               CountPureColors(board->Screen().Image(), Bounds(e2.Left, e2.Top + step, 32, 32)).White > 20;
        ++step;
    };
    // A handler that starts another animation on the same board: it returns at once.
    int nested = 0;
    clock.OnMessages = [&] {
        // Just the first message call starts the second move. If it did run, its own pauses would
        // raise step above 64 and the pawn would leave d2.
        if (nested++ == 0) board->AnimateMove(TPoint{3, 1}, TPoint{3, 3});
    };
    board->AnimateMove(TPoint{4, 1}, TPoint{4, 3});
    EXPECT_TRUE(down);
    EXPECT_EQ(step, 64);
    EXPECT_EQ(board->GetPiece(3, 1), pc::WhitePawn) << "the nested animation did nothing";
    EXPECT_EQ(board->GetPiece(4, 3), pc::WhitePawn);

    // A handler that frees the board: the animation stops and the board is
    // freed when it returns (ASan reports any later touch).
    TBoardGrid* freed = board.release();
    int pauses = 0;
    // The earlier sleep hook reads the board through the fixture's pointer, which is null after
    // release().
    clock.OnSleep = nullptr;
    clock.OnMessages = [&] {
        if (++pauses == 3) TBoardGrid::Free(freed);
    };
    // The call returns although the board was freed inside it. From here on the test uses its own
    // locals alone; three pauses instead of 64 show that the loop ended at the step that freed the
    // board.
    freed->AnimateMove(TPoint{3, 1}, TPoint{3, 3});
    EXPECT_EQ(pauses, 3);
}

TEST_F(BoardGridTest, EditsMarkersWithTheMouse) {
    board->SetMarkersEdit(true);
    const TRect e4 = Cell(4, 3);
    const int x = e4.Left + 5;
    const int y = e4.Top + 5;
    struct Case {
        TMouseButton button;
        TShiftState shift;
        std::uint8_t kind;
    };
    // The combinations fix the precedence: Ctrl wins over Alt, and Alt over Shift. The exception
    // is the left button with Ctrl and Alt together, which clears the square. Ctrl+Alt+Shift with
    // the middle button therefore still gives 5.
    const Case cases[] = {
        {TMouseButton::mbLeft, ssCtrl, 2},
        {TMouseButton::mbLeft, ssAlt, 3},
        {TMouseButton::mbLeft, ssShift, 4},
        {TMouseButton::mbMiddle, ssCtrl, 5},
        {TMouseButton::mbMiddle, ssAlt, 6},
        {TMouseButton::mbMiddle, ssShift, 7},
        {TMouseButton::mbLeft, ssCtrl | ssAlt, 0},
        {TMouseButton::mbLeft, ssCtrl | ssShift, 2},
        {TMouseButton::mbLeft, ssAlt | ssShift, 3},
        {TMouseButton::mbMiddle, ssCtrl | ssAlt | ssShift, 5},
        {TMouseButton::mbMiddle, ssAlt | ssShift, 6},
    };
    int raised = 0;
    board->OnCellMouseDown = [&](TBoardGrid&, TMouseButton, TShiftState, TPoint&, std::uint16_t) {
        ++raised;
    };
    for (const Case& c : cases) {
        // Kind 9 is not the result of any case, so both setting a kind and clearing to 0 show up
        // as a change.
        board->BoardMarkers().SetSquareKind(4, 3, 9);
        board->MouseDown(c.button, c.shift, x, y);
        EXPECT_EQ(board->BoardMarkers().SquareKind(4, 3), c.kind)
            << static_cast<int>(c.button) << " " << static_cast<int>(c.shift);
    }
    // Clicks that edit a marker are used up by the editor and don't reach the cell event.
    EXPECT_EQ(raised, 0);
    // Without a modifier, or with editing off, the cell event with the shift state.
    TShiftState seen = 255;
    board->OnCellMouseDown = [&](TBoardGrid&, TMouseButton, TShiftState s, TPoint&, std::uint16_t) {
        seen = s;
    };
    board->MouseDown(TMouseButton::mbLeft, ssLeft, x, y);
    EXPECT_EQ(seen, ssLeft);
    board->SetMarkersEdit(false);
    board->BoardMarkers().SetSquareKind(4, 3, 0);
    board->MouseDown(TMouseButton::mbLeft, ssCtrl | ssLeft, x, y);
    EXPECT_EQ(seen, ssCtrl | ssLeft);
    EXPECT_EQ(board->BoardMarkers().SquareKind(4, 3), 0);

    // Lines with Ctrl+right.
    board->SetMarkersEdit(true);
    const TRect e2 = Cell(4, 1);
    const auto right = [&](const TRect& r) {
        board->MouseDown(TMouseButton::mbRight, ssCtrl, r.Left + 3, r.Top + 3);
    };
    right(e2);
    // The first click only opens a line at e2. The click on e4 completes it and at once opens the
    // next one from e4, so arrows can be chained.
    EXPECT_EQ(board->StartedLineKind(), kLineA);
    right(e4);
    EXPECT_EQ(board->BoardMarkers().Lines(), "LA(e2:e4) ");
    EXPECT_EQ(board->StartedLineSquare(), (TPoint{4, 3}));
    EXPECT_NE(board->BoardMarkers().LineMask(4, 2), 0u);
    // A click on the square where the open line starts drops that line; the finished one stays.
    right(e4);
    EXPECT_EQ(board->StartedLineKind(), 0);
    // Drawing a line that already exists removes it, including its mask on e3, and this time no
    // new line is opened from the target square.
    right(e2);
    right(e4);
    EXPECT_EQ(board->BoardMarkers().Lines(), "");
    EXPECT_EQ(board->StartedLineKind(), 0);
    EXPECT_EQ(board->BoardMarkers().LineMask(4, 2), 0u);
}

TEST_F(BoardGridTest, RubberBandOfAStartedLine) {
    board->SetMarkersEdit(true);
    board->Repaint();
    const QImage clean = board->Screen().Image().copy();
    const TRect e2 = Cell(4, 1);
    const TRect e4 = Cell(4, 3);
    const TRect g4 = Cell(6, 3);
    const auto move = [&](const TRect& r) { board->MouseMove(0, r.Left + 3, r.Top + 3); };
    // Tool 0: the first move drops the line.
    board->MouseDown(TMouseButton::mbRight, ssCtrl, e2.Left + 3, e2.Top + 3);
    move(e4);
    EXPECT_EQ(board->StartedLineKind(), 0);

    // With this tool a plain left click opens a line, with no modifier needed.
    board->SetMarkerTool(8);
    board->MouseDown(TMouseButton::mbLeft, 0, e2.Left + 3, e2.Top + 3);
    EXPECT_EQ(board->StartedLineKind(), kLineA);
    board->Repaint();
    move(e4);
    const QImage& screen = board->Screen().Image();
    // The probe is on the centre column, 10 pixels above e2's cell, so it is inside e3 and on the
    // straight way from e2 to e4.
    const QRgb under = clean.pixel(e2.Left + 16, e2.Top - 10);
    // The band is drawn by XOR, so drawing it a second time brings back the pixels beneath. The
    // mask leaves the alpha byte out of the comparison.
    EXPECT_EQ(screen.pixel(e2.Left + 16, e2.Top - 10), under ^ (clRed & 0xFFFFFFu)) << "red XOR band";
    // The band to g4 runs diagonally: 26 pixels above e2's centre it is also 26 to the right, well
    // clear of the probe.
    move(g4);
    EXPECT_EQ(screen.pixel(e2.Left + 16, e2.Top - 10), under) << "the band before is erased first";
    board->SetMarkersEdit(false);
    EXPECT_EQ(board->StartedLineKind(), 0);
    EXPECT_EQ(board->Screen().Image(), clean) << "turning editing off erased the band";
}

TEST_F(BoardGridTest, Sizing) {
    board->SetBorderStyle(TBorderStyle::bsNone);
    EXPECT_EQ(board->Width(), 256);
    EXPECT_EQ(board->CellRect(0, 0), Bounds(0, 0, 32, 32));
    board->SetBorderStyle(TBorderStyle::bsSingle);
    EXPECT_EQ(board->Height(), 260);
    // Squares of 32 need 260 pixels and squares of 40 need 324, so 300 gives 32, and the control
    // then shrinks to what its cells need.
    board->SetBounds(0, 0, 300, 300);
    EXPECT_EQ(board->BmpSize(), bms32);
    EXPECT_EQ(board->Width(), 260);
    // The track limits are 8 * 14 and 8 * 80 and don't include the border.
    EXPECT_EQ(board->MinTrackSize(), QSize(112, 112));
    EXPECT_EQ(board->MaxTrackSize(), QSize(640, 640));
    // The smaller side decides: squares of 14 need 8 * 14 + 4 = 116 pixels, which fits the width
    // of 120, however tall the bounds are.
    board->SetBounds(0, 0, 120, 500);
    EXPECT_EQ(board->BmpSize(), bms14);
    board->SetBounds(0, 0, 900, 900);
    EXPECT_EQ(board->BmpSize(), bms80);
    EXPECT_EQ(board->Widget()->width(), 644) << "the widget is not cut at the cells' limit";

    TControl parent;
    parent.SetBounds(0, 0, 400, 300);
    board->SetParent(&parent);
    board->SetCenterInParent(true);
    board->SetBounds(0, 0, 300, 300);
    // Centred in 400 by 300, the board of 260 lands at (400 - 260) / 2 = 70 and (300 - 260) / 2 =
    // 20. The position passed to SetBounds is overridden.
    EXPECT_EQ(board->Left(), 70);
    EXPECT_EQ(board->Top(), 20);
    board->SetBounds(5, 7, 260, 260);
    EXPECT_EQ(board->Left(), 70);
    EXPECT_EQ(board->Top(), 20);
    // The same through the widget, as a user or a layout would.
    parent.Widget()->show();
    board->Widget()->resize(400, 300);
    EXPECT_EQ(board->BmpSize(), bms32);
    EXPECT_EQ(board->Widget()->geometry(), QRect(70, 20, 260, 260));
    board->Widget()->move(0, 0);
    EXPECT_EQ(board->Widget()->pos(), QPoint(70, 20));
    board->SetCenterInParent(false);
    board->Widget()->resize(120, 120);
    EXPECT_EQ(board->BmpSize(), bms14);
    EXPECT_EQ(board->Width(), 116);
    parent.Widget()->hide();
    // The parent is a local and is destroyed before the fixture's board. Qt deletes child widgets
    // together with their parent, so the board has to be detached first.
    board->SetParent(nullptr);
}

TEST_F(BoardGridTest, AnimationValuesOfCourseWindows) {
    EXPECT_TRUE(board->MarkersEnabled());
    board->SetMarkersText("A(e4)");
    EXPECT_TRUE(board->HasMarkers());
    ApplyBoardAnimation(*board, 1000, 25);
    // In whole numbers 1000 / 32 is 31. The same division gives 0 for the 10 used below, where 1
    // is expected, so a small setting still keeps one loop per pixel.
    EXPECT_EQ(board->PauseLoopsPerPixel, 31);
    EXPECT_EQ(board->AnimationSpeed, 25);
    EXPECT_FALSE(board->MarkersEnabled());
    EXPECT_FALSE(board->HasMarkers());
    ApplyBoardAnimation(*board, 10, 10);
    EXPECT_EQ(board->PauseLoopsPerPixel, 1);
    // Applying the animation values switched the markers off, so they are enabled again before the
    // clearing calls are checked.
    board->SetMarkersEnabled(true);
    board->ClearMarkers(1);
    EXPECT_FALSE(board->HasMarkers());
    // A line alone, without any marked square, also counts as having markers.
    board->SetMarkersText("LA(e2:e4)");
    EXPECT_TRUE(board->HasMarkers());
    board->ClearMarkers(2);
    EXPECT_FALSE(board->HasMarkers());
}

}  // namespace
}  // namespace vqviews
