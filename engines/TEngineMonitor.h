// TEngineMonitor: the trainer's one way to use an engine. It makes an engine
// of a configured kind through its own four-row class table, waits a bounded
// time for it to run, sets its time or depth limit, starts searches from
// position texts and keeps what the engine last reported.
//
// The engine thread writes the fields in Notify; the window thread reads
// them: the numbers are atomics, the variation text is copied under the
// engine's lock. An engine that does not run within the bound (its start
// failed, or it hangs) is stopped and freed, and the monitor then holds no
// engine (Failed); it shows nothing itself.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "chess/TMoveCode.h"
#include "engines/EngineClasses.h"
#include "engines/TESearchInformation.h"
#include "engines/TEngine.h"
#include "engines/TTimeControler.h"

namespace vqengines {

// What the monitor needs of one configured engine.
struct TMonitorConfig {
    int Kind = 0;  // 0 Tiger library, 1 Genius library, 2 WinBoard program, 3 Crafty
    std::string Path;
    int SearchMode = 0;  // 0 time (Minutes), 1 depth (Depth), others no limit
    std::int32_t Minutes = 0;
    std::int32_t Depth = 0;
};

// Makers by kind 0-3.
using TMonitorClassTable = std::array<TEngineMaker, 4>;
extern const TMonitorClassTable kMonitorClasses;

class TEngineMonitor : public TESearchMonitor {
public:
    static constexpr std::chrono::milliseconds kStartBound{10000};
    static constexpr const char* kEngineName = "ENGINE1";
    static constexpr int kHashMegabytes = 2;

    // Makes and starts the engine; returns within startBound (and the time
    // the stop of a hung engine takes) with a running engine or none.
    explicit TEngineMonitor(const TMonitorConfig& config, const TMonitorClassTable& classes = kMonitorClasses,
                            std::chrono::milliseconds startBound = kStartBound);
    TEngineMonitor(const TEngineMonitor&) = delete;
    TEngineMonitor& operator=(const TEngineMonitor&) = delete;
    // Detaches, then stops and frees the engine.
    ~TEngineMonitor() override;

    // No engine runs: the kind is unknown or the engine did not start.
    bool Failed() const { return !engine_; }
    // Null when Failed.
    TEngine* Engine() const { return engine_.get(); }

    // False when Failed.
    bool SetTimeControl(const TTimeControl& control);
    // Posts the position as a game to load, then cmGo. False, with nothing
    // posted, when Failed or when the text is no position with both kings.
    bool StartSearch(const std::string& fen);
    // The same with a game: the position at its end is searched. Engines
    // that take no position text get the game's start and its moves.
    bool StartSearch(std::unique_ptr<vqchess::TLine> game);
    void Idle() {}

    // Engine thread, under the engine's lock.
    void Notify(TESearchInformation& info) override;

    // Any thread.
    bool Searching() const { return searching_.load(std::memory_order_acquire); }
    std::uint16_t ReportedFlags() const { return reportedFlags_.load(std::memory_order_acquire); }
    std::int32_t Depth() const { return depth_.load(std::memory_order_relaxed); }
    std::int32_t Nodes() const { return nodes_.load(std::memory_order_relaxed); }
    std::int32_t SearchTime() const { return searchTime_.load(std::memory_order_relaxed); }
    std::int32_t Score() const { return score_.load(std::memory_order_relaxed); }
    vqchess::TMoveCode BestMove() const {
        return vqchess::TMoveCode(bestMove_.load(std::memory_order_acquire));
    }
    // A copy of the last variation text, taken under the engine's lock.
    std::string VariationText() const;
    // What the engine last said failed, in words (empty when it said none).
    std::string ErrorText() const;
    // The errors reported so far (a search's own are those after its start).
    std::uint32_t ErrorCount() const { return errorCount_.load(std::memory_order_acquire); }

private:
    TEnginePtr<> engine_;
    std::atomic<std::uint16_t> reportedFlags_{0};
    std::atomic<bool> searching_{false};
    std::atomic<std::uint32_t> errorCount_{0};
    std::atomic<std::int32_t> depth_{0};
    std::atomic<std::int32_t> nodes_{0};
    std::atomic<std::int32_t> searchTime_{0};
    std::atomic<std::int32_t> score_{0};
    std::atomic<std::uint32_t> bestMove_{vqchess::NullMove.Word};
    std::string variationText_;  // under the engine's lock
    std::string errorText_;      // under the engine's lock
};

}  // namespace vqengines
