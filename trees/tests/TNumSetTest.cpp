/*
 * Checks integer sets over 0 to a given range that hold few members as a list and switch to a
 * bitmap once their count passes a threshold. Make builds a set and Members reads it back in
 * ascending order, so the same comparisons serve both forms. The union and stream tests run fixed
 * cases and seeded random ones, the union against a std::set. Damaged streams must be refused and
 * leave the set empty.
 */
#include "trees/TNumSet.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "trees/TIndexSet.h"
#include "trees/tests/TestStream.h"

using vqtrees::EcoIndexToText;
using vqtrees::TIndexSet;
using vqtrees::TNumSet;

namespace {

using Stream = vqtrees::test::TestStream;

std::vector<int32_t> Members(const TNumSet& set) {
    std::vector<int32_t> m;
    // GetMember counts from 1, so the loop runs up to and including Count().
    for (int32_t i = 1; i <= set.Count(); ++i) m.push_back(set.GetMember(i));
    return m;
}

TNumSet Make(int32_t range, std::initializer_list<int32_t> values) {
    TNumSet set(range);
    for (int32_t v : values) set.Include(v, false);
    return set;
}

TEST(NumSet, ListTurnsIntoABitmapPastTheThreshold) {
    TIndexSet set;
    EXPECT_EQ(set.Width(), 9);
    EXPECT_EQ(set.Threshold(), 55);
    // The 55 even numbers 0 to 108 fill the list exactly: 55 * 9 = 495 bits, while a 56th member
    // would need 504, more than the 502 bits of a bitmap for 0 to 501.
    for (int32_t v = 0; v < 55; ++v) set.Include(2 * v, true);
    EXPECT_FALSE(set.IsBitmap());
    set.Include(501, true);
    EXPECT_TRUE(set.IsBitmap());
    EXPECT_EQ(set.Count(), 56);
    // 502 possible members need 62.75 bytes, hence 63; the allocation is rounded up further.
    EXPECT_EQ(set.BitmapBytes(), 63);
    EXPECT_EQ(set.BitmapAllocation(), 64);
    EXPECT_TRUE(set.Contains(501));
    EXPECT_TRUE(set.Contains(108));
    EXPECT_FALSE(set.Contains(109));

    for (int32_t ignored : {502, -1, 4, 501}) set.Include(ignored, false);
    EXPECT_EQ(set.Count(), 56) << "out of range or already present";
    // The same refusals in list form: the second 5 is a duplicate, and 21 and -3 lie outside 0 to
    // 20.
    TNumSet list = Make(20, {5, 5, 21, -3});
    EXPECT_EQ(Members(list), (std::vector<int32_t>{5}));
}

TEST(NumSet, GetMemberInBothForms) {
    // Five members pass the threshold of 4. The 17 goes in first but comes out fifth, since
    // members are numbered by value.
    const TNumSet set = Make(20, {17, 1, 2, 3, 4});
    EXPECT_EQ(set.Width(), 5);
    EXPECT_EQ(set.Threshold(), 4);
    EXPECT_TRUE(set.IsBitmap());
    const struct { int32_t i, member; } cases[] = {{1, 1}, {4, 4}, {5, 17}, {6, -1}, {0, -1}};
    for (auto c : cases) EXPECT_EQ(set.GetMember(c.i), c.member) << "i = " << c.i;
    const TNumSet list = Make(20, {9, 3});
    EXPECT_EQ(Members(list), (std::vector<int32_t>{3, 9}));
    EXPECT_EQ(list.GetMember(3), -1);
}

TEST(NumSet, Texts) {
    // ToText folds a run only from three members on: 1,2,3 becomes "1-3", while 7,8 stays "7,8".
    const struct {
        std::vector<int32_t> members;
        const char* text;
    } cases[] = {{{}, ""},
                 {{0}, "0"},
                 {{4, 5}, "4,5"},
                 {{1, 2, 3, 5, 7, 8}, "1-3,5,7,8"},
                 {{10, 11, 12, 13, 19, 20}, "10-13,19,20"}};
    for (const auto& c : cases) {
        for (int32_t range : {20, 500}) {  // bitmap and list forms
            TNumSet set(range);
            for (int32_t v : c.members) set.Include(v, true);
            EXPECT_EQ(set.ToText(), c.text) << "range " << range;
        }
    }
    // The letter is the index divided by 100 and the digits are the remainder: 242 gives C and 42.
    // From 500 on, and below 0, the text is empty.
    const struct {
        int32_t i;
        const char* code;
    } codes[] = {{0, "A00"}, {7, "A07"}, {242, "C42"}, {499, "E99"}, {500, ""}, {501, ""}, {-1, ""}};
    for (auto c : codes) EXPECT_EQ(EcoIndexToText(c.i), c.code) << "index " << c.i;

    // Here a run of two is folded as well, but a run breaks where the letter changes: 98 to 101
    // gives "A98-99 B00-01". Members 500 and 501 are in the set but add no text.
    const struct {
        std::vector<int32_t> members;
        const char* text;
    } eco[] = {
        {{0, 1, 2, 105, 199}, "A00-02 B05 B99"}, {{98, 99, 100, 101, 500, 501}, "A98-99 B00-01"}, {{}, ""}};
    for (const auto& c : eco) {
        TIndexSet set;
        for (int32_t v : c.members) set.Include(v, true);
        EXPECT_EQ(set.ToEcoText(), c.text);
    }
}

TEST(NumSet, UnionOfListsAndBitmaps) {
    TNumSet a = Make(501, {3, 5}), b = Make(501, {5, 9});
    a.Union(b);
    EXPECT_EQ(Members(a), (std::vector<int32_t>{3, 5, 9}));
    EXPECT_EQ(a.Count(), 3);
    EXPECT_FALSE(a.IsBitmap());

    TNumSet bitmap = Make(20, {1, 2, 3, 4, 5}), list = Make(20, {7});
    // Union may change its argument: the form of the list changes, its members do not.
    bitmap.Union(list);
    EXPECT_TRUE(list.IsBitmap()) << "the list set is left in bitmap form";
    EXPECT_EQ(Members(list), (std::vector<int32_t>{7}));
    EXPECT_EQ(Members(bitmap), (std::vector<int32_t>{1, 2, 3, 4, 5, 7}));

    // Outgrowing the list while both inputs still have members converts both.
    TNumSet c = Make(20, {1, 3, 5, 7}), d = Make(20, {2, 4, 6, 8});
    // The four smallest values, 1 to 4, already fill a list while c still has 5 and 7 and d has 6
    // and 8.
    c.Union(d);
    EXPECT_TRUE(c.IsBitmap());
    EXPECT_TRUE(d.IsBitmap());
    EXPECT_EQ(c.Count(), 8);
    // Outgrowing it with a remainder converts only this set.
    TNumSet e = Make(20, {1, 2}), f = Make(20, {3, 4, 5});
    // The members of e run out first, and the rest of f takes the result to five, one past the
    // threshold.
    e.Union(f);
    EXPECT_TRUE(e.IsBitmap());
    EXPECT_FALSE(f.IsBitmap());
    EXPECT_EQ(e.ToText(), "1-5");

    std::mt19937 rng(3);
    for (int round = 0; round < 300; ++round) {
        const int32_t range = 1 + static_cast<int32_t>(rng() % 600);
        TNumSet x(range), y(range);
        std::set<int32_t> model;
        for (TNumSet* s : {&x, &y}) {
            // About a third of the draws may ask for as many as range + 1 values, the others for
            // at most range / 8 + 1, so both forms meet in the unions.
            const int n = static_cast<int>(rng() % (2 + (rng() % 3 == 0 ? range : range / 8)));
            for (int k = 0; k < n; ++k) {
                const auto v = static_cast<int32_t>(rng() % static_cast<uint32_t>(range + 1));
                s->Include(v, true);
                model.insert(v);
            }
        }
        x.Union(y);
        // The model iterates in ascending order without duplicates, so this checks order and
        // uniqueness too.
        ASSERT_EQ(Members(x), std::vector<int32_t>(model.begin(), model.end())) << "round " << round;
    }
}

TEST(NumSet, StreamSizes) {
    Stream two;
    TIndexSet small;
    small.Include(17, true);
    small.Include(400, true);
    ASSERT_TRUE(small.WriteToStream(two.s));
    // A list is a 9-bit count followed by 9 bits for each member, 27 bits here.
    EXPECT_EQ(two.s.WordIndex() * 32 + static_cast<int32_t>(two.s.BitOffset()), 9 + 2 * 9);

    Stream sixty;
    TIndexSet big;
    for (int32_t v = 0; v < 60; ++v) big.Include(v * 7, true);
    ASSERT_TRUE(big.WriteToStream(sixty.s));
    EXPECT_EQ(sixty.s.SizeInBytes(), 2 + 63) << "9 bits, byte alignment, 63 bitmap bytes";
}

// Random sets of every size around the threshold, written after a field that
// leaves the stream unaligned and followed by a marker.
TEST(NumSet, StreamRoundTrips) {
    std::mt19937 rng(5);
    for (int32_t range : {20, 63, 501, 1000}) {
        TNumSet probe(range);
        // Sizes run to six past the threshold. The cap at range + 1, the number of distinct
        // values, keeps the loop below from waiting for members that cannot exist.
        for (int32_t size = 0; size <= probe.Threshold() + 6 && size <= range + 1; ++size) {
            TNumSet set(range);
            while (set.Count() < size)
                set.Include(static_cast<int32_t>(rng() % static_cast<uint32_t>(range + 1)), true);
            Stream st;
            st.s.WriteBits(5, 3);
            ASSERT_TRUE(set.WriteToStream(st.s));
            st.s.WriteBits(0x2D, 7);
            st.Rewind();
            EXPECT_EQ(st.s.ReadBits(3), 5u);
            TNumSet back(range);
            ASSERT_TRUE(back.ReadFromStream(st.s)) << "range " << range << " size " << size;
            EXPECT_EQ(Members(back), Members(set)) << "range " << range << " size " << size;
            EXPECT_EQ(back.IsBitmap(), set.IsBitmap());
            // The marker reads back only if the set consumed exactly the bits it had written.
            EXPECT_EQ(st.s.ReadBits(7), 0x2Du) << "range " << range << " size " << size;
        }
    }
}

TEST(NumSet, AFullSetRoundTripsOrIsRefused) {
    TNumSet full(20);
    for (int32_t v = 0; v <= 20; ++v) full.Include(v, true);
    Stream st;
    ASSERT_TRUE(full.WriteToStream(st.s));
    st.Rewind();
    TNumSet back(20);
    ASSERT_TRUE(back.ReadFromStream(st.s));
    // A count may be one more than the range, because 0 is a member too; 21 still fits the 5-bit
    // count.
    EXPECT_EQ(back.Count(), 21);
    EXPECT_EQ(back.ToText(), "0-20");

    TNumSet seven(7);  // 8 members do not fit the 3-bit count
    for (int32_t v = 0; v <= 7; ++v) seven.Include(v, true);
    Stream refused;
    EXPECT_FALSE(seven.WriteToStream(refused.s));
    // The refusal comes before any bit is written, so the stream stays empty.
    EXPECT_EQ(refused.s.SizeInBytes(), 0);
}

TEST(NumSet, DamagedStreamsGiveAnEmptySet) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> fields;  // value, bits
    };
    // For range 20 a count up to 4 is followed by 5-bit members, a larger one by padding to a byte
    // and three bitmap bytes, lowest bit first. In the last case 0x0F gives members 0 to 3 and
    // 0x20 in the third byte gives 16 + 5 = 21, so the count of 5 agrees and only the range is
    // broken.
    const Case cases[] = {
        {"count above the range", {{22, 5}}},
        {"member above the range", {{2, 5}, {3, 5}, {25, 5}}},
        {"stream ends inside the list", {{4, 5}, {1, 5}}},
        {"stream ends inside the bitmap", {{9, 5}}},
        {"members out of order", {{3, 5}, {2, 5}, {7, 5}, {3, 5}}},
        {"a member twice", {{3, 5}, {2, 5}, {3, 5}, {3, 5}}},
        {"a bitmap count that is not its bits", {{5, 5}, {0, 3}, {0x01, 8}, {0, 8}, {0, 8}}},
        {"a bitmap bit above the range", {{5, 5}, {0, 3}, {0x0F, 8}, {0, 8}, {0x20, 8}}},
    };
    for (const Case& c : cases) {
        Stream st(8);
        for (auto [value, bits] : c.fields) st.s.WriteBits(value, bits);
        // Cutting the capacity to the bytes written makes a read past them fail.
        st.s.SetCapacity(st.s.SizeInBytes());
        st.Rewind();
        // The set starts with members, so the empty result shows that a failed read drops the old
        // contents.
        TNumSet set = Make(20, {1, 2});
        EXPECT_FALSE(set.ReadFromStream(st.s)) << c.name;
        EXPECT_EQ(set.Count(), 0) << c.name;
        EXPECT_EQ(set.ToText(), "") << c.name;
    }
}

}  // namespace
