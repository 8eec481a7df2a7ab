// The variation window: its line, layout, stepping, animation and board menu.
#include "school/TVariantForm.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <algorithm>
#include <vector>

#include "platform/AnsiText.h"
#include "school/CourseBoardAnimation.h"
#include "school/CourseMoveArrow.h"
#include "school/TMainForm.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TVisualGamer.h"
#include "views/EstimationGamer.h"
#include "views/VisualGamerBoard.h"

namespace vqschool {

using vqplatform::FromAnsi;

// Walks the exercise itself into the variation, collects the moves and rebuilds them in `out` as a
// plain line. The exercise's cursor is therefore moved on the way and has to be put back before
// returning; the values saved at the top serve that.
void VariationLine(vqchess::TLine& exercise, int variation, vqchess::TLine& out) {
    // The start position, read from a copy: the exercise's cursor stays.
    vqchess::TLine copy;
    copy.LoadFromBlock(exercise.SaveToBlock(), 1);
    copy.GoToStart();
    const std::string start = copy.GetFEN();
    const int entry = exercise.CurrentIndex();
    // Remembers whether the board stood at the cursor's ply, so that the final GoToIndex can be
    // told the same.
    const bool board = exercise.BoardPly() == exercise.CurrentPly();
    const int depth = exercise.LineDepth();
    const int ply = exercise.CurrentPly();
    // The variations stand before the move they replace: the cursor's own
    // move, or the next one when the cursor stands before it.
    exercise.GoToPly(ply + 1, true);
    exercise.GoToPly(ply, true);
    // No variations at the cursor's own move means that they belong to the next one, so the cursor
    // goes one ply further before entering.
    if (exercise.GetVariationCount() == 0) exercise.GoToPly(ply + 1, true);
    exercise.EnterVariation(variation);
    // The moves of the line now current, from the game's start.
    std::vector<vqchess::TMoveCode> moves;
    // Read after EnterVariation, so it is the length of the variation's line, including the moves
    // that lead up to it. A three-move variation in place of ply 6 gives 8: plies 1 to 5 and its
    // own three.
    const int last = exercise.LastPly();
    for (int p = 1; p <= last; ++p) {
        exercise.GoToPly(p, true);
        moves.push_back(exercise.GetCurrentMove());
    }
    // Climbs back only to the depth found on entry, since the exercise may already have stood
    // inside a variation. The loop also ends when LeaveVariation reports failure.
    while (exercise.LineDepth() > depth && exercise.LeaveVariation()) {}
    exercise.GoToIndex(entry, board);

    // The start position has to be set before the moves are added, as they are played from it. The
    // line is handed over standing at its start.
    out.SetFEN(start);
    for (const vqchess::TMoveCode& m : moves) out.AddMove(m, true);
    out.GoToStart();
}

// Builds the controls, restores the saved window placement, then attaches the list to its game and
// board. LayoutBoard comes last because it sizes panels and buttons that must exist by then.
TVariantForm::TVariantForm(TMainForm* owner) : TCourseForm(owner), owner_(owner) {
    setObjectName("VariantForm");
    HelpContext = 1012;
    pnlLeft = AddPanel("pnlLeft", this, QRect(0, 0, 300, 300));
    pnlRight = AddPanel("pnlRight", this, QRect(300, 0, 200, 300));
    pnlBoard.Widget()->setObjectName("pnlBoard");
    BoardGrid1.Widget()->setObjectName("BoardGrid1");
    ChessList1.Widget()->setObjectName("ChessList1");
    PlaceControl(pnlBoard, pnlLeft->Widget(), QRect(0, 0, 300, 300));
    pnlBoard.SetBoard(&BoardGrid1);
    PlaceControl(ChessList1, pnlRight->Widget(), QRect(0, 0, 200, 300));
    pnlBoardButtons = AddPanel("pnlBoardButtons", pnlLeft->Widget(), QRect(0, 300, 300, kButtonPanelHeight));
    pnlListButtons = AddPanel("pnlListButtons", pnlRight->Widget(), QRect(0, 300, 200, kButtonPanelHeight));
    ImageMove = new QLabel(pnlBoardButtons->Widget());
    ImageMove->setObjectName("ImageMove");
    ImageMove->setGeometry(4, 1, 32, 32);
    QWidget* buttons = pnlBoardButtons->Widget();
    PrevMoveBtn =
        AddButton("PrevMoveBtn", buttons, QRect(40, 4, 32, 26), "<", 0, [this] { PrevMoveBtnClick(); });
    btAnimate = AddButton("btAnimate", buttons, QRect(76, 4, 100, 26), CommonTexts[Common::Animate], 0,
                          [this] { miAnimateClick(); });
    NextMoveBtn =
        AddButton("NextMoveBtn", buttons, QRect(180, 4, 32, 26), ">", 0, [this] { NextMoveBtnClick(); });
    PrevMoveBtn->Widget()->setToolTip(FromAnsi(CommonTexts[Common::MoveBackward]));
    NextMoveBtn->Widget()->setToolTip(FromAnsi(CommonTexts[Common::MoveForward]));
    BtClose = AddButton("BtClose", pnlListButtons->Widget(), QRect(50, 4, 100, 26),
                        CommonTexts[Common::Close], 1, [this] { btCloseClick(); });
    SetDefaultSkinButton(BtClose);
    SetCancelSkinButton(BtClose);

    BoardMenu = new QMenu(this);
    BoardMenu->setObjectName("BoardMenu");
    miBoardEnlarge = BoardMenu->addAction(FromAnsi(CommonTexts[Common::EnlargeBoard]));
    miBoardShrink = BoardMenu->addAction(FromAnsi(CommonTexts[Common::ShrinkBoard]));
    miBoardInvert = BoardMenu->addAction(FromAnsi(CommonTexts[Common::InvertBoard]));
    miBoardEnlarge->setObjectName("miBoardEnlarge");
    miBoardShrink->setObjectName("miBoardShrink");
    miBoardInvert->setObjectName("miBoardInvert");
    ChesslistMenu = new QMenu(this);
    ChesslistMenu->setObjectName("ChesslistMenu");
    miAnimate = ChesslistMenu->addAction(FromAnsi(CommonTexts[Common::Animate]));
    miAnimate->setObjectName("miAnimate");
    QObject::connect(miBoardEnlarge, &QAction::triggered, this, [this] { miBoardEnlargeClick(); });
    QObject::connect(miBoardShrink, &QAction::triggered, this, [this] { miBoardShrinkClick(); });
    QObject::connect(miBoardInvert, &QAction::triggered, this, [this] { miBoardInvertClick(); });
    QObject::connect(miAnimate, &QAction::triggered, this, [this] { miAnimateClick(); });
    BoardGrid1.Widget()->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(BoardGrid1.Widget(), &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& p) {
                         // The menu's items are brought up to date just before it opens, as the
                         // board size can have changed since the last time.
                         BoardMenuPopup();
                         BoardMenu->popup(BoardGrid1.Widget()->mapToGlobal(p));
                     });
    ChessList1.Widget()->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(ChessList1.Widget(), &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& p) {
                         ChesslistMenuPopup();
                         ChesslistMenu->popup(ChessList1.Widget()->mapToGlobal(p));
                     });
    // Lets eventFilter see the list's keys before the list does, for Escape and the two step keys.
    ChessList1.Widget()->installEventFilter(this);

    // Variant holds top, left, height and width in that order, while setGeometry takes left, top,
    // width, height. A height or width of zero or less counts as nothing saved. LayoutBoard below
    // replaces the height in any case, so in effect position and width are restored.
    if (CourseCfg != nullptr && CourseCfg->Variant[2] > 0 && CourseCfg->Variant[3] > 0)
        setGeometry(CourseCfg->Variant[1], CourseCfg->Variant[0], CourseCfg->Variant[3],
                    CourseCfg->Variant[2]);
    else
        resize(640, 400);
    ChessList1.DialogForm = true;
    ChessList1.Attach(true, std::make_unique<vqviews::EstimationGamer>(true), &BoardGrid1);
    // The game exists only after Attach, so its display settings are made here and not earlier.
    if (vqchess::VVQGamer* game = ChessList1.Game()) {
        game->SetStyleFlag(true);
        game->SetNullMoveDots(true);
        game->LoadNotationSettings();
    }
    ChessList1.OnSelectNewItem = [this](vqviews::TBStyledText*, std::int32_t address) {
        ChessList1SelectNewItem(address);
    };
    vqschool::ApplyBoardAnimation(BoardGrid1);
    LayoutBoard();
}

