// Native bases from outside through the C exports. A base of games with a
// player library, a key, a deleted record and game bodies is made once per
// run; each input then keeps, replaces, patches or cuts every file of it (the
// header, slot map, deleted set, key index, group files and the volume that
// holds the library) and opens the result. Promises: no export faults or
// lets an exception out; a base that does not open says why (an error
// reported); a read, write or append that reports success reported no error
// (an append's or write's notices of what it refused or emptied aside);
// records appended (from stored bytes or record by record) land in a new base
// that opens again with as many records, each of them readable (a stored-bytes
// append carries a record that does not read in the source as it is); a record
// written takes a position among the records and adds at most one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "NativeTemplate.h"
#include "TempFile.h"
#include "vq20gm.h"
#include "vq41db.h"

namespace fs = std::filesystem;

namespace {

using namespace vqfuzz_native;

// The record count of a base reopened, each of its records read (those
// that do not read are counted in `unreadable`); -1 when it did not open.
int Reopened(const std::string& name, int& unreadable) {
    gErrors = 0;
    TDbBase* base = Base_BaseOpen(name.c_str(), 0);
    if (!base) return -1;
    const int n = Base_GetBaseLength(base);
    TExportPattern* pattern = Base_GetRecordPattern(base);
    TDbRecordHandle* record = Record_CreateRecord(pattern);
    Core_DestroyRP(pattern);
    unreadable = 0;
    for (int r = 0; r < n; ++r) unreadable += Base_Read(base, r, record) != 1;
    Record_Destroy(record);
    Base_BaseDestroy(base);
    if (unreadable == 0 && gErrors != 0) vqfuzz::Broken("a base written here reported an error");
    return n;
}

// Appends every record into a new base: record by record (flags 2), or as
// stored bytes (flags 0), which carry a record that does not read in the
// source as it is; no other record may come out unreadable.
void Append(TDbBase* base, int count, int flags, int sourceUnreadable, const fs::path& folder) {
    const std::string name = (folder / (flags ? "generic" : "stored")).string();
    TExportPattern* pattern = Base_GetRecordPattern(base);
    if (!pattern) return;
    gErrors = 0;
    TDbBase* destination = Base_BaseCreate(name.c_str(), pattern, 0);
    Core_DestroyRP(pattern);
    if (!destination) return;
    TDbSubsetHandle* all = Subset_CreateTmp(count);
    if (count > 0) Subset_IncludeRange(all, 0, count);
    gErrors = 0;
    const int appended = Base_AppendAnother(base, destination, all, 0, flags, nullptr);
    const bool failed = gErrors != 0;
    if (appended >= 0 && failed) vqfuzz::Broken("an append that reported an error gave a count");
    const int length = Base_GetBaseLength(destination);
    Subset_Destroy(all);
    Base_BaseDestroy(destination);
    if (appended >= 0) {
        if (length != appended) vqfuzz::Broken("an append's count is not the new base's length");
        int unreadable = 0;
        if (Reopened(name, unreadable) != appended)
            vqfuzz::Broken("an appended base reopens with another length");
        if (unreadable > (flags ? 0 : sourceUnreadable))
            vqfuzz::Broken("a record appended does not read back");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Template();
    vqfuzz::TInput in(data, size);
    const std::uint8_t operations = in.Take<std::uint8_t>();
    const fs::path folder = fs::path(vqfuzz::RunFolder()) / "run";
    WriteFiles(in, folder);
    const std::string name = (folder / "B").string();
    gErrors = 0;
    TDbBase* base = Base_BaseOpen(name.c_str(), 0);
    if (!base) {
        if (gErrors == 0) vqfuzz::Broken("a base was refused without an error");
        return 0;
    }
    const int count = Base_GetBaseLength(base);
    TExportPattern* pattern = Base_GetRecordPattern(base);
    TDbRecordHandle* record = pattern ? Record_CreateRecord(pattern) : nullptr;
    if (pattern) Core_DestroyRP(pattern);
    const int reads = std::min(std::max(count, 0), 64);
    int unreadable = 0;
    auto readAll = [&] {
        unreadable = 0;
        for (int r = 0; r < reads && record; ++r) {
            gErrors = 0;
            const int read = Base_Read(base, r, record);
            if (read == 1 && gErrors != 0) vqfuzz::Broken("a read that reported an error gave success");
            unreadable += read != 1;
            Base_IsDeleted(base, r);
        }
    };
    readAll();
    if ((operations & 1) && record) {
        Base_EnableFastAccess(base, record);
        readAll();
        Base_DisableFastAccess(base);
    }
    if ((operations & 2) && count <= 64) {
        TExportPatternEntry entry{0x10004, const_cast<char*>("~22"), 0, const_cast<char*>(""), nullptr};
        TExportPattern critPattern{1, &entry};
        TDbRecordHandle* criteria = Record_CreateRecord(&critPattern);
        TDbFieldHandle* crit = Record_GetField(criteria, 0);
        ChessFieldCrit_SetRestInfo(crit, 0, 0, 0, 1, 3, 1);
        ChessFieldCrit_SetAnyCom(crit, 1);
        TDbSubsetHandle* subset = Subset_CreateTmp(std::max(count, 1));
        if (count > 0) Subset_IncludeRange(subset, 0, count);
        Base_Search(base, subset, criteria, nullptr);
        if (count > 0) Subset_IncludeRange(subset, 0, count);
        Base_GetCommented(base, subset);
        Subset_Destroy(subset);
        Record_Destroy(criteria);
    }
    if ((operations & 4) && count <= 64) {
        signed char board[128] = {};
        const signed char back[8] = {4, 2, 3, 5, 6, 3, 2, 4};
        for (int f = 0; f < 8; ++f) {
            board[f] = back[f];
            board[0x10 + f] = 1;
            board[0x60 + f] = -1;
            board[0x70 + f] = static_cast<signed char>(-back[f]);
        }
        TDbSubsetHandle* result = Subset_CreateTmp(std::max(count, 1));
        TDbSubsetHandle* filter = Subset_CreateTmp(std::max(count, 1));
        if (count > 0) Subset_IncludeRange(filter, 0, count);
        TDbPosStat* stats = Base_GetPositionStats(base, filter, result, board, 1);
        Subset_Destroy(filter);
        for (int i = 0; stats && i < PosStat_GetPrevCount(stats); ++i) PosStat_GetPrevItem(stats, i);
        PosStat_Delete(stats);
        Subset_Destroy(result);
    }
    if ((operations & 8) && count <= 64) Append(base, count, 0, unreadable, folder);
    if ((operations & 16) && count <= 64) Append(base, count, 2, unreadable, folder);
    if ((operations & 32) && record && count >= 0 && count <= 64) {
        gErrors = 0;
        const int at = Base_Write(base, 0x10000000, record);
        if (at >= 0 && gErrors != 0) vqfuzz::Broken("a write that reported an error gave a position");
        // A record whose key another record has is not written again.
        const int after = Base_GetBaseLength(base);
        if (at >= 0 && after != count + 1 && after != count) vqfuzz::Broken("a write miscounts the records");
        if (at >= 0 && at >= after) vqfuzz::Broken("a write gave a position past the records");
        Base_Update(base);
    }
    if ((operations & 64) && count <= 64) Base_LibraryCompress(base);
    if (record) Record_Destroy(record);
    Base_BaseDestroy(base);
    return 0;
}
