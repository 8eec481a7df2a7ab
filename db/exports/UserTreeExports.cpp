// The exports of user trees: a handle standing on a position of a base's
// tree (owned by the base) or of a stand-alone tree.
#include <cstddef>
#include <memory>

#include "db/exports/ExportFrame.h"
#include "db/records/ArborEntries.h"
#include "db/records/OpenBases.h"
#include "db/records/TBaseDriver.h"
#include "db/records/TDbSubset.h"
#include "db/records/TUserTree.h"
#include "vq20gm.h"
#include "vq41db.h"

using namespace vqdb;

static_assert(sizeof(TUTreePosition) == sizeof(ARBOR_Position), "the tree library's position record");
static_assert(offsetof(TUTreePosition, board) == offsetof(ARBOR_Position, board));
static_assert(offsetof(TUTreePosition, side) == offsetof(ARBOR_Position, side));
static_assert(offsetof(TUTreePosition, castling) == offsetof(ARBOR_Position, castling));
static_assert(offsetof(TUTreePosition, ep) == offsetof(ARBOR_Position, ep));

namespace {

void Destroy(void* object) {
    delete static_cast<TUserTree*>(object);
}

TUserTree& Tree(TDbUserTree* tree) {
    return Checked<TUserTree>(tree, THandleKind::UserTree);
}

// The record checked: Error 7 for none, Error 12 for a board byte outside
// -6..6 on a square of the board.
ARBOR_Position Position(const TUTreePosition* position) {
    if (!position || !position->board) IllegalHandle();
    for (int sq = 0; sq < 128; ++sq)
        if (!(sq & 0x88) && (position->board[sq] < -6 || position->board[sq] > 6))
            FatalError(Err::RamArrayBoundsViolation, "board");
    ARBOR_Position p{};
    p.board = reinterpret_cast<const std::int8_t*>(position->board);
    p.side = position->side;
    p.castling = position->castling;
    p.ep = position->ep;
    return p;
}

VQGM_Game* CheckedGame(VQGM_Game* game) {
    VQGM_GameData data{};
    if (!game || !GameGetPointers(game, &data)) IllegalHandle();
    return game;
}

TDbUserTree* Handed(std::unique_ptr<TUserTree> tree, const void* owner) {
    TUserTree* raw = tree.release();
    AddHandle(raw, THandleKind::UserTree, owner, Destroy);
    return reinterpret_cast<TDbUserTree*>(raw);
}

}  // namespace

TDbUserTree* Base_OpenUTree(TDbBase* base) {
    return RunExport("Base_OpenUTree", static_cast<TDbUserTree*>(nullptr), [&]() -> TDbUserTree* {
        if (!IsRegisteredBase(base)) IllegalHandle();
        TBaseDriver& driver = *reinterpret_cast<TBaseDriver*>(base);
        auto tree = std::make_unique<TUserTree>();
        if (tree->OpenFromBase(driver) != 1) return nullptr;
        return Handed(std::move(tree), &driver);
    });
}

TDbUserTree* UTree_OpenStandAlone(const char* name, int digit) {
    return RunExport("UTree_OpenStandAlone", static_cast<TDbUserTree*>(nullptr), [&]() -> TDbUserTree* {
        if (!name) IllegalHandle();
        auto tree = std::make_unique<TUserTree>();
        if (tree->OpenStandAlone(name, digit) != 1) return nullptr;
        return Handed(std::move(tree), nullptr);
    });
}

void UTree_Close(TDbUserTree* tree) {
    RunExport("UTree_Close", [&] {
        if (!tree) return;
        Tree(tree);
        ReleaseHandle(tree);
    });
}

int UTree_ToPosition(TDbUserTree* tree, const TUTreePosition* position) {
    return RunExport("UTree_ToPosition", 0, [&] {
        TUserTree& t = Tree(tree);
        return t.ToPosition(Position(position));
    });
}

int UTree_ToPositionUseGamer(TDbUserTree* tree, VQGM_Game* game) {
    return RunExport("UTree_ToPositionUseGamer", 0, [&] {
        TUserTree& t = Tree(tree);
        return t.ToPositionUseGamer(CheckedGame(game));
    });
}

int UTree_GetSubset(TDbUserTree* tree, TDbSubsetHandle* subset) {
    return RunExport("UTree_GetSubset", 0, [&] {
        TUserTree& t = Tree(tree);
        return t.GetSubset(Checked<TDbSubset>(subset, THandleKind::Subset));
    });
}

int UTree_SetSubset(TDbUserTree* tree, TDbSubsetHandle* subset) {
    return RunExport("UTree_SetSubset", 0, [&] {
        TUserTree& t = Tree(tree);
        return t.SetSubset(subset ? &Checked<TDbSubset>(subset, THandleKind::Subset) : nullptr);
    });
}

int UTree_nWaysIn(TDbUserTree* tree) {
    return RunExport("UTree_nWaysIn", 0, [&] { return Tree(tree).GetWayCount(); });
}

VQGM_Game* UTree_GetWayIn(TDbUserTree* tree, int n) {
    return RunExport("UTree_GetWayIn", static_cast<VQGM_Game*>(nullptr),
                     [&] { return Tree(tree).GetWayIn(n); });
}

int UTree_ExecuteWayIn(TDbUserTree* tree, int n, int plies, const TUTreePosition* position) {
    return RunExport("UTree_ExecuteWayIn", 0, [&] {
        TUserTree& t = Tree(tree);
        return t.ExecuteWayIn(n, plies, Position(position));
    });
}

int UTree_GetNovelty(TDbUserTree* tree, int record, VQGM_Game* game, TDbSubsetHandle* subset) {
    return RunExport("UTree_GetNovelty", -2, [&] {
        TUserTree& t = Tree(tree);
        TDbSubset* s = subset ? &Checked<TDbSubset>(subset, THandleKind::Subset) : nullptr;
        return t.GetNovelty(record, game ? CheckedGame(game) : nullptr, s);
    });
}

unsigned char UTree_IsFastAvail(TDbUserTree* tree, const TUTreePosition* position) {
    return RunExport("UTree_IsFastAvail", static_cast<unsigned char>(0), [&] {
        TUserTree& t = Tree(tree);
        return static_cast<unsigned char>(t.IsFastAvail(Position(position)) ? 1 : 0);
    });
}
