// The exports of user trees: a handle standing on a position of a base's
// tree (owned by the base) or of a stand-alone tree, and its branch pools
// and moves-in pools (owned by the tree: closing it frees them).
#include <cstddef>
#include <memory>

#include "db/exports/ExportFrame.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/trees/ArborEntries.h"
#include "db/records/trees/TBranchPool.h"
#include "db/records/trees/TMovesInPool.h"
#include "db/records/trees/TUserTree.h"
#include "vq20gm.h"
#include "vq41db.h"

using namespace vqdb;

// The caller's position record and the library's must agree in size and in the offsets of these
// four fields; a change to either one stops the build here instead of shifting values at run time.
static_assert(sizeof(TUTreePosition) == sizeof(ARBOR_Position), "the tree library's position record");
static_assert(offsetof(TUTreePosition, board) == offsetof(ARBOR_Position, board));
static_assert(offsetof(TUTreePosition, side) == offsetof(ARBOR_Position, side));
static_assert(offsetof(TUTreePosition, castling) == offsetof(ARBOR_Position, castling));
static_assert(offsetof(TUTreePosition, ep) == offsetof(ARBOR_Position, ep));

// One pointer, then five 4-byte integers, which make the 20. With 8-byte pointers, 4 bytes of
// padding round the record up to 32; with 4-byte pointers it is 24.
static_assert(sizeof(TBranchPoolDescription) == sizeof(void*) + 20 + (sizeof(void*) == 8 ? 4 : 0),
              "a game handle, the moves and four counts");
static_assert(offsetof(TBranchPoolDescription, moves) == sizeof(void*));

namespace {

// The register keeps objects as void*, so each kind needs its own deleter. Pairing a kind with the
// wrong one in AddHandle would compile and run the wrong destructor.
void Destroy(void* object) {
    delete static_cast<TUserTree*>(object);
}

void DestroyBranchPool(void* object) {
    delete static_cast<TBranchPool*>(object);
}

void DestroyMovesInPool(void* object) {
    delete static_cast<TMovesInPool*>(object);
}

TBranchPool& BranchPool(TDbBranchPool* pool) {
    return Checked<TBranchPool>(pool, THandleKind::BranchPool);
}

TMovesInPool& MovesInPool(TDbMovesInPool* pool) {
    return Checked<TMovesInPool>(pool, THandleKind::MovesInPool);
}

// For exports where a subset may be left out: null passes on as nullptr, while anything else must
// be a valid subset handle.
TDbSubset* OptionalSubset(TDbSubsetHandle* subset) {
    return subset ? &Checked<TDbSubset>(subset, THandleKind::Subset) : nullptr;
}

TUserTree& Tree(TDbUserTree* tree) {
    return Checked<TUserTree>(tree, THandleKind::UserTree);
}

// The record checked: Error 7 for none, Error 12 for a board byte outside
// -6..6 on a square of the board.
ARBOR_Position Position(const TUTreePosition* position) {
    // The lines below read through both pointers, so this relies on IllegalHandle not returning.
    if (!position || !position->board) IllegalHandle();
    // The board is a 16-wide array of which the left half is used, and a square with bit 0x08 or
    // 0x80 set lies off it. So 7 is checked, 8 to 15 are skipped, and 16 starts the next row; 64
    // squares are tested in all, the last being 119.
    for (int sq = 0; sq < 128; ++sq)
        if (!(sq & 0x88) && (position->board[sq] < -6 || position->board[sq] > 6))
            FatalError(Err::RamArrayBoundsViolation, "board");
    // The braces zero any field that is not set below.
    ARBOR_Position p{};
    // The board is not copied: the result points into the caller's array and is valid only as long
    // as that array is. The exports use it within the same call.
    p.board = reinterpret_cast<const std::int8_t*>(position->board);
    p.side = position->side;
    p.castling = position->castling;
    p.ep = position->ep;
    return p;
}

// GameGetPointers serves purely as a test that the game is usable. The data it fills in is
// dropped, and the same pointer is returned.
VQGM_Game* CheckedGame(VQGM_Game* game) {
    VQGM_GameData data{};
    if (!game || !GameGetPointers(game, &data)) IllegalHandle();
    return game;
}

// Gives the tree its handle and records its owner: the driver for a tree opened from a base, null
// for a stand-alone one, which no base will close.
TDbUserTree* Handed(std::unique_ptr<TUserTree> tree, const void* owner) {
    TUserTree* raw = tree.release();
    AddHandle(raw, THandleKind::UserTree, owner, Destroy);
    return reinterpret_cast<TDbUserTree*>(raw);
}

}  // namespace

