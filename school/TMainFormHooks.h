// The windows the main window opens that other parts of the program
// provide: one table of hooks, each with a stand-in until its window
// exists. The stand-ins: the navigator reports no change; options change
// nothing (0); the test parameters start no test; no engine monitor or
// book; no printer object (printing disabled); the other windows show
// nothing. The program makes the game printer, the engine monitor and the
// book (EngineGameServices.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "print/TVQPrinter.h"
#include "school/core/EngineGameLinks.h"

namespace vqchess {
class VVQGamer;
}

namespace vqschool {

class TContents;

struct TNavigatorResult {
    bool Changed = false;  // the user or the course changed
    bool Refresh = false;  // the results must be shown again
};

struct TMainFormHooks {
    std::function<TNavigatorResult()> ShowNavigator = [] { return TNavigatorResult{}; };
    // The set of changed option groups (16 bits).
    std::function<std::uint16_t()> ShowOptions = [] { return std::uint16_t{0}; };
    // True when the pupil started a test; the test tree is filled then.
    std::function<bool(TContents& testTree)> ShowTestParameters = [](TContents&) { return false; };
    std::function<void()> ShowTestResults = [] {};
    std::function<void()> ShowStatistics = [] {};
    std::function<void(TContents& tree, int course, bool notStudy)> Browse = [](TContents&, int, bool) {};
    std::function<void(const std::string& name, vqchess::VVQGamer* game, bool inverted)> PlayCurrentPosition =
        [](const std::string&, vqchess::VVQGamer*, bool) {};
    std::function<void(const std::string& fen, bool engineFirst, bool inverted)> PlaySetUpPosition =
        [](const std::string&, bool, bool) {};
    // Engine monitor and book: made and opened at the first activation;
    // null for none (engine exercises then tell the pupil the engine cannot
    // start; no book: the engine always searches).
    std::function<std::unique_ptr<EngineGameEngine>()> CreateEngineMonitor = [] {
        return std::unique_ptr<EngineGameEngine>();
    };
    std::function<std::unique_ptr<EngineGameBook>()> OpenBook = [] {
        return std::unique_ptr<EngineGameBook>();
    };
    // Called when the window closes its book.
    std::function<void()> CloseBook = [] {};
    // The printer object: null when it cannot be made.
    std::function<std::unique_ptr<vqprint::TVQPrinter>()> CreatePrinter = [] {
        return std::unique_ptr<vqprint::TVQPrinter>();
    };
    std::function<void()> Help = [] {};
};

}  // namespace vqschool
