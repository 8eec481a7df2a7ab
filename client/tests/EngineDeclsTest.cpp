// The default engine entry names the first engine of the chess model's
// evaluation table.
#include <gtest/gtest.h>

#include <utility>

#include "chess/LiteralTables.h"
#include "client/EngineDecls.h"

namespace vqclient {
namespace {

TEST(EngineDecls, DefaultEngineIsTheFirstEvaluationEngine) {
    EXPECT_EQ(kDefaultEngine.Name, vqchess::EvalEngineName(1));
    EXPECT_EQ(kDefaultEngine.LibraryFile, "Tiger.dll");
    EXPECT_EQ(std::make_pair(kDefaultEngine.Setting1, kDefaultEngine.Setting2), std::make_pair(0, 2));
}

}  // namespace
}  // namespace vqclient