TDbUserTree* Base_OpenUTree(TDbBase* base) {
    // The return type is spelled out because the lambda returns both nullptr and a handle, from
    // which no single type could be deduced.
    return RunExport("Base_OpenUTree", static_cast<TDbUserTree*>(nullptr), [&]() -> TDbUserTree* {
        if (!IsRegisteredBase(base)) IllegalHandle();
        TBaseDriver& driver = *reinterpret_cast<TBaseDriver*>(base);
        auto tree = std::make_unique<TUserTree>();
        // Any result but 1 counts as not opened. The caller gets null without an error being
        // raised here, and the unique_ptr frees the unused tree.
        if (tree->OpenFromBase(driver) != 1) return nullptr;
        return Handed(std::move(tree), &driver);
    });
}

TDbUserTree* UTree_OpenStandAlone(const char* name, int digit) {
    return RunExport("UTree_OpenStandAlone", static_cast<TDbUserTree*>(nullptr), [&]() -> TDbUserTree* {
        // A missing name is an error here, whereas a tree that merely cannot be opened gives null.
        if (!name) IllegalHandle();
        auto tree = std::make_unique<TUserTree>();
        if (tree->OpenStandAlone(name, digit) != 1) return nullptr;
        return Handed(std::move(tree), nullptr);
    });
}

void UTree_Close(TDbUserTree* tree) {
    RunExport("UTree_Close", [&] {
        if (!tree) return;
        // Called for its check alone: a handle of another kind must be stopped before
        // ReleaseHandle, which is not told what kind to expect.
        Tree(tree);
        // No delete follows, unlike in Subset_Destroy; freeing the tree is left to the release and
        // the Destroy function registered with the handle.
        ReleaseHandle(tree);
    });
}

