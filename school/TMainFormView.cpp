// The trainer's main window as the exercise run's view: the board, the
// notation list, the messages, pictures, texts and buttons the run shows,
// and the questions it asks.
#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <utility>

#include "chess/Pieces.h"
#include "chess/TChessPosition.h"
#include "platform/AnsiText.h"
#include "platform/TResourceStore.h"
#include "school/CourseBoardAnimation.h"
#include "school/CourseMoveArrow.h"
#include "school/FitText.h"
#include "school/TGetPosForm.h"
#include "school/TMainForm.h"
#include "school/TQuestPosForm.h"
#include "school/TVariantForm.h"
#include "school/core/LangText.h"
#include "school/core/TCourseData.h"
#include "school/core/TExerciseRun.h"
#include "views/PiecePalettes.h"
#include "views/VisualGamerBoard.h"

namespace vqschool {

using vqplatform::FromAnsi;
using vqviews::TMyBitBtn;

// Carries out on the window's own widgets what an exercise run asks for: moves and pieces on the
// board, the notation, messages, answer pictures, buttons, dialogs. Board calls go to
// theBoardGrid, and the code of a piece passes through as a number, 0 for an empty cell. The
// notation list does not hold a copy: it borrows the run's game, so each rewrite of the list must
// guard the game's cursor. In the other direction, question results go back to run_ through
// Guarded, and only while a run exists.
bool TMainForm::BoardBusy() const {
    return theBoardGrid.Animating();
}

// Reads the piece before the slide starts, because afterwards the source cell no longer tells what
// moved. An empty source cell ends the call with the board untouched. After the slide both cells
// are checked, and if either is not as the move leaves it, the piece is put down directly.
void TMainForm::AnimateMove(vqchess::TPoint from, vqchess::TPoint to) {
    const std::uint16_t code = theBoardGrid.GetPiece(from.X, from.Y);
    if (code == 0) return;
    theBoardGrid.AnimateMove(from, to);
    // The board may not slide (hidden, or no single piece): the move stands.
    if (theBoardGrid.GetPiece(from.X, from.Y) != 0 || theBoardGrid.GetPiece(to.X, to.Y) != code) {
        theBoardGrid.SetPiece(to.X, to.Y, code);
        theBoardGrid.SetPiece(from.X, from.Y, 0);
    }
}

void TMainForm::SetPiece(vqchess::TPoint cell, std::int16_t code) {
    theBoardGrid.SetPiece(cell.X, cell.Y, static_cast<std::uint16_t>(code));
}

std::int16_t TMainForm::GetPiece(vqchess::TPoint cell) const {
    return static_cast<std::int16_t>(theBoardGrid.GetPiece(cell.X, cell.Y));
}

// Keeps MarkersText and the board on the same text. Empty text also turns marker drawing off,
// which is how ClearBoardGrid removes the markers.
void TMainForm::SetMarkersText(const std::string& text) {
    MarkersText = text;
    theBoardGrid.SetMarkersText(text);
    theBoardGrid.SetMarkersShow(!text.empty());
    theBoardGrid.Invalidate();
}

void TMainForm::ShowMarkersReplay(vqchess::VVQGamer&, const std::string& text) {
    SetMarkersText(text);
}

// Turns the time for one step into a time per pixel of PixSize, in whole numbers. A step time of
// 300 with a size of 50 gives 6; a step time of 20 would give 0 and is raised to 1. The inner
// limit prevents a division by zero while the size is 0.
void TMainForm::SetAnimationTime(int stepTime) {
    theBoardGrid.AnimationSpeed = std::max(1, stepTime / std::max(1, theBoardGrid.PixSize()));
}

void TMainForm::ApplyBoardAnimation() {
    vqschool::ApplyBoardAnimation(theBoardGrid);
}

// Moves the line's own cursor and leaves it there, so a caller that needs the old ply must save it
// first. A ply past the end is cut to LastPly() + 1; with LastPly() at 10, a request for 50
// selects 11.
void TMainForm::ShowLinePlyOnBoard(vqchess::TLine& line, int ply) {
    line.SelectPly(std::min(ply, line.LastPly() + 1));
    vqchess::TChessPosition position = vqchess::EmptyPosition();
    // The line numbers its squares with 16 per rank, the position with file and rank. File 4 on
    // rank 3 is square 3 * 16 + 4 = 52.
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f)
            position.SetPiece(f, r, vqchess::PieceTypeToCode(line.PieceAt(r * 16 + f)));
    // The position stores the side as 0 for White and 1 for Black.
    position.Side = line.SideToMove() == vqchess::White ? 0 : 1;
    theBoardGrid.SetPosition(position);
}

