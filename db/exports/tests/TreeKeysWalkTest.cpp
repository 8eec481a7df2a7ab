// The tree replayer, position packer and Zobrist hash at every node of the
// fixture's base tree, walked with the tree stream in mode 3 with its pops
// and pushes: the packer's key is PackPosition's, the incremental hash the
// hash of the board, and board, rights and en-passant square the chess
// model's; a sample of nodes is checked against stockfish's FEN. Games
// added to the fixture promote and under-promote, take en passant, castle
// both ways, take rooks on their corners and make a third knight, rook and
// queen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/ChildProcess.h"
#include "db/core/MoveCode.h"
#include "db/core/TArrayFile.h"
#include "db/core/TDiskFile.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "db/records/trees/ArborEntries.h"
#include "db/records/trees/TPositionPacker.h"
#include "db/records/trees/TTreeGamer.h"
#include "db/records/trees/TTreeStream.h"
#include "testing/GmMoveElement.h"
#include "testing/ModelBoard.h"
#include "testing/RequireTool.h"
#include "testing/TreeFileWriter.h"
#include "testing/UciMoves.h"

namespace vqdb::test {
namespace {

constexpr const char* kStockfish = "/usr/games/stockfish";

// Games of the rare moves, as legal UCI lines.
const char* const kRareGames[] = {
    "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8q e7e6 h2h4 g7g5 h4g5 f8e7 g5g6 e7f6 g6h7 e8e7 h7g8q d8e8",
    "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8n c6d4 a8c7",
    "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8r c6d4 a8b8",
    "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8b c6d4 a8c6",
    "h2h4 g7g5 h4g5 h7h5 g5h6 f8g7 h6g7 g8f6 g7h8q f6g8 h8h5 d7d6",
    "e2e4 a7a6 e4e5 d7d5 e5d6 e7d6 b2b4 a6a5 b4b5 c7c5 b5c6",
    "a2a3 e7e5 a3a4 e5e4 d2d4 e4d3 c2d3",
    "e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 e1g1 e8g8 d2d3 d7d6",
    "d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1 e8c8 f2f3 f7f6",
    "b2b3 g7g6 c1b2 a7a6 b2h8 a6a5",
    "g2g3 b7b6 f1g2 c8b7 g2b7 b8c6 b7a8 e7e6",
    "g2g4 b7b6 h2h3 c8b7 a2a3 b7h1",
    "b2b4 a7a5 b4a5 a8a5 a2a4 a5a4 a1a4 h7h5 a4a7 h8h6 a7b7 h6a6 b7b8 a6a1",
};

// Turns a UCI line into the move elements of a fixture game by playing it on the chess model. Each
// element is made from the position before its move, so MakeMove has to come last in the loop. An
// illegal move is reported as a failure with its line.
TFixtureGame RareGame(const std::string& moves) {
    vqchess::TGenerator g = vqtesting::InitialModel();
    TFixtureGame game;
    std::istringstream in(moves);
    for (std::string m; in >> m;) {
        const vqchess::TMoveCode move = vqchess::test::UciMove(g, m);
        const int from = vqchess::test::UciSquare(m, 0), to = vqchess::test::UciSquare(m, 2);
        EXPECT_TRUE(g.IsLegalMove(from, to)) << moves << ": " << m;
        game.moves.push_back(vqtesting::GmMoveElement(m, g.GetFEN()));
        g.MakeMove(move);
    }
    return game;
}

// Squares are numbered 16 to a rank, with the file in the low three bits: 52 is 3 * 16 + 4, which
// gives e4.
std::string SquareText(int square) {
    return std::string{static_cast<char>('a' + (square & 7)), static_cast<char>('1' + (square >> 4))};
}

// The first three fields of a FEN of the replayer's board, side and rights,
// and its en-passant square ("-" none).
std::string ReplayerFen(TTreeGamer& g) {
    std::string fen;
    // FEN runs from the eighth rank down to the first, and from file a to h within a rank.
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int v = g.GetBoard()[rank * 16 + file];
            if (v == 0) {
                ++empty;
                continue;
            }
            // A run of empty squares is written as one digit before the next piece; a run that
            // reaches the edge is written after the inner loop.
            if (empty) fen += static_cast<char>('0' + empty), empty = 0;
            // The size of the value is the kind of piece, from 1 for a pawn to 6 for a king, and
            // its sign is the colour, positive for White. So 5 picks q, and subtracting 32 makes
            // it the capital Q.
            const char c = " pnbrqk"[v > 0 ? v : -v];
            fen += v > 0 ? static_cast<char>(c - 32) : c;
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank) fen += '/';
    }
    fen += g.SideToMove() ? " b " : " w ";
    // Bits 1, 2, 4 and 8 stand for K, Q, k and q, so 5 gives "Kk" and 0 gives "-".
    const int c = g.GetCastling();
    fen += std::string(c & 1 ? "K" : "") + (c & 2 ? "Q" : "") + (c & 4 ? "k" : "") + (c & 8 ? "q" : "");
    if (c == 0) fen += '-';
    return fen;
}

