/*
 * Checks a store that keeps, for each item from 0 up to a last item, a chain of texts with a kind
 * byte, all in one byte buffer. Contents reads a store through its public methods for comparison
 * with a model, while Decode takes the packed stream apart so that tests can check item offsets
 * and record bytes. The remaining tests cover merging, reordering, random round trips and damaged
 * streams, which must leave an empty store.
 */
#include "trees/TTreeAnt.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "trees/tests/TestStream.h"

using vqtrees::BitWidthOf;
using vqtrees::TBitStream;
using vqtrees::TTreeAnt;

namespace {

using Stream = vqtrees::test::TestStream;

// The packed header of a store: its length, the (item, offset) pairs, and the
// position of the buffer bytes that follow.
struct Packed {
    uint32_t length = 0;
    std::vector<std::pair<uint32_t, uint32_t>> items;
    // A pointer to the stream's current position, not a copy. Its first byte is the one at store
    // offset 1, as offset 0 is never written.
    const uint8_t* bytes = nullptr;
};

Packed Decode(TBitStream& s, int32_t n) {
    Packed p;
    const uint32_t w = s.ReadBits(5);
    p.length = s.ReadBits(w);
    // A length of 1 means no records, and the packed form ends right there.
    if (p.length < 2) return p;
    // Item numbers and the number of items share this width: n = 1 gives BitWidthOf(2) = 2 bits.
    const uint32_t d = BitWidthOf(static_cast<uint32_t>(n) + 1);
    for (uint32_t k = s.ReadBits(d); k > 0; --k) {
        // Read in a statement of its own, because the order in which function arguments are
        // evaluated is unspecified and the item comes before its offset in the stream.
        const uint32_t item = s.ReadBits(d);
        p.items.emplace_back(item, s.ReadBits(w));
    }
    // The record bytes start on a byte boundary, so the pointer is taken only after aligning.
    s.AlignToByte();
    p.bytes = s.CurrentPtr();
    return p;
}

using Texts = std::vector<std::vector<std::pair<uint8_t, std::string>>>;

// Leaves offsets out, so two stores with different layouts compare equal when their texts and
// kinds agree in order.
Texts Contents(const TTreeAnt& a) {
    Texts t(static_cast<size_t>(a.LastItem()) + 1);
    for (int32_t item = 0; item <= a.LastItem(); ++item)
        for (int32_t i = 1; i <= a.GetItemInfo(item).count; ++i)
            t[static_cast<size_t>(item)].emplace_back(a.GetTextKind(item, i), a.GetText(item, i));
    return t;
}

TEST(TreeAnt, EmptyStoreWritesSixBits) {
    TTreeAnt a;
    a.Clear(3);
    Stream st;
    ASSERT_TRUE(a.WriteToStream(st.s));
    EXPECT_EQ(st.s.WordIndex() * 32 + static_cast<int32_t>(st.s.BitOffset()), 6);
    EXPECT_EQ(st.s.Buffer()[0], 0b100001u) << "width 1 in 5 bits, then the length 1";
    st.Rewind();
    TTreeAnt back;
    // The old text shows that reading an empty store replaces what was there.
    back.AddText(0, 1, "stale");
    ASSERT_TRUE(back.ReadFromStream(st.s, 3));
    EXPECT_FALSE(back.HasItem(0));
    EXPECT_EQ(back.Length(), 1);
}

TEST(TreeAnt, ShortAndLongRecordForms) {
    // A record starts with its whole length, head included. The short form is length and kind, so
    // 253 + 2 = 255 is the most that fits one byte. The long form is a 1, four length bytes with
    // the lowest first, and the kind: 254 + 6 = 260 is stored as 4, 1, 0, 0.
    const struct {
        size_t size;
        std::vector<uint8_t> head;
    } cases[] = {{0, {2, 9}}, {253, {255, 9}}, {254, {1, 4, 1, 0, 0, 9}}, {70000, {1, 0x76, 0x11, 1, 0, 9}}};
    for (const auto& c : cases) {
        TTreeAnt a;
        a.Clear(1);
        const std::string text(c.size, 'x');
        a.AddText(1, 9, text);
        // The unused byte at offset 0, the head, the text and the zero that ends the chain: 1 + 2
        // + 253 + 1 = 257 for size 253.
        EXPECT_EQ(a.Length(), static_cast<int32_t>(1 + c.head.size() + c.size + 1)) << "size " << c.size;
        Stream st;
        ASSERT_TRUE(a.WriteToStream(st.s));
        st.Rewind();
        const Packed p = Decode(st.s, 1);
        ASSERT_EQ(p.items, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}})) << "size " << c.size;
        EXPECT_EQ(std::vector<uint8_t>(p.bytes, p.bytes + c.head.size()), c.head) << "size " << c.size;
        EXPECT_EQ(p.bytes[c.head.size() + c.size], 0) << "chain end";
        st.Rewind();
        TTreeAnt back;
        ASSERT_TRUE(back.ReadFromStream(st.s, 1));
        EXPECT_EQ(back.GetText(1, 1), text);
    }
}

