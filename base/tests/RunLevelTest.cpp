// The one reading of the environment that decides whether a missing tool,
// sample or system facility skips a test or fails it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "testing/RequireTool.h"

namespace vqtesting {
namespace {

// Sets or clears the three variables for the test and puts back what was
// there.
class RunLevelEnvironment {
public:
    RunLevelEnvironment() {
        for (int i = 0; i < 3; ++i)
            if (const char* v = std::getenv(kNames[i])) saved_[i] = v;
    }
    ~RunLevelEnvironment() {
        for (int i = 0; i < 3; ++i) Put(kNames[i], saved_[i]);
    }
    static void Put(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    static constexpr const char* kNames[3] = {"VQ_REQUIRE_TOOLS", "VQ_REQUIRE_SAMPLES", "CI"};

private:
    std::optional<std::string> saved_[3];
};

TEST(RunLevel, ScriptsAndCiVariable) {
    const RunLevelEnvironment restore;
    using V = std::optional<std::string>;
    const struct {
        const char* name;
        V tools, samples, ci;
        TRunLevel level;
    } cases[] = {
        {"nothing set", {}, {}, {}, TRunLevel::Local},
        {"build.sh test", "1", {}, {}, TRunLevel::Tools},
        {"build.sh test under .ci/run", "1", "1", {}, TRunLevel::Ci},
        {".ci/run alone", {}, "1", {}, TRunLevel::Ci},
        {"a CI service", {}, {}, "true", TRunLevel::Ci},
        {"CI=1 with build.sh test", "1", {}, "1", TRunLevel::Ci},
        {"CI=false", "1", {}, "false", TRunLevel::Tools},
        {"CI=0", {}, {}, "0", TRunLevel::Local},
        {"CI empty", {}, {}, "", TRunLevel::Local},
        {"only 1 counts", "yes", "0", {}, TRunLevel::Local},
    };
    for (const auto& c : cases) {
        RunLevelEnvironment::Put("VQ_REQUIRE_TOOLS", c.tools);
        RunLevelEnvironment::Put("VQ_REQUIRE_SAMPLES", c.samples);
        RunLevelEnvironment::Put("CI", c.ci);
        EXPECT_EQ(RunLevel(), c.level) << c.name;
        EXPECT_EQ(ToolsRequired(), c.level != TRunLevel::Local) << c.name;
        EXPECT_EQ(CiRequired(), c.level == TRunLevel::Ci) << c.name;
    }
}

}  // namespace
}  // namespace vqtesting
