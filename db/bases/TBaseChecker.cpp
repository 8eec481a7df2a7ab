// The native base check (TBaseChecker) and the repair through the drivers.
// Every file of the checked base is opened for reading only, so a check
// changes nothing and runs on read-only media.
#include "db/bases/TBaseChecker.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/ByteOrder.h"
#include "db/core/ErrorCodes.h"
#include "db/core/FileUtils.h"
#include "db/core/HostCallbacks.h"
#include "db/core/LibraryState.h"
#include "db/core/MessageFormat.h"
#include "db/core/MessageTable.h"
#include "db/core/NativeFormat.h"
#include "db/core/TArrayFile.h"
#include "db/core/TReadOnlyFile.h"
#include "db/core/TVolumeContainer.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbField.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/fields/TFieldDesc.h"
#include "db/records/fields/TIndexArray.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {

namespace {

// The header file is read up to this size: the header of any base the
// driver writes is far smaller, and a longer one is damaged.
constexpr std::int64_t kHeaderLimit = 64 << 20;
constexpr std::int32_t kMovesMeaning = 22;

std::string GroupExtension(char kind, std::int32_t group) {
    const char text[] = {'.', kind, char('0' + group / 10), char('0' + group % 10), 0};
    return text;
}

std::uint32_t N(Err code) {
    return Number(code);
}

}  // namespace

TBaseChecker::TBaseChecker() = default;
TBaseChecker::~TBaseChecker() = default;

void TBaseChecker::Line(std::string_view text) {
    trace_.WriteLine(text);
}

void TBaseChecker::Message(std::int32_t number) {
    Line(vqdb::MessageText(static_cast<std::uint32_t>(number)));
}

void TBaseChecker::MessageText(std::int32_t number, std::string_view s) {
    Line(FormatMessage(static_cast<std::uint32_t>(number), s));
}

void TBaseChecker::MessageNumber(std::int32_t number, std::int64_t d) {
    Line(FormatMessage(static_cast<std::uint32_t>(number), d));
}

bool TBaseChecker::Run(std::string_view base, const char* logName, TDbSubset& result, bool progress) {
    base_ = std::string(base);
    progress_ = progress;
    stop_ = false;
    cw01_ = false;
    count_ = 0;
    fields_.clear();
    groups_.clear();

    // The result subset must hold every record: checked before the log
    // gains a line.
    {
        const std::unique_ptr<TReadOnlyFile> header = TReadOnlyFile::Open(base_ + ".rvx");
        if (header && header->Size() >= 108) {
            std::uint8_t b[4];
            header->ReadAt(104, b, 4);
            const auto count = static_cast<std::int32_t>(vqbytes::LoadLE32(b));
            if (count > result.MaxLength()) FatalError(Err::SubsetNItemsOutOfRange);
        }
    }

    std::string log = logName && *logName ? std::string(logName) : std::string();
    if (log.empty()) {
        log = std::string(GetProgramPath());
        if (!log.empty() && log.back() != '/') log += '/';
        log += "Test.log";
    }
    trace_.SetFileName(log);
    MessageText(N(Err::CheckingBaseNamed), base_);

    bool opened = CheckHeader(result);
    if (!opened) {
        Message(N(Err::CheckCriticalError));
    } else {
        const bool files = CheckFiles();
        DeriveGroups();
        if (!files) {
            Message(N(Err::CheckCriticalError));
            opened = false;
        } else {
            opened = OpenGroupFiles();
        }
    }
    if (!opened) {
        Finish();
        return false;
    }
    const bool passed = CheckRecords(result);
    Finish();
    return passed;
}

void TBaseChecker::Finish() {
    groups_.clear();
    slots_.clear();
    trace_.WriteOut();
}

