// Direct trees of native bases: the stored statistics against a count made
// with the chess model over the fixture's games, ply limits, the cut of
// single lines, the game lines, and the failures as tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "arbor.h"
#include "arbor/TBookData5.h"
#include "base/Files.h"
#include "db/core/FileUtils.h"
#include "db/core/MessageFormat.h"
#include "db/core/MessageTable.h"
#include "db/core/TArrayFile.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TGameLineStore.h"
#include "db/records/trees/TTopByteTally.h"
#include "testing/GmMoveElement.h"
#include "testing/ModelBoard.h"
#include "testing/UciMoves.h"
#include "trees/TChessRec.h"

namespace vqdb::test {
namespace {

using vqtrees::TResultTriple;

// Tests take a list of fixture games through two independent routes and compare the ends. On one
// route the games become PGN text, a native base and, through Base_BuildDTree, a direct tree that
// ReadDirectTree walks with the arbor library; on the other BruteCount plays the same games on the
// chess model. PackedKey joins the routes, since it names a position by the same packed bytes on
// both sides. Record classes come from the base's own game list, so the base and its tree must
// exist before the count is made. Other tests read game lines and paths straight from the game
// list, and the failure table steers builds through the HostRecorder and free-space hooks, which
// have to be reset after use.
constexpr int kBudget = 8000000;

// PackPosition's key of the model's position.
std::string PackedKey(vqchess::TGenerator& g) {
    // Only the first four FEN fields are used further down, so the move counters do not enter the
    // key and positions reached in different move orders can share one.
    const std::string fen = g.GetFEN();
    std::istringstream in(fen);
    std::string placement, side, castling, ep;
    in >> placement >> side >> castling >> ep;
    const vqtesting::TModelBoard board = vqtesting::BoardOf(g);
    ARBOR_Position p{};
    // The position only borrows the board's memory, so the local board has to live until
    // PackPosition has run.
    p.board = board.data();
    p.side = side == "b" ? 1 : 0;
    // K, Q, k and q set bits 1, 2, 4 and 8: "KQkq" gives 15, and "-" leaves 0.
    for (char c : castling) {
        p.castling |= c == 'K' ? 1 : c == 'Q' ? 2 : c == 'k' ? 4 : c == 'q' ? 8 : 0;
    }
    // A real en passant square has two characters, while "-" has one. For "e6" the file is 4 and
    // the passed square 5 * 16 + 4 = 84.
    if (ep.size() == 2) {
        const int file = ep[0] - 'a';
        const int passed = (ep[1] - '1') * 16 + file;
        // The pawn stands beyond the passed square; an enemy pawn beside it.
        const int pawnRank = side == "w" ? 4 : 3;
        // The square enters the key only if the side to move has a pawn next to the one that just
        // moved. With White to move and "e6", that means a white pawn on d5 or f5, indices 67 and
        // 69. Otherwise p.ep stays 0 and the FEN's square makes no difference to the key.
        const std::int8_t own = side == "w" ? 1 : -1;
        for (int df : {-1, 1}) {
            const int f = file + df;
            if (f >= 0 && f < 8 && board[static_cast<std::size_t>(pawnRank * 16 + f)] == own)
                p.ep = static_cast<std::uint8_t>(passed);
        }
    }
    std::uint8_t key[64] = {};
    const int n = PackPosition(&p, key);
    // The length is passed explicitly because a packed key may contain zero bytes, which would end
    // a C string early.
    return std::string(reinterpret_cast<const char*>(key), static_cast<std::size_t>(n));
}

// What a position holds: per move (from, to) and at the game end the counts
// of result classes 0-3, and the side to move.
struct TBrutePosition {
    // Squares are numbered rank * 16 + file, both from 0, so c7 is 0x62 and c5 is 0x42.
    std::map<std::pair<int, int>, std::array<int, 4>> moves;
    std::array<int, 4> end{};
    // Set for a game of any class, also class 0, whose count does not show in the triple.
    bool ends = false;
    bool black = false;
};

// Drops class 0 and swaps classes 2 and 3 when Black is to move, so the triple is seen from the
// side to move. Counts {4, 1, 2, 3} give {1, 2, 3} for White and {1, 3, 2} for Black.
TResultTriple Triple(const std::array<int, 4>& c, bool black) {
    return black ? TResultTriple{c[1], c[3], c[2]} : TResultTriple{c[1], c[2], c[3]};
}

// One stored position read back.
struct TStored {
    std::map<std::pair<int, int>, TResultTriple> moves;
    TResultTriple end;
    bool hasLine = false;
    std::string lineText;
};

// Walks the whole tree in key order from First through Next and files each entry under PackedKey,
// the key BruteCount uses too. If the book does not open, the map is empty, and the size check in
// ExpectSame reports it.
std::map<std::string, TStored> ReadDirectTree(const std::string& name) {
    std::map<std::string, TStored> out;
    arbor::TBookData5* book = arbor::OpenBookTree5(kBudget, name, true);
    if (!book) return out;
    for (bool more = book->Path()->First(); more; more = book->Next()) {
        // The position and its record must both be in place before the generator, the moves and
        // the statistics are read, so an entry not yet loaded is loaded here.
        if (!book->Loaded()) {
            book->KeyToPosition();
            book->LoadRecord();
        }
        vqchess::TGenerator g = book->Generator();
        TStored& s = out[PackedKey(g)];
        // Moves are numbered from 1; slot 0 of the statistics belongs to the games that end in
        // this position and is read separately below.
        for (int n = 1; n <= book->GetMoveCount(); ++n) {
            const vqchess::TMoveCode m = book->GetMove(n);
            s.moves[{vqchess::MoveFromSquare(m), vqchess::MoveToSquare(m)}] = book->ChessRecord().GetStats(n);
        }
        s.end = book->ChessRecord().GetStats(0);
        s.hasLine = book->HasLine();
        if (s.hasLine) {
            // The note bytes are copied with their length because the map outlives the book, which
            // is closed before the return.
            const auto& notes = book->GetLine()->Annotations();
            s.lineText.assign(reinterpret_cast<const char*>(notes.Data()), notes.Length());
        }
    }
    arbor::CloseBookTree5(book);
    return out;
}

// Turns UCI moves into a fixture game. Its fen stays empty, which marks a game from the initial
// position, the kind BruteCount counts.
TFixtureGame UciGame(const std::string& moves, int result) {
    vqchess::TGenerator g = vqtesting::InitialModel();
    TFixtureGame game;
    game.result = result;
    std::istringstream in(moves);
    for (std::string m; in >> m;) {
        // The element is built from the position before the move, so the model may make the move
        // only afterwards.
        game.moves.push_back(vqtesting::GmMoveElement(m, g.GetFEN()));
        g.MakeMove(vqchess::test::UciMove(g, m));
    }
    return game;
}

// The packed keys of a game's positions, the start first.
std::vector<std::string> GameKeys(const TFixtureGame& game) {
    vqchess::TGenerator g = vqtesting::InitialModel();
    // A game of n moves yields n + 1 keys, so index k is the position after k plies.
    std::vector<std::string> keys{PackedKey(g)};
    for (const VQGM_Element& e : game.moves) {
        g.MakeMove(g.BuildMove(e.piece, e.from, e.to));
        keys.push_back(PackedKey(g));
    }
    return keys;
}

class DirectTree : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        // The failure test reads HostRecorder::progress, so the recorder is registered before a
        // test body runs.
        HostRecorder::RegisterProgress();
    }
    void TearDown() override {
        // A test that stops at a failed assertion may leave its own free-space source installed;
        // clearing it here keeps it from reaching the next test.
        SetFreeSpaceSource(nullptr);
        // The fixture owns the bases MakeBase returns, so tests must not destroy them. They are
        // closed before the parent fixture is torn down.
        for (TDbBase* b : bases_) Base_BaseDestroy(b);
        NativeExportTest::TearDown();
    }

