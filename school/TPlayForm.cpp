// The play window: building, the pupil's and the engine's turns, the
// clocks, the board and list menus, the options and saving the game.
#include "school/TPlayForm.h"

#include <unistd.h>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/DebugSink.h"
#include "base/EInOutError.h"
#include "chess/Pieces.h"
#include "chess/Squares.h"
#include "chess/TChessPosition.h"
#include "chess/TLine.h"
#include "chess/TMoveCode.h"
#include "chess/TNotaMoveText.h"
#include "chess/TextFunctions.h"
#include "chess/VVQGamer.h"
#include "client/SystemUtils.h"
#include "platform/AnsiText.h"
#include "platform/FigurineCodec.h"
#include "platform/FormParts.h"
#include "platform/TFileDialogs.h"
#include "school/CourseBoardAnimation.h"
#include "school/CourseMoveArrow.h"
#include "school/TMainForm.h"
#include "school/TMsgFrm.h"
#include "school/core/LangText.h"
#include "school/core/PlayRules.h"
#include "school/core/PlayedGamePgn.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TEngineGame.h"
#include "views/EstimationGamer.h"
#include "views/VisualGamerBoard.h"

namespace vqschool {

using vqplatform::FromAnsi;

namespace {

// The one engine shared by the play code. CreatePlayMonitor makes it on first need,
// SharedPlayMonitor only looks at it, and FormClose releases it through FreePlayMonitor.
// SearchingMonitor in the form is a plain pointer to the same object, so a search must be stopped
// before the release.
std::unique_ptr<TPlayEngine> gMonitor;
// Set by the constructor and cleared by the destructor only if it still names that form, so an
// older form going away does not wipe out a newer one.
TPlayForm* gForm = nullptr;

constexpr char kPgnFilter[] = "Portable Game Notation (*.pgn)|*.pgn|All files(*.*)|*.*";
// Appended to ProgramFolder as it stands, without adding a separator.
constexpr char kBookName[] = "BookData/VqBookL";
constexpr int kHelpContext = 1006;
// The %s is replaced by hand in EngineFailed, so the text must keep exactly this mark.
constexpr const char* kCannotStartEngine = "Cannot start engine %s.";

vqchess::TPoint PointOf(int square) {
    return vqchess::TPoint{vqchess::SquareFile(square), vqchess::SquareRank(square)};
}

bool OnBoard(vqchess::TPoint p) {
    return p.X >= 0 && p.X < 8 && p.Y >= 0 && p.Y < 8;
}

// Advances a clock of hours, minutes and seconds by one second; it is meant for the one-second
// timers. 0:59:59 carries twice and becomes 1:00:00.
void Tick(std::uint16_t (&clock)[3]) {
    if (++clock[2] < 60) return;
    clock[2] = 0;
    if (++clock[1] < 60) return;
    clock[1] = 0;
    ++clock[0];
}

std::string ClockOf(const std::uint16_t (&clock)[3]) {
    return ClockText(clock[0], clock[1], clock[2]);
}

// The index of the program-list entry in force, within the list.
int CurrentEntry() {
    // An empty list also gives 0, so a caller must check for entries before indexing. Entry 0 is
    // the one StartWithLine titles as the built-in Crafty.
    if (CourseCfg == nullptr || CourseCfg->Engines.empty()) return 0;
    return std::clamp(CourseCfg->Current, 0, static_cast<int>(CourseCfg->Engines.size()) - 1);
}

// A FEN of a whole position: one king of each side.
bool WholePosition(const std::string& fen) {
    // Only the piece placement before the first blank is counted, since a later field such as the
    // castling rights can hold K and k too.
    const std::string placement = fen.substr(0, fen.find(' '));
    return std::count(placement.begin(), placement.end(), 'K') == 1 &&
           std::count(placement.begin(), placement.end(), 'k') == 1;
}

}  // namespace

// A one-time request: set just before a play window opens, and cleared by FormActivate when it
// lets the engine begin.
bool EngineMovesFirst = false;
// Remembers the choice made for the last accepted set-up position; PlayCurrentPosition uses it
// again.
bool LastSetUpEngineFirst = false;

TPlayEngine* SharedPlayMonitor() {
    return gMonitor.get();
}

// Returns the existing engine if there is one. Null means that there is no factory, no
// configuration, no program entry, or that starting failed; in the last case the message has
// already been shown, and a later call tries again.
TPlayEngine* CreatePlayMonitor() {
    if (gMonitor != nullptr) return gMonitor.get();
    TPlayServices& services = PlayServices();
    if (!services.CreateEngine || CourseCfg == nullptr || CourseCfg->Engines.empty()) return nullptr;
    const int entry = CurrentEntry();
    try {
        gMonitor = services.CreateEngine(CourseCfg->Engines[static_cast<std::size_t>(entry)], entry);
    } catch (const std::exception& e) {
        ShowCourseMessage(nullptr, e.what(), 1, 2);
        gMonitor.reset();
    }
    return gMonitor.get();
}

void FreePlayMonitor() {
    gMonitor.reset();
}

TPlayForm* CurrentPlayForm() {
    return gForm;
}

int DeleteProgramFilesByMask(const std::string& folder, const std::string& mask) {
    // An empty name must stop here: back() on it is undefined, and the slash added to it would
    // name the root folder.
    if (folder.empty()) return 0;
    const std::string dir = folder.back() == '/' ? folder : folder + "/";
    int deleted = 0;
    for (const vqclient::TFoundFile& f : vqclient::SearchFolder(0, dir, {{mask, 0}})) {
        // A file that cannot be deleted is logged and skipped, and the count returned holds only
        // the files removed.
        if (::unlink(f.Path.c_str()) == 0)
            ++deleted;
        else
            vqbase::DebugLine("cannot delete " + f.Path + ": " + std::strerror(errno));
    }
    return deleted;
}

void DeleteEngineFilesAtStart() {
    const std::string folder = vqclient::PrivateTempFolderIfMade();
    DeleteProgramFilesByMask(folder, "game.*");
    DeleteProgramFilesByMask(folder, "log.*");
}

// gForm is set before FormCreate, so code running during the building already finds this form
// through CurrentPlayForm.
TPlayForm::TPlayForm(TMainForm* owner) : TCourseForm(owner), owner_(owner) {
    gForm = this;
    FormCreate();
}

// The settings are stored while the controls still exist. The event filters come off before the
// members are destroyed, since eventFilter reads those members.
TPlayForm::~TPlayForm() {
    FormDestroy();
    theChessList.Widget()->removeEventFilter(this);
    cbSelfAnalysis_->removeEventFilter(this);
    pnlBoard.SetBoard(nullptr);
    if (gForm == this) gForm = nullptr;
}

// Builds the window in an order that matters: the controls and menus exist before SetCaptions
// writes to them, the list gets its game before the handlers use Game(), and the size comes before
// LayoutBoard.
void TPlayForm::FormCreate() {
    setObjectName("PlayForm");
    HelpContext = kHelpContext;
    pnlLeft = AddPanel("pnlLeft", this, QRect(0, 0, 300, 300));
    pnlRight = AddPanel("pnlRight", this, QRect(300, 0, kRightWidth, 300));
    pnlBoard.Widget()->setObjectName("pnlBoard");
    theBoardGrid.Widget()->setObjectName("theBoardGrid");
    theChessList.Widget()->setObjectName("theChessList");
    PlaceControl(pnlBoard, pnlLeft->Widget(), QRect(0, 0, 300, 300));
    pnlBoard.SetBoard(&theBoardGrid);
    PlaceControl(theChessList, pnlRight->Widget(), QRect(0, 0, kRightWidth, 300));
    pnlBottom = AddPanel("pnlBottom", pnlLeft->Widget(), QRect(0, 300, 300, kBottomHeight));
    QWidget* bottom = pnlBottom->Widget();
    ImageMove = new QLabel(bottom);
    ImageMove->setObjectName("ImageMove");
    ImageMove->setGeometry(4, 6, 32, 32);
    lblYourMove = new QLabel(bottom);
    lblYourMove->setObjectName("lblYourMove");
    lblTime = new QLabel(bottom);
    lblTime->setObjectName("lblTime");
    lbMate = new QLabel(bottom);
    lbMate->setObjectName("lbMate");
    lbMate->hide();
    QFont bold = lbMate->font();
    bold.setBold(true);
    lbMate->setFont(bold);

    QWidget* right = pnlRight->Widget();
    gbGameBlock = new QGroupBox(right);
    gbGameBlock->setObjectName("gbGameBlock");
    PlaySetCB = new QComboBox(gbGameBlock);
    PlaySetCB->setObjectName("PlaySetCB");
    for (std::string_view item : PlayLevelItems) PlaySetCB->addItem(FromAnsi(item));
    TimeEngineLabel = new QLabel(gbGameBlock);
    TimeEngineLabel->setObjectName("TimeEngineLabel");
    lblGamerInfo = new QLabel(gbGameBlock);
    lblGamerInfo->setObjectName("lblGamerInfo");
    lblGamerInfo->setWordWrap(true);
    lblGamerInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    cbSelfAnalysis = new QCheckBox(right);
    cbSelfAnalysis->setObjectName("cbSelfAnalysis");
    cbSelfAnalysis_ = new QLabel(right);
    cbSelfAnalysis_->setObjectName("cbSelfAnalysis_");
    // A QLabel has no click signal; eventFilter turns a mouse release on it into a toggle of the
    // check box beside it.
    cbSelfAnalysis_->installEventFilter(this);
    QObject::connect(cbSelfAnalysis, &QCheckBox::clicked, this, [this] { cbSelfAnalysisClick(); });
    QObject::connect(PlaySetCB, &QComboBox::activated, this, [this] { PlaySetCBClick(); });

    // Both intervals must stay at one second, because every tick adds exactly one second to a
    // clock.
    TimerTime.SetInterval(1000);
    TimerEngineTime.SetInterval(1000);
    TimerTime.OnTimer = [this] { TimerTimeTimer(); };
    TimerEngineTime.OnTimer = [this] { TimerEngineTimeTimer(); };

    BuildMenus();
    SetCaptions();

    theChessList.DialogForm = true;
    theChessList.Attach(true, std::make_unique<vqviews::EstimationGamer>(true), &theBoardGrid);
    if (vqchess::VVQGamer* game = Game()) {
        game->SetStyleFlag(true);
        game->LoadNotationSettings();
    }
    theChessList.OnSelectNewItem = [this](vqviews::TBStyledText*, std::int32_t address) {
        theChessListSelectNewItem(address);
    };
    theChessList.Widget()->installEventFilter(this);
    theBoardGrid.OnCellMouseDown = [this](vqviews::TBoardGrid&, vqplatform::TMouseButton button,
                                          vqplatform::TShiftState, vqchess::TPoint& p, std::uint16_t piece) {
        theBoardGridCellMouseDown(button, p, piece);
    };
    theBoardGrid.OnCellMouseUp = [this](vqviews::TBoardGrid&, vqplatform::TMouseButton button,
                                        vqplatform::TShiftState, vqchess::TPoint& p,
                                        std::uint16_t) { theBoardGridCellMouseUp(button, p); };
    vqschool::ApplyBoardAnimation(theBoardGrid);
    if (owner_ != nullptr) theBoardGrid.SetBGType(owner_->theBoardGrid.BGType());

    resize(640, 440);
    if (CourseCfg != nullptr) {
        // The array holds top, left, height and width in its first four places, while setGeometry
        // wants x, y, width and height; hence the order 1, 0, 3, 2. FormDestroy writes the same
        // layout.
        const auto& t = CourseCfg->TypicalPositions;
        // A stored place is used only for the normal state and only with a positive size;
        // otherwise the default size above stands. A window that was closed minimized opens
        // normally.
        if (CourseCfg->TypicalPositionsState == 0 && t[2] > 0 && t[3] > 0)
            setGeometry(t[1], t[0], t[3], t[2]);
        if (CourseCfg->TypicalPositionsState == 2) setWindowState(Qt::WindowMaximized);
        // GamerActivated is the opposite of self-analysis, both here and when FormDestroy stores
        // it.
        cbSelfAnalysis->setChecked(!CourseCfg->GamerActivated);
    }
    // setChecked does not raise clicked, so the game block's visibility is set by hand.
    cbSelfAnalysisClick();
    LayoutBoard();
    const int level = CourseCfg != nullptr ? CourseCfg->TypicalPositions[5] : 0;
    PlaySetCB->setCurrentIndex(std::clamp(level, 0, kPlayLevelCount - 1));
    // Passes the stored level to the engine. This works only if the engine already exists, which
    // is why OpenPlayWindow creates it before the form.
    PlaySetCBClick();
    if (PlayServices().OpenBook) Book = PlayServices().OpenBook(ProgramFolder + kBookName);
}

// Each action is tied to a member function through a pointer to it. The two context menus are
// refreshed by their popup methods just before they are shown, so texts and enabled states need no
// upkeep in between.
void TPlayForm::BuildMenus() {
    auto action = [this](QMenu* menu, const char* name, const std::string& text,
                         void (TPlayForm::*handler)()) {
        QAction* a = menu->addAction(FromAnsi(text));
        a->setObjectName(name);
        QObject::connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    ChessListPopMenu = new QMenu(this);
    ChessListPopMenu->setObjectName("ChessListPopMenu");
    miAnimate =
        action(ChessListPopMenu, "miAnimate", CommonTexts[Common::Animate], &TPlayForm::miAnimateClick);
    miSavePGN = action(ChessListPopMenu, "miSavePGN", PlayTexts[Play::SaveToPGN], &TPlayForm::miSavePGNClick);
    miOptions1 = action(ChessListPopMenu, "miOptions1", PlayTexts[Play::Options], &TPlayForm::miOptionsClick);
    BoardMenu = new QMenu(this);
    BoardMenu->setObjectName("BoardMenu");
    miBoardEnlarge = action(BoardMenu, "miBoardEnlarge", CommonTexts[Common::EnlargeBoard],
                            &TPlayForm::miBoardEnlargeClick);
    miBoardShrink =
        action(BoardMenu, "miBoardShrink", CommonTexts[Common::ShrinkBoard], &TPlayForm::miBoardShrinkClick);
    miBoardInvert =
        action(BoardMenu, "miBoardInvert", CommonTexts[Common::InvertBoard], &TPlayForm::miBoardInvertClick);
    miBoardMakeMove =
        action(BoardMenu, "miBoardMakeMove", CommonTexts[Common::MakeMove], &TPlayForm::miBoardMakeMoveClick);
    miOptions =
        action(BoardMenu, "miOptions", MainWindowTexts[MainWindow::Options], &TPlayForm::miOptionsClick);
    vqplatform::PopupContextMenu(theBoardGrid.Widget(), this, [this] {
        BoardMenuPopup();
        return BoardMenu;
    });
    vqplatform::PopupContextMenu(theChessList.Widget(), this, [this] {
        ChessListPopMenuPopup();
        return ChessListPopMenu;
    });
}

void TPlayForm::SetCaptions() {
    PlaySetCB->setItemText(0, FromAnsi(CommonTexts[Common::AmateurLevel]));
    PlaySetCB->setItemText(1, FromAnsi(CommonTexts[Common::IntermediateLevel]));
    PlaySetCB->setItemText(2, FromAnsi(CommonTexts[Common::MastersLevel]));
    lblYourMove->setText(FromAnsi(CommonTexts[Common::YourMove]));
    // A label without a buddy shows an ampersand as text, so the shortcut mark is removed.
    cbSelfAnalysis_->setText(FromAnsi(PlayTexts[Play::SelfAnalysis]).remove('&'));
    miBoardMakeMove->setToolTip(FromAnsi(CommonTexts[Common::MakeMove]));
    TimeEngineLabel->setText("0:00:00");
}

// Empty for entry 0, the built-in engine; otherwise the name from the program list.
std::string TPlayForm::EngineName() const {
    const int entry = CurrentEntry();
    if (entry == 0 || CourseCfg == nullptr) return {};
    return CourseCfg->Engines[static_cast<std::size_t>(entry)].Name;
}

// Sizes the window around the board: the configured square size fixes the board, its panel is made
// a square of that height, and the right panel is added beside it.
void TPlayForm::LayoutBoard() {
    const int size = CourseCfg != nullptr ? std::clamp<int>(CourseCfg->BoardSize, 0, 8) : 3;
    theBoardGrid.SetBmpSize(static_cast<vqviews::TBMPSize>(size));
    pnlBoard.Realign();
    const int side = pnlBoard.Height();
    pnlBoard.SetBounds(0, 0, side, side);
    pnlBoard.Realign();
    const int h = side + kBottomHeight;
    setMinimumSize(side + kRightWidth, h);
    // A maximized or minimized window keeps its size. FillWindow is called in either case, because
    // an unchanged window size brings no resize event.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) resize(side + kRightWidth, h);
    FillWindow();
}

// The panels fill the window: a window made larger than the board needs
// gives the room to the notation list rather than leaving it bare.
void TPlayForm::FillWindow() {
    // The board's side is taken from its panel, so LayoutBoard decides the board and this method
    // only shares out the rest.
    const int side = pnlBoard.Height();
    const int h = std::max(height(), side + kBottomHeight);
    const int rw = std::max(kRightWidth, width() - side);
    pnlLeft->SetBounds(0, 0, side, h);
    pnlBottom->SetBounds(0, side, side, h - side);
    lblYourMove->setGeometry(40, 4, std::max(1, side - 44), 18);
    lblTime->setGeometry(40, 22, std::max(1, side / 2 - 40), 18);
    lbMate->setGeometry(std::max(40, side / 2), 22, std::max(1, side / 2 - 4), 18);
    pnlRight->SetBounds(side, 0, rw, h);
    // The list above the game block, the self-analysis box at the bottom.
    const int bottom = h - kBottomHeight;
    // The list takes what the game block and the bottom strip leave, but at least 40 pixels.
    const int listHeight = std::max(40, bottom - kGameBlockHeight);
    theChessList.SetBounds(4, 4, rw - 8, listHeight - 4);
    gbGameBlock->setGeometry(4, listHeight + 2, rw - 8, kGameBlockHeight - 30);
    // The level box stops growing at the right panel's normal width, while the labels below it use
    // all the room.
    PlaySetCB->setGeometry(8, 20, std::min(rw, kRightWidth) - 24, 24);
    TimeEngineLabel->setGeometry(8, 48, rw - 24, 18);
    lblGamerInfo->setGeometry(8, 68, rw - 24, kGameBlockHeight - 30 - 72);
    cbSelfAnalysis->setGeometry(8, bottom - 24, 18, 18);
    cbSelfAnalysis_->setGeometry(28, bottom - 25, rw - 36, 20);
}

void TPlayForm::resizeEvent(QResizeEvent* event) {
    TCourseForm::resizeEvent(event);
    FillWindow();
}

// Starts a game from the line's position: titles, the game's FEN, list and board, then the pupil's
// turn. Only the FEN is taken over, not the moves of the line.
void TPlayForm::StartWithLine(vqchess::TLine& line, bool modal) {
    const std::string play = CommonTexts[Common::PlayCurrentPosition];
    if (CurrentEntry() == 0) {
        setWindowTitle(FromAnsi("Crafty - (" + play + ")"));
        gbGameBlock->setTitle(FromAnsi(PlayTexts[Play::CraftyBuiltIn]));
    } else {
        setWindowTitle(FromAnsi(EngineName() + " - (" + play + ")"));
        gbGameBlock->setTitle(FromAnsi(EngineName()));
    }
    vqchess::VVQGamer* game = Game();
    if (game != nullptr) {
        game->SetFEN(line.GetFenText());
        // The initial position is no set-up start.
        if (game->IsInitialPosition() && game->StartPly() == 0) game->StartBlock().SetUp = 0;
        theChessList.Rebuild(kListDepth, 0);
        vqviews::LineToBoard(*game, theBoardGrid);
    }
    ShowSideToMove();
    StartPupilTurn();
    if (modal) ShowCourseModal();
}

// WhiteStarts belongs to the start position, so the game is moved there for a moment and then put
// back. The saved flag tells whether the board stood at the cursor, so that this relation is
// restored as well.
void TPlayForm::ShowSideToMove() {
    vqchess::VVQGamer* game = Game();
    if (game == nullptr) return;
    const int entry = game->CurrentIndex();
    const bool board = game->BoardPly() == game->CurrentPly();
    game->GoToStart();
    WhiteStarts = game->SideToMove() == vqchess::White;
    game->GoToIndex(entry, board);
    QPixmap arrow;
    LoadMoveArrow(1, WhiteStarts, !theBoardGrid.Inverted(), arrow);
    ImageMove->setPixmap(arrow);
}

// Sets both clocks to zero, so it belongs to the start of a game. Later turns only switch the
// timers, and the clocks go on adding up.
void TPlayForm::StartPupilTurn() {
    lblGamerInfo->clear();
    std::fill(std::begin(PupilClock), std::end(PupilClock), 0);
    std::fill(std::begin(EngineClock), std::end(EngineClock), 0);
    TimeEngineLabel->setText("0:00:00");
    dragging_ = false;
    TimerTime.SetEnabled(true);
    lblYourMove->show();
}

// Lifts a piece for dragging. The running engine timer stands for a search in progress and the
// shown mate label for a finished game; neither allows a move.
void TPlayForm::theBoardGridCellMouseDown(vqplatform::TMouseButton button, vqchess::TPoint cell,
                                          std::uint16_t piece) {
    vqchess::VVQGamer* game = Game();
    if (button != vqplatform::TMouseButton::mbLeft || game == nullptr) return;
    if (TimerEngineTime.Enabled() || !lbMate->isHidden() || !OnBoard(cell)) return;
    // No drag begins while the cursor is at an earlier ply than the board.
    if (game->CurrentPly() < game->BoardPly()) return;
    const bool white = game->SideToMove() == vqchess::White;
    // The piece code carries white pieces in the bits of 0x3F00 and black ones in 0x003F, so only
    // the side to move can lift a piece.
    if (piece == 0 || (white ? (piece & 0x3F00) == 0 : (piece & 0x003F) == 0)) return;
    dragFrom_ = cell;
    dragPiece_ = piece;
    dragging_ = true;
    // The square is emptied and the piece becomes the cursor. theBoardGridCellMouseUp must then
    // either put it back or play the move.
    theBoardGrid.SetPiece(cell.X, cell.Y, 0);
    theBoardGrid.SetCursor(vqchess::PieceCodeToCursors(piece, 32, false).Main);
}

// Ends a drag: a drop off the board, on the same square or on an illegal square returns the piece;
// otherwise the move enters the game and the engine answers, unless self-analysis is on.
void TPlayForm::theBoardGridCellMouseUp(vqplatform::TMouseButton button, vqchess::TPoint cell) {
    if (!dragging_ || button != vqplatform::TMouseButton::mbLeft) return;
    theBoardGrid.SetCursor(0);
    vqchess::VVQGamer* game = Game();
    const auto putBack = [this] {
        theBoardGrid.SetPiece(dragFrom_.X, dragFrom_.Y, dragPiece_);
        dragging_ = false;
    };
    if (game == nullptr || !OnBoard(cell) || cell == dragFrom_) return putBack();
    // The drag is handed over as typed input, two square names and a blank, such as "e2e4 ".
    const std::string text = vqchess::PointToSquareName(dragFrom_.X, dragFrom_.Y) +
                             vqchess::PointToSquareName(cell.X, cell.Y) + " ";
    vqchess::TMoveCode move;
    const int found = game->MatchMoveInput(text, move);
    // A match alone is not enough: the move found must also run between the very squares of the
    // drag.
    if ((found != vqchess::mtFound && found != vqchess::mtCapturesKing) ||
        PointOf(vqchess::MoveFromSquare(move)) != dragFrom_ || PointOf(vqchess::MoveToSquare(move)) != cell)
        return putBack();
    dragging_ = false;
    theBoardGrid.SetPiece(cell.X, cell.Y, dragPiece_);
    const bool atEnd = game->CurrentPly() >= game->LastPly();
    if (!atEnd) {
        // The rest of the game after the cursor goes: the new move replaces it.
        game->GoToPly(game->CurrentPly() + 1, true);
        game->DeleteMovesFromCurrent();
        game->AddMove(move, true);
        // Moves have gone from the list, so it is built anew; a move added at the end needs only
        // the tail.
        theChessList.Rebuild(kListDepth, game->CurrentIndex());
    } else {
        game->AddMove(move, true);
        theChessList.RebuildTail();
    }
    theChessList.SelectAddress(game->CurrentIndex());
    // Redrawing from the game also shows what the dragged piece alone does not: the castled rook,
    // a pawn taken en passant or a promoted piece.
    vqviews::LineToBoard(*game, theBoardGrid);
    // Checked before the engine's turn, so the engine is not asked for a move in a finished
    // position.
    if (ShowGameEnd()) return;
    if (!cbSelfAnalysis->isChecked()) EngineTurn();
}

// Reports mate or stalemate and stops the pupil's clock. Showing lbMate also locks the board,
// because theBoardGridCellMouseDown refuses a drag while the label is not hidden.
bool TPlayForm::ShowGameEnd() {
    vqchess::VVQGamer* game = Game();
    if (game == nullptr) return false;
    const TGameEnd end = PositionEnd(*game);
    if (end == TGameEnd::None) return false;
    lbMate->setText(FromAnsi(CommonTexts[end == TGameEnd::Mate ? Common::Mate : Common::Stalemate]));
    lbMate->show();
    TimerTime.SetEnabled(false);
    lblYourMove->hide();
    return true;
}

// Game() must not be null and the move must already be checked as legal; both callers use
// LegalMoveOf first.
void TPlayForm::PlayReply(vqchess::TMoveCode move) {
    vqchess::VVQGamer* game = Game();
    const vqchess::TPoint from = PointOf(vqchess::MoveFromSquare(move));
    const vqchess::TPoint to = PointOf(vqchess::MoveToSquare(move));
    game->AddMove(move, true);
    theBoardGrid.AnimateMove(from, to);
    // The board shows the game's position whether or not it could slide.
    vqviews::LineToBoard(*game, theBoardGrid);
    theChessList.RebuildTail();
    theChessList.SelectAddress(game->CurrentIndex());
}

// Answers from the opening book at once if it can. Otherwise it starts a search and leaves the
// rest to TimerEngineTimeTimer, which asks for the result every second.
void TPlayForm::EngineTurn() {
    vqchess::VVQGamer* game = Game();
    if (game == nullptr) return;
    const std::string fen = game->GetFenText();
    if (Book != nullptr && Book->LookUp(fen) > 0) {
        // A book move that is no legal move here falls through to the search.
        const vqchess::TMoveCode move = LegalMoveOf(
            *game, Book->ChooseWeightedBookMove(CourseCfg != nullptr ? CourseCfg->BookLineWidth : 85));
        if (!vqchess::MoveIsNull(move)) {
            PlayReply(move);
            ShowGameEnd();
            return;
        }
    }
    TPlayEngine* monitor = CreatePlayMonitor();
    if (monitor == nullptr || monitor->Failed()) return EngineFailed();
    // From here the window is in its searching state: pupil's clock off, engine timer on, list
    // disabled, wait cursor set. A reply, EngineFailed or StopEngine must undo all of it.
    TimerTime.SetEnabled(false);
    lblYourMove->hide();
    TimerEngineTime.SetEnabled(true);
    SearchingMonitor = monitor;
    theChessList.Widget()->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    monitor->StartSearch(fen, *game);
}

// Gives the turn back to the pupil and shows the reason. It is reached both when no engine could
// be used and when a running search fails or returns no legal move.
void TPlayForm::EngineFailed() {
    // Must be read before the timer is stopped. Override cursors are stacked, so one may be
    // restored only if EngineTurn has set one.
    const bool searching = TimerEngineTime.Enabled();
    TimerEngineTime.SetEnabled(false);
    SearchingMonitor = nullptr;
    theChessList.Widget()->setEnabled(true);
    if (searching) QApplication::restoreOverrideCursor();
    lblGamerInfo->clear();
    TimerTime.SetEnabled(true);
    lblYourMove->show();
    TPlayEngine* monitor = SharedPlayMonitor();
    std::string text = monitor != nullptr ? monitor->FailureText() : std::string();
    // Without a text from the engine the general message is used, with the engine's own name or,
    // if none exists, the name from the list.
    if (text.empty()) {
        text = kCannotStartEngine;
        text.replace(text.find("%s"), 2, monitor != nullptr ? monitor->Name() : EngineName());
    }
    ShowCourseMessage(this, text, 1, 2);
}

// Called once per tick of the engine's timer, which is why it advances the engine's clock too.
void TPlayForm::ShowThinking() {
    TPlayEngine* monitor = SearchingMonitor;
    vqchess::VVQGamer* game = Game();
    if (monitor == nullptr || game == nullptr) return;
    Tick(EngineClock);
    TimeEngineLabel->setText(FromAnsi(ClockOf(EngineClock)));
    const bool signs = CourseCfg == nullptr || CourseCfg->MoveEvalSimbol;
    const std::string score = PlayScoreText(monitor->Score(), game->SideToMove() == vqchess::Black, signs);
    const std::string variation = monitor->VariationText();
    if (!variation.empty()) {
        // Two plies make one move number: from a start ply of 0, board ply 3 gives 3 / 2 + 1 = 2
        // and ply 4 gives 3.
        const int number = (game->StartPly() + game->BoardPly()) / 2 + 1;
        // The signs are the figurine font's codes.
        lblGamerInfo->setText(vqplatform::FigurineText(
            FormatVariation(variation, number, game->SideToMove() == vqchess::White) + " " + score));
    }
}

// One look at the search per second: failure is tested first, then whether it still runs, and only
// then is the best move taken.
void TPlayForm::TimerEngineTimeTimer() {
    TPlayEngine* monitor = SearchingMonitor;
    vqchess::VVQGamer* game = Game();
    if (monitor == nullptr || game == nullptr) {
        TimerEngineTime.SetEnabled(false);
        return;
    }
    ShowThinking();
    if (monitor->Failed()) return EngineFailed();
    if (monitor->Searching()) return;
    // The reply must be a legal move of the position searched.
    const vqchess::TMoveCode move = LegalMoveOf(*game, monitor->BestMove());
    // The timer is still on at this point, so EngineFailed knows that the wait cursor has to be
    // restored.
    if (vqchess::MoveIsNull(move)) return EngineFailed();
    lblGamerInfo->clear();
    // The search is closed before the move is animated, so a tick arriving in the meantime would
    // find no timer or monitor to act on.
    TimerEngineTime.SetEnabled(false);
    SearchingMonitor = nullptr;
    monitor->Idle();
    PlayReply(move);
    TimerTime.SetEnabled(true);
    lblYourMove->show();
    QApplication::restoreOverrideCursor();
    theChessList.Widget()->setEnabled(true);
    // Comes last, because it must stop the pupil's clock and hide the label that were switched on
    // just above.
    ShowGameEnd();
}

// Breaks off a search when the window closes and does nothing if none is running. Unlike
// EngineFailed, it leaves the pupil's clock off and shows no message.
void TPlayForm::StopEngine() {
    if (!TimerEngineTime.Enabled()) return;
    TimerEngineTime.SetEnabled(false);
    if (SearchingMonitor != nullptr) SearchingMonitor->Idle();
    SearchingMonitor = nullptr;
    theChessList.Widget()->setEnabled(true);
    TimerTime.SetEnabled(false);
    lblYourMove->hide();
    QApplication::restoreOverrideCursor();
}

void TPlayForm::TimerTimeTimer() {
    Tick(PupilClock);
    // The two smallest board sizes show the clock without the word before it.
    const bool withWord = theBoardGrid.BmpSize() >= 2;
    lblTime->setText(
        FromAnsi((withWord ? CommonTexts[Common::Time] + "  " : std::string()) + ClockOf(PupilClock)));
}

// Uses the engine only if it exists and does not create one. A level can consist of several time
// records, and all of them are sent.
void TPlayForm::PlaySetCBClick() {
    TPlayEngine* monitor = SharedPlayMonitor();
    if (monitor == nullptr) return;
    for (const TEngineTimeControl& record : PlayLevelRecords(PlaySetCB->currentIndex()))
        monitor->SetTimeControl(record);
}

// Visits the selected entry only to find the side to move there and whether the game has ended,
// then returns the game to its former entry.
void TPlayForm::theChessListSelectNewItem(std::int32_t address) {
    vqchess::VVQGamer* game = Game();
    if (game == nullptr) return;
    const int entry = game->CurrentIndex();
    const bool board = game->BoardPly() == game->CurrentPly();
    if (game->LastPly() == 0) game->GoToIndex(1, true);
    // The address is limited to 0 up to LastIndex - 1, and to 0 when the game is that short.
    game->GoToIndex(std::clamp<int>(address, 0, std::max(0, game->LastIndex() - 1)), true);
    QPixmap arrow;
    LoadMoveArrow(1, game->SideToMove() == vqchess::White, !theBoardGrid.Inverted(), arrow);
    ImageMove->setPixmap(arrow);
    if (PositionEnd(*game) != TGameEnd::None) ShowGameEnd();
    game->GoToIndex(entry, board);
}

// Brings the menu up to date before it opens: the same entry starts or stops the replay, and it is
// enabled only if moves follow the board's position.
void TPlayForm::ChessListPopMenuPopup() {
    miAnimate->setText(FromAnsi(CommonTexts[animating_ ? Common::StopAnimate : Common::Animate]));
    vqchess::VVQGamer* game = Game();
    miAnimate->setEnabled(game != nullptr && game->BoardPly() < game->LastPly());
    if (game != nullptr && game->LastPly() == 0) theChessList.Rebuild(kListDepth, 0);
}

void TPlayForm::miAnimateClick() {
    // animating_ is true only while StepForwardAnimated below is running, so a click seen here
    // comes from within that call. Clearing StepActive withdraws the step and leaves the ending to
    // the outer call.
    if (animating_) {
        animating_ = false;
        vqviews::StepActive = false;
        return;
    }
    vqchess::VVQGamer* game = Game();
    if (game == nullptr || theBoardGrid.Animating() || vqviews::StepActive) return;
    animating_ = true;
    theChessList.SelectAddress(game->CurrentIndex());
    const int pause = CourseCfg != nullptr ? CourseCfg->MoveDelay : 10;
    vqviews::StepForwardAnimated(&theChessList, &theBoardGrid, theBoardGrid.AnimationSpeed, pause);
    animating_ = false;
}

// True means the key is used up. Step keys pressed during an animation are swallowed, so that
// steps do not run inside one another; Escape is left to the caller.
bool TPlayForm::theChessListKeyDown(int key, vqplatform::TShiftState shift) {
    if (key == Qt::Key_Escape) return false;
    if (key != vqviews::StepBackKey() && key != vqviews::StepOnKey()) return false;
    if (theBoardGrid.Animating() || vqviews::StepActive) return true;
    // Held for the length of the step, so a key or menu click handled meanwhile is turned away by
    // the tests of StepActive.
    vqviews::StepActive = true;
    vqviews::StepListAndBoard(&theChessList, &theBoardGrid, key, shift, theBoardGrid.AnimationSpeed, 0);
    vqviews::StepActive = false;
    return true;
}

void TPlayForm::BoardMenuPopup() {
    const int size = CourseCfg != nullptr ? CourseCfg->BoardSize : 3;
    // The same limits as in the two handlers, which test them again: 3 is the smallest size
    // offered here and BoardSizeMax the largest.
    miBoardEnlarge->setEnabled(size < BoardSizeMax);
    miBoardShrink->setEnabled(size > 3);
}

void TPlayForm::miBoardEnlargeClick() {
    if (CourseCfg == nullptr || CourseCfg->BoardSize >= BoardSizeMax) return;
    // The size is kept in the configuration shared with the main window, so both boards are laid
    // out again.
    ++CourseCfg->BoardSize;
    LayoutBoard();
    if (owner_ != nullptr) owner_->LayoutBoard();
}

void TPlayForm::miBoardShrinkClick() {
    if (CourseCfg == nullptr || CourseCfg->BoardSize <= 3) return;
    --CourseCfg->BoardSize;
    LayoutBoard();
    if (owner_ != nullptr) owner_->LayoutBoard();
}

void TPlayForm::miBoardInvertClick() {
    theBoardGrid.SetInverted(!theBoardGrid.Inverted());
    // The arrow picture depends on the board's direction and has to be loaded again.
    ShowSideToMove();
}

// Lets the engine move for whichever side is to move. Moves after the cursor are cut off first,
// because the engine's move takes their place.
void TPlayForm::miBoardMakeMoveClick() {
    vqchess::VVQGamer* game = Game();
    if (game == nullptr || TimerEngineTime.Enabled()) return;
    if (PositionEnd(*game) != TGameEnd::None) return;
    if (game->LastPly() == 0 || game->CurrentPly() < game->LastPly()) {
        if (game->CurrentPly() < game->LastPly()) {
            game->GoToPly(game->CurrentPly() + 1, true);
            game->DeleteMovesFromCurrent();
            theChessList.Rebuild(kListDepth, game->CurrentIndex());
        }
        // With no move in the game the engine makes the first one; miSavePGNClick passes this on
        // to the saved game.
        if (game->LastPly() == 0) EngineBegan = true;
    }
    EngineTurn();
}

void TPlayForm::miOptionsClick() {
    if (owner_ == nullptr) return;
    owner_->btOptionsClick();
    // Several bits can be set at once, so each test below stands alone and brings only its own
    // part of the window up to date.
    const std::uint16_t changed = owner_->LastOptionsChange;
    // A board is turned here only when Black starts and the configuration asks for it; clearing
    // the option does not turn it back.
    if ((changed & 0x020) && !WhiteStarts && CourseCfg != nullptr && CourseCfg->InvertBlack) {
        theBoardGrid.SetInverted(true);
        ShowSideToMove();
    }
    if (changed & 0x022) theChessList.Rebuild(kListDepth, Game() != nullptr ? Game()->CurrentIndex() : 0);
    if (changed & 0x001) theChessList.Refresh();
    if (changed & 0x004) vqschool::ApplyBoardAnimation(theBoardGrid);
    if (changed & 0x040) LayoutBoard();
}

void TPlayForm::cbSelfAnalysisClick() {
    gbGameBlock->setVisible(!cbSelfAnalysis->isChecked());
}

void TPlayForm::cbSelfAnalysis_Click() {
    // Changing the box by code raises no clicked, so the handler is called directly.
    cbSelfAnalysis->setChecked(!cbSelfAnalysis->isChecked());
    cbSelfAnalysisClick();
}

void TPlayForm::miSavePGNClick() {
    vqchess::VVQGamer* game = Game();
    if (game == nullptr) return;
    vqplatform::TFileDialogRequest request;
    request.Filter = kPgnFilter;
    request.DefaultExt = "PGN";
    request.InitialDir = ProgramFolder;
    const std::string path = vqplatform::SaveFileDialog(this, request);
    // An empty path means that no file was chosen, and nothing is written.
    if (path.empty()) return;
    TPlayedGameInfo info;
    // The main window's user comes first; the course configuration's user is taken only when there
    // is none.
    if (owner_ != nullptr && owner_->UserCfg != nullptr)
        info.Pupil = owner_->UserCfg->CurrentUser;
    else if (CourseCfg != nullptr)
        info.Pupil = CourseCfg->CurrentConfig.CurrentUser;
    info.Remark = Title;
    info.WhiteStarts = WhiteStarts;
    info.EngineFirst = EngineBegan;
    info.Date = GameDate.toString("yyyy.MM.dd").toStdString();
    try {
        // A failure to build or write the game is reported and leaves the game in the window as it
        // was, so saving can be tried again.
        AppendPgnGame(path, PlayedGamePgn(*game, info));
    } catch (const std::exception& e) {
        ShowCourseMessage(this, e.what(), 1, 2);
    }
}

// The request is cleared before the move is made, because this runs on every activation and a
// second one must not make the engine move again.
void TPlayForm::FormActivate() {
    if (!EngineMovesFirst) return;
    EngineMovesFirst = false;
    miBoardMakeMoveClick();
}

void TPlayForm::changeEvent(QEvent* event) {
    TCourseForm::changeEvent(event);
    // The event comes when the window gains and when it loses activation; only the gain counts.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TPlayForm::showEvent(QShowEvent* event) {
    TCourseForm::showEvent(event);
    TakeSkin();
    // Offscreen and under some window managers the window never becomes
    // active: the first showing counts as an activation.
    FormActivate();
}

// Runs once, although both closeEvent and OpenPlayWindow call it. The search is stopped before the
// engine is freed, since SearchingMonitor points to that engine.
void TPlayForm::FormClose() {
    if (closed_) return;
    closed_ = true;
    StopEngine();
    Book.reset();
    FreePlayMonitor();
}

void TPlayForm::closeEvent(QCloseEvent* event) {
    TCourseForm::closeEvent(event);
    QApplication::restoreOverrideCursor();
    FormClose();
}

// Stores the window's place, level and self-analysis choice for the next FormCreate. It runs once,
// and without a configuration nothing is stored.
void TPlayForm::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    StopEngine();
    if (CourseCfg == nullptr) return;
    const Qt::WindowStates state = windowState();
    CourseCfg->TypicalPositionsState = state & Qt::WindowMaximized ? 2 : state & Qt::WindowMinimized ? 1 : 0;
    auto& t = CourseCfg->TypicalPositions;
    // Position and size are written for a normal window only, so a maximized or minimized one
    // leaves the last normal place in the configuration.
    if (CourseCfg->TypicalPositionsState == 0) {
        t[0] = y();
        t[1] = x();
        t[2] = height();
        t[3] = width();
    }
    t[5] = PlaySetCB->currentIndex();
    CourseCfg->GamerActivated = !cbSelfAnalysis->isChecked();
}

// Watches two controls: the list, for the step keys and Escape, and the self-analysis label, which
// acts as part of its check box. Other events go on to the base class.
bool TPlayForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == theChessList.Widget() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The list would take Escape for itself: it closes the window.
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        if (theChessListKeyDown(key->key(), vqplatform::ShiftStateOf(key->modifiers(), Qt::NoButton)))
            return true;
    }
    if (watched == cbSelfAnalysis_ && event->type() == QEvent::MouseButtonRelease) {
        cbSelfAnalysis_Click();
        return true;
    }
    return TCourseForm::eventFilter(watched, event);
}

