// The native base driver: opening and creating the file set, the header,
// the base's information and pattern, deleting records, and the embedded
// bases of the embedded volume. Reading records is in TNativeBaseRead.cpp,
// writing them in TNativeBaseWrite.cpp, the key index in TNativeBaseKeys.cpp.
#include "db/bases/TNativeBase.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "db/bases/LibraryMaintenance.h"
#include "db/bases/TNativeRecordIO.h"
#include "db/core/FileOpener.h"
#include "db/core/FileUtils.h"
#include "db/core/Memory.h"
#include "db/core/MessageTable.h"
#include "db/core/TBufArray.h"
#include "db/core/TCachedFile.h"
#include "db/core/TDiskFile.h"
#include "db/core/TMemoryFile.h"
#include "db/core/TUndoJournal.h"
#include "db/core/TVolumeContainer.h"
#include "db/core/TVolumeEntryFile.h"
#include "db/records/chess/TPosMatch.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/record/TOpenBaseTable.h"

namespace vqdb {
namespace {

constexpr std::uint32_t kAddressBuffer = 5000;
constexpr std::uint32_t kDataBuffer = 40000;
constexpr std::int32_t kSetBuffer = 4000;
constexpr std::int32_t kKeyCacheOnCreate = 200000;
constexpr std::int32_t kVolumeCacheOnCreate = 2000000;
constexpr std::int32_t kVolumeCacheSlack = 100000;
// Bytes moved per transfer of a body.
constexpr std::int64_t kPiece = 1 << 20;
// The undo journal of a base on disk, beside its files.
constexpr char kJournalSuffix[] = ".jnl";

// Makes the extension of a group's file, with at least two digits: letter 'd' and group 3 give
// ".d03". Existing bases are found by these names, so the form must not change.
std::string GroupExtension(char letter, std::int32_t group) {
    char text[16];
    std::snprintf(text, sizeof text, ".%c%.2i", letter, static_cast<int>(group));
    return text;
}

// The result is at least 1, so that a cache size limited by it does not become zero or negative
// when the host reports no free memory.
std::int32_t Available() {
    return std::max<std::int32_t>(GetAvailableMemory(), 1);
}

// Bytes without the version banner are no error here: the caller gets a message as the text and a
// count of -1. Once the banner is there, a header that does not parse is fatal, and the name
// serves just for that message.
TShortInfo ShortInfoFromBytes(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    TShortInfo info;
    if (!HasNativeVersionBanner(bytes.data(), bytes.size())) {
        info.text =
            LookupMessage(Number(Err::FormatVersionRequired)).Concat(TString::Copy(" Chess Ravelbox 1.3"));
        info.count = -1;
        return info;
    }
    TNativeHeader header;
    std::string found;
    if (ParseNativeHeader(bytes.data(), bytes.size(), header, found) != THeaderParse::Ok)
        FatalError(Err::BaseCorrupted, name.c_str());
    info.text = TString::Copy(header.description);
    info.count = static_cast<std::int32_t>(header.count);
    return info;
}

// The array must have a record size of 1, because its count is taken as the number of bytes. An
// empty file gives an empty vector without a read.
std::vector<std::uint8_t> ReadWhole(TArray& file) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Count()));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size() - done, kPiece));
        file.Read(static_cast<std::int32_t>(done), bytes.data() + done, n);
        done += n;
    }
    return bytes;
}

template <class F>
void CloseQuietly(F&& step) {
    RunInDestructor(std::forward<F>(step));
}

}  // namespace

// A null parent means a base with files of its own on disk. Otherwise the files are entries of the
// parent's volume, which is not owned here and must outlive this base. Nothing is opened until
// Open or Create is called.
TNativeBase::TNativeBase(TVolumeContainer* parent, const TString& name)
    : parent_(parent), name_(name), fast_(std::make_unique<TNativeRecordIO>()) {
    baseType_ = kNativeBase;
}

// The fast reader goes first, because its windows point at the group files closed below. Each
// later step is wrapped by itself, as no exception may leave a destructor.
TNativeBase::~TNativeBase() {
    fast_.reset();
    // The header and the commit come after everything they count is
    // written; after a failed write or flush they do not come at all, and
    // the next open rolls the base back to its last commit.
    if (opened_ && !poisoned_) CloseQuietly([this] { CommitFiles(); });
    CloseQuietly([this] {
        if (embedded_) embedded_->Update();
    });
    embedded_.reset();
    for (TNativeGroup& g : groups_) {
        CloseQuietly([&] {
            if (g.data) g.data->Close();
        });
        CloseQuietly([&] {
            if (g.address) g.address->Close();
        });
    }
    groups_.clear();
    CloseQuietly([this] {
        if (deleted_) deleted_->Close();
    });
    CloseQuietly([this] {
        if (slots_) slots_->Close();
    });
    CloseQuietly([this] {
        if (keyIndex_) keyIndex_->Close();
    });
    deleted_.reset();
    slots_.reset();
    keyIndex_.reset();
}

std::unique_ptr<TBaseDriver> TNativeBase::OpenOnDisk(const TString& name) {
    auto base = std::make_unique<TNativeBase>(nullptr, name);
    base->Open();
    return base;
}

std::unique_ptr<TBaseDriver> TNativeBase::CreateOnDisk(const TString& name, const TDbRecordPattern& pattern) {
    auto base = std::make_unique<TNativeBase>(nullptr, name);
    base->Create(pattern);
    return base;
}

TShortInfo TNativeBase::ShortInfoOnDisk(const TString& name) {
    // An embedded base "B,E" is read from the embedded volume of B.
    const std::string full = name.ToStdString();
    const std::size_t slash = full.rfind('/');
    // The comma is searched behind the last slash, so a comma in a folder name does not split the
    // name. "dir/Main,Players" reads the entry "Players.rvx" of the volume "dir/Main.emb".
    const std::size_t comma = full.find(',', slash == std::string::npos ? 0 : slash + 1);
    if (comma != std::string::npos) {
        TVolumeContainer volume(full.substr(0, comma) + ".emb", 0, false);
        TArray header(TVolumeEntryFile::Open(-1, full.substr(comma + 1) + ".rvx", volume, 0), 1);
        const std::vector<std::uint8_t> bytes = ReadWhole(header);
        header.Close();
        return ShortInfoFromBytes(bytes, full);
    }
    const std::string file = full + ".rvx";
    // The header is opened for reading and shares both reading and writing, so the information can
    // be had while the base is open elsewhere.
    TArray header(TDiskFile::OpenNamed(-1, file, kAccessRead, kShareReadWrite), 1);
    const std::vector<std::uint8_t> bytes = ReadWhole(header);
    header.Close();
    return ShortInfoFromBytes(bytes, name.ToStdString());
}

