// Duplicate groups through the exports: every case runs on the same games as
// a PGN base and as a native base (stored bodies read through fast
// access), which must give the same groups; two bases, the selection of the
// best game, the bounds of the readers, the disk question, cancels and bad
// arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "db/core/FileUtils.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "testing/Files.h"

namespace vqdb::test {
namespace {

using TGroups = std::vector<std::vector<int>>;

// The site has a default because only the completeness cases need it empty or different.
struct TGame {
    std::string white;
    std::string moves;
    std::string site = "S";
};

// Plies after first up to last are compared: (0, 6) takes plies 1 to 6, and (4, 20) leaves out the
// first four. All other options stay zero, which means off.
VQDB_CopyManOptions Options(int first = 0, int last = 1000) {
    VQDB_CopyManOptions o{};
    o.firstPly = first;
    o.lastPly = last;
    return o;
}

// The free space reported to the library for any path. The highest value keeps the disk question
// away, and 0 brings it up.
std::uint64_t tempFree = ~0ull;
std::uint64_t FakeFreeSpace(bool, std::string_view) {
    return tempFree;
}

// Cancels at the n-th progress run's first step.
int cancelRun = 0;
// Progress runs started so far. A test sets it to 0 before each call it wants to cancel, or the
// count would carry over.
int runs = 0;
int CountStart(const char*, int) {
    ++runs;
    return 0;
}
// A result of 1 cancels and 0 goes on, so runs before the chosen one complete normally.
int CancelStep(int, int) {
    return runs == cancelRun ? 1 : 0;
}
int NoEnd() {
    return 0;
}

// Owns the bases and subsets that its helpers create, so a test may stop at a failed assertion
// without releasing them. The CopyMan handles are closed by the tests themselves.
class CopyMan : public NativeExportTest {
protected:
    // tempFree is a global, so it is set again here in case an earlier test stopped while it was
    // 0.
    void SetUp() override {
        NativeExportTest::SetUp();
        tempFree = ~0ull;
        SetFreeSpaceSource(FakeFreeSpace);
        moves_.Add(4, "~22");
        players_.Add(1, "~1").Add(4, "~22");
    }
    // Subsets are released before bases, and the fake source is taken out before the base class
    // cleans up.
    void TearDown() override {
        for (TDbSubsetHandle* s : subsets_) Subset_Destroy(s);
        for (TDbBase* b : bases_) Base_BaseDestroy(b);
        SetFreeSpaceSource(nullptr);
        NativeExportTest::TearDown();
    }

    // The games as a PGN base and, appended from it, as a native base.
    std::pair<TDbBase*, TDbBase*> Bases(const std::vector<TGame>& games) {
        // bases_ grows by two with each call, so the names run g0, g2, g4 and no call overwrites
        // the files of another. The native base adds an n to the name.
        const std::string name = folder_ / ("g" + std::to_string(bases_.size()));
        std::string text;
        for (const TGame& g : games)
            text += "[Event \"E\"]\n[Site \"" + g.site + "\"]\n[White \"" + g.white +
                    "\"]\n[Black \"B\"]\n[Result \"*\"]\n\n" + g.moves + " *\n\n";
        EXPECT_TRUE(vqtesting::WriteText(name + ".pgn", text));
        TDbBase* pgn = Base_BaseOpen(name.c_str(), 2);
        EXPECT_NE(pgn, nullptr) << LastError();
        TExportPattern* pattern = Base_GetRecordPattern(pgn);
        TDbBase* native = Base_BaseCreate((name + "n").c_str(), pattern, 0);
        Core_DestroyRP(pattern);
        EXPECT_NE(native, nullptr) << LastError();
        // Appending every game in order gives both bases the same record numbers, which lets Run
        // compare their groups directly.
        EXPECT_EQ(Base_AppendAnother(pgn, native, All(pgn, games.size()), 0, 0, nullptr),
                  static_cast<int>(games.size()))
            << LastError();
        bases_.push_back(pgn);
        bases_.push_back(native);
        return {pgn, native};
    }
    // Selects the whole base: the second argument of the range is a count, and -1 takes
    // everything. The base itself is not needed, only its number of games.
    TDbSubsetHandle* All(TDbBase*, std::size_t count) {
        TDbSubsetHandle* s = Subset_CreateTmp(static_cast<int>(count));
        Subset_IncludeRange(s, 0, -1);
        subsets_.push_back(s);
        return s;
    }
    // Keeps the order of the groups and of the elements in them, so comparisons with the result
    // also check that order.
    static TGroups GroupsOf(TDbCopyMan* m) {
        TGroups out;
        for (int g = 0; g < CopyMan_Groups(m); ++g) {
            out.emplace_back();
            for (int i = 0; i < CopyMan_ElementsInGroup(m, g); ++i)
                out.back().push_back(CopyMan_GetElement(m, g, i));
        }
        return out;
    }
    // The groups of the games on both bases; the same on each.
    TGroups Run(const std::vector<TGame>& games, TPatternBuilder& pattern, const VQDB_CopyManOptions& o,
                const char* name) {
        const auto [pgn, native] = Bases(games);
        TGroups seen[2];
        int i = 0;
        // Each base gets a subset of its own, and both results are collected before they are
        // compared.
        for (TDbBase* base : {pgn, native}) {
            TDbCopyMan* m = Base_CopyMan(base, All(base, games.size()), pattern.Get(), &o);
            EXPECT_NE(m, nullptr) << name << LastError();
            seen[i++] = GroupsOf(m);
            CopyMan_Close(m);
        }
        EXPECT_EQ(seen[0], seen[1]) << name << ": PGN and native differ";
        // The two results are expected to be equal, so either could be returned for the check
        // against the case's groups.
        return seen[1];
    }

