// The driver of the native base format (base type 0, "VQ Win"): a header
// file, a slot map, a deleted-records set, a key index for keyed bases, an
// address and a data file per storage group, and the embedded volume that
// holds the base's libraries (NativeFormat.h has the byte forms).
//
// Record n lives at the slot of the n-th set bit of the slot map. A fixed
// group stores the record at slot s at W x s of its data file; a variable
// group's address entry s gives the offset of the record body (length
// header, then the bodies of the group's fields), or -k: the offset is in
// overflow entry k, or 0x80000000: no data in this group. An entry -k past
// the address file, or an overflow entry without an offset, names nothing:
// the record is damaged (946), as the check finds it.
//
// Every offset and length taken from a file is checked against the file's
// size before it is used: a damaged base reports Error 945 "Base
// corrupted!" (with the name, or with message 946 for a record whose address
// is out of place) and nothing is read outside a file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/core/NativeFormat.h"
#include "db/core/TArray.h"
#include "db/core/TKeyOrder.h"
#include "db/core/TString.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TLibRefSource.h"

namespace vqdb {

class TDbField;
class TDbRecord;
class TDecidedStarts;
class TDbSubset;
class TNativeRecordIO;
class TUndoJournal;
class TVolumeContainer;
struct TBaseDriverFactory;

// A stored field: the descriptor and where the format keeps it.
struct TNativeFieldDesc {
    TFieldDesc desc;
    std::int32_t kind = 0;
    std::int32_t width = 0;
    std::int32_t group = 0;
    std::int32_t slot = 0;
};

struct TNativeGroup {
    std::int32_t fieldCount = 0;
    std::int32_t firstField = 0;
    bool allFixed = true;
    std::int32_t width = 0;
    // None for an all-fixed group.
    std::unique_ptr<TArray> address;
    std::unique_ptr<TArray> data;
};

class TNativeBase : public TBaseDriver, public TLibRefSource {
public:
    // The driver object of a base in the parent volume, or on disk without
    // one; Open or Create makes it usable.
    TNativeBase(TVolumeContainer* parent, const TString& name);
    ~TNativeBase() override;

    static std::unique_ptr<TBaseDriver> OpenOnDisk(const TString& name);
    static std::unique_ptr<TBaseDriver> CreateOnDisk(const TString& name, const TDbRecordPattern& pattern);
    // The short information of a base on disk: description and count, or
    // message 922 and " Chess Ravelbox 1.3" with -1 for another version.
    static TShortInfo ShortInfoOnDisk(const TString& name);
    // The factory of base type 0 for the open-base table.
    static TBaseDriverFactory Factory();
    // Tests: text keys decoded into fields for every comparison (the plain
    // twin of comparing their stored bytes), for bases whose keys are
    // loaded from now on.
    static void DecodeTextKeysForTests(bool decode);

    // Opens an existing base; the opened flag stays 0 after Error 904 (a
    // foreign version, not fatal).
    void Open();
    void Create(const TDbRecordPattern& pattern);
    // An embedded base only (Error 907 otherwise): closes every file of the
    // base without writing its header, so that its volume files can be
    // replaced; Open makes the same driver usable again on the new files.
    void CloseFiles();

    std::unique_ptr<TBaseDriver> OpenEmbedded(const TString& name) override;
    std::unique_ptr<TBaseDriver> CreateEmbedded(const TString& name,
                                                const TDbRecordPattern& pattern) override;
    void Update() override;
    TBaseInfo GetBaseInfo() override;
    void SetBaseInfo(const TBaseInfo& info) override;
    bool IsSorted() override { return keyIndex_ != nullptr; }
    std::int32_t UnsortedFromSorted(std::int32_t position) override;
    void Read(std::int32_t record, TDbRecord& into) override;
    std::int32_t Write(std::int32_t record, TDbRecord& from) override;
    TDbRecordPattern& GetRecordPattern(TDbRecordPattern& pattern) override;
    bool IsDeleted(std::int32_t record) override;
    TDbSubset* GetDeletedSubset() override { return deleted_.get(); }
    void ToggleDelete(std::int32_t record, std::int32_t count) override;
    // The criteria pass over the stored bytes of the tested fields only
    // (NativeSearch.cpp), on a few threads where the criteria allow it.
    bool OwnSearchPass(TDbSubset& subset, TDbRecord& criteria1, TDbRecord& criteria2) override;
    // The threads of every criteria pass from now on, the calling one
    // among them (1: the serial pass); 0 leaves the choice to the pass
    // (the cores the process may use, at most 4, fewer for a small subset).
    static void SetSearchThreads(std::int32_t threads);
    // Whether a pass whose one tested field is a game under one position
    // criterion judges the stored games straight from the reader's windows
    // (on by default); off, every pass reads through the record's fields
    // (the plain twin, for the tests that compare the two).
    static void SetDirectBodySearch(bool on);
    // Whether the last criteria pass over this base judged the stored games
    // directly.
    bool LastSearchDirect() const { return lastSearchDirect_; }
    // The threads the last criteria pass over this base ran on.
    std::int32_t LastSearchThreads() const { return lastSearchThreads_; }
    // Whether the last pass started from the decided beginnings kept from
    // the pass before it.
    bool LastSearchKeptDecided() const { return lastSearchKept_; }
    void MarkChanged(std::int32_t) override { headerChanged_ = true; }
    void SpareAction2() override {}
    std::int32_t GetEmbeddedCount() override;
    TString GetLibraryBaseName(const TFieldDesc& field) override;
    TString GetEmbeddedName(std::int32_t index) override;
    TShortInfo GetEmbeddedShortInfo(const TString& name) override;
    // Switches the fast reader on for the record's fields (off again when it
    // refuses them); while it is on, Read of that record goes through it.
    void EnableFastAccess(TDbRecord* record) override;
    void DisableFastAccess() override;
    void* GetFastAccess() override;
    TTreeBodySource* GetTreeBodySource() override;
    TNativeRecordIO& FastAccess() { return *fast_; }

