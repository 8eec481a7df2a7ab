// Position statistics: the native pass against the generic one, the tree
// files (written here by a small writer of the test's own) against the
// games, the fallbacks, the exports, and damaged tree data.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/ByteOrder.h"
#include "chess/Pieces.h"
#include "chess/TGenerator.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveByteTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TArray.h"
#include "db/core/TDiskFile.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/records/chess/SquareCodes.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/search/PositionStats.h"
#include "db/records/search/TPosStat.h"
#include "db/records/trees/TTreeScan.h"
#include "testing/ModelBoard.h"
#include "testing/RandomMoves.h"
#include "testing/TreeFileWriter.h"

namespace vqdb::test {
namespace {

using Board = vqtesting::TModelBoard;
using Move = vqtesting::TPlayedMove;
using vqtesting::BoardOf;
using vqtesting::BoardOfFen;
using vqtesting::InitialModel;
using vqtesting::kStartFen;

// An exact-position criterion: side 1 White, 2 Black; in tree lines.
std::unique_ptr<TDbChessFieldCrit> PositionCrit(const Board& board, int side) {
    // The criterion bit in the type makes CreateField build the search form of the chess field,
    // and the static_cast relies on it. Board and side are filled in before Prepare is called.
    TFieldDesc d;
    d.type = kChessField | kCritTypeBit;
    auto crit = std::unique_ptr<TDbChessFieldCrit>(static_cast<TDbChessFieldCrit*>(CreateField(d).release()));
    BoardToCodes(board.data(), crit->NormalPos());
    crit->SetRestInfo(1, 0, 0, 0, side, 1);
    crit->Prepare();
    return crit;
}

struct TGameLine {
    std::vector<Move> moves;
    // 0 no result, 1 draw, 2 White wins, 3 Black wins. The same number is the index into the four
    // counts of a statistics entry.
    int result = 0;
    // Empty until MakeBase has packed the game. KeysOf copies it into the tree's keys, so a tree
    // must be written after the base.
    std::string body;  // the native main line
};

// Openings that meet again, continued at random.
std::vector<TGameLine> MakeGames(int n, unsigned seed) {
    // Game i starts with opening i % 5, and the tests pick their games by that rule. Openings 0
    // and 2 reach one position by different move orders. A null pointer ends each row.
    const char* openings[][6] = {
        {"e2e4", "e7e5", "g1f3", "b8c6", nullptr},
        {"e2e4", "c7c5", "g1f3", nullptr},
        {"g1f3", "b8c6", "e2e4", "e7e5", nullptr},
        {"d2d4", "d7d5", nullptr},
        {"e2e4", nullptr},
    };
    std::mt19937 random(seed);
    std::vector<TGameLine> games;
    for (int i = 0; i < n; ++i) {
        vqchess::TGenerator g = InitialModel();
        TGameLine line;
        const auto& opening = openings[static_cast<std::size_t>(i) % std::size(openings)];
        for (const char* const* uci = opening; *uci; ++uci) {
            // Squares are rank times 16 plus file. For "e2e4" the start is 1 * 16 + 4 = 0x14 and
            // the target 3 * 16 + 4 = 0x34, the values the tree scan test looks for.
            const int from = ((*uci)[1] - '1') * 16 + ((*uci)[0] - 'a');
            const int to = ((*uci)[3] - '1') * 16 + ((*uci)[2] - 'a');
            const int type = g.PieceAt(from) & 7;
            g.MakeMove(g.BuildMove(type, from, to));
            line.moves.push_back({from, to, type});
        }
        // The last opening ends at once in every fifth game.
        const int extra = i % 5 == 4 && i % 10 == 4 ? 0 : static_cast<int>(random() % 12);
        // Continues the opening with up to 11 random moves and stops early when no further move
        // can be played. A line can therefore be shorter than drawn, and a test that needs a
        // certain depth has to look at its length.
        for (int k = 0; k < extra; ++k) {
            Move m;
            if (!vqtesting::PlayRandomMove(g, random, m)) break;
            line.moves.push_back(m);
        }
        line.result = static_cast<int>(random() % 4);
        games.push_back(line);
    }
    return games;
}

// The order of adding fixes the field numbers used throughout: 0 moves, 1 result, 2 note. Without
// moves the other two move up by one. The descriptor is reused for each field, so the flags are
// set only for the note, which comes last.
TDbRecordPattern GamePattern(bool withMoves = true, bool keyed = false) {
    TDbRecordPattern p;
    TFieldDesc d;
    if (withMoves) {
        d.type = kChessField;
        d.name = PackMeaningName(22, TString());
        p.Add(d);
    }
    d.type = kResultField;
    d.name = PackMeaningName(14, TString());
    p.Add(d);
    d.type = kStringField;
    d.name = TString::Copy("Note");
    d.flags = keyed ? kFlagKey : 0;
    p.Add(d);
    return p;
}

// The game is cleared first because one field serves many lines in turn; without that the moves of
// the previous game would remain in front.
void FillGame(TDbChessField& field, const TGameLine& line) {
    VQGM_Game* game = field.GetGame();
    GameClear(game);
    for (const Move& m : line.moves) {
        const VQGM_Element e = MoveElement(m.piece, m.from, m.to);
        GameAppendElement(game, &e);
    }
    GameFinish(game);
}

// A base of the games; bodies noted in the lines.
// The note of game i: keys that sort against the record order.
std::string NoteOf(std::size_t i) {
    // Game 0 gets 100000, game 1 gets 92081 and game 2 gets 84162, so the keys mostly fall while
    // record numbers rise. 7919 and 100000 share no factor, so the notes of the first 100000 games
    // all differ and a note identifies its game.
    return std::to_string(100000 - i * 7919 % 100000);
}

// Writes the games in order, so that the index of a line is also its record number in an unkeyed
// base. One record is refilled for every game. The caller closes the returned base with CloseBase.
TBaseDriver* MakeBase(const std::string& name, std::vector<TGameLine>& games, bool keyed = false) {
    const TDbRecordPattern pattern = GamePattern(true, keyed);
    TBaseDriver* base = CreateBaseByType(0, name, pattern);
    TDbRecord record(pattern);
    auto& field = static_cast<TDbChessField&>(record.GetField(0));
    for (TGameLine& line : games) {
        FillGame(field, line);
        record.GetField(1).SetInt(line.result);
        // The address of the line within the vector gives its index, so the loop must run over the
        // elements by reference, not over copies.
        record.GetField(2).SetText(TString::Copy(NoteOf(static_cast<std::size_t>(&line - games.data()))));
        const TByteBuffer body = field.PackForBase(kNativeBase, TString());
        line.body.assign(reinterpret_cast<const char*>(body.Data()), body.Length());
        base->Write(kWriteAppend, record);
    }
    base->Update();
    return base;
}

// One key for each game: its packed main line, its result and its record number. Call this only
// after MakeBase, which fills the bodies.
std::vector<vqtesting::TTreeWriter::TKey> KeysOf(const std::vector<TGameLine>& games) {
    std::vector<vqtesting::TTreeWriter::TKey> keys;
    for (std::size_t i = 0; i < games.size(); ++i)
        keys.push_back({games[i].body, games[i].result, static_cast<int>(i)});
    return keys;
}

// Entries as lines of moves with their counts.
using TSummary = std::multiset<std::tuple<std::string, unsigned, unsigned, unsigned, unsigned>>;
// Turns the entries into text and counts that can be compared with ==. As a multiset it ignores
// the order of the entries but still notices an entry that occurs twice.
TSummary Summarize(TPosStat& stat) {
    TSummary out;
    for (std::int32_t i = 0; i < stat.GetPrevCount(); ++i) {
        const TPosStatEntry* e = stat.GetPrevItem(i);
        std::string line;
        // Reading moves the game's own cursor, so it is set back first. Otherwise a game that was
        // already read would give an empty line.
        GameRewind(e->game);
        VQGM_Element x{};
        while (GameNextElement(e->game, &x))
            line += std::to_string(x.kind) + ":" + std::to_string(x.piece) + "," + std::to_string(x.from) +
                    "," + std::to_string(x.to) + " ";
        out.emplace(line, e->counts[0], e->counts[1], e->counts[2], e->counts[3]);
    }
    return out;
}

std::vector<int> Members(TDbSubset& s) {
    std::vector<int> v;
    for (int i = 0; i < s.MaxLength(); ++i)
        if (s.Item(i)) v.push_back(i);
    return v;
}

// The board after the moves of a game line's first n plies.
Board BoardAfter(const TGameLine& line, std::size_t n, int& side) {
    // Replays n moves from the initial position. n must not exceed the number of moves in the
    // line, as the loop does not check. After an odd n Black, side 2, is to move; after an even
    // one White, side 1.
    vqchess::TGenerator g = InitialModel();
    for (std::size_t i = 0; i < n; ++i)
        g.MakeMove(g.BuildMove(line.moves[i].piece, line.moves[i].from, line.moves[i].to));
    side = n % 2 ? 2 : 1;
    return BoardOf(g);
}

class PositionStatsTest : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        // The seed is fixed, so every test and every run sees the same 400 games.
        games_ = MakeGames(400, 7);
        base_ = MakeBase((folder_ / "games"), games_);
    }
    void TearDown() override {
        // The base is closed before the inherited TearDown. The pointer is still null if SetUp did
        // not get as far as making it.
        if (base_) CloseBase(base_);
        NativeExportTest::TearDown();
    }
    // A fresh set holding every record; the end -1 stands for the last one. Tests take a new set
    // for each pass because the passes over the games change the set they are given.
    std::unique_ptr<TDbSubset> All() {
        auto s = TDbSubset::CreateTmp(base_->RecordCount());
        s->IncludeRange(0, -1);
        return s;
    }

