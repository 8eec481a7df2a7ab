// The board's companions: the blinking square, the position hint window,
// the play palette, the promotion dialog and the start-up cursor table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QWidget>

#include <memory>
#include <vector>

#include "chess/TNotaMoveText.h"
#include "chess/TRules.h"
#include "platform/THintWindow.h"
#include "platform/TModalDialog.h"
#include "platform/TResourceStore.h"
#include "testing/Files.h"
#include "views/PiecePalettes.h"
#include "views/RegisterPieceCursors.h"
#include "views/TBlinkBoardCell.h"
#include "views/TBoardGrid.h"
#include "views/TBoardHintWindow.h"

namespace vqviews {
namespace {

using namespace vqplatform;
using vqchess::TPoint;
namespace pc = vqchess::PieceCode;

// Drives the board's helper windows with nobody at the screen: timer ticks are fired by hand,
// tooltip and key events are sent straight to widgets, and dialogs are answered from a hook that
// runs while they are open. The fixture gives its tests a new board in the start position and logs
// cell changes in order, so the steps can be checked as well as the end state. Dialog hook, hint
// desktop, hint window class and promotion callback outlive a test, so they are put back.
const std::string kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

class CompanionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources().SetFolder(QString::fromStdString(vqtesting::BinaryPath("bin/art")));
        board = std::make_unique<TBoardGrid>();
        board->OnCellChanged = [this](TBoardGrid&, int x, int y, std::uint16_t v) {
            events.push_back({x, y, v});
        };
    }
    // Hooks capture a test's locals by reference, so one left behind would write to dead variables
    // when a later test opens a dialog.
    void TearDown() override { SetModalDialogHook({}); }
    struct TEvent {
        int X, Y;
        std::uint16_t Value;
    };
    std::unique_ptr<TBoardGrid> board;
    std::vector<TEvent> events;
};

// One blink is two ticks, the first writing 0 to the cell and the second the piece, so a count of
// 4 gives 8 ticks and 8 changes.
TEST_F(CompanionsTest, BlinkHidesAndShowsThePiece) {
    TBlinkBoardCell blink;
    blink.Start(*board, 4, 1, 320, 4);
    EXPECT_TRUE(blink.Running());
    EXPECT_EQ(blink.Timer().Interval(), 320);
    for (int tick = 0; tick < 8; ++tick) {
        ASSERT_TRUE(blink.Running()) << "tick " << tick;
        blink.Timer().Fire();
    }
    EXPECT_FALSE(blink.Running());
    ASSERT_EQ(events.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(events[i].X, 4);
        EXPECT_EQ(events[i].Y, 1);
        // Even entries hide the pawn and odd ones show it, so the eighth, index 7, leaves it on
        // the board.
        EXPECT_EQ(events[i].Value, i % 2 == 0 ? 0 : pc::WhitePawn) << "event " << i;
    }
    EXPECT_EQ(board->GetPiece(4, 1), pc::WhitePawn);

    events.clear();
    blink.Start(*board, 4, 1, 100, 1);
    blink.Timer().Fire();
    blink.Timer().Fire();
    EXPECT_FALSE(blink.Running()) << "count 1 is two ticks";
    EXPECT_EQ(events.size(), 2u);

    events.clear();
    // Square (4, 3) is empty at the start, so hiding and showing would both write 0 and the board
    // has no change to report.
    blink.Start(*board, 4, 3, 100, 2);
    for (int tick = 0; tick < 4; ++tick) blink.Timer().Fire();
    EXPECT_TRUE(events.empty()) << "an empty square changes nothing";

    blink.Start(*board, 3, 0, 100, 0);
    EXPECT_FALSE(blink.Running()) << "count 0 blinks nothing";
}

TEST_F(CompanionsTest, BlinkStopAndRestartWhileHidden) {
    TBlinkBoardCell blink;
    blink.Start(*board, 4, 1, 320, 4);
    blink.Timer().Fire();
    EXPECT_EQ(board->GetPiece(4, 1), 0);
    blink.Stop();
    EXPECT_FALSE(blink.Running());
    EXPECT_TRUE(blink.Shown());
    EXPECT_EQ(board->GetPiece(4, 1), pc::WhitePawn) << "Stop while hidden restores the piece";

    blink.Start(*board, 4, 1, 320, 2);
    blink.Timer().Fire();
    // If Start took the cell as it stands it would remember 0, and the blinking would end with an
    // empty square.
    blink.Start(*board, 4, 1, 320, 2);  // restarted while the pawn is hidden
    while (blink.Running()) blink.Timer().Fire();
    EXPECT_EQ(board->GetPiece(4, 1), pc::WhitePawn) << "a restart keeps the piece, not the hidden square";
}

