// Tests that need an installed program or data file (the packages of
// .ci/packages), outside sample files or a facility of the system: on a
// developer's machine a missing one skips the test; with VQ_REQUIRE_TOOLS=1
// (set by `build.sh test`) a missing tool fails it, and under CI anything
// missing, so that a broken install cannot pass as a run of skips. RunLevel
// is the one place that reads the environment for it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "testing/EcoReference.h"

namespace vqtesting {

// How strictly the run takes what a test needs from outside the project.
enum class TRunLevel {
    Local,  // a developer's run: anything missing skips
    Tools,  // VQ_REQUIRE_TOOLS=1 (`build.sh test`): a missing tool fails
    // VQ_REQUIRE_SAMPLES=1 (.ci/run), or CI set to anything but "", "0" or
    // "false": a missing tool, sample or system facility fails
    Ci,
};

inline TRunLevel RunLevel() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && std::string_view(value) == "1";
    };
    if (set("VQ_REQUIRE_SAMPLES")) return TRunLevel::Ci;
    if (const char* ci = std::getenv("CI")) {
        const std::string_view v(ci);
        if (!v.empty() && v != "0" && v != "false") return TRunLevel::Ci;
    }
    return set("VQ_REQUIRE_TOOLS") ? TRunLevel::Tools : TRunLevel::Local;
}

// A missing tool is a failure.
inline bool ToolsRequired() {
    return RunLevel() >= TRunLevel::Tools;
}
// A missing sample or system facility is a failure.
inline bool CiRequired() {
    return RunLevel() == TRunLevel::Ci;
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

// Outside sample files lie beside the checkout, in ../shared/data; a clone
// alone has none. They are required under CI; elsewhere a test that needs
// them is skipped, saying so. The formats they show are also covered by
// files the project's own writers make.

// The path of a sample below ../shared/data ("cbh/Capa").
inline std::string SampleDataPath(std::string_view relative) {
    return std::string(VQ_SOURCE_DIR) + "/../shared/data/" + std::string(relative);
}

// True when the sample (a file or folder below ../shared/data) may be read;
// otherwise the running test is failed (under CI) or skipped, and the caller
// returns at once:
//   if (!vqtesting::RequireSampleData("cbh")) return;
inline bool RequireSampleData(std::string_view relative) {
    const std::string path = SampleDataPath(relative);
    if (::access(path.c_str(), R_OK) == 0) return true;
    if (CiRequired()) {
        [&] { FAIL() << "sample data " << path << " is missing, and CI requires it"; }();
    } else {
        [&] {
            GTEST_SKIP() << "sample data " << path
                         << " is not beside the checkout (../shared/data): skipped; CI requires it";
        }();
    }
    return false;
}

// The PGN tool and its opening file.
inline bool RequireEcoReference() {
    return RequireInstalled({kPgnExtractTool}, true) && RequireInstalled({kEcoFile}, false);
}

}  // namespace vqtesting
