// The novelty search: follows one game through a base's own tree and finds
// the first ply after which the game's position is held by no other game
// of the tree. Candidates are the tree nodes that hold the game's current
// position; each follows the game's next move among its node's children.
// When none is left that carries a game other than the game itself, the
// position is looked up afresh in the whole tree (transpositions count).
// The search then finds the nodes of the last common position, whose games
// the entry points hand out.
//
// Entry points (the exports forward to them): the game of a base record or
// a game of the game module, the result subset in the base's positions.
// Results: plies in the tree (0 or more); -1 the whole game is in the tree
// (subset untouched); -2 the base has no valid tree; -3 a cancel (the
// subset holds the games of the last position search), a base record the
// game list lacks, or damaged tree data (1020 shown through the host's
// message dialog).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/core/TCodePosition.h"
#include "db/records/chess/TGamer.h"
#include "db/records/trees/TTreeSearch.h"

struct VQGM_Game;

namespace vqdb {

class TBaseDriver;
class TDbChessFieldCrit;
class TDbSubset;

class TNoveltySearch : public TTreeSearch {
public:
    explicit TNoveltySearch(std::int32_t windowBytes = TTreeReadWindow::kWindowBytes);
    ~TNoveltySearch() override;

    // Plies in the tree, -1 when the whole game is, -3 on cancel. The body
    // (native one-byte move code) is copied without variations and
    // annotations; ownIndex is the game's game-list index, -1 for none.
    std::int32_t Run(const std::uint8_t* body, std::int32_t length, bool cancellable, std::int32_t ownIndex);
    // The found nodes of the last common position; -1 when no ply stayed
    // in the tree.
    std::int32_t FindLastCommon(bool progress);
    std::int32_t PliesFound() const { return pliesFound_; }

protected:
    int ProgressTick() override;

private:
    struct TCandidate {
        std::int64_t streamOffset = 0;
        // The candidate's games in the game list while they include the
        // game itself; first -1 when they do not.
        std::int32_t first = -1;
        std::int32_t end = 0;
        std::int32_t enclosingEnd = 0;
        std::unique_ptr<TCodePosition> position;
    };

    // 0 a ply followed, 1 the game ended inside the tree, 2 it left it.
    int Step();
    bool IsAlive() const;
    bool IsOwnGameOnly(const TCandidate& c) const { return c.first == ownIndex_ && c.end == ownIndex_ + 1; }
    void Restart();
    void PositionCriterion();
    void FollowMove(TTwoByteMove move);
    bool Advance(TCandidate& c, TTwoByteMove move);
    bool NextCode(TCandidate& c, TTwoByteMove& move, std::uint8_t bytes[3], std::size_t& size);

    std::vector<std::uint8_t> body_;
    std::size_t offset_ = 0;
    std::int32_t pliesFound_ = 0;
    std::int32_t ownIndex_ = -1;
    bool progressOn_ = false;
    std::vector<TCandidate> candidates_;
    TGamer gamer_;
    std::unique_ptr<TDbChessFieldCrit> criterion_;
    TCodePosition movePosition_;
};

// The entry points of the exports. `game` may be null for a base record.
std::int32_t SearchNoveltyOneBase(TBaseDriver& base, std::int32_t record, VQGM_Game* game, TDbSubset& result,
                                  std::int32_t progress);
std::int32_t SearchNoveltyWithTree(TBaseDriver& base, VQGM_Game* game, TDbSubset& result,
                                   std::int32_t progress);
// The record's moves field (meaning 22) packed as PGN text into the buffer:
// its length; minus the length, nothing written, when the buffer is
// smaller; 0 without such a field.
std::int32_t ReadNotationFromPGN(TBaseDriver& base, std::int32_t record, void* buffer, std::int32_t size);

}  // namespace vqdb