    // Appends the subset's records to the destination: stored bytes copied
    // (TranslateLibraryRefs) into a native destination, else record by
    // record; flags bit 0 copies whole libraries first, bit 1 takes the
    // generic append of the abstract driver.
    std::int32_t AppendAnother(TDbSubset* subset, TBaseDriver& destination, std::int32_t showProgress,
                               std::int32_t flags, void* orderList) override;
    // As the destination of another base's append: the member's games are
    // packed into native bodies ahead of the write, and a member whose game
    // a native base cannot keep is refused.
    bool PreparesAppended() const override { return true; }
    void PrepareAppended(TDbRecord& member) const override;
    bool RefusesAppended(TDbRecord& member, std::vector<std::int32_t>& kept) override;
    void AppendedWritten(TDbRecord& member, const std::vector<std::int32_t>& kept) override;
    // The stored-byte append into the native destination D of the subset's
    // records (record numbers): the number appended, 0 for nothing to append,
    // -1 when refused. Mode bit 0 whole libraries, bit 1 progress shown, bit
    // 2 the progress text "Appending base"; `zero` must be 0.
    std::int32_t TranslateLibraryRefs(TNativeBase& destination, TDbSubset& subset, std::int32_t zero,
                                      const std::int32_t* order, std::int32_t mode);
    // The translation buffer of the last TranslateLibraryRefs into a keyed
    // base with records: per record of this base, bit 31 and an existing
    // destination record, or its index among the records appended
    // (0xFFFFFFFF: neither); null when there is none.
    const std::vector<std::uint32_t>* GetLibraryMap() const {
        return libraryMap_.empty() ? nullptr : &libraryMap_;
    }
    void FreeLibraryMap() { std::vector<std::uint32_t>().swap(libraryMap_); }
    // For a base on disk, the variable groups' files reopened unbuffered for
    // reads in any order, or buffered again for sequential work (the normal
    // state); the fast reader is switched off, its windows pointing at the
    // old files. Nothing for a base inside a volume.
    void OpenFieldFilesRandom();
    void OpenFieldFilesSequential();

    TVolumeContainer* GetEmbeddedVolume() { return embedded_.get(); }
    const TString& Name() const { return name_; }
    // The name the base's library bases hang under: the open-base table's
    // name when registered, else the full name of GetBaseInfo.
    TString FullName() const;
    // Rewrites the header when it changed.
    void FlushHeader();
    // Decodes the length header of a variable group at `offset` of its data
    // file into `lengths` (one per field of the group) and gives the offset
    // of the first body.
    std::int64_t ReadPackedAddresses(std::int32_t group, std::int64_t offset,
                                     std::vector<std::uint32_t>& lengths, std::int32_t record);
    std::int32_t GroupCount() const { return static_cast<std::int32_t>(groups_.size()); }
    const std::vector<TNativeFieldDesc>& Fields() const { return fields_; }
    // Reads the stored game bodies and result bytes directly
    // (NativePositionStats.cpp).
    TPosStat* OwnPositionStats(TDbSubset* subset, const void* board, std::int32_t side) override;

private:
    friend class TNativeRecordIO;
    friend class TLibRefTranslator;

    std::int32_t AppendRecordByRecord(TDbSubset& subset, TBaseDriver& destination, bool progress,
                                      std::int32_t flags, const std::int32_t* order);
    void ReopenFieldFiles(bool buffered);

    // Where a group of a record lives, -1 when it has no data there.
    struct TGroupPlace {
        std::int64_t offset = -1;
        // The address entry holding the offset (variable groups), -1 for
        // none.
        std::int32_t entry = -1;
    };

