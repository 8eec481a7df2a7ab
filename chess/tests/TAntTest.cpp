// Annotations on the entries of a game: appending, editing the game around
// them, and the game block carrying them.
#include "chess/TAnt.h"

#include "testing/UciMoves.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vqchess;
using vqchess::test::PlayScript;
using vqchess::test::UciMove;

namespace {

// Records within an entry are numbered from 1, so the loop runs up to and including count.
std::vector<std::string> Texts(const TAnt& g, int entry) {
    std::vector<std::string> out;
    uint32_t count, kinds;
    g.GetAnnotationInfo(entry, count, kinds);
    for (uint32_t i = 1; i <= count; ++i) out.push_back(g.GetText(entry, i));
    return out;
}

// Each move's text is its index at the time it was written.
void AnnotateAll(TAnt& g) {
    // Covers the start entry, variation brackets and the final end marker as well as the moves, so
    // a test can tell from a text which entry it came from.
    for (int e = 0; e <= g.LastIndex(); ++e) g.AppendText(e, 4, "entry " + std::to_string(e));
}

}  // namespace

TEST(TAnt, RecordsOnEntries) {
    TAnt g;
    PlayScript(g, "e2e4 e7e5");
    EXPECT_FALSE(g.AnnotationsModified());
    g.AppendText(0, kKindGameComment, "before");
    g.GoToPly(1, true);
    g.AppendTextToCurrentMove(kKindMoveSigns, "!");
    g.AppendTextToCurrentMove(kKindComment, std::string(253, 'c'));
    EXPECT_TRUE(g.AnnotationsModified());
    EXPECT_EQ(g.GetCurrentTextKind(1), 2u);
    EXPECT_EQ(g.GetCurrentText(1), "!");
    EXPECT_EQ(g.GetTextKind(1, 3), kNoRecord);
    uint32_t position;
    ASSERT_TRUE(g.FindRecord(1, 2, position));
    // A record is two bytes longer than its text: 253 + 2 = 255.
    EXPECT_EQ(g.RecordLengthAt(position), 255u);
    EXPECT_TRUE(g.IsTextOfKind(1, 2, 4));
    // The last argument is a bit mask of kinds, here bits 2 and 4. With two records on the entry,
    // asking for a third fails even when every bit is set.
    EXPECT_TRUE(g.IsTextKindIn(1, 1, 1u << 2 | 1u << 4));
    EXPECT_FALSE(g.IsTextKindIn(1, 3, ~0u));
    EXPECT_FALSE(g.GetTextList(1, 9).has_value());
    EXPECT_FALSE(g.HasKind8Or9(1, true));
    // A record with empty text still counts as present; it is found with true as the second
    // argument and not with false.
    g.AppendText(1, kKindFlag8, "");
    EXPECT_TRUE(g.HasKind8Or9(1, true));
    EXPECT_FALSE(g.HasKind8Or9(1, false));
    // Out-of-range entries read as empty and take nothing.
    EXPECT_FALSE(g.AppendText(99, 4, "x"));
    EXPECT_EQ(g.GetTextKind(-1, 1), kNoRecord);
    // Deleting an entry's only record leaves it without annotations.
    g.DeleteRecord(0, 1);
    EXPECT_FALSE(g.HasAnnotation(0));
    EXPECT_EQ(g.GetOffset(0), 0u);
}

TEST(TAnt, DeletingMovesDropsTheirAnnotationsOnly) {
    TAnt g;
    PlayScript(g, "e2e4 e7e5 g1f3 b8c6 f1b5");
    AnnotateAll(g);
    g.GoToPly(3, true);
    // Deletion includes the move at ply 3: entries 3 to 5 go, and the end marker moves from index
    // 6 to 3 with its text.
    g.DeleteMovesFromCurrent();
    ASSERT_EQ(g.LastIndex(), 3);
    EXPECT_EQ(Texts(g, 0), std::vector<std::string>{"entry 0"});
    EXPECT_EQ(Texts(g, 1), std::vector<std::string>{"entry 1"});
    EXPECT_EQ(Texts(g, 2), std::vector<std::string>{"entry 2"});
    EXPECT_EQ(Texts(g, 3), std::vector<std::string>{"entry 6"});  // the final end marker's
    g.Compact(0);  // the dropped records are gone from the buffer
    // One leading byte, then four lists of 10 bytes: a two-byte record head, the 7 characters of
    // "entry N" and one closing byte, 41 in all.
    EXPECT_EQ(g.Annotations().Length(), 1u + 4 * (2 + 7 + 1));
}