    // A native base of the PGN text (record i = game i), with its tree when
    // asked.
    TDbBase* MakeBase(const std::string& leaf, const std::string& pgn, bool tree = true) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the base below opens it.
        std::ofstream(folder_ / (leaf + "_src.pgn"), std::ios::binary) << pgn;
        TDbBase* source = Base_BaseOpen((folder_ / (leaf + "_src")).c_str(), 2);
        // EXPECT is used throughout because a function that returns a value cannot contain gtest's
        // ASSERT macros; callers assert on the returned pointer.
        EXPECT_NE(source, nullptr) << LastError();
        if (!source) return nullptr;
        TPatternBuilder pattern;
        pattern.Add(4, "~22").Add(5, "~14").Add(1, "~1").Add(2, "~9", "2u").Add(1, "~2").Add(2, "~10", "2u");
        pattern.Add(1, "~11").Add(3, "~15", "F").Add(1, "~16");
        TDbBase* base = Base_BaseCreate((folder_ / leaf).c_str(), pattern.Get(), 0);
        EXPECT_NE(base, nullptr) << LastError();
        const int n = Base_GetBaseLength(source);
        // The subset covers records 0 to n - 1, so the append keeps the order and record i of the
        // new base is game i of the PGN text.
        TDbSubsetHandle* all = Subset_CreateTmp(n);
        Subset_IncludeRange(all, 0, n);
        EXPECT_EQ(Base_AppendAnother(source, base, all, 0, 2, nullptr), n) << LastError();
        Subset_Destroy(all);
        Base_BaseDestroy(source);
        // The update comes after the append and before the tree build, which works from the base's
        // records.
        Base_Update(base);
        if (tree) {
            EXPECT_EQ(Base_BuildTree(base), 1) << LastError();
        }
        bases_.push_back(base);
        return base;
    }
    std::string Path(const std::string& leaf) const { return folder_ / leaf; }
    // One of the two files is enough to count as a tree, so a failed build passes only if it
    // leaves neither behind.
    bool HasDirectTree(const std::string& leaf) const {
        return FileExists(Path(leaf) + ".hsh") || FileExists(Path(leaf) + ".elm");
    }

    std::vector<TDbBase*> bases_;
};

