// Where a base's own position tree lives: the index (".ti") and data
// (".td") files, named by the base's path and type digit, else by its tree
// path and tree base type.
#pragma once

#include <string>

namespace vqdb {

class TBaseDriver;

struct TTreeFileNames {
    std::string index;
    std::string data;
};

// The first pair of which both files exist; false when neither does.
bool FindTreeFiles(TBaseDriver& base, TTreeFileNames& names);

// The second 64-byte field of the data file's header.
inline constexpr const char* kTreeBanner = "\nRavelbox Tree format. Version 1.1";

}  // namespace vqdb
