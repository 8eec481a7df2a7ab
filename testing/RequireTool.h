// Tests that need an installed program or data file (the packages of
// .ci/packages): on a developer's machine a missing one skips the test; with
// VQ_REQUIRE_TOOLS=1 (set by `build.sh test`) it fails it, so that a broken
// install cannot pass as a run of skips.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "testing/EcoReference.h"

namespace vqtesting {

// True when VQ_REQUIRE_TOOLS=1: a missing tool is a failure.
inline bool ToolsRequired() {
    const char* value = std::getenv("VQ_REQUIRE_TOOLS");
    return value != nullptr && std::string_view(value) == "1";
}

// True when every path may be read (and, for `programs`, run). Otherwise
// the running test is failed or skipped as above, naming what is missing,
// and the caller returns at once:
//   if (!vqtesting::RequireTool("/usr/bin/pdfinfo")) return;
inline bool RequireInstalled(std::initializer_list<std::string_view> paths, bool programs) {
    std::string missing;
    for (std::string_view path : paths)
        if (::access(std::string(path).c_str(), programs ? X_OK : R_OK) != 0)
            missing += (missing.empty() ? "" : ", ") + std::string(path);
    if (missing.empty()) return true;
    if (ToolsRequired()) {
        // Fatal, so that a fixture's SetUp stops the test too.
        [&] { FAIL() << missing << " is not installed, and VQ_REQUIRE_TOOLS=1 (see .ci/packages)"; }();
    } else {
        [&] { GTEST_SKIP() << missing << " is not installed (see .ci/packages)"; }();
    }
    return false;
}

inline bool RequireTool(std::string_view program) {
    return RequireInstalled({program}, true);
}
inline bool RequireTool(std::initializer_list<std::string_view> programs) {
    return RequireInstalled(programs, true);
}

// The PGN tool and its opening file.
inline bool RequireEcoReference() {
    return RequireInstalled({kPgnExtractTool}, true) && RequireInstalled({kEcoFile}, false);
}

}  // namespace vqtesting