// Cuts the links between the members while all of them are still alive: the list no longer calls
// this window's filter, and the panel no longer points to the board.
TVariantForm::~TVariantForm() {
    ChessList1.Widget()->removeEventFilter(this);
    pnlBoard.SetBoard(nullptr);
}

// Everything follows from the board's size. The panel aligns itself to the new board, its height
// becomes the side of a square, and the left panel, the fixed window height and the least width
// are derived from that side. With a side of 400 the window is at least 500 wide, which leaves the
// list 100. Call it again after each change of BoardSize.
void TVariantForm::LayoutBoard() {
    // Clamped because the value is cast to an enumeration; without a configuration size 3 is used.
    const int size = CourseCfg != nullptr ? std::clamp<int>(CourseCfg->BoardSize, 0, 8) : 3;
    BoardGrid1.SetBmpSize(static_cast<vqviews::TBMPSize>(size));
    pnlBoard.Realign();
    const int side = pnlBoard.Height();
    pnlBoard.SetBounds(0, 0, side, side);
    // Aligned a second time because the panel's bounds have just been changed to the square.
    pnlBoard.Realign();
    pnlLeft->SetBounds(0, 0, side, side + kButtonPanelHeight);
    pnlBoardButtons->SetBounds(0, side, side, kButtonPanelHeight);
    fixedHeight_ = side + kButtonPanelHeight;
    minWidth_ = side + 100;
    // The size calls below can each raise a resize event. The flag keeps resizeEvent from laying
    // out with half-changed limits; FormResize runs once afterwards with the final ones.
    resizing_ = true;
    setMinimumSize(minWidth_, fixedHeight_);
    setMaximumHeight(fixedHeight_);
    resize(std::max(width(), minWidth_), fixedHeight_);
    resizing_ = false;
    FormResize();
}