    std::vector<TGameLine> games_;
    TBaseDriver* base_ = nullptr;
};

TEST_F(PositionStatsTest, NativePassEqualsGenericAndTreeEqualsGames) {
    struct Case {
        const char* name;
        std::size_t game, plies;
    } cases[] = {
        {"start", 0, 0},    {"after 1.e4", 4, 1}, {"1.e4 e5 2.Nf3 Nc6 by two move orders", 0, 4},
        {"Sicilian", 1, 3}, {"1.d4 d5", 3, 2},    {"deep in a random game", 0, 9},
    };
    vqtesting::TTreeWriter().Write((folder_ / "games"), KeysOf(games_));
    // Where the chosen game is too short, the next with the same opening is taken, five further
    // on. c is a copy, so the table of cases stays as written.
    for (Case c : cases) {
        while (games_[c.game].moves.size() < c.plies) c.game += 5;
        int side = 1;
        const Board board = BoardAfter(games_[c.game], c.plies, side);
        // The two passes over the games narrow their own set to the games found. The tree pass
        // differs: it only reads the filter and puts the games into a separate result, so that one
        // starts without members.
        auto generic = All(), native = All(), filter = All(),
             result = TDbSubset::CreateTmp(base_->RecordCount());
        std::unique_ptr<TPosStat> a(GenericPositionStats(*base_, generic.get(), board.data(), side));
        std::unique_ptr<TPosStat> b(BasePositionStats(*base_, native.get(), board.data(), side));
        std::unique_ptr<TPosStat> t(
            TreePositionStats(*base_, filter.get(), result.get(), board.data(), side));
        // Guards the comparisons below, which would also hold if every pass found nothing.
        EXPECT_GT(generic->CurLength(), 0) << c.name;
        EXPECT_EQ(Members(*generic), Members(*native)) << c.name;
        EXPECT_EQ(Members(*generic), Members(*result)) << c.name;
        EXPECT_EQ(Summarize(*a), Summarize(*b)) << c.name;
        EXPECT_EQ(Summarize(*a), Summarize(*t)) << c.name;
        EXPECT_EQ(filter->CurLength(), base_->RecordCount()) << c.name << ": the filter stays";
    }
    EXPECT_TRUE(HostRecorder::errors.empty());
}

