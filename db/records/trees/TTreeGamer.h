// The replayer of depth-first tree walks: a TGamer that keeps a chain of
// position snapshots (signed byte board, piece list, castling rights,
// en-passant square and packed board key), pushed and popped at the
// branches of the walk, and on request a Zobrist hash of the position. The
// snapshot's byte board takes the place of the base's square codes, which
// this replayer does not keep.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "db/records/chess/TGamer.h"
#include "db/records/trees/TPackedBoardKey.h"
#include "db/records/trees/TZobristHash.h"

namespace vqdb {

// One node of the snapshot chain.
struct TGamerSnapshot {
    // 0x88, +type White, -type Black, 0 empty.
    std::array<std::int8_t, 128> board{};
    TPieceList list{};
    TPackedBoardKey key;
    // Bit 0: Black was to move when the walk pushed from this node.
    std::uint8_t flags = 0;
    // Bit 0 White h-side, 1 White a-side, 2 Black h-side, 3 Black a-side.
    std::uint8_t castling = 15;
    // The square passed over by the last double step when an enemy pawn
    // stands beside the pawn, else 0.
    std::uint8_t enPassant = 0;
};

class TTreeGamer : public TGamer {
public:
    static constexpr int kModeKey = 1, kModeHash = 2;

    // At the initial position, packed board key on, hash off.
    TTreeGamer();
    ~TTreeGamer() override;

    // Bit 0 keeps the packed board key, bit 1 the Zobrist hash (created,
    // with new keys, on the first call that asks for it). Called at the
    // initial position.
    void SetMode(int bits);
    // The seed of the hash keys drawn from now on (none: the clock).
    void SetHashSeed(std::optional<std::uint64_t> seed) { seed_ = seed; }

    // Enter and leave a branch of the walk; a pop at the root does nothing.
    void PushPosition();
    void PopPosition();

    const std::int8_t* GetBoard() const { return current_->board.data(); }
    std::uint8_t GetCastling() const { return current_->castling; }
    std::uint8_t GetEnPassant() const { return current_->enPassant; }
    TPackedBoardKey& GetPackedBoard() { return current_->key; }
    // The hash of the current position; 0xFFFFFFFF with the hash off.
    std::uint32_t GetZobristKey();
    const TZobristHash* Hash() const { return hash_.get(); }
    // Levels below the root.
    std::size_t Depth() const { return depth_; }

    void ClearSquare(int square) override;
    void PutPiece(int entry) override;
    void PieceMoved(int entry, int offset) override;
    void PieceRemoved(int square) override;
    void PiecePlaced(int square, int type) override;
    void ClearEnPassant() override;
    void SideSwitched() override;
    void SetStartPosition() override;

protected:
    void PositionSet(const std::uint8_t* element) override;

private:
    void Bind();

    std::vector<std::unique_ptr<TGamerSnapshot>> chain_;
    std::size_t depth_ = 0;
    TGamerSnapshot* current_ = nullptr;
    std::unique_ptr<TZobristHash> hash_;
    std::optional<std::uint64_t> seed_;
    bool keyOn_ = true;
    bool hashOn_ = false;
};

}  // namespace vqdb
