// The reference base (base type 4, "CD ref"): a base on read-only media
// opened through a small reference file name".ror" in a writable folder.
// It opens the referenced base through the open-base table and forwards
// almost every operation to it, but keeps its own name, so that whatever
// the generic operations write beside a base (its position tree) lands
// beside the reference file. Nothing is written through it (Error 907).
//
// Reference file (little-endian):
//      0   4  base type of the referenced base
//      4   4  L, length of the referenced base's name
//      8   L  the name: its path without the type's extension
//
// Its embedded bases forward to the registered embedded bases of the
// referenced base and hold a handle of each, so the referenced base and its
// embedded bases, opened directly as well, are never driven twice and
// outlive the reference.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/core/TString.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/search/BaseSearch.h"
#include "db/records/search/PositionStats.h"

namespace vqdb {

class TNativeBase;

// A driver that reads through a base of the open-base table, holding one
// handle of it, under a name of its own; writes are refused (907).
class TRefForwarder : public TBaseDriver {
public:
    // Takes over the handle `inner` (null: not opened).
    TRefForwarder(TBaseDriver* inner, const TString& name);
    ~TRefForwarder() override;

    std::unique_ptr<TBaseDriver> OpenEmbedded(const TString& name) override;
    TBaseInfo GetBaseInfo() override;
    bool IsSorted() override { return inner_->IsSorted(); }
    std::int32_t UnsortedFromSorted(std::int32_t position) override {
        return inner_->UnsortedFromSorted(position);
    }
    void Read(std::int32_t record, TDbRecord& into) override { inner_->Read(record, into); }
    TDbRecordPattern& GetRecordPattern(TDbRecordPattern& pattern) override {
        return inner_->GetRecordPattern(pattern);
    }
    bool IsDeleted(std::int32_t record) override { return inner_->IsDeleted(record); }
    TDbSubset* GetDeletedSubset() override { return inner_->GetDeletedSubset(); }
    bool OwnSearchPass(TDbSubset& subset, TDbRecord& criteria1, TDbRecord& criteria2) override {
        SearchBasePass(*inner_, subset, criteria1, criteria2);
        return true;
    }
    TPosStat* OwnPositionStats(TDbSubset* subset, const void* board, std::int32_t side) override {
        return BasePositionStats(*inner_, subset, board, side);
    }
    std::int32_t GetEmbeddedCount() override { return inner_->GetEmbeddedCount(); }
    TString GetLibraryBaseName(const TFieldDesc& field) override { return inner_->GetLibraryBaseName(field); }
    TString GetEmbeddedName(std::int32_t index) override { return inner_->GetEmbeddedName(index); }
    TShortInfo GetEmbeddedShortInfo(const TString& name) override {
        return inner_->GetEmbeddedShortInfo(name);
    }
    void EnableFastAccess(TDbRecord* record) override { inner_->EnableFastAccess(record); }
    void DisableFastAccess() override { inner_->DisableFastAccess(); }
    void* GetFastAccess() override { return inner_->GetFastAccess(); }
    TTreeBodySource* GetTreeBodySource() override { return inner_->GetTreeBodySource(); }
    std::unique_ptr<TStoredRecord> ReadStored(std::int32_t record) override {
        return inner_->ReadStored(record);
    }
    void DecodeStored(const TStoredRecord& stored, TDbRecord& into) const override {
        inner_->DecodeStored(stored, into);
    }

    const TString& Name() const { return name_; }
    TBaseDriver* Inner() const { return inner_; }

protected:
    TBaseDriver* inner_ = nullptr;
    TString name_;
};

class TRefBase : public TRefForwarder {
public:
    // Reads name".ror" (Error 506 when missing). A damaged file, a reference
    // to a reference, or a referenced base whose main file is not there
    // reports Error 921 (not fatal) and leaves the base unopened.
    explicit TRefBase(const TString& name);

    // The open entry of base type 4: null when the base did not open.
    static std::unique_ptr<TBaseDriver> OpenRefBase(const TString& name);
    // The short-information entry of base type 4.
    static TShortInfo GetRefShortInfo(const TString& name);
    static TBaseDriverFactory Factory();

    // From a native referenced base into a native destination without flag
    // bit 1: the native base's own append (stored bytes copied); otherwise
    // record by record through this base.
    std::int32_t AppendAnother(TDbSubset* subset, TBaseDriver& destination, std::int32_t showProgress,
                               std::int32_t flags, void* orderList) override;

    // The library services of a native referenced base; -1, null and
    // nothing for any other.
    std::int32_t TranslateLibraryRefs(TNativeBase& destination, TDbSubset& subset, std::int32_t zero,
                                      const std::int32_t* order, std::int32_t mode);
    const std::vector<std::uint32_t>* GetLibraryMap() const;
    void FreeLibraryMap();

private:
    TNativeBase* NativeInner() const;
};

// Installs the reference driver as the default of base type 4.
void RegisterRefBaseType();

}  // namespace vqdb