// Computes the hash from nothing but the current position, as a measure for the one the replayer
// updates move by move.
std::uint32_t BoardHash(const TZobristHash& h, TTreeGamer& g) {
    std::uint32_t x = 0;
    for (int sq = 0; sq < 128; ++sq)
        if (const int v = g.GetBoard()[sq]) x ^= h.PieceKey(v > 0 ? v : 6 - v, sq);
    if (g.SideToMove()) x ^= h.Key(768) ^ h.Key(769);
    // The key for no rights is always mixed in, so without any rights the two keys are equal and
    // cancel out.
    x ^= h.Key(TZobristHash::kCastlingKeys) ^ h.Key(TZobristHash::kCastlingKeys + g.GetCastling());
    // Only the file of the en-passant square counts. Zero can mean "none" because a1 is never such
    // a square.
    if (g.GetEnPassant()) x ^= h.Key(TZobristHash::kEnPassantKeys + (g.GetEnPassant() & 7));
    return x;
}

struct TSample {
    std::string moves;  // UCI, from the initial position
    std::string fen;    // ReplayerFen
    // Zero when there is none. It is kept apart from the FEN because stockfish may leave the
    // square out where the replayer names it.
    int ep = 0;
    bool epLegal = false;  // a pawn of the side to move may take there
};

class TreeKeysWalk : public NativeExportTest {};

