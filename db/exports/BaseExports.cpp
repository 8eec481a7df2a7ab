// The Base_ family: opening, creating, closing and erasing bases through the
// open-base table, and the driver operations that need no later subsystem.
#include <cstring>
#include <vector>

#include "db/bases/SubsetSort.h"
#include "db/core/MessageTable.h"
#include "db/exports/ExportFrame.h"
#include "db/records/fields/PatternExport.h"
#include "db/records/fields/TDbRoundField.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/search/BaseSearch.h"
#include "vq41db.h"

using namespace vqdb;

namespace {

// Texts of the caller's information blocks: 260 bytes each.
constexpr std::uint32_t kInfoText = 260;
// The block starts with a 4-byte integer, and each text takes 260 bytes after it: 4 + 260 = 264
// for the description, 264 + 260 = 524 for the tree path, 784 bytes in all. Changing one offset or
// the text size breaks the layout the host relies on.
constexpr std::size_t kInfoPath = 4;
constexpr std::size_t kInfoDescription = 264;
constexpr std::size_t kInfoTreePath = 524;

// The handle is the driver pointer under another type. It is looked up among the open bases before
// the cast, so the reference is only formed for a base the table knows.
TBaseDriver& Base(TDbBase* base) {
    if (!IsRegisteredBase(base)) IllegalHandle();
    return *reinterpret_cast<TBaseDriver*>(base);
}

// A handle given to the host: counted as the host's.
TDbBase* Handle(TBaseDriver* base) {
    // Every export here that opens or creates a base returns through this function, so each handle
    // given out adds to the count that CloseHostHandle works on in Base_BaseDestroy.
    return reinterpret_cast<TDbBase*>(CountHostHandle(base));
}

// Checked looks the pointer up as a Record handle, so a subset or pattern handle passed by mistake
// is not taken for a record.
TDbRecord& Record(TDbRecordHandle* record) {
    return Checked<TDbRecord>(record, THandleKind::Record);
}

// The result is owned by the caller. Where it is used as *Pattern(pattern) inside a call, the
// temporary lives until the whole expression ends, which covers the creation of the base.
std::unique_ptr<TDbRecordPattern> Pattern(const TExportPattern* pattern) {
    return ImportRecordPattern(pattern);
}

// Copied byte by byte because the host's block is a plain void pointer with no promised alignment
// for an integer.
void PutInt(void* out, std::size_t offset, std::int32_t value) {
    std::memcpy(static_cast<char*>(out) + offset, &value, sizeof value);
}

// A round the base could not hold is written empty, never wrapped; the
// caller of a single write is told (an append reports its games at its end).
void ReportEmptiedRound(TDbRecord& written) {
#ifdef VQ_DB_LEGACY
    (void)written;
#else
    // Held() tells of the write just made, so this must run after driver.Write. Fields of other
    // classes give a null cast and are passed over. The loop stops at the first empty round, so a
    // record with two of them is reported once.
    for (std::int32_t i = 0; i < written.Count(); ++i) {
        const auto* round = dynamic_cast<const TDbRoundField*>(&written.GetField(i));
        if (round && !round->Held()) {
            Error(Err::RoundsNotKept, "the record was written with an empty round", 0);
            return;
        }
    }
#endif
}

}  // namespace

TDbBase* Base_BaseOpen(const char* name, int type) {
    // Note the order: the export takes name then type, the open-base functions take type then
    // name.
    return RunExport("Base_BaseOpen", nullptr, [&] { return Handle(OpenBase(type, InView(name))); });
}

TDbBase* Base_BaseCreate(const char* name, const TExportPattern* pattern, int type) {
    return RunExport("Base_BaseCreate", nullptr,
                     [&] { return Handle(CreateBaseByType(type, InView(name), *Pattern(pattern))); });
}

void Base_BaseDestroy(TDbBase* base) {
    // The driver is not deleted here. The host's handle is given back through CloseHostHandle, the
    // counterpart of the counting done in Handle.
    RunExport("Base_BaseDestroy", [&] { CloseHostHandle(&Base(base)); });
}

void Base_BaseErase(const char* name, int type) {
    RunExport("Base_BaseErase", [&] { EraseBaseFiles(type, InView(name)); });
}

void Base_GetShortInfo(int type, const char* name, void* out) {
    RunExport("Base_GetShortInfo", [&] {
        // The lookup runs even when out is null, so errors in finding the base still surface. The
        // result is then dropped without an error, unlike Base_GetBaseInfo, which refuses a null
        // block.
        const TShortInfo info = GetShortInfoByType(type, InView(name));
        if (!out) return;
        PutInt(out, 0, info.count);
        // The text follows the 4-byte count directly, so the host's block needs 4 + 260 = 264
        // bytes.
        CopyBounded(info.text, static_cast<char*>(out) + 4, kInfoText);
    });
}

TDbBase* Base_EmbeddedBaseOpen(TDbBase* base, const char* name) {
    return RunExport("Base_EmbeddedBaseOpen", nullptr,
                     [&] { return Handle(Base(base).OpenEmbeddedBase(InText(name))); });
}