    // Groups by the moves alone.
    TPatternBuilder moves_;
    // Groups by White and the moves. Black is the same in every game written by Bases, so it is
    // left out.
    TPatternBuilder players_;
    // Released in TearDown; the size also numbers the files of the next bases.
    std::vector<TDbBase*> bases_;
    std::vector<TDbSubsetHandle*> subsets_;
};

// kA, kB and kC have 6 plies each and part at the first or second ply. kA, kA8 and kA10 have 6, 8
// and 10 plies, each the start of the next.
const std::string kA = "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6";
const std::string kB = "1. d4 d5 2. c4 e6 3. Nc3 Nf6";
const std::string kC = "1. c4 e5 2. Nc3 Nf6 3. g3 d5";
const std::string kA8 = kA + " 4. Ba4 Nf6";
const std::string kA10 = kA8 + " 5. O-O Be7";
// Plies 14 and 15 differ.
const std::string k15a = "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3";
const std::string k15b = "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 O-O 8. h3";
// The first four plies transposed, the same after them.
const std::string kT = "1. Nf3 Nc6 2. e4 e5 3. Bb5 a6";

TEST_F(CopyMan, GroupsOfTheMustShowCases) {
    // With this option a game joins a longer one that begins with the same moves. The chain case
    // lists its games from the shortest up: 6, 8 and 10 plies are games 1, 3 and 0.
    VQDB_CopyManOptions prefix = Options();
    prefix.prefix = 1;
    // The length must exceed the minimum: the two games of exactly 4 plies are left out although
    // they are equal, and the two of 6 plies form the group.
    VQDB_CopyManOptions minimum = Options();
    minimum.minLength = 4;
    // Compares from ply 5 and drops the last two plies. Games of 10 plies end at 8, so the
    // transposed start of kT does not matter; the game of 11 plies ends at 9 and stays out.
    VQDB_CopyManOptions window = Options(4, 20);
    window.pliesCutAtEnd = 2;
    // Nothing is cut at the end here, despite the name, so the 15-ply games are compared up to the
    // plies where they differ.
    VQDB_CopyManOptions cutOnly = Options(0, 20);
    VQDB_CopyManOptions notes = Options();
    // Makes comments and variations part of the comparison: the plain game, the one with a comment
    // and the one with a variation then all differ.
    notes.annotations = 1;
    const std::string comment = "1. e4 e5 2. Nf3 {a plan} Nc6 3. Bb5 a6";
    const std::string variation = "1. e4 e5 2. Nf3 (2. Nc3) Nc6 3. Bb5 a6";
    // The pattern points into the fixture and is not owned. The expected groups are in the order
    // in which the readers give them.
    struct Case {
        const char* name;
        std::vector<TGame> games;
        TPatternBuilder* pattern;
        VQDB_CopyManOptions options;
        TGroups groups;
    } cases[] = {
        {"no duplicates", {{"W", kA}, {"W", kB}, {"W", kC}}, &moves_, Options(), {}},
        {"three and one", {{"W", kA}, {"W", kB}, {"X", kA}, {"W", kA}}, &moves_, Options(), {{0, 2, 3}}},
        {"players split", {{"W", kA}, {"W", kB}, {"X", kA}, {"W", kA}}, &players_, Options(), {{0, 3}}},
        {"prefix chain", {{"W", kA10}, {"W", kA}, {"W", kB}, {"W", kA8}}, &players_, prefix, {{1, 3, 0}}},
        {"prefix, other player", {{"W", kA8}, {"X", kA}}, &players_, prefix, {}},
        {"no prefix option", {{"W", kA10}, {"W", kA}, {"W", kA8}}, &players_, Options(), {}},
        {"minimum length",
         {{"W", "1. e4 e5 2. Nf3 Nc6"}, {"W", "1. e4 e5 2. Nf3 Nc6"}, {"W", kA}, {"W", kA}},
         &moves_,
         minimum,
         {{2, 3}}},
        {"outside the window",
         {{"W", kA10}, {"W", kT + " 4. Ba4 Nf6 5. O-O Be7"}, {"W", kA10 + " 6. Re1"}},
         &moves_,
         window,
         {{0, 1}}},
        {"without the window", {{"W", kA10}, {"W", kT + " 4. Ba4 Nf6 5. O-O Be7"}}, &moves_, Options(), {}},
        {"15 plies end at 13", {{"W", k15a}, {"W", k15b}}, &moves_, window, {{0, 1}}},
        {"15 plies, no cut", {{"W", k15a}, {"W", k15b}}, &moves_, cutOnly, {}},
        {"annotations split", {{"W", kA}, {"W", comment}, {"W", variation}}, &moves_, notes, {}},
        {"annotations ignored",
         {{"W", kA}, {"W", comment}, {"W", variation}},
         &moves_,
         Options(),
         {{0, 1, 2}}},
    };
    // Each case builds bases of its own, which stay open until TearDown.
    for (Case& c : cases) EXPECT_EQ(Run(c.games, *c.pattern, c.options, c.name), c.groups) << c.name;
}

TEST_F(CopyMan, TwoBasesNumberBaseTwoAfterSubsetOne) {
    const auto [pgn1, native1] = Bases({{"W", kA}, {"W", kB}, {"W", kC}});
    const auto [pgn2, native2] = Bases({{"W", kC}, {"W", kA}});
    // Elements count the selected games, not the records. With record 1 left out, base 1 supplies
    // elements 0 and 1, and base 2 goes on with kC as 2 and kA as 3.
    TDbSubsetHandle* one = All(native1, 3);
    Subset_ExcludeRange(one, 1, 1);  // kA, kC: elements 0, 1
    const VQDB_CopyManOptions o = Options();
    // The second base is tried as PGN and as native, so a PGN base is also matched against a
    // native one.
    for (TDbBase* second : {pgn2, native2}) {
        TDbCopyMan* m = Base_CopyMan2(native1, one, second, All(second, 2), moves_.Get(), &o);
        ASSERT_NE(m, nullptr) << LastError();
        TGroups groups = GroupsOf(m);
        // The groups are sorted because this test checks their members and not their order.
        std::sort(groups.begin(), groups.end());
        EXPECT_EQ(groups, (TGroups{{0, 3}, {1, 2}}));
        CopyMan_Close(m);
    }
}

TEST_F(CopyMan, LibraryPlayersByNumberInOneBaseByNameAcrossTwo) {
    // The players enter each base's library in another order: Ann is
    // record 0 of base 1's library and record 1 of base 2's.
    TPatternBuilder player;
    player.Add(1, "~3", "", 2);
    TPatternBuilder games;
    // Both players are stored as links to one Players library, so a game holds a record number in
    // place of the name.
    games.Add(0, "~1", "Players", 0, &player).Add(0, "~2", "Players", 0, &player).Add(4, "~22");
    // Only the PGN base of the pair is used, as the source for a new base created with the library
    // pattern. The new base joins bases_ for release in TearDown.
    const auto native = [&](const std::vector<TGame>& list) {
        const auto [pgn, unused] = Bases(list);
        const std::string name = folder_ / ("lib" + std::to_string(bases_.size()));
        TDbBase* base = Base_BaseCreate(name.c_str(), games.Get(), 0);
        EXPECT_NE(base, nullptr) << LastError();
        EXPECT_EQ(Base_AppendAnother(pgn, base, All(pgn, list.size()), 0, 0, nullptr),
                  static_cast<int>(list.size()))
            << LastError();
        bases_.push_back(base);
        return base;
    };
    TDbBase* one = native({{"Ann", kA}, {"Bob", kB}, {"Ann", kA}, {"Bob", kA}});
    TDbBase* two = native({{"Bob", kC}, {"Ann", kA}});
    TPatternBuilder pattern;
    // Black is not part of the comparison.
    pattern.Add(0, "~1", "Players", 0, &player).Add(4, "~22");
    const VQDB_CopyManOptions o = Options();
    TDbCopyMan* m = Base_CopyMan(one, All(one, 4), pattern.Get(), &o);
    ASSERT_NE(m, nullptr) << LastError();
    // Bob's game 3 has the same moves as Ann's games 0 and 2 but another player, so it stays out.
    EXPECT_EQ(GroupsOf(m), (TGroups{{0, 2}}));
    CopyMan_Close(m);
    TDbSubsetHandle* first = All(one, 4);
    // Leaves only game 0 of base 1, so the two games of base 2 become elements 1 and 2. Record
    // numbers of two libraries are unrelated, so Ann can be matched only by her name.
    Subset_ExcludeRange(first, 1, 3);
    m = Base_CopyMan2(one, first, two, All(two, 2), pattern.Get(), &o);
    ASSERT_NE(m, nullptr) << LastError();
    EXPECT_EQ(GroupsOf(m), (TGroups{{0, 2}})) << "Ann's game of base 2 is element 2";
    CopyMan_Close(m);
}

TEST_F(CopyMan, SelectBestByPriorities) {
    // One group by the first six plies: 6, 10 and 8 main-line moves, the
    // last with a comment.
    const std::vector<TGame> games = {
        {"W", kA}, {"W", kA10}, {"W", "1. e4 e5 2. Nf3 Nc6 3. Bb5 {c} a6 4. Ba4 Nf6"}};
    // Plies 1 to 6 are equal in all three games, so they form one group although their lengths
    // differ.
    const VQDB_CopyManOptions six = Options(0, 6);
    const auto [pgn, native] = Bases(games);
    // Up to four criteria: 0 moves, 1 annotations, 2 completeness, 3 preferred base, and -1 for an
    // unused place. The last criterion listed has the final say: moves pick 1 and annotations pick
    // 2, so {1, 0} gives 1 and {0, 1} gives 2.
    struct Case {
        const char* name;
        std::vector<signed char> priorities;
        int best;
    } cases[] = {
        {"moves", {0, -1, -1, -1}, 1},
        {"annotations", {1, -1, -1, -1}, 2},
        {"none", {-1, -1, -1, -1}, 0},
        {"annotations, then moves", {1, 0, -1, -1}, 1},
        {"moves, then annotations", {0, 1, -1, -1}, 2},
    };
    for (TDbBase* base : {pgn, native}) {
        TDbCopyMan* m = Base_CopyMan(base, All(base, 3), moves_.Get(), &six);
        ASSERT_NE(m, nullptr) << LastError();
        ASSERT_EQ(GroupsOf(m), (TGroups{{0, 1, 2}}));
        for (const Case& c : cases) {
            // The start value is no possible answer, so an output left unwritten shows up. The
            // return value 1 is the number of groups answered for.
            int out = -7;
            EXPECT_EQ(CopyMan_SelectBest(m, &out, c.priorities.data()), 1) << c.name;
            EXPECT_EQ(out, c.best) << c.name;
        }
        // The last case chose 2, yet this reader still gives 0: the choice is handed back through
        // the output and does not change it.
        EXPECT_EQ(CopyMan_GetBestElement(m), 0);
        CopyMan_Close(m);
    }

    // Equal move counts keep the first element of the group.
    const auto [tiePgn, tieNative] = Bases({{"W", kA8}, {"W", kA + " 4. Ba4 {c} Nf6"}});
    for (TDbBase* base : {tiePgn, tieNative}) {
        TDbCopyMan* m = Base_CopyMan(base, All(base, 2), moves_.Get(), &six);
        ASSERT_NE(m, nullptr) << LastError();
        ASSERT_EQ(GroupsOf(m), (TGroups{{0, 1}}));
        int best = -7;
        // Both games have 8 plies, and the comment in the second has no weight because annotations
        // are not among the criteria.
        const signed char byMoves[4] = {0, -1, -1, -1};
        EXPECT_EQ(CopyMan_SelectBest(m, &best, byMoves), 1);
        EXPECT_EQ(best, 0) << "a tie";
        CopyMan_Close(m);
    }

    // Without a Moves field in the pattern the moves count 0 for every game.
    TPatternBuilder white;
    white.Add(1, "~1");
    TDbCopyMan* byWhite = Base_CopyMan(native, All(native, 3), white.Get(), &six);
    ASSERT_NE(byWhite, nullptr) << LastError();
    ASSERT_EQ(GroupsOf(byWhite), (TGroups{{0, 1, 2}}));
    int first = -7;
    // Both criteria are asked for, yet neither the 10 plies of game 1 nor the comment in game 2
    // has any effect.
    const signed char byMoves[4] = {0, 1, -1, -1};
    EXPECT_EQ(CopyMan_SelectBest(byWhite, &first, byMoves), 1);
    EXPECT_EQ(first, 0);
    CopyMan_Close(byWhite);

    // Two bases: base 1's game has a site, base 2's has none; base 2 is
    // preferred.
    const auto [pgn1, native1] = Bases({{"W", kA, "Here"}});
    const auto [pgn2, native2] = Bases({{"W", kA, ""}});
    VQDB_CopyManOptions o = Options();
    // Bases are counted from 0 here, so 1 means the second base, whose game is element 1.
    o.preferredBase = 1;
    TDbCopyMan* m = Base_CopyMan2(native1, All(native1, 1), pgn2, All(pgn2, 1), moves_.Get(), &o);
    ASSERT_NE(m, nullptr) << LastError();
    ASSERT_EQ(GroupsOf(m), (TGroups{{0, 1}}));
    // The last criterion decides again: completeness picks element 0, which has a site, and the
    // preferred base picks element 1.
    const struct {
        const char* name;
        std::vector<signed char> priorities;
        int best;
    } ranked[] = {
        {"completeness, then preferred base", {2, 3, -1, -1}, 1},
        {"preferred base, then completeness", {3, 2, -1, -1}, 0},
        {"completeness alone", {2, -1, -1, -1}, 0},
        {"preferred base alone", {3, -1, -1, -1}, 1},
    };
    for (const auto& c : ranked) {
        int out = -7;
        EXPECT_EQ(CopyMan_SelectBest(m, &out, c.priorities.data()), 1) << c.name;
        EXPECT_EQ(out, c.best) << c.name;
    }
    CopyMan_Close(m);
}

TEST_F(CopyMan, NoGroupsAndReaderBounds) {
    const auto [pgn, native] = Bases({{"W", kA}, {"W", kB}, {"W", kA}});
    const VQDB_CopyManOptions o = Options();
    TDbCopyMan* m = Base_CopyMan(native, All(native, 3), moves_.Get(), &o);
    ASSERT_NE(m, nullptr) << LastError();
    EXPECT_EQ(CopyMan_Groups(m), 1);
    EXPECT_EQ(CopyMan_ElementsInGroup(m, 0), 2);
    // The group holds elements 0 and 2. An index past the end or below 0, or a group that does not
    // exist, gives -1.
    for (const auto& [group, index, expected] : std::vector<std::tuple<int, int, int>>{
             {0, 0, 0}, {0, 1, 2}, {0, 2, -1}, {0, -1, -1}, {1, 0, -1}, {-1, 0, -1}})
        EXPECT_EQ(CopyMan_GetElement(m, group, index), expected) << group << " " << index;
    EXPECT_EQ(CopyMan_ElementsInGroup(m, -1), -1);
    EXPECT_EQ(CopyMan_ElementsInGroup(m, 1), -1);
    CopyMan_Close(m);

    TDbSubsetHandle* two = All(native, 3);
    // The arguments are a start and a count: this takes out record 2 alone and leaves kA and kB,
    // which do not match.
    Subset_ExcludeRange(two, 2, 1);
    m = Base_CopyMan(native, two, moves_.Get(), &o);
    ASSERT_NE(m, nullptr) << LastError();
    EXPECT_EQ(CopyMan_Groups(m), 0);
    const signed char moves[4] = {0, -1, -1, -1};
    int out = -7;
    // With no group the call returns 0 and leaves the output as it was.
    EXPECT_EQ(CopyMan_SelectBest(m, &out, moves), 0);
    EXPECT_EQ(out, -7);
    CopyMan_Close(m);
    CopyMan_Close(nullptr);
    // Neither the reads out of range nor the empty result nor closing null leaves an error behind.
    EXPECT_EQ(LastError(), "");
}

TEST_F(CopyMan, BadArgumentsAllocateNothing) {
    const auto [pgn, native] = Bases({{"W", kA}, {"W", kA}});
    TDbSubsetHandle* all = All(native, 2);
    // Null options are refused with a null result and an error, for one base and for two.
    EXPECT_EQ(Base_CopyMan(native, all, moves_.Get(), nullptr), nullptr);
    EXPECT_NE(LastError().find("Error # 7"), std::string::npos);
    EXPECT_EQ(Base_CopyMan2(native, all, pgn, all, moves_.Get(), nullptr), nullptr);
    EXPECT_NE(LastError().find("Error # 7"), std::string::npos);
    const VQDB_CopyManOptions o = Options();
    TDbCopyMan* m = Base_CopyMan(native, all, moves_.Get(), &o);
    ASSERT_NE(m, nullptr);
    const signed char moves[4] = {0, -1, -1, -1};
    EXPECT_EQ(CopyMan_SelectBest(m, nullptr, moves), 0);
    EXPECT_NE(LastError().find("Error # 7"), std::string::npos);
    // A handle of another kind is recognised and refused, not read as a CopyMan.
    EXPECT_EQ(CopyMan_Groups(reinterpret_cast<TDbCopyMan*>(all)), -1);
    EXPECT_NE(LastError().find("Error # 7"), std::string::npos);
    CopyMan_Close(m);
    // A handle that has been closed is refused in the same way.
    EXPECT_EQ(CopyMan_Groups(m), -1) << "closed";
    EXPECT_NE(LastError().find("Error # 7"), std::string::npos);
}

TEST_F(CopyMan, BadArgumentsAreRefusedAndGroupNothing) {
    // Three games, no two alike: each refused call below would have put
    // them into one group, or paired each game with itself.
    const auto [pgn, native] = Bases({{"W", kA}, {"X", kB}, {"Y", kC}});
    TDbSubsetHandle* all = All(native, 3);
    // Record 0 alone; lastTwo below holds records 1 and 2, so the two subsets share nothing.
    TDbSubsetHandle* first = All(native, 3);
    Subset_ExcludeRange(first, 1, 2);
    TDbSubsetHandle* lastTwo = All(native, 3);
    Subset_ExcludeRange(lastTwo, 0, 1);
    TPatternBuilder empty;
    const VQDB_CopyManOptions fine = Options();
    const VQDB_CopyManOptions firstBelow = Options(-5, 1000);
    const VQDB_CopyManOptions lastBelow = Options(0, -1);
    // The temporary directory is listed before the calls and after each refusal, to show that a
    // refused call leaves no file there.
    const auto files = [] { return vqtesting::FilesIn(TempDirectory()); };
    const auto before = files();
    struct Case {
        const char* name;
        TDbSubsetHandle* second;  // Base_CopyMan2 over the native base twice; null: Base_CopyMan
        const TExportPattern* pattern;
        const VQDB_CopyManOptions* options;
        // A part of the expected message: some cases give the number and class of the error too,
        // others just the text that names the argument.
        std::string error;
    } cases[] = {
        {"null pattern", nullptr, nullptr, &fine, "Error # 7\nRAM: Illegal pointer\nBase_CopyMan"},
        {"empty pattern", nullptr, empty.Get(), &fine,
         "Error # 7\nRAM: Illegal pointer\nBase_CopyMan: empty pattern"},
        {"negative first ply", nullptr, moves_.Get(), &firstBelow,
         "Error # 12\nRAM: Array bounds violation\nBase_CopyMan: first ply -5"},
        {"negative last ply", nullptr, moves_.Get(), &lastBelow,
         "Error # 12\nRAM: Array bounds violation\nBase_CopyMan: last ply -1"},
        {"null pattern, two", lastTwo, nullptr, &fine, "Error # 7\nRAM: Illegal pointer\nBase_CopyMan2"},
        {"negative last ply, two", lastTwo, moves_.Get(), &lastBelow, "Base_CopyMan2: last ply -1"},
        {"same base and subset twice", first, moves_.Get(), &fine,
         "Error # 7\nRAM: Illegal pointer\nBase_CopyMan2: the same base and subset twice"},
        {"subsets share a record", all, moves_.Get(), &fine,
         "Base_CopyMan2: a record in both subsets of one base"},
    };
    for (const Case& c : cases) {
        // A null second subset selects the call for one base over all games; otherwise the native
        // base is passed twice, with record 0 as the first subset.
        TDbCopyMan* m = c.second ? Base_CopyMan2(native, first, native, c.second, c.pattern, c.options)
                                 : Base_CopyMan(native, all, c.pattern, c.options);
        EXPECT_EQ(m, nullptr) << c.name;
        EXPECT_NE(LastError().find(c.error), std::string::npos) << c.name << ": " << LastError();
        EXPECT_EQ(files(), before) << c.name;
    }

    // The same calls with sound arguments: no group, as the games differ;
    // disjoint subsets of one base are fine.
    for (TDbSubsetHandle* second : {static_cast<TDbSubsetHandle*>(nullptr), lastTwo}) {
        TDbCopyMan* m = second ? Base_CopyMan2(native, first, native, second, moves_.Get(), &fine)
                               : Base_CopyMan(native, all, moves_.Get(), &fine);
        ASSERT_NE(m, nullptr) << LastError();
        EXPECT_EQ(CopyMan_Groups(m), 0);
        CopyMan_Close(m);
    }

    // Priorities other than a criterion (0-3) or none (-1).
    const auto [pgn2, twice] = Bases({{"W", kA}, {"W", kA}});
    TDbCopyMan* m = Base_CopyMan(twice, All(twice, 2), moves_.Get(), &fine);
    ASSERT_NE(m, nullptr) << LastError();
    ASSERT_EQ(CopyMan_Groups(m), 1);
    // 4 and -3 lie just outside the accepted values or further below them. In {0, 1, 2, 100} the
    // bad value comes last, and the untouched output shows that nothing is written before all four
    // are checked.
    const struct {
        signed char priorities[4];
        std::string error;
    } priorities[] = {
        {{9, -1, -1, -1}, "Error # 12\nRAM: Array bounds violation\nCopyMan_SelectBest: priority 9"},
        {{-3, -1, -1, -1}, "CopyMan_SelectBest: priority -3"},
        {{0, 1, 2, 100}, "CopyMan_SelectBest: priority 100"},
        {{4, -1, -1, -1}, "CopyMan_SelectBest: priority 4"},
    };
    for (const auto& c : priorities) {
        int out = -7;
        EXPECT_EQ(CopyMan_SelectBest(m, &out, c.priorities), 0) << c.error;
        EXPECT_EQ(out, -7) << c.error;
        EXPECT_NE(LastError().find(c.error), std::string::npos) << LastError();
    }
    // The handle still works after the refused calls. Four unused places are valid and choose the
    // first element.
    int out = -7;
    const signed char none[4] = {-1, -1, -1, -1};
    EXPECT_EQ(CopyMan_SelectBest(m, &out, none), 1) << LastError();
    EXPECT_EQ(out, 0);
    CopyMan_Close(m);
}

TEST_F(CopyMan, GamesKeyedWithoutAMoveAreCounted) {
    // With the first ply at 6, games of at most 6 plies keep no move: with
    // only the Moves field they form one group whatever their moves.
    const std::vector<TGame> games = {
        {"W", "1. e4 e5"}, {"X", "1. d4 d5 2. c4"}, {"W", kA}, {"W", kA10}, {"X", kB + " 4. cxd5 exd5"}};
    // The games have 2, 3, 6, 10 and 8 plies, so the first three have nothing left after ply 6.
    VQDB_CopyManOptions window = Options(6, 1000);
    VQDB_CopyManOptions longer = window;
    // The minimum looks at the whole game, not at the window: the games of 2 and 3 plies drop out,
    // and only kA is still counted without a move.
    longer.minLength = 4;
    TPatternBuilder white;
    white.Add(1, "~1");
    struct Case {
        const char* name;
        TPatternBuilder* pattern;
        VQDB_CopyManOptions options;
        TGroups groups;
        // Counts games, not groups. With the players in the pattern game 1 is alone, yet the
        // number stays 3; without a Moves field it is 0.
        int empty;
    } cases[] = {
        {"moves only", &moves_, window, {{0, 1, 2}}, 3},
        {"with the players", &players_, window, {{0, 2}}, 3},
        {"minimum length 4", &moves_, longer, {}, 1},
        {"from the first ply", &moves_, Options(), {}, 0},
        {"no Moves field", &white, window, {{0, 2, 3}, {1, 4}}, 0},
    };
    for (const Case& c : cases) {
        const auto [pgn, native] = Bases(games);
        for (TDbBase* base : {pgn, native}) {
            TDbCopyMan* m = Base_CopyMan(base, All(base, games.size()), c.pattern->Get(), &c.options);
            ASSERT_NE(m, nullptr) << c.name << LastError();
            EXPECT_EQ(GroupsOf(m), c.groups) << c.name;
            EXPECT_EQ(CopyMan_EmptyMoveKeys(m), c.empty) << c.name;
            CopyMan_Close(m);
        }
    }
    EXPECT_EQ(CopyMan_EmptyMoveKeys(nullptr), -1);
    EXPECT_NE(LastError().find("Error # 7"), std::string::npos);
}

TEST_F(CopyMan, PrefixGroupsKeepTheShorterGameOnATie) {
    // Prefix groups list their games in key order, the shortest first; a
    // tie keeps the earlier element, so without priorities that one is
    // kept, and the moves criterion picks the complete game.
    VQDB_CopyManOptions prefix = Options();
    prefix.prefix = 1;
    const auto [pgn, native] = Bases({{"W", kA10}, {"W", kA}, {"W", kA8}});
    TDbCopyMan* m = Base_CopyMan(native, All(native, 3), moves_.Get(), &prefix);
    ASSERT_NE(m, nullptr) << LastError();
    ASSERT_EQ(GroupsOf(m), (TGroups{{1, 2, 0}}));
    const signed char none[4] = {-1, -1, -1, -1};
    const signed char moves[4] = {0, -1, -1, -1};
    // The answer is a position in the group's list, not an element number: in {1, 2, 0} position 0
    // is game 1 and position 2 is game 0. CopyMan_GetElement turns it into the element.
    int best = -7;
    EXPECT_EQ(CopyMan_SelectBest(m, &best, none), 1);
    EXPECT_EQ(best, 0) << "game 1, the shortest";
    EXPECT_EQ(CopyMan_SelectBest(m, &best, moves), 1);
    EXPECT_EQ(best, 2) << "game 0, the complete one";
    CopyMan_Close(m);
}

TEST_F(CopyMan, AbortAndCancelLeaveNoFile) {
    const auto [pgn, native] = Bases({{"W", kA}, {"W", kA}, {"W", kB}});
    const VQDB_CopyManOptions o = Options();
    const auto files = [] { return vqtesting::FilesIn(TempDirectory()); };
    const auto before = files();

    // With no free space reported, the library asks before it goes on. Answer 3 gives up with a
    // null result and no file.
    tempFree = 0;
    HostRecorder::answer = 3;
    EXPECT_EQ(Base_CopyMan(native, All(native, 3), moves_.Get(), &o), nullptr);
    EXPECT_NE(LastDialog().find("Possibly no sufficient free space"), std::string::npos);
    EXPECT_EQ(files(), before);
    HostRecorder::answer = 1;  // OK: go on
    // The space is still 0, so this succeeds because of the answer alone. The files are compared
    // after the close, when the handle has given up what it held.
    TDbCopyMan* m = Base_CopyMan(native, All(native, 3), moves_.Get(), &o);
    EXPECT_NE(m, nullptr);
    CopyMan_Close(m);
    EXPECT_EQ(files(), before);
    // Restored so that the cancels below do not meet the disk question.
    tempFree = ~0ull;

    // Cancels in the first and then in the second progress run, on both kinds of base.
    for (int pass : {1, 2}) {
        for (TDbBase* base : {pgn, native}) {
            runs = 0;
            cancelRun = pass;
            SetMessageFunctions(CountStart, nullptr, CancelStep, NoEnd, nullptr);
            EXPECT_EQ(Base_CopyMan(base, All(base, 3), moves_.Get(), &o), nullptr) << "pass " << pass;
            // Shows that the chosen run was reached and that no further run started after the
            // cancel.
            EXPECT_EQ(runs, pass);
            EXPECT_EQ(files(), before) << "pass " << pass;
        }
    }
    // Takes the callbacks out again so that later tests are not counted or cancelled. A cancel is
    // no error, so the error text must be empty.
    SetMessageFunctions(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace vqdb::test
