// Direct trees built through the exports as a host builds them, checked
// against a reference counter kept beside the build over the same games:
// at budgets from no spill to thousands of temporary trees (joined in
// several passes), every position's moves and counters equal the counted
// ones. The same games built through the C++ interface give the same tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "arbor/CPSTables.h"
#include "arbor/CompactPositionCode.h"
#include "arbor/TBookData5.h"
#include "arbor/TPath5.h"
#include "arbor/exports/tests/ArborApi.h"
#include "chess/TBoardBlock.h"
#include "chess/TGenerator.h"
#include "testing/Files.h"
#include "testing/RandomMoves.h"
#include "testing/TempFolder.h"
#include "vq20gm.h"

namespace arbor::test {
namespace {

using Bytes = std::vector<uint8_t>;
using vqchess::TGenerator;
using vqtrees::TResultTriple;

constexpr int kGames = 1000;
constexpr int kMaxPlies = 26;

// One ply: the position before it and the move's squares and piece after it.
struct TPly {
    TGenerator before;
    int from, to, piece;
};

struct TGame {
    std::vector<TPly> plies;
    TGenerator end;
    int resultClass;  // 0 no result ("*"), 1 draw, 2 White won, 3 Black won
};

// Seeded games that share many positions: most start from the initial
// position, some from set-up positions (castling rights, en passant, a
// promotion near), and each ply is drawn among the first few legal moves.
const std::vector<TGame>& Games() {
    static const std::vector<TGame> games = [] {
        const char* const setUps[] = {
            "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1",
            "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
            "8/P6k/8/8/8/8/6Kp/8 w - - 0 1",
            "4k3/8/8/8/8/8/8/R3K2R b KQ - 0 1",
        };
        std::mt19937 random(59);
        std::vector<TGame> list;
        for (int i = 0; i < kGames; ++i) {
            TGame game;
            game.resultClass = static_cast<int>(random() % 4);
            TGenerator g;
            if (random() % 8 == 0) {
                EXPECT_EQ(g.SetFEN(setUps[random() % std::size(setUps)]), 1);
            } else {
                g.BoardBlock() = vqchess::InitialBoardBlock();
            }
            const int plies = 4 + static_cast<int>(random() % (kMaxPlies - 3));
            for (int ply = 0; ply < plies; ++ply) {
                const auto moves = vqtesting::LegalSquarePairs(g);
                if (moves.empty()) break;
                const size_t width = std::min<size_t>(moves.size(), 1 + random() % 4);
                const auto [from, to] = moves[random() % width];
                const int piece = vqtesting::TypeAfterMove(g, from, to, vqchess::ptKnight + random() % 4);
                game.plies.push_back({g, from, to, piece});
                g.MakeMove(g.BuildMove(piece, from, to));
            }
            game.end = g;
            list.push_back(std::move(game));
        }
        return list;
    }();
    return games;
}

// The counters of one game of the class for the side to move: drawn, won, lost.
TResultTriple OneGame(int resultClass, bool blackToMove) {
    TResultTriple t;
    if (resultClass == 1) ++t.first;
    if (resultClass == 2) ++(blackToMove ? t.third : t.second);
    if (resultClass == 3) ++(blackToMove ? t.second : t.third);
    return t;
}

using TMoveKey = std::tuple<int, int, int>;  // from, to, promotion piece (0 none)

struct TCounted {
    TResultTriple games;
    std::map<TMoveKey, TResultTriple> moves;
};
using TReference = std::map<Bytes, TCounted>;

void Add(TResultTriple& into, const TResultTriple& t) {
    into.first += t.first;
    into.second += t.second;
    into.third += t.third;
}

struct TRecord {
    int8_t board[128] = {};
    ARBOR_Position position{};

