// The engine class table.
#include "engines/EngineClasses.h"

#include "engines/TEGTBEngine.h"
#include "engines/TGeniusEngine.h"
#include "engines/TTigerEngine.h"
#include "engines/TWinboardEngine.h"
#include "engines/TZarkov.h"

namespace vqengines {

namespace {

// Turns an engine kind number into a new engine object. The template gives each engine class a
// plain function of one common signature, the table stores their addresses, and CreateEngineOfKind
// picks one by kind and hands it the path, name and hash.
template <class T>
TEnginePtr<> Make(std::string path, std::string name, int hash) {
    return TEngine::Create<T>(std::move(path), std::move(name), hash);
}

}  // namespace

// The lookup uses the kind as array index and does not compare the Kind column, so each row must
// stand at the position its number names.
const std::array<TEngineClass, 6> kEngineClasses = {{
    {0, "TTigerEngine", &Make<TTigerEngine>},
    {1, "TGeniusEngine", &Make<TGeniusEngine>},
    {2, "TWinboardEngine", &Make<TWinboardEngine>},
    {3, "TCrafty", &Make<TCrafty>},
    {4, "TZarkov", &Make<TZarkov>},
    {5, "TEGTBEngine", &Make<TEGTBEngine>},
}};

TEnginePtr<> CreateEngineOfKind(int kind, std::string path, std::string name, int hash) {
    if (kind < 0 || kind >= static_cast<int>(kEngineClasses.size())) return nullptr;
    const TEngineMaker make = kEngineClasses[static_cast<std::size_t>(kind)].Make;
    return make ? make(std::move(path), std::move(name), hash) : nullptr;
}

}  // namespace vqengines
