// The criterion replayer's hooks and state stack.
#include "db/records/chess/TCritGamer.h"

#include "db/records/chess/SquareCodes.h"
#include "db/records/chess/TCodeBoard.h"
#include "db/records/chess/TPosMatch.h"

namespace vqdb {
namespace {

// Replays coded moves on a bound image while a matcher follows the same board, so that each
// position can be tested against the wanted one. ApplyMove runs the move; the piece hooks pass its
// board changes to the matcher and track castling rights and the en passant square in the current
// state. States, matcher and image each keep their own stack, and PushState and PopState move all
// three together.
constexpr std::uint8_t kA1 = 0x00, kE1 = 0x04, kH1 = 0x07, kA8 = 0x70, kE8 = 0x74, kH8 = 0x77;

// The castling right that a rook on the square stands for, 0 for others.
std::uint8_t CornerRight(int square) {
    switch (square & 0x77) {
        case kA1:
            return TCritGamer::kWhiteLong;
        case kH1:
            return TCritGamer::kWhiteShort;
        case kA8:
            return TCritGamer::kBlackLong;
        case kH8:
            return TCritGamer::kBlackShort;
        default:
            return 0;
    }
}

}  // namespace

TCritGamer::TCritGamer() {
    // The replayer works on the bound image's list from Setup on.
    InitStates();
}

TCritGamer::~TCritGamer() {
    FreeStates();
    // list_ may still point into the bound image, which this object does not own, so it is set
    // back to the own list.
    list_ = ownList_.get();
}

// Call this before the first PushState: a level pushed without matcher and image would later pop
// one from each that was never saved. Just the addresses are kept, so both objects must outlive
// their use here.
void TCritGamer::Setup(TPosMatch& match, TCodeBoard& image, std::uint8_t wantedCastling,
                       std::uint8_t wantedEnPassant) {
    match_ = &match;
    image_ = &image;
    wantedCastling_ = wantedCastling;
    wantedEnPassant_ = wantedEnPassant;
    Bind();
}

void TCritGamer::InitStates() {
    states_.assign(1, TState{});
    current_ = 0;
}

void TCritGamer::FreeStates() {
    states_.clear();
    states_.shrink_to_fit();
    current_ = 0;
}

void TCritGamer::Bind() {
    if (!image_) return;
    list_ = &image_->list;
    side_ = static_cast<std::uint8_t>(image_->side & 1);
}

std::int32_t TCritGamer::MatchCode(int type) const {
    return side_ ? BlackCode(type) : WhiteCode(type);
}

int TCritGamer::ApplyMove(const std::uint8_t* code, std::size_t available) {
    if (states_.empty()) InitStates();
    Bind();
    const int used = ExecuteMove(code, available);
    if (used <= 0 || !match_) return used;
    if (code[0] == kCodePosition) {
        std::int8_t board[128];
        PieceListToBoard(*list_, board);
        match_->SetBoard(board, side_);
        image_->side = side_;
        return used;
    }
    // Matcher and image must change sides together; Bind takes side_ from the image again before
    // the next move. A set-up position returned above, since it sets the side instead of flipping
    // it.
    match_->FlipSide();
    image_->side ^= 1;
    return used;
}

void TCritGamer::PushState() {
    if (states_.empty()) InitStates();
    // Popped slots stay in the vector and are overwritten by the next push, so it grows only with
    // the deepest nesting.
    if (current_ + 1 == states_.size()) states_.push_back(TState{});
    states_[current_ + 1] = states_[current_];
    ++current_;
    if (match_) match_->PushState();
    if (image_) image_->EnterVariation();
}

void TCritGamer::PopState() {
    // The base level is never popped, so a surplus call leaves matcher and image untouched as
    // well.
    if (current_ == 0) return;
    --current_;
    if (match_) match_->PopState();
    if (image_) image_->LeaveVariation();
}

int TCritGamer::StateMatches() {
    if (states_.empty()) InitStates();
    const TState& s = Current();
    // The hooks below only clear castling bits, so moves do not bring a lost right back through
    // them. With wanted 1 and held 3 the right is there but the sets differ, which rules out
    // result 1 and still allows 2.
    const bool rightsHeld = (s.castling & wantedCastling_) == wantedCastling_;
    if (match_->Matches()) {
        if (s.castling == wantedCastling_ && s.enPassant == wantedEnPassant_) return 1;
        if (rightsHeld && wantedEnPassant_ <= s.enPassant) return 2;
        return 3;
    }
    if (match_->MaterialMatches() == 0 && rightsHeld) return 2;
    return 3;
}

TCodeBoard& TCritGamer::GetPosition() {
    Bind();
    return *image_;
}

int TCritGamer::GetSideToMove() {
    Bind();
    return image_->side;
}

void TCritGamer::PieceMoved(int entry, int offset) {
    const int from = list_->Square(entry) & 0x77;
    const int type = list_->Type(entry);
    const int to = ApplyDelta(from, offset);
    if (match_) match_->MovePiece(MatchCode(type), from, to);
    TState& s = Current();
    if (type == kRook) s.castling &= static_cast<std::uint8_t>(~CornerRight(from));
    if (type == kKing) {
        if (from == kE1 && !side_) s.castling &= static_cast<std::uint8_t>(~(kWhiteShort | kWhiteLong));
        if (from == kE8 && side_) s.castling &= static_cast<std::uint8_t>(~(kBlackShort | kBlackLong));
    }
    if (type != kPawn || !match_) return;
    const std::int32_t enemyPawn = side_ ? kCodeWhitePawn : kCodeBlackPawn;
    // Offsets wrap at 0x80, so 0x60 is Black's step of -0x20.
    const bool doubleStep = side_ ? offset == 0x60 : offset == 0x20;
    if (!doubleStep) return;
    // The file test keeps the mask from wrapping round the edge: one step right of h4, 0x37, would
    // be masked to 0x30, which is a4.
    const bool right = (to & 7) != 7 && match_->CodeAt((to + 1) & 0x77) == enemyPawn;
    const bool left = (to & 7) != 0 && match_->CodeAt((to - 1) & 0x77) == enemyPawn;
    // The square jumped over, stored only when an enemy pawn stands beside the target: e2-e4 then
    // gives 0x24.
    if (right || left) s.enPassant = static_cast<std::uint8_t>(side_ ? from - 16 : from + 16);
}

void TCritGamer::PieceRemoved(int square) {
    // A capture on a corner takes the right of the rook that stood there;
    // only the matching state's removal is left to the move itself.
    Current().castling &= static_cast<std::uint8_t>(~CornerRight(square));
    if (!destination_ && match_) match_->RemovePiece(square);
}

void TCritGamer::PiecePlaced(int square, int type) {
    // side_ picks the colour, so the piece placed is one of the side moving.
    if (match_) match_->PutPiece(square, MatchCode(type));
}

void TCritGamer::ClearEnPassant() {
    // 0 can stand for no square, because a1 is never jumped over. Within a move this has to come
    // before PieceMoved, or it would erase the square just stored.
    if (!states_.empty()) Current().enPassant = 0;
}

}  // namespace vqdb