// The classes of the records from the base's game list.
std::map<int, int> RecordClasses(const std::string& path) {
    std::map<int, int> classes;
    // The low 24 bits of an index entry are the record number and the top byte carries the class,
    // so one pass over the list gives the class of each listed record.
    for (std::uint32_t e : ReadTree(path, 0).index)
        classes[static_cast<int>(e & 0xFFFFFF)] = static_cast<int>(TTopByteTally::ClassOf(e));
    return classes;
}

// The count over the games from the initial position down to the limit.
std::map<std::string, TBrutePosition> BruteCount(const std::vector<TFixtureGame>& games,
                                                 const std::map<int, int>& classes, std::size_t limit) {
    std::map<std::string, TBrutePosition> out;
    for (std::size_t i = 0; i < games.size(); ++i) {
        // Games from a set-up position are left out; the count starts at the initial position.
        if (!games[i].fen.empty()) continue;
        // at() throws if the game list lacks this record, so a missing game cannot slip through as
        // class 0.
        const int cls = classes.at(static_cast<int>(i));
        vqchess::TGenerator g = vqtesting::InitialModel();
        std::size_t k = 0;
        for (; k <= games[i].moves.size() && k <= limit; ++k) {
            // Indexing creates the entry, so a position at the ply limit is counted as present
            // even though no move is added to it.
            TBrutePosition& p = out[PackedKey(g)];
            p.black = g.GetFEN().find(" b ") != std::string::npos;
            // The end is tested before the limit, so a game exactly as long as the limit still
            // counts as ending. With limit 2, a game of two plies adds an end at ply 2, while one
            // of three plies adds only the bare position.
            if (k == games[i].moves.size()) {
                p.ends = true;
                ++p.end[static_cast<std::size_t>(cls)];
                break;
            }
            if (k == limit) break;
            const VQGM_Element& e = games[i].moves[k];
            ++p.moves[{e.from, e.to}][static_cast<std::size_t>(cls)];
            g.MakeMove(g.BuildMove(e.piece, e.from, e.to));
        }
    }
    return out;
}

