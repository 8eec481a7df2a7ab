// Allocation, the byte-block routines and the chained hash table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "db/core/Memory.h"
#include "db/core/TChainedHashTable.h"
#include "vq41db.h"

namespace vqdb {
namespace {

TEST(Memory, ZeroSizesGiveNullWithoutError) {
    EXPECT_EQ(MemAlloc(0), nullptr);
    void* block = MemAlloc(10);
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "0123456789", 10);
    block = MemRealloc(block, 100000);
    EXPECT_EQ(std::memcmp(block, "0123456789", 10), 0);
    EXPECT_EQ(MemRealloc(block, 0), nullptr);
    MemFree(nullptr);
    EXPECT_GT(GetFreeMemory(), 0u);
    EXPECT_GT(GetAvailableMemory(), 0);
}

TEST(Memory, CompareFillAndFind) {
    const struct {
        const char* a;
        long countA;
        const char* b;
        long countB;
        int expected;
    } cases[] = {
        {"abc", 3, "abcd", 4, -1}, {"abcd", 4, "abc", 3, 1}, {"abc", 3, "abc", 3, 0},
        {"abd", 3, "abcd", 4, 1},  {"", 0, "", 0, 0},        {"\xff", 1, "\x01", 1, 1},
        {"a", -5, "b", 1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Compare(c.a, c.countA, c.b, c.countB), c.expected) << c.a << " / " << c.b;
        // The export refuses a negative count (Error 12): 0.
        EXPECT_EQ(::CompareCounted(const_cast<char*>(c.a), c.countA, const_cast<char*>(c.b), c.countB),
                  c.countA < 0 ? 0 : c.expected);
    }
    EXPECT_EQ(Compare("abc", "abd", 2), 0);
    EXPECT_EQ(Compare("abc", "abd", 3), -1);
    EXPECT_EQ(Compare("\x80", "\x7f", 1), 1);  // unsigned bytes
    EXPECT_EQ(Compare("a", "b", 0), 0);
    EXPECT_EQ(Compare("a", "b", -1), 0);

    char block[11] = "0123456789";
    Fill(block + 1, 7, 'x');
    ::Fill(block + 8, 1, 'y');
    Fill(block, -3, 'z');
    EXPECT_STREQ(block, "0xxxxxxxy9");

    EXPECT_EQ(FindByte('y', block, 10), 8);
    EXPECT_EQ(FindByte('q', block, 10), 10);
    EXPECT_EQ(FindByte('0', block, 0), 0);
    EXPECT_EQ(FindByte('0', block, -4), 0);
}

TEST(Memory, SwapMovesARangeOverItsNeighbours) {
    const struct {
        long position, length, shift;
        const char* expected;
    } cases[] = {
        {1, 2, 2, "ADEBC"}, {1, 2, -1, "BCADE"}, {0, 5, 0, "ABCDE"},
        {0, 1, 4, "BCDEA"}, {4, 1, -4, "EABCD"}, {2, 0, 2, "ABCDE"},
    };
    for (const auto& c : cases) {
        std::string block = "ABCDE";
        Swap(block.data(), c.position, c.length, c.shift);
        EXPECT_EQ(block, c.expected) << c.position << " " << c.length << " " << c.shift;
        block = "ABCDE";
        ::Swap(block.data(), c.position, c.length, c.shift);
        EXPECT_EQ(block, c.expected) << "export " << c.position << " " << c.length << " " << c.shift;
    }
}

TEST(Memory, SwapAgreesWithRotateForAnyBufferSize) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        const int size = 1 + random() % 200;
        std::vector<unsigned char> block(size);
        for (auto& b : block) b = static_cast<unsigned char>(random());
        const long position = random() % size;
        const long length = random() % (size - position + 1);
        const long shift = long(random() % (size + 1)) - position;  // target start inside the block
        if (position + shift + length > size) continue;
        std::vector<unsigned char> expected = block;
        if (shift > 0)
            std::rotate(expected.begin() + position, expected.begin() + position + length,
                        expected.begin() + position + length + shift);
        else
            std::rotate(expected.begin() + position + shift, expected.begin() + position,
                        expected.begin() + position + length);
        const long chunk = round % 4 == 0 ? 1 : 1 + random() % 16;
        std::vector<unsigned char> chunked = block;
        SwapChunked(chunked.data(), position, length, shift, chunk);
        ASSERT_EQ(chunked, expected) << position << " " << length << " " << shift << " chunk " << chunk;
        Swap(block.data(), position, length, shift);
        ASSERT_EQ(block, expected) << position << " " << length << " " << shift;
    }
}