TEST_F(PositionStatsTest, GameEndingAtThePositionAndFallbacks) {
    int side = 1;
    // Game 4 consists of 1.e4 alone, and so do games 14, 24 and so on. The position is therefore
    // also the end of several games.
    const Board board = BoardAfter(games_[4], 1, side);  // after 1.e4
    auto s = All();
    std::unique_ptr<TPosStat> stat(BasePositionStats(*base_, s.get(), board.data(), side));
    bool closedByNull = false;
    for (std::int32_t i = 0; i < stat->GetPrevCount(); ++i) {
        VQGM_Game* g = stat->GetPrevItem(i)->game;
        GameRewind(g);
        std::vector<VQGM_Element> items;
        VQGM_Element x{};
        while (GameNextElement(g, &x)) items.push_back(x);
        // A game that stops at the position has no next move to be listed under. Its entry holds
        // the move that led there and then an element whose from is 255.
        if (items.size() == 2 && items[1].from == 255) closedByNull = true;
    }
    EXPECT_TRUE(closedByNull) << "1.e4 and the end of the game: e4 and a null move";

    // Without tree files, and with a foreign second banner: the games.
    const TSummary expected = Summarize(*stat);
    // Round 0 runs with no tree files at all, round 1 with files whose second banner is unknown.
    // In both the tree function must answer from the games and still leave the filter alone.
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            vqtesting::TTreeWriter().Write((folder_ / "games"), KeysOf(games_),
                                           "\nRavelbox Tree format. Version 1.0");
        auto filter = All(), result = TDbSubset::CreateTmp(base_->RecordCount());
        // Some records are left out so that the filter has an effect to check. The set for the
        // direct pass gets the same gap, and the outcomes must agree.
        filter->ExcludeRange(0, 10);
        std::unique_ptr<TPosStat> t(
            TreePositionStats(*base_, filter.get(), result.get(), board.data(), side));
        auto copy = All();
        copy->ExcludeRange(0, 10);
        std::unique_ptr<TPosStat> direct(BasePositionStats(*base_, copy.get(), board.data(), side));
        EXPECT_EQ(Summarize(*t), Summarize(*direct)) << round;
        EXPECT_EQ(Members(*result), Members(*copy)) << round;
    }
}

