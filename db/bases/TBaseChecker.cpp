// The native base check (TBaseChecker) and the repair through the drivers.
// Every file of the checked base is opened for reading only, so a check
// changes nothing and runs on read-only media.
#include "db/bases/TBaseChecker.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/ByteOrder.h"
#include "base/Files.h"
#include "db/bases/TNativeBase.h"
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
#include "db/records/record/FieldFactory.h"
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
    probes_.clear();
    volumeBad_ = false;
    hidden_ = 0;
    deletedBytes_ = 0;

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

    // The embedded volume must open as the driver opens it; the records are
    // checked all the same.
    if (!CheckVolume()) {
        Message(N(Err::CheckCannotOpenEmbeddedVolume));
        volumeBad_ = true;
    }
    const std::unique_ptr<TReadOnlyFile> dxx = TReadOnlyFile::Open(base_ + ".dxx");
    if (!dxx) {
        MessageText(N(Err::CheckCannotOpenFile), ".dxx");
        return false;
    }
    deletedBytes_ = dxx->Size();
    if (FileExists(base_ + ".jnl")) MessageText(N(Err::CheckUnfinishedWrites), ".jnl");
    return true;
}

bool TBaseChecker::CheckVolume() {
    const std::unique_ptr<TReadOnlyFile> emb = TReadOnlyFile::Open(base_ + ".emb");
    if (!emb || emb->Size() < kVolumeHeaderSize || emb->Size() > INT32_MAX) return false;
    // The volume is opened on a copy: opening may write, the check does not.
    std::string copy = (std::filesystem::temp_directory_path() / "vq-check-XXXXXX").string();
    const int fd = ::mkstemp(copy.data());
    if (fd < 0) return true;
    bool written = true;
    std::vector<std::uint8_t> bytes(1 << 16);
    for (std::int64_t at = 0; at < emb->Size() && written;) {
        const std::int64_t n =
            std::min<std::int64_t>(static_cast<std::int64_t>(bytes.size()), emb->Size() - at);
        emb->ReadAt(at, bytes.data(), n);
        written = ::write(fd, bytes.data(), static_cast<std::size_t>(n)) == n;
        at += n;
    }
    ::close(fd);
    bool opened = true;
    if (written) {
        try {
            TVolumeContainer volume(copy, 0, false);
            // Every library the fields name is in it, opens and reads whole
            // (a file of it lost from the volume stops its reads).
            for (const TNativeFieldRecord& f : fields_) {
                if (f.type != kLibRefField || !opened) continue;
                if (volume.FindFile(f.subtype + ".rvx", 0) < 0) {
                    opened = false;
                    continue;
                }
                TNativeBase library(&volume, TString::Copy(f.subtype));
                library.Open();
                TDbRecordPattern pattern;
                library.GetRecordPattern(pattern);
                TDbRecord record(pattern);
                for (std::int32_t r = 0; r < library.RecordCount(); ++r) library.Read(r, record);
            }
        } catch (...) {
            opened = false;
        }
    }
    ::unlink(copy.c_str());
    return opened;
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
    probes_.clear();
    for (const TNativeFieldRecord& f : fields_) {
        std::unique_ptr<TDbField> probe;
        if (f.type != kLibRefField) {
            try {
                TFieldDesc d;
                d.type = f.type;
                d.name = TString::Copy(f.name);
                d.subtype = TString::Copy(f.subtype);
                probe = CreateField(d);
            } catch (...) {
                probe.reset();
            }
        }
        probes_.push_back(std::move(probe));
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
    if (!CheckOverlaps(result)) errors = true;
    if (!CheckCounts()) errors = true;
    if (volumeBad_) errors = true;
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
        // Every unreachable record is reported: the pass goes on.
        if (group.allFixed) {
            if ((s + 1) * group.width > group.data->Size()) {
                RecordError(r);
                Message(N(Err::CheckInvalidFixedAddress));
                passed = false;
            } else if (!CheckBodies(r, g, s * group.width, -1)) {
                passed = false;
            }
            continue;
        }
        const std::int64_t entries = group.address->Size() / 4;
        if (s >= entries) {
            RecordError(r);
            MessageNumber(N(Err::CheckRecordNumberBeyondAddressFile), g);
            passed = false;
            continue;
        }
        const std::int32_t a = group.address->Int32(s);
        if (a == kNoGroupData) {
            BadAddress(r, g);
            passed = false;
        } else if (a < 0) {
            const std::int64_t overflow = -static_cast<std::int64_t>(a);
            const std::int32_t b = overflow < entries ? group.address->Int32(overflow) : 0;
            if (overflow >= entries || (b < 0 && b != kNoGroupData)) {
                RecordError(r);
                Message(N(Err::CheckInvalidFieldAddress));
                passed = false;
            } else if (b == kNoGroupData) {
                BadAddress(r, g);
                passed = false;
            } else if (!CheckBodies(r, g, b, static_cast<std::int32_t>(overflow))) {
                passed = false;
            }
        } else if (!CheckBodies(r, g, a, static_cast<std::int32_t>(s))) {
            passed = false;
        }
    }
    return passed;
}