TBaseDriverFactory TNativeBase::Factory() {
    TBaseDriverFactory f;
    f.open = [](const TString& name) { return OpenOnDisk(name); };
    f.create = [](const TString& name, const TDbRecordPattern& pattern) {
        return CreateOnDisk(name, pattern);
    };
    f.shortInfo = [](const TString& name) { return ShortInfoOnDisk(name); };
    return f;
}

void RegisterNativeBaseType() {
    SetDefaultBaseDriverFactory(kNativeBase, TNativeBase::Factory());
}

std::string TNativeBase::FileName(const std::string& extension) const {
    return name_.ToStdString() + extension;
}

std::unique_ptr<TArrayFile> TNativeBase::OpenFile(const std::string& extension, bool create, bool) {
    const std::string file = FileName(extension);
    // The number 0 asks for a new file and -1 for an existing one. Entries of a volume get no
    // journal here, since the journal belongs to a base on disk.
    if (parent_) return TVolumeEntryFile::Open(create ? 0 : -1, file, *parent_, 0);
    std::unique_ptr<TArrayFile> disk = OpenDiskFile(create ? 0 : -1, file, kAccessReadWrite, kShareRead);
    // The header is replaced whole (FlushHeader); every other file changes
    // in place under the journal.
    if (extension == ".rvx" || !journal_) return disk;
    return std::make_unique<TJournaledFile>(std::move(disk), journal_, extension);
}

// Must run before any other file of the base is opened: recovery changes the files underneath, and
// OpenFile wraps in the journal that is made at the end. An embedded base has no journal and
// returns at once.
void TNativeBase::RollBackOnDisk() {
    if (parent_) return;
    // Only the base's owner may roll it back: the slot map is held for
    // writing by any open of the base (Error 506 while another has it).
    if (FileExists(FileName(kJournalSuffix))) {
        // The opened file is a temporary that is closed again at the end of the statement. It
        // serves to find out whether another open holds the slot map, and it is out of the way
        // before the recovery touches the files.
        if (FileExists(FileName(".axx"))) OpenDiskFile(-1, FileName(".axx"), kAccessReadWrite, kShareRead);
        TUndoJournal::Recover(name_.ToStdString(), kJournalSuffix);
    }
    journal_ = std::make_shared<TUndoJournal>(name_.ToStdString(), kJournalSuffix);
}

void TNativeBase::Corrupted() const {
    const std::string name = parent_ ? FileName("") : name_.ToStdString();
    FatalError(Err::BaseCorrupted, name.c_str());
}

// Puts the record number in place of the "%d" of the message text. A text without that mark is
// used as it is, so a changed message table cannot break the report.
void TNativeBase::BadAddress(std::int32_t record) const {
    std::string text(MessageText(Number(Err::RecordNumberInvalidAddress)));
    const std::size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(record));
    FatalError(Err::BaseCorrupted, text.c_str());
}

// The steps depend on one another: the header gives the fields, the sorted fields give the groups,
// the groups give the files, and the key index can be rebuilt just when slots and group files are
// open. The count of the header decides which stored records exist for all later steps.
void TNativeBase::Open() {
    headerChanged_ = false;
    opened_ = 0;
    poisoned_ = false;
    headerJournaled_ = false;
    ForgetKeys();
    RollBackOnDisk();
    {
        TArray header(OpenFile(".rvx", false), 1);
        const std::vector<std::uint8_t> bytes = ReadWhole(header);
        header.Close();
        TNativeHeader parsed;
        std::string found;
        switch (ParseNativeHeader(bytes.data(), bytes.size(), parsed, found)) {
            // Returns with the opened mark still 0, so the destructor commits nothing to a base
            // whose format was not understood.
            case THeaderParse::ForeignVersion: {
                const std::string detail =
                    std::string(kNativeVersionBanner) + "\n\n" + name_.ToStdString() + ":\n" + found;
                Error(Err::BaseUnsupportedFormatVersion, detail.c_str(), 0);
                return;
            }
            case THeaderParse::Damaged:
                Corrupted();
            case THeaderParse::Ok:
                break;
        }
        baseFlags_ = parsed.flags;
        recordCount_ = static_cast<std::int32_t>(parsed.count);
        // Remembers the count that the header on disk holds. FlushHeader compares it with the
        // current count to see whether the header must be written.
        writtenCount_ = parsed.count;
        description_ = TString::Copy(parsed.description);
        fields_.clear();
        for (const TNativeFieldRecord& r : parsed.fields) {
            TNativeFieldDesc f;
            f.desc.type = r.type;
            f.desc.name = TString::Copy(r.name);
            f.desc.flags = r.flags;
            f.desc.subtype = TString::Copy(r.subtype);
            f.kind = r.kind;
            f.width = r.width;
            f.group = r.group;
            f.slot = r.slot;
            fields_.push_back(std::move(f));
        }
    }
    SortFields();
    SetUpKey();
    OpenSets(false);
    BuildGroups();
    OpenGroupFiles(false);
    if (slots_->CurLength() < recordCount_) Corrupted();
    // Must come before CheckConsistency, which demands exactly one index entry per record. After
    // this step an index with surplus, missing or double entries has been replaced in memory.
    RecoverKeyIndex();
    CheckConsistency();
    opened_ = 1;
    // A library compression that stopped after its new libraries were in.
    // The libraries are not registered yet; references alone need none of
    // their records.
    if (!parent_ && embedded_ && HasPendingReferences(*embedded_)) {
        auto pattern = std::make_unique<TDbRecordPattern>();
        for (const TNativeFieldDesc& f : fields_) {
            TFieldDesc& d = pattern->Add(f.desc);
            if (f.desc.type == kLibRefField) d.subpattern = std::make_unique<TDbRecordPattern>();
        }
        pattern_ = std::move(pattern);
        patternStamp_ = NewPatternStamp();
        struct TForget {
            std::unique_ptr<TDbRecordPattern>& pattern;
            ~TForget() { pattern.reset(); }
        } forget{pattern_};
        FinishPendingReferences(*this);
    }
}