    // A record write packed before anything is written: per group, whether
    // the record touches it, its length header and bodies, and where the
    // record's old data lies.
    struct TPlan {
        bool touched = false;
        std::vector<std::uint8_t> bytes;
        TGroupPlace place;
    };
    // Where the key field's packed bytes are among the plans' bytes (group
    // -1: no key field).
    struct TKeyBytes {
        std::int32_t group = -1;
        std::size_t at = 0;
        std::uint32_t length = 0;
    };
    // The plans of the record's write as record `number` at `slot`: every
    // refusal (a value that does not pack, a body too long, an offset past
    // 31 bits) is reported here.
    const std::vector<TPlan>& PackGroups(TDbRecord& from, std::int32_t number, std::int32_t slot, bool isNew,
                                         TKeyBytes& key);
    // Writes each touched group's bytes and address entries (the slot map,
    // the count and the key index are the caller's).
    void CommitPlans(const std::vector<TPlan>& plans, std::int32_t slot, bool isNew);
    // The touched groups' buffered bytes written to their files.
    void WriteThrough(const std::vector<TPlan>& plans);
    // Flushes every file, then the header, then drops the journal: the
    // commit of Update and of the close.
    void CommitFiles();
    // Error 513 after a write that failed part-way.
    void CheckWritable() const;
    // On disk: an undo journal left by a writer that was stopped puts the
    // files back to its last commit; a fresh journal follows the open.
    void RollBackOnDisk();

    std::unique_ptr<TArrayFile> OpenFile(const std::string& extension, bool create, bool mustExist = true);
    std::string FileName(const std::string& extension) const;
    [[noreturn]] void Corrupted() const;
    [[noreturn]] void BadAddress(std::int32_t record) const;

    void LoadHeader(const std::vector<std::uint8_t>& bytes);
    TNativeHeader HeaderOf(bool sorted) const;
    void SortFields();
    void SetUpKey();
    void BuildGroups();
    void OpenGroupFiles(bool create);
    void OpenSets(bool create);
    void OpenKeyIndex(bool create);
    // A set over what the file holds, read into memory: `bits` bits from
    // its first byte.
    std::unique_ptr<TDbSubset> SetInMemory(const char* extension, std::int64_t bits);
    // Before the first change of an open: what the files hold past the
    // header's count goes (records only the repair can judge are kept by
    // an open that only reads).
    void TidyForWrite();
    void CheckConsistency();
    // Makes the key index the order of the counted records (Open).
    void RecoverKeyIndex();
    const TDbRecordPattern& BuildPattern();
    // The subtype text a field's value is packed and unpacked with.
    TString FieldText(const TNativeFieldDesc& field) const;
    // FieldText of library field fi for the base's full name, kept from
    // write to write while the name and the field's library stay (with kept
    // field maps off, built each time).
    const TString& LibraryText(std::int32_t fi, const TString& fullName);

    std::int32_t SlotOf(std::int32_t record);
    TGroupPlace PlaceOf(std::int32_t group, std::int32_t slot, std::int32_t record);
    // The bodies of a group of a stored record (empty lengths: no data).
    void ReadGroup(std::int32_t group, std::int32_t slot, std::int32_t record,
                   std::vector<std::uint32_t>& lengths, std::vector<std::uint8_t>& bodies,
                   TGroupPlace& place);
    void ReadData(TNativeGroup& group, std::int64_t offset, void* buffer, std::int64_t count);
    void WriteData(TNativeGroup& group, std::int64_t offset, const void* buffer, std::int64_t count);
    std::int32_t AddressCount(const TNativeGroup& group) const;
    std::int32_t Address(TNativeGroup& group, std::int32_t entry);
    void SetAddress(TNativeGroup& group, std::int32_t entry, std::int32_t value);

    // Loads a stored field into the record's field: the bytes of a group
    // with data, else its empty value (a tested field judges it). `text` is
    // the field's FieldText when the caller has it.
    void UnpackStored(TDbField& field, std::int32_t fieldIndex, const std::uint8_t* bytes,
                      std::uint32_t length, bool hasData, const TString* text = nullptr);