TEST(TreeAnt, ReadingTexts) {
    TTreeAnt a;
    a.Clear(2);
    a.AddText(2, 4, "good");
    a.AddText(2, 40, "wide kind");
    a.AddText(2, 4, "bad");
    const auto info = a.GetItemInfo(2);
    EXPECT_EQ(info.count, 3);
    // The kinds form a 32-bit set, so kind 40 is counted as a text but has no bit here.
    EXPECT_EQ(info.kinds, 1u << 4);
    EXPECT_EQ(a.GetTextKind(2, 2), 40);
    EXPECT_EQ(a.GetTextKind(2, 4), TTreeAnt::kNoKind);
    EXPECT_EQ(a.GetTextKind(1, 1), TTreeAnt::kNoKind);
    EXPECT_TRUE(a.IsTextKind(2, 3, 4));
    EXPECT_FALSE(a.IsTextTypeIn(2, 2, ~0u)) << "kinds from 32 on are in no set";
    EXPECT_TRUE(a.IsTextTypeIn(2, 1, 1u << 4));
    EXPECT_EQ(a.GetText(2, 3), "bad");
    EXPECT_EQ(a.GetText(2, 1), "good") << "walking back before the cursor";
    // A text number past the end gives an empty result, while an item number above 255 throws.
    EXPECT_TRUE(a.GetTextData(2, 9).empty());
    EXPECT_EQ(a.GetTextsOfKind(2, 4), (std::vector<std::string>{"good", "bad"}));
    EXPECT_TRUE(a.GetTextsOfKind(2, 5).empty());
    EXPECT_THROW(a.GetText(256, 1), std::out_of_range);
    EXPECT_TRUE(a.Modified());
}

TEST(TreeAnt, MergeSkipsTextsThatWereAlreadyThere) {
    TTreeAnt a, b;
    a.Clear(3);
    b.Clear(3);
    a.AddText(1, 4, "good");
    a.AddText(1, 4, "bad");
    a.AddText(2, 2, "!");
    b.AddText(0, 4, "good");
    b.AddText(1, 4, "new");
    b.AddText(1, 4, "new");
    b.AddText(1, 4, "Good");
    b.AddText(2, 50, "beyond the kind sets");

    a.MergeItem(1, b, 0);
    EXPECT_EQ(a.GetItemInfo(1).count, 2) << "\"good\" of the same kind is not added";
    // Item 2 holds only "!", so the same "good" that item 1 refused is added here.
    a.MergeItem(2, b, 0);
    EXPECT_EQ(a.GetTextsOfKind(2, 4), (std::vector<std::string>{"good"}));
    a.MergeItem(1, b, 1);
    EXPECT_EQ(a.GetTextsOfKind(1, 4), (std::vector<std::string>{"good", "bad", "new", "new", "Good"}))
        << "duplicates are judged against the texts held before the merge, case-sensitively";
    a.MergeItem(3, b, 2);
    EXPECT_EQ(a.GetText(3, 1), "beyond the kind sets");
    a.MergeItem(1, a, 1);
    EXPECT_EQ(a.GetItemInfo(1).count, 5) << "merging an item into itself adds nothing";
}

