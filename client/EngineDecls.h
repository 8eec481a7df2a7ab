// Declarations shared by the engine and tree configuration settings: the
// default engine entry and the record classes those settings fill and read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vqclient {

struct TDefaultEngineEntry {
    std::string_view Name;
    std::string_view LibraryFile;
    std::int32_t Setting1;
    std::int32_t Setting2;
};
inline constexpr TDefaultEngineEntry kDefaultEngine{"Tiger 12.0", "Tiger.dll", 0, 2};

// One engine description; the engine settings create one and free it.
class TEngineInfo {};

// One item of the tree configuration.
class TConfigItem {
public:
    std::uint8_t ItemKind = 0;
    std::string FileName;
    std::string Folder;
    std::uint8_t Flags = 0;
    std::int32_t Size = 0;
    std::int32_t Second = 0;
};

}  // namespace vqclient
