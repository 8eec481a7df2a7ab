// The exports of branch lists over a base's own tree.
#include <memory>

#include "db/exports/ExportFrame.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/trees/TBranchList.h"
#include "vq41db.h"

using namespace vqdb;

// The 20 bytes are the entries and four counts at 4 bytes each. With 8-byte pointers the size is 8
// + 20 + 4 = 32, the last 4 being padding to the pointer's alignment. With 4-byte pointers it is 4
// + 20 = 24.
static_assert(sizeof(TBranchDescription) == sizeof(void*) + 20 + (sizeof(void*) == 8 ? 4 : 0),
              "a game handle, the entries and four counts");

namespace {

// A list and the copy of its filter (the host may free its subset).
struct TListHandle {
    // Must stay declared before the list. Members are destroyed in reverse order, so the list goes
    // first and the filter it was attached to is still alive then. Null means that no filter
    // applies.
    std::unique_ptr<TDbSubset> filter;
    TBranchList list;
};

// The handle table knows only void pointers, so this cast must name the type that Base_BranchList
// registers.
void Destroy(void* object) {
    delete static_cast<TListHandle*>(object);
}

TListHandle& List(TDbBranchList* list) {
    return Checked<TListHandle>(list, THandleKind::BranchList);
}

}  // namespace

TDbBranchList* Base_BranchList(TDbBase* base, TDbSubsetHandle* subset) {
    return RunExport("Base_BranchList", static_cast<TDbBranchList*>(nullptr), [&]() -> TDbBranchList* {
        if (!IsRegisteredBase(base)) IllegalHandle();
        TBaseDriver& driver = *reinterpret_cast<TBaseDriver*>(base);
        TDbSubset& s = Checked<TDbSubset>(subset, THandleKind::Subset);
        auto handle = std::make_unique<TListHandle>();
        // A subset of every record filters nothing.
        if (s.CurLength() < driver.RecordCount()) handle->filter = TDbSubset::CreateTmpCopy(s);
        // With 100 records, a subset of 40 is copied and passed here, while one of 100 leaves the
        // filter null. The list gets a bare pointer, so the filter has to stay in the same handle.
        const std::int32_t state = handle->list.Attach(driver, handle->filter.get());
        // -1 is shown as an error, and every state other than 1 gives the host a null list. The
        // unique_ptr still owns the handle on that way out and frees it with its filter.
        if (state == -1) TBException().Show();
        if (state != 1) return nullptr;
        // Ownership passes from the unique_ptr to the handle table, which gets Destroy to free the
        // object and the driver the list belongs to.
        TListHandle* raw = handle.release();
        AddHandle(raw, THandleKind::BranchList, &driver, Destroy);
        return reinterpret_cast<TDbBranchList*>(raw);
    });
}

int BranchList_SetPosition(TDbBranchList* list, const signed char* board, int side, TDbSubsetHandle* subset) {
    return RunExport("BranchList_SetPosition", 0, [&] {
        TListHandle& l = List(list);
        if (!board) IllegalHandle();
        // The result subset is optional, the board is not. A null subset reaches the list as null.
        TDbSubset* result = subset ? &Checked<TDbSubset>(subset, THandleKind::Subset) : nullptr;
        return l.list.SetPosition(reinterpret_cast<const std::int8_t*>(board), side, result);
    });
}

int BranchList_Process(TDbBranchList* list, int depth, float fraction) {
    return RunExport("BranchList_Process", 0, [&] { return List(list).list.Process(depth, fraction); });
}

int BranchList_GetBranch(TDbBranchList* list, int n, TBranchDescription* description) {
    return RunExport("BranchList_GetBranch", 0, [&] {
        TListHandle& l = List(list);
        if (!description) IllegalHandle();
        VQGM_Game* game = nullptr;
        std::int32_t entries = 0;
        std::uint32_t counts[4] = {};
        // The list fills locals first, so the host's description is left untouched when there is
        // no branch n and 0 is returned.
        if (!l.list.GetBranch(n, game, entries, counts)) return 0;
        description->game = game;
        description->entries = entries;
        for (int k = 0; k < 4; ++k) description->counts[k] = counts[k];
        return 1;
    });
}

VQGM_Game* BranchList_SearchBack(TDbBranchList* list, int n) {
    return RunExport("BranchList_SearchBack", static_cast<VQGM_Game*>(nullptr),
                     [&] { return List(list).list.SearchBack(n); });
}

int BranchList_GetMovesInCount(TDbBranchList* list) {
    // The fallback is -1 here, not 0 as in the calls above, so a failure differs from a count of
    // zero.
    return RunExport("BranchList_GetMovesInCount", -1, [&] { return List(list).list.CollectMovesIn(); });
}

void BranchList_GetMovesInStat(TDbBranchList* list, void* records) {
    RunExport("BranchList_GetMovesInStat", [&] {
        TListHandle& l = List(list);
        if (!records) IllegalHandle();
        // No length is passed along, so the caller must make the buffer large enough for what the
        // list writes. The same holds for BranchList_GetMovesOutStat.
        l.list.MovesInStat(static_cast<std::uint8_t*>(records));
    });
}

void BranchList_GetMovesOutStat(TDbBranchList* list, void* records) {
    RunExport("BranchList_GetMovesOutStat", [&] {
        TListHandle& l = List(list);
        if (!records) IllegalHandle();
        l.list.MovesOutStat(static_cast<std::uint8_t*>(records));
    });
}

void BranchList_Delete(TDbBranchList* list) {
    RunExport("BranchList_Delete", [&] {
        // Called only for its check: a handle of another kind is refused here, before
        // ReleaseHandle would release it as if it were a list.
        List(list);
        ReleaseHandle(list);
    });
}
