// The set-up question on its own: reading the task from a line, the dialog's
// comparison of placements, attempts, Cancel codes and the closing timer.
#include <gtest/gtest.h>

#include "chess/TChessPosition.h"
#include "chess/TLine.h"
#include "platform/TModalDialog.h"
#include "school/TQuestPosForm.h"
#include "school/core/LangText.h"

namespace vqschool {
namespace {

TEST(QuestPosFormTest, TaskIsReadFromTheLastRecordWithThreeFields) {
    const struct {
        std::vector<std::pair<int, std::string>> Records;  // kind, text
        const char* Target;
        const char* White;
        const char* Black;
    } cases[] = {
        {{{2, "k1Q5|8|1K6|8|8|8|8|8 b#Kb6 Qc8#Ka8"}}, "k1Q5/8/1K6/8/8/8/8/8 b", "Kb6 Qc8", "Ka8"},
        {{{3, "8|8|8|8|8|8|8|K6k#Ka1#Kh1"}}, "8/8/8/8/8/8/8/K6k", "Ka1", "Kh1"},
        {{{2, "a comment without fields"}}, "", "???", "???"},
        {{{2, "only#one field"}}, "", "???", "???"},
        {{{1, "k7|8|8|8|8|8|8|K7#Ka1#Ka8"}}, "", "???", "???"},  // not a task kind
        {{{2, "k7|8|8|8|8|8|8|K7#Ka1#Ka8"}, {4, "K7|8|8|8|8|8|8|k7#Ka8#Ka1"}},
         "K7/8/8/8/8/8/8/k7",
         "Ka8",
         "Ka1"},
        {{{5, "K7|8|8|8|8|8|8|k7#Ka8#Ka1"}, {2, "no task"}}, "K7/8/8/8/8/8/8/k7", "Ka8", "Ka1"},
        {{}, "", "???", "???"},
    };
    for (const auto& c : cases) {
        vqchess::TLine line;
        // The line's own position equals none of the targets, so a target taken from the board
        // instead of a record would fail.
        ASSERT_EQ(line.SetFEN("k7/8/1K6/8/8/8/8/2Q5 w - - 0 1"), 1);
        line.SelectPly(line.LastPly());
        for (const auto& [kind, text] : c.Records)
            ASSERT_TRUE(line.AppendTextToCurrentMove(static_cast<std::uint8_t>(kind), text));
        const TSetUpTask task = ReadSetUpTask(line);
        const std::string what = c.Records.empty() ? "no records" : c.Records.front().second;
        EXPECT_EQ(task.Target, c.Target) << what;
        EXPECT_EQ(task.WhitePieces, c.White) << what;
        EXPECT_EQ(task.BlackPieces, c.Black) << what;
    }
}

// A failed ASSERT_TRUE leaves only this function: the calling test goes on with the form's board
// unchanged.
void Place(TQuestPosForm& form, const std::string& placement) {
    vqchess::TChessPosition position = vqchess::EmptyPosition();
    ASSERT_TRUE(vqchess::ReadPlacementFEN(placement, position)) << placement;
    form.BoardGrid1.SetPosition(position);
}

// OKClick compares just the placement, the part of TargetFen before the first space, so side to
// move, castling rights and counters do not matter. An empty target is wrong even against an empty
// board.
TEST(QuestPosFormTest, PlacementsAreComparedAlone) {
    SetInterfaceTexts(false);
    const struct {
        const char* Target;
        const char* Board;
        bool Right;
    } cases[] = {
        {"k1Q5/8/1K6/8/8/8/8/8 b", "k1Q5/8/1K6/8/8/8/8/8", true},  // another side to move
        {"k1Q5/8/1K6/8/8/8/8/8 w KQkq - 0 1", "k1Q5/8/1K6/8/8/8/8/8", true},
        {"k1Q5/8/1K6/8/8/8/8/8", "k1Q5/8/1K6/8/8/8/8/8", true},  // a bare placement
        {"k1Q5/8/1K6/8/8/8/8/8", "k2Q4/8/1K6/8/8/8/8/8", false},
        {"k1Q5/8/1K6/8/8/8/8/8 b", "k1Q5/8/1K6/8/8/8/8/7K", false},
        {"", "8/8/8/8/8/8/8/8", false},  // no target: only Cancel ends it
    };
    for (const auto& c : cases) {
        // Each case needs a new form because Attempts adds up: a wrong board must give exactly 1,
        // a right one leaves 0.
        TQuestPosForm form(nullptr);
        form.TargetFen = c.Target;
        Place(form, c.Board);
        form.OKClick();
        EXPECT_EQ(form.Solved(), c.Right) << c.Target << " / " << c.Board;
        EXPECT_EQ(form.Attempts, c.Right ? 0 : 1) << c.Target;
        EXPECT_EQ(form.lblResult->text().toStdString(),
                  c.Right ? "Good answer!" : "The position has not been set up correctly")
            << c.Target;
        // The form is never shown, so isVisible() would be false for both images; isVisibleTo
        // tells whether an image would show along with the form.
        EXPECT_EQ(form.GoodImage->isVisibleTo(&form), c.Right);
        EXPECT_EQ(form.BadImage->isVisibleTo(&form), !c.Right);
        EXPECT_TRUE(form.Timer1.Enabled());
        EXPECT_EQ(form.Timer1.Interval(), 2000);
        // Fire runs the handler at once instead of after 2000 ms; it stops the timer and hides the
        // result.
        form.Timer1.Fire();
        EXPECT_FALSE(form.Timer1.Enabled());
        EXPECT_FALSE(form.lblResult->isVisibleTo(&form));
    }
}

// Attempts also carries the outcome of giving up: 1000 when no wrong attempt came before, 9 after
// one wrong attempt. Closing an untouched form by its frame gives the same 1000 as Cancel.
TEST(QuestPosFormTest, CaptionsAndCancelCodes) {
    SetInterfaceTexts(false);
    TQuestPosForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), "Set up position");
    EXPECT_EQ(form.HelpContext, 1035);
    EXPECT_EQ(form.btClear->Caption, "&Clear the board");
    EXPECT_EQ(form.lblTask->text(), "Set up the following position:");
    EXPECT_EQ(form.lblWhite->text(), "White");
    EXPECT_EQ(form.lblBlack->text(), "Black");
    EXPECT_EQ(form.lblWhitePieces->text(), "???");
    form.CancelClick();
    EXPECT_EQ(form.Attempts, 1000) << "Cancel at once";
    TQuestPosForm again(nullptr);
    again.TargetFen = "k7/8/8/8/8/8/8/K7";
    again.OKClick();
    again.CancelClick();
    EXPECT_EQ(again.Attempts, 9) << "Cancel after a wrong attempt";
    TQuestPosForm closed(nullptr);
    closed.ClosedOtherwise();
    EXPECT_EQ(closed.Attempts, 1000) << "closed by the frame";
}

}  // namespace
}  // namespace vqschool
