// The main window's input: keys, the board's, the notation list's and the
// contents trees' menus and mouse, stepping and animating the list, the side
// boxes, and the list's selection with the markers text in force there.
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <functional>

#include "platform/AnsiText.h"
#include "school/TMainForm.h"
#include "school/core/CourseGameComponents.h"
#include "school/core/LangText.h"
#include "school/core/TCourseGameMove.h"
#include "school/core/TExerciseRun.h"
#include "school/core/TVisualGamer.h"
#include "views/VisualGamerBoard.h"

namespace vqschool {

using vqplatform::FromAnsi;

// The markers text in force at an entry of the exercise's game, from its
// compiled list: each move is one entry and ends the text of the move before
// it; the alternatives to a move stand before its entry, each between a
// start and an end marker.
std::string MarkersTextAtEntry(const TComponentList& list, int entry) {
    int count = 0;
    std::string text;
    std::function<bool(const TComponentList&)> walk = [&](const TComponentList& components) {
        for (const auto& component : components) {
            if (const auto* move = dynamic_cast<const TCourseGameMove*>(component.get())) {
                if (count >= entry) return true;
                const int variations =
                    std::clamp<int>(move->VariationCount, 0, TCourseGameMove::kMaxVariations);
                for (int v = 0; v < variations; ++v) {
                    ++count;
                    if (walk(move->VarList[static_cast<std::size_t>(v)])) return true;
                    if (++count > entry) return true;
                }
                ++count;
                text.clear();
            } else if (const auto* markers = dynamic_cast<const TCourseGameMarkers*>(component.get())) {
                text = markers->Text;
            }
        }
        return false;
    };
    walk(list);
    return text;
}

void TMainForm::FormKeyUp(int key) {
    if (key == Qt::Key_F2)
        btNavigator.Click();
    else if (key == Qt::Key_F3)
        NextGameBtn.Click();
    else if (key == Qt::Key_F4)
        PrevGameBtn.Click();
}

void TMainForm::keyReleaseEvent(QKeyEvent* event) {
    FormKeyUp(event->key());
    QWidget::keyReleaseEvent(event);
}

void TMainForm::BoardMenuPopup() {
    const int size = CourseCfg != nullptr ? CourseCfg->BoardSize : 3;
    miBoardEnlarge->setEnabled(size < BoardSizeMax);
    miBoardShrink->setEnabled(size > 3);
    miToggleMarkers->setEnabled(!MarkersText.empty());
    miToggleMarkers->setText(FromAnsi(
        MainWindowTexts[theBoardGrid.MarkersShow() ? MainWindow::HideMarkers : MainWindow::ShowMarkers]));
    miPlay1->setEnabled(TestRunning == 0);
}

void TMainForm::miBoardEnlargeClick() {
    if (CourseCfg == nullptr || CourseCfg->BoardSize >= BoardSizeMax) return;
    ++CourseCfg->BoardSize;
    LayoutBoard();
}

void TMainForm::miBoardShrinkClick() {
    if (CourseCfg == nullptr || CourseCfg->BoardSize <= 3) return;
    --CourseCfg->BoardSize;
    LayoutBoard();
}

void TMainForm::miBoardInvertClick() {
    theBoardGrid.SetInverted(!theBoardGrid.Inverted());
    if (CourseCfg != nullptr) CourseCfg->InvertBoard = !CourseCfg->InvertBoard;
}

void TMainForm::ChessListMenuPopup() {
    miAnimate->setText(FromAnsi(CommonTexts[Animating ? Common::StopAnimate : Common::Animate]));
    vqchess::VVQGamer* game = theChessList.Game();
    if (game != nullptr && game->Entries().size() <= 2)
        theChessList.Rebuild(theChessList.VariationDepth(), 0);
    miAnimate->setEnabled(game != nullptr && theChessList.Holder() != nullptr &&
                          !theChessList.Holder()->IsLastPlyAt(0));
    miBrowse->setEnabled(Animating == 0);
    miPlay->setEnabled(TestRunning == 0);
}

void TMainForm::ContentsMenuPopup() {
    const bool children = ContentsTree != nullptr && ContentsTree->currentItem() != nullptr &&
                          ContentsTree->currentItem()->childCount() > 0;
    for (QAction* a : {miExpand, miExpandFull, miCollapse}) a->setVisible(children);
}

void TMainForm::SetAnimateCaption(bool stop) {
    const std::string& caption = CommonTexts[stop ? Common::StopAnimate : Common::Animate];
    miAnimate->setText(FromAnsi(caption));
    btPlay.Caption = caption;
    btPlay.Invalidate();
}

void TMainForm::miAnimateClick() {
    if (Animating != 0) {
        // A second click stops the moves between two of them.
        Animating = 0;
        vqviews::StepActive = false;
        SetAnimateCaption(false);
        if (vqchess::VVQGamer* game = theChessList.Game()) theChessList.SelectAddress(game->CurrentIndex());
        return;
    }
    if (theBoardGrid.Animating() || vqviews::StepActive) return;
    if (run_ != nullptr && run_->Finished == 0) return;
    Animating = 1;
    SetAnimateCaption(true);
    const int pause = CourseCfg != nullptr ? CourseCfg->MoveDelay : 10;
    vqviews::StepForwardAnimated(&theChessList, &theBoardGrid, theBoardGrid.AnimationSpeed, pause);
    Animating = 0;
    SetAnimateCaption(false);
}

void TMainForm::btPlayClick() {
    if (EngineThinks()) return;
    miAnimateClick();
}

void TMainForm::StepList(int key, vqplatform::TShiftState shift) {
    if (EngineThinks() || theBoardGrid.Animating() || Animating != 0 || vqviews::StepActive) return;
    // While the run waits for the pupil the board stays on its position;
    // in a game against the engine the pupil may step back and play on.
    if (run_ != nullptr && run_->Finished == 0 && run_->EngineGame == 0) return;
    vqviews::StepActive = true;
    vqviews::StepListAndBoard(&theChessList, &theBoardGrid, key, shift, theBoardGrid.AnimationSpeed, 0);
    vqviews::StepActive = false;
}

void TMainForm::PrevMoveBtnClick() {
    StepList(vqviews::StepBackKey(), 0);
}

void TMainForm::NextMoveBtnClick() {
    StepList(vqviews::StepOnKey(), 0);
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier && Question1.AnswerKey(event->key())) return;
    QWidget::keyPressEvent(event);
}

