// The position set-up dialog.
#include "school/TGetPosForm.h"

#include "chess/TChessPosition.h"
#include "platform/AnsiText.h"
#include "platform/FormParts.h"
#include "school/CourseMoveArrow.h"
#include "school/CourseSkin.h"
#include "school/SetUpBoard.h"
#include "school/core/LangText.h"
#include "school/core/SetUpRules.h"
#include "school/core/TCourseData.h"

namespace vqschool {

using vqchess::TPoint;
namespace pc = vqchess::PieceCode;

namespace {

// Lets the user build a position with the mouse and returns it as a FEN. A left press either
// places the piece picked in the palette or lifts one off the board, and the release sets the
// lifted piece down. After each change of a cell or of the side, CellsChanged judges the very FEN
// that OK would give and switches OK on or off. OKClick or CancelClick leaves the result in Fen
// and BlackFromStart, which SetUpPosition reads once the modal loop ends.
constexpr std::uint16_t kNone = 0x8000;
constexpr int kDefaultCursor = 0;

using vqplatform::MakeLabel;

}  // namespace

TGetPosForm::TGetPosForm(QWidget* owner) : TCourseForm(owner) {
    using vqplatform::FromAnsi;
    setObjectName("GetPosForm");
    HelpContext = 1035;
    setFixedSize(537, 379);
    Panel1 = AddPanel("Panel1", this, QRect(0, 0, 537, 379));
    QWidget* p = Panel1->Widget();
    PlaceSetUpBoard(p, pnlBoard, BoardGrid1, PlayPalette1);

    playforlbl = MakeLabel(p, "playforlbl", QRect(300, 96, 120, 16));
    ColorCBX = new QComboBox(p);
    ColorCBX->setObjectName("ColorCBX");
    ColorCBX->setGeometry(300, 116, 110, 22);
    // Two places whose order counts: index 0 is White and 1 is Black throughout the form. The
    // texts follow below.
    ColorCBX->addItems({"", ""});
    ImageMove = MakeLabel(p, "ImageMove", QRect(420, 110, 32, 32));
    ThemeLbl = MakeLabel(p, "ThemeLbl", QRect(300, 156, 160, 16));
    RBT0 = new QRadioButton(p);
    RBT0->setObjectName("RBT0");
    RBT0->setGeometry(300, 178, 18, 18);
    LT0 = MakeLabel(p, "LT0", QRect(320, 178, 120, 18));
    RBT1 = new QRadioButton(p);
    RBT1->setObjectName("RBT1");
    RBT1->setGeometry(300, 200, 18, 18);
    RBT1->setChecked(true);
    LT1 = MakeLabel(p, "LT1", QRect(320, 200, 120, 18));
    lblRefusal = MakeLabel(p, "lblRefusal", QRect(300, 222, 230, 36));
    lblRefusal->setWordWrap(true);
    lblRefusal->setStyleSheet("color: #b00000");

    setWindowTitle(FromAnsi(CommonTexts[Common::SetUpPosition]));
    btClear = AddButton("btClear", p, QRect(300, 260, 150, 25), CommonTexts[Common::ClearTheBoard], 0,
                        [this] { ClearBoard(); });
    btOK = AddButton("btOK", p, QRect(132, 340, 85, 25), CommonTexts[Common::OK], 1, [this] { OKClick(); });
    btOK->SetKind(vqviews::bkOK);
    btOK->Caption = CommonTexts[Common::OK];
    btCancel = AddButton("btCancel", p, QRect(226, 340, 85, 25), CommonTexts[Common::Cancel], 2,
                         [this] { CancelClick(); });
    btCancel->Widget()->setToolTip(FromAnsi(SmallDialogsTexts[SmallDialogs::TheStartingPositionWillBeSet]));
    btHelp = AddButton("btHelp", p, QRect(320, 340, 85, 25), CommonTexts[Common::Help]);
    btHelp->SetKind(vqviews::bkHelp);
    btHelp->Caption = CommonTexts[Common::Help];
    SetDefaultSkinButton(btOK);
    SetCancelSkinButton(btCancel);
    playforlbl->setText(FromAnsi(SmallDialogsTexts[SmallDialogs::YouPlayAs]));
    ThemeLbl->setText(FromAnsi(SmallDialogsTexts[SmallDialogs::The1stMoveIs]));
    LT0->setText(FromAnsi(SmallDialogsTexts[SmallDialogs::Computers]));
    LT1->setText(FromAnsi(SmallDialogsTexts[SmallDialogs::Yours]));
    ColorCBX->setItemText(0, FromAnsi(SmallDialogsTexts[SmallDialogs::White]));
    ColorCBX->setItemText(1, FromAnsi(SmallDialogsTexts[SmallDialogs::Black]));
    // Connected only after the entries exist: filling an empty combo box changes its index, and
    // SideChanged would then use the refusal label and the OK button before they are made.
    QObject::connect(ColorCBX, &QComboBox::currentIndexChanged, this, [this] { SideChanged(); });

    BoardGrid1.OnCellMouseDown = [this](vqviews::TBoardGrid&, vqplatform::TMouseButton button,
                                        vqplatform::TShiftState, TPoint& pt,
                                        std::uint16_t piece) { CellMouseDown(button, pt, piece); };
    BoardGrid1.OnCellMouseUp = [this](vqviews::TBoardGrid&, vqplatform::TMouseButton, vqplatform::TShiftState,
                                      TPoint& pt, std::uint16_t) { CellMouseUp(pt); };
    // Comes last, because CellsChanged at its end needs the combo box, the label and the OK
    // button.
    ClearBoard();
}

TGetPosForm::~TGetPosForm() {
    // BoardGrid1 is declared after pnlBoard and so is destroyed before it; the panel lets go of
    // the board first.
    pnlBoard.SetBoard(nullptr);
}

// Only the placement is taken from the FEN; the side to move stays with the combo box.
void TGetPosForm::ShowFen(const std::string& fen) {
    vqchess::TChessPosition position = vqchess::EmptyPosition();
    vqchess::ReadPlacementFEN(fen, position);
    BoardGrid1.SetPosition(position);
    CellsChanged();
}

void TGetPosForm::ClearBoard() {
    BoardGrid1.SetPosition(vqchess::EmptyPosition());
    BoardGrid1.PalettePiece = kNone;
    // Dropping the piece in hand also ends a drag under way: a later release finds dragging_ false
    // and does nothing.
    held_ = kNone;
    dragging_ = false;
    BoardGrid1.SetCursor(kDefaultCursor);
    PlayPalette1.SetCursor(kDefaultCursor);
    CellsChanged();
}

void TGetPosForm::CellsChanged() {
    // OK only for a position that can be played; the reason shows beside.
    bool blackFromStart = false;
    const std::string refusal = SetUpRefusal(ResultFen(blackFromStart));
    lblRefusal->setText(vqplatform::FromAnsi(refusal));
    btOK->Enabled = refusal.empty();
    btOK->Invalidate();
}

void TGetPosForm::SideChanged() {
    const bool white = ColorCBX->currentIndex() == 0;
    QPixmap arrow;
    LoadMoveArrow(1, white, true, arrow);
    ImageMove->setPixmap(arrow);
    // The side to move follows the side chosen: a check may now face it.
    CellsChanged();
}

// The White FEN is compared as a whole with kStartingFen, castling and en-passant fields included.
// Black on the starting placement gives that "w" FEN and sets the flag; with one pawn moved, Black
// gives a "b" FEN and the flag is false.
std::string TGetPosForm::ResultFen(bool& blackFromStart) const {
    const bool black = ColorCBX->currentIndex() == 1;
    const std::string white = vqchess::WritePlacementFEN(BoardGrid1.Position(), 'w');
    blackFromStart = black && white == kStartingFen;
    return (!black || blackFromStart) ? white : vqchess::WritePlacementFEN(BoardGrid1.Position(), 'b');
}

void TGetPosForm::OKClick() {
    Fen = ResultFen(BlackFromStart);
}

// Whatever stands on the board is dropped for the starting position, but the colour chosen still
// counts through the flag.
void TGetPosForm::CancelClick() {
    Fen = kStartingFen;
    BlackFromStart = ColorCBX->currentIndex() == 1;
}

void TGetPosForm::CellMouseDown(vqplatform::TMouseButton button, TPoint p, std::uint16_t piece) {
    if (button != vqplatform::TMouseButton::mbLeft || piece == vqviews::TBoardGrid::kNoPiece) return;
    if (BoardGrid1.PalettePiece != kNone) {
        // The palette piece stays in hand, so more presses set more copies of it.
        BoardGrid1.SetPiece(p.X, p.Y, BoardGrid1.PalettePiece);
        CellsChanged();
        return;
    }
    if (piece == pc::Empty) return;
    held_ = piece;
    BoardGrid1.SetCursor(vqchess::PieceCodeToCursors(piece, 32, false).Main);
    // The cell is emptied at once and the position judged without the piece: while a king is in
    // hand, OK is off.
    BoardGrid1.SetPiece(p.X, p.Y, pc::Empty);
    dragStart_ = p;
    dragging_ = true;
    CellsChanged();
}

void TGetPosForm::CellMouseUp(TPoint p) {
    if (!dragging_) return;
    // A piece let go outside cells 0 to 7 is not put back, which is how a drag removes it. On an
    // occupied cell it replaces what stood there.
    if (p.X >= 0 && p.Y >= 0 && p.X < 8 && p.Y < 8) BoardGrid1.SetPiece(p.X, p.Y, held_);
    held_ = kNone;
    dragging_ = false;
    BoardGrid1.SetCursor(kDefaultCursor);
    CellsChanged();
}

TSetUpResult SetUpPosition(QWidget* owner, vqviews::TBoardBackground background) {
    TGetPosForm form(owner);
    form.BoardGrid1.SetBGType(background);
    form.PlayPalette1.SetBGType(background);
    // What the caller gets when the dialog closes by neither button: the starting position and a
    // false flag.
    form.Fen = kStartingFen;
    form.ShowFen(kStartingFen);
    form.ColorCBX->setCurrentIndex(0);
    // Called by hand, since setting index 0 when it is already 0 sends no signal and the arrow
    // would stay empty.
    form.SideChanged();
    form.ShowCourseModal();
    return {form.Fen, form.BlackFromStart};
}

}  // namespace vqschool