    explicit TRecord(const TGenerator& g) {
        for (int sq = 0; sq < 128; ++sq) {
            const int v = vqchess::IsSquare(sq) ? g.PieceAt(sq) : 0;
            if (!vqchess::IsPieceValue(v)) continue;
            int type = vqchess::KindType(v);
            if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
            board[sq] = static_cast<int8_t>(vqchess::KindColour(v) ? -type : type);
        }
        position.board = board;
        position.side = g.SideToMove() == vqchess::Black ? 1 : 0;
        position.castling = static_cast<uint8_t>(g.BlackCastlingRights() * 4 + g.WhiteCastlingRights());
        position.ep = static_cast<uint8_t>(g.GetEnPassantSquare());
    }
};

// The temporary pairs in the spill folder beside the tree.
int TemporaryPairs(const std::string& folder) {
    int pairs = 0;
    for (const auto& dir : std::filesystem::directory_iterator(folder))
        if (dir.is_directory())
            for (const auto& f : std::filesystem::directory_iterator(dir.path()))
                pairs += f.path().filename().string().starts_with("hsh") ? 1 : 0;
    return pairs;
}

class DirectTreeOracle : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(api_.Load(vqtesting::BinaryPath("bin/libarbor.so"))) << ::dlerror(); }
    void TearDown() override { api_.Unload(); }

    Bytes Key(const TGenerator& g) {
        TRecord r(g);
        Bytes key(32);
        const int32_t n = api_.PackPosition(&r.position, key.data());
        key.resize(static_cast<size_t>(std::max(n, 0)));
        return key;
    }

    // Feeds every game as a host does: per position the key, the game's
    // counters for the position (from square 0xFF) and for the move played;
    // the last position gets its counters only. Fills the reference beside
    // it. The number of temporary pairs before the close.
    int BuildThroughExports(const std::string& name, int32_t budget, TReference& reference) {
        ARBOR_Tree* tree = api_.CreateDirectTree(name.c_str(), budget, 0);
        EXPECT_NE(tree, nullptr);
        if (!tree) return 0;
        for (const TGame& game : Games()) {
            auto feed = [&](const TGenerator& g, const TPly* ply) {
                const Bytes key = Key(g);
                ASSERT_FALSE(key.empty());
                const int32_t located =
                    api_.AddPositionGam(tree, key.data(), static_cast<int32_t>(key.size()), nullptr);
                ASSERT_TRUE(located == 0 || located == 1);
                ARBOR_MoveStat stat{};
                stat.kind = 1;
                stat.from = stat.to = 0xFF;
                stat.counters[game.resultClass] = 1;
                api_.AddMoveStat(tree, &stat);
                TCounted& counted = reference[key];
                const TResultTriple one = OneGame(game.resultClass, g.SideToMove() == vqchess::Black);
                Add(counted.games, one);
                if (!ply) return;
                stat.piece = static_cast<uint8_t>(ply->piece);
                stat.from = static_cast<uint8_t>(ply->from);
                stat.to = static_cast<uint8_t>(ply->to);
                api_.AddMoveStat(tree, &stat);
                const bool promotes = vqtesting::Promotes(g, ply->from, ply->to);
                Add(counted.moves[{ply->from, ply->to, promotes ? ply->piece : 0}], one);
            };
            for (const TPly& p : game.plies) feed(p.before, &p);
            feed(game.end, nullptr);
        }
        const int pairs = TemporaryPairs(std::filesystem::path(name).parent_path());
        EXPECT_EQ(api_.CloseDirectTree(tree), 1);
        return pairs;
    }

    ArborApi api_;
};