bool TMainForm::ChessListKeyDown(int key, vqplatform::TShiftState shift) {
    if (key == Qt::Key_Escape) return false;
    // Other keys stay the list's own (signs, marks, editing).
    if (key != vqviews::StepBackKey() && key != vqviews::StepOnKey()) return false;
    if (Animating != 0) return true;
    SetAnimateCaption(true);
    StepList(key, shift);
    SetAnimateCaption(false);
    return true;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // A choice on the question panel is answered by its number, wherever
    // the focus stands.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier &&
        Question1.AnswerKey(static_cast<QKeyEvent*>(event)->key()))
        return true;
    if (watched == theChessList.Widget() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (ChessListKeyDown(key->key(), vqplatform::ShiftStateOf(key->modifiers(), Qt::NoButton)))
            return true;
    }
    // The trees are compared by address only: the filter may see events
    // while the window's children are being destroyed.
    for (TContents* tree : {ContentsPractice, ContentsStudy, ContentsTest}) {
        if (tree == nullptr) continue;
        if (watched == tree && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ContentsKeyPress(*tree, key);
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease && watched->parent() == tree) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const auto button = mouse->button() == Qt::RightButton    ? vqplatform::TMouseButton::mbRight
                                : mouse->button() == Qt::MiddleButton ? vqplatform::TMouseButton::mbMiddle
                                                                      : vqplatform::TMouseButton::mbLeft;
            ContentsMouseUp(*tree, button, mouse->position().toPoint());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::ContentsKeyPress(TContents& tree, int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
    QTreeWidgetItem* item = tree.currentItem();
    if (item != nullptr && item->childCount() > 0) item->setExpanded(!item->isExpanded());
}

void TMainForm::ContentsMouseUp(TContents& tree, vqplatform::TMouseButton, QPoint at) {
    QTreeWidgetItem* item = tree.itemAt(at);
    if (item == nullptr || item == tree.currentItem()) return;
    // A theme pressed on has handed the selection to its first exercise,
    // which is loaded already: selecting the theme again would load it twice.
    for (const QTreeWidgetItem* up = tree.currentItem(); up != nullptr; up = up->parent())
        if (up == item) return;
    tree.setCurrentItem(item);
}

void TMainForm::miExpandClick() {
    if (QTreeWidgetItem* item = ContentsTree != nullptr ? ContentsTree->currentItem() : nullptr)
        item->setExpanded(true);
}

void TMainForm::miExpandFullClick() {
    if (QTreeWidgetItem* item = ContentsTree != nullptr ? ContentsTree->currentItem() : nullptr)
        ContentsTree->expandRecursively(ContentsTree->indexFromItem(item));
}

void TMainForm::miCollapseClick() {
    const std::function<void(QTreeWidgetItem*)> collapse = [&](QTreeWidgetItem* item) {
        for (int i = 0; i < item->childCount(); ++i) collapse(item->child(i));
        item->setExpanded(false);
    };
    if (QTreeWidgetItem* item = ContentsTree != nullptr ? ContentsTree->currentItem() : nullptr)
        collapse(item);
}

void TMainForm::miToggleMarkersClick() {
    if (run_ != nullptr) Guarded([this] { run_->ToggleMarkers(); });
}

void TMainForm::theBoardGridCellMouseDown(vqplatform::TMouseButton button, vqchess::TPoint& cell,
                                          std::uint16_t piece) {
    if (run_ == nullptr || button != vqplatform::TMouseButton::mbLeft || cell.X < 0 || cell.Y < 0) return;
    Guarded([&] { run_->CellMouseDown(cell, static_cast<std::int16_t>(piece)); });
}

void TMainForm::theBoardGridCellMouseUp(vqplatform::TMouseButton button, vqchess::TPoint& cell,
                                        std::uint16_t) {
    if (run_ == nullptr || button != vqplatform::TMouseButton::mbLeft) return;
    Guarded([&] { run_->CellMouseUp(cell); });
}

void TMainForm::theChessListItemSelect(std::int32_t address) {
    theChessListSelectNewItem(address);
    theBoardGrid.Invalidate();
}

void TMainForm::cbSideClick(int index) {
    if (index < 0 || index >= 4) return;
    QCheckBox* box = SideBoxes()[static_cast<std::size_t>(index)];
    if (box->isEnabled()) box->click();
}

void TMainForm::cbSideWhite_Click() {
    SideBoxClicked();
}

void TMainForm::cbSideBlack_Click() {
    SideBoxClicked();
}

void TMainForm::cbSideKing_Click() {
    SideBoxClicked();
}

void TMainForm::cbSideQueen_Click() {
    SideBoxClicked();
}

void TMainForm::SideBoxClicked() {
    const auto boxes = SideBoxes();
    if (run_ != nullptr && run_->InProgress != 0 && run_->Finished == 0) {
        if (!AskQuitExercise()) {
            for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i]->setChecked(SideConfig[i]);
            return;
        }
        // Quitting leaves the exercise as moving on does: it is stored.
        // (During a test the options panel, and so the boxes, are disabled.)
        ContentsPracticeChanging();
        SyncRun();
        StatusBar1.Invalidate();
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) SideConfig[i] = boxes[i]->isChecked();
}