void ExpectSame(const std::map<std::string, TStored>& stored,
                const std::map<std::string, TBrutePosition>& brute) {
    // Equal sizes together with the lookup of every counted key below prove that both maps hold
    // the same positions, with none extra in the tree.
    ASSERT_EQ(stored.size(), brute.size());
    for (const auto& [key, want] : brute) {
        const auto it = stored.find(key);
        ASSERT_NE(it, stored.end());
        std::map<std::pair<int, int>, TResultTriple> moves;
        // A move played only in games of class 0 becomes {0, 0, 0} and must still be stored; it
        // may not be missing from the tree.
        for (const auto& [move, counts] : want.moves) moves[move] = Triple(counts, want.black);
        EXPECT_EQ(it->second.moves, moves);
        EXPECT_EQ(it->second.end, Triple(want.end, want.black));
    }
}

TEST_F(DirectTree, StatisticsAgainstTheGames) {
    const std::vector<TFixtureGame> games = SmallFixtureGames();
    TDbBase* base = MakeBase("fixture", FixturePgn(games));
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(Base_BuildDTree(base, kBudget, 12345, 20, 0, 0), 1) << LastError();
    // Bit 8 of the status must be set once the build has succeeded.
    EXPECT_NE(Base_GetTreeStatus(base) & 8, 0u);
    const auto brute = BruteCount(games, RecordClasses(Path("fixture")), 20);
    ExpectSame(ReadDirectTree(Path("fixture")), brute);
    int ends = 0;
    // Adds one per position where some game ends, so several games ending in the same position
    // count once.
    for (const auto& [key, p] : brute) ends += p.ends;
    EXPECT_GT(ends, 3) << "the fixture has games that end before ply 20";
}

TEST_F(DirectTree, PlyLimits) {
    // Two games without moves, one of class 0.
    std::vector<TFixtureGame> games = SmallFixtureGames();
    games.resize(60);
    games.push_back(TFixtureGame{"", {}, 2});
    games.push_back(TFixtureGame{"", {}, 0});
    TDbBase* base = MakeBase("limits", FixturePgn(games));
    ASSERT_NE(base, nullptr);
    const auto classes = RecordClasses(Path("limits"));
    // The same base is built three times in a row, so each build also has to replace the tree of
    // the round before.
    for (const int limit : {0, 1, 2}) {
        SCOPED_TRACE(limit);
        ASSERT_EQ(Base_BuildDTree(base, kBudget, 0, limit, 0, 0), 1) << LastError();
        const auto stored = ReadDirectTree(Path("limits"));
        ExpectSame(stored, BruteCount(games, classes, static_cast<std::size_t>(limit)));
        if (limit == 0) {
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_TRUE(stored.begin()->second.moves.empty());
            // Only the two games without moves end at the start. The one with result 2 fills the
            // middle place, and the class 0 game leaves no trace in the triple.
            EXPECT_EQ(stored.begin()->second.end, (TResultTriple{0, 1, 0}));
        }
    }
}