TEST_F(PositionStatsTest, TopByteSevenCountsAsNoResult) {
    std::vector<vqtesting::TTreeWriter::TKey> keys = KeysOf(games_);
    // The records in the base keep their real results from 0 to 3, and only the keys of the tree
    // get 7. If the answer came from the games, counts 1 to 3 would not all be zero, so this also
    // shows that the tree was read.
    for (auto& k : keys) k.result = 7;
    vqtesting::TTreeWriter().Write((folder_ / "games"), keys);
    int side = 1;
    const Board board = BoardAfter(games_[4], 1, side);
    auto filter = All(), result = TDbSubset::CreateTmp(base_->RecordCount());
    std::unique_ptr<TPosStat> t(TreePositionStats(*base_, filter.get(), result.get(), board.data(), side));
    ASSERT_GT(t->GetPrevCount(), 0);
    std::uint32_t total = 0;
    for (std::int32_t i = 0; i < t->GetPrevCount(); ++i) {
        const TPosStatEntry* e = t->GetPrevItem(i);
        EXPECT_EQ(e->counts[1] + e->counts[2] + e->counts[3], 0u);
        total += e->counts[0];
    }
    // Each game found is counted in exactly one entry, so the sum over the entries equals the size
    // of the result set.
    EXPECT_EQ(total, static_cast<std::uint32_t>(result->CurLength()));
}

// The same games as a PGN file: the generic pass over the PGN driver gives
// the native base's statistics and games.
TEST_F(PositionStatsTest, PgnBaseGivesTheSameStatistics) {
    // Indexed by the result number of a game line: 0 "*", 1 draw, 2 White wins, 3 Black wins.
    static const char* results[] = {"*", "1/2-1/2", "1-0", "0-1"};
    std::string text;
    TDbRecord record(GamePattern());
    auto& field = static_cast<TDbChessField&>(record.GetField(0));
    for (const TGameLine& line : games_) {
        FillGame(field, line);
        const char* moves = nullptr;
        std::uint32_t length = 0;
        ASSERT_NE(GameWritePgn(field.GetGame(), &moves, &length), 0);
        // The result is written both as a tag and behind the moves, and the blank lines separate
        // tags, moves and games. The moves are copied by length, not up to a terminator.
        text += std::string("[Result \"") + results[line.result] + "\"]\n\n" + std::string(moves, length) +
                " " + results[line.result] + "\n\n";
    }
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the PGN driver opens it.
    std::ofstream(folder_ / "games.pgn", std::ios::binary) << text;
    TBaseDriver* pgn = OpenBase(2, folder_ / "games");
    ASSERT_NE(pgn, nullptr);
    // The members are compared by number further down, which makes sense only if both bases hold
    // the same games in the same count.
    ASSERT_EQ(pgn->RecordCount(), base_->RecordCount());
    for (const auto& [game, plies] : {std::pair{4, 1}, std::pair{0, 4}, std::pair{1, 3}}) {
        int side = 1;
        const Board board =
            BoardAfter(games_[static_cast<std::size_t>(game)], static_cast<std::size_t>(plies), side);
        auto a = All(), b = All();
        std::unique_ptr<TPosStat> native(BasePositionStats(*base_, a.get(), board.data(), side));
        std::unique_ptr<TPosStat> generic(BasePositionStats(*pgn, b.get(), board.data(), side));
        EXPECT_EQ(Members(*a), Members(*b)) << game << " " << plies;
        EXPECT_EQ(Summarize(*native), Summarize(*generic)) << game << " " << plies;
    }
    CloseBase(pgn);
    EXPECT_TRUE(HostRecorder::errors.empty());
}