TEST(TreeAnt, CompactKeepsItemOrderAndPermuteMovesChains) {
    TTreeAnt a;
    a.Clear(3);
    // Item 3 is filled first and again after item 1, so the chains are not built in item order.
    a.AddText(3, 1, "three");
    a.AddText(1, 1, "one");
    a.AddText(3, 2, "three again");
    const Texts before = Contents(a);
    a.Compact(0);
    EXPECT_EQ(Contents(a), before);
    Stream st;
    ASSERT_TRUE(a.WriteToStream(st.s));
    st.Rewind();
    const Packed p = Decode(st.s, 3);
    ASSERT_EQ(p.items.size(), 2u);
    EXPECT_EQ(p.items[0], std::make_pair(1u, 1u));
    // "one" takes 2 + 3 bytes and its chain end one more, which puts item 3 at offset 7.
    EXPECT_EQ(p.items[1], std::make_pair(3u, 1u + 5u + 1u)) << "item 1's chain comes first";

    TTreeAnt b;
    b.Clear(2);
    b.AddText(0, 5, "position");
    b.AddText(1, 4, "first");
    b.AddText(2, 4, "second");
    // Entry 0 is a placeholder: the permutation covers items 1 to 2, and item 0 keeps its text.
    const int32_t swap[] = {-1, 2, 1};
    b.PermuteItems(swap, 2);
    EXPECT_EQ(b.GetText(0, 1), "position");
    EXPECT_EQ(b.GetText(1, 1), "second");
    EXPECT_EQ(b.GetText(2, 1), "first");
    const int32_t outside[] = {0, 300};
    EXPECT_THROW(b.PermuteItems(outside, 1), std::out_of_range);
}

TEST(TreeAnt, TheThousandthTextIsWhereNewTextsGo) {
    TTreeAnt a;
    a.Clear(0);
    for (int i = 1; i <= 1000; ++i) a.AddText(0, 1, std::to_string(i));
    // With 1000 texts in the chain a new one goes in at position 1000 and pushes the former last
    // text to 1001.
    a.AddText(0, 2, "late");
    EXPECT_EQ(a.GetText(0, 1000), "late");
    EXPECT_EQ(a.GetText(0, 1001), "1000");
}

// Texts added in random order to random items, in memory and through a
// stream, against a plain model; the store starts small so it must grow.
TEST(TreeAnt, RandomStoresRoundTrip) {
    std::mt19937 rng(17);
    for (int round = 0; round < 60; ++round) {
        const auto n = static_cast<int32_t>(rng() % 256);
        TTreeAnt a;
        a.Clear(n);
        Texts model(static_cast<size_t>(n) + 1);
        const int adds = static_cast<int>(rng() % 60);
        for (int k = 0; k < adds; ++k) {
            const auto item = static_cast<int32_t>(rng() % static_cast<uint32_t>(n + 1));
            // Kinds 0 to 39 lie on both sides of the 32 that the kind set can show.
            const auto kind = static_cast<uint8_t>(rng() % 40);
            // One text in eight has 250 to 549 bytes, around and beyond the limit of 253 for the
            // short form; the others have at most 19.
            std::string text(rng() % 8 == 0 ? 250 + rng() % 300 : rng() % 20, '\0');
            // Any byte value may occur, zero included, so a text must be delimited by its length
            // and not by a terminator.
            for (char& ch : text) ch = static_cast<char>(rng());
            a.AddText(item, kind, text);
            model[static_cast<size_t>(item)].emplace_back(kind, text);
            // Compacting between additions must neither lose a text nor change the order within an
            // item.
            if (rng() % 10 == 0) a.Compact(0);
        }
        ASSERT_EQ(Contents(a), model) << "round " << round;
        Stream st(16);
        // Three bits in front leave the header unaligned, and the marker behind shows that reading
        // stops at the right place.
        st.s.WriteBits(1, 3);
        ASSERT_TRUE(a.WriteToStream(st.s));
        st.s.WriteBits(0x5A, 8);
        st.Rewind();
        st.s.ReadBits(3);
        TTreeAnt back;
        ASSERT_TRUE(back.ReadFromStream(st.s, n));
        EXPECT_FALSE(back.Modified());
        ASSERT_EQ(Contents(back), model) << "round " << round;
        EXPECT_EQ(st.s.ReadBits(8), 0x5Au);
        // A store that was read must still accept texts, here at the end of the last item's chain.
        back.AddText(n, 3, "after reading");
        model[static_cast<size_t>(n)].emplace_back(3, "after reading");
        ASSERT_EQ(Contents(back), model) << "round " << round;
    }
}