void TMainForm::ClearBoardGrid() {
    theBoardGrid.SetPosition(vqchess::EmptyPosition());
    SetMarkersText("");
}

void TMainForm::SetBoardEnabled(bool on) {
    theBoardGrid.Widget()->setEnabled(on);
}

void TMainForm::SetBoardInverted(bool on) {
    theBoardGrid.SetInverted(on);
}

bool TMainForm::BoardInverted() const {
    return theBoardGrid.Inverted();
}

// Code 0 puts cursor 0 back. Any other code is turned into a cursor made for the board's present
// PixSize, so it has to be asked for again after the board changes size.
void TMainForm::SetDragCursor(std::int16_t code) {
    theBoardGrid.SetCursor(code == 0 ? 0
                                     : vqchess::PieceCodeToCursors(static_cast<std::uint16_t>(code),
                                                                   theBoardGrid.PixSize(), false)
                                           .Main);
}

void TMainForm::StartBlink(vqchess::TPoint cell, int count, int intervalMs) {
    BlinkBoardCell1.Start(theBoardGrid, cell.X, cell.Y, intervalMs, count);
}

void TMainForm::StopBlink() {
    BlinkBoardCell1.Stop();
}

// Running() is reached through a cast because this query is const and the blink member would
// otherwise be const too.
bool TMainForm::Blinking() const {
    return const_cast<vqviews::TBlinkBoardCell&>(BlinkBoardCell1).Running();
}

// Lends the run's game to the list's holder, so list and run work on one object and the run stays
// its owner. It does nothing during destruction, without a run, game or holder, or when the holder
// already shows this game, so it may be called before every rebuild.
void TMainForm::ShowRunGameInList() {
    vqviews::EstimationGamer* holder = theChessList.Holder();
    if (destroyed_ || run_ == nullptr || run_->Gamer.Game == nullptr || holder == nullptr) return;
    vqchess::VVQGamer* game = run_->Gamer.Game.get();
    if (holder->Game() == game) return;
    // A holder the list made itself since (a pasted game) gives up its game.
    std::unique_ptr<vqchess::VVQGamer> own = holder->LendGame(game);
    // Only the first game given up is kept. A later one is still held by the local pointer and is
    // freed on return.
    if (ListOwnGame == nullptr) ListOwnGame = std::move(own);
}

namespace {

// The game's cursor put back as it stood: the list walks the game it shares
// with the run while it writes the notation, and the run goes on from
// where it was.
class TRunCursor {
public:
    // With restore off the game stays where the list leaves it.
    TRunCursor(vqchess::VVQGamer* game, bool restore)
        : game_(game),
          restore_(restore),
          index_(game != nullptr ? game->CurrentIndex() : 0),
          ply_(game != nullptr ? game->CurrentPly() : 0),
          boardPly_(game != nullptr ? game->BoardPly() : 0) {}
    // A copy would put the cursor back a second time, at a moment nobody chose.
    TRunCursor(const TRunCursor&) = delete;
    TRunCursor& operator=(const TRunCursor&) = delete;
    // Runs when the scope of the cursor ends, after the list has finished its walk. If index, ply
    // and board ply are all unchanged, the game is not touched.
    ~TRunCursor() {
        if (game_ == nullptr || !restore_ ||
            (game_->CurrentIndex() == index_ && game_->CurrentPly() == ply_ &&
             game_->BoardPly() == boardPly_))
            return;
        // Index 0 is the start of the game and has its own call. For other entries the flag is
        // true only if the board had reached the current ply: ply 3 with board ply 3 gives true,
        // ply 3 with board ply 2 gives false.
        if (index_ == 0)
            game_->GoToStart();
        else
            game_->GoToIndex(index_, boardPly_ == ply_ && ply_ > 0);
    }
    int Index() const { return index_; }

private:
    vqchess::VVQGamer* game_;
    bool restore_;
    // Taken in the constructor, so the object must be created before anything walks the game.
    int index_, ply_, boardPly_;
};

}  // namespace

// The flag is ignored; the list is always written anew. The run's game has to be lent first, since
// the cursor is taken from the list's game.
void TMainForm::Rebuild(bool) {
    ShowRunGameInList();
    // The list selects the game's current entry: its board shows what the
    // run shows. The run goes on from where it was, a game against the
    // engine from the entry the list selects.
    const bool follow = run_ != nullptr && run_->EngineGame != 0 && run_->Finished == 0;
    // Declared before the list's rebuild, so its destructor runs after it. Without a run it holds
    // no game, its index is 0 and nothing is put back.
    const TRunCursor cursor(run_ != nullptr ? theChessList.Game() : nullptr, !follow);
    theChessList.Rebuild(theChessList.VariationDepth(), cursor.Index());
}