TEST(TAnt, AddingInMidLineKeepsTheOverwrittenMovesAnnotations) {
    TAnt g;
    PlayScript(g, "e2e4 e7e5 g1f3");
    AnnotateAll(g);
    g.GoToPly(1, true);
    // The new move takes over entry 2, and the text stays with the entry and not with the move it
    // was written for.
    g.AddMove(UciMove(g, "c7c5"), true);
    // The square code holds the rank in the high digit and the file in the low one, both from 0,
    // so c5 is 0x42.
    EXPECT_EQ(MoveToSquare(TMoveCode(g.Entry(2))), 0x42);
    EXPECT_EQ(Texts(g, 2), std::vector<std::string>{"entry 2"});
    EXPECT_EQ(Texts(g, 3), std::vector<std::string>{"entry 3"});
}

TEST(TAnt, DeletingAVariationDropsItsAnnotationsAndShiftsTheRest) {
    TAnt g;
    PlayScript(g, "e2e4 e7e5 ( c7c5 g1f3 ) g1f3");
    // [E e4 E c5 Nf3 F e5 Nf3 F]
    AnnotateAll(g);
    g.GoToPly(2, true);
    g.EnterVariation(1);
    // Deleting from a variation's first move removes the whole block with its brackets, entries 2
    // to 5. The later entries move down by four, so the text of entry 6 is found at 2.
    g.DeleteMovesFromCurrent();
    ASSERT_EQ(g.LastIndex(), 4);
    EXPECT_EQ(Texts(g, 1), std::vector<std::string>{"entry 1"});
    EXPECT_EQ(Texts(g, 2), std::vector<std::string>{"entry 6"});
    EXPECT_EQ(Texts(g, 3), std::vector<std::string>{"entry 7"});
    EXPECT_EQ(Texts(g, 4), std::vector<std::string>{"entry 8"});
}

TEST(TAnt, GameBlockCarriesAnnotations) {
    TAnt g;
    PlayScript(g, "e2e4 e7e5 ( c7c5 ) g1f3");
    AnnotateAll(g);
    // Gives entry 3 a second text that is longer than a single byte can count, so the reload is
    // tried with long records too.
    g.AppendText(3, 4, std::string(300, 'l'));
    TAnt h;
    ASSERT_TRUE(h.LoadFromBlock(g.SaveToBlock(), 0));
    ASSERT_EQ(h.LastIndex(), g.LastIndex());
    for (int e = 0; e <= g.LastIndex(); ++e) {
        EXPECT_EQ(h.AnnotationOffset(e), g.AnnotationOffset(e)) << e;
        EXPECT_EQ(Texts(h, e), Texts(g, e)) << e;
    }
    // The loaded buffer is sized to its content with one byte to spare.
    EXPECT_EQ(h.Annotations().Capacity(), g.Annotations().Length() + 1);
}

TEST(TAnt, MergeAndGlyphs) {
    TAnt a, b;
    PlayScript(a, "e2e4");
    PlayScript(b, "e2e4");
    a.AppendText(1, 4, "shared");
    b.AppendText(1, 4, "shared");
    b.AppendText(1, 2, std::string(1, char(157)));
    // Cleared because AppendText has set it, so the later check shows that the merge itself marks
    // the change.
    a.SetAnnotationsModified(false);
    a.MergeAnnotations(1, 1, b);
    // The second merge must add nothing: "shared" stays single and the glyph is not doubled.
    a.MergeAnnotations(1, 1, b);
    EXPECT_TRUE(a.AnnotationsModified());
    EXPECT_EQ(Texts(a, 1), (std::vector<std::string>{"shared", std::string(1, char(157))}));
    a.SwapEvaluationGlyphs(1);
    EXPECT_EQ(a.GetText(1, 2), std::string(1, char(176)));
    a.AppendText(1, 4, "a *?! mark");
    EXPECT_TRUE(a.HasMarkText(1));
    a.DeleteMarkTexts(1);
    EXPECT_FALSE(a.HasMarkText(1));
    // Takes the first text of kind 4, which is "shared" now that the mark text is gone.
    a.DeleteNthTextOfKind(1, 1, 4);
    EXPECT_EQ(Texts(a, 1), std::vector<std::string>{std::string(1, char(176))});
    a.DeleteTextsOfKind(1, 2);
    // Run after the last record is deleted, so that the entry no longer counts as annotated.
    a.DropEmptyList(1);
    EXPECT_FALSE(a.HasAnnotation(1));
}
