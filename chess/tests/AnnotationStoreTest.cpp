// Annotation buffer: record forms, list edits, cache reach, bounded walks.
#include "chess/AnnotationStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vqchess::AnnotationStore;

namespace {

// An annotation buffer with its offset table for entries 0 to 5. An offset of 0 means that the
// entry has no list, and the store updates the table through span() as lists move. The span is
// made anew at each call, so a test may resize the vector in between.
struct Game {
    AnnotationStore store{100};
    std::vector<uint32_t> offsets = std::vector<uint32_t>(6, 0);
    AnnotationStore::Offsets span() { return offsets; }
    bool Append(uint32_t entry, uint8_t kind, const std::string& text) {
        return store.AppendText(span(), entry, kind, text);
    }
    // Record numbers start at 1, and the count comes from a separate walk of the list, so both
    // ways of reading have to agree.
    std::vector<std::string> Texts(uint32_t entry) {
        std::vector<std::string> out;
        uint32_t count, kinds;
        store.GetAnnotationInfo(offsets, entry, count, kinds);
        for (uint32_t i = 1; i <= count; ++i) out.push_back(store.GetText(offsets, entry, i));
        return out;
    }
};

}  // namespace

// A short record is a byte with its total length, a kind byte and the data, so 253 data bytes give
// the largest value, 255. From 254 on, the byte 1 marks the long form with a four-byte length and
// the kind: 254 + 6 = 260. The mark is unambiguous because the shortest short record has length 2.
TEST(AnnotationStore, ShortAndLongRecordForms) {
    struct Case {
        size_t dataLength;
        uint8_t firstByte;
        uint32_t recordLength;
    } cases[] = {{0, 2, 2}, {1, 3, 3}, {253, 255, 255}, {254, 1, 260}, {1000, 1, 1006}};
    for (const Case& c : cases) {
        Game g;
        std::string text(c.dataLength, 'x');
        ASSERT_TRUE(g.Append(2, 4, text));
        uint32_t offset = g.offsets[2];
        EXPECT_EQ(g.store.Data()[offset], c.firstByte) << c.dataLength;
        EXPECT_EQ(g.store.RecordLengthAt(offset), c.recordLength) << c.dataLength;
        // The list is one byte longer than its single record because of the end byte 0.
        EXPECT_EQ(g.store.ListLength(offset), c.recordLength + 1) << c.dataLength;
        EXPECT_EQ(g.store.GetText(g.offsets, 2, 1), text) << c.dataLength;
        EXPECT_EQ(g.store.GetTextKind(g.offsets, 2, 1), 4u) << c.dataLength;
    }
}

TEST(AnnotationStore, AppendAtEndExtendsInPlaceAndInMiddleShiftsLaterLists) {
    Game g;
    g.Append(1, 4, "first");
    g.Append(3, 4, "third");
    uint32_t off1 = g.offsets[1], off3 = g.offsets[3], length = g.store.Length();
    // The last list in the buffer grows in place.
    g.Append(3, 2, "!");
    EXPECT_EQ(g.offsets[3], off3);
    // The new record takes three bytes: length, kind and one character. The end byte moves back
    // and is not added again.
    EXPECT_EQ(g.store.Length(), length + 3);
    // A list in the middle grows and the later list moves up by the record.
    g.Append(1, 2, "?");
    EXPECT_EQ(g.offsets[1], off1);
    EXPECT_EQ(g.offsets[3], off3 + 3);
    EXPECT_EQ(g.Texts(1), (std::vector<std::string>{"first", "?"}));
    EXPECT_EQ(g.Texts(3), (std::vector<std::string>{"third", "!"}));
    uint32_t count, kinds;
    g.store.GetAnnotationInfo(g.offsets, 3, count, kinds);
    EXPECT_EQ(count, 2u);
    // Bit k of the mask stands for kind k, so kinds 4 and 2 give 16 + 4 = 20.
    EXPECT_EQ(kinds, (1u << 4) | (1u << 2));
}

