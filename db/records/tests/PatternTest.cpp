// Field descriptors, record patterns and their exported form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/records/fields/PatternExport.h"
#include "db/records/tests/FieldTestUtil.h"

namespace vqdb {
namespace {

using test::Desc;

// A pattern whose library field carries subpatterns three levels deep.
std::unique_ptr<TDbRecordPattern> GamePattern() {
    // Built from the innermost level outwards, because each pattern is moved into the descriptor
    // that owns it. Add returns the stored descriptor, so the subpattern can be attached in the
    // same statement.
    auto region = std::make_unique<TDbRecordPattern>();
    region->Add(Desc(kIntField, "Code", "4"));

    auto country = std::make_unique<TDbRecordPattern>();
    country->Add(Desc(kStringField, "Name"));
    country->Add(Desc(kLibRefField, "Region", "regions")).subpattern = std::move(region);

    auto player = std::make_unique<TDbRecordPattern>();
    player->Add(Desc(kStringField, "~3", "", kFlagKey));
    player->Add(Desc(kLibRefField, "~13", "countries", kFlagRefOnly)).subpattern = std::move(country);

    auto game = std::make_unique<TDbRecordPattern>();
    game->Add(Desc(kLibRefField, "~1", "players")).subpattern = std::move(player);
    // Two flags at once, so that the export test sees a combined value come through unchanged.
    game->Add(Desc(kDateField, "~15", "F", kFlagKey | kFlagDescending));
    game->Add(Desc(kIntField, "Elo", "2u"));
    return game;
}

TEST(RecordPattern, ExportAndImportKeepEveryLevel) {
    const auto original = GamePattern();
    // The exported tree belongs to the caller until DestroyExportPattern releases it.
    TExportPattern* exported = ExportRecordPattern(*original);

    // An ASSERT and not an EXPECT: with a wrong count the entries below must not be indexed.
    ASSERT_EQ(exported->count, 3);
    // The bare 0 pins the number that a library reference has in the exported form; a renumbered
    // constant would fail here.
    EXPECT_EQ(exported->entries[0].type, 0);
    EXPECT_STREQ(exported->entries[0].name, "~1");
    EXPECT_STREQ(exported->entries[0].subtype, "players");
    EXPECT_EQ(exported->entries[1].flags, kFlagKey | kFlagDescending);
    EXPECT_EQ(exported->entries[1].subpattern, nullptr);
    const TExportPattern* level1 = exported->entries[0].subpattern;
    ASSERT_NE(level1, nullptr);
    ASSERT_EQ(level1->count, 2);
    const TExportPattern* level2 = level1->entries[1].subpattern;
    ASSERT_NE(level2, nullptr);
    EXPECT_STREQ(level2->entries[1].subtype, "regions");
    const TExportPattern* level3 = level2->entries[1].subpattern;
    ASSERT_NE(level3, nullptr);
    EXPECT_STREQ(level3->entries[0].name, "Code");
    EXPECT_STREQ(level3->entries[0].subtype, "4");

    const auto imported = ImportRecordPattern(exported);
    // Destroyed before the comparison, so the imported pattern must hold its own copies of all
    // texts and levels. One that still pointed into the export would read freed memory below.
    DestroyExportPattern(exported);

    const TDbRecordPattern* a = original.get();
    const TDbRecordPattern* b = imported.get();
    // Walk down the library field of each level: 0, then 1, then 1.
    for (int index : {0, 1, 1, -1}) {
        // PatternsEqual leaves subpatterns out, so each level needs its own comparison. The -1 at
        // the end of the list lets the fourth and innermost level be compared before the loop
        // stops.
        ASSERT_TRUE(PatternsEqual(*a, *b));
        if (index < 0) break;
        ASSERT_TRUE(a->Item(index).subpattern && b->Item(index).subpattern);
        a = a->Item(index).subpattern.get();
        b = b->Item(index).subpattern.get();
    }
    // The walk ended at the "Code" level, and the import must not have invented a level below it.
    EXPECT_FALSE(b->Item(0).subpattern);
}

TEST(RecordPattern, EmptyPatternAndNullArguments) {
    TExportPattern* exported = ExportRecordPattern(TDbRecordPattern());
    EXPECT_EQ(exported->count, 0);
    // No array is made for zero entries, and the import has to accept that null pointer together
    // with a count of 0.
    EXPECT_EQ(exported->entries, nullptr);
    EXPECT_EQ(ImportRecordPattern(exported)->Count(), 0);
    DestroyExportPattern(exported);
    // Null is allowed here and does nothing.
    DestroyExportPattern(nullptr);
    EXPECT_EQ(ImportRecordPattern(nullptr)->Count(), 0);

    TExportPattern negative{-1, nullptr};
    // ErrorOf gives the code of the error raised, or 0 if there was none. A negative count is 14;
    // a positive count without an array is 12.
    EXPECT_EQ(test::ErrorOf([&] { ImportRecordPattern(&negative); }), 14u);
    TExportPattern missing{2, nullptr};
    EXPECT_EQ(test::ErrorOf([&] { ImportRecordPattern(&missing); }), 12u);
}

TEST(RecordPattern, SubpatternOnlyOnLibraryEntries) {
    // Plain arrays, because the entries take pointers to writable characters.
    char name[] = "Elo", subtype[] = "2", inner[] = "x";
    TExportPatternEntry innerEntry{kStringField, inner, 0, inner, nullptr};
    TExportPattern innerPattern{1, &innerEntry};
    // An integer field that carries a subpattern, which only a library reference may have.
    TExportPatternEntry entry{kIntField, name, 0, subtype, &innerPattern};
    const TExportPattern hostPattern{1, &entry};

    const auto imported = ImportRecordPattern(&hostPattern);
    // The stray subpattern is dropped without an error; the field itself is kept.
    EXPECT_FALSE(imported->Item(0).subpattern);
    // A null name or subtype pointer is an empty text.
    TExportPatternEntry bare{kStringField, nullptr, 0, nullptr, nullptr};
    const TExportPattern barePattern{1, &bare};
    EXPECT_EQ(ImportRecordPattern(&barePattern)->Item(0).name.Length(), 0);

    // The same rule in the other direction: a subpattern put on the integer field in memory is
    // left out of the export.
    imported->Item(0).subpattern = std::make_unique<TDbRecordPattern>();
    TExportPattern* exported = ExportRecordPattern(*imported);
    EXPECT_EQ(exported->entries[0].subpattern, nullptr);
    DestroyExportPattern(exported);
}

// A host's pattern is only read: one that refers back to itself, or nests
// deeper than 64 levels, is refused instead of followed without end.
TEST(RecordPattern, ImportRefusesEndlessNesting) {
    char name[] = "Lib", subtype[] = "x";
    constexpr int kLevels = 66;
    // Both vectors get their full size at once. The patterns and entries point at each other's
    // elements, and growing a vector would leave those pointers dangling.
    std::vector<TExportPatternEntry> entries(kLevels,
                                             TExportPatternEntry{kLibRefField, name, 0, subtype, nullptr});
    std::vector<TExportPattern> patterns(kLevels);
    for (int i = 0; i < kLevels; ++i) {
        patterns[i] = {1, &entries[i]};
        // Entry i - 1 refers to pattern i, which makes one chain of 66 patterns with one entry
        // each.
        if (i > 0) entries[i - 1].subpattern = &patterns[i];
    }
    // patterns[0] down to patterns[64]: 64 levels of subpatterns.
    entries[64].subpattern = nullptr;
    std::unique_ptr<TDbRecordPattern> imported;
    // 0 means no error: exactly 64 levels are still accepted.
    EXPECT_EQ(test::ErrorOf([&] { imported = ImportRecordPattern(&patterns[0]); }), 0u);
    int depth = 0;
    // Counts the links, not the patterns: 65 patterns in a row give a depth of 64.
    for (const TDbRecordPattern* p = imported.get(); p && p->Item(0).subpattern;
         p = p->Item(0).subpattern.get())
        ++depth;
    EXPECT_EQ(depth, 64);

    // Restoring the link cut above adds one level, the first that is too many.
    entries[64].subpattern = &patterns[65];
    EXPECT_EQ(test::ErrorOf([&] { ImportRecordPattern(&patterns[0]); }), 12u) << "65 levels";
    // A loop of four patterns, 0 to 3. It has few patterns, but following it goes past the depth
    // limit and so gives the same error.
    entries[3].subpattern = &patterns[0];
    EXPECT_EQ(test::ErrorOf([&] { ImportRecordPattern(&patterns[0]); }), 12u) << "a cycle";
    entries[0].subpattern = &patterns[0];
    EXPECT_EQ(test::ErrorOf([&] { ImportRecordPattern(&patterns[0]); }), 12u) << "its own subpattern";
}

TEST(RecordPattern, PatternsEqualComparesEverythingButSubpatterns) {
    const auto base = GamePattern();
    struct Case {
        const char* what;
        // Plain function pointers are enough because the lambdas capture nothing.
        void (*change)(TDbRecordPattern&);
        bool equal;
    };
    const Case cases[] = {
        {"unchanged", [](TDbRecordPattern&) {}, true},
        {"subpattern dropped", [](TDbRecordPattern& p) { p.Item(0).subpattern.reset(); }, true},
        {"name case", [](TDbRecordPattern& p) { p.Item(2).name = TString::Copy("elo"); }, false},
        {"type", [](TDbRecordPattern& p) { p.Item(2).type = kRoundField; }, false},
        {"subtype", [](TDbRecordPattern& p) { p.Item(2).subtype = TString::Copy("2U"); }, false},
        {"flags", [](TDbRecordPattern& p) { p.Item(2).flags = kFlagDescending; }, false},
        {"count", [](TDbRecordPattern& p) { p.Add(Desc(kSexField, "~6")); }, false},
    };
    for (const Case& c : cases) {
        // Each case changes its own copy, so changes do not add up and the base stays as built.
        // This relies on copies being deep.
        TDbRecordPattern changed(*base);
        c.change(changed);
        EXPECT_EQ(PatternsEqual(*base, changed), c.equal) << c.what;
    }
    // Two patterns without entries are equal.
    EXPECT_TRUE(PatternsEqual(TDbRecordPattern(), TDbRecordPattern()));
}

TEST(FieldDesc, CopiesAreDeep) {
    const auto game = GamePattern();
    const TFieldDesc& source = game->Item(0);
    {
        TFieldDesc copy(source);
        TFieldDesc assigned;
        assigned = source;
        ASSERT_TRUE(copy.subpattern && assigned.subpattern);
        // Different addresses with equal contents show that the subpattern was cloned and not
        // shared.
        EXPECT_NE(copy.subpattern.get(), source.subpattern.get());
        EXPECT_NE(assigned.subpattern.get(), source.subpattern.get());
        EXPECT_TRUE(PatternsEqual(*copy.subpattern, *source.subpattern));
        // Assigning a descriptor without a subpattern has to drop the one held before.
        assigned = game->Item(2);
        EXPECT_FALSE(assigned.subpattern);
        EXPECT_EQ(assigned.subtype.View(), "2u");
    }
    // The copies are gone; the source's subpattern is intact.
    ASSERT_EQ(source.subpattern->Count(), 2);
    EXPECT_EQ(source.subpattern->Item(1).subpattern->Item(0).name.View(), "Name");

    TFieldDesc self(source);
    const TDbRecordPattern* before = self.subpattern.get();
    const TFieldDesc& alias = self;  // through a reference: no self-assign warning
    self = alias;
    // Self-assignment keeps the very same object. Releasing the old subpattern before copying
    // would lose it, since source and target are one.
    EXPECT_EQ(self.subpattern.get(), before);
    EXPECT_EQ(self.name.View(), "~1");

    // A descriptor assigned from inside its own subpattern.
    TFieldDesc outer(game->Item(0));
    // The source lives inside the subpattern that the assignment replaces. It must be copied in
    // full before the old subpattern is released, or the assignment would read freed memory.
    outer = outer.subpattern->Item(1);
    EXPECT_EQ(outer.name.View(), "~13");
    EXPECT_EQ(outer.subpattern->Item(0).name.View(), "Name");

    const TFieldDesc fresh;
    // Type -1 marks a descriptor that has not been given a field type.
    EXPECT_EQ(fresh.type, -1);
    EXPECT_EQ(fresh.flags, 0);
    EXPECT_FALSE(fresh.subpattern);
}

}  // namespace
}  // namespace vqdb