// A keyed base keeps positions: the same games as the unkeyed base.
TEST_F(PositionStatsTest, KeyedBaseKeepsPositions) {
    TBaseDriver* keyed = MakeBase(folder_ / "keyed", games_, true);
    // If the base were not sorted, positions and record numbers would be the same and the test
    // would show nothing.
    ASSERT_TRUE(keyed->IsSorted());
    int side = 1;
    const Board board = BoardAfter(games_[1], 3, side);
    auto plain = All();
    std::unique_ptr<TPosStat> expected(BasePositionStats(*base_, plain.get(), board.data(), side));
    // Members of the two bases cannot be compared as numbers, since the keyed one counts by sort
    // position. The notes, which differ from game to game, stand for the games instead.
    std::set<std::string> want;
    for (int r : Members(*plain)) want.insert(NoteOf(static_cast<std::size_t>(r)));
    const TDbRecordPattern pattern = GamePattern(true, true);
    TDbRecord record(pattern);
    for (int native = 0; native < 2; ++native) {
        auto s = TDbSubset::CreateTmp(keyed->RecordCount());
        s->IncludeRange(0, -1);
        std::unique_ptr<TPosStat> stat(native ? BasePositionStats(*keyed, s.get(), board.data(), side)
                                              : GenericPositionStats(*keyed, s.get(), board.data(), side));
        std::set<std::string> got;
        for (int p : Members(*s)) {
            // A member of the set is a position in the sorted order, while Read takes a record
            // number. Without the conversion the notes of other games would be collected.
            keyed->Read(keyed->UnsortedFromSorted(p), record);
            got.insert(record.GetField(2).AsText().ToStdString());
        }
        EXPECT_EQ(got, want) << native;
        EXPECT_EQ(Summarize(*stat), Summarize(*expected)) << native;
    }
    CloseBase(keyed);
}

TEST_F(PositionStatsTest, NativeWithoutMovesFieldGivesEmptyStatistics) {
    const TDbRecordPattern pattern = GamePattern(false);
    TBaseDriver* plain = CreateBaseByType(0, (folder_ / "plain"), pattern);
    TDbRecord record(pattern);
    for (int i = 0; i < 5; ++i) plain->Write(kWriteAppend, record);
    auto s = TDbSubset::CreateTmp(5);
    s->IncludeRange(1, 3);
    const Board board = BoardOfFen(kStartFen);
    std::unique_ptr<TPosStat> stat(BasePositionStats(*plain, s.get(), board.data(), 1));
    EXPECT_EQ(stat->GetPrevCount(), 0);
    // With no moves to search, the set comes back as it was given, here 1 to 3. It is neither
    // emptied nor widened.
    EXPECT_EQ(Members(*s), (std::vector<int>{1, 2, 3}));
    CloseBase(plain);
}