bool TBaseChecker::CheckHeader(TDbSubset& result) {
    const std::string name = base_ + ".rvx";
    if (!FileExists(name)) {
        MessageText(N(Err::CheckMissingFile), ".rvx");
        return false;
    }
    const std::unique_ptr<TReadOnlyFile> file = TReadOnlyFile::Open(name);
    if (!file) {
        MessageText(N(Err::CheckCannotOpenFile), ".rvx");
        return false;
    }
    std::vector<std::uint8_t> bytes = file->ReadHead(kHeaderLimit);
    if (bytes.size() < kNativeHeaderStart) {
        MessageText(N(Err::CheckStructureError), ".rvx");
        return false;
    }
    if (VersionBannerText(bytes.data()) != kNativeVersionBanner) {
        MessageText(N(Err::CheckInvalidSignature), ".rvx");
        // The rest is read as this version's header.
        const std::vector<std::uint8_t> banners = NativeBanners();
        std::copy(banners.begin() + kNativeBannerSize, banners.end(), bytes.begin() + kNativeBannerSize);
    }
    if (bytes.size() >= 108 && static_cast<std::int32_t>(vqbytes::LoadLE32(bytes.data() + 104)) < 0) {
        Message(N(Err::CheckBaseSizeBelowZero));
        return false;
    }
    TNativeHeader header;
    std::string found;
    if (ParseNativeHeader(bytes.data(), bytes.size(), header, found) != THeaderParse::Ok) {
        MessageText(N(Err::CheckStructureError), ".rvx");
        return false;
    }
    count_ = static_cast<std::int32_t>(header.count);
    if (count_ > 0) result.ExcludeRange(0, count_);
    fields_ = std::move(header.fields);
    std::stable_sort(fields_.begin(), fields_.end(),
                     [](const TNativeFieldRecord& a, const TNativeFieldRecord& b) {
                         return a.group != b.group ? a.group < b.group : a.slot < b.slot;
                     });
    for (const TNativeFieldRecord& f : fields_)
        if (f.flags & kFlagKey) Message(N(Err::CheckKeyFlagInParent));
    return true;
}

bool TBaseChecker::CheckFiles() {
    bool failed = false;
    for (const char* ext : {".axx", ".dxx"}) {
        if (!FileExists(base_ + ext)) {
            MessageText(N(Err::CheckMissingFile), ext);
            failed = true;
        }
    }
    if (!FileExists(base_ + ".emb")) {
        MessageText(N(Err::CheckMissingFile), ".emb");
        return false;
    }
    if (failed) return false;

    const std::unique_ptr<TReadOnlyFile> axx = TReadOnlyFile::Open(base_ + ".axx");
    if (!axx) {
        MessageText(N(Err::CheckCannotOpenFile), ".axx");
        return false;
    }
    if (axx->Size() == 0) {
        MessageText(N(Err::CheckZeroLengthFile), ".axx");
        slotBits_ = 0;
    } else {
        slotBits_ = SlotMapBitLength(axx->Size(), axx->Byte(axx->Size() - 1));
    }
    slots_ = axx->ReadHead(axx->Size());

    // The embedded volume: its header must be there and name its format.
    {
        const std::unique_ptr<TReadOnlyFile> emb = TReadOnlyFile::Open(base_ + ".emb");
        bool sound = emb && emb->Size() >= kVolumeHeaderSize;
        if (sound) {
            char banner[64];
            emb->ReadAt(64, banner, 64);
            sound = std::string_view(banner, strnlen(banner, 64)) == kVolumeFormat;
        }
        if (!sound) {
            Message(N(Err::CheckCannotOpenEmbeddedVolume));
            return false;
        }
    }
    if (!TReadOnlyFile::Open(base_ + ".dxx")) {
        MessageText(N(Err::CheckCannotOpenFile), ".dxx");
        return false;
    }
    return true;
}

void TBaseChecker::DeriveGroups() {
    std::int32_t count = 0;
    for (const TNativeFieldRecord& f : fields_) count = std::max(count, f.group + 1);
    groups_.clear();
    groups_.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(fields_.size()); ++i) {
        const TNativeFieldRecord& f = fields_[static_cast<std::size_t>(i)];
        TGroup& g = groups_[static_cast<std::size_t>(f.group)];
        if (g.fieldCount == 0) g.firstField = i;
        ++g.fieldCount;
        if (f.kind != kStorageFixed) g.allFixed = false;
        g.width += f.kind == kStorageFixed ? f.width : 0;
    }
}

