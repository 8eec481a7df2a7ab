// A record: the field objects of one stored record, made from a record
// pattern, keyed, compared and bound to search criteria. A criteria record
// is a record of criterion fields; a data record read by the search passes
// or fails two criteria records together (CritsMatch).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/core/TByteBuffer.h"
#include "db/records/fields/TDbField.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/fields/TIndexArray.h"

namespace vqdb {

// A new stamp, never given before: a driver draws one for each pattern it
// builds, and again whenever it changes that pattern, so that a record's kept
// field map (TDbRecord::KeptMap) is never taken for another pattern.
std::uint64_t NewPatternStamp();

// Whether records keep their field maps and conversion fields between calls
// (on by default). Off, every call maps by name and makes its conversion
// fields anew: the plain twin that the tests compare.
void SetKeptFieldMaps(bool on);
bool KeptFieldMaps();

class TDbRecord {
public:
    // MapRecordFields(pattern, *this) with, for each descriptor whose field
    // is of another type, a field made from the descriptor to convert
    // through (Converter). Kept by the record for the pattern's stamp until
    // the record loses a field or a field's unpack operation changes.
    class TKeptMap {
    public:
        const TIndexArray& Map() const { return map_; }
        // The conversion field of descriptor i (mapped to a field of
        // another type), made on first use.
        TDbField& Converter(std::int32_t i, const TFieldDesc& desc);

    private:
        friend class TDbRecord;
        TIndexArray map_{0};
        std::uint64_t stamp_ = 0;
        std::vector<TUnpackOp> ops_;
        std::vector<std::unique_ptr<TDbField>> converters_;
    };

    // One field per descriptor (CreateField); the key field is the last
    // one flagged 2. Errors of the factory end the construction.
    explicit TDbRecord(const TDbRecordPattern& pattern);
    ~TDbRecord();
    TDbRecord(const TDbRecord&) = delete;
    TDbRecord& operator=(const TDbRecord&) = delete;

    std::int32_t Count() const { return static_cast<std::int32_t>(fields_.size()); }
    // Field i, owned by the record; Error 12 outside the record.
    TDbField& GetField(std::int32_t i) const;
    std::int32_t KeyField() const { return keyField_; }
    // The first field of that name (bytes and length equal), or null.
    TDbField* FieldByName(const TString& name) const;
    // Destroys field i; the fields behind it move down one place. Error 12
    // outside the record.
    void RemoveField(std::int32_t i);

    // Deep copies of every field's descriptor appended to the pattern.
    void GetPattern(TDbRecordPattern& pattern) const;
    // The key field's emptiness, or, without one, every field's.
    bool IsEmpty() const;
    void SetEmpty();
    // The fields' keys one after the other.
    TByteBuffer MakeKey() const;
    // Writes the fields' keys one behind the other and gives the total
    // length, or the first negative result of a field (the bytes of the
    // fields before it are written).
    std::int32_t PackKey(std::uint8_t* buffer, std::int32_t capacity) const;
    // Field by field; a field whose or whose partner's descriptor is
    // descending counts in reverse. Error 816 for records of different
    // field types or counts.
    int Compare(const TDbRecord& other) const;

    // Binds each field to the criterion of its name in each criteria record
    // (either may be null: no criteria).
    void BindCriteria(const TDbRecord* criteria1, const TDbRecord* criteria2);
    void ResetCritResults();
    // Passes when criteria 1 holds on every field it names, or criteria 2
    // on every field it names together with criteria 1 on the fields that
    // only criteria 1 names. A record of no fields fails.
    bool CritsMatch();

    // The kept map for the pattern of that stamp, rebuilt when it is for
    // another stamp or the record's fields changed since (with kept maps off,
    // rebuilt at every call). The record is used by one thread at a time.
    TKeptMap& KeptMap(const TDbRecordPattern& pattern, std::uint64_t stamp);

private:
    std::vector<std::unique_ptr<TDbField>> fields_;
    std::int32_t keyField_ = -1;
    // A few maps, for the few patterns a record goes between (the source's
    // and the target's of an append); the oldest gives way.
    std::vector<std::unique_ptr<TKeptMap>> kept_;
    std::size_t nextKept_ = 0;
};

// Copy-constructs `desc` from the field's descriptor.
void CopyFieldDesc(const TDbField& field, TFieldDesc& desc);

// Equal lengths and equal bytes.
bool NameEquals(const TString& a, const TString& b);

// For each descriptor (or field of a), the index of the first field of the
// record (or b) of equal name whose type XOR the descriptor's type is
// `mask`; -1 where none. Mask 0 pairs equal types, 0x10000 a field with its
// criterion.
TIndexArray MapPatternToRecord(const TDbRecordPattern& pattern, const TDbRecord& record, std::int32_t mask);
TIndexArray MapRecordToRecord(const TDbRecord& a, const TDbRecord& b, std::int32_t mask);

// For each descriptor, the index of the first field of equal name that has
// the same type or, for a standard-meaning name, any type provided the field
// is unpacked plainly (not by the search's unpack-and-test).
TIndexArray MapRecordFields(const TDbRecordPattern& pattern, const TDbRecord& record);
// The same rule for two records, the meaning from a's field name and the
// unpack operation from b's field.
TIndexArray MapPatternFields(const TDbRecord& a, const TDbRecord& b);

}  // namespace vqdb
