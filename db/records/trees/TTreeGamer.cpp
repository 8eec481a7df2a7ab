// The tree replayer's hooks, snapshot chain and modes.
#include "db/records/trees/TTreeGamer.h"

#include "db/core/MoveCode.h"

namespace vqdb {
namespace {

// The index is rank * 16 + file, with White's pieces on rank 0. Index 0x04 thus holds 6, the white
// king, and 0x74 holds -6, the black one.
constexpr std::array<std::int8_t, 128> kInitialBoard = [] {
    std::array<std::int8_t, 128> b{};
    constexpr std::int8_t back[8] = {4, 2, 3, 5, 6, 3, 2, 4};
    for (int f = 0; f < 8; ++f) {
        b[static_cast<std::size_t>(f)] = back[f];
        b[static_cast<std::size_t>(0x10 + f)] = 1;
        b[static_cast<std::size_t>(0x60 + f)] = -1;
        b[static_cast<std::size_t>(0x70 + f)] = static_cast<std::int8_t>(-back[f]);
    }
    return b;
}();

}  // namespace

// The piece list lives in the snapshots, so the base's own list is dropped and Bind points list_
// into the current snapshot.
TTreeGamer::TTreeGamer() {
    ownList_.reset();
    list_ = nullptr;
    TTreeGamer::SetStartPosition();
}

TTreeGamer::~TTreeGamer() = default;

// current_, list_ and the board of the key must belong to the same snapshot, so this has to follow
// each change of depth_.
void TTreeGamer::Bind() {
    current_ = chain_[depth_].get();
    list_ = &current_->list;
    current_->key.Bind(current_->board.data());
}

void TTreeGamer::ClearSquare(int square) {
    current_->board[static_cast<std::size_t>(square & 0x7F)] = 0;
}

void TTreeGamer::PutPiece(int entry) {
    const std::uint8_t square = list_->Square(entry);
    if (square >= 128) return;
    const auto type = static_cast<std::int8_t>(list_->Type(entry));
    current_->board[square] = side_ ? static_cast<std::int8_t>(-type) : type;
}

// The origin is read from the piece list, so the list must still hold the old square when this
// runs. The target is worked out from the offset.
void TTreeGamer::PieceMoved(int entry, int offset) {
    TGamerSnapshot& s = *current_;
    const int from = list_->Square(entry) & 0x77, type = list_->Type(entry);
    const int to = ApplyDelta(from, offset);
    if (type == kRook) {
        const int corner = side_ ? 0x70 : 0x00, shift = side_ ? 2 : 0;
        // For White the a-side corner 0x00 clears bit 1; for Black the h-side corner 0x77 clears
        // bit 2. A right already gone stays gone.
        if (from == corner) s.castling &= static_cast<std::uint8_t>(~(2 << shift));
        if (from == corner + 7) s.castling &= static_cast<std::uint8_t>(~(1 << shift));
    } else if (type == kKing && from == (side_ ? 0x74 : 0x04)) {
        // The mask keeps the other side's rights: 12 holds Black's two bits, 3 White's.
        s.castling &= static_cast<std::uint8_t>(side_ ? 3 : 12);
    } else if (type == kPawn && offset == (side_ ? 0x60 : 0x20)) {
        const int enemy = side_ ? 1 : -1, file = to & 7;
        // The square is set only when an enemy pawn stands beside the target. After a move from
        // 0x14 to 0x34 with a black pawn on 0x35 it is (0x14 + 0x34) / 2 = 0x24. The file tests
        // keep the neighbour on the same rank.
        if ((file < 7 && s.board[static_cast<std::size_t>(to + 1)] == enemy) ||
            (file > 0 && s.board[static_cast<std::size_t>(to - 1)] == enemy))
            s.enPassant = static_cast<std::uint8_t>((from + to) / 2);
    }
    if (keyOn_) s.key.PieceMoved(static_cast<std::uint8_t>(from), type, offset, side_);
    if (hashOn_) {
        // A promoting pawn leaves the hash without a target square; the new piece enters through
        // PiecePlaced. Hash piece numbers are 1..6 for White and 7..12 for Black.
        const bool promotes = type == kPawn && (from >> 4) == (side_ ? 1 : 6);
        hash_->MovePiece(from, promotes ? TZobristHash::kNowhere : to, side_ * 6 + type);
    }
}

// The type and colour come from the board, so this must run before the square is cleared. An empty
// square changes nothing.
void TTreeGamer::PieceRemoved(int square) {
    TGamerSnapshot& s = *current_;
    square &= 0x77;
    const int b = s.board[static_cast<std::size_t>(square)];
    if (b == 0) return;
#ifndef VQ_DB_LEGACY
    // The older build keeps the right of a rook taken on its corner.
    if (b == kRook) {
        if (square == 0x00) s.castling &= ~2;
        if (square == 0x07) s.castling &= ~1;
    } else if (b == -kRook) {
        if (square == 0x70) s.castling &= ~8;
        if (square == 0x77) s.castling &= ~4;
    }
#endif
    const int type = b < 0 ? -b : b;
    if (keyOn_) s.key.PieceRemoved(type, square, b < 0);
    if (hashOn_) hash_->MovePiece(square, TZobristHash::kNowhere, type + (b < 0 ? 6 : 0));
}

void TTreeGamer::PiecePlaced(int square, int type) {
    if (keyOn_) current_->key.PiecePlaced(type, square, side_);
    if (hashOn_) hash_->MovePiece(TZobristHash::kNowhere, square, side_ * 6 + type);
}

void TTreeGamer::ClearEnPassant() {
    current_->enPassant = 0;
    if (keyOn_ && !current_->key.Data().overflow) current_->key.ClearEnPassant();
}

void TTreeGamer::SideSwitched() {
    if (keyOn_) current_->key.ToggleSide();
    if (hashOn_) hash_->SetSide(side_);
}

void TTreeGamer::SetStartPosition() {
    // Snapshots stay allocated when the depth returns to 0, and later pushes use them again.
    if (chain_.empty()) chain_.push_back(std::make_unique<TGamerSnapshot>());
    depth_ = 0;
    TGamerSnapshot& root = *chain_[0];
    root.board = kInitialBoard;
    root.list = InitialPieceList();
    root.flags = 0;
    root.castling = 15;
    root.enPassant = 0;
    side_ = 0;
    Bind();
    // This fresh start also ends the overflow state that a set-up position put the key in.
    if (keyOn_) {
        root.key.Init(root.board.data());
        root.key.MarkAllChanged();
    }
    if (hashOn_ && hash_) hash_->ResetToStart();
}

void TTreeGamer::PositionSet(const std::uint8_t* element) {
    // The element replaced the list: the board, rights and en-passant
    // square come from it, the hash from the board, and the key gives way
    // to packing the whole board until the next start position.
    TGamerSnapshot& s = *current_;
    PieceListToBoard(*list_, s.board.data());
    s.castling = element[1 + kPieceListBytes + 2] & 15;
    const std::uint8_t ep = element[1 + kPieceListBytes + 3];
    s.enPassant = IsBoardSquare(ep) ? ep : 0;
    s.key.SetOverflow();
    if (hashOn_) hash_->SetBoard(s.board.data(), side_, s.castling, s.enPassant);
}

void TTreeGamer::SetMode(int bits) {
    keyOn_ = (bits & kModeKey) != 0;
    hashOn_ = (bits & kModeHash) != 0;
    if (hashOn_) {
        if (!hash_) {
            hash_ = std::make_unique<TZobristHash>();
            if (seed_)
                hash_->Init(*seed_);
            else
                hash_->Init();
        }
        hash_->ResetToStart();
    }
    if (keyOn_ && current_) {
        current_->key.Init(current_->board.data());
        current_->key.MarkAllChanged();
    }
}

void TTreeGamer::PushPosition() {
    if (depth_ + 1 == chain_.size()) chain_.push_back(std::make_unique<TGamerSnapshot>());
    // The side to move is no part of the position fields, so it is left in the parent's flags,
    // where PopPosition reads it back.
    current_->flags = side_ & 1;
    *chain_[depth_ + 1] = *current_;
    ++depth_;
    Bind();
    if (hashOn_) hash_->Push();
}

void TTreeGamer::PopPosition() {
    // Leaving before the hash is popped keeps the hash stack level with the snapshot chain.
    if (depth_ == 0) return;
    --depth_;
    Bind();
    side_ = current_->flags & 1;
    if (keyOn_) current_->key.MarkAllChanged();
    if (hashOn_) hash_->Pop();
}

// The move hooks do not pass the castling rights and the en-passant square to the hash. They are
// handed over here, so a key should be fetched through this method and not from Hash() directly.
std::uint32_t TTreeGamer::GetZobristKey() {
    if (!hashOn_ || !hash_) return 0xFFFFFFFFu;
    hash_->SetEnPassant(current_->enPassant);
    hash_->SetCastling(current_->castling);
    return hash_->GetKey();
}

}  // namespace vqdb
