// The engine and the opening book as the play window uses them: the engine
// of the engine games (time controls, searches from a FEN, polled for its
// state, score and best move) that also gives its principal variation, and
// the engine games' book. The program installs the makers of both; without
// them the window plays without book and without engine.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "school/core/EngineGameLinks.h"
#include "school/core/TCourseCfg.h"

namespace vqschool {

class TPlayEngine : public EngineGameEngine {
public:
    // The last principal variation reported: moves separated by blanks.
    virtual std::string VariationText() const = 0;
};

struct TPlayServices {
    // The engine of a program-list entry (`entry` its index); null or a
    // throw when it cannot be made (the throw's text is shown).
    std::function<std::unique_ptr<TPlayEngine>(const TEngineConfig& config, int entry)> CreateEngine;
    // The book of that path opened read-only; null when it cannot be opened.
    std::function<std::unique_ptr<EngineGameBook>(const std::string& path)> OpenBook;
};

// The program's makers; tests replace them.
TPlayServices& PlayServices();

}  // namespace vqschool
