// Chess tree data over a version-5 book: positions located and sought, the
// counters and the sort of moves by games, the record's bytes in the
// element, the parameter block of a new book, clones and reopening.
#include "arbor/TBookData5.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "arbor/BookDispatcher.h"
#include "arbor/tests/TreeTestUtil.h"
#include "chess/TBoardBlock.h"
#include "testing/InChild.h"

namespace arbor {
namespace {

using vqchess::TGenerator;
using vqchess::TMoveCode;
using vqtrees::TResultTriple;

constexpr int32_t kBudget = 4 << 20;
constexpr uint32_t kKind = 0x3041;  // moves, statistics, texts

// Assigns the whole board block at once, so the position does not depend on the FEN reader.
TGenerator Initial() {
    TGenerator g;
    g.BoardBlock() = vqchess::InitialBoardBlock();
    return g;
}

// EXPECT is used because a function that returns a value cannot contain ASSERT; after a bad FEN
// the test goes on with whatever position g holds.
TGenerator FromFen(const std::string& fen) {
    TGenerator g;
    EXPECT_EQ(g.SetFEN(fen), 1) << fen;
    return g;
}

// A legal move of the position by its squares (0x88).
TMoveCode Move(TGenerator& g, int from, int to) {
    EXPECT_TRUE(g.IsLegalMove(from, to)) << from << "-" << to;
    // The kind comes from the piece standing on the from square, so g must still be the position
    // before the move.
    return g.BuildMove(vqchess::KindType(g.PieceAt(from)), from, to);
}

// Holds one book per test in a temporary folder. A test that opens a book itself stores the handle
// in book_, so that TearDown closes it. CloseBookTree5 also closes the other handles on the same
// tree, so one handle is enough here.
class BookTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the book is closed while its folder object still
    // exists.
    void TearDown() override {
        if (book_) CloseBookTree5(book_);
    }
    // Replaces book_ without closing the book held before, so call Close first when a test makes a
    // second one. The result can be null, which the tests check before they use it.
    TBookData5* NewBook(const std::string& name, uint32_t kind = kKind) {
        book_ = static_cast<TBookData5*>(BookHandler5().CreateTree(kBudget, folder_ / name, 0, kind));
        return book_;
    }
    void Close() {
        CloseBookTree5(book_);
        // Without this, TearDown would close the same handle a second time.
        book_ = nullptr;
    }