void TNativeBase::Create(const TDbRecordPattern& pattern) {
    opened_ = 0;
    poisoned_ = false;
    headerJournaled_ = false;
    ForgetKeys();
    recordCount_ = 0;
    writtenCount_ = 0;
    baseFlags_ = 0;
    description_ = TString();
    headerChanged_ = false;
    // The layout of every field, and the refusals, before anything is
    // written.
    fields_.clear();
    // Group 0 collects the fixed fields and group 1 the variable ones; fields with files of their
    // own are numbered from 2. Fixed, variable, fixed, own files gives group and slot 0/0, 1/0,
    // 0/1, 2/0.
    std::int32_t nextSlot[2] = {0, 0};
    std::int32_t nextOwnGroup = 2;
    for (std::int32_t i = 0; i < pattern.Count(); ++i) {
        const TFieldDesc& d = pattern.Item(i);
        const TNativeLayout layout = NativeFieldLayout(kNativeBase, d);
        if (layout.kind != kStorageFixed && layout.kind != kStorageVariable)
            FatalError(Err::BaseUnsupportedStorageType);
        if (d.type == kLibRefField) {
            if (d.flags & kFlagKey) FatalError(Err::BaseLibRefFieldCannotBeKey);
            if (parent_) FatalError(Err::BaseEmbeddedInsideEmbedded);
        }
        TNativeFieldDesc f;
        f.desc.type = d.type;
        f.desc.name = d.name;
        f.desc.flags = d.flags;
        f.desc.subtype = d.subtype;
        f.kind = layout.kind;
        f.width = layout.kind == kStorageFixed ? layout.width : 0;
        if (layout.ownFiles) {
            // Once the highest group number is reached, the remaining fields with own files share
            // that group, all with slot 0. Their order then rests on the stable sort in
            // SortFields.
            f.group = std::min(nextOwnGroup++, kNativeMaxGroup);
            f.slot = 0;
        } else {
            f.group = layout.kind == kStorageFixed ? 0 : 1;
            f.slot = nextSlot[f.group]++;
        }
        fields_.push_back(std::move(f));
    }
    // Called before the first file is made, as it refuses a second key field. A refused pattern
    // thus leaves no files behind.
    SetUpKey();
    if (!parent_) {
        // A journal left by an earlier base of this name undoes nothing of
        // the new one.
        ::unlink(FileName(kJournalSuffix).c_str());
        journal_ = std::make_shared<TUndoJournal>(name_.ToStdString(), kJournalSuffix);
    }

    {
        std::vector<std::uint8_t> bytes = NativeBanners();
        // The header is written with a count of zero before the libraries and the group files are
        // made. It keeps the pattern's field order; group and slot are stored with each field, so
        // Open can sort them again.
        const std::vector<std::uint8_t> tail = SerializeHeaderTail(HeaderOf(false));
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        TArray header(OpenFile(".rvx", true), 1);
        header.File().WriteAt(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        header.Close();
    }
    if (!parent_)
        embedded_ = std::make_unique<TVolumeContainer>(FileName(".emb"),
                                                       std::min(Available(), kVolumeCacheOnCreate), true);
    // Several fields may name the same library, and just the first one with a subpattern creates
    // it. The new library is destroyed at once, which commits its files to the volume; it is
    // opened again by name when needed.
    for (std::int32_t i = 0; i < pattern.Count(); ++i) {
        const TFieldDesc& d = pattern.Item(i);
        if (d.type != kLibRefField || !d.subpattern) continue;
        bool first = true;
        for (std::int32_t j = 0; j < i; ++j) {
            const TFieldDesc& e = pattern.Item(j);
            if (e.type == kLibRefField && e.subpattern && NameEquals(e.subtype, d.subtype)) first = false;
        }
        if (first) CreateEmbedded(d.subtype, *d.subpattern).reset();
    }
    SortFields();
    OpenSets(true);
    BuildGroups();
    OpenGroupFiles(true);
    opened_ = 1;
}

// The fields are listed in their present order, each with its group and slot, and the count is the
// one in memory. The result is thus right to write only after the counted records are written.
TNativeHeader TNativeBase::HeaderOf(bool) const {
    TNativeHeader h;
    h.flags = baseFlags_;
    h.count = static_cast<std::uint32_t>(recordCount_);
    h.description = description_.ToStdString();
    for (const TNativeFieldDesc& f : fields_) {
        TNativeFieldRecord r;
        r.type = f.desc.type;
        r.name = f.desc.name.ToStdString();
        r.flags = f.desc.flags;
        r.subtype = f.desc.subtype.ToStdString();
        r.kind = f.kind;
        r.width = f.width;
        r.group = f.group;
        r.slot = f.slot;
        h.fields.push_back(std::move(r));
    }
    return h;
}

void TNativeBase::SortFields() {
    // Fields of one group must stand side by side, because BuildGroups keeps just the first index
    // and a number of fields per group. The sort is stable so that fields with equal group and
    // slot keep their order. The built pattern follows the field order and is therefore dropped.
    std::stable_sort(fields_.begin(), fields_.end(),
                     [](const TNativeFieldDesc& a, const TNativeFieldDesc& b) {
                         return a.group != b.group ? a.group < b.group : a.slot < b.slot;
                     });
    pattern_.reset();
}

// A base is keyed when the key pattern exists, and OpenSets opens the key index on that condition.
// At most one field may be the key, and a library reference cannot be it, also when the header of
// an existing base says so.
void TNativeBase::SetUpKey() {
    keyPattern_.reset();
    keyRecord_.reset();
    for (const TNativeFieldDesc& f : fields_) {
        if (!(f.desc.flags & kFlagKey)) continue;
        if (f.desc.type == kLibRefField) FatalError(Err::BaseLibRefFieldCannotBeKey);
        if (keyPattern_) FatalError(Err::BaseMultipleKeyFields);
        keyPattern_ = std::make_unique<TDbRecordPattern>();
        keyPattern_->Add(f.desc);
    }
    if (keyPattern_) keyRecord_ = std::make_unique<TDbRecord>(*keyPattern_);
}

void TNativeBase::OpenKeyIndex(bool create) {
    // The size is taken before the file is opened for good: a second open
    // beside it would break its share mode (Error 506).
    std::int32_t cache = kKeyCacheOnCreate;
    if (!parent_ && !create) {
        TArray probe(OpenFile(".iii", false), 1);
        // The probe counts bytes, so an index larger than the default cache is held whole if
        // memory allows. The probe is closed before the real open below.
        cache = std::max(cache, probe.Count());
        probe.Close();
    }
    std::unique_ptr<TArrayFile> file = OpenFile(".iii", create);
    if (!parent_) file = std::make_unique<TCachedFile>(std::move(file), std::min(cache, Available()), false);
    keyIndex_ = std::make_unique<TArray>(std::move(file), 4);
}

// Opens the key index, the slot map, the volume and the deleted set, and decides for the slot map
// and the deleted set whether the file or a memory copy is used. The record count must already be
// known, since both decisions compare with it.
void TNativeBase::OpenSets(bool create) {
    slotsInMemory_ = deletedInMemory_ = keyIndexInMemory_ = false;
    if (keyPattern_) OpenKeyIndex(create);

    std::int64_t slotBits = 0;
    std::int64_t deletedBytes = 0;
    if (!create) {
        TArray probe(OpenFile(".axx", false), 1);
        const std::int32_t size = probe.Count();
        std::uint8_t last = 0;
        // The length of the slot map in bits is not stored. It is worked out from the file's size
        // and its last byte, which is why that byte is read; an empty file leaves it 0.
        if (size > 0) probe.Read(size - 1, &last, 1);
        probe.Close();
        slotBits = SlotMapBitLength(size, last);
        if (slotBits > std::numeric_limits<std::int32_t>::max()) Corrupted();
        TArray deleted(OpenFile(".dxx", false), 1);
        deletedBytes = deleted.Count();
        deleted.Close();
    }
    // Init throws its own error when the file is too small for the number of bits. For a base that
    // means a damaged file, so this one error is reported as a corrupted base and all others pass
    // through.
    const auto initSet = [&](std::unique_ptr<TDbSubset>& set, const char* extension, std::int64_t bits) {
        set = std::make_unique<TDbSubset>();
        try {
            set->Init(OpenFile(extension, create), parent_ ? 0 : kSetBuffer, static_cast<std::int32_t>(bits),
                      create);
        } catch (const fException& e) {
            if (e.GetCode() == Number(Err::SubsetMaskExceedsArray)) Corrupted();
            throw;
        }
    };
    initSet(slots_, ".axx", slotBits);

    if (!parent_ && !create) {
        // The size of the volume is read through a separate open that is closed before the
        // container is made. The cache is the size plus some slack, limited by the available
        // memory.
        TArray probe(TDiskFile::OpenNamed(-1, FileName(".emb"), kAccessRead, kShareReadWrite), 1);
        const std::int64_t size = probe.Count();
        probe.Close();
        const std::int64_t cache = std::min<std::int64_t>(size + kVolumeCacheSlack, Available());
        embedded_ =
            std::make_unique<TVolumeContainer>(FileName(".emb"), static_cast<std::int32_t>(cache), false);
    }
    // An update that stopped before the header, or a header damaged since,
    // leaves the deleted set longer than the count and slots set past those
    // of the counted records. The records there are the check's and the
    // repair's to judge: the open reads memory copies without them and
    // leaves the files as they are.
    if (!create && deletedBytes > (std::int64_t{recordCount_} + 7) / 8) {
        deleted_ = SetInMemory(".dxx", recordCount_);
        deletedInMemory_ = true;
    } else {
        initSet(deleted_, ".dxx", recordCount_);
    }
    if (!create && slots_->CurLength() > recordCount_) {
        slots_->Close();
        slots_ = SetInMemory(".axx", slotBits);
        // BaseNum gives the slot of the first record past the count. With 3 records and the slots
        // 0, 1, 3 and 4 set, that is slot 4, and everything from there to the end is cleared in
        // the copy.
        const std::int32_t first = slots_->BaseNum(recordCount_);
        slots_->ExcludeRange(first, slots_->MaxLength() - first);
        slotsInMemory_ = true;
    }
}

// Copies the bytes that the bits need, 9 bits being 2 bytes, and leaves the rest of the file
// aside. A file shorter than that is damaged. The file is closed again, so changes to the returned
// set do not reach the disk.
std::unique_ptr<TDbSubset> TNativeBase::SetInMemory(const char* extension, std::int64_t bits) {
    const std::int64_t bytes = (bits + 7) / 8;
    auto memory = TMemoryFile::Create(static_cast<std::int32_t>(bytes));
    memory->SetRecordSize(1);
    {
        TArray file(OpenFile(extension, false), 1);
        if (file.Count() < bytes) Corrupted();
        std::vector<std::uint8_t> piece;
        for (std::int64_t at = 0; at < bytes; at += kPiece) {
            const std::int64_t n = std::min(kPiece, bytes - at);
            piece.resize(static_cast<std::size_t>(n));
            file.Read(static_cast<std::int32_t>(at), piece.data(), static_cast<std::uint32_t>(n));
            memory->WriteAt(static_cast<std::int32_t>(at), piece.data(), static_cast<std::uint32_t>(n));
        }
        file.Close();
    }
    auto set = std::make_unique<TDbSubset>();
    set->Init(std::move(memory), 0, static_cast<std::int32_t>(bits), false);
    return set;
}

// Turns the memory copies made by the open back into files. It must run before a change to the
// base: changes made to a memory copy would be lost, as nothing else writes it out.
void TNativeBase::TidyForWrite() {
    if (!slotsInMemory_ && !deletedInMemory_ && !keyIndexInMemory_) return;
    // Nothing changed since the open: the memory copies are what the files
    // hold up to the count.
    fast_->EndWalk();
    if (deletedInMemory_) {
        std::unique_ptr<TArrayFile> file = OpenFile(".dxx", false);
        file->SetRecordSize(1);
        const std::int64_t bytes = (std::int64_t{recordCount_} + 7) / 8;
        // Resize takes the change in size and not the new size: 9 records with a file of 5 bytes
        // give 2 - 5, so -3. The file is cut before the new set is made over it.
        if (file->Count() > bytes) file->Resize(static_cast<std::int32_t>(bytes - file->Count()));
        auto set = std::make_unique<TDbSubset>();
        set->Init(std::move(file), parent_ ? 0 : kSetBuffer, recordCount_, false);
        deleted_->Close();
        deleted_ = std::move(set);
        deletedInMemory_ = false;
    }
    if (slotsInMemory_) {
        const std::int32_t bits = slots_->MaxLength();
        auto set = std::make_unique<TDbSubset>();
        // The set is opened over the whole map, as its file still has the surplus slots, and they
        // are then cleared in the file as they were in the copy. The old copy is given up after
        // the update, so a failure before that leaves it in use.
        set->Init(OpenFile(".axx", false), parent_ ? 0 : kSetBuffer, bits, false);
        const std::int32_t first = set->BaseNum(recordCount_);
        set->ExcludeRange(first, set->MaxLength() - first);
        set->Update();
        slots_->Close();
        slots_ = std::move(set);
        slotsInMemory_ = false;
    }
    if (keyIndexInMemory_) {
        // The order is read out before the memory index is closed, because closing it gives up the
        // one place where the repaired order exists. The file is then overwritten from the start
        // and cut or left at the record count.
        std::vector<std::int32_t> order(static_cast<std::size_t>(recordCount_));
        if (recordCount_ > 0) keyIndex_->Read(0, order.data(), static_cast<std::uint32_t>(recordCount_));
        keyIndex_->Close();
        OpenKeyIndex(false);
        if (recordCount_ > 0)
            keyIndex_->File().WriteAt(0, order.data(), static_cast<std::uint32_t>(recordCount_));
        if (keyIndex_->Count() > recordCount_) keyIndex_->File().Resize(recordCount_ - keyIndex_->Count());
        keyIndex_->File().Flush();
        keyIndexInMemory_ = false;
    }
}

void TNativeBase::RecoverKeyIndex() {
    if (!keyIndex_) return;
    // Entries of records past the count (an update that stopped before the
    // header) are dropped; an index that is then not the records' order
    // once each (a write of it cut short) is built again from the keys.
    const std::int32_t count = keyIndex_->Count();
    std::vector<std::int32_t> order(static_cast<std::size_t>(count));
    for (std::int32_t first = 0; first < count; first += 16384) {
        const std::int32_t n = std::min(16384, count - first);
        keyIndex_->Read(first, order.data() + first, static_cast<std::uint32_t>(n));
    }
    std::vector<bool> seen(static_cast<std::size_t>(recordCount_));
    std::vector<std::int32_t> kept;
    kept.reserve(static_cast<std::size_t>(recordCount_));
    bool whole = true;
    // With 3 records, the entries 2, 0, 3, 1 lose the 3 and the rest is kept as the order. The
    // entries 2, 0, 0 name a record twice and miss another, so the order is built again from the
    // keys.
    for (const std::int32_t r : order) {
        if (r < 0 || r >= recordCount_) continue;
        if (seen[static_cast<std::size_t>(r)]) whole = false;
        seen[static_cast<std::size_t>(r)] = true;
        kept.push_back(r);
    }
    // The double check alone would miss an index that is too short, so the number of kept entries
    // is compared as well. Together they prove that each record appears exactly once.
    whole = whole && static_cast<std::int32_t>(kept.size()) == recordCount_;
    if (whole && count == recordCount_) return;
    if (!whole) {
        // All keys are read into memory before the sort, which needs any two of them at any time.
        // The keys are unpacked by the stored field's index but created from the key pattern, so
        // they compare as key fields do.
        std::vector<std::unique_ptr<TDbField>> keys;
        keys.reserve(static_cast<std::size_t>(recordCount_));
        const TNativeFieldDesc& stored = fields_[static_cast<std::size_t>(keyField_)];
        const TNativeGroup& g = groups_[static_cast<std::size_t>(stored.group)];
        const TString text = FieldText(stored);
        std::vector<std::uint32_t> lengths;
        std::vector<std::uint8_t> bodies;
        for (std::int32_t r = 0; r < recordCount_; ++r) {
            TGroupPlace place;
            ReadGroup(stored.group, SlotOf(r), r, lengths, bodies, place);
            std::size_t at = 0;
            // A group's fields lie one behind another, so the key starts after the lengths of the
            // fields before it: lengths 4 and 6 put a third field at byte 10. Empty lengths mean
            // that the record has no data in the group, and the field is unpacked as absent.
            for (std::int32_t i = g.firstField; i < keyField_ && !lengths.empty(); ++i)
                at += lengths[static_cast<std::size_t>(i - g.firstField)];
            keys.push_back(CreateField(keyPattern_->Item(0)));
            UnpackStored(*keys.back(), keyField_, bodies.data() + at,
                         lengths.empty() ? 0 : lengths[static_cast<std::size_t>(keyField_ - g.firstField)],
                         !lengths.empty(), &text);
        }
        kept.resize(static_cast<std::size_t>(recordCount_));
        for (std::int32_t r = 0; r < recordCount_; ++r) kept[static_cast<std::size_t>(r)] = r;
        // Records with equal keys stay in the order of their record numbers, because the sort is
        // stable and starts from 0, 1, 2 and so on.
        std::stable_sort(kept.begin(), kept.end(), [&](std::int32_t a, std::int32_t b) {
            return keys[static_cast<std::size_t>(a)]->Compare(*keys[static_cast<std::size_t>(b)]) < 0;
        });
    }
    // The file is written at the first change (TidyForWrite).
    auto memory = TMemoryFile::Create(recordCount_);
    memory->SetRecordSize(4);
    if (recordCount_ > 0) memory->WriteAt(0, kept.data(), static_cast<std::uint32_t>(recordCount_));
    keyIndex_->Close();
    keyIndex_ = std::make_unique<TArray>(std::move(memory), 4);
    keyIndexInMemory_ = true;
}

// Works from the sorted fields: a group is the run of fields from its first index. One field that
// is not fixed makes the whole group variable, and the width adds up just the fixed fields. The
// key field's index is also taken anew, as sorting may have moved it.
void TNativeBase::BuildGroups() {
    groups_.clear();
    keyField_ = -1;
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].desc.flags & kFlagKey) keyField_ = static_cast<std::int32_t>(i);
    std::int32_t count = 0;
    for (const TNativeFieldDesc& f : fields_) count = std::max(count, f.group + 1);
    groups_.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(fields_.size()); ++i) {
        const TNativeFieldDesc& f = fields_[static_cast<std::size_t>(i)];
        TNativeGroup& g = groups_[static_cast<std::size_t>(f.group)];
        if (g.fieldCount == 0) g.firstField = i;
        ++g.fieldCount;
        if (f.kind != kStorageFixed) g.allFixed = false;
        g.width += f.kind == kStorageFixed ? f.width : 0;
    }
}

