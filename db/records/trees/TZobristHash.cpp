// The Zobrist hash: keys from splitmix64, the state stack.
#include "db/records/trees/TZobristHash.h"

#include <chrono>

namespace vqdb {
namespace {

// Keeps a position's hash current by XORing keys in and out, so that undoing a change restores the
// earlier value. Init has to draw the keys before anything is hashed. Push saves the state
// together with its hash, and Pop returns to it, dropping the changes made in between.
std::uint64_t SplitMix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

void TZobristHash::Init() {
    Init(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

void TZobristHash::Init(std::uint64_t seed) {
    keys_.resize(kKeys);
    for (auto& key : keys_) key = static_cast<std::uint32_t>(SplitMix64(seed) >> 32);
    sideKey_ = keys_[768] ^ keys_[769];
    ResetToStart();
}

void TZobristHash::ResetToStart() {
    stack_.clear();
    SetStartPosition();
}

void TZobristHash::Clear() {
    state_ = TState{};
    hash_ = 0;
}

void TZobristHash::SetStartPosition() {
    Clear();
    static constexpr int kBackRank[8] = {4, 2, 3, 5, 6, 3, 2, 4};
    for (int file = 0; file < 8; ++file) {
        MovePiece(kNowhere, file, kBackRank[file]);
        MovePiece(kNowhere, 0x10 + file, 1);
        MovePiece(kNowhere, 0x60 + file, 7);
        // Black kinds are White's plus 6, so the king, 6, becomes 12.
        MovePiece(kNowhere, 0x70 + file, 6 + kBackRank[file]);
    }
}

void TZobristHash::SetBoard(const std::int8_t* board, int side, int castling, int enPassant) {
    Clear();
    for (int square = 0; square < 128; ++square) {
        const int v = board[square];
        // The 0x88 test skips squares off the board, such as 0x08.
        if ((square & 0x88) || v == 0 || v > 6 || v < -6) continue;
        MovePiece(kNowhere, square, v > 0 ? v : 6 - v);
    }
    SetSide(side);
    SetCastling(castling);
    SetEnPassant(enPassant);
}

void TZobristHash::SetCastling(int castling) {
    castling &= 15;
    if (castling == state_.castling) return;
    // Value 0 has a key too, though Clear leaves it out: going from 0 to 5 XORs keys 770 and 775,
    // and going back cancels both.
    hash_ ^= keys_[static_cast<std::size_t>(kCastlingKeys + state_.castling)] ^
             keys_[static_cast<std::size_t>(kCastlingKeys + castling)];
    state_.castling = static_cast<std::uint8_t>(castling);
}

void TZobristHash::SetEnPassant(int square) {
    if (square == state_.enPassant) return;
    // Square 0 means none. Only the file counts: 0x53 uses key 789.
    if (state_.enPassant) hash_ ^= keys_[static_cast<std::size_t>(kEnPassantKeys + (state_.enPassant & 7))];
    if (square) hash_ ^= keys_[static_cast<std::size_t>(kEnPassantKeys + (square & 7))];
    state_.enPassant = static_cast<std::uint8_t>(square);
}

void TZobristHash::Push() {
    // hash_ is updated apart from state_, so without this copy Pop would bring back an outdated
    // hash.
    state_.hash = hash_;
    stack_.push_back(state_);
}

void TZobristHash::Pop() {
    if (stack_.empty()) return;
    state_ = stack_.back();
    hash_ = state_.hash;
    stack_.pop_back();
}

}  // namespace vqdb