    test::TempFolder folder_;
    TBookData5* book_ = nullptr;
};

// LocatePosition returns 1 when it had to add the position and 0 when it found it. A new record
// starts with no moves and zero totals.
TEST_F(BookTest, LocatePositionAddsAnEmptyRecordThenFindsIt) {
    TBookData5* book = NewBook("locate");
    ASSERT_NE(book, nullptr);
    TGenerator g = Initial();
    EXPECT_EQ(book->LocatePosition(g), 1);
    EXPECT_EQ(book->GetMoveCount(), 0);
    EXPECT_EQ(book->ChessRecord().GetStats(0), TResultTriple{});
    EXPECT_EQ(book->AddMove(Move(g, 0x14, 0x34)), 1);
    // Locating another position writes the new record first.
    TGenerator other = FromFen("8/8/3k4/8/8/4K3/8/8 w - - 0 1");
    EXPECT_EQ(book->LocatePosition(other), 1);
    EXPECT_EQ(book->LocatePosition(g), 0);
    EXPECT_EQ(book->GetMoveCount(), 1) << "the record was written and is loaded again";
    EXPECT_EQ(book->KeyText(), g.GetFEN());
    // Three calls of LocatePosition leave two elements, since the last one found its position.
    EXPECT_EQ(book->GetElementCount(), 2);
}

TEST_F(BookTest, CountersAndTheSortOfMovesByGames) {
    TBookData5* book = NewBook("sort");
    ASSERT_NE(book, nullptr);
    TGenerator g = Initial();
    ASSERT_EQ(book->LocatePosition(g), 1);
    // AddMove returns the number of the move, counted from 1 in the order of adding: e4 is 1, d4
    // is 2 and c4 is 3. The triples are therefore indexed with m - 1.
    const int e4 = book->AddMove(Move(g, 0x14, 0x34));
    const int d4 = book->AddMove(Move(g, 0x13, 0x33));
    const int c4 = book->AddMove(Move(g, 0x12, 0x32));
    ASSERT_EQ(c4, 3);
    // The moves have 1, 3 and 3 games. d4 and c4 tie on games, and d4 goes first because its
    // second counter is 1 and that of c4 is 0.
    const TResultTriple triples[3] = {{1, 0, 0}, {2, 1, 0}, {2, 0, 1}};
    for (int m : {e4, d4, c4}) {
        book->SetStatFirst(m, triples[m - 1].first);
        book->SetStatSecond(m, triples[m - 1].second);
        book->SetStatThird(m, triples[m - 1].third);
    }
    EXPECT_EQ(book->GamesOfMove(d4), 3);
    book->AddStatFirst(0, 5);
    book->AddStatSecond(0, 2);
    book->AddStatThird(0, 1);
    // The Add methods add to the counter instead of replacing it, so the first total becomes 5 + 1
    // = 6.
    book->AddStatFirst(0, 1);
    EXPECT_EQ(book->ChessRecord().GetStats(0), (TResultTriple{6, 2, 1})) << "move 0 is the position's totals";

    book->SortMovesByGames();
    const TMoveCode expected[3] = {Move(g, 0x13, 0x33), Move(g, 0x12, 0x32), Move(g, 0x14, 0x34)};
    const TResultTriple sorted[3] = {{2, 1, 0}, {2, 0, 1}, {1, 0, 0}};
    for (int m = 1; m <= 3; ++m) {
        EXPECT_TRUE(vqchess::SameMove(book->ChessRecord().GetMove(m), expected[m - 1])) << "move " << m;
        EXPECT_EQ(book->ChessRecord().GetStats(m), sorted[m - 1]) << "move " << m;
    }
    book->SortMovesByGames();  // already ordered: nothing moves
    EXPECT_TRUE(vqchess::SameMove(book->ChessRecord().GetMove(1), expected[0]));
}

// Ties keep the order of the exchange sort the written records were made
// with: pass a swaps the move at a with each move of more games after it.
TEST_F(BookTest, TheSortOfMovesKeepsTheExchangeOrderOfTies) {
    TBookData5* book = NewBook("ties");
    ASSERT_NE(book, nullptr);
    TGenerator g = Initial();
    ASSERT_EQ(book->LocatePosition(g), 1);
    // Eight pawns with a single and a double step give 16 moves, and the two knights below add 4,
    // which makes 20.
    for (int from = 0x10; from < 0x18; ++from) {
        book->AddMove(Move(g, from, from + 0x10));
        book->AddMove(Move(g, from, from + 0x20));
    }
    for (int from : {0x01, 0x06}) {
        book->AddMove(Move(g, from, from + 0x1F));
        book->AddMove(Move(g, from, from + 0x21));
    }
    vqtrees::TChessRec& r = book->ChessRecord();
    const int count = book->GetMoveCount();
    ASSERT_EQ(count, 20);
    // The order compares games, then the second counter, then the first. The third needs no place
    // of its own, since the sum and the other two fix it; equal keys thus mean equal triples.
    auto key = [](const TResultTriple& t) {
        return std::array<int, 3>{t.first + t.second + t.third, t.second, t.first};
    };
    // A fixed seed makes every run use the same counters. The result is taken from the upper bits,
    // because the low bits of such a generator repeat after a short period.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % n;
    };
    // Even rounds start from new counters: 3 * 3 * 2 = 18 different triples for 20 moves, so at
    // least two moves always tie. Odd rounds change one move of the record just sorted, and the +
    // 1 keeps them off move 0, the totals.
    for (int round = 0; round < 400; ++round) {
        if (round % 2 == 0) {
            // Random counters, many of them equal.
            for (int m = 1; m <= count; ++m) {
                book->SetStatFirst(m, static_cast<int32_t>(next(3)));
                book->SetStatSecond(m, static_cast<int32_t>(next(3)));
                book->SetStatThird(m, static_cast<int32_t>(next(2)));
            }
        } else {
            // One more game for one move of an ordered record.
            book->AddStatFirst(static_cast<int32_t>(next(count) + 1), 1);
        }
        // Copied before the sort as input for the model below. Entry 0 is copied too, so that an
        // index equals its move number, but the loops start at 1 and leave it alone.
        std::vector<TMoveCode> moves;
        std::vector<TResultTriple> triples;
        for (int m = 0; m <= count; ++m) {
            moves.push_back(r.GetMove(m));
            triples.push_back(r.GetStats(m));
        }
        // This sort is not stable, and the book must match it exactly. Moves A, B and C with 1, 1
        // and 3 games become C, B, A: A is exchanged with C and lands behind B. A stable sort
        // would give C, A, B.
        for (int a = 1; a < count; ++a)
            for (int b = a + 1; b <= count; ++b)
                if (key(triples[a]) < key(triples[b])) {
                    std::swap(moves[a], moves[b]);
                    std::swap(triples[a], triples[b]);
                }
        book->SortMovesByGames();
        for (int m = 1; m <= count; ++m) {
            ASSERT_EQ(r.GetMove(m), moves[m]) << "round " << round << " move " << m;
            ASSERT_EQ(r.GetStats(m), triples[m]) << "round " << round << " move " << m;
        }
    }
}