// First forces the window back to the fixed height and least width, then gives the whole remaining
// width to the right panel. The board side is left alone, so widening the window widens just the
// move list.
void TVariantForm::FormResize() {
    if (height() != fixedHeight_ || width() < minWidth_) {
        resizing_ = true;
        resize(std::max(width(), minWidth_), fixedHeight_);
        resizing_ = false;
    }
    const int left = pnlLeft->Width();
    // Keeps the width positive even if the window is momentarily narrower than the left panel.
    const int w = std::max(1, width() - left);
    pnlRight->SetBounds(left, 0, w, fixedHeight_);
    ChessList1.SetBounds(0, 0, w, fixedHeight_ - kButtonPanelHeight);
    pnlListButtons->SetBounds(0, fixedHeight_ - kButtonPanelHeight, w, kButtonPanelHeight);
    // Centres the 100 pixel button: a panel of 200 puts it at 50, while one of 100 would give 0
    // and uses the margin of 2.
    BtClose->SetBounds(std::max(2, (w - 100) / 2), 4, 100, 26);
}

void TVariantForm::resizeEvent(QResizeEvent* event) {
    TCourseForm::resizeEvent(event);
    if (!resizing_) FormResize();
}

// Copies the variation into the list's own game, so stepping here does not move the exercise's
// cursor. The list itself is not rebuilt yet; FormShow does that. Without a game or an exercise
// nothing changes.
void TVariantForm::FillVariation(const TVariationRequest& request) {
    vqchess::VVQGamer* game = ChessList1.Game();
    if (game == nullptr || request.Exercise == nullptr) return;
    vqchess::TLine line;
    VariationLine(*request.Exercise, request.Variation, line);
    vqchess::TGameData data;
    line.GetGameData(data);
    game->LoadGameData(data);
    game->GoToStart();
    BoardGrid1.Invalidate();
    // A title is one line: the message's line breaks become blanks.
    setWindowTitle(FromAnsi(request.Message).simplified());
}