// Covers a number past the count, an entry without a list, an entry outside the six-entry table
// and the number 0, which is below the first record.
TEST(AnnotationStore, ReadingAbsentRecords) {
    Game g;
    g.Append(1, 4, "a");
    EXPECT_EQ(g.store.GetTextKind(g.offsets, 1, 2), vqchess::kNoRecord);
    EXPECT_EQ(g.store.GetTextKind(g.offsets, 2, 1), vqchess::kNoRecord);
    EXPECT_EQ(g.store.GetTextKind(g.offsets, 99, 1), vqchess::kNoRecord);
    // The last argument is a kind here, not a record number. A kind that does not occur gives no
    // value instead of an empty list.
    EXPECT_FALSE(g.store.GetTextList(g.offsets, 1, 2).has_value());
    EXPECT_EQ(g.store.GetText(g.offsets, 1, 0), "");
    auto list = g.store.GetTextList(g.offsets, 1, 4);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, std::vector<std::string>{"a"});
}

TEST(AnnotationStore, DeletingRecords) {
    Game g;
    g.Append(1, 4, "keep");
    g.Append(2, 4, "only");
    uint32_t length = g.store.Length();
    // Deleting the last remaining record this way also removes the list and clears its offset,
    // unlike DeleteTextsOfKind below.
    g.store.DeleteRecord(g.span(), 2, 1);
    EXPECT_EQ(g.offsets[2], 0u);
    EXPECT_EQ(g.store.Length(), length - 7);  // the 6-byte record and the end byte
    EXPECT_EQ(g.Texts(1), std::vector<std::string>{"keep"});

    g.Append(1, 4, "x *?! y");
    g.Append(1, 2, "!!");
    g.Append(1, 4, "z");
    g.Append(1, 2, "??");
    g.store.DeleteMarkTexts(g.span(), 1);
    EXPECT_EQ(g.Texts(1), (std::vector<std::string>{"keep", "!!", "z", "??"}));
    g.store.DeleteNthTextOfKind(g.span(), 1, 2, 2);
    EXPECT_EQ(g.Texts(1), (std::vector<std::string>{"keep", "!!", "z"}));
    g.store.DeleteTextsOfKind(g.span(), 1, 4);
    EXPECT_EQ(g.Texts(1), std::vector<std::string>{"!!"});
    g.store.DeleteTextsOfKind(g.span(), 1, 2);
    EXPECT_NE(g.offsets[1], 0u);  // an empty list stays until dropped
    g.store.DropEmptyList(g.span(), 1);
    EXPECT_EQ(g.offsets[1], 0u);
    // What remains is byte 0, which belongs to no list; that is why offset 0 can mean "no list".
    EXPECT_EQ(g.store.Length(), 1u);
}

// The lists are created in the order 4, 1, 2, so a compaction that kept buffer order would not put
// entry 1 first.
TEST(AnnotationStore, CompactDropsDeletedListsAndKeepsOrder) {
    Game g;
    g.Append(4, 4, "four");
    g.Append(1, 4, "one");
    g.Append(2, 4, "two");
    g.store.DeleteAnnotation(g.span(), 2);
    g.store.Compact(g.span(), 0);
    EXPECT_EQ(g.offsets[1], 1u);  // entry order, from byte 1
    EXPECT_EQ(g.offsets[2], 0u);
    // Byte 0, then "one" with 3 + 2 + 1 bytes and "four" with 4 + 2 + 1, which makes 14.
    EXPECT_EQ(g.store.Length(), 1u + 6 + 7);
    EXPECT_EQ(g.Texts(1), std::vector<std::string>{"one"});
    EXPECT_EQ(g.Texts(4), std::vector<std::string>{"four"});
}

TEST(AnnotationStore, CacheReachesBeyond64KB) {
    // Interleaved entries so that later records sit far above 65535.
    Game g;
    g.offsets.assign(4, 0);
    const std::string text(300, 'q');
    for (int r = 0; r < 120; ++r)
        for (uint32_t e = 1; e < 4; ++e)
            ASSERT_TRUE(g.Append(e, static_cast<uint8_t>(e), text + std::to_string(r)));
    // Each list holds 120 long records and an end byte, 36971 bytes together, so the buffer comes
    // to 1 + 3 * 36971 = 110914.
    ASSERT_GT(g.store.Length(), 100000u);
    for (uint32_t e = 1; e < 4; ++e)
        for (uint32_t i = 1; i <= 120; ++i)  // sequential reads go through the cache
            ASSERT_EQ(g.store.GetText(g.offsets, e, i), text + std::to_string(i - 1)) << e << " " << i;
    EXPECT_EQ(g.store.GetText(g.offsets, 3, 1), text + "0");  // and back to the start
    // Entry 3 starts at 1 + 2 * 36971 = 73943, so even its first record lies beyond what 16 bits
    // can hold.
    EXPECT_GT(g.store.CachedPosition(), 65535u);
}

