// Private temporary folders of the tests.
#include "testing/TempFolder.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/Files.h"

namespace vqtesting {

TempFolder::TempFolder(std::string_view prefix, std::string_view parent) {
    const std::string base = parent.empty() ? vqbase::TempRoot() : std::string(parent);
    path_ = vqbase::MakePrivateFolder(base, std::string(prefix) + "-");
    // Throwing here means the destructor does not run, so remove_all is not called with the empty
    // path.
    if (path_.empty()) throw std::runtime_error("cannot make a temporary folder below " + base);
}

TempFolder::~TempFolder() {
    // With an error code, a failed removal is reported there instead of thrown out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace vqtesting