TEST_F(DirectTree, CutSingleLines) {
    // A and B share three plies; C leaves the others after 1. e4 c5; D and
    // E meet at one position after four plies in other orders; F repeats A.
    const std::vector<TFixtureGame> games = {
        UciGame("e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", 2), UciGame("e2e4 e7e5 g1f3 g8f6 f3e5 d7d6", 3),
        UciGame("e2e4 c7c5 g1f3 d7d6 d2d4", 1),      UciGame("d2d4 g8f6 c2c4 e7e6", 2),
        UciGame("c2c4 e7e6 d2d4 g8f6 b1c3", 3),      UciGame("e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", 1),
    };
    // `ply` picks a key from GameKeys, `stored` says whether that position is in the tree, and
    // `line` whether it carries a game line when lines are asked for.
    struct TCase {
        int game, ply;
        bool stored, line;
    };
    const TCase cases[] = {
        // C: stored as a line after ply 2, nothing below.
        {2, 1, true, false},
        {2, 2, true, true},
        {2, 3, false, false},
        {2, 5, false, false},
        // B leaves A and F after ply 3.
        {1, 3, true, false},
        {1, 4, true, true},
        {1, 5, false, false},
        // A and F go on together to their common end.
        {0, 6, true, true},
        // The transposition of D and E stops the cut: D is walked to its end,
        // E is cut after it.
        {3, 1, true, false},
        {3, 3, true, false},
        {3, 4, true, true},
        {4, 1, true, false},
        {4, 4, true, true},
        {4, 5, true, true},
    };
    TDbBase* base = MakeBase("cut", FixturePgn(games));
    ASSERT_NE(base, nullptr);
    // The cut must keep the same positions whether or not lines are written; only the lines
    // themselves may differ between the rounds.
    for (const int lines : {0, 1}) {
        SCOPED_TRACE(lines);
        ::unlink((Path("cut") + ".ue0").c_str());
        ::unlink((Path("cut") + ".uh0").c_str());
        // Both user index files have just been removed, so the file found afterwards was made by
        // this build and not by the round before.
        ASSERT_EQ(Base_BuildDTree(base, kBudget, 0, 20, 1, lines), 1) << LastError();
        EXPECT_TRUE(FileExists(Path("cut") + ".ue0")) << "a user index is built first";
        const auto stored = ReadDirectTree(Path("cut"));
        for (const TCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << "game " << c.game << " ply " << c.ply);
            const auto it = stored.find(
                GameKeys(games[static_cast<std::size_t>(c.game)])[static_cast<std::size_t>(c.ply)]);
            ASSERT_EQ(it != stored.end(), c.stored);
            if (it != stored.end()) {
                EXPECT_EQ(it->second.hasLine, c.line && lines == 1);
            }
        }
        // The position after 1. e4 keeps full statistics, C's move among them.
        const auto e4 = stored.find(GameKeys(games[2])[1]);
        ASSERT_NE(e4, stored.end());
        // After 1. e4 the games go on with e7e5 or c7c5 only, hence two moves.
        EXPECT_EQ(e4->second.moves.size(), 2u);
        EXPECT_EQ(e4->second.moves.at({0x62, 0x42}), (TResultTriple{1, 0, 0}));
        // The move e7e5 is played by A, B and F with results 2, 3 and 1, so each place of the
        // triple gets one.
        EXPECT_EQ(e4->second.moves.at({0x64, 0x44}), (TResultTriple{1, 1, 1}));
    }
}

