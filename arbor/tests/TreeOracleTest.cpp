// Version-5 tree against std::map: random self-delimiting keys inserted,
// searched, rewritten with longer and shorter data and deleted, at a budget
// that forces push-outs and at a large one; then closed and reopened (also
// read-only) and compared by search, serial scan, sorted scan and numbering.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "arbor/TByteTree5.h"
#include "arbor/TPath5.h"
#include "arbor/TSortPath5.h"
#include "arbor/tests/TreeTestUtil.h"

namespace arbor::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A key starts with its own length (8..32), so no key is a prefix of another.
// Some keys draw their bytes from a small alphabet, which makes long shared
// prefixes and deep branches.
Bytes RandomKey(std::mt19937& rng) {
    // rng() % 25 is 0 to 24, so the length is 8 to 32 and fits the first byte.
    const int length = 8 + static_cast<int>(rng() % 25);
    Bytes key(static_cast<size_t>(length));
    key[0] = static_cast<uint8_t>(length);
    const bool narrow = rng() % 4 == 0;
    // Starts at 1 to keep the length byte. About one key in four is narrow, with the bytes 0, 127
    // and 254 only.
    for (int i = 1; i < length; ++i)
        key[static_cast<size_t>(i)] =
            narrow ? static_cast<uint8_t>(rng() % 3 * 127) : static_cast<uint8_t>(rng());
    return key;
}

// Data is its own length byte followed by that many bytes, so bytes left zero
// behind it read back as the same record.
Bytes RandomData(std::mt19937& rng) {
    // 0 to 40 bytes follow the length byte, so a record has 1 to 41 bytes and is never empty.
    const int length = static_cast<int>(rng() % 41);
    Bytes data(static_cast<size_t>(length) + 1);
    data[0] = static_cast<uint8_t>(length);
    // The | 1 makes each byte odd and so never zero: a lost byte that reads as zero cannot pass
    // for data.
    for (int i = 1; i <= length; ++i) data[static_cast<size_t>(i)] = static_cast<uint8_t>(rng() | 1);
    return data;
}

// The tree may hand back more bytes than were stored, provided the rest are zero. Stored 02 05 07
// matches 02 05 07 00 00 but not 02 05 07 09. The length test comes first, as it keeps std::equal
// inside the data.
bool SameRecord(const Bytes& stored, const uint8_t* data, int32_t length) {
    if (length < static_cast<int32_t>(stored.size())) return false;
    if (!std::equal(stored.begin(), stored.end(), data)) return false;
    for (int32_t i = static_cast<int32_t>(stored.size()); i < length; ++i)
        if (data[i] != 0) return false;
    return true;
}

void CheckSearches(TByteTree5& tree, const std::map<Bytes, Bytes>& oracle, const std::vector<Bytes>& gone,
                   const char* stage) {
    TPath5 path(tree);
    for (const auto& [key, data] : oracle) {
        ASSERT_TRUE(path.Search(key.data(), static_cast<int>(key.size()))) << stage;
        ASSERT_TRUE(SameRecord(data, path.Data(), path.DataLength())) << stage;
        path.Leave();
    }
    for (const Bytes& key : gone) {
        // A key deleted and later inserted again stays in `gone`, so only those absent from the
        // map must be missing from the tree.
        if (oracle.count(key)) continue;
        ASSERT_FALSE(path.Search(key.data(), static_cast<int>(key.size()))) << stage;
    }
}

// Scans yield (key, data) pairs; the key length is read from the key's first byte.
template <class Path>
std::vector<std::pair<Bytes, Bytes>> Scan(TByteTree5& tree) {
    // The path type sets the order: TPath5 gives the serial scan, TSortPath5 the sorted one.
    std::vector<std::pair<Bytes, Bytes>> out;
    Path path(tree);
    for (bool more = path.First(); more; more = path.Next()) {
        const int length = path.Key()[0];
        // The scan does not know where a key ends. Its length must be set before the data can be
        // moved past it; only then do Data and DataLength cover the record alone.
        path.SetKeyLength(length);
        path.AdvanceDataPastKey();
        out.emplace_back(Bytes(path.Key(), path.Key() + length),
                         Bytes(path.Data(), path.Data() + path.DataLength()));
    }
    return out;
}

// Serial order is free, so equal counts, no key twice and each key found in the map together prove
// the same set. The sorted scan must also match the map's order, which is by unsigned bytes. The
// map must not be empty, as serial.size() - 1 is used as an index below.
void CheckScans(TByteTree5& tree, const std::map<Bytes, Bytes>& oracle, const char* stage) {
    const auto serial = Scan<TPath5>(tree);
    ASSERT_EQ(oracle.size(), serial.size()) << stage;
    std::set<Bytes> seen;
    for (const auto& [key, data] : serial) {
        ASSERT_TRUE(seen.insert(key).second) << stage << ": a key twice";
        const auto it = oracle.find(key);
        ASSERT_TRUE(it != oracle.end()) << stage << ": a key not in the map";
        ASSERT_TRUE(SameRecord(it->second, data.data(), static_cast<int32_t>(data.size()))) << stage;
    }
    const auto sorted = Scan<TSortPath5>(tree);
    ASSERT_EQ(oracle.size(), sorted.size()) << stage;
    auto it = oracle.begin();
    for (const auto& [key, data] : sorted) {
        ASSERT_EQ(it->first, key) << stage << ": sorted scan out of order";
        ++it;
    }
    TPath5 counter(tree);
    ASSERT_EQ(static_cast<int32_t>(oracle.size()), counter.CountElements()) << stage;
    for (size_t n : {size_t{0}, serial.size() / 3, serial.size() - 1}) {
        // Numbers start at 0 and follow the serial scan, so the first, one from a third of the way
        // and the last are checked against it.
        ASSERT_TRUE(counter.GoToNumber(static_cast<int32_t>(n))) << stage;
        ASSERT_TRUE(std::equal(serial[n].first.begin(), serial[n].first.end(), counter.Key())) << stage;
    }
}

