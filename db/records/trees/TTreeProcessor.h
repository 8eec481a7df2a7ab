// The depth-first walker over a base's own tree that the index and direct
// tree builders and the full-tree reader derive from: it plays every node
// on a tree replayer, keeps the ply depth per branch, and calls eleven
// overridable steps (the node, the passes, the position, skipping a branch,
// the games that end).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/records/trees/TTreeGamer.h"
#include "db/records/trees/TTreeStream.h"

namespace vqdb {

class TArrayFile;
class TBaseDriver;

class TTreeProcessor {
public:
    TTreeProcessor();
    virtual ~TTreeProcessor();
    TTreeProcessor(const TTreeProcessor&) = delete;
    TTreeProcessor& operator=(const TTreeProcessor&) = delete;

    // The steps, in slot order.
    // At every node, the root first.
    virtual void OnNode() {}
    // Starts the progress display of the pass when shown, puts the replayer
    // on the start position and the ply depth at 0; false refuses the pass.
    virtual bool BeginPass();
    // Ends the progress display when shown.
    virtual void EndPass();
    // Whether OnPosition is called for the node: not after a null move.
    virtual bool WantsPosition() { return !nullMove_; }
    virtual void OnPosition() {}
    // While true at a node, SkipBranch is called.
    virtual bool KeepsSkipping() { return false; }
    // Leaves the innermost branch and reads the next move; false when the
    // walk has ended there or the progress display cancelled.
    virtual bool SkipBranch();
    // After the last pass.
    virtual void Finish() {}
    // The base's tree data and game list (owned from then on) and the
    // stream over them; false when either is missing.
    virtual bool Open(TBaseDriver& base);
    // The games that end at the node the walk just left.
    virtual void OnGamesEnded(std::int32_t, std::int32_t) {}

    // n passes, shown as passes first .. of total; true when every pass ran
    // to its end or was stopped, false when BeginPass refused or a pass was
    // cancelled. Finish is called either way.
    bool Run(std::int32_t passes, std::int32_t total, std::int32_t first, bool showProgress);

    std::int32_t Depth() const { return plies_.empty() ? 0 : plies_.back(); }
    const std::uint8_t* Move() const { return move_; }
    bool NullMove() const { return nullMove_; }
    std::int32_t CurrentPass() const { return pass_; }

protected:
    TTreeStream stream_;
    TTreeGamer replayer_;
    std::unique_ptr<TArrayFile> data_;
    std::unique_ptr<TArrayFile> list_;
    TBaseDriver* base_ = nullptr;
    std::int32_t pass_ = -1;
    std::int32_t passes_ = 0;
    std::int32_t totalShown_ = 0;
    std::int32_t firstShown_ = 0;
    bool showProgress_ = false;
    // Set by a subclass: the current pass ends at the next node.
    bool stop_ = false;
    std::string message_ = "Processing Tree, pass %d of %d...";

private:
    bool RunPass();
    // Steps 5 and 6 of a move just read: the games ended, the pops and
    // pushes, the move played one ply deeper.
    void Apply();
    bool Step();

    std::vector<std::int32_t> plies_;
    std::uint8_t move_[3] = {};
    bool nullMove_ = false;
    bool cancelled_ = false;
};

}  // namespace vqdb
