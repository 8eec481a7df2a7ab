// The tablebase binder over bin/libtb.so and Debian's Gaviota tables:
// binding failures, probes in both colours, the cache, best moves, ranked
// moves and lines of best play.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "chess/TMoveCode.h"
#include "chess/TRules.h"
#include "engines/EngineDebug.h"
#include "engines/TTableBases.h"
#include "engines/tests/TbFixture.h"
#include "testing/RequireTool.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqengines;
using tbtest::DirectValue;
using tbtest::LineOf;
using tbtest::SwapFen;
using vqchess::TMoveCode;

// Collects the messages the binder shows.
class MessageLog {
public:
    MessageLog() {
        SetShowErrorHook([this](std::string_view, std::string_view text) {
            std::lock_guard lock(mutex_);
            texts_.emplace_back(text);
        });
    }
    ~MessageLog() { SetShowErrorHook({}); }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

class TableBasesTest : public ::testing::Test {
protected:
    void SetUp() override { vqtesting::RequireInstalled({tbtest::kTableFolder + "kqk.gtb.cp4"}, false); }
};

TEST_F(TableBasesTest, BindingFailuresShowOneMessageAndAnswerNoProbe) {
    struct Case {
        std::string Library;
        std::string Message;
    };
    const Case cases[] = {
        {vqplatform::ProgramFolder() + "/tbtest/tb.dll",
         vqplatform::ProgramFolder() + "/tbtest/tb.dll is not found"},
        {tbtest::Library("nosearchindex"), "SearchIndex is not found"},
        {tbtest::Library("nodesc"), "DescFindFromCounters is not found"},
    };
    auto line = LineOf("8/8/8/4k3/8/8/8/3QK3 w - - 0 1");
    for (const Case& c : cases) {
        MessageLog log;
        TTableBases tables(c.Library, 2, tbtest::kTableFolder);
        EXPECT_EQ(log.Texts(), std::vector<std::string>{c.Message}) << c.Library;
        EXPECT_EQ(tables.State(), TTableBases::tsNotBound) << c.Library;
        EXPECT_FALSE(tables.Bound()) << c.Library;
        int score = 0;
        EXPECT_FALSE(tables.ProbePosition(*line, score)) << c.Library;
        EXPECT_EQ(score, kTbNoValue) << c.Library;
        TMoveCode move;
        int count = 1;
        EXPECT_FALSE(tables.BestMove(*line, move, count, score)) << c.Library;
        std::vector<TMoveCode> moves;
        std::vector<int> scores;
        EXPECT_EQ(tables.RankMoves(*line, moves, scores), 0) << c.Library;
        EXPECT_EQ(tables.State(), TTableBases::tsNotBound) << c.Library;
    }
}

// Every row in its own colours and colour-swapped: the same state and value;
// the swapped one goes through a negative table number.
TEST_F(TableBasesTest, ProbesGiveTheTablesValueInBothColours) {
    enum Expect { Win, Loss, Draw, None };
    struct Case {
        const char* Fen;
        Expect Result;
        int State;
    };
    const Case cases[] = {
        {"8/8/8/4k3/8/8/8/3QK3 w - - 0 1", Win, 0},                              // KQK
        {"8/8/8/4k3/8/8/8/3QK3 b - - 0 1", Loss, 0},                             // KQK, the lone king to move
        {"8/8/8/8/3k4/8/8/R3K3 w - - 0 1", Win, 0},                              // KRK
        {"8/8/8/8/3k4/8/8/R3K3 b - - 0 1", Loss, 0},                             // KRK
        {"8/8/8/4k3/8/8/8/2N1K3 w - - 0 1", Draw, 0},                            // KNK
        {"8/8/8/4k3/8/8/8/2B1K3 b - - 0 1", Draw, 0},                            // KBK
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", Win, 0},                             // KPK won
        {"1k6/8/8/8/8/8/P7/K7 w - - 0 1", Draw, 0},                              // KPK drawn: the rook pawn
        {"4k2r/8/8/8/8/8/8/1NBQK3 w - - 0 1", None, -3},                         // six pieces, four on a side
        {"3rk3/8/8/8/8/8/8/3QK3 w - - 0 1", None, -2},                           // KQKR: no table here
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", None, -2},                             // bare kings
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", None, -3},  // more than the arrays hold
    };
    TTableBases tables(tbtest::Library(), 2, tbtest::kTableFolder);
    ASSERT_EQ(tables.State(), TTableBases::tsOk);
    EXPECT_EQ(tables.InitResult(), 3);
    for (const Case& c : cases) {
        for (const bool swapped : {false, true}) {
            const std::string fen = swapped ? SwapFen(c.Fen) : c.Fen;
            auto line = LineOf(fen);
            int score = 0;
            const bool found = tables.ProbePosition(*line, score);
            EXPECT_EQ(tables.State(), c.State) << fen;
            EXPECT_EQ(found, c.Result != None) << fen;
            if (c.Result == None) {
                EXPECT_EQ(score, kTbNoValue) << fen;
                continue;
            }
            EXPECT_EQ(score, DirectValue(*line)) << fen;
            const bool inRange = c.Result == Win    ? score > 31900 && score < 32000
                                 : c.Result == Loss ? score < -31900 && score > -32000
                                                    : score == 0;
            EXPECT_TRUE(inRange) << fen << " " << score;
            // White holds the stronger side in every row: swapped, Black does.
            if (c.Result != Draw) {
                EXPECT_EQ(tables.TableNumber() > 0, true) << fen;
                EXPECT_EQ(tables.Arrays().Inverted, swapped ? 1 : 0) << fen;
                EXPECT_EQ(tables.Arrays().Side, line->SideToMove() == vqchess::Black ? !swapped : swapped)
                    << fen;
            }
        }
    }
}

TEST_F(TableBasesTest, SwappedColoursExchangeTheSquareArrays) {
    TTableBases tables(tbtest::Library(), 2, tbtest::kTableFolder);
    int score = 0;
    auto white = LineOf("8/8/8/4k3/8/8/8/3QK3 w - - 0 1");
    ASSERT_TRUE(tables.ProbePosition(*white, score));
    const TTbProbeArrays plain = tables.Arrays();
    EXPECT_EQ(plain.White[0], 4);     // e1
    EXPECT_EQ(plain.White[5], 3);     // the queen at [5 + 5 * 0]: d1
    EXPECT_EQ(plain.Black[0], 36);    // e5
    EXPECT_EQ(plain.Counters[4], 1);  // one white queen
    auto black = LineOf(SwapFen("8/8/8/4k3/8/8/8/3QK3 w - - 0 1"));
    int swappedScore = 0;
    ASSERT_TRUE(tables.ProbePosition(*black, swappedScore));
    const TTbProbeArrays swapped = tables.Arrays();
    EXPECT_EQ(swappedScore, score);
    EXPECT_EQ(swapped.White[0], 60);    // the black king on e8, now first
    EXPECT_EQ(swapped.White[5], 59);    // the black queen on d8
    EXPECT_EQ(swapped.Black[0], 28);    // the white king on e4
    EXPECT_EQ(swapped.Counters[9], 1);  // the counters keep the real colours
    EXPECT_EQ(swapped.Side, 0);
    EXPECT_EQ(swapped.Inverted, 1);
}

TEST_F(TableBasesTest, CacheSizesAndFailures) {
    struct Size {
        int Hash;
        long long Megabytes;
    };
    for (const Size s :
         {Size{16, 4}, Size{15, 3}, Size{14, 2}, Size{0, 2}, Size{-5, 2}, Size{INT_MAX, INT_MAX - 12LL}})
        EXPECT_EQ(TableBaseCacheMegabytes(s.Hash), s.Megabytes) << s.Hash;

    TTableBases four(tbtest::Library(), TableBaseCacheMegabytes(16), tbtest::kTableFolder);
    EXPECT_EQ(four.State(), TTableBases::tsOk);
    EXPECT_EQ(four.CacheBytes(), 4u * 1048576);

    auto line = LineOf("8/8/8/4k3/8/8/8/3QK3 w - - 0 1");
    struct Failure {
        std::string Library;
        long long Megabytes;
    };
    // Refused by the library; beyond the address space; beyond size_t.
    const Failure failures[] = {
        {tbtest::Library("refusecache"), 2}, {tbtest::Library(), 1LL << 40}, {tbtest::Library(), LLONG_MAX}};
    for (const Failure& f : failures) {
        TTableBases tables(f.Library, f.Megabytes, tbtest::kTableFolder);
        EXPECT_EQ(tables.State(), TTableBases::tsNoCache) << f.Library << " " << f.Megabytes;
        EXPECT_EQ(tables.CacheBytes(), 0u);
        EXPECT_EQ(tables.InitResult(), 0);
        int score = 0;
        EXPECT_FALSE(tables.ProbePosition(*line, score));
        EXPECT_EQ(tables.State(), TTableBases::tsNoCache);
    }
}

// A folder named relative to the working folder gives the same values as
// its absolute name; a folder without tables is refused at the start with
// a message naming it.
TEST_F(TableBasesTest, RelativeFolderGivesTheTablesValues) {
    const std::vector<std::string> lines = {"8/8/8/4k3/8/8/8/3QK3 w - - 0 1",
                                            "8/8/8/8/3k4/8/8/R3K3 b - - 0 1",
                                            "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1"};
    std::vector<int> absolute;
    {
        TTableBases tables(tbtest::Library(), 2, tbtest::kTableFolder);
        ASSERT_EQ(tables.State(), TTableBases::tsOk);
        for (const std::string& fen : lines) {
            int score = 0;
            ASSERT_TRUE(tables.ProbePosition(*LineOf(fen), score)) << fen;
            absolute.push_back(score);
        }
    }
    const std::string relative =
        std::filesystem::relative(tbtest::kTableFolder, std::filesystem::current_path()).string();
    ASSERT_NE(relative.front(), '/');
    for (const std::string& folder : {relative, relative + "/"}) {
        MessageLog log;
        TTableBases tables(tbtest::Library(), 2, folder);
        EXPECT_EQ(tables.State(), TTableBases::tsOk) << folder;
        EXPECT_EQ(tables.InitResult(), 3) << folder;
        EXPECT_TRUE(log.Texts().empty()) << folder;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            int score = 0;
            EXPECT_TRUE(tables.ProbePosition(*LineOf(lines[i]), score)) << folder << " " << lines[i];
            EXPECT_EQ(score, absolute[i]) << folder << " " << lines[i];
        }
    }
    vqtesting::TempFolder empty("vq-tbempty");
    const std::string emptyRelative =
        std::filesystem::relative(empty.Path(), std::filesystem::current_path()).string();
    MessageLog log;
    TTableBases tables(tbtest::Library(), 2, emptyRelative);
    EXPECT_EQ(tables.InitResult(), 0);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"no tablebase files in " + empty.Path()});
}