// The game must be filled before the modal call, because showing the window runs FormShow, which
// builds the list from it. Returns when the window has closed.
void TVariantForm::LoadVariation(const TVariationRequest& request) {
    FillVariation(request);
    ShowCourseModal();
}

void TVariantForm::showEvent(QShowEvent* event) {
    TCourseForm::showEvent(event);
    FormShow();
}

// Runs on each show event. The texts are deleted before Rebuild so that the list is built without
// them, and the current move is selected after it, when the list has its items.
void TVariantForm::FormShow() {
    vqchess::VVQGamer* game = ChessList1.Game();
    if (game == nullptr) return;
    game->DeleteTextsOfKind(0, 5);
    ChessList1.Rebuild(kListDepth, game->CurrentIndex());
    ChessList1.SetFocus();
    ChessList1.SelectAddress(game->CurrentIndex());
    // Takes the board background from the main window, so both boards look alike.
    if (owner_ != nullptr) BoardGrid1.SetBGType(owner_->theBoardGrid.BGType());
    TakeSkin();
    ShowSideToMove();
}

// Brings game, board, buttons and arrow in line with the selected list entry. Address 0 stands for
// the start position, other addresses are indexes into the game.
void TVariantForm::ChessList1SelectNewItem(std::int32_t address) {
    vqchess::VVQGamer* game = ChessList1.Game();
    if (game == nullptr) return;
    PrevMoveBtn->Enabled = address > 0;
    const bool noMoves = game->LastPly() == 0;
    if (!(address == 0 && noMoves)) {
        if (address == 0)
            game->GoToStart();
        else
            game->GoToIndex(std::min<int>(address, game->LastIndex() - 1), true);
        vqviews::LineToBoard(*game, BoardGrid1);
        // Compares plies after the cursor has moved, so the button goes dim on the last move.
        NextMoveBtn->Enabled = !noMoves && game->BoardPly() < game->LastPly();
    } else {
        game->GoToIndex(1, true);
        game->GoToStart();
        NextMoveBtn->Enabled = false;
    }
    PrevMoveBtn->Invalidate();
    NextMoveBtn->Invalidate();
    ShowSideToMove();
}

// The arrow depends on both the side to move and the board's orientation, so it has to be
// refreshed after a move and after turning the board.
void TVariantForm::ShowSideToMove() {
    vqchess::VVQGamer* game = ChessList1.Game();
    if (game == nullptr) return;
    QPixmap arrow;
    LoadMoveArrow(1, game->SideToMove() == vqchess::White, !BoardGrid1.Inverted(), arrow);
    ImageMove->setPixmap(arrow);
}

// Shared by keys and buttons. StepActive is shared with the animation, so a step is dropped, not
// queued, while another step or an animation is under way. It is held across the call to block a
// second step arriving in the meantime.
void TVariantForm::Step(int key, vqplatform::TShiftState shift) {
    if (BoardGrid1.Animating() || vqviews::StepActive) return;
    const int speed = BoardGrid1.AnimationSpeed;
    vqviews::StepActive = true;
    vqviews::StepListAndBoard(&ChessList1, &BoardGrid1, key, shift, speed, 0);
    vqviews::StepActive = false;
}

// True means the key was used up. Keys other than the two step keys return false and go on to the
// list.
bool TVariantForm::ChessList1KeyDown(int key, vqplatform::TShiftState shift) {
    if (key == Qt::Key_Escape) return false;
    if (key != vqviews::StepBackKey() && key != vqviews::StepOnKey()) return false;
    Step(key, shift);
    return true;
}