// Every element of the tree as the reference shape; the keys as stored.
TReference ReadTree(const std::string& name) {
    TReference read;
    TBookData5* book = OpenBookTree5(16 << 20, name, true);
    EXPECT_NE(book, nullptr) << name;
    if (!book) return read;
    for (bool more = book->Path()->First(); more; more = book->Next()) {
        if (!book->Loaded()) {
            book->KeyToPosition();
            book->LoadRecord();
        }
        const Bytes key(book->Path5().Key(), book->Path5().Key() + book->Path5().KeyLength());
        EXPECT_EQ(read.count(key), 0u) << "a position stored twice";
        TCounted& c = read[key];
        const vqtrees::TChessRec& r = book->ChessRecord();
        c.games = r.GetStats(0);
        for (int32_t m = 1; m <= r.MoveCount(); ++m) {
            const vqchess::TMoveCode move = r.GetMove(m);
            const TMoveKey k{vqchess::MoveFromSquare(move), vqchess::MoveToSquare(move),
                             vqchess::MoveIsPromotion(move) ? vqchess::MovePieceType(move) : 0};
            EXPECT_EQ(c.moves.count(k), 0u) << "a move stored twice";
            c.moves[k] = r.GetStats(m);
        }
    }
    EXPECT_EQ(static_cast<size_t>(book->GetElementCount()), read.size());
    CloseBookTree5(book);
    return read;
}

// Compares position by position; at most a few messages per run.
void ExpectSame(const TReference& expected, const TReference& read, const std::string& run) {
    EXPECT_EQ(expected.size(), read.size()) << run << ": positions";
    int reported = 0;
    for (const auto& [key, counted] : expected) {
        const auto it = read.find(key);
        const bool same = it != read.end() && it->second.games == counted.games &&
                          it->second.moves.size() == counted.moves.size() &&
                          std::equal(counted.moves.begin(), counted.moves.end(), it->second.moves.begin());
        if (!same && ++reported <= 3) ADD_FAILURE() << run << ": a position differs from the count ";
    }
    EXPECT_EQ(reported, 0) << run << ": positions that differ";
}

struct TBudgetCase {
    const char* name;
    int32_t budget;
    int minPairs, maxPairs;
    uint64_t elm, hsh;  // FNV-1a of the written files: the stored bytes stay as they are
};

uint64_t FileHash(const std::string& path) {
    uint64_t h = 0xcbf29ce484222325u;
    for (const uint8_t b : vqtesting::ReadBytes(path)) h = (h ^ b) * 0x100000001b3u;
    return h;
}

TEST_F(DirectTreeOracle, EveryBudgetGivesTheCountedTree) {
    const TBudgetCase cases[] = {
        {"256 MB", 256 << 20, 0, 0, 0x39752964bb0f3629u, 0xd2a979403a63e294u},
        {"1 MB", 1 << 20, 0, 2, 0x39752964bb0f3629u, 0xd2a979403a63e294u},
        {"40 KB", 40 << 10, 2, 20, 0x8a2ebd16c7e91399u, 0x48315e874c6fe1d3u},
        {"16 KB", 16 << 10, 8, 60, 0x7e0fbc0bb6b086e7u, 0x48a3dba428e2beb1u},
        {"2 KB", 2 << 10, 65, 100000, 0x82072e15467e182du, 0xf604b1d1a9f0d5e8u},
    };
    TReference first;
    for (const TBudgetCase& c : cases) {
        vqtesting::TempFolder folder("vqdirect");
        TReference reference;
        const int pairs = BuildThroughExports(folder / "d", c.budget, reference);
        EXPECT_LE(c.minPairs, pairs) << c.name;
        EXPECT_GE(c.maxPairs, pairs) << c.name;
        std::printf("%-7s %6d temporary trees, %zu positions\n", c.name, pairs, reference.size());
        ExpectSame(reference, ReadTree(folder / "d"), c.name);
        EXPECT_EQ(FileHash(folder / "d.elm"), c.elm) << c.name;
        EXPECT_EQ(FileHash(folder / "d.hsh"), c.hsh) << c.name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2)
            << c.name << ": the spill folder is gone";
        if (first.empty()) first = reference;
    }
    // The games reach positions by several move orders, and end in every class.
    size_t transposed = 0;
    for (const auto& [key, counted] : first) transposed += counted.moves.size() > 1 ? 1 : 0;
    EXPECT_GT(transposed, 100u);
}

