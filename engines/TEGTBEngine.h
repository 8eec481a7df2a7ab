// TEGTBEngine: the tablebases presented as an engine (kind 5). Asked to
// analyse, it reports the best moves of the current position, each with its
// line of best play, as thinking lines; every other command keeps the base
// behaviour (no play, never busy).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "engines/TEngine.h"
#include "engines/TTableBases.h"

namespace vqengines {

class TEGTBEngine : public TEngine {
public:
    static constexpr int kLinesToReport = 3;
    static constexpr int kDrawLinePlies = 5;  // draw-line length plus one
    static constexpr int kMaxRankedMoves = 200;

    // The folder part of path is the tablebase folder; library is looked up
    // in the program folder when it is a bare name.
    TEGTBEngine(std::string path, std::string name, int hash, std::string library = "tb.dll");

    const std::string& TableFolder() const { return folder_; }
    // Made by StartEngine, freed by CloseEngine (engine thread).
    const TTableBases* TableBases() const { return tables_.get(); }

protected:
    void StartEngine() override;
    void CloseEngine() override;
    void BeforeClose() override;
    void Analyze() override;

private:
    std::string folder_;
    std::string library_;
    std::unique_ptr<TTableBases> tables_;
    std::atomic<bool> running_{true};
};

}  // namespace vqengines