QImage TPlayForm::Grab() {
    return grab().toImage();
}

namespace {

// The engine is created first, because the form's constructor sends it the level. If that fails
// the window opens all the same, and EngineTurn tries again when a move is needed. FormClose at
// the end releases the engine even if no close event came.
void OpenPlayWindow(TMainForm* owner, vqchess::TLine& line, const std::string& title, bool inverted) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CreatePlayMonitor();
    TPlayForm form(owner);
    QApplication::restoreOverrideCursor();
    form.Title = title;
    form.theBoardGrid.SetInverted(inverted);
    form.StartWithLine(line);
    form.FormClose();
}

}  // namespace

// The position is copied as a FEN into a line of its own, so the play does not touch the moves of
// the given game.
void PlayCurrentPosition(TMainForm* owner, const std::string& title, vqchess::VVQGamer* game, bool inverted) {
    if (game == nullptr) return;
    vqchess::TLine line;
    line.SetFEN(game->GetFenText());
    EngineMovesFirst = LastSetUpEngineFirst;
    OpenPlayWindow(owner, line, title, inverted);
}

void PlaySetUpPosition(TMainForm* owner, const std::string& fen, bool inverted, bool engineFirst) {
    vqchess::TLine line;
    // Both kings are checked before the FEN is parsed. The engine-first flags are set only after
    // this test, so a refused position leaves the earlier choice in place.
    if (!WholePosition(fen) || line.SetFEN(fen) == 0) {
        ShowCourseMessage(owner, CommonTexts[Common::ThePositionHasNotBeenSet], 1, 2);
        return;
    }
    LastSetUpEngineFirst = engineFirst;
    EngineMovesFirst = engineFirst;
    OpenPlayWindow(owner, line, std::string(), inverted);
}

}  // namespace vqschool