bool TBaseChecker::OpenGroupFiles() {
    bool ok = true;
    const auto open = [&](char kind, std::int32_t g) {
        const std::string ext = GroupExtension(kind, g);
        if (!FileExists(base_ + ext)) {
            MessageText(N(Err::CheckMissingFile), ext);
            ok = false;
            return std::unique_ptr<TReadOnlyFile>();
        }
        std::unique_ptr<TReadOnlyFile> file = TReadOnlyFile::Open(base_ + ext);
        if (!file) {
            MessageText(N(Err::CheckCannotOpenFile), ext);
            ok = false;
        }
        return file;
    };
    for (std::int32_t g = 0; g < static_cast<std::int32_t>(groups_.size()); ++g) {
        TGroup& group = groups_[static_cast<std::size_t>(g)];
        if (!group.allFixed) group.address = open('a', g);
        group.data = open('d', g);
    }
    return ok;
}

bool TBaseChecker::CheckRecords(TDbSubset& result) {
    std::unique_ptr<TProgressRun> run;
    if (progress_)
        run = std::make_unique<TProgressRun>(
            std::string(vqdb::MessageText(N(Err::CheckingBaseForErrors))).c_str(), 1);
    bool errors = false;
    // The passing records, set in runs at the end.
    std::int32_t runStart = -1;
    const auto flushRun = [&](std::int32_t end) {
        if (runStart >= 0) result.IncludeRange(runStart, end - runStart);
        runStart = -1;
    };
    std::int64_t slotBit = -1;
    std::int32_t r = 0;
    for (; r < count_ && !stop_; ++r) {
        if (progress_ && ProgressStep(r, count_) != 0) {
            stop_ = true;
            break;
        }
        if (CheckRecord(r, slotBit)) {
            if (runStart < 0) runStart = r;
        } else {
            flushRun(r);
            errors = true;
        }
    }
    flushRun(r);
    run.reset();
    Message(N(errors ? Err::CheckBaseContainsErrors : Err::CheckBaseFreeFromErrors));
    Message(N(stop_ ? Err::CheckingInterrupted : Err::CheckingDone));
    return !errors;
}

void TBaseChecker::RecordError(std::int32_t r) {
    MessageNumber(N(Err::CheckUnableToReadGame), static_cast<std::int64_t>(r) + 1);
}

void TBaseChecker::BadAddress(std::int32_t r, std::int32_t group) {
    RecordError(r);
    MessageNumber(N(Err::CheckBadFieldAddressValue), group);
    if (!cw01_) Message(N(Err::CheckRestMayMismatch));
    cw01_ = true;
}

bool TBaseChecker::CheckRecord(std::int32_t r, std::int64_t& slotBit) {
    // Records are checked in order: the slot of record r is the next set
    // bit after the slot of record r - 1.
    std::int64_t s = slotBit + 1;
    while (s < slotBits_) {
        // The bits of this byte from s on (bit 0x80 is the byte's first).
        const auto byte = static_cast<std::uint8_t>(slots_[static_cast<std::size_t>(s / 8)] << (s % 8));
        if (byte != 0) {
            s += std::countl_zero(byte);
            break;
        }
        s += 8 - s % 8;
    }
    if (s >= slotBits_) {
        RecordError(r);
        Message(N(Err::CheckSubsetCorrupted));
        stop_ = true;
        return false;
    }
    slotBit = s;
    bool passed = true;
    for (std::int32_t g = 0; g < static_cast<std::int32_t>(groups_.size()); ++g) {
        TGroup& group = groups_[static_cast<std::size_t>(g)];
        // A group number no field uses holds nothing to reach.
        if (group.fieldCount == 0) continue;
        if (group.allFixed) {
            if (s * group.width >= group.data->Size()) {
                RecordError(r);
                Message(N(Err::CheckInvalidFixedAddress));
                stop_ = true;
                passed = false;
            }
            continue;
        }
        const std::int64_t entries = group.address->Size() / 4;
        if (s >= entries) {
            RecordError(r);
            MessageNumber(N(Err::CheckRecordNumberBeyondAddressFile), g);
            stop_ = true;
            passed = false;
            continue;
        }
        const std::int32_t a = group.address->Int32(s);
        if (a == kNoGroupData) {
            BadAddress(r, g);
            passed = false;
        } else if (a < 0) {
            const std::int64_t overflow = -static_cast<std::int64_t>(a);
            if (overflow >= entries) {
                RecordError(r);
                Message(N(Err::CheckInvalidFieldAddress));
                passed = false;
            } else if (group.address->Int32(overflow) == kNoGroupData) {
                BadAddress(r, g);
                passed = false;
            }
        }
    }
    return passed;
}

