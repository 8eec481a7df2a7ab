// Whole bases of the other formats from outside through the C exports: the
// input gives every file of the base (framed, see WriteFramedFiles) after
// a byte of operations; the base is opened, each record read, then as the
// operations ask searched, sorted and appended into a new native base.
// Promises: no export faults, hangs or lets an exception out; a base that
// does not open says why (an error reported); a base that opens reads each
// record or reports an error for it, and a read that gives success reported
// no error; an append that gives a count leaves a native base of as many
// records that opens again and reads whole.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "TempFile.h"
#include "vq41db.h"

namespace vqfuzz_foreign {

namespace fs = std::filesystem;

inline int gErrors = 0;
inline void OnError(const char* text) {
    ++gErrors;
    if (std::getenv("VQFUZZ_ERRORS")) std::fprintf(stderr, "error: %s\n", text);
}
inline int OnDialog(const char* text, int, int) {
    ++gErrors;
    if (std::getenv("VQFUZZ_ERRORS")) std::fprintf(stderr, "dialog: %s\n", text);
    return 1;
}

inline void Start() {
    static const bool started = [] {
        Core_Startup();
        SetErrorFunction(OnError);
        SetMessageDlg(OnDialog);
        return true;
    }();
    (void)started;
}

// Reads records [0, count) (at most 64); the number that did not read. A
// read must give success exactly when it reported no error.
inline int ReadEach(TDbBase* base, TDbRecordHandle* record, int count) {
    int unreadable = 0;
    for (int r = 0; r < std::min(count, 64); ++r) {
        gErrors = 0;
        const int read = Base_Read(base, r, record);
        if (read == 1 && gErrors != 0) vqfuzz::Broken("a read that reported an error gave success");
        if (read != 1 && gErrors == 0) vqfuzz::Broken("a record did not read and no error was reported");
        unreadable += read != 1;
        Base_IsDeleted(base, r);
    }
    return unreadable;
}

// The native base that an append left: it opens with `count` records, each
// readable.
inline void CheckAppended(const std::string& name, int count) {
    gErrors = 0;
    TDbBase* base = Base_BaseOpen(name.c_str(), 0);
    if (!base) vqfuzz::Broken("an appended base does not open");
    if (Base_GetBaseLength(base) != count) vqfuzz::Broken("an appended base reopens with another length");
    TExportPattern* pattern = Base_GetRecordPattern(base);
    TDbRecordHandle* record = Record_CreateRecord(pattern);
    Core_DestroyRP(pattern);
    for (int r = 0; r < std::min(count, 64); ++r)
        if (Base_Read(base, r, record) != 1) vqfuzz::Broken("a record appended does not read back");
    Record_Destroy(record);
    Base_BaseDestroy(base);
}

inline void Append(TDbBase* base, int count, int flags, const fs::path& folder) {
    const std::string name = (folder / (flags ? "generic" : "stored")).string();
    TExportPattern* pattern = Base_GetRecordPattern(base);
    if (!pattern) return;
    gErrors = 0;
    TDbBase* destination = Base_BaseCreate(name.c_str(), pattern, 0);
    Core_DestroyRP(pattern);
    if (!destination) return;
    TDbSubsetHandle* all = Subset_CreateTmp(std::max(count, 1));
    if (count > 0) Subset_IncludeRange(all, 0, count);
    const int appended = Base_AppendAnother(base, destination, all, 0, flags, nullptr);
    const int length = Base_GetBaseLength(destination);
    Subset_Destroy(all);
    Base_BaseDestroy(destination);
    if (appended < 0) return;
    if (length != appended) vqfuzz::Broken("an append's count is not the new base's length");
    CheckAppended(name, appended);
}

// One input over a base of `type` whose files are `stem` + each extension.
inline int Run(const std::uint8_t* data, std::size_t size, int type,
               const std::vector<std::string>& extensions) {
    Start();
    vqfuzz::TInput in(data, size);
    const std::uint8_t operations = in.Take<std::uint8_t>();
    const fs::path folder = fs::path(vqfuzz::RunFolder()) / "run";
    vqfuzz::WriteFramedFiles(in, extensions, folder, "B");
    const std::string name = (folder / "B").string();

    if (operations & 64) {
        char info[264] = {};
        Base_GetShortInfo(type, name.c_str(), info);
    }
    gErrors = 0;
    TDbBase* base = Base_BaseOpen(name.c_str(), type);
    if (!base) {
        if (gErrors == 0) vqfuzz::Broken("a base was refused without an error");
        return 0;
    }
    const int count = Base_GetBaseLength(base);
    TExportPattern* pattern = Base_GetRecordPattern(base);
    if (!pattern) vqfuzz::Broken("a base that opened has no record pattern");
    TDbRecordHandle* record = Record_CreateRecord(pattern);
    ReadEach(base, record, count);
    if (operations & 1) {
        Base_EnableFastAccess(base, record);
        ReadEach(base, record, count);
        Base_DisableFastAccess(base);
    }
    if ((operations & 2) && count <= 64) {
        TExportPatternEntry entry{0x10004, const_cast<char*>("~22"), 0, const_cast<char*>(""), nullptr};
        TExportPattern critPattern{1, &entry};
        TDbRecordHandle* criteria = Record_CreateRecord(&critPattern);
        ChessFieldCrit_SetRestInfo(Record_GetField(criteria, 0), 0, 0, 0, 1, 3, 1);
        TDbSubsetHandle* subset = Subset_CreateTmp(std::max(count, 1));
        if (count > 0) Subset_IncludeRange(subset, 0, count);
        Base_Search(base, subset, criteria, nullptr);
        if (count > 0) Subset_IncludeRange(subset, 0, count);
        Base_GetCommented(base, subset);
        Subset_Destroy(subset);
        Record_Destroy(criteria);
    }
    if ((operations & 4) && count <= 64 && pattern->count > 0) {
        // Sorted by the base's own first fields.
        TExportPattern keys{std::min(pattern->count, 2), pattern->entries};
        TDbSubsetHandle* subset = Subset_CreateTmp(std::max(count, 1));
        if (count > 0) Subset_IncludeRange(subset, 0, count);
        std::vector<int> order(static_cast<std::size_t>(std::max(count, 1)));
        Base_SortSubset(base, order.data(), subset, &keys);
        Subset_Destroy(subset);
    }
    Core_DestroyRP(pattern);
    if ((operations & 8) && count <= 64) Append(base, count, 0, folder);
    if ((operations & 16) && count <= 64) Append(base, count, 2, folder);
    if (operations & 32) {
        char info[784] = {};
        Base_GetBaseInfo(base, info);
        Base_UnsortedFromSorted(base, 0);
    }
    Record_Destroy(record);
    Base_BaseDestroy(base);
    return 0;
}

}  // namespace vqfuzz_foreign
