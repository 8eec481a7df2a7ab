// The criterion replayer: a game replayer that plays stored move codes on a
// bound position image, passes every board change to a matching state, and
// keeps the castling rights and the en-passant square per variation, so
// that a line can be asked whether it reaches the wanted position with the
// wanted castling and en-passant state.
#pragma once

#include <cstdint>
#include <vector>

#include "db/records/chess/TGamer.h"

namespace vqdb {

class TCodeBoard;
class TPosMatch;

class TCritGamer : public TGamer {
public:
    // Castling bits.
    static constexpr std::uint8_t kWhiteShort = 1, kWhiteLong = 2, kBlackShort = 4, kBlackLong = 8;

    TCritGamer();
    ~TCritGamer() override;

    // Neither is owned; both must outlive the replayer's use.
    void Setup(TPosMatch& match, TCodeBoard& image, std::uint8_t wantedCastling,
               std::uint8_t wantedEnPassant);
    // One state: all four castling rights, no en-passant square.
    void InitStates();
    void FreeStates();

    // Plays one element on the image and the matching state; gives the
    // bytes used as ExecuteMove does.
    int ApplyMove(const std::uint8_t* code, std::size_t available);
    // Variation start and end; PopState only inside a variation.
    void PushState();
    void PopState();
    // 1: the position matches with the wanted rights and en-passant square
    // exactly; 2: it matches with more rights (or may still match further
    // on); 3: no.
    int StateMatches();

    TCodeBoard& GetPosition();
    int GetSideToMove();
    std::uint8_t Castling() const { return Current().castling; }
    std::uint8_t EnPassant() const { return Current().enPassant; }

    void ClearSquare(int) override {}
    void PutPiece(int) override {}
    void PieceMoved(int entry, int offset) override;
    void PieceRemoved(int square) override;
    void PiecePlaced(int square, int type) override;
    void ClearEnPassant() override;
    void SideSwitched() override {}

private:
    struct TState {
        std::uint8_t castling = 15;
        std::uint8_t enPassant = 0;
    };
    const TState& Current() const { return states_[current_]; }
    TState& Current() { return states_[current_]; }
    void Bind();
    std::int32_t MatchCode(int type) const;

    TPosMatch* match_ = nullptr;
    TCodeBoard* image_ = nullptr;
    // The chain of states: the first current_ + 1 are in use, the rest kept
    // for reuse.
    std::vector<TState> states_;
    std::size_t current_ = 0;
    std::uint8_t wantedCastling_ = 0;
    std::uint8_t wantedEnPassant_ = 0;
};

}  // namespace vqdb