TDbBase* Base_EmbeddedBaseCreate(TDbBase* base, const char* name, const TExportPattern* pattern) {
    return RunExport("Base_EmbeddedBaseCreate", nullptr, [&] {
        // The parent is resolved first, so a bad base handle is met before the name and the
        // pattern are converted.
        TBaseDriver& parent = Base(base);
        return Handle(parent.CreateEmbeddedBase(InText(name), *Pattern(pattern)));
    });
}

int Base_GetBaseType(TDbBase* base) {
    return RunExport("Base_GetBaseType", 0, [&] { return Base(base).BaseType(); });
}

int Base_GetBaseLength(TDbBase* base) {
    // The fallback of 0 is also the count of an empty base, so the return value alone does not
    // tell the two apart.
    return RunExport("Base_GetBaseLength", 0, [&] { return Base(base).RecordCount(); });
}

int Base_GetOEMCoding(TDbBase* base) {
    return RunExport("Base_GetOEMCoding", 0, [&] { return Base(base).OEMCoding(); });
}

void Base_SetOEMCoding(TDbBase* base, int flag) {
    RunExport("Base_SetOEMCoding", [&] { Base(base).SetOEMCoding(flag); });
}

int Base_GetCopyEventToSite(TDbBase* base) {
    return RunExport("Base_GetCopyEventToSite", 0, [&] { return Base(base).CopyEventToSite(); });
}

void Base_SetCopyEventToSite(TDbBase* base, int flag) {
    RunExport("Base_SetCopyEventToSite", [&] { Base(base).SetCopyEventToSite(flag); });
}

void Base_GetBaseInfo(TDbBase* base, void* out) {
    RunExport("Base_GetBaseInfo", [&] {
        const TBaseInfo info = Base(base).GetBaseInfo();
        // A null block is refused only after the driver has answered, and before the first byte is
        // written.
        if (!out) IllegalHandle();
        char* bytes = static_cast<char*>(out);
        PutInt(out, 0, info.flags);
        CopyBounded(info.path, bytes + kInfoPath, kInfoText);
        CopyBounded(info.description, bytes + kInfoDescription, kInfoText);
        CopyBounded(info.treePath, bytes + kInfoTreePath, kInfoText);
    });
}

void Base_SetBaseInfo(TDbBase* base, const void* in) {
    RunExport("Base_SetBaseInfo", [&] {
        TBaseDriver& driver = Base(base);
        if (!in) IllegalHandle();
        const char* bytes = static_cast<const char*>(in);
        // Only the flags and the description are taken from the host's block. The path and the
        // tree path that Base_GetBaseInfo writes there are ignored, and those members stay as
        // TBaseInfo sets them up.
        TBaseInfo info;
        std::memcpy(&info.flags, bytes, sizeof info.flags);
        const char* text = bytes + kInfoDescription;
        // The length is bounded by the slot, so a description that fills all 260 bytes with no
        // terminator is taken whole and the read does not run on into the tree path at 524.
        info.description = TString::Copy(std::string_view(text, ::strnlen(text, kInfoText)));
        driver.SetBaseInfo(info);
    });
}

int Base_GetRecordLength(TDbBase* base) {
    return RunExport("Base_GetRecordLength", 0, [&] {
        TDbRecordPattern pattern;
        // The length is the number of entries in the record pattern, not a size in bytes.
        return Base(base).GetRecordPattern(pattern).Count();
    });
}

TExportPattern* Base_GetRecordPattern(TDbBase* base) {
    return RunExport("Base_GetRecordPattern", nullptr, [&] {
        TDbRecordPattern pattern;
        TExportPattern* exported = ExportRecordPattern(Base(base).GetRecordPattern(pattern));
        // The exported pattern is a separate object that the host owns through its handle. It is
        // registered with no base, and the destroyer tells the handle table how to free it.
        AddHandle(exported, THandleKind::Pattern, nullptr,
                  [](void* p) { DestroyExportPattern(static_cast<TExportPattern*>(p)); });
        return exported;
    });
}

int Base_Read(TDbBase* base, int record, TDbRecordHandle* into) {
    return RunExport("Base_Read", 0, [&] {
        TBaseDriver& driver = Base(base);
        // Success is always 1, whatever the record number. A failure leaves through RunExport with
        // 0.
        driver.Read(record, Record(into));
        return 1;
    });
}

int Base_Write(TDbBase* base, int record, TDbRecordHandle* from) {
    return RunExport("Base_Write", -1, [&] {
        TBaseDriver& driver = Base(base);
        // Both handles are resolved before the write, so a bad record handle cannot leave the base
        // half changed.
        TDbRecord& written = Record(from);
        // The driver's result is kept while the rounds are examined, because that check is only
        // meaningful once the write has been done.
        const std::int32_t result = driver.Write(record, written);
        ReportEmptiedRound(written);
        return result;
    });
}

void Base_Update(TDbBase* base) {
    RunExport("Base_Update", [&] { Base(base).Update(); });
}

