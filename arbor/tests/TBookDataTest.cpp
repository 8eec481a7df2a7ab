// Version-4 books: element references inline, in the short and the long
// form, damaged references; the table of open books; the book dispatcher;
// and a version-4 and a version-5 book of the same records giving the same
// moves and percentages.
#include "arbor/TBookData.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "arbor/BookChoice.h"
#include "arbor/BookDispatcher.h"
#include "arbor/TBookData5.h"
#include "arbor/tests/TreeTestUtil.h"
#include "base/ByteOrder.h"
#include "chess/TBoardBlock.h"
#include "testing/RandomMoves.h"

namespace arbor {
namespace {

using vqbytes::LoadLE32;
using vqchess::TGenerator;
using vqchess::TMoveCode;
using vqtesting::LegalMoves;
using vqtrees::TByteTree;
using vqtrees::TResultTriple;
using Bytes = std::vector<uint8_t>;

// Runs version-4 books against real files in a temporary folder. A TBookData keeps a path and one
// current record over a TByteTree: LocatePosition moves to a position, adding it where it is new,
// edits go into the record, and WriteRecord or UnloadRecord stores them before ResetPath and
// Close. Later tests use the table of open books, which outlives a single test, so they close what
// they open. The dispatcher picks the version-4 or version-5 class by the magic in the file
// header.
constexpr int32_t kBudget = 4 << 20;

TGenerator Initial() {
    TGenerator g;
    g.BoardBlock() = vqchess::InitialBoardBlock();
    return g;
}

// Makes a version-4 book's files: the tree with the record kind and range.
void MakeBook4(const std::string& name, uint32_t kind) {
    // The tree is built directly and not through the table of open books, so making a book takes
    // no place in that table. An ASSERT that fails here leaves this helper alone; the calling test
    // goes on.
    TByteTree tree(kBudget);
    tree.SetName(name);
    tree.SetTreeFlags(kind);
    tree.SetRange(500000);
    TBookData data(tree, false);
    TGenerator g = Initial();
    // 1 means that the position was added; in a new tree any other result is wrong.
    ASSERT_EQ(data.LocatePosition(g), 1);
    data.AddMove(LegalMoves(g).front());
    // The move so far lives in the current record. Unloading stores it, and the path must let go
    // of the tree before Close.
    data.UnloadRecord();
    data.ResetPath();
    tree.Close();
}

// Copies the five bytes because the path's data may change with the next write or locate. A path
// that stands on no element gives an empty vector, which then fails a comparison instead of
// reading through null.
Bytes Reference(TBookData& book) {
    const uint8_t* d = book.Path4().Data();
    return d ? Bytes(d, d + 5) : Bytes();
}

TEST(TBookData, ElementReferencesInlineShortAndLong) {
    test::TempFolder folder;
    TByteTree tree(kBudget);
    tree.SetName(folder / "book");
    tree.SetTreeFlags(0x1141);
    tree.SetRange(500000);
    TBookData book(tree, false);
    TGenerator g = Initial();
    ASSERT_EQ(book.LocatePosition(g), 1);
    // r refers to the book's own record, so after a later LocatePosition or ReadElement it shows
    // what that call loaded.
    vqtrees::TChessRec& r = book.ChessRecord();
    r.SetIndex(7);
    r.SetStats(0, TResultTriple{3, 1, 2});
    // The cycle used through this test: edit r, MarkChanged, WriteRecord, then LocatePosition to
    // read the stored form back. The 0 from the second locate says that the position was found and
    // not added.
    book.MarkChanged();
    book.WriteRecord();
    ASSERT_EQ(book.LocatePosition(g), 0);
    // The low three bits of the first byte are 0: bit 0 clear means the record's bytes stand in
    // the reference itself, and bits 1 and 2 are the two marks, not set yet.
    EXPECT_EQ(Reference(book), (Bytes{0x38, 0x00, 0xFF, 0x24, 0x00}));
    EXPECT_LE(tree.Records().FileEnd(), vqtrees::TDiskBlocks::kHeaderSize) << "inline: no .ido space";
    EXPECT_EQ(r.Index(), 7);
    EXPECT_EQ(r.GetStats(0), (TResultTriple{3, 1, 2}));

    // Marks set now must survive every rewrite.
    book.Path4().MarkDeleted();
    // The marks are the values 2 and 4 in the first byte. With bit 0 for a record in the file that
    // gives 7 below, and for the inline record at the end 0x38 | 6 = 0x3E.
    book.Path4().SetElementMark();
    // The text makes the record too long for the five bytes of a reference, so this write has to
    // move it into the file.
    r.Texts().AddText(0, 4, "Hi");
    book.MarkChanged();
    book.WriteRecord();
    ASSERT_EQ(book.LocatePosition(g), 0);
    Bytes ref = Reference(book);
    EXPECT_EQ(ref[0] & 7, 7) << "in the file, both marks kept";
    // The fifth byte counts units of 8 bytes: 2 stands for 16. The short form therefore ends at
    // 255 * 8 = 2040 bytes, and 0 is free to announce the long form.
    EXPECT_EQ(ref[4], 2) << "16 bytes in the short form";
    // Records start at multiples of 8, which leaves the low three bits of the little-endian
    // address free for the flags; they are masked off to get the address.
    const uint32_t address = LoadLE32(ref.data()) & ~7u;
    EXPECT_EQ(r.Texts().GetTextsOfKind(0, 4), std::vector<std::string>{"Hi"});
    EXPECT_EQ(r.GetStats(0), (TResultTriple{3, 1, 2}));

    // "Ho" is as long as the "Hi" it replaces, so the packed size stays the same and the record
    // can be rewritten in place.
    r.Texts().Clear(0);
    r.Texts().AddText(0, 4, "Ho");
    book.MarkChanged();
    book.WriteRecord();
    ASSERT_EQ(book.LocatePosition(g), 0);
    ref = Reference(book);
    EXPECT_EQ(LoadLE32(ref.data()) & ~7u, address) << "an unchanged size keeps its address";
    EXPECT_EQ(r.Texts().GetTextsOfKind(0, 4), std::vector<std::string>{"Ho"});

    // 2030 characters alone would still fit into 2040 bytes; the head, the kept "Ho" and the
    // texts' own bytes carry the record over that limit.
    const std::string text(2030, 'x');
    r.Texts().AddText(0, 4, text);
    book.MarkChanged();
    book.WriteRecord();
    ASSERT_EQ(book.LocatePosition(g), 0);
    ref = Reference(book);
    EXPECT_EQ(ref[4], 0) << "the long form";
    EXPECT_EQ(ref[0] & 6, 6);
    const uint32_t at = LoadLE32(ref.data()) & ~7u;
    uint8_t size[4];
    // In the long form the size stands in the first 4 bytes at the address and the record begins 8
    // bytes after it, hence at + 8 in the check of the file end.
    tree.Records().ReadAt(static_cast<int32_t>(at), size, 4);
    EXPECT_GT(LoadLE32(size), 2040u);
    EXPECT_LE(at + 8 + LoadLE32(size), static_cast<uint32_t>(tree.Records().FileEnd()))
        << "the record after the size";
    // An ASSERT, because the next line reads element 1 of this list.
    ASSERT_EQ(r.Texts().GetTextsOfKind(0, 4).size(), 2u);
    EXPECT_EQ(r.Texts().GetTextsOfKind(0, 4)[1], text);
    EXPECT_EQ(r.Index(), 7);

    // Without its texts the record is inline again: the bytes past its head
    // are 0, whatever the last pack left in the buffer.
    r.Texts().Clear(0);
    book.MarkChanged();
    book.WriteRecord();
    ASSERT_EQ(book.LocatePosition(g), 0);
    EXPECT_EQ(Reference(book), (Bytes{0x3E, 0x00, 0xFF, 0x24, 0x00})) << "inline with both marks";
    EXPECT_EQ(r.Index(), 7);
    // From here on references are handed to ReadElement directly and no longer found through the
    // tree.
    book.ResetPath();

    // Damaged references give an empty record and false, allocating nothing
    // by a size read from the file.
    const uint32_t big = 0x7FFFFFF0u;
    uint8_t bigBytes[4];
    vqbytes::StoreLE32(bigBytes, big);
    // Overwrites the size in front of the long record. ref still holds that record's address,
    // although the tree now keeps the record inline.
    tree.Records().WriteAt(static_cast<int32_t>(at), bigBytes, 4);
    // Eight bytes before the end, with size code 2 for 16 bytes, so the read would run 8 bytes too
    // far. With a file end of 4096 the address is 4088 = 0x0FF8 and the bytes are F9 0F 00 00 02.
    // The fourth byte is fixed at 0, which holds while the file stays under 16 MB.
    const uint32_t end = static_cast<uint32_t>(tree.Records().FileEnd()) - 8;
    const Bytes past{static_cast<uint8_t>(end | 1), static_cast<uint8_t>(end >> 8),
                     static_cast<uint8_t>(end >> 16), 0, 2};
    // The handwritten references have bit 0 set, so they are taken as file addresses. 01 00 00 10
    // is address 0x10000000, far past this small file, and 09 00 00 00 is address 8, which lies in
    // the header.
    const struct {
        const char* name;
        Bytes reference;
    } damaged[] = {
        {"long-form size past the file", ref},
        {"address past the file", {0x01, 0x00, 0x00, 0x10, 0x02}},
        {"short size past the file", past},
        {"address inside the header", {0x09, 0x00, 0x00, 0x00, 0x01}},
    };
    for (const auto& c : damaged) {
        EXPECT_FALSE(book.ReadElement(c.reference.data())) << c.name;
        EXPECT_EQ(r.Index(), vqtrees::TChessRec::kNoIndex) << c.name;
        EXPECT_TRUE(r.Texts().GetTextsOfKind(0, 4).empty()) << c.name;
    }
    book.ResetPath();
}

// A build over its budget spills partial trees; their join merges the
// records of a position added in two of them (the counters add up) and
// keeps the texts of records stored in ".ido".
TEST(TBookData, BuildJoinsPartialTreesMergingRecords) {
    test::TempFolder folder;
    std::vector<std::string> fens;
    {
        std::ifstream in(std::string(VQ_SOURCE_DIR) + "/arbor/tests/data/eco_positions.fen");
        for (std::string line; std::getline(in, line) && fens.size() < 600;)
            if (!line.empty()) fens.push_back(line);
    }
    // A budget this small cannot hold 1200 additions, so the build has to spill.
    TByteTree tree(6000);
    tree.SetName(folder / "built");
    tree.SetTreeFlags(0x1041);
    tree.SetRange(500000);
    int32_t partials = 0;
    {
        TBookData book(tree, false);
        // The tree calls on its master to merge records during the join, so the book must stay
        // attached until EndUpdate is done.
        tree.SetMaster(&book);
        book.BeginUpdate();
        // The second pass meets the same positions again after spills, so the records of one
        // position end up in different partial trees.
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < fens.size(); ++i) {
                TGenerator g;
                ASSERT_EQ(g.SetFEN(fens[i]), 1);
                // Both 0 and 1 are fine: whether a position is still in the current tree depends
                // on when the last spill came.
                ASSERT_LE(book.LocatePosition(g), 1);
                const std::vector<TMoveCode> moves = LegalMoves(g);
                // The pass shifts the choice by one, so the two records of a position usually hold
                // different moves. With 20 legal moves and i = 19 the first pass takes move 19 and
                // the second move 0. With a single legal move both take the same one.
                const int32_t n =
                    std::abs(book.AddMove(moves[(i + static_cast<size_t>(pass)) % moves.size()]));
                // One game is counted for the move and one for item 0, the position itself, which
                // is what the reading loop checks.
                book.AddStatFirst(n, 1);
                book.AddStatFirst(0, 1);
                // Texts go in during the first pass alone, so the join must carry them over into a
                // merged record whose other half has none.
                if (pass == 0 && i % 5 == 0)
                    book.ChessRecord().Texts().AddText(0, 4, "note " + std::to_string(i));
                book.UnloadRecord();
            }
        }
        // Read before EndUpdate, which joins the partial trees.
        partials = tree.PartialCount();
        book.EndUpdate();
        // The book ends with this block while the tree lives on, so the tree must not keep a
        // pointer to it.
        tree.SetMaster(nullptr);
    }
    EXPECT_GT(partials, 1);
    tree.Close();
    TBookData* book = OpenBookTree4(kBudget, folder / "built", true);
    ASSERT_NE(book, nullptr);
    for (size_t i = 0; i < fens.size(); ++i) {
        TGenerator g;
        g.SetFEN(fens[i]);
        ASSERT_TRUE(book->SeekPosition(g)) << fens[i];
        // Some positions repeat in the list: the counters grow with each.
        const int32_t times = static_cast<int32_t>(std::count(fens.begin(), fens.end(), fens[i]));
        // Two passes add one each for an occurrence in the list: a position listed three times
        // must show 6.
        EXPECT_EQ(book->ChessRecord().GetStats(0).first, 2 * times) << fens[i];
        if (i % 5 == 0) {
            EXPECT_FALSE(book->ChessRecord().Texts().GetTextsOfKind(0, 4).empty()) << fens[i];
        }
    }
    CloseBookTree4(book);
}