// Builds the games through the C++ interface at the budget, noting the
// packer's new keys as the export does (or not, as a caller may), with the
// key length marks on or off; halfway calls `atHalf` with the tree. The
// number of temporary pairs; the joins' merges from codes in `packedMerges`.
template <class TAtHalf>
int BuildThroughCpp(const std::string& name, int32_t budget, bool marks, bool notePackerKeys, TAtHalf atHalf,
                    int64_t* packedMerges = nullptr) {
    TByteTree5 tree(budget);
    tree.SetExtensions("hsh", "elm");
    tree.UseKeyLengthMarks(marks);
    EXPECT_TRUE(tree.CreateTree(name));
    TBookHandler5::PrepareParams(tree, 0x3041);
    TBookData5 book(tree, false);
    tree.AttachTreeData(&book);
    book.BeginUpdate();
    size_t number = 0;
    for (const TGame& game : Games()) {
        if (++number == Games().size() / 2) atHalf(tree);
        auto feed = [&](TGenerator g, const TPly* ply) {
            const bool black = g.SideToMove() == vqchess::Black;
            // The host's record holds an en-passant square only where a
            // capture is possible; the key takes the square as given.
            g.BoardBlock().EnPassant = static_cast<uint8_t>(g.GetEnPassantSquare());
            const int located = book.LocatePosition(g);
            ASSERT_LE(located, 1);
            if (located == 1 && notePackerKeys) tree.NotePackerKey();
            const TResultTriple one = vqtrees::TripleOfResults(game.resultClass == 1, game.resultClass == 2,
                                                               game.resultClass == 3, black);
            book.ChessRecord().AddStats(0, one);
            if (ply) {
                const int32_t n = book.AddMove(g.BuildMove(ply->piece, ply->from, ply->to));
                ASSERT_NE(n, 0);
                book.ChessRecord().AddStats(n < 0 ? -n : n, one);
            }
            book.MarkChanged();
        };
        for (const TPly& p : game.plies) feed(p.before, &p);
        feed(game.end, nullptr);
    }
    book.UnloadRecord();
    const int pairs = tree.TemporaryNumber();
    book.EndUpdate();
    if (packedMerges) *packedMerges = tree.PackedMergeCount();
    tree.Close();
    return pairs;
}

// The C++ interface fed with the same games gives the same tree, whether or
// not its caller notes the packer's new keys; its counters take the one
// order through TripleOfResults.
TEST_F(DirectTreeOracle, TheCppInterfaceGivesTheSameTree) {
    vqtesting::TempFolder folder("vqdirect");
    TReference reference;
    BuildThroughExports(folder / "c", 1 << 20, reference);
    BuildThroughCpp(folder / "cpp", 40 << 10, true, false, [](TByteTree5&) {});
    ExpectSame(reference, ReadTree(folder / "cpp"), "C++ interface");
}

// A join reads the key lengths that the build left in the slot flags; with
// the marks off it decodes every key. Both give the same bytes, from no
// spill to joins in several passes, and the same tree as the export.
TEST_F(DirectTreeOracle, KeyLengthMarksGiveTheBytesOfDecodedLengths) {
    const int32_t budgets[] = {256 << 20, 40 << 10, 4 << 10, 2 << 10};
    for (const int32_t budget : budgets) {
        vqtesting::TempFolder folder("vqmarks");
        const auto none = [](TByteTree5&) {};
        const int marked = BuildThroughCpp(folder / "m", budget, true, true, none);
        const int plain = BuildThroughCpp(folder / "p", budget, false, true, none);
        EXPECT_EQ(marked, plain) << budget;
        if (budget == (2 << 10)) {
            EXPECT_GT(marked, 32) << "joined in passes";
        }
        for (const char* ext : {".elm", ".hsh"}) {
            EXPECT_EQ(vqtesting::ReadBytes(folder / ("m" + std::string(ext))),
                      vqtesting::ReadBytes(folder / ("p" + std::string(ext))))
                << budget << ext;
        }
        TReference reference;
        BuildThroughExports(folder / "e", budget, reference);
        ExpectSame(reference, ReadTree(folder / "m"), "marked");
    }
}