void TNativeBase::OpenGroupFiles(bool create) {
    for (std::int32_t i = 0; i < GroupCount(); ++i) {
        TNativeGroup& g = groups_[static_cast<std::size_t>(i)];
        // A group of fixed fields has a constant width per row and gets no address file. Code that
        // uses the address array must therefore test it for null first.
        if (!g.allFixed) {
            std::unique_ptr<TArrayFile> file = OpenFile(GroupExtension('a', i), create);
            // Group files on disk are read and written through buffers. Files inside a volume go
            // without, since the volume container has a cache of its own.
            if (!parent_) file = std::make_unique<TBufArray>(std::move(file), kAddressBuffer, kAddressBuffer);
            g.address = std::make_unique<TArray>(std::move(file), 4);
        }
        std::unique_ptr<TArrayFile> file = OpenFile(GroupExtension('d', i), create);
        if (!parent_) file = std::make_unique<TBufArray>(std::move(file), kDataBuffer, kDataBuffer);
        g.data = std::make_unique<TArray>(std::move(file), 1);
    }
}

// Replaces the files of the groups that have addresses, with or without buffers; all-fixed groups
// keep theirs. An embedded base has no such buffers, so nothing is done for it.
void TNativeBase::ReopenFieldFiles(bool buffered) {
    if (parent_) return;
    bool any = false;
    for (const TNativeGroup& g : groups_) any |= !g.allFixed;
    if (!any) return;
    // The fast reader's windows point at the files being replaced.
    fast_->Reset();
    for (std::int32_t i = 0; i < GroupCount(); ++i) {
        TNativeGroup& g = groups_[static_cast<std::size_t>(i)];
        if (g.allFixed) continue;
        // Both files are closed before they are opened again, because a second open beside the
        // first would break its share mode. If an open fails in between, the group is left without
        // arrays.
        g.address->Close();
        g.address.reset();
        g.data->Close();
        g.data.reset();
        std::unique_ptr<TArrayFile> address = OpenFile(GroupExtension('a', i), false);
        std::unique_ptr<TArrayFile> data = OpenFile(GroupExtension('d', i), false);
        if (buffered) {
            address = std::make_unique<TBufArray>(std::move(address), kAddressBuffer, kAddressBuffer);
            data = std::make_unique<TBufArray>(std::move(data), kDataBuffer, kDataBuffer);
        }
        g.address = std::make_unique<TArray>(std::move(address), 4);
        g.data = std::make_unique<TArray>(std::move(data), 1);
    }
}

