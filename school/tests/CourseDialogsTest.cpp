// The small course dialogs: position set-up, message boxes and button
// kinds, the "Go to ..." and play choices. Modal dialogs answer through the
// scripted-answer hook.
#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <set>

#include <functional>

#include "chess/TChessPosition.h"
#include "platform/TModalDialog.h"
#include "platform/TResourceStore.h"
#include "school/CourseMoveArrow.h"
#include "school/TGetPosForm.h"
#include "school/TMsgFrm.h"
#include "school/TNextPracticeForm.h"
#include "school/TNextStudyForm.h"
#include "school/TPlChoiseFrm.h"
#include "school/core/LangText.h"
#include "school/tests/BoardCells.h"

namespace vqschool {
namespace {

namespace pc = vqchess::PieceCode;
using vqplatform::TMouseButton;

// Drives the small course dialogs as a pupil would, with mouse presses at board pixels and clicks
// on buttons found by name. A test of a modal dialog first stores a callback with Answer; the call
// that opens the dialog then hands it to the callback, which checks the controls and clicks a
// button, and the test compares what the call returned. The other tests build a form directly and
// read its controls. The hook is shared by the whole process, so TearDown clears it for the next
// test.
class CourseDialogsTest : public ::testing::Test {
protected:
    // The captions and messages compared below are the texts this call selects.
    void SetUp() override { SetInterfaceTexts(false); }
    void TearDown() override { vqplatform::SetModalDialogHook({}); }
    // Each modal dialog is handed to `answer`.
    void Answer(std::function<void(vqplatform::TModalDialog&)> answer) {
        // An answer stays in force until the next Answer or TearDown, so locals it captures by
        // reference must outlive each dialog opened meanwhile.
        vqplatform::SetModalDialogHook(std::move(answer));
    }
};

// Files and ranks count from 0, so 4, 1 to 4, 3 is e2 to e4. The press and the release alone make
// the move; no mouse move is sent between them.
void Drag(vqviews::TBoardGrid& board, int fromFile, int fromRank, int toFile, int toRank) {
    const QPoint a = CellPixel(board, fromFile, fromRank);
    const QPoint b = CellPixel(board, toFile, toRank);
    board.MouseDown(TMouseButton::mbLeft, {}, a.x(), a.y());
    board.MouseUp(TMouseButton::mbLeft, {}, b.x(), b.y());
}

// Presses and releases on one cell with the piece chosen in the palette. PalettePiece stays set
// afterwards, so a test that wants to drag next must change it first.
void Put(vqviews::TBoardGrid& board, std::uint16_t code, int file, int rank) {
    board.PalettePiece = code;
    const QPoint a = CellPixel(board, file, rank);
    board.MouseDown(TMouseButton::mbLeft, {}, a.x(), a.y());
    board.MouseUp(TMouseButton::mbLeft, {}, a.x(), a.y());
}

TEST_F(CourseDialogsTest, SetUpRefusesPositionsThatCannotBePlayedAndSaysWhy) {
    TGetPosForm form(nullptr);
    const struct {
        const char* Name;
        const char* Placement;
        int Side;  // 0 White, 1 Black
        bool Ok;
        // The exact text shown beside the board, empty when the position is accepted. The last
        // case adds a queen on d4 to the full starting set: 16 + 1 = 17 white pieces.
        const char* Reason;
    } cases[] = {
        {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 0, true, ""},
        {"Black in check, White to move", "4k3/8/8/8/8/8/4Q3/4K3", 0, false,
         "Black is in check with White to move: its king would be taken."},
        {"the same, Black to move", "4k3/8/8/8/8/8/4Q3/4K3", 1, true, ""},
        {"nine queens", "rnbqkbnr/pppppppp/8/8/3Q4/8/PPPPPPPP/RNBQKBNR", 0, false,
         "White has 17 pieces: a side has at most 16."},
    };
    for (const auto& c : cases) {
        // A placement names no side to move, so the verdict takes it from this box. The second and
        // third cases share one placement, with the queen on e2 attacking the king on e8, and
        // differ only here.
        form.ColorCBX->setCurrentIndex(c.Side);
        form.ShowFen(c.Placement);
        EXPECT_EQ(form.btOK->Enabled, c.Ok) << c.Name;
        EXPECT_EQ(form.lblRefusal->text().toStdString(), c.Reason) << c.Name;
    }
}

TEST_F(CourseDialogsTest, TabPassesOverADisabledOk) {
    TGetPosForm form(nullptr);
    form.show();
    auto cycle = [&form] {
        std::set<std::string> seen;
        // Both rounds start from the same button, so their results differ only by the state of OK.
        form.btClear->Widget()->setFocus();
        for (int i = 0; i < 40; ++i) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            // The key goes to whichever widget holds the focus now, which moves on with each
            // press; the form itself gets it when none does.
            QApplication::sendEvent(form.focusWidget() != nullptr ? form.focusWidget() : &form, &tab);
            if (form.focusWidget() != nullptr) seen.insert(form.focusWidget()->objectName().toStdString());
        }
        return seen;
    };
    // An empty board has no kings, which disables OK.
    form.ClearBoard();
    ASSERT_FALSE(form.btOK->Enabled);
    const auto disabled = cycle();
    EXPECT_EQ(disabled.count("btOK"), 0u) << "Tab stops on the disabled OK";
    // Guards the check above: OK must be missing because it was passed over, not because the walk
    // stopped before the buttons.
    EXPECT_EQ(disabled.count("btCancel"), 1u) << "Tab reaches Cancel";
    form.ShowFen(kStartingFen);
    ASSERT_TRUE(form.btOK->Enabled);
    EXPECT_EQ(cycle().count("btOK"), 1u) << "Tab reaches the enabled OK";
}

TEST_F(CourseDialogsTest, SetUpEnablesOkForOneKingOfEachSide) {
    TGetPosForm form(nullptr);
    form.ClearBoard();
    EXPECT_FALSE(form.btOK->Enabled);
    // The kings go to e1 and e8, then a second white one to a1. OK is looked at after each step,
    // as it must follow the board at once.
    Put(form.BoardGrid1, pc::WhiteKing, 4, 0);
    EXPECT_FALSE(form.btOK->Enabled) << "a white king alone";
    Put(form.BoardGrid1, pc::BlackKing, 4, 7);
    EXPECT_TRUE(form.btOK->Enabled) << "and a black king";
    Put(form.BoardGrid1, pc::WhiteKing, 0, 0);
    EXPECT_FALSE(form.btOK->Enabled) << "a second white king";
    // Dragging a king off the board drops it; OK follows.
    form.BoardGrid1.PalettePiece = 0x8000;
    // With the palette changed, a press on a1 picks up the king standing there instead of placing
    // another.
    const QPoint a1 = CellPixel(form.BoardGrid1, 0, 0);
    form.BoardGrid1.MouseDown(TMouseButton::mbLeft, {}, a1.x(), a1.y());
    EXPECT_TRUE(form.Dragging());
    // A release at -50, -50 lies outside the board, so the king is dropped from the position. One
    // king of each side is left and OK comes back.
    form.BoardGrid1.MouseUp(TMouseButton::mbLeft, {}, -50, -50);
    EXPECT_FALSE(form.Dragging());
    EXPECT_EQ(form.BoardGrid1.GetPiece(0, 0), pc::Empty);
    EXPECT_TRUE(form.btOK->Enabled);
}

TEST_F(CourseDialogsTest, SetUpReturnsTheFenAndTheBlackFromStartFlag) {
    struct Case {
        const char* name;
        bool black;
        bool movePawn;
        const char* button;
        const char* fen;
        // True only for Black with the returned position still the starting one. That position
        // comes back as kStartingFen for either side, so the flag alone tells that Black was
        // chosen.
        bool flag;
    };
    const Case cases[] = {
        {"start, Black, OK", true, false, "btOK", kStartingFen, true},
        {"start, White, OK", false, false, "btOK", kStartingFen, false},
        {"e2-e4, Black, OK", true, true, "btOK", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -",
         false},
        {"e2-e4, White, OK", false, true, "btOK", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -",
         false},
        {"e2-e4, Black, Cancel", true, true, "btCancel", kStartingFen, true},
        {"e2-e4, White, Cancel", false, true, "btCancel", kStartingFen, false},
    };
    for (const Case& c : cases) {
        Answer([&c](vqplatform::TModalDialog& dialog) {
            // The cast to a reference throws if a dialog of another type turns up, so a wrong
            // window cannot pass unnoticed.
            auto& form = dynamic_cast<TGetPosForm&>(dialog);
            EXPECT_TRUE(form.btOK->Enabled) << c.name;
            if (c.movePawn) Drag(form.BoardGrid1, 4, 1, 4, 3);
            form.ColorCBX->setCurrentIndex(c.black ? 1 : 0);
            EXPECT_TRUE(ClickCourseButton(dialog, c.button)) << c.name;
        });
        // The answer runs inside this call, while the case it refers to is still alive.
        const TSetUpResult r = SetUpPosition(nullptr);
        EXPECT_EQ(r.Fen, c.fen) << c.name;
        EXPECT_EQ(r.BlackFromStart, c.flag) << c.name;
    }
}

TEST_F(CourseDialogsTest, MessageBoxGrowsWithItsLabel) {
    TMsgFrm form(nullptr);
    const int height = form.height();
    form.FitLabel(52);
    EXPECT_EQ(form.height(), height);
    // A label of 100 adds 47, that is 100 - 53, where 52 added nothing. Form, button and panel
    // must all shift by the same amount, or the button would leave its place at the bottom.
    form.FitLabel(100);
    EXPECT_EQ(form.height(), height + 47);
    EXPECT_EQ(form.BtOk->Top(), TMsgFrm::kButtonTop + 47);
    EXPECT_EQ(form.Panel1->Height(), height + 47);
    // Four lines of text make a label taller than one line.
    form.SetMessage("one\ntwo\nthree\nfour", 2);
    EXPECT_GT(form.Lbl1->height(), 40);
}

TEST_F(CourseDialogsTest, MessageKindsTakeTitlesAndPictures) {
    // Kinds 0 to 3 have a title and a picture, 4 has neither, and 7, beyond the named kinds, takes
    // the "Information" title without a picture.
    const struct {
        int kind;
        const char* title;
        bool picture;
    } cases[] = {{0, "Warning", true},      {1, "Error", true}, {2, "Information", true},
                 {3, "Confirmation", true}, {4, "", false},     {7, "Information", false}};
    for (const auto& c : cases) {
        // A new form for each kind, so no title or picture is carried over from the one before.
        TMsgFrm form(nullptr);
        form.SetMessage("Text", c.kind);
        EXPECT_EQ(form.windowTitle().toStdString(), c.title) << c.kind;
        EXPECT_EQ(!form.Image1->pixmap().isNull(), c.picture) << c.kind;
        EXPECT_EQ(form.Lbl1->text(), "Text");
    }
}

TEST_F(CourseDialogsTest, QuestionReturnsTheClickedButtonsResult) {
    for (const auto& [button, result] : {std::pair{"Bt1", 6}, std::pair{"Bt2", 7}}) {
        Answer([button](vqplatform::TModalDialog& dialog) {
            auto& form = dynamic_cast<TMsgFrm&>(dialog);
            EXPECT_EQ(form.Bt1->Caption, "&Yes");
            EXPECT_EQ(form.Bt2->Caption, "&No");
            EXPECT_EQ(form.HelpContext, 77);
            ClickCourseButton(dialog, button);
        });
        // 6 and 7 are the results that SetButtonKind gives the Yes and No buttons.
        EXPECT_EQ(ShowCourseQuestion(nullptr, "Quit?", 3, 77, 1, 0), result) << button;
    }
    Answer([](vqplatform::TModalDialog& dialog) { ClickCourseButton(dialog, "BtOk"); });
    EXPECT_TRUE(ShowCourseMessage(nullptr, "Done", 2, 2));
    // Qt calls reject when Escape is pressed, so this closes the box without any button.
    Answer([](vqplatform::TModalDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(ShowCourseMessage(nullptr, "Done", 2, 3)) << "Cancel closes with 2";
}

TEST_F(CourseDialogsTest, SetButtonKindGivesCaptionKindAndResult) {
    const struct {
        int n;
        const char* caption;
        vqviews::TBitBtnKind kind;
        int result;
    } cases[] = {
        {0, "&Yes", vqviews::bkYes, 6},       {1, "&No", vqviews::bkNo, 7},
        {2, "OK", vqviews::bkOK, 1},          {3, "Cancel", vqviews::bkCancel, 2},
        {4, "Abort", vqviews::bkAbort, 3},    {5, "&Retry", vqviews::bkRetry, 4},
        {6, "&Ignore", vqviews::bkIgnore, 5}, {7, "&All", vqviews::bkAll, 8},
        {8, "keep", vqviews::bkCustom, 0},    {9, "keep", vqviews::bkCustom, 0},
        {10, "&Help", vqviews::bkHelp, 0},    {11, "keep", vqviews::bkCustom, 0},
    };
    for (const auto& c : cases) {
        vqviews::TMyBitBtn button;
        // A caption set beforehand shows which numbers leave the button alone: 8, 9 and 11 keep
        // it, with the custom kind and result 0.
        button.Caption = "keep";
        SetButtonKind(c.n, button);
        EXPECT_EQ(button.Caption, c.caption) << c.n;
        EXPECT_EQ(button.Kind(), c.kind) << c.n;
        EXPECT_EQ(button.ModalResult, c.result) << c.n;
    }
}

TEST_F(CourseDialogsTest, NextThemeChoices) {
    // Both start at values the checks refuse, so an answer that never ran would fail the test.
    int left = -1;
    bool studyShown = true;
    Answer([&](vqplatform::TModalDialog& dialog) {
        auto& form = dynamic_cast<TNextPracticeForm&>(dialog);
        EXPECT_EQ(form.windowTitle(), "Go to ...");
        EXPECT_EQ(form.gbNewTheme->text(), " New theme ");
        EXPECT_EQ(form.lblNewTheme->text(), "Mates in two");
        left = form.btPractice->Left();
        // isHidden reports only whether the button itself was hidden, whatever the state of its
        // window.
        studyShown = !form.btStudy->Widget()->isHidden();
        ClickCourseButton(dialog, "btPractice");
    });
    // Each function returns true for the button of its own name: btPractice here, btStudy in
    // ShowNextStudy.
    EXPECT_TRUE(ShowNextPractice(nullptr, "Mates in two", true));
    EXPECT_EQ(left, 116);
    EXPECT_FALSE(studyShown);
    Answer([&](vqplatform::TModalDialog& dialog) {
        left = dynamic_cast<TNextPracticeForm&>(dialog).btPractice->Left();
        ClickCourseButton(dialog, "btStudy");
    });
    EXPECT_FALSE(ShowNextPractice(nullptr, "Mates in two", false));
    // With false, btPractice stands at 192 instead of 116.
    EXPECT_EQ(left, 192);

    Answer([](vqplatform::TModalDialog& dialog) {
        auto& form = dynamic_cast<TNextStudyForm&>(dialog);
        EXPECT_EQ(form.gbCurrentTheme->text(), " Go to practice for current theme ");
        EXPECT_EQ(form.gbNewTheme->text(), " Go to study a new theme ");
        EXPECT_EQ(form.lblCurrentTheme->text(), "Old");
        ClickCourseButton(dialog, "btStudy");
    });
    EXPECT_TRUE(ShowNextStudy(nullptr, "Old", "New"));
    Answer([](vqplatform::TModalDialog& dialog) { ClickCourseButton(dialog, "btPractice"); });
    EXPECT_FALSE(ShowNextStudy(nullptr, "Old", "New"));
}

TEST_F(CourseDialogsTest, PlayChoiceHidesTypicalAndGuardsCurrentInATest) {
    for (bool test : {false, true}) {
        int played = 0;
        Answer([&, test](vqplatform::TModalDialog& dialog) {
            auto& form = dynamic_cast<TPlChoiseFrm&>(dialog);
            EXPECT_TRUE(form.btTypical->Widget()->isHidden());
            EXPECT_FALSE(form.btTypical->Enabled);
            EXPECT_EQ(form.btCurrent->Enabled, !test);
            // Hiding btTypical also takes its height and a gap of 8 off the window.
            EXPECT_EQ(form.height(), TPlChoiseFrm::kClientHeight - TPlChoiseFrm::kTypicalHeight - 8);
            EXPECT_EQ(form.btCustom->Top(), 45);
            EXPECT_EQ(form.windowTitle(), "Select position");
            // Outside a test this runs PlayCurrent; in a test the button is disabled and the click
            // does nothing. Neither closes the window, so btCancel has to end the dialog.
            ClickCourseButton(dialog, "btCurrent");
            EXPECT_TRUE(form.isVisible()) << "the window stays open";
            ClickCourseButton(dialog, "btCancel");
        });
        TPlayChoiceHooks hooks;
        hooks.PlayCurrent = [&] { ++played; };
        ShowPlayChoice(nullptr, test, false, hooks);
        EXPECT_EQ(played, test ? 0 : 1);
    }
}

TEST_F(CourseDialogsTest, SideToMoveArrowsComeFromTheCourseSet) {
    const struct {
        // The picture points up when both flags are equal and down when they differ; White picks
        // the colour.
        bool White, Bottom;
        const char* Name;
    } cases[] = {
        {true, true, "MOVEWHITEUP"},
        {false, false, "MOVEBLACKUP"},
        {true, false, "MOVEWHITEDOWN"},
        {false, true, "MOVEBLACKDOWN"},
    };
    for (const auto& c : cases) {
        QPixmap arrow;
        LoadMoveArrow(1, c.White, c.Bottom, arrow);
        ASSERT_FALSE(arrow.isNull()) << c.Name;
        // Both sides are brought to one pixel format, since images in different formats would not
        // compare equal.
        EXPECT_EQ(arrow.toImage().convertToFormat(QImage::Format_RGB32),
                  vqplatform::Resources().LoadImage(c.Name).convertToFormat(QImage::Format_RGB32))
            << c.Name;
    }
    // The set-up dialog's side box draws through it.
    TGetPosForm form(nullptr);
    // Index 1 is Black, whose arrow here must be the one for Black at the bottom.
    form.ColorCBX->setCurrentIndex(1);
    QPixmap black;
    LoadMoveArrow(1, false, true, black);
    EXPECT_EQ(form.ImageMove->pixmap().toImage(), black.toImage());
}

}  // namespace
}  // namespace vqschool