// This and the two calls below ask for a partial update but do a full rebuild, so their entry and
// ply arguments have no effect.
void TMainForm::RebuildTail() {
    Rebuild(false);
}

void TMainForm::RebuildVariation(int, int) {
    Rebuild(false);
}

void TMainForm::InsertMoveText(int, int, int) {
    Rebuild(false);
}

void TMainForm::SelectAddress(int entry) {
    theChessList.SelectAddress(entry);
}

void TMainForm::ScrollListToTop() {
    theChessList.Invalidate();
}

// Counts the entries of the game the list shows at the moment, or 0 when it has none.
int TMainForm::ListEntryCount() const {
    vqchess::VVQGamer* game = theChessList.Game();
    return game != nullptr ? static_cast<int>(game->Entries().size()) : 0;
}

void TMainForm::SetAutoRedraw(bool on) {
    autoRedraw_ = on;
}

void TMainForm::SetListEnabled(bool on) {
    theChessList.Widget()->setEnabled(on);
}

void TMainForm::SetListPanelVisible(bool on) {
    pnlListBottom.Widget()->setVisible(on);
}

// The font is fitted after the new text is in place, because the fit depends on that text.
void TMainForm::ShowMessage(const std::string& text) {
    MessageLabel->setText(FromAnsi(text));
    FitLabelFont(MessageLabel);
    MessageLabel->show();
}

void TMainForm::HideMessage() {
    MessageLabel->clear();
}

void TMainForm::ShowMessageButton(const std::string& caption) {
    MessageBtn.Caption = caption;
    MessageBtn.Widget()->show();
    MessageBtn.Invalidate();
    MessageBtn.SetFocus();
}

void TMainForm::HideMessageButton() {
    MessageBtn.Widget()->hide();
}

// Asks whether the button was hidden explicitly. isVisible() would also be false while the window
// itself is not on the screen.
bool TMainForm::MessageButtonVisible() const {
    return !MessageBtn.Widget()->isHidden();
}

// The icon is loaded on first use and then stays in the label, so later calls only switch its
// visibility.
void TMainForm::SetPicture(RunPicture picture, bool visible) {
    QLabel* label = picture == RunPicture::Error1 ? ErrorImage1 : ErrorImage2;
    if (label->pixmap().isNull())
        label->setPixmap(vqplatform::StockIcon(picture == RunPicture::Error1 ? 32513 : 32515));
    label->setVisible(visible);
}

bool TMainForm::PictureVisible(RunPicture picture) const {
    return !(picture == RunPicture::Error1 ? ErrorImage1 : ErrorImage2)->isHidden();
}

// Sets both pictures each time, so exactly one shows whatever the last answer was. HideAnswer can
// therefore hide just the panel and leave the pictures as they are.
void TMainForm::ShowAnswer(bool good) {
    if (GoodImage->pixmap().isNull()) GoodImage->setPixmap(vqplatform::StockIcon(32516));
    if (BadImage->pixmap().isNull()) BadImage->setPixmap(vqplatform::StockIcon(32513));
    GoodImage->setVisible(good);
    BadImage->setVisible(!good);
    pnlAnswer.Widget()->show();
}

void TMainForm::HideAnswer() {
    pnlAnswer.Widget()->hide();
}

void TMainForm::ShowTask(const std::string& text) {
    lblTask->setText(FromAnsi(text));
    lblTask->show();
}

void TMainForm::HideTask() {
    lblTask->hide();
}

void TMainForm::SetRatingText(const std::string& text) {
    lblELOinfo->setText(FromAnsi(text));
}

void TMainForm::SetMoveHint(const std::string& text) {
    ImageMove->setToolTip(FromAnsi(text));
}

// The word for time and two spaces go in front only from BmpSize 2 upwards; on smaller boards the
// bare time is shown.
void TMainForm::SetTimeText(const std::string& text) {
    std::string shown;
    if (theBoardGrid.BmpSize() >= 2) shown = CommonTexts[Common::Time] + "  ";
    lblTime->setText(FromAnsi(shown + text));
}

void TMainForm::SetTimeVisible(bool on) {
    lblTime->setVisible(on);
}

void TMainForm::ShowSideToMove(bool whiteToMove, bool whiteAtBottom) {
    QPixmap arrow;
    LoadMoveArrow(1, whiteToMove, whiteAtBottom, arrow);
    ImageMove->setPixmap(arrow);
}

// SyncRun comes before the repaint is requested, so the status bar is drawn from the synchronised
// state. Both arguments are ignored.
void TMainForm::RepaintStatus(int, int) {
    SyncRun();
    StatusBar1.Invalidate();
}

void TMainForm::UpdateCaption(const std::string&) {
    SetCaption();
}

