// A 32-bit Zobrist hash of the replayed position with a stack of states
// that follows the branches of a tree walk. The keys are drawn anew for
// every hash (seeded from the clock unless a seed is given), so hashes are
// never stored: they only count repeats within one walk.
#pragma once

#include <cstdint>
#include <vector>

namespace vqdb {

class TZobristHash {
public:
    static constexpr int kKeys = 794;
    // Keys: 0-767 pieces, (kind - 1) * 64 + square index, kinds 1-6 White
    // pawn .. king and 7-12 Black's; 768 ^ 769 the side key; 770-785
    // castling values 0-15; 786-793 en-passant files.
    static constexpr int kCastlingKeys = 770, kEnPassantKeys = 786;
    static constexpr std::uint8_t kNowhere = 255;

    // Draws the keys from the seed (from the steady clock without one), one
    // state at the head, then SetStartPosition.
    void Init();
    void Init(std::uint64_t seed);
    // The head state becomes current, at the initial position.
    void ResetToStart();
    // Clears the current state and toggles in the 32 pieces of the initial
    // position (side, castling and en passant 0).
    void SetStartPosition();
    // Clears the current state and toggles in the board (0x88, signed
    // types), the side, castling and en-passant square.
    void SetBoard(const std::int8_t* board, int side, int castling, int enPassant);
    void Clear();

    // The piece of the kind leaves `from` and reaches `to`; kNowhere for
    // either leaves that half out.
    void MovePiece(int from, int to, int kind) {
        if (from != kNowhere) hash_ ^= PieceKey(kind, from);
        if (to != kNowhere) hash_ ^= PieceKey(kind, to);
    }
    void SetSide(int side) {
        if (side != state_.side) hash_ ^= sideKey_;
        state_.side = static_cast<std::uint8_t>(side);
    }
    void SetCastling(int castling);
    void SetEnPassant(int square);
    void Push();
    void Pop();
    std::uint32_t GetKey() const { return hash_; }

    std::uint32_t Key(int i) const { return keys_[static_cast<std::size_t>(i)]; }
    std::uint32_t PieceKey(int kind, int square) const {
        return keys_[static_cast<std::size_t>((kind - 1) * 64 + (((square >> 1) & 56) | (square & 7)))];
    }

private:
    struct TState {
        std::uint32_t hash = 0;
        std::uint8_t side = 0;
        std::uint8_t castling = 0;
        std::uint8_t enPassant = 0;
    };

    std::vector<std::uint32_t> keys_;
    std::uint32_t sideKey_ = 0;
    // The current state is kept in state_ with its hash in hash_; the
    // states below it on the stack.
    std::vector<TState> stack_;
    TState state_;
    std::uint32_t hash_ = 0;
};

}  // namespace vqdb