// A table whose body is damaged past its start: the positions it cannot
// read give no value, and one message names the table's material and
// folder; the sound table beside it still answers.
TEST_F(TableBasesTest, DamagedTableBodyIsNamedOnce) {
    vqtesting::TempFolder folder("vq-tbbody");
    std::filesystem::copy_file(tbtest::kTableFolder + "kqk.gtb.cp4", folder / "kqk.gtb.cp4");
    {
        std::ifstream in(tbtest::kTableFolder + "krk.gtb.cp4", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 4000u);
        std::fill(bytes.begin() + static_cast<long>(bytes.size() / 2), bytes.end(), '\x5a');
        std::ofstream(folder / "krk.gtb.cp4", std::ios::binary) << bytes;
    }
    MessageLog log;
    TTableBases tables(tbtest::Library(), 2, folder.Path());
    ASSERT_EQ(tables.State(), TTableBases::tsOk);
    ASSERT_NE(tables.InitResult(), 0);
    int unread = 0, read = 0;
    // The black king on every square, the white king on e1 or a8, the rook
    // on h8 or a1: positions spread over the table.
    for (int bk = 0; bk < 64; ++bk)
        for (const char* whites : {"4K2R", "R3K3"}) {
            const int file = bk % 8, rank = bk / 8;
            if (rank == 0) continue;  // beside the white pieces on the first rank
            std::string ranks[8];
            for (int r = 0; r < 8; ++r) ranks[r] = "8";
            ranks[0] = whites;
            std::string row;
            if (file > 0) row += std::to_string(file);
            row += 'k';
            if (file < 7) row += std::to_string(7 - file);
            ranks[rank] = row;
            std::string fen;
            for (int r = 7; r >= 0; --r) fen += ranks[r] + (r ? "/" : "");
            auto line = LineOf(fen + " b - - 0 1");
            if (line->IsInCheck(vqchess::White)) continue;
            int score = 0;
            if (tables.ProbePosition(*line, score)) {
                ++read;
            } else {
                EXPECT_EQ(tables.State(), TTableBases::tsNoValue) << fen;
                ++unread;
            }
        }
    EXPECT_GT(unread, 0);
    const std::string named = "tablebase file of krk in " + folder.Path() +
                              " cannot be read for some positions (damaged or unreadable)";
    EXPECT_EQ(log.Texts(), std::vector<std::string>{named}) << read << " read, " << unread << " unread";
    int score = 0;
    EXPECT_TRUE(tables.ProbePosition(*LineOf("8/8/8/4k3/8/8/8/3QK3 w - - 0 1"), score));
    EXPECT_GT(score, 0);
}

