// Records, their field maps and the criteria verdict of the search.
#include "db/records/record/TDbRecord.h"

#include "db/core/MessageTable.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/record/FieldFactory.h"

#include <atomic>

namespace vqdb {

namespace {

// Starts at 1, so no stamp drawn before a wrap equals the 0 of a new TKeptMap.
std::atomic<std::uint64_t> nextPatternStamp{1};
std::atomic<bool> keptFieldMaps{true};

}  // namespace

std::uint64_t NewPatternStamp() {
    // Relaxed order is enough: the atomic addition alone makes the values distinct, and no other
    // data is published through it.
    return nextPatternStamp.fetch_add(1, std::memory_order_relaxed);
}

void SetKeptFieldMaps(bool on) {
    keptFieldMaps.store(on, std::memory_order_relaxed);
}

bool KeptFieldMaps() {
    return keptFieldMaps.load(std::memory_order_relaxed);
}

TDbRecord::TDbRecord(const TDbRecordPattern& pattern) {
    fields_.reserve(static_cast<std::size_t>(pattern.Count()));
    for (std::int32_t i = 0; i < pattern.Count(); ++i) {
        const TFieldDesc& desc = pattern.Item(i);
        fields_.push_back(CreateField(desc));
        if (desc.flags & kFlagKey) keyField_ = i;
    }
}

TDbRecord::~TDbRecord() = default;

TDbField& TDbRecord::GetField(std::int32_t i) const {
    if (i < 0 || i >= Count()) FatalError(Err::RamArrayBoundsViolation);
    return *fields_[static_cast<std::size_t>(i)];
}

void TDbRecord::RemoveField(std::int32_t i) {
    // Called only for its bounds check, which must come before the erase.
    GetField(i);
    fields_.erase(fields_.begin() + i);
    // Kept maps hold field indices and one unpack operation per field, so both would be wrong
    // after the shift. The replacement slot starts again at 0 with the emptied list.
    kept_.clear();
    nextKept_ = 0;
    // With the key at 3, removing field 1 moves it to 2. Removing field 3 leaves no key field, and
    // IsEmpty then asks all the fields.
    if (keyField_ == i)
        keyField_ = -1;
    else if (keyField_ > i)
        --keyField_;
}

TDbField* TDbRecord::FieldByName(const TString& name) const {
    for (const auto& field : fields_)
        if (NameEquals(field->Name(), name)) return field.get();
    return nullptr;
}

void TDbRecord::GetPattern(TDbRecordPattern& pattern) const {
    for (const auto& field : fields_) pattern.Add(field->Desc());
}

bool TDbRecord::IsEmpty() const {
    if (keyField_ >= 0) return GetField(keyField_).IsEmpty();
    // A record of no fields counts as empty.
    for (const auto& field : fields_)
        if (!field->IsEmpty()) return false;
    return true;
}

void TDbRecord::SetEmpty() {
    for (auto& field : fields_) field->SetEmpty();
}

TByteBuffer TDbRecord::MakeKey() const {
    TByteBuffer key(1);
    for (const auto& field : fields_) {
        const TByteBuffer part = field->MakeKey();
        if (part.Length() == 0) continue;
        // The old length is taken before Resize because it is where the new part begins.
        const std::int32_t at = key.Length();
        key.Resize(part.Length());
        key.CopyFrom(at, part, 0, part.Length());
    }
    return key;
}

std::int32_t TDbRecord::PackKey(std::uint8_t* buffer, std::int32_t capacity) const {
    std::int32_t written = 0;
    for (const auto& field : fields_) {
        // Each field sees only the room left. With 10 bytes and 6 written, a four-byte reference
        // still fits; another one after it gets 0 and returns -4.
        const std::int32_t n = field->PackKey(buffer + written, capacity - written);
        // The number is that field's own result, not the shortage of the whole record.
        if (n < 0) return n;
        written += n;
    }
    return written;
}

int TDbRecord::Compare(const TDbRecord& other) const {
    // Only the counts are checked here; whether two fields can be compared is left to their own
    // Compare.
    if (other.Count() != Count()) FatalError(Err::RecordComparisonOfDifferentFieldTypes);
    for (std::int32_t i = 0; i < Count(); ++i) {
        const TDbField& a = GetField(i);
        const TDbField& b = other.GetField(i);
        int r = a.Compare(b);
        // The sign turns once, even when both sides are descending. The first field that differs
        // decides, so field order is sort priority.
        if (a.Descending() || b.Descending()) r = -r;
        if (r != 0) return r;
    }
    return 0;
}

void TDbRecord::BindCriteria(const TDbRecord* criteria1, const TDbRecord* criteria2) {
    // Stands in for missing criteria: with no fields to match, its map has no hits and every field
    // is bound to null on that side.
    const TDbRecord empty{TDbRecordPattern()};
    const TDbRecord& c1 = criteria1 ? *criteria1 : empty;
    const TDbRecord& c2 = criteria2 ? *criteria2 : empty;
    const TIndexArray map1 = MapRecordToRecord(*this, c1, kCritTypeBit);
    const TIndexArray map2 = MapRecordToRecord(*this, c2, kCritTypeBit);
    for (std::int32_t i = 0; i < Count(); ++i) {
        TDbField& field = GetField(i);
        const std::int32_t j1 = map1.At(i);
        const std::int32_t j2 = map2.At(i);
        // Null is passed on as well, which removes a criterion left from an earlier search. A
        // library reference keeps a pointer into its criterion's subset, so the criteria records
        // must stay alive while this record is tested.
        field.BindCriterion1(j1 >= 0 ? &c1.GetField(j1) : nullptr);
        field.BindCriterion2(j2 >= 0 ? &c2.GetField(j2) : nullptr);
    }
}

void TDbRecord::ResetCritResults() {
    for (auto& field : fields_) {
        // Verdicts start as true so that fields without a test do not block CritsMatch.
        field->SetVerdict1(true);
        field->SetVerdict2(true);
    }
}

// Changes the second verdicts as it goes, so it belongs after the fields have been tested.
bool TDbRecord::CritsMatch() {
    if (fields_.empty()) return false;
    bool all1 = true, all2 = true, any1 = false, any2 = false;
    for (auto& field : fields_) {
        const bool bound1 = field->Criterion1() != nullptr;
        const bool bound2 = field->Criterion2() != nullptr;
        // Criteria 2 inherits the condition of criteria 1 on the fields it
        // does not name.
        if (bound1 && !bound2) field->SetVerdict2(field->Verdict1());
        // Say criteria 1 names A and B, criteria 2 only B. If A passes and B passes only the
        // second test, all1 is false, but A's verdict is copied to the second side and all2 stays
        // true: the record passes.
        all1 = all1 && field->Verdict1();
        all2 = all2 && field->Verdict2();
        any1 = any1 || bound1;
        // A criterion of set 1 counts for set 2 too, because it is inherited there.
        any2 = any2 || bound2 || bound1;
    }
    // Without the any flags a record with no criterion bound would pass, as all its verdicts may
    // be true.
    return (any1 && all1) || (any2 && all2);
}

TDbField& TDbRecord::TKeptMap::Converter(std::int32_t i, const TFieldDesc& desc) {
    if (i < 0 || i >= map_.Count()) FatalError(Err::RamArrayBoundsViolation);
    // KeptMap sizes converters_ by the same pattern as the map, so the check above covers both.
    std::unique_ptr<TDbField>& field = converters_[static_cast<std::size_t>(i)];
    // The descriptor matters on the first call only. Later calls give the same field, still
    // holding the value of its last use, so the caller must pass descriptor i of the mapped
    // pattern.
    if (!field) field = CreateField(desc);
    return *field;
}

TDbRecord::TKeptMap& TDbRecord::KeptMap(const TDbRecordPattern& pattern, std::uint64_t stamp) {
    constexpr std::size_t kKeptMaps = 4;
    TKeptMap* kept = nullptr;
    for (const auto& k : kept_)
        if (k->stamp_ == stamp) kept = k.get();
    if (kept && KeptFieldMaps()) {
        // The pairing depends on each field's unpack operation, so a change there can change the
        // map although the stamp is the same. The two lists have equal length because RemoveField
        // drops all kept maps.
        bool same = true;
        for (std::size_t j = 0; j < fields_.size() && same; ++j)
            same = fields_[j]->UnpackOp() == kept->ops_[j];
        if (same) return *kept;
    }
    // An entry found but out of date is rebuilt in place, so no two entries share a stamp.
    if (!kept) {
        if (kept_.size() < kKeptMaps) {
            kept_.push_back(std::make_unique<TKeptMap>());
            kept = kept_.back().get();
        } else {
            // Slots are reused in turn: the fifth stamp takes slot 0, the next slot 1, and after
            // slot 3 it is 0 again. The object itself is reused, so a reference obtained earlier
            // for that slot now describes the new pattern.
            kept = kept_[nextKept_].get();
            nextKept_ = (nextKept_ + 1) % kKeptMaps;
        }
    }
    kept->map_ = MapRecordFields(pattern, *this);
    kept->stamp_ = stamp;
    kept->ops_.clear();
    for (const auto& field : fields_) kept->ops_.push_back(field->UnpackOp());
    // Cleared before the resize, which alone would keep conversion fields made from the former
    // descriptors.
    kept->converters_.clear();
    kept->converters_.resize(static_cast<std::size_t>(pattern.Count()));
    return *kept;
}

void CopyFieldDesc(const TDbField& field, TFieldDesc& desc) {
    desc = field.Desc();
}

bool NameEquals(const TString& a, const TString& b) {
    return a.View() == b.View();
}

namespace {

// The shared walk of the maps: for each of n sources, the first of m
// targets that `pairs` accepts.
template <class Pairs>
TIndexArray MapFirst(std::int32_t n, std::int32_t m, Pairs pairs) {
    TIndexArray map(n);
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < m; ++j)
            if (pairs(i, j)) {
                // Stopping at the first hit means that of two targets with one name the lower
                // index wins. Several sources may share a target, since none is marked as taken.
                map.Set(i, j);
                break;
            }
    return map;
}

// Same name, and the same type or a standard-meaning name and a target that
// is unpacked plainly.
bool FieldsPair(const TString& name, std::int32_t type, const TDbField& target) {
    if (!NameEquals(name, target.Name())) return false;
    if (target.Type() == type) return true;
    // A pair of different types is what TKeptMap::Converter serves.
    return UnpackFieldMeaning(name) != 0 && target.UnpackOp() == TUnpackOp::FromBase;
}

}  // namespace