TEST_F(DirectTree, GameLines) {
    const std::string pgn =
        "[White \"White\"]\n[Black \"Black\"]\n[Site \"Site\"]\n[Date \"1999.??.??\"]\n[Result \"1-0\"]\n\n"
        "1. e4 e5 2. Nf3 1-0\n\n"
        "[White \"White\"]\n[Black \"Black\"]\n[Site \"Site\"]\n[Date \"1999.05.??\"]\n[WhiteElo \"2500\"]\n"
        "[BlackElo \"2400\"]\n[Result \"1-0\"]\n\n1. d4 d5 2. c4 1-0\n\n"
        "[White \"White\"]\n[Black \"Black\"]\n[Site \"Site\"]\n[Date \"????.??.??\"]\n[Result \"0-1\"]\n\n"
        "1. e4 c5 0-1\n\n"
        "[White \"A\"]\n[Black \"B\"]\n[Site \"S\"]\n[Date \"2001.02.03\"]\n[Result "
        "\"1/2-1/2\"]\n\n1/2-1/2\n\n";
    const std::string want[] = {"1-0, White - Black, Site 1999", "1-0, White 2500 - Black 2400, Site 1999.05",
                                "0-1, White - Black, Site ", "1/2-1/2, A - B, S 2001.02.03"};
    const int plies[] = {3, 3, 2, 0};
    TDbBase* base = MakeBase("lines", pgn);
    ASSERT_NE(base, nullptr);
    {
        // The ratings of game 1 written into the base (its fields in its own order).
        TRecord r(base);
        ASSERT_EQ(Base_Read(base, 1, r.Get()), 1);
        // The caller owns this pattern and frees it with Core_DestroyRP. Fields are looked up by
        // name because their order in the base is the one MakeBase chose.
        TExportPattern* pattern = Base_GetRecordPattern(base);
        for (int q = 0; q < pattern->count; ++q) {
            const std::string name = pattern->entries[q].name;
            if (name == "~9") IntField_SetValue(r.Field(q), 2500);
            if (name == "~10") IntField_SetValue(r.Field(q), 2400);
        }
        Core_DestroyRP(pattern);
        ASSERT_EQ(Base_Write(base, 1, r.Get()), 1) << LastError();
        Base_Update(base);
    }
    // The exported handle is the driver itself, so the cast gives access to the internal functions
    // the exports are built on.
    auto& driver = *reinterpret_cast<TBaseDriver*>(base);
    std::unique_ptr<TArrayFile> list(OpenBaseTreeIndex(driver));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 4);
    TGameLineStore store;
    ASSERT_TRUE(store.Fill(driver, *list, false, 2));
    for (int i = 0; i < 4; ++i) {
        std::uint32_t entry = 0;
        list->ReadAt(i, &entry, 1);
        // The list stands in tree order, not record order. The store is asked by list position i,
        // while the expected values are picked by the record number in the entry.
        const int record = static_cast<int>(entry & 0xFFFFFF);
        SCOPED_TRACE(record);
        EXPECT_EQ(store.GetLine(i), want[record]);
        VQGM_Game* game = store.GetGame(i);
        ASSERT_NE(game, nullptr);
        VQGM_GameData data{};
        ASSERT_TRUE(GameGetPointers(game, &data));
        // In these games lastIndex is one more than the number of plies: 4 for the three plies of
        // game 0, 1 for the game without moves.
        EXPECT_EQ(data.lastIndex - 1, plies[record]);
        EXPECT_EQ(store.GetLine(i), want[record]) << "again from the cache";
    }
    // Two GetLine calls and one GetGame call were made for each of the four entries, yet each
    // entry may cost only one read.
    EXPECT_EQ(store.IndexReads(), 4) << "one index read per game";

    // Limit 1: each game with a first move has its line after that move.
    ASSERT_EQ(Base_BuildDTree(base, kBudget, 0, 1, 0, 1), 1) << LastError();
    const auto stored = ReadDirectTree(Path("lines"));
    int withLines = 0;
    for (const auto& [key, s] : stored) {
        withLines += s.hasLine;
        if (!s.hasLine) continue;
        bool found = false;
        // The stored annotation can hold more than one game's line, so the text is searched and
        // not compared as a whole.
        for (int r = 0; r < 4; ++r) found |= s.lineText.find(want[r]) != std::string::npos;
        EXPECT_TRUE(found) << s.lineText;
    }
    EXPECT_EQ(withLines, 3)
        << "after 1. e4 (two games), after 1. d4, and at the start the game without moves";
    // This game serves only to make the key after 1. e4; its result 0 plays no part.
    const auto e4 = stored.find(GameKeys(UciGame("e2e4", 0))[1]);
    ASSERT_NE(e4, stored.end());
    EXPECT_NE(e4->second.lineText.find(want[0]), std::string::npos);
    EXPECT_NE(e4->second.lineText.find(want[2]), std::string::npos);
}

