// Defaults of the abstract base driver, the binary search over a base's
// order, and embedded bases by their comma name.
#include "db/records/record/TBaseDriver.h"

#include "db/core/MessageTable.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {
namespace {

// Supplies what a driver gets when it overrides nothing: most operations here end in this fatal
// error, while Find works for any format through Read and UnsortedFromSorted. Embedded bases are
// reached by building their comma name and going through the open-base table, so the driver must
// be registered there first.
[[noreturn]] void Unsupported() {
    FatalError(Err::BaseUnsupportedAction);
}

}  // namespace

TBaseDriver::~TBaseDriver() = default;

TBaseInfo TBaseDriver::FileBaseInfo(const TString& path, std::int32_t treeBaseType, std::int32_t flags) {
    TBaseInfo info;
    info.path = path;
    info.treePath = path;
    info.treeBaseType = treeBaseType;
    info.flags = flags;
    return info;
}

TDbRecordPattern& TBaseDriver::AddFields(const TDbRecordPattern& own, TDbRecordPattern& pattern) {
    for (std::int32_t i = 0; i < own.Count(); ++i) pattern.Add(own.Item(i));
    return pattern;
}

std::unique_ptr<TBaseDriver> TBaseDriver::OpenEmbedded(const TString&) {
    Unsupported();
}

std::unique_ptr<TBaseDriver> TBaseDriver::CreateEmbedded(const TString&, const TDbRecordPattern&) {
    Unsupported();
}

void TBaseDriver::SetBaseInfo(const TBaseInfo&) {
    Unsupported();
}

std::int32_t TBaseDriver::Find(const TDbRecord& key, std::int32_t* exact, TDbSubset* subset) {
    const std::int32_t n = subset ? subset->CurLength() : recordCount_;
    TDbRecordPattern pattern;
    key.GetPattern(pattern);
    TDbRecord work(pattern);
    pattern.Clear();
    const auto compareAt = [&](std::int32_t i) {
        const std::int32_t position = subset ? subset->BaseNum(i) : i;
        Read(UnsortedFromSorted(position), work);
        return key.GetField(0).Compare(work.GetField(0));
    };
    // Keys up to lo are below the wanted one, keys from hi on are not; -1 and n are ends that are
    // never read. With keys 10, 20, 20, 30 and 20 wanted, mid 1 moves hi to 1, mid 0 moves lo to
    // 0, and the result is 1, the first match. This needs the keys in ascending order.
    std::int32_t lo = -1, hi = n;
    while (hi - lo > 1) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (compareAt(mid) > 0)
            lo = mid;
        else
            hi = mid;
    }
    if (exact) *exact = hi < n && compareAt(hi) == 0 ? 1 : 0;
    // Equals n when every key is lower, and 0 for an empty range. With a subset it counts the
    // subset's members, not the base's positions.
    return hi;
}

std::int32_t TBaseDriver::Write(std::int32_t, TDbRecord&) {
    Unsupported();
}

void TBaseDriver::ToggleDelete(std::int32_t, std::int32_t) {
    Error(Err::BaseUnsupportedAction, nullptr, 0);
}

void TBaseDriver::MarkChanged(std::int32_t) {
    Unsupported();
}

void TBaseDriver::SpareAction1(std::int32_t, std::int32_t, std::int32_t) {
    Unsupported();
}

void TBaseDriver::SpareAction2() {
    Unsupported();
}

TString TBaseDriver::GetEmbeddedName(std::int32_t index) {
    // The default count is 0, so a driver that overrides neither method gets the error for any
    // index.
    if (index < 0 || index >= GetEmbeddedCount()) FatalError(Err::BaseInvalidEmbeddedBaseNumber);
    return TString();
}

void TBaseDriver::SpareAction3(std::int32_t) {
    Unsupported();
}

TBaseDriver* TBaseDriver::OpenEmbeddedBase(const TString& name) {
    // This base is open and its embedded bases registered with it: no
    // read-only detour, which would open a reference base beside it.
    return OpenBaseByType(baseType_, EmbeddedNameOf(*this, name).View());
}

TBaseDriver* TBaseDriver::CreateEmbeddedBase(const TString& name, const TDbRecordPattern& pattern) {
    return CreateBaseByType(baseType_, EmbeddedNameOf(*this, name).View(), pattern);
}

}  // namespace vqdb