TIndexArray MapPatternToRecord(const TDbRecordPattern& pattern, const TDbRecord& record, std::int32_t mask) {
    return MapFirst(pattern.Count(), record.Count(), [&](std::int32_t i, std::int32_t j) {
        const TFieldDesc& d = pattern.Item(i);
        const TDbField& f = record.GetField(j);
        return NameEquals(d.name, f.Name()) && (f.Type() ^ d.type) == mask;
    });
}

TIndexArray MapRecordToRecord(const TDbRecord& a, const TDbRecord& b, std::int32_t mask) {
    return MapFirst(a.Count(), b.Count(), [&](std::int32_t i, std::int32_t j) {
        const TDbField& x = a.GetField(i);
        const TDbField& y = b.GetField(j);
        // A library reference of type 0 and its criterion of type 0x10000 differ in just the mask
        // bit and pair; two fields of type 0 give 0 and do not.
        return NameEquals(x.Name(), y.Name()) && (y.Type() ^ x.Type()) == mask;
    });
}

TIndexArray MapRecordFields(const TDbRecordPattern& pattern, const TDbRecord& record) {
    return MapFirst(pattern.Count(), record.Count(), [&](std::int32_t i, std::int32_t j) {
        const TFieldDesc& d = pattern.Item(i);
        return FieldsPair(d.name, d.type, record.GetField(j));
    });
}

TIndexArray MapPatternFields(const TDbRecord& a, const TDbRecord& b) {
    return MapFirst(a.Count(), b.Count(), [&](std::int32_t i, std::int32_t j) {
        const TDbField& x = a.GetField(i);
        // The plain unpacking is asked of b's field only, so swapping the records can give
        // different pairs.
        return FieldsPair(x.Name(), x.Type(), b.GetField(j));
    });
}

}  // namespace vqdb
