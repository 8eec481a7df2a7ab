// A base's tree data from outside (the frame bound and the coded stream
// behind a right header), walked by the tree stream in every mode over a
// game list of the given size, searched for a position by the tree search,
// and followed by the novelty search of a fixed game (as a game of the base
// and as an outside one), and walked branch by branch by the branch
// walker: every walk ends within a number of steps bounded
// by the data, list positions and game counts stay inside the game list,
// offsets inside the file, and a damaged stream is refused with Error 1020
// before anything is read outside the file.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzInput.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveByteTable.h"
#include "db/core/TArray.h"
#include "db/core/TMemoryFile.h"
#include "db/records/chess/SquareCodes.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TFieldDesc.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/search/TNoveltySearch.h"
#include "db/records/trees/TBranchWalker.h"
#include "db/records/trees/TTreeStream.h"
#include "db/records/trees/TreeFiles.h"
#include "vq20gm.h"

namespace {

using namespace vqdb;

void Check(const TTreeStream& s, std::int32_t games, std::int64_t total) {
    if (s.GetListStart() < 0 || s.GetListStart() > games) vqfuzz::Broken("a list position outside the list");
    if (s.GetGameCount() < 0 || s.GetListStart() + s.GetGameCount() > games)
        vqfuzz::Broken("a game count outside the list");
    if (s.GetOffset() < 0 || s.GetOffset() > total) vqfuzz::Broken("an offset outside the file");
}

void CheckFound(const TTreeSearch& s, std::int32_t games) {
    for (std::int32_t k = 0; k < s.GetFoundCount(); ++k) {
        const std::int32_t start = s.GetFoundListStart(k), count = s.GetFoundGameCount(k);
        if (start < 0 || count < 0 || start > games - count) vqfuzz::Broken("a found node outside the list");
    }
}

// The novelty search's game: a native body of a few opening moves.
const std::vector<std::uint8_t>& NoveltyBody() {
    static const std::vector<std::uint8_t> body = [] {
        TFieldDesc d;
        d.type = kChessField;
        auto field = CreateField(d);
        auto& chess = static_cast<TDbChessField&>(*field);
        const char moves[] = "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7";
        GameReadPgn(chess.GetGame(), moves, sizeof moves - 1);
        GameFinish(chess.GetGame());
        const TByteBuffer packed = chess.PackForBase(kNativeBase, TString());
        return std::vector<std::uint8_t>(packed.Data(), packed.Data() + packed.Length());
    }();
    return body;
}

// Searches the tree for a position no line holds whose pawns never rule a
// line out (the whole stream is read), and for the start position.
void Search(TArrayFile& file, std::int32_t games, std::int32_t flags) {
    TFieldDesc desc;
    desc.type = kCritTypeBit + kChessField;
    TDbChessFieldCrit crit(desc);
    for (int sq = 0; sq < 128; ++sq) crit.NormalPos()[sq] = kCodeAny;
    crit.NormalPos()[0x77] = WhiteCode(6);
    crit.SetRestInfo(1, 0, 0, 0, 3, 1);
    crit.Prepare();
    TTreeSearch s(16);
    s.OpenTree(file, games);
    s.SetCriterion(crit);
    s.Run(flags);
    CheckFound(s, games);
}

void Novelty(TArrayFile& file, std::int32_t games, std::int32_t own) {
    TNoveltySearch s(16);
    s.OpenTree(file, games);
    const auto& body = NoveltyBody();
    const std::int32_t plies = s.Run(body.data(), static_cast<std::int32_t>(body.size()), false, own);
    if (plies < -1) vqfuzz::Broken("a novelty result out of range");
    CheckFound(s, games);
    if (plies >= 0) {
        s.FindLastCommon(false);
        CheckFound(s, games);
    }
}

// The branch walker over the nodes of the start position and of a pattern
// every position matches: the groups of each node (every one holds a game,
// so the walk ends) and the way in to each.
void Branches(TArrayFile& file, std::int32_t games, std::int32_t depth) {
    TFieldDesc desc;
    desc.type = kCritTypeBit + kChessField;
    TDbChessFieldCrit crit(desc);
    for (int sq = 0; sq < 128; ++sq) crit.NormalPos()[sq] = kCodeAny;
    crit.SetRestInfo(1, 0, 0, 0, 3, 1);
    crit.Prepare();
    TBranchWalker w(16);
    w.OpenTree(file, games);
    w.SetCriterion(crit);
    const std::int32_t found = w.Run(TTreeSearch::kSkipBelowFound | TTreeSearch::kKeepPositions);
    CheckFound(w, games);
    TWordList record;
    for (std::int32_t k = 0; k < found; ++k) {
        record.node = k;
        std::int64_t groups = 0;
        while (w.NextBranch(record, depth, depth & 1 ? 0.25 : 0)) {
            if (++groups > games + 1) vqfuzz::Broken("more groups than games");
            if (record.firstGame < 0 || record.gameCount < 1 || record.firstGame > games - record.gameCount)
                vqfuzz::Broken("a group outside the list");
        }
        w.WalkToNode(record);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BuildMoveByteInverse();
    vqfuzz::TInput in(data, size);
    const int mode = in.Take<std::uint8_t>() % 10;
    const std::int32_t games = in.Take<std::uint16_t>();
    const std::vector<std::uint8_t> rest = in.Rest();
    std::vector<std::uint8_t> file(128, 0);
    std::memcpy(file.data() + 64, kTreeBanner, std::strlen(kTreeBanner));
    file.insert(file.end(), rest.begin(), rest.end());
    const auto total = static_cast<std::int64_t>(file.size());
    // Every step consumes a byte or leaves a branch; a walk ends within this.
    const std::int64_t limit = 4 * total + 16;
    try {
        TArray tree(TMemoryFile::Create(static_cast<std::int32_t>(file.size())), 1);
        tree.File().WriteAt(0, file.data(), static_cast<std::uint32_t>(file.size()));
        if (mode >= 6) {
            if (mode == 9)
                Branches(tree.File(), games, 1 + (games & 3));
            else if (mode == 6)
                Search(tree.File(), games, games & 15);
            else
                Novelty(tree.File(), games, mode == 7 ? -1 : games / 2);
            return 0;
        }
        TTreeStream s(16 + 16 * (mode & 1));
        if (!s.Open(tree.File(), games)) return 0;
        s.Rewind();
        std::uint8_t m[3];
        std::vector<std::int32_t> nodes;
        std::int64_t steps = 0;
        while (!(s.NextMove(m) & TTreeStream::kEnd)) {
            if (++steps > limit) vqfuzz::Broken("an endless walk");
            Check(s, games, total);
            nodes.push_back(s.GetOffset());
            if (mode == 2) {
                s.BeginChildren();
                for (std::int64_t k = 0; !(s.NextMove(m) & TTreeStream::kEnd); ++k)
                    if (k > limit) vqfuzz::Broken("endless children");
                s.EndChildren();
            } else if (mode == 3) {
                s.BeginPeek();
                for (std::int64_t k = 0; !(s.NextMove(m) & TTreeStream::kEnd); ++k)
                    if (k > limit) vqfuzz::Broken("an endless peek");
                s.EndPeek();
            }
        }
        if (mode < 4) return 0;
        for (const std::int32_t node : nodes) {
            s.Rewind();
            if (mode == 4) {
                s.GoToNode(node);
                for (std::int64_t k = 0; !(s.NextMove(m) & TTreeStream::kEnd); ++k)
                    if (k > limit) vqfuzz::Broken("an endless way to a node");
                s.EndGoToNode();
                Check(s, games, total);
            } else {
                std::int32_t start = 0, count = 0;
                s.CountToNode(node, start, count);
                if (start < 0 || count < 0 || start + count > games)
                    vqfuzz::Broken("a count outside the list");
                s.StartAtNode(node);
                for (std::int64_t k = 0; !(s.NextMove(m) & TTreeStream::kEnd); ++k) {
                    if (k > limit) vqfuzz::Broken("an endless subtree");
                    Check(s, games, total);
                }
            }
        }
    } catch (const fException& e) {
        if (e.GetCode() != 1020) vqfuzz::Broken("tree data refused with another error");
    }
    return 0;
}