std::vector<std::int32_t> Walk(const TChainedHashTable& table, std::vector<std::int32_t>* values = nullptr) {
    std::vector<std::int32_t> keys;
    std::int32_t key = 0, value = 0;
    for (auto* node = table.First(); node;) {
        table.Next(node, key, value);
        keys.push_back(key);
        if (values) values->push_back(value);
    }
    return keys;
}

TEST(ChainedHashTable, ChainsKeepAscendingKeysNewestFirst) {
    TChainedHashTable table;
    EXPECT_EQ(table.First(), nullptr);
    table.Init(0, 1);
    table.Insert(5, 1);
    table.Insert(3, 2);
    table.Insert(5, 3);
    std::vector<std::int32_t> values;
    EXPECT_EQ(Walk(table, &values), (std::vector<std::int32_t>{3, 5, 5}));
    EXPECT_EQ(values, (std::vector<std::int32_t>{2, 3, 1}));  // the second 5 ahead of the first
    EXPECT_EQ(table.Bucket(3), 1u);
    EXPECT_EQ(table.Bucket(4), 0u);
}

TEST(ChainedHashTable, WalksBucketsInOrderWithShiftAndNegativeKeys) {
    TChainedHashTable table;
    table.Init(4, 2);  // bucket = (key >> 4) & 3
    for (std::int32_t key : {0x35, 0x12, -1, 0x10, 0x01, 0x22, -16}) table.Insert(key, key * 2);
    // Buckets: 0 {0x01}, 1 {0x10, 0x12}, 2 {0x22}, 3 {-16, -1, 0x35}.
    EXPECT_EQ(Walk(table), (std::vector<std::int32_t>{0x01, 0x10, 0x12, 0x22, -16, -1, 0x35}));

    table.Init(0, 3);  // frees the earlier nodes
    EXPECT_EQ(table.First(), nullptr);
    for (std::int32_t key = 0; key < 5000; ++key) table.Insert(4999 - key, key);
    const auto keys = Walk(table);
    ASSERT_EQ(keys.size(), 5000u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.begin() + 625));  // bucket 0: 0, 8, 16, ...
    table.Clear();
    EXPECT_EQ(table.First(), nullptr);

    // Keys in any order, equal ones among them: read in order, the newest of
    // equal keys ahead.
    table.Init(0, 1);
    std::vector<std::int32_t> values;
    const std::int32_t inserted[] = {2, 4, 6, 4, 8, 0, 8, 10, 6};
    for (std::int32_t i = 0; i < 9; ++i) table.Insert(inserted[i], i);
    EXPECT_EQ(Walk(table, &values), (std::vector<std::int32_t>{0, 2, 4, 4, 6, 6, 8, 8, 10}));
    EXPECT_EQ(values, (std::vector<std::int32_t>{5, 0, 3, 1, 8, 2, 6, 4, 7}));
    table.Insert(4, 9);  // after a read
    values.clear();
    EXPECT_EQ(Walk(table, &values), (std::vector<std::int32_t>{0, 2, 4, 4, 4, 6, 6, 8, 8, 10}));
    EXPECT_EQ(values, (std::vector<std::int32_t>{5, 0, 9, 3, 1, 8, 2, 6, 4, 7}));
    table.Clear();
    EXPECT_EQ(table.First(), nullptr);
}

}  // namespace
}  // namespace vqdb