bool TVariantForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ChessList1.Widget() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The list would take Escape for itself: it closes the window.
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        // Passes the modifiers on, so a key step can differ from a button step, which always sends
        // 0.
        if (ChessList1KeyDown(key->key(), vqplatform::ShiftStateOf(key->modifiers(), Qt::NoButton)))
            return true;
    }
    return TCourseForm::eventFilter(watched, event);
}

void TVariantForm::PrevMoveBtnClick() {
    Step(vqviews::StepBackKey(), 0);
}

void TVariantForm::NextMoveBtnClick() {
    Step(vqviews::StepOnKey(), 0);
}

// The same item starts and stops the animation, so its text follows animating_. It is dimmed once
// the board has reached the last move.
void TVariantForm::ChesslistMenuPopup() {
    miAnimate->setText(FromAnsi(CommonTexts[animating_ ? Common::StopAnimate : Common::Animate]));
    vqchess::VVQGamer* game = ChessList1.Game();
    miAnimate->setEnabled(game != nullptr && game->BoardPly() < game->LastPly());
}

// Works as a switch. animating_ is true only around the StepForwardAnimated call, so a click that
// finds it set has arrived while that call is still running. Such a click clears both flags and
// returns; the running call then comes back to the line that resets animating_.
void TVariantForm::miAnimateClick() {
    if (animating_) {
        animating_ = false;
        vqviews::StepActive = false;
        return;
    }
    vqchess::VVQGamer* game = ChessList1.Game();
    if (game == nullptr || BoardGrid1.Animating() || vqviews::StepActive) return;
    animating_ = true;
    // Selects the game's current move first, so list and board agree on where the animation
    // begins.
    ChessList1.SelectAddress(game->CurrentIndex());
    const int pause = CourseCfg != nullptr ? CourseCfg->MoveDelay : 10;
    vqviews::StepForwardAnimated(&ChessList1, &BoardGrid1, BoardGrid1.AnimationSpeed, pause);
    animating_ = false;
}

// The limits match those tested in the two click handlers: at size 3 shrinking is dimmed, at
// BoardSizeMax enlarging.
void TVariantForm::BoardMenuPopup() {
    const int size = CourseCfg != nullptr ? CourseCfg->BoardSize : 3;
    miBoardEnlarge->setEnabled(size < BoardSizeMax);
    miBoardShrink->setEnabled(size > 3);
}

// The size belongs to the shared configuration, so the main window's board is laid out anew along
// with this one. The limit is tested again here, independently of the menu's state.
void TVariantForm::miBoardEnlargeClick() {
    if (CourseCfg == nullptr || CourseCfg->BoardSize >= BoardSizeMax) return;
    ++CourseCfg->BoardSize;
    if (owner_ != nullptr) owner_->LayoutBoard();
    LayoutBoard();
}

void TVariantForm::miBoardShrinkClick() {
    if (CourseCfg == nullptr || CourseCfg->BoardSize <= 3) return;
    --CourseCfg->BoardSize;
    if (owner_ != nullptr) owner_->LayoutBoard();
    LayoutBoard();
}

// Turns this window's board alone; the arrow is reloaded because its picture depends on the
// orientation.
void TVariantForm::miBoardInvertClick() {
    BoardGrid1.SetInverted(!BoardGrid1.Inverted());
    ShowSideToMove();
}

void TVariantForm::btCloseClick() {}

void ShowVariation(TMainForm& owner, const TVariationRequest& request) {
    TVariantForm form(&owner);
    form.LayoutBoard();
    // Set before LoadVariation, so that the arrow drawn when the window shows already fits the
    // orientation.
    form.BoardGrid1.SetInverted(request.Inverted);
    form.LoadVariation(request);
    if (CourseCfg != nullptr) {
        // Reached after the modal window has closed, while the form still exists. The order top,
        // left, height, width must match what the constructor reads back.
        CourseCfg->Variant = {form.y(), form.x(), form.height(), form.width()};
    }
}

}  // namespace vqschool
