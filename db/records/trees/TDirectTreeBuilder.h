// The direct tree of a base: every position of the base's own tree down to
// a ply limit stored once in the tree library (name ".hsh"/".elm" beside
// the base), keyed by its packed key, with the statistics of every move
// played from it and the games that end there, and on request one comment
// line per game with the game's continuation. Optionally a game that
// leaves the shared part of the tree without meeting a transposition is
// stored as one line where it leaves, and nothing below it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/records/trees/TGameLineStore.h"
#include "db/records/trees/TNodeMarks.h"
#include "db/records/trees/TPositionPacker.h"
#include "db/records/trees/TTopByteTally.h"
#include "db/records/trees/TTreeProcessor.h"

struct ARBOR_Tree;
struct ARBOR_MoveStat;

namespace vqdb {

class TDirectTreeBuilder : public TTreeProcessor {
public:
    TDirectTreeBuilder();
    ~TDirectTreeBuilder() override;

    // True when the tree was built and written. Otherwise no ".hsh"/".elm"
    // of the base's name is left (a failure after the tree was begun
    // removes it; errors propagate after that). A negative ply limit has no
    // limit. The budget (bytes of the tree library) must be 2 or more:
    // Error 12 otherwise, before anything is written.
    bool Build(TBaseDriver& base, bool showProgress, std::int32_t budget, std::int32_t plyLimit, bool cut,
               bool gameLines);
    // Everything before the walk.
    bool Prepare(TBaseDriver& base, bool showProgress, std::int32_t budget, std::int32_t plyLimit, bool cut,
                 bool gameLines);

    void OnNode() override;
    bool BeginPass() override;
    void OnPosition() override;
    bool KeepsSkipping() override;
    bool SkipBranch() override;
    void Finish() override;

    // The tree library's record of a game-end entry or of a move.
    static void FillRecord(ARBOR_MoveStat& stat, const std::uint8_t move[4],
                           const TTopByteTally::TCounts& counts);

private:
    bool IsSingleLine();
    void AddGameLine(std::int32_t index);
    void AddLines(std::int32_t first, std::int32_t count);
    // Adds the position of the node; false when the library refused it.
    bool AddPosition();
    void AddEnded(const TTopByteTally::TCounts& counts);
    // Closes a tree still open and removes its files.
    void Discard();
    bool FindIndex(TBaseDriver& base, bool showProgress, std::int32_t budget);

    TPositionPacker packer_;
    std::unique_ptr<TNodeMarks> marks_;
    TTopByteTally tally_;
    std::unique_ptr<TGameLineStore> lines_;
    bool cut_ = false;
    bool gameLines_ = false;
    std::int32_t plyLimit_ = -1;
    std::int32_t keyLength_ = 0;
    ARBOR_Tree* tree_ = nullptr;
    std::string name_;
    bool created_ = false;
    bool written_ = false;
};

}  // namespace vqdb