TEST_F(CompanionsTest, HintShowsPositionsAsBoards) {
    SetHintDesktop(QRect(0, 0, 800, 600));
    TBoardHintWindow hint;
    EXPECT_EQ(hint.CalcHintRect(300, kStartFen), QRect(0, 0, 146, 142));
    // The window becomes 146 high, not the 142 passed in, and is placed by its final size: 800 -
    // 146 = 654 and 600 - 146 = 454, where 142 would give a top of 458.
    hint.ActivateHint(QRect(700, 500, 146, 142), kStartFen);
    EXPECT_FALSE(hint.TextMode());
    EXPECT_EQ(QRect(hint.Left(), hint.Top(), hint.Width(), hint.Height()), QRect(654, 454, 146, 146));
    ASSERT_NE(hint.Board(), nullptr);
    EXPECT_EQ(hint.Board()->BmpSize(), bms18);
    EXPECT_EQ(hint.Board()->GetPiece(3, 7), pc::BlackQueen);
    hint.Repaint();
    hint.Board()->Repaint();
    const QImage& shown = hint.Screen().Image();
    const QImage& own = hint.Board()->Screen().Image();
    int differing = 0;
    // The board's 143 by 140 pixels start one pixel in from the window's top left, hence x + 1 and
    // y + 1 on the window's side.
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 143; ++x)
            if (shown.pixel(x + 1, y + 1) != own.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "the window shows the bms18 board's pixels";

    hint.ActivateHint(QRect(-20, -10, 146, 142), kStartFen);
    EXPECT_EQ(QPoint(hint.Left(), hint.Top()), QPoint(0, 0));

    // A trailing CR LF still counts as a position, but one more character after it, a missing rank
    // or an empty string falls back to text.
    const struct {
        const char* name;
        std::string text;
        bool board;
    } cases[] = {
        {"7 ranks", "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w", false},
        {"empty", "", false},
        {"FEN, CR LF and x", kStartFen + "\r\nx", false},
        {"FEN and CR LF", kStartFen + "\r\n", true},
    };
    for (const auto& c : cases) {
        hint.ActivateHint(hint.CalcHintRect(300, c.text).translated(10, 10), c.text);
        EXPECT_EQ(hint.TextMode(), !c.board) << c.name;
        EXPECT_EQ(hint.Height() == 146, c.board) << c.name;
    }
    hint.ReleaseHandle();
    SetHintDesktop(QRect());
}

TEST_F(CompanionsTest, EveryTooltipGoesThroughTheBoardHintWindow) {
    SetHintDesktop(QRect(0, 0, 800, 600));
    InstallBoardHintWindow();
    QWidget form;
    QWidget* withFen = new QWidget(&form);
    withFen->setToolTip(QString::fromStdString(kStartFen));
    QWidget* withText = new QWidget(&form);
    withText->setToolTip(QStringLiteral("Next exercise"));
    QWidget* without = new QWidget(&form);
    const auto ask = [](QWidget* w, QPoint global) {
        QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), global);
        return QApplication::sendEvent(w, &help) && help.isAccepted();
    };
    ASSERT_TRUE(ask(withFen, QPoint(100, 100)));
    auto* hint = dynamic_cast<TBoardHintWindow*>(ApplicationHintWindow());
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->Widget()->isVisible());
    EXPECT_FALSE(hint->TextMode());
    EXPECT_EQ(QRect(hint->Left(), hint->Top(), hint->Width(), hint->Height()),
              QRect(100, 100 + kHintCursorOffset, 146, 146));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(withFen, &leave);
    EXPECT_FALSE(hint->Widget()->isVisible()) << "leaving the widget hides the hint";

    // So near the corner that the hint would cross both edges, it is moved until its right side is
    // at 800 and its bottom at 600.
    ASSERT_TRUE(ask(withText, QPoint(780, 590)));
    EXPECT_TRUE(hint->TextMode());
    EXPECT_EQ(hint->Left() + hint->Width(), 800) << "kept inside the desktop";
    EXPECT_EQ(hint->Top() + hint->Height(), 600);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    // The key goes to the form, not to the widget that owns the tooltip, and must still hide the
    // hint.
    QApplication::sendEvent(&form, &key);
    EXPECT_FALSE(hint->Widget()->isVisible()) << "a key hides the hint";

    ask(without, QPoint(10, 10));
    EXPECT_FALSE(hint->Widget()->isVisible()) << "no tooltip, no hint";
    EXPECT_EQ(ApplicationHintWindow(), hint) << "one window for all hints";
    SetHintWindowClass({});
    SetHintDesktop(QRect());
}

