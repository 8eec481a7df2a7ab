// Sorting a subset by the keys of chosen fields.
#include "db/bases/SubsetSort.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "db/core/FileUtils.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageFormat.h"
#include "db/core/MessageTable.h"
#include "db/core/NativeFormat.h"
#include "db/core/TKeyIndex.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbLibRefField.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {
namespace {

// Sorts in two passes over a key index. The first walks the subset, packs the pattern's fields of
// each record into a key and inserts it with the record's position in that walk; the second reads
// the index in key order and writes those positions to the caller's array. Before that, temporary
// space is checked and, in a native base, the fields are switched to forms suited to keys. The
// result is 0 when done, -1 when cancelled and -2 when the user declines to go on with too little
// space.
constexpr std::int32_t kRun = 10000;
constexpr std::int32_t kKeyBuffer = 500;
// Bytes of temporary space per record: the keys alone, and the key index
// files with them.
constexpr std::uint64_t kKeyBytes = 12;
constexpr std::uint64_t kIndexBytes = 93;
constexpr int kAbort = 3;

// Asks whether to go on with too little space; false for Abort.
bool GoOnWithout(std::uint64_t bytes) {
    // The division rounds down: 930000 bytes are shown as 908.
    const std::string text = FormatMessage(Number(Err::NoTempSpace), bytes / 1024);
    return ShowMessageDlg(text.c_str(), 0, 20) != kAbort;
}

// Switches the fast reader off and takes the rank tables back, also when an
// error unwinds.
struct TSortReading {
    TBaseDriver& base;
    std::vector<TDbLibRefField*> ranked;
    bool fast = false;
    ~TSortReading() {
        for (TDbLibRefField* f : ranked) f->SetRankTable(nullptr, 0);
        if (fast) RunInDestructor([this] { base.DisableFastAccess(); });
    }
};

}  // namespace

// Turns the library's map from sorted position to record around, into record to rank. If the
// sorted order is records 2, 0, 1, the table becomes 1, 2, 0. An unsorted library gives -1 and an
// empty table.
std::int32_t BuildRankTable(TBaseDriver& library, std::vector<std::uint32_t>& table) {
    table.clear();
    if (!library.IsSorted()) return -1;
    const std::int32_t count = library.RecordCount();
    table.assign(static_cast<std::size_t>(count), 0);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t record = library.UnsortedFromSorted(i);
        if (record >= 0 && record < count)
            table[static_cast<std::size_t>(record)] = static_cast<std::uint32_t>(i);
    }
    return count;
}