TEST_F(TreeKeysWalk, EveryNodeOfTheFixture) {
    std::vector<TFixtureGame> games = SmallFixtureGames();
    for (const char* moves : kRareGames) games.push_back(RareGame(moves));
    const std::vector<vqtesting::TTreeWriter::TKey> keys = FixtureKeys(games);
    const std::string path = folder_ / "fixture";
    vqtesting::TTreeWriter().Write(path, keys);
    std::unique_ptr<TArrayFile> data = TDiskFile::OpenNamed(-1, path + ".td0", kAccessRead, kShareRead);
    // Records of one byte, so that positions in the file are byte offsets.
    data->SetRecordSize(1);
    TTreeStream s;
    ASSERT_TRUE(s.Open(*data, static_cast<std::int32_t>(keys.size())));

    TTreeGamer g;
    // A fixed seed, like the one of the random generator below, makes a failing run repeatable.
    g.SetHashSeed(20261215);
    g.SetMode(3);
    TPositionPacker packer;
    ASSERT_TRUE(packer.Init(g));
    vqchess::TGenerator model = vqtesting::InitialModel();
    // The model has no undo here, so whole copies are stacked in step with the replayer's own
    // pushes; marks holds the length of line at each of them.
    std::vector<vqchess::TGenerator> models;
    std::vector<std::string> line;
    std::vector<std::size_t> marks;

    std::mt19937 random(63);
    constexpr std::size_t kSamples = 300;
    std::vector<TSample> samples, epSamples;
    std::int64_t nodes = 0, compactKeys = 0, overflowNodes = 0, epNodes = 0;
    auto checkNode = [&]() {
        // Counted before anything else: the reservoir below divides by this number, which must be
        // at least 1 and include the current node.
        ++nodes;
        const std::int32_t n = packer.Pack(g.GetPackedBoard());
        std::vector<std::uint8_t> key(packer.GetKey(), packer.GetKey() + n);
        ARBOR_Position p{};
        p.board = g.GetBoard();
        p.side = g.SideToMove();
        p.castling = g.GetCastling();
        p.ep = g.GetEnPassant();
        std::uint8_t library[64] = {};
        const int m = PackPosition(&p, library);
        const std::string where =
            "after " + std::to_string(line.size()) + " plies of node " + std::to_string(nodes);
        // A failed ASSERT leaves only this lambda, so the walk asks HasFatalFailure after each
        // call.
        ASSERT_EQ(key, std::vector<std::uint8_t>(library, library + m)) << where;
        compactKeys += g.GetPackedBoard().Data().overflow == 0 && (key[0] & 1);
        overflowNodes += g.GetPackedBoard().Data().overflow;
        ASSERT_EQ(g.GetZobristKey(), BoardHash(*g.Hash(), g)) << where;
        ASSERT_EQ(g.SideToMove(), model.SideToMove() == vqchess::White ? 0 : 1) << where;
        const vqtesting::TModelBoard board = vqtesting::BoardOf(model);
        ASSERT_TRUE(std::equal(board.begin(), board.end(), g.GetBoard())) << where;
        // White's two rights fill bits 0 and 1 and Black's are shifted to bits 2 and 3, so full
        // rights are 3 | 3 << 2 = 15.
        ASSERT_EQ(g.GetCastling(), model.WhiteCastlingRights() | model.BlackCastlingRights() << 2) << where;
        ASSERT_EQ(g.GetEnPassant(), model.GetEnPassantSquare()) << where;
        epNodes += g.GetEnPassant() != 0;
        // For the outside check: a reservoir sample of the nodes, and every
        // node with an e.p. square.
        const std::size_t slot = samples.size() < kSamples ? samples.size() : random() % nodes;
        // The first 300 nodes fill the sample. After that a node gets a random slot below the node
        // count and is kept if the slot is under 300, so node 600 has a chance of one half. Nodes
        // with an en-passant square go on in any case, for their own list.
        if (slot >= kSamples && !g.GetEnPassant()) return;
        TSample sample;
        for (const std::string& move : line) sample.moves += " " + move;
        sample.fen = ReplayerFen(g);
        sample.ep = g.GetEnPassant();
        // The capturing pawn stands one rank behind the target square, as seen by the side to
        // move. For White and d6, square 83, that is rank five: 83 - 16 - 1 = 66 and 83 - 16 + 1 =
        // 68, or c5 and e5. IsBoardSquare drops neighbours beyond the edge.
        const int pawn = model.SideToMove() == vqchess::White ? -16 : 16;
        for (const int beside : {sample.ep + pawn - 1, sample.ep + pawn + 1})
            sample.epLegal |= sample.ep && IsBoardSquare(beside) && model.IsLegalMove(beside, sample.ep);
        if (sample.ep) epSamples.push_back(sample);
        if (slot == samples.size())
            samples.push_back(sample);
        else if (slot < kSamples)
            samples[slot] = sample;
    };

    s.Rewind();
    // No move leads to the root, so it is checked before the loop.
    checkNode();
    std::uint8_t mv[3];
    for (;;) {
        const std::int32_t flags = s.NextMove(mv);
        // Pops belong to the line just finished and come before the test for the end and before
        // the new move. Replayer, model and move list go back together; if one were left out, the
        // next comparison would be between different positions.
        for (int i = 0; i < s.Pops() && !models.empty(); ++i) {
            g.PopPosition();
            model = models.back();
            models.pop_back();
            line.resize(marks.back());
            marks.pop_back();
        }
        if (flags & TTreeStream::kEnd) break;
        // Saves the position before the move is made, since this is where the later siblings
        // continue.
        for (int i = 0; i < s.Pushes(); ++i) {
            g.PushPosition();
            models.push_back(model);
            marks.push_back(line.size());
        }
        TDecodedMove d;
        // Decoding looks up the piece in the current piece list, so it must happen before
        // ExecuteMove changes that list.
        ASSERT_TRUE(DecodeMoveElement(g.GetPieceList(), g.SideToMove(), mv, 3, d));
        // The buffer always offers three bytes; the replayer must use exactly as many as the
        // stream counted for this move.
        ASSERT_EQ(g.ExecuteMove(mv, 3), s.StepBytes());
        model.MakeMove(model.BuildMove(d.type, d.from, d.to));
        std::string uci = SquareText(d.from) + SquareText(d.to);
        // The promotion piece has the same numbers as on the board: type 2 picks n and type 5
        // picks q.
        if (mv[0] == kCodePromotion) uci += " nbrq"[d.type - 1];
        line.push_back(uci);
        checkNode();
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(overflowNodes, 0) << "the third knight, rook and queen";
    std::cout << "nodes " << nodes << ", compact keys " << compactKeys << ", frozen keys " << overflowNodes
              << ", nodes with an e.p. square " << epNodes << "\n";

    // Outside check: stockfish's FEN of the sampled nodes.
    if (!vqtesting::RequireTool(kStockfish)) return;
    // Taken before the en-passant samples are added, so that the report can give the two numbers
    // separately.
    const std::size_t sampled = samples.size();
    samples.insert(samples.end(), epSamples.begin(), epSamples.end());
    const std::string input = folder_ / "uci.txt";
    {
        std::ofstream out(input);
        // Each sample is replayed from the start, and the d command prints the board with a "Fen:
        // " line.
        for (const TSample& sample : samples) out << "position startpos moves" << sample.moves << "\nd\n";
        out << "quit\n";
    }
    // Commands come from a finished file, so nothing has to be written to the child while its
    // output is read.
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    vqbase::TSpawnOptions options;
    options.Args = {kStockfish};
    options.StdinFd = fd;
    options.NullStderr = true;
    std::string output;
    const int code = vqbase::RunAndCapture(options, output);
    ::close(fd);
    ASSERT_EQ(code, 0);
    std::istringstream lines(output);
    std::size_t i = 0;
    int moreEp = 0;
    for (std::string text; std::getline(lines, text);) {
        // Answers come in the order of the commands, so the FEN line number i belongs to
        // samples[i]. All other output is skipped.
        if (text.rfind("Fen: ", 0) != 0) continue;
        ASSERT_LT(i, samples.size());
        std::istringstream fields(text.substr(5));
        std::string placement, side, castling, ep;
        fields >> placement >> side >> castling >> ep;
        EXPECT_EQ(placement + " " + side + " " + castling, samples[i].fen) << samples[i].moves;
        if (ep != "-") {
            EXPECT_EQ(ep, SquareText(samples[i].ep)) << samples[i].moves;
        } else if (samples[i].ep) {
            // A missing square is accepted only where no pawn can legally take on it; the replayer
            // names the square after every double step that its model counterpart also records.
            EXPECT_FALSE(samples[i].epLegal) << "stockfish leaves out a legal capture: " << samples[i].moves;
            ++moreEp;
        }
        ++i;
    }
    // Catches output that stops early, which would leave samples without a comparison.
    EXPECT_EQ(i, samples.size());
    std::cout << "stockfish: " << sampled << " sampled nodes and " << epSamples.size()
              << " with an e.p. square; e.p. squares named only by the replayer (capture not legal): "
              << moreEp << "\n";
}

}  // namespace
}  // namespace vqdb::test