void TMainForm::theChessListSelectNewItem(std::int32_t address) {
    if (!autoRedraw_) return;
    vqchess::VVQGamer* game = theChessList.Game();
    if (game == nullptr) return;
    // While the run waits for the pupil, the buttons stay as it set them:
    // stepping would take the board away from the position it judges.
    const bool idle = run_ == nullptr || run_->Finished != 0;
    if (idle) PrevMoveBtn.Enabled = address > 0;
    bool more;
    if (address == 0 && game->Entries().size() == 2) {
        more = !IsFirstMoveFlagged(*game);
        game->GoToStart();
    } else {
        if (address == 0)
            game->GoToStart();
        else
            game->GoToIndex(std::min<int>(address, game->LastIndex() - 1), true);
        more = game->CurrentPly() < game->LastPly();
    }
    if (idle) NextMoveBtn.Enabled = more;
    PrevMoveBtn.Invalidate();
    NextMoveBtn.Invalidate();
    ShowSideToMove(game->SideToMove() == vqchess::White, !theBoardGrid.Inverted());
    if (run_ == nullptr || run_->MarkersAtStart != 0 || run_->Exercise.Script == nullptr) return;
    const std::string text = MarkersTextAtEntry(run_->Exercise.Script->Components, address);
    if (run_->MarkersShown != 0 && (text != MarkersText || (!text.empty() && !theBoardGrid.HasMarkers())))
        SetMarkersText(text);
    MarkersText = text;
    run_->MarkersText = text;
}

}  // namespace vqschool