namespace {

// A library of the destination fed by references of the source: a source
// library record is copied over once, when the first kept record refers to
// it, as the generic append does.
struct TRepairLibrary {
    TString sourceName;
    TString destinationName;
    TBaseDriver* source = nullptr;
    TBaseDriver* destination = nullptr;
    // Per source library record: its destination record, kNotCopied, or
    // kNoRecord for an empty one.
    std::vector<std::int32_t> map;
};
constexpr std::int32_t kNotCopied = -2;
constexpr std::int32_t kNoRecord = -1;

// A reference field of the repair's record and the source library record it
// names, read with the game and written with it.
struct TRepairReference {
    std::int32_t field = 0;
    std::size_t library = 0;
    std::int32_t number = -1;
    bool fetched = false;
    std::unique_ptr<TDbRecord> scratch;
};

class TRepairLibraries {
public:
    ~TRepairLibraries() {
        for (TBaseDriver* base : opened_)
            RunInDestructor([base] {
                if (IsRegisteredBase(base)) CloseBase(base);
            });
    }
    // Null when it does not open: the field then takes its library record by
    // its texts.
    TBaseDriver* Open(TBaseDriver& parent, const TString& name) {
        TBaseDriver* base = nullptr;
        try {
            base = parent.OpenEmbeddedBase(name);
        } catch (...) {
            return nullptr;
        }
        if (base) opened_.push_back(base);
        return base;
    }

    std::vector<TRepairLibrary> libraries;
    std::vector<TRepairReference> references;

private:
    std::vector<TBaseDriver*> opened_;
};

// Library-reference fields of the destination whose source field is one
// too carry the bare number; their library records are copied separately.
void PairLibraries(TBaseDriver& source, TBaseDriver& destination, TDbRecord& record, TRepairLibraries& out) {
    TDbRecordPattern sourcePattern;
    source.GetRecordPattern(sourcePattern);
    const TDbRecord sourceRecord(sourcePattern);
    const TIndexArray map = MapPatternFields(record, sourceRecord);
    for (std::int32_t i = 0; i < record.Count(); ++i) {
        TDbField& field = record.GetField(i);
        const std::int32_t j = map.At(i);
        if (field.Type() != kLibRefField || j < 0 || sourceRecord.GetField(j).Type() != kLibRefField)
            continue;
        const TString& from = sourceRecord.GetField(j).Desc().subtype;
        const TString& to = field.Desc().subtype;
        std::size_t library = 0;
        while (library < out.libraries.size() &&
               !(out.libraries[library].sourceName.View() == from.View() &&
                 out.libraries[library].destinationName.View() == to.View()))
            ++library;
        if (library == out.libraries.size()) {
            TRepairLibrary made;
            made.sourceName = from;
            made.destinationName = to;
            made.source = out.Open(source, from);
            made.destination = made.source ? out.Open(destination, to) : nullptr;
            if (!made.destination) continue;
            made.map.assign(static_cast<std::size_t>(std::max(made.source->RecordCount(), 0)), kNotCopied);
            out.libraries.push_back(std::move(made));
        }
        TRepairReference reference;
        reference.field = i;
        reference.library = library;
        TDbRecordPattern libraryPattern;
        out.libraries[library].destination->GetRecordPattern(libraryPattern);
        reference.scratch = std::make_unique<TDbRecord>(libraryPattern);
        field.SetFlags(field.Flags() | kFlagRefOnly);
        out.references.push_back(std::move(reference));
    }
}

// Reads the source library records the record refers to that are not
// copied yet.
void FetchLibraryRecords(TDbRecord& record, TRepairLibraries& libraries) {
    for (TRepairReference& reference : libraries.references) {
        TRepairLibrary& library = libraries.libraries[reference.library];
        reference.number = record.GetField(reference.field).GetInt();
        reference.fetched = false;
        if (reference.number < 0 || reference.number >= static_cast<std::int32_t>(library.map.size()))
            continue;
        if (library.map[static_cast<std::size_t>(reference.number)] != kNotCopied) continue;
        library.source->Read(reference.number, *reference.scratch);
        reference.fetched = true;
    }
}

// Writes the fetched library records into the destination's libraries and
// sets the record's references to them.
void StoreLibraryRecords(TDbRecord& record, TRepairLibraries& libraries) {
    for (TRepairReference& reference : libraries.references) {
        TRepairLibrary& library = libraries.libraries[reference.library];
        std::int32_t number = kNoRecord;
        if (reference.number >= 0 && reference.number < static_cast<std::int32_t>(library.map.size())) {
            std::int32_t& mapped = library.map[static_cast<std::size_t>(reference.number)];
            if (mapped == kNotCopied && reference.fetched) {
                bool empty = true;
                for (std::int32_t i = 0; i < reference.scratch->Count() && empty; ++i)
                    empty = reference.scratch->GetField(i).IsEmpty();
                mapped = empty ? kNoRecord
                               : library.destination->UnsortedFromSorted(
                                     library.destination->Write(kWriteAppend, *reference.scratch));
            }
            number = mapped == kNotCopied ? kNoRecord : mapped;
        }
        record.GetField(reference.field).SetInt(number);
    }
}

}  // namespace