int UTree_ToPosition(TDbUserTree* tree, const TUTreePosition* position) {
    return RunExport("UTree_ToPosition", 0, [&] {
        // The tree is resolved before the position is examined, so with both bad it is the tree
        // that is reported. The other moves keep this order.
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
        // The subset is required here: null goes to Checked like any other value. UTree_SetSubset,
        // in contrast, lets null through as nullptr.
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
        // Subset and game are both optional: null passes on as nullptr, and anything else is
        // checked first.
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

TDbBranchPool* UTree_GetBranchPool(TDbUserTree* tree, int depth, double share) {
    return RunExport("UTree_GetBranchPool", static_cast<TDbBranchPool*>(nullptr), [&] {
        TUserTree& t = Tree(tree);
        TBranchPool* pool = t.GetBranchPool(depth, share).release();
        // The tree is recorded as owner, so the pool's handle is good only until the tree is
        // closed, unless BranchPool_Delete ends it earlier.
        AddHandle(pool, THandleKind::BranchPool, &t, DestroyBranchPool);
        return reinterpret_cast<TDbBranchPool*>(pool);
    });
}

int UTree_ExecuteBranch(TDbUserTree* tree, TDbBranchPool* pool, int branch, const TUTreePosition* position,
                        int plies) {
    return RunExport("UTree_ExecuteBranch", 0, [&] {
        TUserTree& t = Tree(tree);
        // The test below compares navigators by address, so a pool from a second tree is refused
        // even if both trees were opened on the same base.
        const TBranchPool& p = BranchPool(pool);
        // A pool of another tree names nodes of another tree.
        if (p.Source() != &t.Navigator()) IllegalHandle();
        return t.ExecuteBranch(p, branch, Position(position), plies);
    });
}

TDbMovesInPool* UTree_GetMovesIn(TDbUserTree* tree) {
    return RunExport("UTree_GetMovesIn", static_cast<TDbMovesInPool*>(nullptr), [&] {
        TUserTree& t = Tree(tree);
        TMovesInPool* pool = t.GetMovesIn().release();
        AddHandle(pool, THandleKind::MovesInPool, &t, DestroyMovesInPool);
        return reinterpret_cast<TDbMovesInPool*>(pool);
    });
}

int UTree_ExecuteMoveIn(TDbUserTree* tree, TDbMovesInPool* pool, int index, const TUTreePosition* position) {
    return RunExport("UTree_ExecuteMoveIn", 0, [&] {
        TUserTree& t = Tree(tree);
        TMovesInPool& p = MovesInPool(pool);
        // The same test as for branches: the index has a meaning only within the tree the pool was
        // taken from.
        if (p.Navigator() != &t.Navigator()) IllegalHandle();
        return t.ExecuteMoveIn(p, index, Position(position));
    });
}

int BranchPool_GetNBranches(TDbBranchPool* pool) {
    return RunExport("BranchPool_GetNBranches", 0, [&] { return BranchPool(pool).GetItemCount(); });
}

void BranchPool_ProcessStat(TDbBranchPool* pool) {
    // Equal to calling BranchPool_ProcessStatEx with a null subset.
    RunExport("BranchPool_ProcessStat", [&] { BranchPool(pool).ProcessStat(nullptr); });
}

void BranchPool_ProcessStatEx(TDbBranchPool* pool, TDbSubsetHandle* subset) {
    RunExport("BranchPool_ProcessStatEx", [&] {
        TBranchPool& p = BranchPool(pool);
        p.ProcessStat(OptionalSubset(subset));
    });
}

void BranchPool_GetBranch(TDbBranchPool* pool, int n, TBranchPoolDescription* description) {
    RunExport("BranchPool_GetBranch", [&] {
        TBranchPool& p = BranchPool(pool);
        if (!description) IllegalHandle();
        // GetBranch fills locals, and the caller's record is written only after it succeeds. If it
        // returns false the record keeps its old contents, and as the export returns nothing, a
        // caller who must know should preset the record.
        VQGM_Game* game = nullptr;
        std::int32_t moves = 0;
        std::int32_t counts[4] = {};
        if (!p.GetBranch(n, game, moves, counts)) return;
        description->game = game;
        description->moves = moves;
        for (int k = 0; k < 4; ++k) description->counts[k] = counts[k];
    });
}

void BranchPool_Delete(TDbBranchPool* pool) {
    RunExport("BranchPool_Delete", [&] {
        if (!pool) return;
        // Only the kind check is wanted; the reference is not used.
        BranchPool(pool);
        ReleaseHandle(pool);
    });
}

int MovesInPool_nMoves(TDbMovesInPool* pool) {
    return RunExport("MovesInPool_nMoves", 0, [&] { return MovesInPool(pool).GetCount(); });
}

void MovesInPool_GetArray(TDbMovesInPool* pool, void* records) {
    RunExport("MovesInPool_GetArray", [&] {
        const TMovesInPool& p = MovesInPool(pool);
        // An empty pool has nothing to write, so a null array is accepted for it; with one move or
        // more it is an error.
        if (!records && p.GetCount() > 0) IllegalHandle();
        // No array size is passed, so the caller must make room for as many records as
        // MovesInPool_nMoves reports.
        p.GetArray(static_cast<std::uint8_t*>(records));
    });
}

void MovesInPool_GetStatArray(TDbMovesInPool* pool, void* records, TDbSubsetHandle* subset) {
    RunExport("MovesInPool_GetStatArray", [&] {
        TMovesInPool& p = MovesInPool(pool);
        if (!records && p.GetCount() > 0) IllegalHandle();
        // A null subset is allowed and reaches GetStatArray as nullptr.
        p.GetStatArray(static_cast<std::uint8_t*>(records), OptionalSubset(subset));
    });
}

void MovesInPool_Delete(TDbMovesInPool* pool) {
    RunExport("MovesInPool_Delete", [&] {
        // Null does nothing, as in the other closing exports; any other value must pass the kind
        // check before it is released.
        if (!pool) return;
        MovesInPool(pool);
        ReleaseHandle(pool);
    });
}
