// The abstract base driver: what every open base is, whatever its format.
// The exports reach a base only through these virtual operations, so that
// the generic work (finding by key, searching, statistics, appending, trees,
// checking) is written once and works on every format.
//
// Record numbers run from 0 to the record count - 1. A sorted base keeps its
// records in an order of its own; subsets handed to the generic operations
// count positions in that order, and position p names the record
// UnsortedFromSorted(p).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/core/TString.h"

namespace vqdb {

class TDbRecord;
class TDbRecordPattern;
class TDbSubset;
class TFieldDesc;
class TPosStat;
class TTreeBodySource;

// Requests of Write in place of a record number.
inline constexpr std::int32_t kWriteAppend = 0x10000000;
inline constexpr std::int32_t kWriteInKeyOrder = 0x10000001;

struct TBaseInfo {
    TString description;
    // Folder and file name of the base without extension.
    TString path;
    // Where the base's position tree lives.
    TString treePath;
    std::int32_t treeBaseType = 0;
    // Bit 0 is kept by SetBaseInfo of the native base.
    std::int32_t flags = 0;
};

// The stored form of one record as a driver reads it in two steps (see
// TBaseDriver::ReadStored).
struct TStoredRecord {
    virtual ~TStoredRecord() = default;
};

// What can be told of a base without opening it.
struct TShortInfo {
    TString text;
    // The record count, or -1 when unknown.
    std::int32_t count = -1;
};

class TBaseDriver {
public:
    // Both flags cleared; the derived constructor sets the base type, the
    // opened flag and the record count.
    TBaseDriver() = default;
    virtual ~TBaseDriver();
    TBaseDriver(const TBaseDriver&) = delete;
    TBaseDriver& operator=(const TBaseDriver&) = delete;

    // The virtual operations in slot order. "907" marks a default that
    // reports Error 907 (fatal) for a driver that does not override it.
    // 907.
    virtual std::unique_ptr<TBaseDriver> OpenEmbedded(const TString& name);
    virtual std::unique_ptr<TBaseDriver> CreateEmbedded(const TString& name, const TDbRecordPattern& pattern);
    virtual void Update() {}
    virtual TBaseInfo GetBaseInfo() = 0;
    // 907.
    virtual void SetBaseInfo(const TBaseInfo& info);
    virtual bool IsSorted() { return false; }
    virtual std::int32_t UnsortedFromSorted(std::int32_t position) { return position; }
    // The first position whose key (the first field) is not below the key
    // record's, over the subset's positions when given; `exact` (may be
    // null) tells whether that key equals the key record's.
    virtual std::int32_t Find(const TDbRecord& key, std::int32_t* exact, TDbSubset* subset);
    virtual void Read(std::int32_t record, TDbRecord& into) = 0;
    // 907. Gives the position (or record number) the record took.
    virtual std::int32_t Write(std::int32_t record, TDbRecord& from);
    virtual TDbRecordPattern& GetRecordPattern(TDbRecordPattern& pattern) = 0;
    virtual bool IsDeleted(std::int32_t) { return false; }
    // Owned by the driver; null without deletion.
    virtual TDbSubset* GetDeletedSubset() { return nullptr; }
    // The driver's own way to keep the games with an annotation or a
    // variation; false leaves it to SearchCommented (db/records/search/BaseSearch.h).
    virtual bool OwnCommented(TDbSubset&) { return false; }
    // Error 907 reported as not fatal; nothing changes.
    virtual void ToggleDelete(std::int32_t record, std::int32_t flag);
    // The driver's own criteria pass; false leaves it to GenericSearchPass
    // (db/records/search/BaseSearch.h).
    virtual bool OwnSearchPass(TDbSubset&, TDbRecord&, TDbRecord&) { return false; }
    // The driver's own position statistics over a subset's games; null
    // leaves them to GenericPositionStats (db/records/search/PositionStats.h).
    virtual TPosStat* OwnPositionStats(TDbSubset*, const void*, std::int32_t) { return nullptr; }
    // 907.
    virtual void MarkChanged(std::int32_t argument);
    // Appends the subset's records to the destination (db/records/record/BaseAppend).
    virtual std::int32_t AppendAnother(TDbSubset* subset, TBaseDriver& destination, std::int32_t showProgress,
                                       std::int32_t copyLibraries, void* orderList);
    // 907.
    virtual void SpareAction1(std::int32_t a, std::int32_t b, std::int32_t c);
    // 907.
    virtual void SpareAction2();
    virtual std::int32_t GetEmbeddedCount() { return 0; }
    virtual TString GetLibraryBaseName(const TFieldDesc&) { return TString(); }
    // Error 908 (fatal) unless the index is below GetEmbeddedCount; else
    // the empty text.
    virtual TString GetEmbeddedName(std::int32_t index);
    virtual TShortInfo GetEmbeddedShortInfo(const TString&) { return TShortInfo(); }
    // 907.
    virtual void SpareAction3(std::int32_t argument);
    virtual void EnableFastAccess(TDbRecord*) {}
    virtual void DisableFastAccess() {}
    virtual void* GetFastAccess() { return nullptr; }
    // The stored bodies the tree builder reads after EnableFastAccess; null
    // when the driver has none (the builder then reads whole records).
    virtual TTreeBodySource* GetTreeBodySource() { return nullptr; }

