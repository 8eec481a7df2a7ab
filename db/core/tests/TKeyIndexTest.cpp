// The disk key index: order of equal keys, runs, bounds, repeated reading,
// its files, and agreement with `LC_ALL=C sort` on many random keys.
#include "db/core/TKeyIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "db/core/FileUtils.h"
#include "db/core/tests/StorageTestSupport.h"

namespace vqdb {
namespace {

using test::ErrorOf;
using test::ScratchFolder;

// Loads keys into a disk index, reads the merged sequence back as pairs of key and value, and
// compares it with the order expected. InsertAll gives each key its position in the input as its
// value, so the values show where equal keys ended up. ReadAll walks the merge from BeginRead to
// EndRead and can be called repeatedly on one index. A load has to be closed by EndInsert before
// reading starts. The later tests also check the bytes of the two files and compare a large merge
// with the system's sort command.
struct Out {
    std::string key;
    std::int32_t value;
    bool operator==(const Out&) const = default;
};

// `runSize` limits the keys in one run, and it bounds key bytes too: a run size of 3 takes a key
// of 300 bytes and refuses one of 301.
void InsertAll(TKeyIndex& index, std::int32_t runSize, const std::vector<std::string>& keys) {
    index.BeginInsert(runSize);
    for (std::size_t i = 0; i < keys.size(); ++i)
        index.Insert(keys[i].data(), static_cast<std::int32_t>(keys[i].size()), static_cast<std::int32_t>(i));
    index.EndInsert();
}

std::vector<Out> ReadAll(TKeyIndex& index) {
    std::vector<Out> out;
    index.BeginRead();
    for (; index.HasMore(); index.Next()) {
        // The key is copied by its stored length, not up to a zero byte, and before Next, so the
        // result does not depend on the entry after the index moves on.
        const TKeyEntry& e = index.Current();
        out.push_back({std::string(reinterpret_cast<const char*>(e.key), std::size_t(e.length)), e.value});
    }
    index.EndRead();
    return out;
}

TEST(TKeyIndex, EqualKeysKeepTheirOrderWithinARun) {
    TKeyIndex index;
    InsertAll(index, 10, {"b", "a", "ab", "a"});
    // The two "a" keys keep their load order 1, 3, and "a" comes before "ab" because a prefix
    // sorts ahead of the longer key.
    EXPECT_EQ(ReadAll(index), (std::vector<Out>{{"a", 1}, {"a", 3}, {"ab", 2}, {"b", 0}}));
    EXPECT_EQ(index.GetMaxKeyLength(), 2);
    EXPECT_EQ(index.RunCount(), 1);
}

TEST(TKeyIndex, RunsMergeIntoOneSequence) {
    TKeyIndex index;
    InsertAll(index, 2, {"e", "d", "c", "b", "a"});
    EXPECT_EQ(index.RunCount(), 3) << "runs of 2, 2 and 1 keys";
    EXPECT_EQ(ReadAll(index), (std::vector<Out>{{"a", 4}, {"b", 3}, {"c", 2}, {"d", 1}, {"e", 0}}));

    // Equal keys across runs come in the order they were loaded: the first
    // key of every run in run order, then each newly loaded one after them.
    TKeyIndex equal;
    // The runs hold the values (0,1), (2,3) and (4). The merge starts with 0, 2, 4; taking 0 loads
    // 1 behind the waiting equal keys, and taking 2 loads 3 behind that. Across runs, then, equal
    // keys do not keep their insertion order.
    InsertAll(equal, 2, {"k", "k", "k", "k", "k"});
    std::vector<std::int32_t> values;
    for (const Out& o : ReadAll(equal)) values.push_back(o.value);
    EXPECT_EQ(values, (std::vector<std::int32_t>{0, 2, 4, 1, 3}));

    // Reading again gives the same sequence.
    const auto first = ReadAll(index);
    EXPECT_EQ(ReadAll(index), first);
    // The result is 1 when there are keys to read and 0 for an empty index. Each BeginRead is
    // paired with an EndRead, also when nothing is read.
    EXPECT_EQ(index.BeginRead(), 1);
    index.EndRead();
}

TEST(TKeyIndex, KeysAreBoundedByTheRun) {
    TKeyIndex index;
    index.BeginInsert(3);
    const std::string fits(300, 'x'), over(301, 'y');
    EXPECT_EQ(ErrorOf([&] { index.Insert(over.data(), 301, 0); }), 923u);
    index.Insert(fits.data(), 300, 1);
    index.Insert("a", 1, 2);  // a new run: the first was full
    EXPECT_EQ(ErrorOf([&] { index.Insert(over.data(), 301, 3); }), 923u);
    EXPECT_EQ(ErrorOf([&] { index.Insert("a", -1, 3); }), 923u);
    index.EndInsert();
    EXPECT_EQ(index.RunCount(), 3)
        << "the full run, the run of \"a\" flushed for the long key, an empty last one";
    // The three refused keys leave no entry, and "a" comes first although it was loaded into a
    // later run than the long key.
    EXPECT_EQ(ReadAll(index), (std::vector<Out>{{"a", 2}, {fits, 1}}));

    // Keys beyond a 64 KB transfer.
    TKeyIndex large;
    std::vector<std::string> keys = {std::string(100000, 'm'), std::string(70000, 'z'),
                                     std::string(99999, 'm')};
    InsertAll(large, 2000, keys);
    const auto out = ReadAll(large);
    ASSERT_EQ(out.size(), 3u);
    // The 99999-byte key is a prefix of the 100000-byte one, so value 2 precedes value 0. Their
    // difference lies past the first 64 KB, so a comparison of the first part alone would call
    // them equal.
    EXPECT_EQ(out[0].value, 2);
    EXPECT_EQ(out[1].value, 0);
    EXPECT_EQ(out[2].key, keys[1]);
    EXPECT_EQ(large.GetMaxKeyLength(), 100000);
}

TEST(TKeyIndex, NothingInsertedReadsNothing) {
    TKeyIndex index;
    index.BeginInsert(10);
    index.EndInsert();
    EXPECT_EQ(index.BeginRead(), 0);
    EXPECT_FALSE(index.HasMore());
    index.EndRead();
}

TEST(TKeyIndex, NamedFilesStayAndHoldTheRuns) {
    ScratchFolder folder;
    const std::string base = folder / "games";
    // The old content is longer than the new index, so anything left of it would show in the size:
    // three records of 12 bytes make 36.
    test::WriteWholeFile(base + ".#si", std::vector<std::uint8_t>(5000, 1));
    {
        // The inner scope destroys the index before its files are read from disk.
        TKeyIndex index(base);
        InsertAll(index, 2, {"cc", "a", "bbb"});
        EXPECT_EQ(ReadAll(index).front().key, "a");
    }
    const auto records = test::ReadWholeFile(base + ".#si");
    const auto bytes = test::ReadWholeFile(base + ".#sd");
    ASSERT_EQ(records.size(), 36u) << "the old file was replaced";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "acc"
              "bbb")
        << "runs (a, cc) and (bbb)";
    // A record is three 32-bit numbers stored lowest byte first. Field 1 of record 2, for
    // instance, starts at byte 12 * 2 + 4 = 28.
    const auto field = [&](std::size_t record, std::size_t i) {
        const std::size_t at = 12 * record + 4 * i;
        return records[at] | records[at + 1] << 8 | records[at + 2] << 16 | records[at + 3] << 24;
    };
    const int expected[3][3] = {{0, 1, 1}, {1, 2, 0}, {3, 3, 2}};  // offset, length, value
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(field(r, i), expected[r][i]) << r << " " << i;
}

TEST(TKeyIndex, AgreesWithSortOnRandomKeys) {
    ScratchFolder folder;
    std::mt19937 random(8);
    std::vector<std::string> keys(200000);
    for (std::string& key : keys) {
        // Length 0 is included, so empty keys are sorted and merged as well.
        key.resize(std::uniform_int_distribution<std::size_t>(0, 12)(random));
        // Bytes 1-255 but the line end; a small alphabet makes many prefixes
        // and equal keys.
        for (char& c : key) {
            const int b = std::uniform_int_distribution<int>(0, 5)(random) == 0
                              ? std::uniform_int_distribution<int>(1, 255)(random)
                              : 'a' + std::uniform_int_distribution<int>(0, 2)(random);
            c = static_cast<char>(b == '\n' ? 'n' : b);
        }
    }
    std::string lines;
    for (const std::string& key : keys) lines += key + '\n';
    test::WriteWholeFile(folder / "keys", std::vector<std::uint8_t>(lines.begin(), lines.end()));
    // In the C locale sort compares plain byte values. Another locale could order letters and
    // bytes above 127 differently from the index.
    test::Capture({"env", "LC_ALL=C", "sort", "-o", folder / "sorted", folder / "keys"});
    const auto sortedBytes = test::ReadWholeFile(folder / "sorted");
    ASSERT_EQ(sortedBytes.size(), lines.size()) << "sort gave no output";

    TKeyIndex index;
    InsertAll(index, 1000, keys);
    EXPECT_EQ(index.RunCount(), 200);
    std::string merged;
    std::vector<bool> seen(keys.size());
    std::size_t wrongValues = 0;
    for (const Out& o : ReadAll(index)) {
        merged += o.key + '\n';
        // Equal keys may come out in another order than they went in, so values are not compared
        // with a fixed list. Each value must instead name an input key with the same text and must
        // not have been seen before.
        wrongValues += keys[std::size_t(o.value)] != o.key || seen[std::size_t(o.value)];
        seen[std::size_t(o.value)] = true;
    }
    EXPECT_EQ(wrongValues, 0u);
    // Compared as a truth value, so a failure does not print both long texts.
    EXPECT_TRUE(merged == std::string(sortedBytes.begin(), sortedBytes.end()));
}

}  // namespace
}  // namespace vqdb
