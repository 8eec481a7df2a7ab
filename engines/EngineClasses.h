// The engine class table: one row per engine kind with its class name and
// the maker of that class. Kinds whose adapter is not built have no maker.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engines/TEngine.h"

namespace vqengines {

using TEngineMaker = TEnginePtr<> (*)(std::string path, std::string name, int hash);

struct TEngineClass {
    int Kind;
    std::string_view ClassName;
    TEngineMaker Make;  // null while the adapter is not built
};

extern const std::array<TEngineClass, 6> kEngineClasses;

// Null for an unknown kind or one without a maker.
TEnginePtr<> CreateEngineOfKind(int kind, std::string path, std::string name, int hash);

}  // namespace vqengines