// Follows one record through writing, unloading and loading again. d4 is added second but has 4
// games against 1, so it must come back as move 1 together with its text.
TEST_F(BookTest, WriteRecordSortsDropsTrailingZerosAndReadsBack) {
    TBookData5* book = NewBook("write");
    ASSERT_NE(book, nullptr);
    TGenerator g = Initial();
    ASSERT_EQ(book->LocatePosition(g), 1);
    const int e4 = book->AddMove(Move(g, 0x14, 0x34));
    const int d4 = book->AddMove(Move(g, 0x13, 0x33));
    book->AddStatFirst(e4, 1);
    book->AddStatFirst(d4, 4);
    book->ChessRecord().Texts().AddText(d4, 4, "main");
    vqtrees::TChessRec& r = book->ChessRecord();
    // The record reads back correctly further down, so false is the result of a write that went
    // through.
    EXPECT_FALSE(book->WriteRecord());
    EXPECT_FALSE(book->ChessRecord().GetModified());
    // Drops the record from the handle, so that the next LocatePosition has to load the stored
    // bytes.
    book->UnloadRecord();

    ASSERT_EQ(book->LocatePosition(g), 0);
    // The reference r was taken before the unload and now shows the reloaded record, as the book
    // keeps using the same record object.
    EXPECT_TRUE(vqchess::SameMove(r.GetMove(1), Move(g, 0x13, 0x33))) << "sorted by games when written";
    EXPECT_EQ(r.GetStats(1), (TResultTriple{4, 0, 0}));
    EXPECT_EQ(r.Texts().GetText(1, 1), "main") << "the texts follow their moves";
    EXPECT_EQ(r.GetStats(2), (TResultTriple{1, 0, 0}));
    // A copy of the element's bytes, made for a second record object to load. It must not be
    // empty, or the call of back() below would be undefined.
    const std::vector<uint8_t> stored(book->Path5().Data(),
                                      book->Path5().Data() + book->Path5().DataLength());
    ASSERT_FALSE(stored.empty());
    EXPECT_NE(stored.back(), 0) << "no trailing zero byte is stored";

    // The same record packed afresh, and its stored form, give the same text.
    TChessRec5 again(kKind, true, TBookParams::kDefaultRange, TBookData5::kFullReadMask);
    // The trailing zero bytes were cut off when writing, so the loader has to take counters beyond
    // the end as zero.
    ASSERT_TRUE(again.LoadFromBytes(stored.data(), static_cast<int32_t>(stored.size())));
    again.TakePosition(g);
    EXPECT_EQ(again.GetText(), r.GetText());
    // Loading 0 bytes returns false, yet it also clears the record loaded before instead of
    // keeping its moves.
    EXPECT_FALSE(again.LoadFromBytes(stored.data(), 0));
    EXPECT_EQ(again.MoveCount(), 0) << "0 bytes give an empty record";
}