TEST_F(DirectTree, PathsOfEveryGame) {
    // Each game's path through the tree is its own main line, whatever the
    // branches and game ends around it; asked out of order it is the same.
    const std::vector<TFixtureGame> games = SmallFixtureGames();
    TDbBase* base = MakeBase("paths", FixturePgn(games));
    ASSERT_NE(base, nullptr);
    auto& driver = *reinterpret_cast<TBaseDriver*>(base);
    std::unique_ptr<TArrayFile> list(OpenBaseTreeIndex(driver));
    ASSERT_NE(list, nullptr);
    TGameLineStore store;
    ASSERT_TRUE(store.Fill(driver, *list, false, 2));
    // Rewinds first, so the moves are complete even if the game was read before, and keeps only
    // move elements.
    const auto moves = [&](std::int32_t i) {
        std::vector<std::pair<int, int>> out;
        VQGM_Game* game = store.GetGame(i);
        GameRewind(game);
        VQGM_Element e{};
        while (GameNextElement(game, &e))
            if (e.kind == VQGM_MOVE) out.emplace_back(e.from, e.to);
        return out;
    };
    std::vector<std::int32_t> order;
    for (std::int32_t i = 0; i < list->Count(); ++i) order.push_back(i);
    // After the forward pass, every seventh entry is asked again from the end backwards. Paths
    // share their beginnings, so this checks that reading one game does not depend on having just
    // read its neighbour.
    for (std::int32_t i = list->Count() - 1; i >= 0; i -= 7) order.push_back(i);
    for (const std::int32_t i : order) {
        std::uint32_t entry = 0;
        list->ReadAt(i, &entry, 1);
        const TFixtureGame& g = games[entry & 0xFFFFFF];
        std::vector<std::pair<int, int>> want;
        for (const VQGM_Element& e : g.moves) want.emplace_back(e.from, e.to);
        ASSERT_EQ(moves(i), want) << "list entry " << i;
    }
    TGamePathReader reader;
    ASSERT_TRUE(reader.Open(driver));
    // Positions just past the end and below zero must answer 0 instead of reading outside the
    // list.
    EXPECT_EQ(reader.ReadPath(list->Count()), 0) << "past the list";
    EXPECT_EQ(reader.ReadPath(-1), 0);
}

TEST_F(DirectTree, LinesOf64KBytesAndMore) {
    // A line of 65,536 bytes or more leaves the entries after it intact.
    const std::string name(25000, 'n');
    std::string pgn;
    const char* moves[] = {"1. e4 e5", "1. d4", "1. c4 c5 2. Nc3"};
    // Only game 1 gets the long text, three times over, so the short games show whether its size
    // disturbs them.
    for (int i = 0; i < 3; ++i) {
        const std::string text = i == 1 ? name : "";
        pgn += "[White \"W" + std::to_string(i) + text + "\"]\n[Black \"B" + text + "\"]\n[Site \"S" + text +
               "\"]\n[Date \"2000.01.02\"]\n[Result \"1-0\"]\n\n" + moves[i] + " 1-0\n\n";
    }
    TDbBase* base = MakeBase("long", pgn);
    ASSERT_NE(base, nullptr);
    auto& driver = *reinterpret_cast<TBaseDriver*>(base);
    std::unique_ptr<TArrayFile> list(OpenBaseTreeIndex(driver));
    ASSERT_NE(list, nullptr);
    TGameLineStore store;
    ASSERT_TRUE(store.Fill(driver, *list, false, 2));
    const int plies[] = {2, 1, 3};
    for (int i = 0; i < 3; ++i) {
        std::uint32_t entry = 0;
        list->ReadAt(i, &entry, 1);
        const int record = static_cast<int>(entry & 0xFFFFFF);
        SCOPED_TRACE(record);
        const std::string text = record == 1 ? name : "";
        const std::string line = store.GetLine(i);
        EXPECT_EQ(line,
                  "1-0, W" + std::to_string(record) + text + " - B" + text + ", S" + text + " 2000.01.02");
        // The line of record 1 has 3 * 25000 + 25 = 75025 characters and the others have 25, so
        // only one crosses the 65,536 mark.
        EXPECT_EQ(line.size() > 65536, record == 1);
        VQGM_GameData data{};
        ASSERT_TRUE(GameGetPointers(store.GetGame(i), &data));
        EXPECT_EQ(data.lastIndex - 1, plies[record]);
    }
}

