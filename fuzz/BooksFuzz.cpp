// Opening books of both versions from outside, through the book dispatcher.
// A version-4 and a version-5 book of the positions of a few seeded random
// games are built once per run; each input keeps, replaces, patches or cuts
// each of their files, and each book is opened read-only by OpenBook (which
// picks the version by the magic of its ".hsh"), sought at every position it
// was built with, and its moves, counters and texts read. Promises: nothing
// faults or lets an exception out of OpenBook (a book that cannot be used is
// nil); a book opened answers every lookup within its record.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "TempFile.h"
#include "arbor/BookDispatcher.h"
#include "arbor/TBookData.h"
#include "arbor/TBookData5.h"
#include "chess/TBoardBlock.h"
#include "testing/RandomMoves.h"
#include "trees/TByteTree.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kBudget = 1 << 22;

struct TTemplate {
    std::vector<vqchess::TGenerator> positions;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
};

// Each position with the move played from it, added to the book.
void Fill(arbor::TChessData& book, const std::vector<vqchess::TGenerator>& positions) {
    int i = 0;
    for (vqchess::TGenerator g : positions) {
        book.LocatePosition(g);
        const std::vector<vqchess::TMoveCode> moves = vqtesting::LegalMoves(g);
        if (moves.empty()) continue;
        const std::int32_t n = std::abs(book.AddMove(moves[static_cast<std::size_t>(i) % moves.size()]));
        book.AddStatFirst(n, 1 + i % 3);
        book.AddStatSecond(n, i % 2);
        if (i % 4 == 0) book.ChessRecord().Texts().AddText(0, 4, "note " + std::to_string(i));
        book.UnloadRecord();
        ++i;
    }
}

const TTemplate& Template() {
    static const TTemplate made = [] {
        TTemplate t;
        std::mt19937 random(5);
        for (int game = 0; game < 4; ++game) {
            vqchess::TGenerator g;
            g.BoardBlock() = vqchess::InitialBoardBlock();
            for (int ply = 0; ply < 12; ++ply) {
                t.positions.push_back(g);
                if (!vqtesting::PlayRandomMove(g, random)) break;
            }
        }
        const fs::path folder = fs::path(vqfuzz::RunFolder()) / "template";
        fs::create_directories(folder);
        {
            vqtrees::TByteTree tree(kBudget);
            tree.SetName((folder / "b4").string());
            tree.SetTreeFlags(0x1041);
            tree.SetRange(500000);
            {
                arbor::TBookData book(tree, false);
                tree.SetMaster(&book);
                book.BeginUpdate();
                Fill(book, t.positions);
                book.EndUpdate();
                tree.SetMaster(nullptr);
            }
            tree.Close();
        }
        auto* book5 = static_cast<arbor::TBookData5*>(
            arbor::BookHandler5().CreateTree(kBudget, (folder / "b5").string(), 0, 0x3041));
        if (!book5) vqfuzz::Broken("the template version-5 book was not made");
        Fill(*book5, t.positions);
        arbor::CloseBookTree5(book5);
        t.files = vqfuzz::FolderFiles(folder);
        return t;
    }();
    return made;
}

void WriteFiles(vqfuzz::TInput& in, const fs::path& folder) {
    vqfuzz::WriteMutatedFiles(in, Template().files, folder, 8192);
}

void Lookups(arbor::TChessData& book) {
    for (vqchess::TGenerator g : Template().positions) {
        if (!book.SeekPosition(g)) continue;
        const std::int32_t moves = book.GetMoveCount();
        if (moves < 0) vqfuzz::Broken("a record of a negative move count");
        for (std::int32_t n = 0; n <= moves; ++n) book.ChessRecord().GetStats(n);
        book.ChessRecord().Texts().GetTextsOfKind(0, 4);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Template();
    vqfuzz::TInput in(data, size);
    const fs::path folder = fs::path(vqfuzz::RunFolder()) / "run";
    WriteFiles(in, folder);
    for (const char* name : {"b4.hsh", "b5.hsh"}) {
        arbor::TChessData* book = nullptr;
        try {
            book = arbor::OpenBook(kBudget, (folder / name).string(), true);
        } catch (...) {
            vqfuzz::Broken("an exception left OpenBook");
        }
        if (!book) continue;
        try {
            Lookups(*book);
        } catch (const std::exception&) {
            // A damaged page is reported as the tree's error.
        }
        arbor::CloseBook(book);
    }
    return 0;
}
