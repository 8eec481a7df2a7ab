// The engine list of the settings: an object list of engine entries (freed
// on Clear and with the list), one engine description and three numbers.
// The application state makes one and frees it; nothing reads it further.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/EngineDecls.h"

namespace vqclient {

class TChessProgramsList {
public:
    void Clear() { Items.clear(); }

    std::vector<std::unique_ptr<TEngineInfo>> Items;
    TEngineInfo Info;
    std::int32_t Setting1 = 17;
    std::int32_t Setting2 = 14;
    std::int32_t Setting3 = 4;
};

}  // namespace vqclient
