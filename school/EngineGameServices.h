// The engine and the book of the main window's engine games, over the
// program's engine monitor and opening books: TMonitorEngine serves the
// engine-game interface with a TEngineMonitor of a configured engine, and
// TCourseBook with a book opened through the book dispatcher. A book that is
// missing or does not open is no book; one that fails while it is read
// answers nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "arbor/BookChoice.h"
#include "engines/TEngineMonitor.h"
#include "school/TMainFormHooks.h"
#include "school/core/EngineGameLinks.h"
#include "school/core/TCourseCfg.h"

namespace arbor {
class TChessData;
}

namespace vqschool {

class TMonitorEngine : public EngineGameEngine {
public:
    // The monitor of the configured engine (its start is bounded; one that
    // fails has told the pupil through the "GetLastError" dialog).
    explicit TMonitorEngine(const TEngineConfig& config);
    ~TMonitorEngine() override;

    void SetTimeControl(const TEngineTimeControl& record) override;
    void StartSearch(const std::string& fen, const vqchess::TLine& game) override;
    void Idle() override { monitor_->Idle(); }
    bool Searching() const override { return monitor_->Searching(); }
    vqchess::TMoveCode BestMove() const override { return monitor_->BestMove(); }
    std::int32_t Score() const override { return monitor_->Score(); }
    // No engine runs, its program has ended, the last search was refused,
    // or the engine reported an error during the search it owes a move for.
    bool Failed() const override;
    std::string Name() const override { return name_; }
    // The engine's last error text, with the configured name for the
    // monitor's own.
    std::string FailureText() const override;

    vqengines::TEngineMonitor& Monitor() { return *monitor_; }

private:
    std::unique_ptr<vqengines::TEngineMonitor> monitor_;
    std::string name_;
    int kind_ = 0;
    bool refused_ = false;
    std::uint32_t errorsBefore_ = 0;
};

class TCourseBook : public EngineGameBook {
public:
    // Nil when the book is missing or does not open.
    static std::unique_ptr<TCourseBook> Open(const std::string& fileName, std::int32_t budget = 1000000);
    ~TCourseBook() override;

    int LookUp(const std::string& fen) override;
    vqchess::TMoveCode ChooseWeightedBookMove(std::int32_t style) override;
    // The draw of the weighted choice (0..99); a seeded generator without it.
    arbor::TBookRandom Random;

private:
    explicit TCourseBook(arbor::TChessData* book) : book_(book) {}
    arbor::TChessData* book_;
    bool found_ = false;
};

// "BookData/VqBookL" in the program folder.
std::string CourseBookName(const std::string& programFolder);

// The window's engine and book hooks of the program: the monitor of the
// configuration's first engine, and the book of the program folder.
void HookEngineGames(TMainFormHooks& hooks);

}  // namespace vqschool
