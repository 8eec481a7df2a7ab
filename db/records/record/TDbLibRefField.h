// Field type 0, a library reference: the number of a record in a library
// base (a small base embedded in the game base that keeps player names,
// events, places once) and, unless the field is reference-only (flag 1), a
// copy of that library record, so that the name can be read, sorted and
// searched from the game record. The library base is named by type and
// name, opened through the open-base table on first use and held until the
// field changes it or dies.
//
// Stored forms: native 3 bytes little-endian, 0xFFFFFF no reference; DOS
// the number + 1, 0 no reference; .cbh the number as stored, 0xFFFFFF or
// negative no reference.
#pragma once

#include <cstdint>
#include <memory>

#include "db/records/fields/TDbField.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {

class TBaseDriver;
class TDbSubset;

class TDbLibRefField : public TDbField {
public:
    static constexpr std::int32_t kUnsetType = 0x7FFFFFFF;
    static constexpr std::uint32_t kNoReference = 0xFFFFFF;

    // The library record is made from the descriptor's subpattern (the
    // factory refuses a descriptor without one).
    explicit TDbLibRefField(const TFieldDesc& desc);
    // Gives the open library base back.
    ~TDbLibRefField() override;

    // The number; unless reference-only the library record is read, or the
    // field emptied for a number outside the library.
    void SetInt(std::int32_t value) override;
    void SetText(const TString& text) override;
    // From a library reference (base and number), or from a string field
    // into the library field its meaning uses (Name for White, Black and
    // Annotator, City for Site, Event, Remark, Source).
    TDbField& Assign(const TDbField& other) override;
    bool IsEmpty() const override;
    TDbField& SetEmpty() override;
    TByteBuffer MakeKey() const override;
    std::int32_t PackKey(std::uint8_t* buffer, std::int32_t capacity) const override;
    int Compare(const TDbField& other) const override;
    TString AsText() const override;
    std::int32_t GetInt() const override { return value_; }
    const void* ValuePtr() const override { return record_.get(); }
    std::int32_t ValueSize() const override { return 0; }
    // Native only: the library record is stored in the library named by
    // `library` (once for a keyed library) and its number packed.
    TByteBuffer PackForBase(TBaseType baseType, const TString& library) override;
    void UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                        const TString& library) override;
    bool Test(const TDbField& criterion) override;
    void BindCriterion(TDbField* criterion) override;
    void BindCriterion1(TDbField* criterion) override;
    void BindCriterion2(TDbField* criterion) override;
    // The verdicts from the stored number alone; the library record is not
    // read.
    void UnpackAndTest(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                       const TString& library) override;
    void UnpackAndTestNative(const std::uint8_t* bytes, std::int32_t length) override;

    // Stores the library's type and name; a change gives the open library
    // base back.
    void SetLibraryBase(std::int32_t type, const TString& name);
    // The library base, opened on first use (through the open-base table).
    TBaseDriver* GetLibraryBase();
    // The library base when it is open, else null.
    TBaseDriver* OpenLibraryBase() const { return library_; }
    TDbRecord& LibraryRecord() const { return *record_; }
    // Ranks by library record number (not owned, `count` entries); sorting
    // by the field then follows them. No reference, or a number outside the
    // table, takes rank 0.
    void SetRankTable(const std::uint32_t* ranks, std::int32_t count) {
        ranks_ = ranks;
        rankCount_ = ranks ? count : 0;
    }
    bool ReferenceOnly() const { return (Flags() & kFlagRefOnly) != 0; }

private:
    void CloseLibrary();
    // The library record's string field that Assign from a string fills,
    // found by meaning name, or null; kept while it stays where it was
    // found (with kept field maps off, found each time).
    TDbField* StringTarget();
    // Whether the subset holds the library record v; a number beyond the
    // subset is no match.
    static bool Holds(TDbSubset* subset, std::int32_t v);
    static bool HoldsAll(TDbSubset* subset);
    static TDbSubset* SubsetOf(TDbField* criterion);

    TDbSubset* subset1_ = nullptr;
    TDbSubset* subset2_ = nullptr;
    const std::uint32_t* ranks_ = nullptr;
    std::int32_t rankCount_ = 0;
    std::int32_t libraryType_ = kUnsetType;
    TString libraryName_;
    TBaseDriver* library_ = nullptr;
    std::int32_t value_ = -1;
    std::unique_ptr<TDbRecord> record_;
    TDbField* stringTarget_ = nullptr;
    std::int32_t stringAt_ = 0;
};

// Criterion type 0x10000: a subset of library records; a game passes when
// its reference lies in the subset.
class TDbLibRefFieldCrit : public TDbFieldCrit {
public:
    // An empty subset of no records in memory.
    explicit TDbLibRefFieldCrit(const TFieldDesc& desc);
    ~TDbLibRefFieldCrit() override;

    // Clears every bit.
    TDbField& SetEmpty() override;
    // The library base of a criterion is a base, not a library provider:
    // nothing is packed or unpacked for the native base; other bases are
    // Error 805.
    TByteBuffer PackForBase(TBaseType baseType, const TString& subtype) override;
    void UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                        const TString& subtype) override;
    // The subset's bit at the field's number; a field without a reference
    // passes when the subset holds every record.
    bool Test(const TDbField& field) override;

    TDbSubset& GetSubsetBody() { return *subset_; }
    TBaseDriver* GetBase() const { return base_; }
    void SetBase(TBaseDriver* base) { base_ = base; }
    // The subset (positions in the library's sorted order) as stored record
    // numbers of the base.
    void SetSubsetBody(TDbSubset& sorted, TBaseDriver& base);

private:
    std::unique_ptr<TDbSubset> subset_;
    TBaseDriver* base_ = nullptr;
};

}  // namespace vqdb