TEST(HintPlacement, KeptInsideTheDesktop) {
    const QRect desktop(0, 0, 800, 600);
    EXPECT_EQ(PlaceHintRect(QRect(700, 500, 146, 146), desktop).topLeft(), QPoint(654, 454));
    EXPECT_EQ(PlaceHintRect(QRect(-20, -10, 146, 146), desktop).topLeft(), QPoint(0, 0));
    EXPECT_EQ(PlaceHintRect(QRect(100, 100, 146, 146), desktop).topLeft(), QPoint(100, 100));
    // Pulling the far edges in would give -100, -100; the left and top limits win, so the hint's
    // start stays visible.
    EXPECT_EQ(PlaceHintRect(QRect(700, 500, 900, 700), desktop).topLeft(), QPoint(0, 0)) << "too large";
}

// A left click on the palette hands the piece to the target board and sets a cursor on both, in a
// larger size for this board and a smaller one for the palette: the knight is -21 there and -121
// here.
TEST_F(CompanionsTest, PlayPalettePicksPieces) {
    TPlayPalette palette;
    board->SetBmpSize(bms40);
    palette.Target = board.get();
    EXPECT_EQ(palette.Cursor(), -2);
    const struct {
        const char* name;
        int file, rank;
        TMouseButton button;
        std::uint16_t piece;
        int targetCursor, ownCursor;
    } cases[] = {
        {"white knight", 1, 0, TMouseButton::mbLeft, pc::WhiteKnight, -21, -121},
        {"black queen", 4, 1, TMouseButton::mbLeft, pc::BlackQueen, -44, -144},
        {"pointer", 6, 1, TMouseButton::mbLeft, 0x8000, -2, -2},
        {"empty", 6, 0, TMouseButton::mbLeft, 0, -60, -160},
        {"right button", 1, 0, TMouseButton::mbRight, 0, -60, -160},
    };
    // A right click on the knight's cell must act like the empty cell: piece 0 and cursors -60 and
    // -160.
    for (const auto& c : cases) {
        const TPoint cell = palette.Flip(TPoint{c.file, c.rank});
        const TRect r = palette.CellRect(cell.X, cell.Y);
        palette.MouseDown(c.button, ssLeft, r.Left + 5, r.Top + 5);
        EXPECT_EQ(board->PalettePiece, c.piece) << c.name;
        EXPECT_EQ(board->Cursor(), c.targetCursor) << c.name;
        EXPECT_EQ(palette.Cursor(), c.ownCursor) << c.name;
    }
}

