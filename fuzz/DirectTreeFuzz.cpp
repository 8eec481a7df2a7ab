// Direct-tree builds at tiny memory budgets: the input picks the budget, the
// page split threshold, and a walk of games (restarts, start positions, the
// moves and the results). Whatever number of temporary trees the build
// spills and joins, the tree read back equals the map kept here: the same
// positions once each, the same moves, the same counters; no temporary file
// is left.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include "FuzzInput.h"
#include "TempFile.h"
#include "arbor/TBookData5.h"
#include "chess/TBoardBlock.h"
#include "chess/TGenerator.h"
#include "testing/RandomMoves.h"

namespace {

using vqtrees::TResultTriple;
using TMoveKey = std::tuple<int, int, int>;  // from, to, promotion piece (0 none)

// What the tree must hold for one position: its own counters, and one set of counters for each
// move played from it. The promotion piece is part of the move key, so a7-a8 as queen and a7-a8 as
// knight are counted apart.
struct TCounted {
    TResultTriple games;
    std::map<TMoveKey, TResultTriple> moves;
};

constexpr int kMaxOps = 2500;
constexpr uint32_t kDirectKind = 0x3041;

// The four starts reach the special moves early: the ordinary start, castling open to both sides,
// an en-passant capture on f6 ready to play, and pawns on a7 and h2 one step from promotion.
const char* const kStarts[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "8/P6k/8/8/8/8/6Kp/8 w - - 0 1",
};

// Placement, side, castling and en passant: the position without its clocks.
std::string PositionText(const std::string& fen) {
    // Each pass moves to the next space, so the fourth one ends the en-passant field:
    // "8/P6k/8/8/8/8/6Kp/8 w - - 0 1" gives "8/P6k/8/8/8/8/6Kp/8 w - -". With fewer than four
    // spaces the position becomes npos and the whole text is returned.
    size_t at = 0;
    for (int field = 0; field < 4 && at != std::string::npos; ++field) at = fen.find(' ', at + 1);
    return fen.substr(0, at);
}

void Add(TResultTriple& into, const TResultTriple& t) {
    into.first += t.first;
    into.second += t.second;
    into.third += t.third;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vqfuzz::TInput in(data, size);
    // The budget falls in 256 to 8447 and the split threshold in 3 to 254, whatever the input
    // holds.
    const int32_t budget = 256 + in.Take<std::uint16_t>() % 8192;
    const int32_t split = 3 + in.Take<std::uint8_t>() % 252;
    const std::string folder = vqfuzz::RunFolder() + "/direct";
    // Emptied for each input, because the count of files after the build must see this run's files
    // alone.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    const std::string name = folder + "/d";

    std::map<std::string, TCounted> expected;
    {
        arbor::TByteTree5 tree(budget);
        tree.SetSplitThreshold(split);
        tree.SetExtensions("hsh", "elm");
        if (!tree.CreateTree(name)) vqfuzz::Broken("no tree made");
        arbor::TBookHandler5::PrepareParams(tree, kDirectKind);
        arbor::TBookData5 book(tree, false);
        tree.AttachTreeData(&book);
        book.BeginUpdate();
        vqchess::TGenerator g;
        g.SetFEN(kStarts[0]);
        for (int op = 0; op < kMaxOps && !in.Empty(); ++op) {
            const auto choice = in.Take<std::uint8_t>();
            const auto flags = in.Take<std::uint8_t>();
            // The top bit restarts the game and bits 2 and 3 pick the start: flags 0x84 gives 33 %
            // 4 = 1, the castling position. The low two bits are the result class used below.
            if (flags & 0x80) g.SetFEN(kStarts[(flags >> 2) % std::size(kStarts)]);
            const auto moves = vqtesting::LegalSquarePairs(g);
            // Mate or stalemate leaves nothing to add, so the walk goes back to the ordinary
            // start; the step still counts towards kMaxOps.
            if (moves.empty()) {
                g.SetFEN(kStarts[0]);
                continue;
            }
            const auto [from, to] = moves[choice % moves.size()];
            // The top two bits of the same byte offer one of four piece types from the knight up,
            // for a move that promotes.
            const int piece = vqtesting::TypeAfterMove(g, from, to, vqchess::ptKnight + (choice >> 6));
            // The key holds an en-passant square only where a capture is possible.
            g.BoardBlock().EnPassant = static_cast<uint8_t>(g.GetEnPassantSquare());
            if (book.LocatePosition(g) > 1) vqfuzz::Broken("a position refused");
            const int resultClass = flags & 3;
            const TResultTriple one = vqtrees::TripleOfResults(
                resultClass == 1, resultClass == 2, resultClass == 3, g.SideToMove() == vqchess::Black);
            const vqchess::TMoveCode move = g.BuildMove(piece, from, to);
            const int32_t n = book.AddMove(move);
            book.ChessRecord().AddStats(0, one);
            // Taken before MakeMove, while the generator still stands on the position whose record
            // is loaded.
            TCounted& counted = expected[PositionText(g.GetFEN())];
            Add(counted.games, one);
            // The size of n is the move's index in the record, whatever its sign; index 0 holds
            // the position's own counters. When n is 0 no move is counted on either side, so the
            // map stays in step with the tree.
            if (n != 0) {
                book.ChessRecord().AddStats(n < 0 ? -n : n, one);
                Add(counted.moves[{from, to, vqtesting::Promotes(g, from, to) ? piece : 0}], one);
            }
            book.MarkChanged();
            g.MakeMove(move);
        }
        // The book still holds the last position's record here, so it is let go before the build
        // is ended.
        book.UnloadRecord();
        if (!tree.EndBuild()) vqfuzz::Broken("the build was not completed");
        tree.Close();
    }
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.exists() ? 1 : 0;
    if (files != 2) vqfuzz::Broken("files left beside the tree");

    // Read back through a fresh handler with a budget of 16777216, far above the build's, so the
    // check rests on what reached the files.
    arbor::TBookData5* book = arbor::OpenBookTree5(1 << 24, name, true);
    if (!book) vqfuzz::Broken("the tree does not open");
    size_t read = 0;
    for (bool more = book->Path()->First(); more; more = book->Next(), ++read) {
        // A step of the walk may arrive without its record loaded; the position is then set from
        // the key before the record is read.
        if (!book->Loaded()) {
            book->KeyToPosition();
            book->LoadRecord();
        }
        const auto it = expected.find(PositionText(book->KeyText()));
        if (it == expected.end()) vqfuzz::Broken("a position not added, or stored twice");
        const vqtrees::TChessRec& r = book->ChessRecord();
        if (!(r.GetStats(0) == it->second.games)) vqfuzz::Broken("a position's counters differ");
        if (static_cast<size_t>(r.MoveCount()) != it->second.moves.size()) vqfuzz::Broken("moves missing");
        for (int32_t m = 1; m <= r.MoveCount(); ++m) {
            const vqchess::TMoveCode move = r.GetMove(m);
            // Built the same way as the key in the build loop, with 0 for a move that does not
            // promote, or the lookup would miss.
            const TMoveKey k{vqchess::MoveFromSquare(move), vqchess::MoveToSquare(move),
                             vqchess::MoveIsPromotion(move) ? vqchess::MovePieceType(move) : 0};
            const auto found = it->second.moves.find(k);
            if (found == it->second.moves.end()) vqfuzz::Broken("a move that was not added");
            if (!(found->second == r.GetStats(m))) vqfuzz::Broken("a move's counters differ");
        }
        expected.erase(it);  // a position stored twice is not found again
    }
    // Matched positions were erased during the walk, so what remains was added but never read
    // back.
    if (!expected.empty()) vqfuzz::Broken("positions missing");
    if (static_cast<size_t>(book->GetElementCount()) != read) vqfuzz::Broken("the element count differs");
    arbor::CloseBookTree5(book);
    return 0;
}