TEST_F(PositionStatsTest, ExportsHandOutAndFreeEntries) {
    TDbSubsetHandle* filter = Subset_CreateTmp(base_->RecordCount());
    TDbSubsetHandle* result = Subset_CreateTmp(base_->RecordCount());
    Subset_IncludeRange(filter, 0, -1);
    int side = 1;
    const Board board = BoardAfter(games_[0], 2, side);
    // Here the filter and the result are separate handles made by the caller, who also destroys
    // both. The statistics object is a third one and is freed with PosStat_Delete.
    TDbPosStat* stat = Base_GetPositionStats(reinterpret_cast<TDbBase*>(base_), filter, result,
                                             reinterpret_cast<const signed char*>(board.data()), side);
    ASSERT_NE(stat, nullptr);
    const int n = PosStat_GetPrevCount(stat);
    ASSERT_GT(n, 0);
    unsigned games = 0;
    for (int i = 0; i < n; ++i) {
        const TPosStatEntry* e = PosStat_GetPrevItem(stat, i);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->game, nullptr);
        games += e->counts[0] + e->counts[1] + e->counts[2] + e->counts[3];
    }
    EXPECT_EQ(games, static_cast<unsigned>(Subset_CurLength(result)));
    // n is one past the last entry: the call returns null and sets error 12. The rfind from
    // position 0 tests whether the message begins with that line.
    EXPECT_EQ(PosStat_GetPrevItem(stat, n), nullptr);
    EXPECT_EQ(LastError().rfind("Error # 12\n", 0), 0u);
    PosStat_Delete(stat);
    PosStat_Delete(nullptr);
    EXPECT_TRUE(HostRecorder::errors.empty());
    Subset_Destroy(filter);
    Subset_Destroy(result);
}

// The scan itself: runs after 1.e4, an impossible structure.
TEST_F(PositionStatsTest, TreeScanRunsAndImpossibleStructure) {
    vqtesting::TTreeWriter().Write((folder_ / "games"), KeysOf(games_));
    BuildMoveByteInverse();
    int side = 1;
    const Board afterE4 = BoardAfter(games_[4], 1, side);
    const auto crit = PositionCrit(afterE4, side);
    TArray data(TDiskFile::OpenNamed(-1, (folder_ / "games") + ".td0", kAccessRead, kShareRead), 1);
    // The scan reads on from where the array stands, so the position is set behind the header
    // before each new scan. All scans in this test share the one array.
    data.Seek(TTreeScan::kHeaderBytes);
    TTreeScan scan(*crit, data, base_->RecordCount(), 1);
    std::int32_t first = 0, count = 0, singles = 0, ranges = 0, total = 0, endsAtMatch = 0;
    // Each call hands out a run of games, its start and its length. A length above 1 means a whole
    // branch lies below the position, so its games need not be visited one by one. The lengths
    // must add up to Hits().
    while (scan.FindNext(first, count)) {
        (count == 1 ? singles : ranges) += 1;
        total += count;
        endsAtMatch += scan.EndsAtMatch();
    }
    EXPECT_GT(ranges, 0) << "the branches below 1.e4 e5 and 1.e4 c5 as wholes";
    EXPECT_GT(endsAtMatch, 0) << "games that end after 1.e4";
    EXPECT_EQ(scan.Hits(), total);
    int expected = 0;
    // Counts the same games without the tree: those whose first move goes from 0x14 to 0x34, e2 to
    // e4.
    for (const TGameLine& g : games_)
        expected += !g.moves.empty() && g.moves[0].from == 0x14 && g.moves[0].to == 0x34;
    EXPECT_EQ(total, expected);

    // Windows so small that codes, promotions and the two raw values of
    // branch records straddle their edges: the same runs and lines.
    const auto runs = [&](const TDbChessFieldCrit& c, std::int32_t window) {
        data.Seek(TTreeScan::kHeaderBytes);
        TTreeScan s(c, data, base_->RecordCount(), 1, window);
        std::vector<std::tuple<int, int, bool, std::string>> out;
        std::int32_t f = 0, n = 0;
        while (s.FindNext(f, n))
            out.emplace_back(f, n, s.EndsAtMatch(),
                             std::string(reinterpret_cast<const char*>(s.Line()),
                                         static_cast<std::size_t>(s.ContinuationLength())));
        return out;
    };
    for (const auto& [game, plies] : {std::pair{4, 1}, std::pair{0, 4}, std::pair{3, 2}}) {
        int s2 = 1;
        const Board b =
            BoardAfter(games_[static_cast<std::size_t>(game)], static_cast<std::size_t>(plies), s2);
        const auto c = PositionCrit(b, s2);
        const auto whole = runs(*c, TTreeScan::kWindowBytes);
        EXPECT_FALSE(whole.empty());
        for (std::int32_t window : {1, 2, 5, 9, 13, 64})
            EXPECT_EQ(runs(*c, window), whole) << game << " " << plies << " window " << window;
    }

    // Ordinary progress answering cancel: the scan ends at the first game
    // end it reports, and hands out nothing more.
    HostRecorder::RegisterProgress();
    ProgressStart("", 1);
    // From here on every progress report is answered with cancel. The scan below passes 0 as its
    // fourth argument where the others pass 1, and so takes part in the progress.
    HostRecorder::answer = 1;
    data.Seek(TTreeScan::kHeaderBytes);
    TTreeScan cancelled(*crit, data, base_->RecordCount(), 0);
    std::int32_t handed = 0;
    while (cancelled.FindNext(first, count)) handed += count;
    // A cancelled scan has to stay finished: one more call must return 0 again and not resume at
    // the next game.
    EXPECT_EQ(cancelled.FindNext(first, count), 0);
    EXPECT_LT(handed, total);
    ASSERT_FALSE(HostRecorder::progress.empty());
    EXPECT_EQ(
        HostRecorder::progress.back().rfind("value " + std::to_string(cancelled.GameCounter()) + "/", 0), 0u)
        << HostRecorder::progress.back();
    // The answer is static and would otherwise also cancel scans made after this one.
    HostRecorder::answer = 0;

    // Nine White pawns: no hit, the scan ends at its first test.
    Board nine = BoardOfFen(kStartFen);
    // 0x20 is a3, rank index 2 times 16 plus file 0. With the eight pawns of the initial position
    // this makes nine, more than any game can reach.
    nine[0x20] = 1;
    const auto impossible = PositionCrit(nine, 1);
    data.Seek(TTreeScan::kHeaderBytes);
    TTreeScan none(*impossible, data, base_->RecordCount(), 1);
    EXPECT_EQ(none.FindNext(first, count), 0);
    EXPECT_EQ(none.Hits(), 0);
    // The games are not searched, yet the counter must stand at the full number of records, as
    // after a scan that ran to the end.
    EXPECT_EQ(none.GameCounter(), base_->RecordCount());
}

