// A library-reference field of the destination fed by one of the source
// while records are appended: the two libraries and the map from source
// library records to destination ones. The generic append (BaseAppend.cpp)
// and the native one (db/bases/NativeAppend.cpp) both keep a list of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "db/core/TString.h"

namespace vqdb {

class TBaseDriver;

struct TLibraryPair {
    std::int32_t field = 0;
    TString sourceName;
    TString destinationName;
    // Index in the list of the pair whose libraries and map this one uses;
    // its own index when it owns them.
    std::size_t owner = 0;
    TBaseDriver* source = nullptr;
    TBaseDriver* destination = nullptr;
    std::vector<std::int32_t> map;
};

}  // namespace vqdb
