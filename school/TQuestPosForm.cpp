// The set-up question dialog and the reading of its task.
#include "school/TQuestPosForm.h"

#include <algorithm>

#include "chess/TChessPosition.h"
#include "platform/AnsiText.h"
#include "platform/FormParts.h"
#include "platform/TModalDialog.h"
#include "school/SetUpBoard.h"
#include "school/core/LangText.h"

namespace vqschool {

using vqchess::TPoint;
using vqplatform::FromAnsi;

namespace {

// Runs a dialog in which the pupil rebuilds a position, and turns the outcome into one number.
// AskSetUpPosition reads the task from the line, fills the form and shows it; OKClick judges the
// board and starts Timer1, whose tick removes the result and closes the dialog after a right
// answer. Attempts is shared by all ways out: it counts wrong answers until a cancel replaces the
// count with a code. good_ and cancelled_ record how the dialog ended, which ClosedOtherwise
// relies on afterwards.
constexpr std::uint16_t kNone = 0x8000;

using vqplatform::MakeLabel;

// Drops each '&', so "&White" becomes "White"; a doubled "&&" disappears as well.
std::string WithoutAmpersands(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    return text;
}

}  // namespace

// Without a blank, find gives npos and substr takes the whole text; a text that starts with a
// blank gives an empty field.
std::string PlacementField(const std::string& fen) {
    return fen.substr(0, fen.find(' '));
}

TSetUpTask ReadSetUpTask(vqchess::TLine& line) {
    TSetUpTask task;
    line.SelectPly(line.LastPly());
    const int entry = line.CurrentIndex();
    std::uint32_t count = 0, kinds = 0;
    line.GetAnnotationInfo(entry, count, kinds);
    // Records are numbered from 1 and searched from the last back, so the latest usable one wins.
    // With a count of 0 the loop does not run and the task keeps its defaults.
    for (std::uint32_t i = count; i >= 1; --i) {
        const std::uint32_t kind = line.GetTextKind(entry, i);
        if (kind < 2 || kind > 5) continue;
        const std::string text = line.GetText(entry, i);
        const std::size_t a = text.find('#');
        // When the first '#' is missing, b takes over npos from a, so the single test below covers
        // both a missing first and a missing second separator.
        const std::size_t b = a == std::string::npos ? a : text.find('#', a + 1);
        if (b == std::string::npos) continue;
        // For example "8|8|8|8|8|8|8|K6k#Ka1#Kh1" gives the target "8/8/8/8/8/8/8/K6k", white
        // "Ka1" and black "Kh1". A third '#' would stay in the black text.
        task.Target = text.substr(0, a);
        std::replace(task.Target.begin(), task.Target.end(), '|', '/');
        task.WhitePieces = text.substr(a + 1, b - a - 1);
        task.BlackPieces = text.substr(b + 1);
        break;
    }
    return task;
}

TQuestPosForm::TQuestPosForm(QWidget* owner) : TCourseForm(owner) {
    setObjectName("QuestPosForm");
    HelpContext = 1035;
    setFixedSize(537, 379);
    Panel1 = AddPanel("Panel1", this, QRect(0, 0, 537, 379));
    QWidget* p = Panel1->Widget();
    PlaceSetUpBoard(p, pnlBoard, BoardGrid1, PlayPalette1);

    lblTask = MakeLabel(p, "lblTask", QRect(300, 90, 230, 16));
    lblWhite = MakeLabel(p, "lblWhite", QRect(300, 112, 60, 16));
    lblWhitePieces = MakeLabel(p, "lblWhitePieces", QRect(362, 112, 170, 32));
    lblWhitePieces->setWordWrap(true);
    lblBlack = MakeLabel(p, "lblBlack", QRect(300, 148, 60, 16));
    lblBlackPieces = MakeLabel(p, "lblBlackPieces", QRect(362, 148, 170, 32));
    lblBlackPieces->setWordWrap(true);
    // The two images share one rectangle, so only one of them may be visible at a time; OKClick
    // switches them as a pair.
    GoodImage = MakeLabel(p, "GoodImage", QRect(300, 190, 32, 32));
    BadImage = MakeLabel(p, "BadImage", QRect(300, 190, 32, 32));
    GoodImage->setPixmap(vqplatform::StockIcon(32516));
    BadImage->setPixmap(vqplatform::StockIcon(32513));
    lblResult = MakeLabel(p, "lblResult", QRect(336, 190, 194, 48));
    lblResult->setWordWrap(true);
    GoodImage->hide();
    BadImage->hide();
    lblResult->hide();

    setWindowTitle(FromAnsi(CommonTexts[Common::SetUpPosition]));
    btClear = AddButton("btClear", p, QRect(300, 260, 150, 25), CommonTexts[Common::ClearTheBoard], 0,
                        [this] { ClearClick(); });
    btOK = AddButton("btOK", p, QRect(132, 340, 85, 25), CommonTexts[Common::OK], 0, [this] { OKClick(); });
    btCancel = AddButton("btCancel", p, QRect(226, 340, 85, 25), CommonTexts[Common::Cancel], 0,
                         [this] { CancelClick(); });
    btHelp = AddButton("btHelp", p, QRect(320, 340, 85, 25), CommonTexts[Common::Help]);
    btHelp->SetKind(vqviews::bkHelp);
    btHelp->Caption = CommonTexts[Common::Help];
    SetDefaultSkinButton(btOK);
    SetCancelSkinButton(btCancel);
    lblTask->setText(FromAnsi(PositionQuestionTexts[PositionQuestion::SetUpTheFollowingPosition]));
    lblWhite->setText(FromAnsi(WithoutAmpersands(PositionQuestionTexts[PositionQuestion::White])));
    lblBlack->setText(FromAnsi(WithoutAmpersands(PositionQuestionTexts[PositionQuestion::Black])));
    SetPieceLists("???", "???");

    Timer1.SetInterval(2000);
    Timer1.SetEnabled(false);
    Timer1.OnTimer = [this] { Timer1Timer(); };
    BoardGrid1.OnCellMouseDown = [this](vqviews::TBoardGrid&, vqplatform::TMouseButton button,
                                        vqplatform::TShiftState, TPoint& pt,
                                        std::uint16_t piece) { CellMouseDown(button, pt, piece); };
    ClearClick();
}

TQuestPosForm::~TQuestPosForm() {
    Timer1.SetEnabled(false);
    // BoardGrid1 is declared after pnlBoard and so is destroyed before it; detaching it here keeps
    // the panel from referring to a board that is gone.
    pnlBoard.SetBoard(nullptr);
}

void TQuestPosForm::SetPieceLists(const std::string& white, const std::string& black) {
    lblWhitePieces->setText(FromAnsi(white));
    lblBlackPieces->setText(FromAnsi(black));
}

void TQuestPosForm::ClearClick() {
    BoardGrid1.SetPosition(vqchess::EmptyPosition());
    // Clearing also drops the piece picked from the palette, so a click on the board places
    // nothing until another is picked.
    BoardGrid1.PalettePiece = kNone;
    BoardGrid1.SetCursor(0);
    PlayPalette1.SetCursor(0);
}

void TQuestPosForm::CellMouseDown(vqplatform::TMouseButton button, TPoint p, std::uint16_t piece) {
    if (button != vqplatform::TMouseButton::mbLeft || piece == vqviews::TBoardGrid::kNoPiece) return;
    // PalettePiece is left as it is, so one pick can be placed on several squares in turn.
    if (BoardGrid1.PalettePiece != kNone) BoardGrid1.SetPiece(p.X, p.Y, BoardGrid1.PalettePiece);
}

void TQuestPosForm::OKClick() {
    // Placements are compared alone: side to move, castling and the rest
    // of either text do not count, and a bare placement is a whole field.
    const std::string board = PlacementField(vqchess::WritePlacementFEN(BoardGrid1.Position(), 'w'));
    // The 'w' passed above is arbitrary, since PlacementField cuts it off. An empty target is
    // refused explicitly, so a line without a task cannot be solved.
    good_ = !TargetFen.empty() && board == PlacementField(TargetFen);
    if (!good_) {
        ++Attempts;
        lblResult->setText(FromAnsi(CommonTexts[Common::ThePositionHasNotBeenSet]));
    } else {
        lblResult->setText(FromAnsi(CommonTexts[Common::GoodAnswer]));
    }
    GoodImage->setVisible(good_);
    BadImage->setVisible(!good_);
    lblResult->show();
    Timer1.SetEnabled(true);
}

void TQuestPosForm::CancelClick() {
    Timer1.SetEnabled(false);
    // The count gives way to a code: 3 wrong attempts become 9, none becomes 1000.
    Attempts = Attempts > 0 ? kCancelAfterWrong : kCancelAtOnce;
    cancelled_ = true;
    done(2);
}

void TQuestPosForm::ClosedOtherwise() {
    // A cancel has already been converted. Without this test its 1000 would count as more than 0
    // and turn into 9.
    if (good_ || cancelled_) return;
    Attempts = Attempts > 0 ? kCancelAfterWrong : kCancelAtOnce;
    cancelled_ = true;
}

void TQuestPosForm::Timer1Timer() {
    // Stopped first, so each OK gives one tick. After a wrong answer the dialog stays open for
    // another try.
    Timer1.SetEnabled(false);
    GoodImage->hide();
    BadImage->hide();
    lblResult->hide();
    if (good_) done(1);
}

int AskSetUpPosition(QWidget* owner, vqchess::TLine& line, vqviews::TBoardBackground background,
                     std::string& placement) {
    const TSetUpTask task = ReadSetUpTask(line);
    TQuestPosForm form(owner);
    form.BoardGrid1.SetBGType(background);
    form.PlayPalette1.SetBGType(background);
    form.TargetFen = task.Target;
    form.Attempts = 0;
    form.SetPieceLists(task.WhitePieces, task.BlackPieces);
    form.ShowCourseModal();
    // Has to come between the modal run and the reading of Attempts, because closing by the frame
    // does not pass through CancelClick.
    form.ClosedOtherwise();
    placement = task.Target;
    return form.Attempts;
}

}  // namespace vqschool