void RunOracle(int32_t budget, int keys, uint32_t seed) {
    TempFolder dir;
    std::mt19937 rng(seed);
    std::map<Bytes, Bytes> oracle;
    // `live` holds the same keys as the map, once each, so that a random one can be picked by
    // index.
    std::vector<Bytes> live;
    std::vector<Bytes> gone;
    {
        TByteTree5 tree(budget);
        ASSERT_TRUE(tree.CreateTree(dir / "t"));
        TPath5 path(tree);
        int inserted = 0;
        // Counts insertions of absent keys and does not fall on deletion. Insert A and B, delete
        // A, insert A again: newKeys is 3 while the map holds 2.
        int32_t newKeys = 0;
        // Only the first branch advances `inserted`, overwrites included, so about twice as many
        // operations run as `keys` says.
        while (inserted < keys) {
            const int op = static_cast<int>(rng() % 100);
            // An empty `live` always leads here, which keeps the `% live.size()` below from
            // dividing by zero.
            if (op < 50 || live.empty()) {
                Bytes key = RandomKey(rng);
                Bytes data = RandomData(rng);
                // Must be read before the map is updated: Put gives 0 for a key already there and
                // 1 for a new one, a deleted key counting as new.
                const bool present = oracle.count(key) != 0;
                ASSERT_EQ(present ? 0 : 1, Put(path, key, data));
                if (!present) {
                    live.push_back(key);
                    ++newKeys;
                }
                oracle[key] = data;
                ++inserted;
            } else if (op < 65) {
                const Bytes& key = live[rng() % live.size()];
                Bytes got;
                ASSERT_TRUE(path.Search(key.data(), static_cast<int>(key.size())));
                ASSERT_TRUE(SameRecord(oracle[key], path.Data(), path.DataLength()));
                path.Leave();
            } else if (op < 78) {
                const Bytes& key = live[rng() % live.size()];
                Bytes data = RandomData(rng);
                ASSERT_TRUE(path.Search(key.data(), static_cast<int>(key.size())));
                // Acts on the element the search stopped at, so it has to come before Leave. The
                // new record may be longer or shorter than the old one.
                path.ReplaceElementData(data.data(), static_cast<int32_t>(data.size()));
                path.Leave();
                oracle[key] = data;
            } else if (op < 86) {
                const size_t i = rng() % live.size();
                // A copy, because live[i] is overwritten below while the key is still needed for
                // `gone`.
                const Bytes key = live[i];
                ASSERT_TRUE(path.Search(key.data(), static_cast<int>(key.size())));
                path.MarkDeleted();
                path.Leave();
                oracle.erase(key);
                // The last key fills the gap, which keeps removal cheap; the order of `live` does
                // not matter.
                live[i] = live.back();
                live.pop_back();
                gone.push_back(key);
            } else if (op < 93 || gone.empty()) {
                const Bytes key = RandomKey(rng);
                ASSERT_EQ(oracle.count(key) != 0, path.Search(key.data(), static_cast<int>(key.size())));
                path.Leave();
            } else {
                const Bytes key = gone[rng() % gone.size()];
                // `gone` is never trimmed, so the key may be back in the tree already; inserting
                // it would then give 0, not 1.
                if (oracle.count(key)) continue;
                Bytes data = RandomData(rng);
                ASSERT_EQ(1, Put(path, key, data));
                ++newKeys;
                oracle[key] = data;
                live.push_back(key);
            }
        }
        CheckSearches(tree, oracle, gone, "before close");
        // ElementCount still includes deleted elements, unlike CountElements in CheckScans, which
        // must equal the map's size.
        ASSERT_EQ(newKeys, tree.ElementCount());
        tree.Close();
        // Opened only after Close, and gone at the end of the block, before the loop below opens
        // the files again.
        TByteTree5 check(budget);
        ASSERT_EQ(0, check.OpenTree(dir / "t", false));
        EXPECT_EQ(newKeys, check.ElementCount());
    }
    // Neither pass changes the tree, so one map serves both.
    for (bool readOnly : {false, true}) {
        TByteTree5 tree(budget);
        ASSERT_EQ(0, tree.OpenTree(dir / "t", readOnly));
        const char* stage = readOnly ? "reopened read-only" : "reopened";
        CheckSearches(tree, oracle, gone, stage);
        CheckScans(tree, oracle, stage);
        tree.Close();
    }
}

TEST(TreeOracle, SmallBudgetForcesPushOuts) {
    // Keys average 20 bytes and records 21, so 15000 insertions bring in about 615000 bytes, twice
    // the budget's figure.
    RunOracle(300000, 15000, 17);
}

TEST(TreeOracle, LargeBudget) {
    // 256 << 20 is 268435456, which fits int32_t and is far above the roughly 1 MB that 25000
    // insertions bring in.
    RunOracle(256 << 20, 25000, 18);
}

}  // namespace
}  // namespace arbor::test