// Streams written by hand: a header of (value, bits) fields, then the bytes.
struct Damaged {
    const char* name;
    int32_t n;
    std::vector<std::pair<uint32_t, uint32_t>> header;
    std::vector<uint8_t> bytes;
};

TEST(TreeAnt, DamagedStreamsAreRejected) {
    // A sound stream: n = 1, length 6, item 1 at offset 1: "ab" of kind 3.
    const Damaged sound{"sound", 1, {{3, 5}, {6, 3}, {1, 2}, {1, 2}, {1, 3}}, {4, 3, 'a', 'b', 0}};
    // Each case breaks one rule. Offset 6 is refused because a length of 6 makes 5 the last
    // offset. In the chain without an end, the final 2 announces a record whose second byte lies
    // outside the buffer. Overlapping chains start at 1 and 3, inside the same four-byte record.
    const Damaged cases[] = {
        {"item 256 or more", 255, {{3, 5}, {6, 3}, {1, 9}, {300, 9}, {1, 3}}, {4, 3, 'a', 'b', 0}},
        {"offset 0", 1, {{3, 5}, {6, 3}, {1, 2}, {1, 2}, {0, 3}}, {4, 3, 'a', 'b', 0}},
        {"offset beyond the length", 1, {{3, 5}, {6, 3}, {1, 2}, {1, 2}, {6, 3}}, {4, 3, 'a', 'b', 0}},
        {"record runs past the buffer", 1, {{3, 5}, {6, 3}, {1, 2}, {1, 2}, {1, 3}}, {9, 3, 'a', 'b', 0}},
        {"long record runs past the buffer",
         1,
         {{3, 5}, {6, 3}, {1, 2}, {1, 2}, {1, 3}},
         {1, 0xFF, 0xFF, 0, 0}},
        {"chain without an end", 1, {{3, 5}, {6, 3}, {1, 2}, {1, 2}, {1, 3}}, {4, 3, 'a', 'b', 2}},
        {"overlapping chains",
         1,
         {{3, 5}, {6, 3}, {2, 2}, {0, 2}, {1, 3}, {1, 2}, {3, 3}},
         {4, 3, 'a', 'b', 0}},
        {"length beyond the stream",
         1,
         {{31, 5}, {0x7FFFFFF0, 31}, {1, 2}, {1, 2}, {1, 3}},
         {4, 3, 'a', 'b', 0}},
        {"stream ends in the header", 1, {{3, 5}, {6, 3}, {3, 2}}, {}},
    };
    auto run = [](const Damaged& c, TTreeAnt& a) {
        Stream st;
        for (auto [value, bits] : c.header) st.s.WriteBits(value, bits);
        st.s.WriteBytes(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        st.s.SetCapacity(st.s.SizeInBytes());
        st.Rewind();
        return a.ReadFromStream(st.s, c.n);
    };
    TTreeAnt ok;
    // The sound stream goes through the same builder first, so the failures below come from the
    // altered fields.
    ASSERT_TRUE(run(sound, ok));
    EXPECT_EQ(ok.GetText(1, 1), "ab");
    for (const Damaged& c : cases) {
        TTreeAnt a;
        a.AddText(0, 1, "before");
        EXPECT_FALSE(run(c, a)) << c.name;
        for (int32_t item = 0; item <= a.LastItem(); ++item) EXPECT_FALSE(a.HasItem(item)) << c.name;
        // After a failed read the store has the length of an empty one, and the text "before" is
        // gone.
        EXPECT_EQ(a.Length(), 1) << c.name;
    }
}

}  // namespace