void TNativeBase::OpenFieldFilesRandom() {
    ReopenFieldFiles(false);
}

void TNativeBase::OpenFieldFilesSequential() {
    ReopenFieldFiles(true);
}

void TNativeBase::CheckConsistency() {
    // The slot map may not have fewer set slots than there are records, since every record needs
    // one. The key index must match the count exactly.
    if (slots_->CurLength() < recordCount_) Corrupted();
    if (keyIndex_ && keyIndex_->Count() != recordCount_) Corrupted();
}

// The new base keeps a plain pointer to this base's volume, so it must be destroyed before this
// base is. An embedded base has no volume and thus cannot hold further bases.
std::unique_ptr<TBaseDriver> TNativeBase::OpenEmbedded(const TString& name) {
    if (!embedded_) FatalError(Err::BaseInvalidEmbeddedBaseName);
    auto base = std::make_unique<TNativeBase>(embedded_.get(), name);
    base->Open();
    return base;
}

std::unique_ptr<TBaseDriver> TNativeBase::CreateEmbedded(const TString& name,
                                                         const TDbRecordPattern& pattern) {
    if (!embedded_) FatalError(Err::BaseEmbeddedInsideEmbedded);
    auto base = std::make_unique<TNativeBase>(embedded_.get(), name);
    base->Create(pattern);
    return base;
}