// Two binders share the process-wide prober: the first one's end leaves the
// second one's tables.
TEST_F(TableBasesTest, SecondBinderOutlivesTheFirst) {
    auto line = LineOf("8/8/8/4k3/8/8/8/3QK3 w - - 0 1");
    auto first = std::make_unique<TTableBases>(tbtest::Library(), 2, tbtest::kTableFolder);
    TTableBases second(tbtest::Library(), 2, tbtest::kTableFolder);
    int before = 0;
    ASSERT_TRUE(first->ProbePosition(*line, before));
    first.reset();
    int after = 0;
    EXPECT_TRUE(second.ProbePosition(*line, after));
    EXPECT_EQ(after, before);
}

// In KQK with White to move only winning moves are listed, best first, the
// best one mating one ply sooner; BestMove agrees and counts them.
TEST_F(TableBasesTest, RankedMovesOfAWinKeepTheWin) {
    TTableBases tables(tbtest::Library(), 2, tbtest::kTableFolder);
    for (const char* fen : {"8/8/8/4k3/8/8/8/3QK3 w - - 0 1", "8/8/3k4/8/8/8/8/R3K3 w - - 0 1"}) {
        auto line = LineOf(fen);
        int own = 0;
        ASSERT_TRUE(tables.ProbePosition(*line, own));
        std::vector<TMoveCode> moves;
        std::vector<int> scores;
        const int n = tables.RankMoves(*line, moves, scores);
        ASSERT_GT(n, 0) << fen;
        EXPECT_EQ(scores[0], own + 1) << fen;
        for (int i = 0; i < n; ++i) {
            EXPECT_GT(scores[static_cast<std::size_t>(i)], 0) << fen;
            if (i > 0) {
                EXPECT_LE(scores[static_cast<std::size_t>(i)], scores[static_cast<std::size_t>(i - 1)]);
            }
        }
        // Every legal move left out does not win.
        vqchess::TRules work;
        work.AssignPosition(*line);
        work.GenerateMoves();
        int winning = 0;
        for (const TMoveCode m : std::vector<TMoveCode>(work.Moves().begin(), work.Moves().end())) {
            vqchess::TBoardBlock saved;
            work.SaveBoard(saved);
            work.MakeMove(m);
            const int v = DirectValue(work);
            work.RestoreBoard(saved);
            winning += v != kTbNoValue && v < 0;
        }
        EXPECT_EQ(n, winning) << fen;
        TMoveCode best;
        int count = 0;
        int score = 0;
        ASSERT_TRUE(tables.BestMove(*line, best, count, score)) << fen;
        EXPECT_TRUE(vqchess::SameMove(best, moves[0])) << fen;
        EXPECT_EQ(count, n) << fen;
        EXPECT_EQ(score, own) << fen;
    }
}