std::int32_t RepairBase(TBaseDriver& source, TBaseDriver& destination, TDbSubset* subset, std::int32_t flags,
                        std::int32_t limit) {
    TDbRecordPattern pattern;
    destination.GetRecordPattern(pattern);
    TDbRecord record(pattern);
    const std::int32_t n = subset ? subset->CurLength() : source.RecordCount();
    const std::string title(vqdb::MessageText(N(Err::BaseRecovery)));
    std::int32_t k = 0;
    {
        TRepairLibraries libraries;
        PairLibraries(source, destination, record, libraries);
        const TProgressRun run(title.c_str(), 1);
        std::int32_t moves = -1;
        if ((flags & 1) && !(flags & 2))
            for (std::int32_t i = 0; i < pattern.Count(); ++i)
                if (UnpackFieldMeaning(pattern.Item(i).name) == kMovesMeaning) moves = i;
        std::int32_t failures = 0;
        for (; k < n; ++k) {
            const std::int32_t number = subset ? subset->BaseNum(k) : k;
            try {
                source.Read(number, record);
                FetchLibraryRecords(record, libraries);
            } catch (...) {
                // Counted here, never reported: the host hears of the
                // repair's result only.
                ++failures;
                if (limit > 0 && failures > limit) {
                    ++k;
                    break;
                }
                continue;
            }
            bool keep = true;
            if (moves >= 0) {
                keep = !record.GetField(moves).IsEmpty();
            } else if (flags & 2) {
                keep = false;
                for (std::int32_t i = 0; i < record.Count() && !keep; ++i)
                    keep = !record.GetField(i).IsEmpty();
            }
            if (keep) {
                StoreLibraryRecords(record, libraries);
                destination.Write(kWriteAppend, record);
                failures = 0;
            }
            if (ProgressStep(k, n) != 0) {
                ++k;
                break;
            }
        }
    }
    destination.Update();
    return k;
}

std::int32_t RepairBaseByName(std::string_view name, std::int32_t type, TBaseDriver& destination,
                              std::int32_t flags, std::int32_t limit) {
    TBaseDriver* source = nullptr;
    try {
        source = OpenBase(type, name);
    } catch (...) {
        source = nullptr;
    }
    if (!source) {
        ShowMessageDlg(std::string(vqdb::MessageText(N(Err::RecoveryFailed))).c_str(), 1, 4);
        return -1;
    }
    struct TRelease {
        TBaseDriver* base;
        ~TRelease() {
            RunInDestructor([this] { CloseBase(base); });
        }
    } release{source};
    return RepairBase(*source, destination, nullptr, flags, limit);
}

}  // namespace vqdb