std::int32_t SortSubsetByKeys(TBaseDriver& base, std::int32_t* order, TDbSubset& subset,
                              const TDbRecordPattern& pattern) {
    if (pattern.Count() == 0) return 0;
    // A negative count is raised to 0 first, as the unsigned cast would make it huge.
    const auto records = static_cast<std::uint64_t>(std::max(base.RecordCount(), 0));
    if (GetTempFreeSpace() < kKeyBytes * records && !GoOnWithout(kKeyBytes * records)) {
        ProgressStart("", 0);
        ProgressEnd();
        return -2;
    }
    std::unique_ptr<TKeyIndex> index;
    const std::uint64_t needed = kIndexBytes * records;
    // The temporary folder is preferred, then the base's own path; the user is asked only when
    // both are too small. For 10000 records the limit is 930000 bytes.
    if (GetTempFreeSpace() >= needed) {
        index = std::make_unique<TKeyIndex>();
    } else {
        const std::string name = base.GetBaseInfo().path.ToStdString();
        if (GetFreeSpaceForPath(name) >= needed) {
            index = std::make_unique<TKeyIndex>(name);
        } else if (GoOnWithout(needed)) {
            index = std::make_unique<TKeyIndex>();
        } else {
            ProgressStart("", 0);
            ProgressEnd();
            return -2;
        }
    }

    TDbRecord record(pattern);
    TProgressRun progress(MessageText(Number(Err::SortingPass1Of2)).data(), 1000);
    const std::int32_t count = subset.CurLength();
    if (count == 0) return 0;

    std::vector<std::vector<std::uint32_t>> tables;
    // Declared after the record and the tables, so it is destroyed first and can still reach the
    // fields whose rank tables it takes back.
    TSortReading reading{base, {}, false};
    if (base.RecordCount() > 0) base.Read(0, record);
    if (base.BaseType() == kNativeBase) {
        // Library references sort by their library's key order, games by
        // their stored bodies.
        std::map<TBaseDriver*, std::vector<TDbLibRefField*>> libraries;
        for (std::int32_t i = 0; i < record.Count(); ++i) {
            TDbField& field = record.GetField(i);
            if (field.Type() == kLibRefField) {
                field.SetFlags(field.Flags() | kFlagRefOnly);
                auto& ref = static_cast<TDbLibRefField&>(field);
                if (TBaseDriver* library = ref.GetLibraryBase()) libraries[library].push_back(&ref);
            } else if (field.Type() == kChessField) {
                field.SetFlags(field.Flags() | kFlagRawBody);
            }
        }
        // Fields that share a library share one rank table, built once. The fields keep raw
        // pointers into it; these survive growth of the outer vector, because moving an inner
        // vector keeps its storage.
        for (auto& [library, fields] : libraries) {
            tables.emplace_back();
            const std::int32_t n = BuildRankTable(*library, tables.back());
            // Fields of an unsorted library get no rank table.
            if (n < 0) continue;
            for (TDbLibRefField* f : fields) {
                f->SetRankTable(tables.back().data(), n);
                reading.ranked.push_back(f);
            }
        }
    }
    base.EnableFastAccess(&record);
    // Set only after the call has succeeded, so the destructor doesn't switch off what was never
    // switched on.
    reading.fast = true;
    index->BeginInsert(kRun);

    std::vector<std::uint8_t> key(kKeyBuffer);
    bool cancelled = false;
    std::int32_t k = 0;
    for (std::int32_t r = subset.SeqInitBase(0); r >= 0; r = subset.SeqNext(false), ++k) {
        if (ProgressStep(k, count) != 0) {
            cancelled = true;
            break;
        }
        base.Read(r, record);
        std::int32_t length = record.PackKey(key.data(), static_cast<std::int32_t>(key.size()));
        // A negative length means the key didn't fit, and its size is used as the least growth.
        // From 500 bytes, -2000 gives 2500, while -100 gives 1000 by doubling.
        while (length < 0) {
            if (key.size() > kNativeMaxBodyLength) FatalError(Err::RamRequestSizeExceedsMaxAlloc);
            // A longer key (a game's whole body): the buffer grows to it.
            key.resize(std::max(key.size() * 2, key.size() + static_cast<std::size_t>(-length)));
            length = record.PackKey(key.data(), static_cast<std::int32_t>(key.size()));
        }
        // The value stored is k, the position in the subset's walk, not the record number r.
        index->Insert(key.data(), length, k);
    }
    // A cancelled walk comes through here too, so the index, the subset walk and the fast reader
    // are ended before the return.
    index->EndInsert();
    subset.SeqStop();
    base.DisableFastAccess();
    reading.fast = false;
    if (cancelled) return -1;

    ProgressStart(MessageText(Number(Err::SortingPass2Of2)).data(), 5000);
    index->BeginRead();
    std::int32_t j = 0;
    for (; index->HasMore(); index->Next(), ++j) {
        if (ProgressStep(j, k) != 0) {
            cancelled = true;
            break;
        }
        // If positions 0, 1, 2 had the keys c, a, b, the array becomes 1, 2, 0. A cancel here
        // leaves only the first j entries written.
        order[j] = index->Current().value;
    }
    index->EndRead();
    return cancelled ? -1 : 0;
}

}  // namespace vqdb