// The one place that ties run buttons to widgets. The cast lets the const query ButtonEnabled
// share it with the setters. A value without a widget gives null, which each caller must check.
TMyBitBtn* TMainForm::RunButtonOf(RunButton button) const {
    TMainForm& self = const_cast<TMainForm&>(*this);
    switch (button) {
        case RunButton::Play:
            return &self.btPlay;
        case RunButton::NextMove:
            return &self.NextMoveBtn;
        case RunButton::PrevMove:
            return &self.PrevMoveBtn;
        case RunButton::Print:
            return &self.BtPrint;
        case RunButton::Test:
            return &self.btTest;
        case RunButton::Study:
            return &self.btStudy;
        case RunButton::NextGame:
            return &self.NextGameBtn;
        case RunButton::PrevGame:
            return &self.PrevGameBtn;
        case RunButton::TestStop:
            return &self.TestStopBtn;
        default:
            return nullptr;
    }
}

void TMainForm::SetButtonEnabled(RunButton button, bool on) {
    if (TMyBitBtn* b = RunButtonOf(button)) {
        b->Enabled = on;
        b->Invalidate();
    }
}

// A button without a widget counts as disabled.
bool TMainForm::ButtonEnabled(RunButton button) const {
    const TMyBitBtn* b = RunButtonOf(button);
    return b != nullptr && b->Enabled;
}

void TMainForm::SetButtonCaption(RunButton button, const std::string& caption) {
    if (TMyBitBtn* b = RunButtonOf(button)) {
        b->Caption = caption;
        b->Invalidate();
    }
}

void TMainForm::SetOptionsPanelEnabled(bool on, bool) {
    pnlOptions.Widget()->setEnabled(on);
}

void TMainForm::SetGame5x5Visible(bool on) {
    miGame5x5->setVisible(on);
}

// Also clears vqviews::StepActive, which lives outside this window and is shared with the views.
void TMainForm::StopAnimation() {
    Animating = 0;
    vqviews::StepActive = false;
    SetAnimateCaption(false);
}

// Repaints and timers go on, while clicks and keys stay queued until the normal event loop runs.
// The user therefore cannot start another action in the middle of the run's current one.
void TMainForm::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TMainForm::CloseWindow() {
    close();
}

void TMainForm::ShowQuestion(TCourseGameQuestion& question) {
    Question1.ShowQuestion(question);
}

// This and the three calls below do nothing without a run; otherwise the run's handler is called
// inside Guarded.
void TMainForm::QuestionRight() {
    if (run_ != nullptr) Guarded([this] { run_->QuestionRight(); });
}

void TMainForm::QuestionWrong() {
    if (run_ != nullptr) Guarded([this] { run_->QuestionWrong(); });
}

void TMainForm::QuestionDone() {
    if (run_ != nullptr) Guarded([this] { run_->QuestionDone(); });
}

void TMainForm::QuestionContinue() {
    if (run_ != nullptr) Guarded([this] { run_->QuestionContinue(); });
}

// computerFirst is written even when the result is false. Only a return of 1 from SetFEN counts as
// an accepted position.
bool TMainForm::SetUpPosition(vqchess::TLine& line, bool& computerFirst) {
    const TSetUpResult r = vqschool::SetUpPosition(this, theBoardGrid.BGType());
    computerFirst = r.BlackFromStart;
    return line.SetFEN(r.Fen) == 1;
}

int TMainForm::AskSetUpPosition(vqchess::TLine& line, std::string& placement) {
    return vqschool::AskSetUpPosition(this, line, theBoardGrid.BGType(), placement);
}

void TMainForm::ShowVariation(const TVariationRequest& request) {
    vqschool::ShowVariation(*this, request);
}

int TMainForm::ChoosePromotion(bool white) {
    return vqviews::AskPromotionChoice(white ? 1 : 0);
}

// Finds the tree by the address of its model, not by content, so a copy of a model matches none
// and gives null.
TContents* TMainForm::TreeOf(const TContentsModel& model) const {
    for (TContents* tree : {ContentsPractice, ContentsStudy, ContentsTest})
        if (&tree->Model() == &model) return tree;
    return nullptr;
}

// Shows the model's selection in its tree with the change handler unhooked, so that the update is
// not taken for a choice by the user. The earlier hook state is put back rather than switched on,
// which keeps a handler off if the caller had already unhooked it.
void TMainForm::ContentsSelected(TContentsModel& model, TContentsNode*) {
    if (TContents* tree = TreeOf(model)) {
        const bool hooked = Hooked(*tree);
        HookChange(*tree, false);
        tree->ShowModelState();
        HookChange(*tree, hooked);
    }
}

void TMainForm::NodeChanged(TContentsModel& model, TContentsNode* node) {
    ContentsSelected(model, node);
}

}  // namespace vqschool