// A join takes the new keys of a page in runs and builds the page once
// (TPath5::RunAppend); one key at a time through Insert gives the same
// bytes, from one join of a few pairs to joins in several passes.
TEST_F(DirectTreeOracle, JoinRunsGiveTheBytesOfSingleInserts) {
    const int32_t budgets[] = {40 << 10, 16 << 10, 6 << 10, 2 << 10};
    for (const int32_t budget : budgets) {
        vqtesting::TempFolder folder("vqruns");
        const int runs = BuildThroughCpp(folder / "r", budget, true, true, [](TByteTree5&) {});
        const int single = BuildThroughCpp(folder / "s", budget, true, true,
                                           [](TByteTree5& tree) { tree.UseJoinRuns(false); });
        EXPECT_EQ(runs, single) << budget;
        EXPECT_GT(runs, 1) << budget;
        for (const char* ext : {".elm", ".hsh"}) {
            EXPECT_EQ(vqtesting::ReadBytes(folder / ("r" + std::string(ext))),
                      vqtesting::ReadBytes(folder / ("s" + std::string(ext))))
                << budget << ext;
        }
    }
}

// A join's run merges the records of a key its page holds from their move
// codes (TChessRec::MergePackedMoves); unpacking both records and merging
// them move by move gives the same bytes, from one join of a few pairs to
// joins in several passes.
TEST_F(DirectTreeOracle, PackedMergesGiveTheBytesOfUnpackedMerges) {
    const int32_t budgets[] = {40 << 10, 16 << 10, 6 << 10, 2 << 10};
    for (const int32_t budget : budgets) {
        vqtesting::TempFolder folder("vqmerges");
        int64_t merges[2] = {};
        const int packed = BuildThroughCpp(
            folder / "p", budget, true, true, [](TByteTree5&) {}, &merges[0]);
        const int unpacked = BuildThroughCpp(
            folder / "u", budget, true, true, [](TByteTree5& tree) { tree.UsePackedMerges(false); },
            &merges[1]);
        EXPECT_EQ(packed, unpacked) << budget;
        std::printf("%3d KB %4d temporary trees, %6lld merges from codes\n", budget >> 10, packed,
                    static_cast<long long>(merges[0]));
        EXPECT_GT(merges[0], 1000) << budget;
        EXPECT_EQ(merges[1], 0) << budget;
        for (const char* ext : {".elm", ".hsh"}) {
            EXPECT_EQ(vqtesting::ReadBytes(folder / ("p" + std::string(ext))),
                      vqtesting::ReadBytes(folder / ("u" + std::string(ext))))
                << budget << ext;
        }
    }
}

// Every element of a temporary pair carries its key's length, the length
// that decoding the key gives; an element of the tree's own files none.
TEST_F(DirectTreeOracle, TemporaryPairsHoldTheDecodedKeyLengths) {
    vqtesting::TempFolder folder("vqmarks");
    TCPSUnpackingPosition unpacker(1, GetUnpackTableFileName(1));
    int checked = 0;
    auto checkPair = [&](TByteTree5& tree) {
        ASSERT_GT(tree.TemporaryNumber(), 0);
        TByteTree5 pair(50000);
        ASSERT_EQ(pair.OpenTemporary(tree.SpillFolder(), 0, true), 0);
        TPath5 path(pair);
        for (bool more = path.First(); more; more = path.Next()) {
            const int decoded = unpacker.CodeLength(path.KeyBytes(), TByteTree5::kMaxKeyLength);
            ASSERT_GT(decoded, 0);
            ASSERT_EQ(path.KeyLengthMark(), decoded) << checked;
            ++checked;
        }
        pair.Close();
    };
    BuildThroughCpp(folder / "m", 16 << 10, true, true, checkPair);
    EXPECT_GT(checked, 100);
    TByteTree5 built(256 << 20);
    built.SetExtensions("hsh", "elm");
    ASSERT_EQ(built.OpenTree(folder / "m", true), 0);
    TPath5 path(built);
    int read = 0;
    for (bool more = path.First(); more; more = path.Next(), ++read)
        ASSERT_EQ(path.KeyLengthMark(), 0) << read;
    EXPECT_GT(read, checked);
    built.Close();
}