TEST_F(TableBasesTest, DrawnPositionsListOnlyDrawingMovesWithShortLines) {
    TTableBases tables(tbtest::Library(), 2, tbtest::kTableFolder);
    // The pawn can be taken: taking it keeps the draw too.
    for (const char* fen : {"1k6/8/8/8/8/8/P7/K7 w - - 0 1", "8/8/8/8/8/2k5/1P6/K7 b - - 0 1"}) {
        auto line = LineOf(fen);
        int own = 1;
        ASSERT_TRUE(tables.ProbePosition(*line, own)) << fen;
        ASSERT_EQ(own, 0) << fen;
        std::vector<TMoveCode> moves;
        std::vector<int> scores;
        const int n = tables.RankMoves(*line, moves, scores);
        ASSERT_GT(n, 0) << fen;
        for (int i = 0; i < n; ++i) {
            const auto at = static_cast<std::size_t>(i);
            EXPECT_EQ(scores[at], 0) << fen;
            auto best = tables.BestLineLimited(*line, moves[at], 4);
            ASSERT_NE(best, nullptr);
            EXPECT_GE(best->LastPly(), 1);
            EXPECT_LE(best->LastPly(), 5) << fen;
        }
    }
}

// Taking the last piece leaves bare kings, which no table holds: a draw.
TEST_F(TableBasesTest, TakingTheLastPieceKeepsTheDraw) {
    TTableBases tables(tbtest::Library(), 2, tbtest::kTableFolder);
    auto line = LineOf("8/8/8/8/8/1k6/P7/7K b - - 0 1");
    std::vector<TMoveCode> moves;
    std::vector<int> scores;
    const int n = tables.RankMoves(*line, moves, scores);
    bool takes = false;
    for (int i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        EXPECT_EQ(scores[at], 0);
        takes |= vqchess::MoveToSquare(moves[at]) == vqchess::MakeSquare(0, 1);
    }
    EXPECT_TRUE(takes);
    auto best = tables.BestLineLimited(*line, moves[0], 4);
    ASSERT_NE(best, nullptr);
}