bool TBaseChecker::CheckBodies(std::int32_t r, std::int32_t g, std::int64_t offset, std::int32_t entry) {
    TGroup& group = groups_[static_cast<std::size_t>(g)];
    const std::int64_t size = group.data->Size();
    std::vector<std::uint32_t> lengths(static_cast<std::size_t>(group.fieldCount));
    std::size_t pos = 0;
    bool inside = offset <= size;
    if (inside && !group.allFixed) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(group.fieldCount) * kNativeLengthBytes);
        const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(bytes.size()), size - offset);
        if (n > 0) group.data->ReadAt(offset, bytes.data(), n);
        const std::uint8_t* head = bytes.data();
        for (std::int32_t i = 0; i < group.fieldCount && inside; ++i) {
            const TNativeFieldRecord& f = fields_[static_cast<std::size_t>(group.firstField + i)];
            if (f.kind == kStorageFixed)
                lengths[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(f.width);
            else
                inside = DecodeBodyLength(head, static_cast<std::size_t>(n), &pos,
                                          &lengths[static_cast<std::size_t>(i)]);
        }
    } else {
        for (std::int32_t i = 0; i < group.fieldCount; ++i)
            lengths[static_cast<std::size_t>(i)] =
                static_cast<std::uint32_t>(fields_[static_cast<std::size_t>(group.firstField + i)].width);
    }
    std::int64_t total = 0;
    for (const std::uint32_t n : lengths) total += n;
    const std::int64_t start = offset + static_cast<std::int64_t>(pos);
    if (!inside || start + total > size) {
        RecordError(r);
        MessageNumber(N(Err::CheckDataOutsideFile), g);
        return false;
    }
    if (!group.allFixed) group.spans.push_back({offset, start + total, entry, r});
    bodies_.resize(static_cast<std::size_t>(total));
    if (total > 0) group.data->ReadAt(start, bodies_.data(), total);
    std::size_t at = 0;
    for (std::int32_t i = 0; i < group.fieldCount; ++i) {
        const std::int32_t fi = group.firstField + i;
        const std::uint32_t length = lengths[static_cast<std::size_t>(i)];
        TDbField* probe = probes_[static_cast<std::size_t>(fi)].get();
        const TNativeFieldRecord& f = fields_[static_cast<std::size_t>(fi)];
        bool read = true;
        if (probe) {
            try {
                probe->UnpackFromBase(kNativeBase, bodies_.data() + at, static_cast<std::int32_t>(length),
                                      TString::Copy(f.subtype));
            } catch (...) {
                read = false;
            }
        }
        at += length;
        if (!read) {
            RecordError(r);
            MessageText(N(Err::CheckFieldUnreadable), f.name);
            return false;
        }
    }
    return true;
}