void TNativeBase::FlushHeader() {
    // The header is rewritten just when the count or the described data differ from what was last
    // written, so repeated commits without changes leave it alone.
    if (!headerChanged_ && static_cast<std::uint32_t>(recordCount_) == writtenCount_) return;
    const std::vector<std::uint8_t> tail = SerializeHeaderTail(HeaderOf(true));
    std::vector<std::uint8_t> bytes(kNativeHeaderStart);
    {
        TArray header(OpenFile(".rvx", false), 1);
        if (header.Count() < static_cast<std::int32_t>(kNativeHeaderStart))
            FatalError(Err::ArrayBoundsViolation);
        header.Read(0, bytes.data(), kNativeHeaderStart);
        if (parent_) {
            // A volume entry is rewritten in place; the container keeps it.
            header.File().WriteAt(static_cast<std::int32_t>(kNativeHeaderStart), tail.data(),
                                  static_cast<std::uint32_t>(tail.size()));
            const std::int32_t end = static_cast<std::int32_t>(kNativeHeaderStart + tail.size());
            // A shorter description can make the new header shorter than the old one. The entry is
            // then cut, so that no old bytes follow the new end.
            if (header.Count() > end) header.File().Resize(end - header.Count());
            header.Close();
            headerChanged_ = false;
            writtenCount_ = static_cast<std::uint32_t>(recordCount_);
            return;
        }
        header.Close();
    }
    // On disk: a new file beside the header, then renamed over it, so that a
    // crash leaves one whole header or the other; the journal keeps the
    // committed one until the commit.
    if (journal_ && !headerJournaled_) {
        TArray old(OpenFile(".rvx", false), 1);
        const std::vector<std::uint8_t> committed = ReadWhole(old);
        old.Close();
        journal_->SaveSize(".rvx", static_cast<std::int64_t>(committed.size()));
        journal_->SaveBytes(".rvx", 0, committed.data(), static_cast<std::uint32_t>(committed.size()));
        headerJournaled_ = true;
    }
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    const std::string file = FileName(".rvx");
    const std::string fresh = file + ".new";
    TArray out(OpenDiskFile(0, fresh, kAccessReadWrite, kShareNone), 1);
    out.File().WriteAt(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // The new file is flushed and closed before the rename. Without the flush the name could point
    // at a file whose bytes are not on disk yet.
    out.File().Flush();
    out.Close();
    if (!RenameFile(fresh, file)) FatalError(Err::ArrayRenameOrMoveFileError, file.c_str());
    headerChanged_ = false;
    writtenCount_ = static_cast<std::uint32_t>(recordCount_);
}

// Settles the libraries first, then this base, and at last the volume that holds this base, if
// there is one. Libraries are looked for just when this base is registered, because they are found
// through its registered name.
void TNativeBase::Update() {
    // The header's count goes last: the records it counts, and the library
    // records they use, are on disk before it, so that a write failing on
    // the way leaves the count of the records that are whole.
    if (embedded_ && IsRegisteredBase(this)) {
        const std::int32_t count = GetEmbeddedCount();
        for (std::int32_t i = 0; i < count; ++i) {
            // A library that did not open is not registered: nothing of it
            // changed.
            const TString name = GetEmbeddedName(i);
            if (!OpenBaseTable()->Peek(kNativeBase, EmbeddedNameOf(*this, name).View())) continue;
            TBaseDriver* base = OpenEmbeddedBase(name);
            if (!base) continue;
            struct TGiveBack {
                TBaseDriver* base;
                ~TGiveBack() {
                    RunInDestructor([this] { CloseBase(base); });
                }
            } giveBack{base};
            // A library in this base's volume (with no libraries of its own)
            // commits its files into the volume, which is settled as the
            // library's update would leave it; the volume goes to disk
            // once, first in CommitFiles.
            auto* library = dynamic_cast<TNativeBase*>(base);
            if (library && library->parent_ == embedded_.get() && !library->embedded_) {
                library->CommitFiles();
                embedded_->Settle();
            } else {
                base->Update();
            }
        }
    }
    CommitFiles();
    if (parent_) parent_->Update();
}

// A poisoned base refuses each commit and each change of its delete marks, so that a half-written
// state is not made the committed one. Open and Create clear the mark.
void TNativeBase::CheckWritable() const {
    if (poisoned_) {
        const std::string detail = name_.ToStdString() +
                                   ": a write failed part-way; the base is rolled back to "
                                   "its last update when it is opened again";
        FatalError(Err::ArrayErrorWritingFile, detail.c_str());
    }
}

// The order carries the crash safety: libraries, group files, key index, the two sets, then the
// header that counts the records, then the journal. If a step throws, the journal stays and the
// next open rolls the files back.
void TNativeBase::CommitFiles() {
    CheckWritable();
    if (embedded_) embedded_->Update();
    for (TNativeGroup& g : groups_) {
        g.data->File().Flush();
        if (g.address) g.address->File().Flush();
    }
    if (keyIndex_) {
        // The key order held in memory is written to the index array first; the flush after it can
        // only bring to disk what the file has already been given.
        FlushKeyOrder();
        keyIndex_->File().Flush();
    }
    deleted_->Update();
    slots_->Update();
    FlushHeader();
    // Everything the header counts is written: the journal goes.
    if (journal_) {
        journal_->Commit();
        headerJournaled_ = false;
    }
}

TBaseInfo TNativeBase::GetBaseInfo() {
    TBaseInfo info;
    info.description = description_;
    if (parent_) {
        const std::string host = parent_->GetFileName().ToStdString();
        const std::size_t dot = host.rfind('.');
        // The volume's name loses its extension and the library's name follows a comma:
        // "dir/Main.emb" and "Players" give "dir/Main,Players". ShortInfoOnDisk takes such a name
        // apart again.
        info.path = TString::Copy(host.substr(0, dot) + "," + name_.ToStdString());
    } else {
        info.path = name_;
    }
    info.treePath = info.path;
    info.treeBaseType = kNativeBase;
    info.flags = static_cast<std::int32_t>(baseFlags_ & 1);
    return info;
}

void TNativeBase::SetBaseInfo(const TBaseInfo& info) {
    description_ = info.description;
    // Just bit 0 comes from the caller and the other stored flags are kept: flags of 5 with a
    // given value of 0 become 4. The change stays in memory until the next commit, which the mark
    // below causes to write the header.
    baseFlags_ = (baseFlags_ & ~1u) | (info.flags != 0 ? 1u : 0u);
    headerChanged_ = true;
}

// The name in the open-base table comes first, as that is the name under which other code looks
// the base up. A base that is not registered falls back to its path; GetBaseInfo just reads, so
// the cast changes nothing.
TString TNativeBase::FullName() const {
    if (const TOpenBaseTable* table = OpenBaseTable()) {
        const std::int32_t index = table->IndexOf(this);
        if (index >= 0) return table->Entry(index).name;
    }
    return const_cast<TNativeBase*>(this)->GetBaseInfo().path;
}

// A library field is described by the full name of its library: base "dir/Main" with library
// "Players" gives "dir/Main,Players". Other fields give their subtype unchanged.
TString TNativeBase::FieldText(const TNativeFieldDesc& field) const {
    if (field.desc.type == kLibRefField) return FullName().ConcatChar(',').Concat(field.desc.subtype);
    return field.desc.subtype;
}

const TString& TNativeBase::LibraryText(std::int32_t fi, const TString& fullName) {
    const TNativeFieldDesc& field = fields_[static_cast<std::size_t>(fi)];
    // Without kept field maps the text goes into one shared member, so the returned reference
    // holds just until the next call. With them each field has a text of its own, which is rebuilt
    // when the base's name has changed.
    if (!KeptFieldMaps()) {
        plainText_ = FieldText(field);
        return plainText_;
    }
    if (libraryTexts_.size() < fields_.size()) libraryTexts_.resize(fields_.size());
    TString& text = libraryTexts_[static_cast<std::size_t>(fi)];
    // The kept text is the name, a comma and the field's library.
    const std::string_view kept = text.View();
    const std::string_view name = fullName.View();
    const std::string_view library = field.desc.subtype.View();
    const bool same = kept.size() == name.size() + 1 + library.size() &&
                      kept.substr(0, name.size()) == name && kept[name.size()] == ',' &&
                      kept.substr(name.size() + 1) == library;
    if (!same) text = FieldText(field);
    return text;
}

// The pattern is built once and kept until SortFields drops it. It is stored after all libraries
// have been read, so a library that fails to open leaves no half-built pattern behind. The new
// stamp marks it as different from earlier ones.
const TDbRecordPattern& TNativeBase::BuildPattern() {
    if (pattern_) return *pattern_;
    auto pattern = std::make_unique<TDbRecordPattern>();
    for (const TNativeFieldDesc& f : fields_) {
        TFieldDesc& d = pattern->Add(f.desc);
        if (f.desc.type != kLibRefField) continue;
        d.subpattern = std::make_unique<TDbRecordPattern>();
        // A registered library is read as it stands: a handle taken and
        // given back would make the open look its name up on the disk again
        // (a first search paid some twenty calls of the system for it).
        const TOpenBaseTable* table = OpenBaseTable();
        if (TBaseDriver* registered = table ? table->Peek(static_cast<std::uint32_t>(BaseType()),
                                                          EmbeddedNameOf(*this, f.desc.subtype).View())
                                            : nullptr) {
            registered->GetRecordPattern(*d.subpattern);
            continue;
        }
        TBaseDriver* library = OpenEmbeddedBase(f.desc.subtype);
        if (!library) FatalError(Err::BaseOpenedBaseIsNotRegistered);
        struct TGiveBack {
            TBaseDriver* base;
            ~TGiveBack() {
                RunInDestructor([this] { CloseBase(base); });
            }
        } giveBack{library};
        library->GetRecordPattern(*d.subpattern);
    }
    pattern_ = std::move(pattern);
    patternStamp_ = NewPatternStamp();
    return *pattern_;
}

TDbRecordPattern& TNativeBase::GetRecordPattern(TDbRecordPattern& pattern) {
    const TDbRecordPattern& own = BuildPattern();
    // The fields are added behind what the given pattern already holds, so a caller who wants just
    // this base's fields must pass an empty one.
    for (std::int32_t i = 0; i < own.Count(); ++i) pattern.Add(own.Item(i));
    return pattern;
}

std::int32_t TNativeBase::UnsortedFromSorted(std::int32_t position) {
    // Without a key index the records stand in their stored order and the position is the record
    // number; it is returned without a range check. With an index a position outside the count is
    // fatal.
    if (!keyIndex_) return position;
    if (position < 0 || position >= recordCount_) FatalError(Err::BaseInvalidRecordNumber);
    return KeyEntry(position);
}

bool TNativeBase::IsDeleted(std::int32_t record) {
    return deleted_->Item(record) != 0;
}

void TNativeBase::ToggleDelete(std::int32_t record, std::int32_t count) {
    CheckWritable();
    // Must come before the change, because it may replace the deleted set by one over the file.
    // Marks toggled in the memory copy would be dropped with it.
    TidyForWrite();
    // Toggling flips each mark of the range, so the call both deletes and restores, and a second
    // toggle of the same range undoes the first. The handler below relies on that.
    deleted_->ToggleRange(record, count);
    try {
        deleted_->Update();
    } catch (...) {
        // Not on disk: the marks are as they were.
        deleted_->ToggleRange(record, count);
        throw;
    }
}

// Each base in the volume has one header entry, so counting the header entries counts the bases.
// An embedded base has no volume and gives 0.
std::int32_t TNativeBase::GetEmbeddedCount() {
    if (!embedded_) return 0;
    std::int32_t count = 0;
    for (auto find = embedded_->FindFirst(kVolumeKindFile, 0); find;
         find = embedded_->FindNext(std::move(find)))
        if (find->name.View().find(".rvx") != std::string_view::npos) ++count;
    return count;
}

TString TNativeBase::GetEmbeddedName(std::int32_t index) {
    if (embedded_ && index >= 0) {
        std::int32_t i = 0;
        // Walks the volume in the same order and with the same test as GetEmbeddedCount, so the
        // indexes 0 to count - 1 are valid. They can shift when a library is added or removed.
        // "Players.rvx" gives the name "Players".
        for (auto find = embedded_->FindFirst(kVolumeKindFile, 0); find;
             find = embedded_->FindNext(std::move(find))) {
            const std::string_view name = find->name.View();
            const std::size_t at = name.find(".rvx");
            if (at == std::string_view::npos) continue;
            if (i++ == index) return TString::Copy(name.substr(0, at));
        }
    }
    FatalError(Err::BaseInvalidEmbeddedBaseNumber);
}

TShortInfo TNativeBase::GetEmbeddedShortInfo(const TString& name) {
    if (!embedded_) FatalError(Err::BaseInvalidEmbeddedBaseName);
    // Reads just the header entry, without opening the library or registering it, so the call is
    // cheap and leaves the open-base table alone.
    TArray header(TVolumeEntryFile::Open(-1, name.ToStdString() + ".rvx", *embedded_, 0), 1);
    const std::vector<std::uint8_t> bytes = ReadWhole(header);
    header.Close();
    return ShortInfoFromBytes(bytes, name.ToStdString());
}

// The field is matched by name among this base's own library fields, and the library named there
// counts, not the one in the given descriptor. No match gives an empty string.
TString TNativeBase::GetLibraryBaseName(const TFieldDesc& field) {
    if (field.type != kLibRefField) return TString();
    for (const TNativeFieldDesc& f : fields_)
        if (f.desc.type == kLibRefField && NameEquals(f.desc.name, field.name)) return f.desc.subtype;
    return TString();
}

}  // namespace vqdb