TEST(TBookData, TableSharesOneTreeUnderTwoNamesAndClosesBoth) {
    test::TempFolder folder;
    ::mkdir((folder / "sub").c_str(), 0755);
    // The folder "sub" made above has to exist, because the second name below goes through it and
    // back.
    MakeBook4(folder / "book", 0x8041);
    TBookData* a = OpenBookTree4(kBudget, folder / "book", true);
    ASSERT_NE(a, nullptr);
    // Differs from the first name in its path and in letter case, yet has to lead to the tree that
    // is already open.
    TBookData* b = OpenBookTree4(kBudget, folder / "sub/../BOOK", true);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(&a->Tree(), &b->Tree());
    // The count is of trees, not of handles: two handles, one tree.
    EXPECT_EQ(BookHandler4().OpenCount(), 1);
    TGenerator g = Initial();
    EXPECT_TRUE(b->SeekPosition(g));
    EXPECT_EQ(b->GetMoveCount(), 1);
    // This ends a as well; it must not be used again before the assignment below.
    CloseBookTree4(b);
    EXPECT_EQ(BookHandler4().OpenCount(), 0) << "closing one handle frees both";

    // Two files whose names differ in case are two books.
    MakeBook4(folder / "Book", 0x41);
    a = OpenBookTree4(kBudget, folder / "book", true);
    b = OpenBookTree4(kBudget, folder / "Book", true);
    ASSERT_TRUE(a && b);
    EXPECT_NE(&a->Tree(), &b->Tree());
    CloseBookTree4(a);
    CloseBookTree4(b);
    CloseBookTree4(nullptr);

    EXPECT_EQ(OpenBookTree4(kBudget, folder / "none", true), nullptr);
    // The two failures are told apart: 1 for files that are not there, 2 for files whose contents
    // are refused.
    EXPECT_EQ(BookHandler4().LastResult(), 1);
    Bytes elm = test::ReadFile(folder / "book.elm");
    // Byte 24 is the first character of the magic in the header.
    elm[24] = 'X';
    test::WriteFile(folder / "book.elm", elm);
    EXPECT_EQ(OpenBookTree4(kBudget, folder / "book", true), nullptr);
    EXPECT_EQ(BookHandler4().LastResult(), 2);
    EXPECT_EQ(BookHandler4().OpenCount(), 0);
}