// The choice comes back as a piece code, with 0 for Escape and 0xFFFF for a click in the dialog
// but beside the palette.
TEST_F(CompanionsTest, PromotionChoice) {
    TdlgSelectPromotion probe;
    const int inset = probe.PromotionPalette1.Left();
    struct TClick {
        bool white;
        QPoint at;
        std::uint16_t code;
    };
    // Steps of 32 from 16 hit knight, bishop, rook and queen, and the black queen sits at 112 too;
    // (0, 0) is outside the palette by the inset.
    const TClick clicks[] = {
        {true, {inset + 16, inset + 16}, pc::WhiteKnight},  {true, {inset + 48, inset + 16}, pc::WhiteBishop},
        {true, {inset + 80, inset + 16}, pc::WhiteRook},    {true, {inset + 112, inset + 16}, pc::WhiteQueen},
        {false, {inset + 112, inset + 16}, pc::BlackQueen}, {true, {0, 0}, 0xFFFF},
    };
    for (const TClick& c : clicks) {
        QString title;
        QPoint at;
        // Starts true, so the final check also fails if the hook did not run.
        bool inverted = true;
        SetModalDialogHook([&](TModalDialog& d) {
            auto& dlg = static_cast<TdlgSelectPromotion&>(d);
            title = d.windowTitle();
            at = d.pos();
            inverted = dlg.PromotionPalette1.Inverted();
            const QPoint local = c.at - QPoint(inset, inset);
            // Without a palette to click, the dialog is closed by hand so that the test fails
            // instead of waiting.
            if (!ClickAt(d, "PromotionPalette1", local)) d.done(-1);
        });
        EXPECT_EQ(SelectPromotionPiece(nullptr, 120, 80, c.white), c.code) << c.code;
        EXPECT_EQ(title, "Select");
        EXPECT_EQ(at, QPoint(120, 80));
        EXPECT_FALSE(inverted);
    }
    SetModalDialogHook([](TModalDialog& d) { PressKey(d, Qt::Key_Escape); });
    EXPECT_EQ(SelectPromotionPiece(nullptr, 0, 0, true), 0) << "Escape";

    const struct {
        std::uint16_t code;
        int index;
    } indexes[] = {{pc::WhiteKnight, 1}, {pc::WhiteBishop, 2}, {pc::WhiteRook, 3},
                   {pc::WhiteQueen, 4},  {pc::BlackKnight, 1}, {pc::BlackBishop, 2},
                   {pc::BlackRook, 3},   {pc::BlackQueen, 4},  {0, 0},
                   {0xFFFF, 0},          {pc::WhitePawn, 0},   {pc::BlackKing, 0}};
    // The index runs from 1 to 4 for either colour; both cancel codes and pieces a pawn cannot
    // become give 0.
    for (const auto& c : indexes) EXPECT_EQ(PromotionIndexOfCode(c.code), c.index) << c.code;
}

// MatchMoveInput asks the installed callback which piece to take; a cancelled dialog leaves the
// answer at mtPromotionChoice and the board as it was.
TEST_F(CompanionsTest, CancelledPromotionMakesNoMove) {
    const auto previous = vqchess::GetPromotionCallback();
    vqchess::SetPromotionCallback(AskPromotionChoice);
    vqchess::TRules position;
    // The white pawn on e7 has a free square ahead, so e7e8 cannot be settled without a choice.
    position.SetFEN("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
    const auto before = position.BoardBlock();
    const vqchess::TPieceLetters letters;
    vqchess::TMoveCode move;
    const std::function<void(TModalDialog&)> answers[] = {
        [](TModalDialog& d) { PressKey(d, Qt::Key_Escape); },
        [](TModalDialog& d) { ClickAt(d, "PromotionPalette1", QPoint(-3, -3)); },
    };
    for (const auto& answer : answers) {
        SetModalDialogHook(answer);
        EXPECT_EQ(vqchess::MatchMoveInput(position, letters, "e7e8", move), vqchess::mtPromotionChoice);
        EXPECT_TRUE(position.BoardBlock() == before);
    }
    // Point (48, 16) is in the second 32-pixel cell, so the index is 2 and the move becomes a
    // bishop promotion.
    SetModalDialogHook([](TModalDialog& d) { ClickAt(d, "PromotionPalette1", QPoint(48, 16)); });
    EXPECT_EQ(vqchess::MatchMoveInput(position, letters, "e7e8", move), vqchess::mtFound);
    EXPECT_EQ(vqchess::MovePieceType(move), vqchess::ptBishop);
    // The fixture does not restore the callback; the checks above are EXPECT, not ASSERT, so a
    // failed one still gets here.
    vqchess::SetPromotionCallback(previous);
}

TEST(RegisterPieceCursors, FillsTheTableFromTheStore) {
    TResourceStore store(QString::fromStdString(vqtesting::BinaryPath("bin/art")));
    TCursorTable cursors;
    RegisterPieceCursors(store, cursors);
    EXPECT_TRUE(cursors.Has(-21)) << "white knight, 32 pixels";
    EXPECT_TRUE(cursors.Has(-121)) << "white knight, 16 pixels";
    EXPECT_TRUE(cursors.Has(-45));
    // With no such folder the call must simply return and leave the slots unset, so Has can tell
    // that nothing was loaded.
    TResourceStore empty(QString::fromStdString(vqtesting::BinaryPath("no-such-folder")));
    TCursorTable untouched;
    RegisterPieceCursors(empty, untouched);
    EXPECT_FALSE(untouched.Has(-21)) << "a missing resource leaves its slot";
    EXPECT_FALSE(untouched.Has(kPointCursor));
}

}  // namespace
}  // namespace vqviews