int Base_Find(TDbBase* base, TDbRecordHandle* key, TDbSubsetHandle* subset, int* exact) {
    return RunExport("Base_Find", -1, [&] {
        TBaseDriver& driver = Base(base);
        TDbRecord& keyRecord = Record(key);
        // A null subset is allowed here and reaches the driver as a null pointer. A non-null one
        // must still be a genuine subset handle.
        TDbSubset* within = subset ? &Checked<TDbSubset>(subset, THandleKind::Subset) : nullptr;
        std::int32_t found = 0;
        const std::int32_t position = driver.Find(keyRecord, &found, within);
        // The flag goes through a local, so the host may pass null for exact, and its variable
        // stays untouched if Find throws.
        if (exact) *exact = found;
        return position;
    });
}

int Base_UnsortedFromSorted(TDbBase* base, int position) {
    return RunExport("Base_UnsortedFromSorted", -1, [&] { return Base(base).UnsortedFromSorted(position); });
}

int Base_IsDeleted(TDbBase* base, int record) {
    return RunExport("Base_IsDeleted", 0, [&] { return Base(base).IsDeleted(record) ? 1 : 0; });
}

TDbSubsetHandle* Base_GetDeletedSubset(TDbBase* base) {
    return RunExport("Base_GetDeletedSubset", nullptr, [&] {
        TBaseDriver& driver = Base(base);
        TDbSubset* deleted = driver.GetDeletedSubset();
        // The subset comes from the driver, so it is registered under that driver and without a
        // destroyer. The handle table therefore has no function to free it with, unlike the
        // pattern of Base_GetRecordPattern.
        AddHandle(deleted, THandleKind::Subset, &driver, nullptr);
        return reinterpret_cast<TDbSubsetHandle*>(deleted);
    });
}

void Base_ToggleDelete(TDbBase* base, int record) {
    RunExport("Base_ToggleDelete", [&] { Base(base).ToggleDelete(record, 1); });
}

void Base_GetCommented(TDbBase* base, TDbSubsetHandle* subset) {
    RunExport("Base_GetCommented", [&] {
        TBaseDriver& driver = Base(base);
        // There is no null branch for the subset as in Base_Find: it goes straight to Checked.
        SearchCommented(driver, Checked<TDbSubset>(subset, THandleKind::Subset));
    });
}

void Base_Search(TDbBase* base, TDbSubsetHandle* subset, TDbRecordHandle* criteria1,
                 TDbRecordHandle* criteria2) {
    RunExport("Base_Search", [&] {
        TBaseDriver& driver = Base(base);
        TDbSubset& within = Checked<TDbSubset>(subset, THandleKind::Subset);
        TDbRecord& first = Record(criteria1);
        // Stands in for a missing second criterion: a record built from an empty pattern. The
        // braces matter, since with parentheses the line would declare a function instead of an
        // object.
        TDbRecord none{TDbRecordPattern()};
        TDbRecord& second = criteria2 ? Record(criteria2) : none;
        // A criterion the base's tree answered is taken out of the first
        // record; the host's handle of it goes with it.
        std::vector<const TDbField*> fields;
        // The addresses are noted before the search, because afterwards a removed field can no
        // longer be reached through the record.
        for (std::int32_t i = 0; i < first.Count(); ++i) fields.push_back(&first.GetField(i));
        // Compares addresses only and never reads through f, which may no longer point to a live
        // field. If the record held A, B and C and the search took out B, then A and C are found
        // again and only the handle of B is forgotten.
        const auto forget = [&] {
            for (const TDbField* f : fields) {
                bool kept = false;
                for (std::int32_t i = 0; i < first.Count() && !kept; ++i) kept = &first.GetField(i) == f;
                if (!kept) ForgetHandle(f);
            }
        };
        try {
            SearchBase(driver, within, first, second);
        } catch (...) {
            // The search may have removed a field before it threw, so the handles are put in order
            // on this path too, and the error then goes on to RunExport.
            forget();
            throw;
        }
        forget();
    });
}

void Base_EnableFastAccess(TDbBase* base, TDbRecordHandle* record) {
    RunExport("Base_EnableFastAccess", [&] {
        TBaseDriver& driver = Base(base);
        driver.EnableFastAccess(&Record(record));
    });
}

void Base_DisableFastAccess(TDbBase* base) {
    RunExport("Base_DisableFastAccess", [&] { Base(base).DisableFastAccess(); });
}

int Base_SortSubset(TDbBase* base, int* order, TDbSubsetHandle* subset, const TExportPattern* pattern) {
    return RunExport("Base_SortSubset", 0, [&] {
        TBaseDriver& driver = Base(base);
        TDbSubset& within = Checked<TDbSubset>(subset, THandleKind::Subset);
        const std::unique_ptr<TDbRecordPattern> keys = Pattern(pattern);
        // The order array may be null only when the pattern has no keys.
        if (keys->Count() > 0 && !order) IllegalHandle();
        // SortSubsetByKeys answers 0 for success, the host expects 1, so the result is turned
        // round: 0 gives 1, anything else gives 0.
        return SortSubsetByKeys(driver, order, within, *keys) == 0 ? 1 : 0;
    });
}
