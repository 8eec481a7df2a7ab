// Building a game from elements.
#include "gamemodule/GameBuilder.h"

#include <cstdlib>

namespace vqgm {

using namespace vqchess;

// Leaves the game itself alone. With building_ false, the next Begin starts afresh and empties the
// game.
void GameBuilder::Reset() {
    building_ = false;
    stack_.clear();
    moves_.clear();
    offsets_.clear();
    annotations_.Allocate(100);
    endNotes_.clear();
}

// Append and Finish both call this, so only the first call of a build clears the game. The opening
// marker becomes entry 0.
void GameBuilder::Begin(TAnt& game) {
    if (building_) return;
    Reset();
    building_ = true;
    game.Clear();
    board_.AssignPositionFrom(game);
    moves_.push_back(ObjPos::kVariationStart);
    offsets_.push_back(0);
}

// Both arrays grow together, so that an entry's index also finds its offset; 0 means no annotation
// yet.
void GameBuilder::AppendEntry(std::uint32_t word) {
    moves_.push_back(word);
    offsets_.push_back(0);
}

// The board, not the element, says which piece moves; the element's piece counts only for null
// moves and promotions. All checks precede MakeMove, so a refused move leaves board and arrays as
// they were.
bool GameBuilder::AppendMove(const VQGM_Element& e) {
    if (e.from == 0xFF || e.piece == 0) {
        board_.MakeMove(NullMove);
        AppendEntry(NullMove.Word);
        return true;
    }
    const int from = e.from, to = e.to;
    if (!IsSquare(from) || !IsSquare(to)) return false;
    const int value = board_.PieceAt(from);
    if (!IsPieceValue(value) || KindColour(value) != ColourBit(board_.SideToMove())) return false;
    int type = KindType(value);
    // A pawn from 0x64 to 0x74 lands on row 0x70 and must name a knight up to a queen.
    if (type == ptPawn && (SquareRow(to) == 0x70 || SquareRow(to) == 0x00)) {
        if (e.piece < ptKnight || e.piece > ptQueen) return false;
        type = e.piece;
    }
    if (!board_.IsLegalMove(from, to)) return false;
    const TMoveCode move = board_.BuildMove(type, from, to);
    board_.MakeMove(move);
    AppendEntry(move.Word);
    return true;
}

bool GameBuilder::AppendPosition(TAnt& game, const VQGM_Element& e) {
    // A size of 1 means that only the opening marker stands, so a position is refused once a move
    // or variation has been appended.
    if (moves_.size() != 1 || !e.board) return false;
    std::vector<std::uint8_t> pairs;
    for (int square = 0; square < 128; ++square) {
        const int v = e.board[square];
        if (v == 0) continue;
        // A piece on an index off the 8x8 board refuses the whole position.
        if (!IsSquare(square) || std::abs(v) > ptKing) return false;
        pairs.push_back(static_cast<std::uint8_t>(std::abs(v) | (v < 0 ? BlackBit : 0)));
        pairs.push_back(static_cast<std::uint8_t>(square));
    }
    const TStartBlock before = game.StartBlock();
    if (!game.SetupFromPieceList(pairs.data(), static_cast<int>(pairs.size()), e.castling & 15, e.ep,
                                 e.side)) {
        game.StartBlock() = before;  // a refused position changes nothing
        game.RestoreStart();
        return false;
    }
    // Later moves are checked against this board, so it must follow the new start.
    board_.AssignPositionFrom(game);
    return true;
}

bool GameBuilder::Append(TAnt& game, const VQGM_Element& e) {
    Begin(game);
    switch (e.kind) {
        case VQGM_MOVE:
            return AppendMove(e);
        case VQGM_VARIATION_START:
            if (stack_.size() >= kMaxVariationDepth) return false;
            // A variation comes before the move it replaces, so the board is saved as it stands.
            // For 1. e4 (1. d4) the order is start, d4, end, e4, and the end brings back the board
            // e4 needs.
            stack_.push_back(board_.BoardBlock());
            AppendEntry(ObjPos::kVariationStart);
            return true;
        case VQGM_VARIATION_END:
            if (stack_.empty()) return false;
            board_.BoardBlock() = stack_.back();
            stack_.pop_back();
            AppendEntry(ObjPos::kVariationEnd);
            return true;
        case VQGM_ANNOTATION: {
            if (e.length == 0 || !e.data) return false;
            // The closing entry does not exist before Finish, so these notes wait in endNotes_.
            if (e.piece == 1) {
                endNotes_.emplace_back(e.data[0],
                                       std::string(reinterpret_cast<const char*>(e.data) + 1, e.length - 1));
                return true;
            }
            // Other notes belong to the entry appended last, or to the opening marker when there
            // is none.
            const auto entry = static_cast<std::uint32_t>(moves_.size() - 1);
            return annotations_.AppendTextData(offsets_, entry, e.data[0], e.length - 1, e.data + 1);
        }
        case VQGM_POSITION:
            return AppendPosition(game, e);
        default:
            return false;
    }
}

bool GameBuilder::Finish(TAnt& game) {
    Begin(game);
    for (; !stack_.empty(); stack_.pop_back()) AppendEntry(ObjPos::kVariationEnd);
    // This marker closes the main line: with two variations still open, three end markers are
    // written in all.
    AppendEntry(ObjPos::kVariationEnd);
    const auto last = static_cast<std::uint32_t>(moves_.size() - 1);
    for (const auto& [kind, text] : endNotes_) annotations_.AppendText(offsets_, last, kind, text);
    const TStartBlock start = game.StartBlock();
    TGameData data{};
    data.LastIndex = static_cast<std::int32_t>(last);
    data.AnnotationLength = static_cast<std::int32_t>(annotations_.Length());
    data.Moves = moves_.data();
    data.Offsets = offsets_.data();
    data.Annotations = annotations_.Data();
    data.StartBlock = reinterpret_cast<const std::uint8_t*>(&start);
    data.ExtraByte = 0;
    data.FlagsValid = 0;
    const bool loaded = game.LoadGameData(data);
    // The loaded data points into the builder's arrays, so they may be cleared only after the
    // load.
    Reset();
    return loaded;
}

}  // namespace vqgm