bool TBaseChecker::CheckOverlaps(TDbSubset& result) {
    // Bodies are only ever appended, each address entry to a new end: of two
    // entries whose data overlaps, the later one is the damaged one.
    std::vector<std::pair<std::int32_t, std::int32_t>> damaged;  // record, group
    for (std::int32_t g = 0; g < static_cast<std::int32_t>(groups_.size()); ++g) {
        std::vector<TGroup::TSpan>& spans = groups_[static_cast<std::size_t>(g)].spans;
        std::sort(spans.begin(), spans.end(), [](const TGroup::TSpan& a, const TGroup::TSpan& b) {
            return a.start != b.start ? a.start < b.start : a.entry < b.entry;
        });
        const TGroup::TSpan* owner = nullptr;
        for (const TGroup::TSpan& span : spans) {
            if (owner && span.start < owner->end) {
                if (span.entry > owner->entry) {
                    damaged.emplace_back(span.record, g);
                    continue;
                }
                damaged.emplace_back(owner->record, g);
            }
            if (!owner || span.end > owner->end || span.entry < owner->entry) owner = &span;
        }
        spans.clear();
    }
    std::sort(damaged.begin(), damaged.end());
    damaged.erase(std::unique(damaged.begin(), damaged.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  damaged.end());
    for (const auto& [r, g] : damaged) {
        RecordError(r);
        MessageNumber(N(Err::CheckDataOverlaps), g);
        result.ExcludeRange(r, 1);
    }
    return damaged.empty();
}

bool TBaseChecker::CheckCounts() {
    bool sound = true;
    if (deletedBytes_ < (static_cast<std::int64_t>(count_) + 7) / 8) {
        MessageText(N(Err::CheckFileMismatch), ".dxx");
        sound = false;
    }
    std::int64_t slots = 0;
    for (std::int64_t byte = 0; byte * 8 < slotBits_; ++byte) {
        std::uint8_t bits = slots_[static_cast<std::size_t>(byte)];
        const std::int64_t past = (byte + 1) * 8 - slotBits_;
        if (past > 0) bits = static_cast<std::uint8_t>(bits & (0xFF << past));
        slots += std::popcount(bits);
    }
    // Records past the count are hidden by the header.
    if (slots > count_) {
        hidden_ = static_cast<std::int32_t>(std::min<std::int64_t>(slots - count_, INT32_MAX));
        MessageText(N(Err::CheckFileMismatch), ".axx");
        sound = false;
    }
    bool keyed = false;
    for (const TNativeFieldRecord& f : fields_) keyed |= (f.flags & kFlagKey) != 0;
    if (keyed) {
        const std::unique_ptr<TReadOnlyFile> iii = TReadOnlyFile::Open(base_ + ".iii");
        if (!iii || iii->Size() != static_cast<std::int64_t>(count_) * 4) {
            MessageText(N(Err::CheckFileMismatch), ".iii");
            sound = false;
        }
    }
    return sound;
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

namespace {

std::vector<std::uint8_t> WholeFile(const std::string& name) {
    const std::unique_ptr<TReadOnlyFile> file = TReadOnlyFile::Open(name);
    return file ? file->ReadHead(file->Size()) : std::vector<std::uint8_t>();
}

bool PutFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The field records the native driver lays out for the pattern.
std::vector<TNativeFieldRecord> LayOut(const TDbRecordPattern& pattern) {
    std::vector<TNativeFieldRecord> fields;
    std::int32_t nextSlot[2] = {0, 0};
    std::int32_t nextOwnGroup = 2;
    for (std::int32_t i = 0; i < pattern.Count(); ++i) {
        const TFieldDesc& d = pattern.Item(i);
        const TNativeLayout layout = NativeFieldLayout(kNativeBase, d);
        TNativeFieldRecord f;
        f.type = d.type;
        f.name = d.name.ToStdString();
        f.flags = d.flags;
        f.subtype = d.subtype.ToStdString();
        f.kind = layout.kind;
        f.width = layout.kind == kStorageFixed ? layout.width : 0;
        if (layout.ownFiles) {
            f.group = std::min(nextOwnGroup++, kNativeMaxGroup);
        } else {
            f.group = layout.kind == kStorageFixed ? 0 : 1;
            f.slot = nextSlot[f.group]++;
        }
        fields.push_back(std::move(f));
    }
    return fields;
}

// Whether every library of the base is empty.
bool LibrariesEmpty(TBaseDriver& base) {
    for (std::int32_t i = 0; i < base.GetEmbeddedCount(); ++i) {
        TBaseDriver* library = base.OpenEmbeddedBase(base.GetEmbeddedName(i));
        if (!library) return false;
        const bool empty = library->RecordCount() == 0;
        CloseBase(library);
        if (!empty) return false;
    }
    return true;
}

// A copy of the native base `name` in `folder` (its group files linked, not
// copied) whose small files are mended from what the files hold: the header
// from the destination's pattern when it does not parse, the record count
// from the slot map (or the storage when the slot map is empty), the slot
// map, deleted set and key index made anew when they do not fit that count,
// and an embedded volume that does not open replaced by a copy of the
// destination's when its libraries are empty (the references are then
// dropped). The copy's name, or empty when nothing can be mended.
std::string MendedCopy(const std::string& name, const std::string& folder, TBaseDriver& destination) {
    namespace fs = std::filesystem;
    const fs::path source(name);
    const std::string leaf = source.filename().string();
    const std::string copy = (fs::path(folder) / leaf).string();
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator(source.parent_path().empty() ? "." : source.parent_path(), error)) {
        const std::string file = entry.path().filename().string();
        if (file.size() != leaf.size() + 4 || file.compare(0, leaf.size(), leaf) != 0) continue;
        const std::string ext = file.substr(leaf.size());
        const bool group = ext.size() == 4 && (ext[1] == 'a' || ext[1] == 'd') &&
                           std::isdigit(static_cast<unsigned char>(ext[2])) &&
                           std::isdigit(static_cast<unsigned char>(ext[3]));
        if (group)
            fs::create_symlink(fs::absolute(entry.path()), copy + ext, error);
        else if (ext == ".rvx" || ext == ".axx" || ext == ".dxx" || ext == ".iii" || ext == ".emb" ||
                 ext == ".jnl")
            fs::copy_file(entry.path(), copy + ext, error);
        if (error) return std::string();
    }
    // Nothing is mended without data.
    if (!FileExists(copy + ".d00") && !FileExists(copy + ".d01")) return std::string();
    TNativeHeader header;
    std::string found;
    const std::vector<std::uint8_t> rvx = WholeFile(copy + ".rvx");
    if (ParseNativeHeader(rvx.data(), rvx.size(), header, found) != THeaderParse::Ok) {
        TDbRecordPattern pattern;
        destination.GetRecordPattern(pattern);
        header = TNativeHeader();
        header.fields = LayOut(pattern);
    }
    // The records the files hold.
    std::vector<std::uint8_t> axx = WholeFile(copy + ".axx");
    const std::int64_t bits =
        axx.empty() ? 0 : SlotMapBitLength(static_cast<std::int64_t>(axx.size()), axx.back());
    std::int64_t count = 0;
    for (std::int64_t b = 0; b < bits; ++b)
        count += (axx[static_cast<std::size_t>(b / 8)] >> (7 - b % 8)) & 1;
    if (axx.empty()) {
        std::int32_t width = 0;
        bool variable = false;
        for (const TNativeFieldRecord& f : header.fields) {
            if (f.group == 0 && f.kind == kStorageFixed) width += f.width;
            variable |= f.group == 0 && f.kind != kStorageFixed;
        }
        std::error_code sizeError;
        if (width > 0 && !variable)
            count = static_cast<std::int64_t>(fs::file_size(copy + ".d00", sizeError)) / width;
        else
            count = static_cast<std::int64_t>(fs::file_size(copy + ".a01", sizeError)) / 4;
        if (sizeError) count = 0;
        axx.assign(static_cast<std::size_t>((count + 7) / 8), 0xFF);
        if (count % 8 != 0) axx.back() = static_cast<std::uint8_t>(0xFF << (8 - count % 8));
        if (!PutFile(copy + ".axx", axx)) return std::string();
    }
    if (count > INT32_MAX) return std::string();
    header.count = static_cast<std::uint32_t>(count);
    std::vector<std::uint8_t> bytes = NativeBanners();
    const std::vector<std::uint8_t> tail = SerializeHeaderTail(header);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    if (!PutFile(copy + ".rvx", bytes)) return std::string();
    if (WholeFile(copy + ".dxx").size() < static_cast<std::size_t>((count + 7) / 8) &&
        !PutFile(copy + ".dxx", std::vector<std::uint8_t>(static_cast<std::size_t>((count + 7) / 8), 0)))
        return std::string();
    bool keyed = false;
    for (const TNativeFieldRecord& f : header.fields) keyed |= (f.flags & kFlagKey) != 0;
    // An index that is not the records' order once each is built again from
    // the keys at the open.
    if (keyed && WholeFile(copy + ".iii").size() != static_cast<std::size_t>(count) * 4 &&
        !PutFile(copy + ".iii", std::vector<std::uint8_t>(static_cast<std::size_t>(count) * 4, 0)))
        return std::string();
    bool volume = false;
    try {
        TVolumeContainer opened(copy + ".emb", 0, false);
        volume = true;
    } catch (...) {
        volume = false;
    }
    if (!volume) {
        bool libraries = false;
        for (const TNativeFieldRecord& f : header.fields) libraries |= f.type == kLibRefField;
        if (!libraries) {
            // A base without libraries needs only an empty volume.
            try {
                TVolumeContainer fresh(copy + ".emb", 0, true);
            } catch (...) {
                return std::string();
            }
        } else {
            // The destination's empty libraries, as its update leaves them.
            if (destination.BaseType() != kNativeBase || !LibrariesEmpty(destination)) return std::string();
            destination.Update();
            const std::string own = destination.GetBaseInfo().path.ToStdString() + ".emb";
            std::error_code copyError;
            fs::copy_file(own, copy + ".emb", fs::copy_options::overwrite_existing, copyError);
            if (copyError) return std::string();
        }
    }
    return copy;
}

// The repair of a native base by name: the check marks the records whose
// storage is whole (its log lists the others), and only those are copied;
// a base that does not open, or whose header hides records, is repaired
// from a mended copy. The log ends with the records recovered and dropped.
std::int32_t RepairNative(std::string_view name, TBaseDriver& destination, std::int32_t flags,
                          std::int32_t limit) {
    const std::string base(name);
    TBaseChecker checker;
    std::int32_t hidden = 0;
    TBaseDriver* source = nullptr;
    const auto open = [&](const std::string& which) {
        try {
            source = OpenBase(kNativeBase, which);
        } catch (...) {
            source = nullptr;
        }
    };
    // The files are checked as found before the open, which drops records
    // past the header's count; a writer's unfinished changes are first
    // undone by the open.
    const bool unfinished = FileExists(base + ".jnl");
    if (unfinished) open(base);
    std::string folder;
    std::string from = base;
    struct TCleanUp {
        TBaseDriver*& source;
        std::string& folder;
        ~TCleanUp() {
            RunInDestructor([this] {
                if (source) CloseBase(source);
            });
            std::error_code error;
            if (!folder.empty()) std::filesystem::remove_all(folder, error);
        }
    } cleanUp{source, folder};
    {
        // As many positions as the header counts, within reason.
        std::int64_t counted = source ? source->RecordCount() : 0;
        const std::vector<std::uint8_t> rvx = WholeFile(base + ".rvx");
        if (!source && rvx.size() >= 108)
            counted = static_cast<std::int32_t>(vqbytes::LoadLE32(rvx.data() + 104));
        std::unique_ptr<TDbSubset> probe =
            TDbSubset::CreateTmp(static_cast<std::int32_t>(std::clamp<std::int64_t>(counted, 1, 1 << 24)));
        try {
            checker.Run(base, nullptr, *probe, false);
        } catch (...) {
            // A count past the probe: the open decides.
        }
        hidden = checker.HiddenRecords();
    }
    if (!unfinished && hidden == 0) open(base);
    if (!source || hidden > 0) {
        folder = vqbase::MakePrivateTempFolder("vq-repair-");
        from = folder.empty() ? std::string() : MendedCopy(base, folder, destination);
        if (from.empty()) {
            if (source) {
                from = base;
            } else {
                ShowMessageDlg(std::string(vqdb::MessageText(N(Err::RecoveryFailed))).c_str(), 1, 4);
                return -1;
            }
        } else {
            if (source) CloseBase(source);
            source = nullptr;
            try {
                source = OpenBase(kNativeBase, from);
            } catch (...) {
                source = nullptr;
            }
            if (!source) {
                ShowMessageDlg(std::string(vqdb::MessageText(N(Err::RecoveryFailed))).c_str(), 1, 4);
                return -1;
            }
        }
    }
    const std::int32_t count = source->RecordCount();
    std::unique_ptr<TDbSubset> intact = TDbSubset::CreateTmp(std::max(count, 1));
    TBaseChecker whole;
    whole.Run(from, checker.LogName().empty() ? nullptr : checker.LogName().c_str(), *intact, false);
    // Records past the count the check knew of are not in its subset.
    intact->ExcludeRange(count, intact->MaxLength() - count);
    // A base open here with records not yet on disk is read as the driver
    // has it.
    const bool checked = whole.RecordCount() == count;
    const std::int32_t before = destination.RecordCount();
    const std::int32_t through =
        RepairBase(*source, destination, checked ? intact.get() : nullptr, flags, limit);
    const std::int32_t recovered = destination.RecordCount() - before;
    TTraceFile report;
    report.SetFileName(whole.LogName());
    report.WriteLine(FormatMessage(N(Err::RecoveredRecords), recovered));
    report.WriteLine(FormatMessage(N(Err::DroppedRecords), count - recovered));
    report.WriteOut();
    return through;
}

}  // namespace

std::int32_t RepairBaseByName(std::string_view name, std::int32_t type, TBaseDriver& destination,
                              std::int32_t flags, std::int32_t limit) {
    if (type == kNativeBase) return RepairNative(name, destination, flags, limit);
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
