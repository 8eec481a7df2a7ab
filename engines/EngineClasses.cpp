// The engine class table.
#include "engines/EngineClasses.h"

namespace vqengines {

const std::array<TEngineClass, 6> kEngineClasses = {{
    {0, "TTigerEngine", nullptr},
    {1, "TGeniusEngine", nullptr},
    {2, "TWinboardEngine", nullptr},
    {3, "TCrafty", nullptr},
    {4, "TZarkov", nullptr},
    {5, "TEGTBEngine", nullptr},
}};

TEnginePtr<> CreateEngineOfKind(int kind, std::string path, std::string name, int hash) {
    if (kind < 0 || kind >= static_cast<int>(kEngineClasses.size())) return nullptr;
    const TEngineMaker make = kEngineClasses[static_cast<std::size_t>(kind)].Make;
    return make ? make(std::move(path), std::move(name), hash) : nullptr;
}

}  // namespace vqengines