// Records with game lines (kind 1) are decoded and written again by the
// joins, the others keep their stored bytes: the written files are the same
// as ever at budgets from no spill to many temporary trees.
TEST_F(DirectTreeOracle, GameLinesKeepTheFilesAtEveryBudget) {
    const TBudgetCase cases[] = {
        {"256 MB", 256 << 20, 0, 0, 0x776f4be290e0c564u, 0x6733a21332c8b5ffu},
        {"16 KB", 16 << 10, 8, 60, 0x33fdcac1ece304b9u, 0xfa06528ca94b3d56u},
        {"2 KB", 2 << 10, 65, 100000, 0x8f799522b0f3d359u, 0x4ba02a670a1828bdu},
    };
    for (const TBudgetCase& c : cases) {
        vqtesting::TempFolder folder("vqlines");
        const std::string name = folder / "l";
        ARBOR_Tree* tree = api_.CreateDirectTree(name.c_str(), c.budget, 1);
        ASSERT_NE(tree, nullptr);
        VQGM_Game* line = GameCreate();
        int number = 0;
        for (const TGame& game : Games()) {
            // Every third game from the start position leaves its rest at one ply.
            const bool fromStart =
                !game.plies.empty() && game.plies[0].before.BoardBlock() == vqchess::InitialBoardBlock();
            const int linePly = ++number % 3 == 0 && fromStart ? number % 7 : -1;
            if (linePly >= 0) {
                GameClear(line);
                for (const TPly& p : game.plies) {
                    VQGM_Element e{};
                    e.kind = VQGM_MOVE;
                    e.piece = static_cast<uint8_t>(p.piece);
                    e.from = static_cast<uint8_t>(p.from);
                    e.to = static_cast<uint8_t>(p.to);
                    if (!GameAppendElement(line, &e)) break;
                }
                GameFinish(line);
            }
            for (size_t i = 0; i < game.plies.size(); ++i) {
                const TPly& p = game.plies[i];
                const Bytes key = Key(p.before);
                ASSERT_FALSE(key.empty());
                api_.AddPositionGam(tree, key.data(), static_cast<int32_t>(key.size()), nullptr);
                ARBOR_MoveStat stat{};
                stat.kind = 1;
                stat.piece = static_cast<uint8_t>(p.piece);
                stat.from = static_cast<uint8_t>(p.from);
                stat.to = static_cast<uint8_t>(p.to);
                stat.counters[game.resultClass] = 1;
                api_.AddMoveStat(tree, &stat);
                if (static_cast<int>(i) == linePly) api_.AddGamer(tree, line, "Game");
            }
        }
        GameDestroy(line);
        const int pairs = TemporaryPairs(folder.Path());
        EXPECT_EQ(api_.CloseDirectTree(tree), 1) << c.name;
        EXPECT_LE(c.minPairs, pairs) << c.name;
        EXPECT_GE(c.maxPairs, pairs) << c.name;
        int lines = 0;
        TBookData5* book = OpenBookTree5(16 << 20, name, true);
        ASSERT_NE(book, nullptr) << c.name;
        for (bool more = book->Path()->First(); more; more = book->Next()) {
            if (!book->Loaded()) {
                book->KeyToPosition();
                book->LoadRecord();
            }
            lines += book->HasLine() ? 1 : 0;
        }
        CloseBookTree5(book);
        std::printf("%-7s %6d temporary trees, %d lines\n", c.name, pairs, lines);
        EXPECT_GT(lines, 100) << c.name;
        EXPECT_EQ(FileHash(name + ".elm"), c.elm) << c.name;
        EXPECT_EQ(FileHash(name + ".hsh"), c.hsh) << c.name;
    }
}

}  // namespace
}  // namespace arbor::test