// Damaged tree data: an error of the tree (1020) or of its codes (812,
// 808), never a crash or a read outside the file.
TEST_F(PositionStatsTest, DamagedTreeDataIsRefused) {
    const std::string path = (folder_ / "games");
    vqtesting::TTreeWriter().Write(path, KeysOf(games_));
    // The file is read in a block of its own, so the stream is closed before the loop starts to
    // overwrite the same path.
    std::string original;
    {
        std::ifstream in(path + ".td0", std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A fixed seed repeats the same damage in every run, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 random(11);
    int side = 1;
    const Board board = BoardAfter(games_[0], 2, side);
    int refused = 0;
    for (int round = 0; round < 120; ++round) {
        std::string bytes = original;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < flips; ++k) {
            // The first 128 bytes are left as they are, so the damage hits the data behind them.
            // Up to four bytes are replaced, possibly with the value they had, and every tenth
            // round also cuts the file at a random place.
            const std::size_t at = 128 + random() % (bytes.size() - 128);
            bytes[at] = static_cast<char>(random() % 256);
        }
        if (round % 10 == 9) bytes.resize(128 + random() % (bytes.size() - 128));
        std::ofstream(path + ".td0", std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        TDbSubsetHandle* filter = Subset_CreateTmp(base_->RecordCount());
        TDbSubsetHandle* result = Subset_CreateTmp(base_->RecordCount());
        Subset_IncludeRange(filter, 0, -1);
        TDbPosStat* stat = Base_GetPositionStats(reinterpret_cast<TDbBase*>(base_), filter, result,
                                                 reinterpret_cast<const signed char*>(board.data()), side);
        // A damaged file may still give statistics, for instance when the changed bytes lie in
        // lines the position does not touch. That outcome is accepted without looking at the
        // numbers; a refusal must carry one of the three errors.
        if (stat) {
            PosStat_Delete(stat);
        } else {
            ++refused;
            const std::string error = LastError();
            EXPECT_TRUE(error.rfind("Error # 1020\n", 0) == 0 || error.rfind("Error # 812\n", 0) == 0 ||
                        error.rfind("Error # 808\n", 0) == 0)
                << round << ": " << error;
        }
        Subset_Destroy(filter);
        Subset_Destroy(result);
    }
    // At least one round has to be refused; otherwise the check of the error numbers would never
    // have run.
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace vqdb::test
