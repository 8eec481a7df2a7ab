// U and full trees against a map of key -> numbers: 300,000 adds in the
// pattern of the database library's tree builder (a new key gets one number,
// a known key's list is read, extended and written back) over packed
// positions of random games, at budgets giving no spill, one spill and about
// twenty. The closed trees are reopened read-only and compared by search and
// by a sorted scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "arbor/TTreeHandler.h"
#include "arbor/TreeClosing.h"
#include "arbor/tests/PackedKeys.h"
#include "arbor/tests/TreeTestUtil.h"
#include "testing/Files.h"

namespace arbor::test {
namespace {

constexpr int kAdds = 300'000;
using TOracle = std::map<Bytes, std::vector<uint32_t>>;

// The adds: 20,000 keys, 40% of them added once, 30% twice and 30% between
// 20 and 73 times, in a shuffled order; the number of an add is its index.
const std::vector<const Bytes*>& Adds() {
    static const std::vector<Bytes> keys = RandomGameKeys(3, 20'000);
    static const std::vector<const Bytes*> adds = [] {
        std::mt19937 random(4);
        std::vector<const Bytes*> list;
        const size_t ones = keys.size() * 4 / 10, twos = keys.size() * 3 / 10;
        for (size_t i = 0; i < ones + twos; ++i) list.insert(list.end(), i < ones ? 1 : 2, &keys[i]);
        for (size_t i = ones + twos; list.size() < kAdds; i = i + 1 < keys.size() ? i + 1 : ones + twos)
            list.insert(list.end(), std::min<size_t>(20 + random() % 54, kAdds - list.size()), &keys[i]);
        std::shuffle(list.begin(), list.end(), random);
        return list;
    }();
    return adds;
}

struct TBuilt {
    TOracle oracle;
    int32_t peakBytes = 0;
    int32_t spills = 0;
};

using vqtesting::FilesIn;

TBuilt Build(TTreeHandler& handler, bool full, const std::string& name, int32_t budget) {
    TBuilt built;
    auto* data = static_cast<TFullDllData*>(handler.CreateTree(budget, name, 0, 0));
    EXPECT_NE(nullptr, data);
    if (!data) return built;
    data->BeginUpdate();
    uint32_t n = 0;
    for (const Bytes* key : Adds()) {
        AddNumber(*data, *key, n);
        built.oracle[*key].push_back(n++);
        built.peakBytes = std::max(built.peakBytes, data->Tree().BytesHeld());
    }
    built.spills = data->Tree().TemporaryNumber();
    const bool complete = full ? CloseFullTreeData(static_cast<TFullTreeHandler&>(handler), data, nullptr, {})
                               : CloseUTreeData(static_cast<TUTreeHandler&>(handler),
                                                static_cast<TDllData*>(data), nullptr, {});
    EXPECT_TRUE(complete);
    if (!full) std::erase_if(built.oracle, [](const auto& e) { return e.second.size() < 2; });
    return built;
}

void Check(TTreeHandler& handler, const std::string& name, const TOracle& oracle, const char* stage) {
    auto* data = static_cast<TFullDllData*>(handler.OpenTree(1 << 24, name, 0, true));
    ASSERT_NE(nullptr, data) << stage;
    EXPECT_EQ(static_cast<int32_t>(oracle.size()), data->GetElementCount()) << stage;
    for (const auto& [key, numbers] : oracle) {
        ASSERT_TRUE(data->SeekKey(key.data(), static_cast<int>(key.size()))) << stage;
        ASSERT_EQ(numbers, NumbersOf(*data)) << stage;
    }
    auto it = oracle.begin();
    for (bool more = data->Path()->First(); more; more = data->Next(), ++it) {
        ASSERT_NE(oracle.end(), it) << stage;
        const auto numbers = NumbersOf(*data);
        ASSERT_EQ(it->first, Bytes(data->Path5().Key(), data->Path5().Key() + data->Path5().KeyLength()))
            << stage;
        ASSERT_EQ(it->second, numbers) << stage;
    }
    EXPECT_EQ(oracle.end(), it) << stage;
    handler.CloseData(data);
}

// (full tree, budget, fewest and most spills)
struct TOracleCase {
    const char* name;
    bool full;
    int32_t budget;
    int minSpills, maxSpills;
};

class TreeBuildOracle : public ::testing::TestWithParam<TOracleCase> {};

// The whole tree holds about 1.5 MB at its largest.
TEST_P(TreeBuildOracle, MatchesTheMapAfterReopening) {
    const TOracleCase& c = GetParam();
    TempFolder folder;
    TUTreeHandler uHandler;
    TFullTreeHandler fullHandler;
    TTreeHandler& handler = c.full ? static_cast<TTreeHandler&>(fullHandler) : uHandler;
    const TBuilt built = Build(handler, c.full, folder / "t", c.budget);
    EXPECT_LE(c.minSpills, built.spills);
    EXPECT_GE(c.maxSpills, built.spills);
    Check(handler, folder / "t", built.oracle, c.name);
    EXPECT_EQ(2u, FilesIn(folder.Path()).size());
}

INSTANTIATE_TEST_SUITE_P(Budgets, TreeBuildOracle,
                         ::testing::Values(TOracleCase{"UTreeNoSpill", false, 1 << 30, 0, 0},
                                           TOracleCase{"UTreeOneSpill", false, 1'200'000, 1, 1},
                                           TOracleCase{"UTreeTwentySpills", false, 180'000, 12, 28},
                                           TOracleCase{"FullTreeNoSpill", true, 1 << 30, 0, 0},
                                           TOracleCase{"FullTreeOneSpill", true, 1'200'000, 1, 1},
                                           TOracleCase{"FullTreeTwentySpills", true, 180'000, 12, 28}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace arbor::test