    // Reading in two steps, for formats whose records take long to decode:
    // the stored form of a record, taken on the thread that owns the base
    // (null: the driver reads whole records only), and the record decoded
    // from it, which may run on other threads at the same time as long as
    // nothing changes the base meanwhile. The two give what Read gives.
    virtual std::unique_ptr<TStoredRecord> ReadStored(std::int32_t) { return nullptr; }
    virtual void DecodeStored(const TStoredRecord&, TDbRecord&) const {}
    // The line of a text base where the record begins, from 1; 0 for a base
    // without lines.
    virtual std::int64_t RecordTextLine(std::int32_t) { return 0; }

    // The destination's own steps in an append of another base's records
    // (AppendAnother). PrepareAppended works on a member before its write
    // and may run on read-ahead workers; PreparesAppended says whether there
    // is such work. RefusesAppended is true for a member the destination
    // cannot keep (it is left out and counted); else the fields it kept work
    // in for the write are named in `kept`, and AppendedWritten drops that
    // work once the member is written. By default a driver takes every
    // member as it is.
    virtual bool PreparesAppended() const { return false; }
    virtual void PrepareAppended(TDbRecord&) const {}
    virtual bool RefusesAppended(TDbRecord&, std::vector<std::int32_t>& kept) {
        kept.clear();
        return false;
    }
    virtual void AppendedWritten(TDbRecord&, const std::vector<std::int32_t>&) {}

    // The embedded base of that name, opened (or created) by the comma name
    // of this base's entry in the open-base table; Error 914 when this
    // object is not registered there.
    TBaseDriver* OpenEmbeddedBase(const TString& name);
    TBaseDriver* CreateEmbeddedBase(const TString& name, const TDbRecordPattern& pattern);

    std::int32_t BaseType() const { return baseType_; }
    bool Opened() const { return opened_ != 0; }
    std::int32_t OEMCoding() const { return oemCoding_; }
    void SetOEMCoding(std::int32_t flag) { oemCoding_ = flag != 0; }
    std::int32_t CopyEventToSite() const { return copyEventToSite_; }
    void SetCopyEventToSite(std::int32_t flag) { copyEventToSite_ = flag != 0; }
    std::int32_t RecordCount() const { return recordCount_; }

protected:
    // The info of a base known by its file name alone: its tree under the
    // same name, no description.
    static TBaseInfo FileBaseInfo(const TString& path, std::int32_t treeBaseType, std::int32_t flags);
    // Adds the fields of own after those pattern holds; gives pattern.
    static TDbRecordPattern& AddFields(const TDbRecordPattern& own, TDbRecordPattern& pattern);
    // Reports (Error 2104, not fatal) the records of an append that a keyed
    // destination did not take because it holds their keys; nothing for 0.
    static void ReportExistingKeys(std::int32_t refused, std::int32_t offered);

    std::int32_t baseType_ = 0;
    std::int32_t opened_ = 0;
    std::int32_t oemCoding_ = 0;
    std::int32_t copyEventToSite_ = 0;
    std::int32_t recordCount_ = 0;
};

}  // namespace vqdb