    // The key index and the stored keys (TNativeBaseKeys.cpp). While this
    // driver follows every change of them, the index is held in memory and
    // the stored bytes of each record's key are kept once read or written.
    // Keyed writes change the index in memory only (the file grows by the
    // new entry); FlushKeyOrder writes the changed positions back, at
    // Update, close and before anything else touches the file. ForgetKeys
    // writes the index back and drops the copies after any change it cannot
    // follow; ForgetKeyCopies drops the key bytes only.
    std::int32_t KeyFieldOf(const TDbRecord& record) const;
    std::int32_t FindKeyPosition(TDbRecord& record, bool& found);
    std::int32_t KeyEntry(std::int32_t position);
    std::int32_t KeyIndexOf(std::int32_t record);
    // Compares the field with the stored key at the key position: -1, 0, 1;
    // with `keep` the key stays decoded for later comparisons (for the
    // positions that every search passes).
    int CompareWithKeyAt(const TDbField& field, std::int32_t position, bool keep = false);
    void LoadKeyOrder();
    // Moves the key index entry at `from` to `to`, the entries between
    // shifting by one.
    void MoveKeyEntry(std::int32_t from, std::int32_t to);
    void FlushKeyOrder();
    // The record's stored key bytes are now these (no data: null).
    void SetStoredKey(std::int32_t record, const std::uint8_t* bytes, std::uint32_t length);
    void ForgetKeys();
    void ForgetKeyCopies();

    TVolumeContainer* parent_;
    TString name_;
    // A base on disk: the journal of its changes since the last commit.
    std::shared_ptr<TUndoJournal> journal_;
    // Whether the committed header is in the journal.
    bool headerJournaled_ = false;
    // A write failed part-way: nothing more is written or committed.
    bool poisoned_ = false;
    // The slot map, deleted set or key index in use is a memory copy
    // without what its file holds past the header's count; the files are
    // tidied at the first change (TidyForWrite).
    bool slotsInMemory_ = false;
    bool deletedInMemory_ = false;
    bool keyIndexInMemory_ = false;
    bool headerChanged_ = false;
    std::uint32_t writtenCount_ = 0;
    std::uint32_t baseFlags_ = 0;
    TString description_;
    std::vector<TNativeFieldDesc> fields_;
    std::unique_ptr<TDbRecordPattern> pattern_;
    // Drawn anew for each pattern_ built (the records' kept maps).
    std::uint64_t patternStamp_ = 0;
    std::vector<TString> libraryTexts_;
    TString plainText_;
    // PackGroups' plans and buffers, kept for their storage.
    std::vector<TPlan> plans_;
    std::vector<std::uint8_t> packHead_;
    std::vector<std::uint8_t> packBodies_;
    std::vector<TNativeGroup> groups_;
    std::unique_ptr<TDbRecordPattern> keyPattern_;
    std::unique_ptr<TDbRecord> keyRecord_;
    std::unique_ptr<TArray> keyIndex_;
    // The position of the key field among fields_, -1 without one.
    std::int32_t keyField_ = -1;
    // The key index in memory, when loaded.
    TKeyOrder keyOrder_;
    bool keyOrderLoaded_ = false;
    // Per record: where its stored key bytes are in keyBytes_ (length
    // kKeyUnknown: not read yet, kKeyNoData: its group has no data).
    struct TKeySpan {
        std::uint32_t offset = 0;
        std::int32_t length = -1;
    };
    std::vector<TKeySpan> keySpans_;
    std::vector<std::uint8_t> keyBytes_;
    // Bytes of keyBytes_ that records still point at.
    std::size_t keyBytesLive_ = 0;
    // Whether a key record takes its value from the key field's bytes alone
    // (else every comparison reads the record).
    bool keyBytesUsable_ = false;
    // Whether the key is a plain text compared with its stored bytes as
    // they stand (else each is decoded into a field first).
    bool keyBytesText_ = false;
    // The key field's FieldText.
    TString keyText_;
    // Per record, its key decoded, for a bounded number of records.
    std::vector<std::unique_ptr<TDbField>> keyFields_;
    std::int32_t keyFieldsHeld_ = 0;
    std::unique_ptr<TDbSubset> slots_;
    std::unique_ptr<TDbSubset> deleted_;
    std::unique_ptr<TVolumeContainer> embedded_;
    std::unique_ptr<TNativeRecordIO> fast_;
    // Whether a search pass went over the open base: a first plain pass
    // copies the files, every other one reads through their mappings.
    bool searchedOnce_ = false;
    std::int32_t lastSearchThreads_ = 0;
    bool lastSearchDirect_ = false;
    // The decided beginnings that the last direct pass learnt, a table per
    // lane, for the next pass under the same criterion object at the same
    // stamp while the stored games stay as they were (same record count and
    // data size, no write since): its tables start where the last ones
    // ended. Dropped by any other pass.
    std::vector<std::unique_ptr<TDecidedStarts>> keptDecided_;
    const void* keptCriterion_ = nullptr;
    std::uint64_t keptStamp_ = 0;
    std::uint64_t keptChanges_ = 0;
    std::int32_t keptRecords_ = -1;
    std::int64_t keptBytes_ = -1;
    // Writes of stored bytes and addresses (WriteData, SetAddress).
    std::uint64_t storeChanges_ = 0;
    bool lastSearchKept_ = false;
    std::vector<std::uint32_t> libraryMap_;
};

// Installs the native driver as the default of base type 0.
void RegisterNativeBaseType();

}  // namespace vqdb