TEST(TBookData, ThirtyThirdBookIsRefused) {
    test::TempFolder folder;
    std::vector<TBookData*> open;
    // The bound is inclusive, so one book more than kMaxTrees is made, and the last open must
    // fail.
    for (int i = 0; i <= TBookHandler::kMaxTrees; ++i) {
        const std::string name = folder / ("b" + std::to_string(i));
        MakeBook4(name, 0x41);
        open.push_back(OpenBookTree4(kBudget, name, true));
    }
    for (int i = 0; i < TBookHandler::kMaxTrees; ++i) EXPECT_NE(open[static_cast<size_t>(i)], nullptr) << i;
    EXPECT_EQ(open.back(), nullptr);
    // The list ends with the null of the refused book; closing null is allowed.
    for (TBookData* d : open) CloseBookTree4(d);
    EXPECT_EQ(BookHandler4().OpenCount(), 0);
}

TEST(BookDispatcher, OpensByMagicClosesAndClones) {
    test::TempFolder folder;
    ::mkdir((folder / "BookData").c_str(), 0755);
    ::mkdir((folder / "Five").c_str(), 0755);
    const std::string four = folder / "BookData/VqBookL";
    MakeBook4(four, 0x8041);
    // Creates an empty version-5 book and closes it at once, which leaves files for the dispatcher
    // to recognise.
    auto* five5 =
        static_cast<TBookData5*>(BookHandler5().CreateTree(kBudget, folder / "Five/VqBookL", 0, 0x8041));
    ASSERT_NE(five5, nullptr);
    CloseBookTree5(five5);

    TChessData* book = OpenBook(kBudget, four, true);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GetMagic(), "VQT00004");
    EXPECT_EQ(book->GetFileName(), four);
    TChessData* clone = CloneBook(book, true, 0xFFFFFFFFu);
    ASSERT_NE(dynamic_cast<TBookData*>(clone), nullptr);
    // A clone is a second handle over the same tree, not a second copy of the data.
    EXPECT_EQ(&static_cast<TBookData*>(clone)->Tree(), &static_cast<TBookData*>(book)->Tree());
    // Closing the clone closes the original too, so book is simply assigned anew below. The
    // version-5 half closes the original instead, and the clone goes with it.
    CloseBook(clone);
    EXPECT_EQ(BookHandler4().OpenCount(), 0);

    book = OpenBook(kBudget, folder / "Five/VqBookL", true);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GetMagic(), "ZBLK0005");
    clone = CloneBook(book, true, 0xFFFFFFFFu);
    ASSERT_NE(dynamic_cast<TBookData5*>(clone), nullptr);
    EXPECT_EQ(&static_cast<TBookData5*>(clone)->Tree(), &static_cast<TBookData5*>(book)->Tree());
    CloseBook(book);
    EXPECT_EQ(BookHandler5().OpenCount(), 0);

    // Another extension: that file's header, the book under the name without it.
    Bytes header = test::ReadFile(four + ".hsh");
    // 128 bytes are the whole header, enough for the magic to be found.
    header.resize(128);
    test::WriteFile(four + ".xyz", header);
    book = OpenBook(kBudget, four + ".xyz", true);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GetMagic(), "VQT00004");
    CloseBook(book);

    // The first letter of the magic becomes Z, which matches neither version. The file "Short"
    // below has 100 bytes and ends before a header does.
    header[24] = 'Z';
    test::WriteFile(folder / "BookData/Other.hsh", header);
    test::WriteFile(folder / "BookData/Short.hsh", Bytes(100, 0));
    const struct {
        const char* name;
        std::string file;
    } none[] = {{"another magic", folder / "BookData/Other"},
                {"a file shorter than its header", folder / "BookData/Short"},
                {"a missing file", folder / "BookData/Missing"}};
    for (const auto& c : none) EXPECT_EQ(OpenBook(kBudget, c.file, true), nullptr) << c.name;
    CloseBook(nullptr);
    EXPECT_EQ(CloneBook(nullptr, true, 1), nullptr);
}

