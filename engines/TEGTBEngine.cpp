// The tablebase engine.
#include "engines/TEGTBEngine.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vqengines {

namespace {

// Keeps the slash, so that a file name can be appended directly; a path without one gives an empty
// folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// path is copied into the base class, not moved, because FolderOf still reads it afterwards.
TEGTBEngine::TEGTBEngine(std::string path, std::string name, int hash, std::string library)
    : TEngine(path, std::move(name), hash), folder_(FolderOf(path)), library_(std::move(library)) {}

void TEGTBEngine::StartEngine() {
    running_ = true;
    tables_ = std::make_unique<TTableBases>(library_, TableBaseCacheMegabytes(HashSize()), folder_);
    // Without tables the engine could only analyse to nothing: it does not start.
    if (!tables_->Bound()) throw EEngineAbort("the tablebase library " + library_ + " cannot be used");
    if (tables_->InitResult() == 0) {
        // The reason is copied out before the reset, since Problems() belongs to the object being
        // freed.
        const std::string why =
            tables_->Problems().empty() ? "no tablebase in " + folder_ : tables_->Problems().back();
        tables_.reset();
        throw EEngineAbort(why);
    }
}

void TEGTBEngine::CloseEngine() {
    tables_.reset();
}

// TEngine::Stop calls this from the stopping thread while Analyze may be in its loop; the atomic
// flag ends that loop before its next line.
void TEGTBEngine::BeforeClose() {
    running_ = false;
}

void TEGTBEngine::Analyze() {
    if (!tables_) return;
    vqchess::TLine& line = Line();
    std::vector<vqchess::TMoveCode> moves;
    std::vector<int> scores;
    const int n = std::min(tables_->RankMoves(line, moves, scores), kMaxRankedMoves);
    const int kept = std::min(n, kLinesToReport);
    // Goes from the last kept move down to index 0, so the first-ranked move is reported last.
    for (int i = kept - 1; i >= 0 && running_; --i) {
        const auto at = static_cast<std::size_t>(i);
        std::unique_ptr<vqchess::TLine> best =
            scores[at] != 0 ? tables_->BestLine(line, moves[at])
                            : tables_->BestLineLimited(line, moves[at], kDrawLinePlies - 1);
        if (!best) continue;
        TThinkOutput out;
        out.Score = scores[at];
        out.Line = std::move(best);
        // The 1 as wParam makes TEngine::Dispatch keep the line even when commands are waiting.
        PostToThread(WM_ENGINE_RESP_VARIANT, 1, std::move(out), true);
    }
}

}  // namespace vqengines
