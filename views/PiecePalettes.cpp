// Play and promotion palettes and the promotion dialog.
#include "views/PiecePalettes.h"

#include <QFrame>
#include <QKeyEvent>

#include "chess/TChessPosition.h"
#include "platform/AnsiText.h"

namespace vqviews {

namespace pc = vqchess::PieceCode;
using vqchess::TChessPosition;
using vqplatform::TMouseButton;
using vqplatform::TShiftState;

// Held as ANSI text and converted each time the dialog opens, so a change shows from the next
// dialog on.
std::string SelectPromotionCaption = "Select";

namespace {

// Two rows of seven, one after the other. The palette's position and the click lookup in MouseDown
// both use this table, so a change of order affects picture and choice together.
constexpr std::uint16_t kPlayCells[] = {
    pc::WhitePawn, pc::WhiteKnight, pc::WhiteBishop, pc::WhiteRook,   pc::WhiteQueen,
    pc::WhiteKing, pc::Empty,       pc::BlackPawn,   pc::BlackKnight, pc::BlackBishop,
    pc::BlackRook, pc::BlackQueen,  pc::BlackKing,   pc::Pointer,
};
constexpr std::uint16_t kWhitePromotion[] = {pc::WhiteKnight, pc::WhiteBishop, pc::WhiteRook, pc::WhiteQueen};
constexpr std::uint16_t kBlackPromotion[] = {pc::BlackKnight, pc::BlackBishop, pc::BlackRook, pc::BlackQueen};

// Stored as the target's palette piece when the pointer cell is picked, in place of the cell's own
// code.
constexpr std::uint16_t kPointerPiece = 0x8000;
constexpr int kArrowCursor = -2;

}  // namespace

const TChessPosition& PlayPalettePosition() {
    static const TChessPosition position = TChessPosition::CreateFromCells(kPlayCells, 2, 7);
    return position;
}

const TChessPosition& PromotionPalettePosition(bool white) {
    // Both sides are built on the first call, whichever is asked for, and the references returned
    // stay valid until the program ends.
    static const TChessPosition whites = TChessPosition::CreateFromCells(kWhitePromotion, 1, 4);
    static const TChessPosition blacks = TChessPosition::CreateFromCells(kBlackPromotion, 1, 4);
    return white ? whites : blacks;
}

TPlayPalette::TPlayPalette() : TBoardGrid(Bare{}) {
    SetPositionAndSize(PlayPalettePosition(), bms32);
    SetCursor(kArrowCursor);
}

void TPlayPalette::MouseDown(TMouseButton button, TShiftState, int x, int y) {
    if (button != TMouseButton::mbLeft) return;
    std::uint16_t piece = 0;
    // Only the cell coordinates are used; the piece code comes from the table instead.
    const vqchess::TPoint p = PieceAtMouse(x, y, piece);
    // Stays Empty for a click beside the cells and for column 6 of the first row, which is the
    // empty square itself; that is why the first range ends at 5.
    std::uint16_t code = pc::Empty;
    if (p.Y == 0 && p.X >= 0 && p.X <= 5)
        code = kPlayCells[p.X];
    else if (p.Y == 1 && p.X >= 0 && p.X <= 6)
        code = kPlayCells[7 + p.X];
    const bool pointer = code == pc::Pointer;
    // The cursor depends on the square size, so it is worked out separately for the target board
    // and for this palette.
    const auto cursorFor = [&](int pixels) {
        return pointer ? kArrowCursor : vqchess::PieceCodeToCursors(code, pixels, false).Main;
    };
    // Without a target a click changes only the palette's own cursor.
    if (Target != nullptr) {
        Target->SetCursor(cursorFor(Target->PixSize()));
        Target->PalettePiece = pointer ? kPointerPiece : code;
    }
    SetCursor(cursorFor(PixSize()));
}

TPromotionPalette::TPromotionPalette() : TBoardGrid(Bare{}) {
    // Black has to be shown first because side_ starts at 0: SetWhite(false) on a new palette
    // returns early and relies on this position.
    SetPositionAndSize(PromotionPalettePosition(false), bms32);
}

void TPromotionPalette::SetWhite(bool white) {
    const std::uint8_t side = white ? 1 : 0;
    if (side == side_) return;
    side_ = side;
    SetPosition(PromotionPalettePosition(white));
}

TdlgSelectPromotion::TdlgSelectPromotion(QWidget* parent) : TModalDialog(parent) {
    setObjectName("dlgSelectPromotion");
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    QWidget* palette = PromotionPalette1.Widget();
    palette->setParent(Panel1);
    palette->setObjectName("PromotionPalette1");
    constexpr int kInset = 4;
    // The palette keeps its size and gets a 4 pixel border inside the panel, which is therefore 8
    // pixels wider and higher; the dialog is then fixed to the panel's size.
    PromotionPalette1.SetBounds(kInset, kInset, PromotionPalette1.Width(), PromotionPalette1.Height());
    Panel1->setGeometry(0, 0, PromotionPalette1.Width() + 2 * kInset,
                        PromotionPalette1.Height() + 2 * kInset);
    setFixedSize(Panel1->size());
    // The choice is made when the mouse button is released, and for whichever button it was, since
    // the button argument is ignored.
    PromotionPalette1.OnCellMouseUp = [this](TBoardGrid&, TMouseButton, TShiftState, vqchess::TPoint&,
                                             std::uint16_t piece) { PromotionPalette1CellMouseUp(piece); };
}

void TdlgSelectPromotion::PromotionPalette1CellMouseUp(std::uint16_t piece) {
    // Stored before done, because SelectPromotionPiece reads it once ShowModal has returned.
    Chosen = piece;
    done(1);
}

void TdlgSelectPromotion::keyPressEvent(QKeyEvent* event) {
    // Other keys keep the handling of the base dialog.
    if (event->key() == Qt::Key_Escape)
        reject();
    else
        TModalDialog::keyPressEvent(event);
}

std::uint16_t SelectPromotionPiece(QWidget* owner, int left, int top, bool white) {
    TdlgSelectPromotion dialog(owner);
    dialog.setWindowTitle(vqplatform::FromAnsi(SelectPromotionCaption));
    dialog.move(left, top);
    // The palette is set up before ShowModal, so the dialog opens with the right side's pieces.
    dialog.PromotionPalette1.SetInverted(false);
    dialog.PromotionPalette1.SetWhite(white);
    // Only the 1 passed to done by a click counts as a choice; any other result gives 0. A click
    // beside the cells also ends with 1, so the code returned need not be a piece.
    return dialog.ShowModal() == 1 ? dialog.Chosen : 0;
}

int PromotionIndexOfCode(std::uint16_t code) {
    switch (code) {
        case pc::WhiteKnight:
        case pc::BlackKnight:
            return 1;
        case pc::WhiteBishop:
        case pc::BlackBishop:
            return 2;
        case pc::WhiteRook:
        case pc::BlackRook:
            return 3;
        case pc::WhiteQueen:
        case pc::BlackQueen:
            return 4;
        // Takes both the 0 of a cancelled dialog and the 0xFFFF of a click beside the cells, so
        // callers see a single value for no choice.
        default:
            return 0;
    }
}

int AskPromotionChoice(int white) {
    // The dialog has no owner window here, and any nonzero value of white asks for the white
    // pieces.
    return PromotionIndexOfCode(SelectPromotionPiece(nullptr, 0, 0, white != 0));
}

}  // namespace vqviews
