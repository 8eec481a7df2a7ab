// The play window's engine and book in the program: the engine games'
// monitor engine of the configured entry, which also gives its principal
// variation, and the engine games' book opened read-only.
#pragma once

#include <string>

#include "school/EngineGameServices.h"
#include "school/core/PlayEngine.h"

namespace vqschool {

class TMonitorPlayEngine : public TPlayEngine {
public:
    explicit TMonitorPlayEngine(const TEngineConfig& config) : engine_(config) {}

    void SetTimeControl(const TEngineTimeControl& record) override { engine_.SetTimeControl(record); }
    void StartSearch(const std::string& fen, const vqchess::TLine& game) override {
        engine_.StartSearch(fen, game);
    }
    void Idle() override { engine_.Idle(); }
    bool Searching() const override { return engine_.Searching(); }
    vqchess::TMoveCode BestMove() const override { return engine_.BestMove(); }
    std::int32_t Score() const override { return engine_.Score(); }
    bool Failed() const override { return engine_.Failed(); }
    std::string Name() const override { return engine_.Name(); }
    std::string FailureText() const override { return engine_.FailureText(); }
    std::string VariationText() const override;

    vqengines::TEngineMonitor& Monitor() { return engine_.Monitor(); }

private:
    mutable TMonitorEngine engine_;
};

// The makers of PlayServices() for the program.
void InstallPlayServices();

}  // namespace vqschool