TEST_F(BookTest, ParametersOfANewBookAndItsMagic) {
    TBookData5* book = NewBook("params", 0x7041);
    ASSERT_NE(book, nullptr);
    const std::vector<uint8_t> block(book->Tree().Params().begin(), book->Tree().Params().begin() + 16);
    // Four 32-bit values, low byte first: the part flags 0x7041, the range 0x0007A120 = 500000,
    // then 1 and 0.
    const std::vector<uint8_t> expected = {0x41, 0x70, 0, 0, 0x20, 0xA1, 0x07, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(block, expected);
    EXPECT_EQ(book->GetMagic(), "ZBLK0005");
    EXPECT_EQ(book->PartFlags(), 0x7041u);
    EXPECT_EQ(book->Range(), 500000);
    book->SetRange(1000);
    // SetRange changes the block at once: 1000 is 0x03E8, and its low byte stands at offset 4.
    EXPECT_EQ(book->Tree().Params()[4], 0xE8);
    EXPECT_EQ(book->Range(), 1000);
}

// Goes through reading, writing by a clone and reopening on the same files. The steps build on
// each other, since the later ones look for what the earlier ones stored.
TEST_F(BookTest, ReopenedBookSeeksItsPositions) {
    TBookData5* book = NewBook("reopen");
    ASSERT_NE(book, nullptr);
    TGenerator g = FromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_EQ(book->LocatePosition(g), 1);
    book->AddMove(Move(g, 0x04, 0x06));
    book->AddStatSecond(1, 7);
    // No WriteRecord is called here; closing the book must store the pending record with its move
    // and counter.
    Close();

    TBookData5* ro = OpenBookTree5(kBudget, folder_ / "reopen", true);
    ASSERT_NE(ro, nullptr);
    book_ = ro;
    EXPECT_TRUE(ro->ReadOnly());
    ASSERT_TRUE(ro->SeekPosition(g));
    ASSERT_EQ(ro->GetMoveCount(), 1);
    EXPECT_EQ(ro->ChessRecord().GetStats(1), (TResultTriple{0, 7, 0}));
    TGenerator other = Initial();
    // Unlike LocatePosition, SeekPosition only looks: it returns false for an unknown position and
    // adds nothing.
    EXPECT_FALSE(ro->SeekPosition(other));
    EXPECT_TRUE(ro->Tree().Elements().IsReadOnly());

    // A writing clone reopens the tree for writing.
    // Freed with the book's other handle.
    TBookData5* writer = ro->CreateClone(TBookData5::kFullReadMask, false).release();
    ASSERT_NE(writer, nullptr);
    // Both handles share one tree, so the tree seen through ro is open for writing as well once
    // the clone exists.
    EXPECT_FALSE(ro->Tree().Elements().IsReadOnly());
    EXPECT_EQ(writer->LocatePosition(other), 1);
    writer->AddMove(Move(other, 0x06, 0x25));
    writer->UnloadRecord();
    // The position added by the writer shows in the count of the other handle.
    EXPECT_EQ(ro->GetElementCount(), 2);
    Close();  // both handles

    TBookData5* again = OpenBookTree5(kBudget, folder_ / "reopen", true);
    ASSERT_NE(again, nullptr);
    book_ = again;
    ASSERT_TRUE(again->SeekPosition(other));
    EXPECT_EQ(again->GetMoveCount(), 1);
    TBookData5* second = OpenBookTree5(kBudget, folder_ / "reopen", true);
    EXPECT_NE(second, again) << "a second handle on the open book";
    // Two handles but a single tree. Closing through book_ in TearDown covers the second handle
    // too.
    EXPECT_EQ(&second->Tree(), &again->Tree());
}

// A name without files, an empty name and files with another magic all give null instead of an
// exception. The magic is put at byte 24 of both headers, with all other bytes zero.
TEST_F(BookTest, MissingAndForeignFilesGiveNoBook) {
    EXPECT_EQ(OpenBookTree5(kBudget, folder_ / "none", true), nullptr);
    EXPECT_EQ(OpenBookTree5(kBudget, "", true), nullptr);
    std::vector<uint8_t> header(256, 0);
    const std::string magic = "VQT00004";
    std::copy(magic.begin(), magic.end(), header.begin() + 24);
    test::WriteFile(folder_ / "v4.hsh", header);
    test::WriteFile(folder_ / "v4.elm", header);
    EXPECT_EQ(OpenBookTree5(kBudget, folder_ / "v4", true), nullptr);
    // Closing null must be accepted and do nothing.
    CloseBookTree5(nullptr);
}

// A parameter block whose range reads as negative is refused at the open,
// through the dispatcher too: nil, no exception (each open in a child).
TEST_F(BookTest, ANegativeRangeGivesNoBook) {
    // Read as signed 32-bit numbers these are -1 and -2147483648, the two ends of the negative
    // range.
    for (const uint32_t range : {0xFFFFFFFFu, 0x80000000u}) {
        TBookData5* book = NewBook("negative");
        ASSERT_NE(book, nullptr);
        // Writes into the block directly at offset 4, the place of the range, without going
        // through SetRange. The Close that follows stores it in the files.
        vqbytes::StoreLE32(book->Tree().Params().data() + 4, range);
        Close();
        const std::string name = folder_ / "negative";
        // Both opens run in a child process, and only the text comes back. The first takes the
        // bare name, while the dispatcher is given the name with .hsh.
        const std::string outcome = vqtesting::InChild([&] {
            const bool direct = OpenBookTree5(kBudget, name, true) != nullptr;
            const bool dispatched = OpenBook(kBudget, name + ".hsh", true) != nullptr;
            return std::string(direct ? "a book" : "nil") + ", " + (dispatched ? "a book" : "nil");
        });
        EXPECT_EQ(outcome, "nil, nil") << range;
    }
}

}  // namespace
}  // namespace arbor