// The same records in a version-4 and a version-5 book: every position of
// the opening list with its legal moves, seeded random values and triples.
TEST(BookDispatcher, BothVersionsGiveTheSameMovesAndPercentages) {
    test::TempFolder folder;
    const std::string name4 = folder / "four", name5 = folder / "five";
    std::vector<std::string> fens;
    {
        std::ifstream in(std::string(VQ_SOURCE_DIR) + "/arbor/tests/data/eco_positions.fen");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) fens.push_back(line);
    }
    // A missing list file gives no positions; without this check the loops below would pass
    // without comparing anything.
    ASSERT_GT(fens.size(), 1000u);
    {
        TByteTree tree(kBudget);
        tree.SetName(name4);
        tree.SetTreeFlags(0x8041);
        tree.SetRange(500000);
        TBookData four(tree, false);
        auto* five = static_cast<TBookData5*>(BookHandler5().CreateTree(kBudget, name5, 0, 0x8041));
        ASSERT_NE(five, nullptr);
        std::mt19937 random(21);
        for (const std::string& fen : fens) {
            TGenerator g;
            ASSERT_EQ(g.SetFEN(fen), 1) << fen;
            const int r4 = four.LocatePosition(g);
            const int r5 = five->LocatePosition(g);
            // Both books must agree on whether a position is new, or their records would drift
            // apart from here on.
            ASSERT_EQ(r4, r5) << fen;
            // A position that repeats in the list is already filled, and adding its moves again
            // would not give the positive numbers asserted below.
            if (r4 != 1) continue;
            for (TMoveCode m : LegalMoves(g)) {
                // Value and triple are drawn once per move, outside the loop over the books, so
                // that both get the same numbers. The value runs from -1 to 102.
                const int32_t value = static_cast<int32_t>(random() % 104) - 1;
                const TResultTriple t{static_cast<int32_t>(random() % 50),
                                      static_cast<int32_t>(random() % 50),
                                      static_cast<int32_t>(random() % 50)};
                for (TChessData* d : {static_cast<TChessData*>(&four), static_cast<TChessData*>(five)}) {
                    const int32_t n = d->AddMove(m);
                    ASSERT_GT(n, 0);
                    d->SetMoveValue(n, value);
                    d->ChessRecord().SetStats(n, t);
                }
            }
            // Version 5 stores its moves sorted by games: both are sorted first.
            four.SortMovesByGames();
            five->SortMovesByGames();
            four.UnloadRecord();
            five->UnloadRecord();
        }
        // Both books are closed before they are opened again by name, so the comparison reads what
        // the files hold.
        four.ResetPath();
        tree.Close();
        CloseBookTree5(five);
    }
    TChessData* four = OpenBook(kBudget, name4, true);
    TChessData* five = OpenBook(kBudget, name5, true);
    ASSERT_TRUE(four && five);
    int moves = 0;
    for (const std::string& fen : fens) {
        TGenerator g;
        g.SetFEN(fen);
        ASSERT_TRUE(four->SeekPosition(g)) << fen;
        ASSERT_TRUE(five->SeekPosition(g)) << fen;
        ASSERT_EQ(four->GetMoveCount(), five->GetMoveCount()) << fen;
        // Moves are compared by number, so their order has to agree as well as the moves
        // themselves.
        for (int32_t m = 1; m <= four->GetMoveCount(); ++m) {
            ASSERT_TRUE(vqchess::SameMove(four->GetMove(m), five->GetMove(m))) << fen << " move " << m;
            ASSERT_EQ(four->GetMoveValue(m), five->GetMoveValue(m)) << fen << " move " << m;
        }
        moves += four->GetMoveCount();
        for (int32_t style : kBookStyles)
            ASSERT_EQ(ComputeBookPercentages(*four, style), ComputeBookPercentages(*five, style))
                << fen << " style " << style;
    }
    // A floor on the number of compared moves, so that a nearly empty pair of books cannot pass.
    EXPECT_GT(moves, 30000);
    CloseBook(four);
    CloseBook(five);
}

}  // namespace
}  // namespace arbor