TEST_F(DirectTree, Failures) {
    const std::vector<TFixtureGame> games = MakeFixtureGames(30, 7);
    const std::string pgn = FixturePgn(games);
    struct TCase {
        const char* name;
        int budget;
        int cut, lines;
        // 0 lets the build go on, 1 cancels at a progress step, and 3 aborts at the disk question.
        int answer;    // of the progress steps and dialogs
        bool noSpace;  // the temporary folder reports no room
        bool damage;   // the tree data is damaged
        bool noTree;   // the base has no tree yet
        bool index;    // the base has a user index
        int result;
        const char* error;  // the start of the error text, "" none
    };
    const TCase cases[] = {
        {"no own tree: built first", kBudget, 0, 0, 0, false, false, true, false, 1, ""},
        {"budget 1", 1, 0, 0, 0, false, false, false, false, 0, "Error # 12\n"},
        {"budget negative", -100, 0, 0, 0, false, false, false, false, 0, "Error # 12\n"},
        {"disk question answered abort", kBudget, 0, 1, 3, true, false, false, false, 0, ""},
        {"disk question answered OK", kBudget, 0, 1, 0, true, false, false, false, 1, ""},
        {"cancel, plain", kBudget, 0, 0, 1, false, false, false, false, 0, ""},
        {"cancel, lines", kBudget, 0, 1, 1, false, false, false, false, 0, ""},
        {"cancel, cut: in the index build", kBudget, 1, 0, 1, false, false, false, false, 0, ""},
        {"cancel, cut: in the collection", kBudget, 1, 0, 1, false, false, false, true, 0, ""},
        {"cut over an index", kBudget, 1, 1, 0, false, false, false, true, 1, ""},
        {"damaged tree data", kBudget, 0, 0, 0, false, true, false, false, 0, "Error # 1020\n"},
    };
    int k = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own base name, so tree files or damage from one case cannot affect
        // the next.
        const std::string leaf = "fail" + std::to_string(k++);
        TDbBase* base = MakeBase(leaf, pgn, !c.noTree);
        ASSERT_NE(base, nullptr);
        if (c.index) {
            ASSERT_EQ(Base_BuildUTree(base), 1) << LastError();
        }
        HostRecorder::progress.clear();
        if (c.damage) {
            // Opened for reading and writing so that the file keeps its length and only 40 bytes
            // from offset 140 change. The stream closes with this block, before the build reads
            // the file.
            std::fstream f(Path(leaf) + ".td0", std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(140);
            const std::string junk(40, '\xE9');
            f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        }
        // The plus sign turns the lambda into a plain function pointer, which gives the two arms
        // of the conditional a common type.
        SetFreeSpaceSource(c.noSpace ? +[](bool, std::string_view) -> std::uint64_t { return 0; } : nullptr);
        // Set only now, because the base, its tree and the user index must be built without being
        // cancelled. The answer goes back to 0 straight after the build for the same reason.
        HostRecorder::answer = c.answer;
        HostRecorder::errors.clear();
        EXPECT_EQ(Base_BuildDTree(base, c.budget, 0, 20, c.cut, c.lines), c.result);
        HostRecorder::answer = 0;
        SetFreeSpaceSource(nullptr);
        // A build that fails or is cancelled must leave no tree files, not even partial ones.
        EXPECT_EQ(HasDirectTree(leaf), c.result == 1);
        const std::string error = LastError();
        // rfind from position 0 tests whether the text starts with c.error, so wording after the
        // error number is not checked.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        if (c.noTree) {
            EXPECT_TRUE(FileExists(Path(leaf) + ".td0"));
        }
        // With the user index already there, the cancel can strike only in the collection. The
        // start entry of the first display proves that no index build ran before it.
        if (c.index && c.answer == 1) {
            // The first display of the build is the collection, and it stops.
            ASSERT_FALSE(HostRecorder::progress.empty());
            EXPECT_EQ(HostRecorder::progress.front().rfind("start " + FormatMessage(2000, 1, 2), 0), 0u)
                << HostRecorder::progress.front();
        }
    }
    EXPECT_EQ(Base_BuildDTree(nullptr, kBudget, 0, 20, 0, 0), 0);
    // The address of a local number stands for a handle that was never opened; it must be refused
    // like the null handle above.
    EXPECT_EQ(Base_BuildDTree(reinterpret_cast<TDbBase*>(&k), kBudget, 0, 20, 0, 0), 0);
}

}  // namespace
}  // namespace vqdb::test
