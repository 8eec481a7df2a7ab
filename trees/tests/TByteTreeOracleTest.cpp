// A version-4 tree against std::map: about 200,000 keys of 1 to 127 bytes with
// random inline references, built in parts under a small budget, then
// inserted, deleted and purged with push-outs; after closing and reopening
// every key, its reference and the scan agree with the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "testing/TempFolder.h"
#include "trees/TByteTree.h"
#include "trees/TPath4.h"
#include "trees/tests/TBlobData4.h"
#include "trees/tests/Tree4TestUtil.h"

namespace {

using vqtesting::TempFolder;
using vqtrees::TByteTree;
using vqtrees::TPath4;
using namespace vqtrees::testing;

using TOracle = std::map<Bytes, Bytes>;

// Lengths run from 1 to 127, so neither the empty key nor one too long for the tree comes up.
// Equal keys do: four letters give only four keys of one byte, so callers must look in the map
// first.
Bytes RandomKey(std::mt19937& random) {
    // Most keys are short, some up to 127 bytes; short alphabets make deep
    // tries.
    const int length = 1 + static_cast<int>(random() % (random() % 8 ? 24 : 127));
    const uint32_t alphabet = random() % 2 ? 4 : 256;
    Bytes key(static_cast<size_t>(length));
    for (auto& b : key) b = static_cast<uint8_t>(random() % alphabet);
    return key;
}

Bytes RandomReference(std::mt19937& random) {
    Bytes r(5);
    for (auto& b : r) b = static_cast<uint8_t>(random());
    // Bit 1 of the first byte is the deleted mark: left random, it would hide live elements from
    // LiveScan.
    r[0] &= 0xF8;  // inline, no marks
    return r;
}

// (key, reference) of every live element in scan order.
std::vector<std::pair<Bytes, Bytes>> LiveScan(TPath4& path) {
    std::vector<std::pair<Bytes, Bytes>> out;
    for (bool ok = path.First(); ok; ok = path.Next()) {
        // A deleted element stays in its leaf until a purge, while the map drops the key at once.
        if (path.IsDeleted()) continue;
        const uint8_t* d = path.Data();
        out.emplace_back(Bytes(path.KeyBytes(), path.KeyBytes() + path.KeyBytesLength()), Bytes(d, d + 5));
    }
    return out;
}

TEST(TByteTreeOracle, AgreesWithMapAfterBuildsPushOutsAndReopen) {
    TempFolder folder;
    const std::string name = folder / "oracle";
    std::mt19937 random(2024);
    TOracle oracle;
    std::vector<std::pair<Bytes, Bytes>> before;
    {
        TByteTree tree(1000000);
        tree.SetName(name);
        TPath4 path(tree);
        tree.BeginUpdate(&TBlobData4::Make);
        while (oracle.size() < 170000) {
            const Bytes key = RandomKey(random);
            if (oracle.count(key)) continue;
            const Bytes reference = RandomReference(random);
            ASSERT_EQ(path.Insert(key.data(), static_cast<int>(key.size())), 1);
            std::copy(reference.begin(), reference.end(), path.Data());
            path.MarkDirty();
            oracle[key] = reference;
        }
        // Fails when the budget was large enough to hold the build, since then no parts were
        // joined.
        EXPECT_GE(tree.PartialCount(), 2);
        ASSERT_TRUE(tree.EndUpdate());
        ASSERT_EQ(tree.ElementCount(), static_cast<int32_t>(oracle.size()));

        tree.SetBudget(2000000);
        tree.SetPurgeDeleted(true);
        std::vector<Bytes> keys;
        // A snapshot: keys deleted later stay in it, so later draws also reach deleted elements.
        for (const auto& kv : oracle) keys.push_back(kv.first);
        for (int step = 0; step < 40000; ++step) {
            if (step % 9 == 4) {
                // Delete a key known before this phase (it may be gone already).
                const Bytes& key = keys[random() % keys.size()];
                // Search also finds elements marked deleted, hence the second test.
                const bool found = path.Search(key.data(), static_cast<int>(key.size())) && !path.IsDeleted();
                ASSERT_EQ(found, oracle.count(key) == 1);
                if (found) {
                    path.MarkDeleted();
                    // MarkDeleted leaves the count to the caller.
                    tree.DecElementCount();
                    oracle.erase(key);
                }
                continue;
            }
            // Steps 9999, 19999, 29999 and 39999; none of them is a deleting step, so all four
            // purges run.
            if (step % 10000 == 9999) tree.PurgeDeleted();
            const Bytes key = step % 5 == 0 ? keys[random() % keys.size()] : RandomKey(random);
            const Bytes reference = RandomReference(random);
            const int r = path.Insert(key.data(), static_cast<int>(key.size()));
            ASSERT_LE(r, 1);
            const bool wasLive = oracle.count(key) == 1;
            // Insert gives 0 for a key whose deleted element is still there and does not count it
            // again; the caller adds it.
            if (r == 0 && !wasLive) {
                ASSERT_TRUE(path.IsDeleted());
                tree.AddElement();
            }
            // Fails only if Insert calls a key new that the map holds: r 1 with wasLive gives true
            // against false.
            ASSERT_EQ(r == 1, !wasLive && r == 1);
            // The low bits of the new first byte are 0, so this also lifts the deleted mark.
            std::copy(reference.begin(), reference.end(), path.Data());
            path.MarkDirty();
            oracle[key] = reference;
        }
        ASSERT_EQ(tree.ElementCount(), static_cast<int32_t>(oracle.size()));
        before = LiveScan(path);
        tree.Close();
    }
    TByteTree tree(2000000);
    ASSERT_EQ(tree.Open(name, true), 0);
    EXPECT_EQ(tree.ElementCount(), static_cast<int32_t>(oracle.size()));
    TPath4 path(tree);
    const auto after = LiveScan(path);
    EXPECT_EQ(after, before) << "the same scan order after reopening";
    // Keys hang under a root for their length, so the scan order is not the map's byte order and
    // the scan must be sorted before the two are compared.
    auto sorted = after;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted.size(), oracle.size());
    EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), oracle.begin(), [](const auto& a, const auto& b) {
        return a.first == b.first && a.second == b.second;
    }));
    // The scan walks the leaves; Search must also find the way down to each key.
    for (const auto& [key, reference] : oracle) {
        ASSERT_TRUE(path.Search(key.data(), static_cast<int>(key.size())));
        ASSERT_EQ(Bytes(path.Data(), path.Data() + 5), reference);
    }
}

}  // namespace
