// The tree processor's passes over a base's own tree.
#include "db/records/trees/TTreeProcessor.h"

#include "db/core/HostCallbacks.h"
#include "db/core/MessageFormat.h"
#include "db/core/MoveCode.h"
#include "db/core/TArrayFile.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/trees/BaseTree.h"

namespace vqdb {

// Walks a tree stream depth first, once per pass, and calls overridable steps at its nodes. Run
// drives BeginPass, the node loop and EndPass. Each move read goes through Apply, which keeps the
// replayer's position stack and plies_ in step, so leaving a branch restores both board and depth.
// Open must succeed before Run, since the walk reads the stream and data_.
TTreeProcessor::TTreeProcessor() = default;
TTreeProcessor::~TTreeProcessor() = default;

bool TTreeProcessor::Open(TBaseDriver& base) {
    base_ = &base;
    data_.reset(OpenBaseTreeData(base));
    list_.reset(OpenBaseTreeIndex(base));
    if (!data_ || !list_) return false;
    stream_.Open(*data_, static_cast<std::int32_t>(list_->Count()));
    pass_ = -1;
    return true;
}

bool TTreeProcessor::BeginPass() {
    if (showProgress_) ProgressStart(FormatText(message_, {firstShown_ + pass_, totalShown_}).c_str(), 1000);
    replayer_.SetStartPosition();
    plies_.assign(1, 0);
    nullMove_ = false;
    return true;
}

void TTreeProcessor::EndPass() {
    if (showProgress_) ProgressEnd();
}

// The order matters: ended games are reported while the replayer still stands on the node being
// left, and pops precede pushes so a new branch saves the right position. With plies_ at {0, 4}, a
// pop and a push give {0, 0}, and the move then makes it {0, 1}.
void TTreeProcessor::Apply() {
    nullMove_ = move_[0] == kCodeNullMove;
    OnGamesEnded(stream_.FirstEnded(), stream_.Ended());
    for (int i = 0; i < stream_.Pops(); ++i) {
        replayer_.PopPosition();
        if (plies_.size() > 1) plies_.pop_back();
    }
    for (int i = 0; i < stream_.Pushes(); ++i) {
        replayer_.PushPosition();
        plies_.push_back(plies_.back());
    }
    replayer_.ExecuteMove(move_, 3);
    ++plies_.back();
}

bool TTreeProcessor::Step() {
    if (!showProgress_ || ProgressStep(stream_.GetOffset(), static_cast<std::int32_t>(data_->Count())) == 0)
        return true;
    cancelled_ = true;
    return false;
}

// False covers both the end of the walk and a cancel; RunPass tells them apart by cancelled_.
bool TTreeProcessor::SkipBranch() {
    stream_.Back();
    replayer_.PopPosition();
    if (plies_.size() > 1) plies_.pop_back();
    if (stream_.AtEnd() || (stream_.NextMove(move_) & TTreeStream::kEnd)) return false;
    Apply();
    OnNode();
    return Step();
}

bool TTreeProcessor::RunPass() {
    move_[0] = move_[1] = move_[2] = 0;
    stream_.Rewind();
    cancelled_ = false;
    // Cleared after BeginPass, so a stop requested there has no effect.
    stop_ = false;
    for (;;) {
        OnNode();
        while (KeepsSkipping())
            if (!SkipBranch()) return !cancelled_;
        if (WantsPosition()) OnPosition();
        if (stream_.NextMove(move_) & TTreeStream::kEnd) return true;
        Apply();
        if (!Step()) return false;
        if (stop_) return true;
    }
}

bool TTreeProcessor::Run(std::int32_t passes, std::int32_t total, std::int32_t first, bool showProgress) {
    passes_ = passes;
    totalShown_ = total;
    firstShown_ = first;
    showProgress_ = showProgress;
    bool failed = false;
    for (std::int32_t i = 0; i < passes && !failed; ++i) {
        pass_ = i;
        if (!BeginPass()) {
            failed = true;
            break;
        }
        const bool done = RunPass();
        EndPass();
        failed = !done;
    }
    Finish();
    return !failed;
}

}  // namespace vqdb
