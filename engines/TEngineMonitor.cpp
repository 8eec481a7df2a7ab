// The engine monitor: its class table, the bounded start, searches and the
// fields the engine thread writes.
#include "engines/TEngineMonitor.h"

#include <memory>

#include "chess/TLine.h"
#include "engines/EngineDebug.h"
#include "engines/TEngineManager.h"
#include "engines/TGeniusEngine.h"
#include "engines/TTigerEngine.h"
#include "engines/TWinboardEngine.h"

namespace vqengines {

namespace {

// The adapters read Engines.ini in the folder of the program's engine
// manager, or in the program's own folder without one.
template <class T>
TEnginePtr<> Make(std::string path, std::string name, int hash) {
    // The manager is looked up when the engine is made, so one started later does not change the
    // folder of an existing engine.
    const TEngineManager* manager = EngineManager();
    return TEngine::Create<T>(std::move(path), std::move(name), hash,
                              manager ? manager->ProgramFolder() : std::string());
}

}  // namespace

const TMonitorClassTable kMonitorClasses = {&Make<TTigerEngine>, &Make<TGeniusEngine>, &Make<TWinboardEngine>,
                                            &Make<TCrafty>};

TEngineMonitor::TEngineMonitor(const TMonitorConfig& config, const TMonitorClassTable& classes,
                               std::chrono::milliseconds startBound) {
    // The table size sets the range: with four rows, kind 3 is accepted while 4 and -1 leave
    // engine_ empty, which is what Failed reports.
    if (config.Kind < 0 || config.Kind >= static_cast<int>(classes.size())) {
        DebugLine("Engine monitor: no engine of kind " + std::to_string(config.Kind));
        return;
    }
    const TEngineMaker make = classes[static_cast<std::size_t>(config.Kind)];
    // A table may hold a null row; that kind then ends without an engine and without a debug line.
    if (make == nullptr) return;
    engine_ = make(config.Path, kEngineName, kHashMegabytes);
    if (!engine_) return;
    // Attached before the wait, so that what the engine reports while it starts already reaches
    // Notify.
    engine_->AttachMonitor(this);
    if (!engine_->WaitUntilRunning(startBound)) {
        DebugLine("Engine monitor: engine " + config.Path + " does not run; stopped");
        // Detached first, so that the stop of the failed engine sends no more reports into this
        // half-built monitor.
        engine_->DetachMonitor();
        engine_.reset();
        return;
    }
    if (config.SearchMode == 0) {
        engine_->PostSetTime(config.Minutes);
    } else if (config.SearchMode == 1) {
        engine_->PostSetDepth(config.Depth);
    }
}

TEngineMonitor::~TEngineMonitor() {
    if (!engine_) return;
    // The engine is freed here and not left to the member destructors: the texts are declared
    // after engine_ and would be destroyed before it, while Notify could still write them.
    engine_->DetachMonitor();
    engine_.reset();
}

bool TEngineMonitor::SetTimeControl(const TTimeControl& control) {
    return engine_ && engine_->PostTimeControl(control);
}

bool TEngineMonitor::StartSearch(const std::string& fen) {
    if (!engine_) return false;
    auto line = std::make_unique<vqchess::TLine>();
    // Both kings are checked besides the result of SetFEN, so a board without one of them never
    // reaches the engine.
    if (line->SetFEN(fen) != 1 || line->KingSquare(vqchess::White) == vqchess::NoSquare ||
        line->KingSquare(vqchess::Black) == vqchess::NoSquare) {
        DebugLine("Engine monitor: unreadable position text \"" + fen + "\"; no search");
        return false;
    }
    // Set before the posts, because the engine thread may answer at once. Set afterwards, it could
    // overwrite the false that Notify stored with the move, and Searching would stay true.
    searching_.store(true, std::memory_order_release);
    if (!engine_->PostLoad(std::move(line)) || !engine_->PostGo()) {
        searching_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

bool TEngineMonitor::StartSearch(std::unique_ptr<vqchess::TLine> game) {
    if (!engine_ || !game) return false;
    searching_.store(true, std::memory_order_release);
    if (!engine_->PostLoad(std::move(game)) || !engine_->PostGo()) {
        searching_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

void TEngineMonitor::Notify(TESearchInformation& info) {
    const std::uint16_t flags = info.Flags;
    reportedFlags_.fetch_or(flags, std::memory_order_acq_rel);
    // The monitor keeps no line, so the one that came with the report is freed here.
    if (flags & sfLine) info.Line.reset();
    if (flags & sfScore) score_.store(info.Score, std::memory_order_relaxed);
    // The variation text has no flag of its own here: it is taken over together with the node
    // count.
    if (flags & sfNodes) {
        nodes_.store(info.Nodes, std::memory_order_relaxed);
        variationText_ = info.VariationText;
    }
    if (flags & sfTime) searchTime_.store(info.SearchTime, std::memory_order_relaxed);
    if (flags & sfDepth) depth_.store(info.Depth, std::memory_order_relaxed);
    if (flags & sfError) {
        // An error without words still counts, but leaves the last text in place.
        if (!info.ErrorText.empty()) errorText_ = info.ErrorText;
        errorCount_.fetch_add(1, std::memory_order_acq_rel);
    }
    if (flags & sfMove) {
        // The move is stored before searching_ is released: a reader that sees Searching() turn
        // false then also gets this search's move from BestMove().
        bestMove_.store(info.Move.Word, std::memory_order_release);
        searching_.store(false, std::memory_order_release);
    }
}

std::string TEngineMonitor::ErrorText() const {
    if (!engine_) return {};
    return engine_->UnderLock([this] { return errorText_; });
}

std::string TEngineMonitor::VariationText() const {
    if (!engine_) return {};
    return engine_->UnderLock([this] { return variationText_; });
}

}  // namespace vqengines