// Best play in a draw that keeps its pieces never ends by itself: the line
// stops at its bound.
TEST_F(TableBasesTest, DrawnBestLineStopsAtItsBound) {
    TTableBases tables(tbtest::Library(), 2, tbtest::kTableFolder);
    for (const char* fen : {"8/8/8/4k3/8/8/8/2N1K3 w - - 0 1", "8/8/8/4k3/8/8/8/2B1K3 b - - 0 1"}) {
        auto line = LineOf(fen);
        TMoveCode first;
        int count = 0;
        int score = 1;
        ASSERT_TRUE(tables.BestMove(*line, first, count, score)) << fen;
        auto endless = tables.BestLine(*line, first);
        ASSERT_NE(endless, nullptr);
        EXPECT_EQ(endless->LastPly(), TTableBases::kMaxLinePlies) << fen;
    }
}

TEST_F(TableBasesTest, BestLineOfAWinEndsInMateAfterTheTablesDistance) {
    TTableBases tables(tbtest::Library(), 2, tbtest::kTableFolder);
    for (const char* fen : {"8/8/3k4/8/8/8/8/R3K3 w - - 0 1", "8/8/8/8/3k4/8/8/R3K3 b - - 0 1",
                            "8/8/8/4k3/8/8/8/3QK3 w - - 0 1"}) {
        auto line = LineOf(fen);
        TMoveCode first;
        int count = 0;
        int score = 0;
        if (!tables.BestMove(*line, first, count, score)) {
            ADD_FAILURE() << fen;
            continue;
        }
        const int d = 32000 - (score > 0 ? score : -score);
        auto best = tables.BestLine(*line, first);
        ASSERT_NE(best, nullptr);
        EXPECT_EQ(best->LastPly(), d) << fen;
        best->GoToPly(best->LastPly(), true);
        EXPECT_TRUE(vqchess::MoveIsMate(best->GetCurrentMove())) << fen;
        // The line starts at the position it was asked for.
        best->GoToStart();
        EXPECT_TRUE(best->SamePosition(*line)) << fen;
    }
}

TEST_F(TableBasesTest, MatedPositionHasNoBestMove) {
    TTableBases tables(tbtest::Library(), 2, tbtest::kTableFolder);
    auto line = LineOf("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1");
    TMoveCode move;
    int count = 1;
    int score = 0;
    EXPECT_FALSE(tables.BestMove(*line, move, count, score));
    EXPECT_EQ(tables.State(), TTableBases::tsNoMoveKeeps);
    EXPECT_EQ(score, -32000);
    EXPECT_EQ(count, 0);
}

}  // namespace