// Each text is its own position, so a record put anywhere but at the end shows up as a wrong
// order. The list of entry 2 behind it shows that the end byte is still in place.
TEST(AnnotationStore, AppendingToLongListsAppendsAtTheRealEnd) {
    Game g;
    for (int i = 0; i < 1100; ++i) ASSERT_TRUE(g.Append(1, 4, std::to_string(i)));
    g.Append(2, 4, "next entry");
    std::vector<std::string> texts = g.Texts(1);
    ASSERT_EQ(texts.size(), 1100u);
    for (int i = 0; i < 1100; ++i) ASSERT_EQ(texts[i], std::to_string(i));
    EXPECT_EQ(g.Texts(2), std::vector<std::string>{"next entry"});
}

// A duplicate needs both kind and text to match: "same" of kind 4 is skipped, "same" of kind 2 is
// added. The second merge finds everything present and changes nothing.
TEST(AnnotationStore, MergeSkipsDuplicates) {
    Game a, b;
    a.Append(1, 4, "same");
    b.Append(3, 4, "same");
    b.Append(3, 2, "same");
    b.Append(3, 4, "new");
    a.store.MergeAnnotations(a.span(), 1, b.store, b.offsets[3]);
    a.store.MergeAnnotations(a.span(), 1, b.store, b.offsets[3]);
    EXPECT_EQ(a.Texts(1), (std::vector<std::string>{"same", "same", "new"}));
    // Source and target share one buffer here, so the source list has to stay readable while the
    // buffer grows.
    a.store.MergeAnnotations(a.span(), 2, a.store, a.offsets[1]);  // from its own buffer
    EXPECT_EQ(a.Texts(2), a.Texts(1));
}

// The values change places in pairs, 157 with 176, 177 with 181 and 178 with 179. Other bytes such
// as 'a' and the kind byte stay.
TEST(AnnotationStore, SwapEvaluationGlyphsSwapsDataOnly) {
    Game g;
    const std::string glyphs = {char(157), char(176), char(177), char(181), char(178), char(179), 'a'};
    g.Append(1, 2, glyphs);
    g.store.SwapEvaluationGlyphs(g.offsets, 1);
    EXPECT_EQ(g.store.GetText(g.offsets, 1, 1),
              std::string({char(176), char(157), char(181), char(177), char(179), char(178), 'a'}));
    EXPECT_EQ(g.store.GetTextKind(g.offsets, 1, 1), 2u);
}

TEST(AnnotationStore, DamagedListsAreRefusedAndWalksStayInside) {
    // Byte 0 is unused and the list starts at byte 1, so {3, 4, 'a'} is a record of length 3 and
    // kind 4. A long record needs at least 6 bytes, hence the refusal of 5. The length 0xFFFFFFFF
    // added to offset 1 would wrap to 0 in 32 bits and seem to fit.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> offsets;
        bool sound;
    } cases[] = {
        {"sound", {0, 3, 4, 'a', 0}, {0, 1}, true},
        {"offset past the end", {0, 3, 4, 'a', 0}, {0, 5}, false},
        {"no end byte", {0, 3, 4, 'a'}, {0, 1}, false},
        {"short record past the end", {0, 9, 4, 'a', 0}, {0, 1}, false},
        {"long record too short", {0, 1, 5, 0, 0, 0, 4, 0}, {0, 1}, false},
        {"long record past the end", {0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 4, 0}, {0, 1}, false},
    };
    for (const Case& c : cases) {
        uint32_t length = static_cast<uint32_t>(c.bytes.size());
        EXPECT_EQ(AnnotationStore::ListsAreSound(c.bytes.data(), length, c.offsets), c.sound) << c.name;
        // Even unchecked, a walk reads nothing outside the bytes in use.
        AnnotationStore store;
        store.Assign(c.bytes.data(), length, length + 1);
        // The results are not compared, since a damaged list has no right answer; what counts is
        // that the walks come to an end.
        uint32_t count, kinds;
        store.GetAnnotationInfo(c.offsets, 1, count, kinds);
        store.GetText(c.offsets, 1, 3);
        store.ListLength(c.offsets[1]);
    }
}
