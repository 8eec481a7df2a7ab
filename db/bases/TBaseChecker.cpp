// The native base check (TBaseChecker).
// Every file of the checked base is opened for reading only, so a check
// changes nothing and runs on read-only media.
#include "db/bases/TBaseChecker.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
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
#include "db/records/record/FieldFactory.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {

namespace {

// The header file is read up to this size: the header of any base the
// driver writes is far smaller, and a longer one is damaged.
constexpr std::int64_t kHeaderLimit = 64 << 20;

// Two decimal digits name the group, so kind 'a' and group 7 give ".a07". The closing 0 ends the
// array as a C string for the conversion to std::string.
std::string GroupExtension(char kind, std::int32_t group) {
    const char text[] = {'.', kind, char('0' + group / 10), char('0' + group % 10), 0};
    return text;
}

std::uint32_t N(Err code) {
    return Number(code);
}

}  // namespace

// Both are defined here because the header only forward-declares TDbField and TReadOnlyFile, and
// destroying the unique_ptr members needs the complete types.
TBaseChecker::TBaseChecker() = default;
TBaseChecker::~TBaseChecker() = default;

void TBaseChecker::Line(std::string_view text) {
    trace_.WriteLine(text);
}

void TBaseChecker::Message(std::int32_t number) {
    // The namespace has to be spelled out: inside the class the member MessageText hides the free
    // function that looks up the message.
    Line(vqdb::MessageText(static_cast<std::uint32_t>(number)));
}

void TBaseChecker::MessageText(std::int32_t number, std::string_view s) {
    Line(FormatMessage(static_cast<std::uint32_t>(number), s));
}

void TBaseChecker::MessageNumber(std::int32_t number, std::int64_t d) {
    Line(FormatMessage(static_cast<std::uint32_t>(number), d));
}

// Works in stages, each relying on the one before: the header gives the count and fields, the
// fields give the groups, the groups give the files to open, and the records are then read through
// those files. A failed stage ends the run, but still through Finish, so that the log is written.
// State of an earlier run is reset first, since one checker may run several times.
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
    headerRefused_ = false;
    hidden_ = 0;
    deletedBytes_ = 0;

    // The result subset must hold every record: checked before the log
    // gains a line.
    {
        // Reads just the four count bytes at offset 104, so 108 bytes must exist. A missing or
        // shorter header is passed over silently here, because CheckHeader reports it once the log
        // is set.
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
        // Called even when CheckFiles has failed, because it logs the fields that cannot be made;
        // the log then names those as well as the missing files.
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

// Dropping the groups closes their data and address files. The record count and the hidden count
// are left alone, as the getters serve them after the run.
void TBaseChecker::Finish() {
    groups_.clear();
    slots_.clear();
    trace_.WriteOut();
}

// Fills count_ and fields_ for the later stages. False means nothing further can be checked; a
// header that the driver would refuse but that still parses sets headerRefused_ instead and lets
// the run go on to the records.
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
    // This must come before the banner is looked at, since VersionBannerText gets a bare pointer
    // and no length.
    if (bytes.size() < kNativeHeaderStart) {
        MessageText(N(Err::CheckStructureError), ".rvx");
        return false;
    }
    if (VersionBannerText(bytes.data()) != kNativeVersionBanner) {
        MessageText(N(Err::CheckInvalidSignature), ".rvx");
        // The driver refuses the base, so it does not pass; the rest is read
        // as this version's header and the records are checked.
        headerRefused_ = true;
        const std::vector<std::uint8_t> banners = NativeBanners();
        // Puts the expected banner bytes after the first kNativeBannerSize into the copy in
        // memory, so that ParseNativeHeader is not stopped by the difference already reported. The
        // file itself stays as it is.
        std::copy(banners.begin() + kNativeBannerSize, banners.end(), bytes.begin() + kNativeBannerSize);
    }
    // Tested on the raw bytes before parsing, so that a negative count gets its own message and
    // not the general one about structure.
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
    // Clearing all positions now means that a run which fails at a later stage leaves no record
    // marked as passed; CheckRecords sets them again one run at a time.
    if (count_ > 0) result.ExcludeRange(0, count_);
    fields_ = std::move(header.fields);
    // Puts the fields of one group side by side in slot order. DeriveGroups describes a group by
    // its first index and a count, and CheckBodies walks the bodies in this order, so both depend
    // on the sort.
    std::stable_sort(fields_.begin(), fields_.end(),
                     [](const TNativeFieldRecord& a, const TNativeFieldRecord& b) {
                         return a.group != b.group ? a.group < b.group : a.slot < b.slot;
                     });
    // The driver refuses a second key field and a library reference as the
    // key: such a base does not pass either.
    bool keyed = false;
    // Each key field is logged, but one ordinary key field is no error. The base is refused from
    // the second key field on, or when a key field is a library reference.
    for (const TNativeFieldRecord& f : fields_) {
        if (!(f.flags & kFlagKey)) continue;
        Message(N(Err::CheckKeyFlagInParent));
        if (keyed || f.type == kLibRefField) headerRefused_ = true;
        keyed = true;
    }
    return true;
}

// Checks the files that do not belong to a field group and loads the slot map for CheckRecord and
// CheckCounts. A bad embedded volume is only remembered in volumeBad_, while a missing or
// unopenable .axx or .dxx returns false and ends the run.
bool TBaseChecker::CheckFiles() {
    bool failed = false;
    // Both names are tried before returning, so that one run reports both if both are missing.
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
    // An empty map has no last byte to take the bit length from. With zero bits the run goes on,
    // and the first record, if the header counts any, fails in CheckRecord.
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
    // A journal left beside the base is logged as a notice; it does not make the check fail.
    if (FileExists(base_ + ".jnl")) MessageText(N(Err::CheckUnfinishedWrites), ".jnl");
    return true;
}

// Tries the volume on a temporary copy and reads the libraries that the fields refer to.
// CheckHeader must have filled fields_ before.
bool TBaseChecker::CheckVolume() {
    const std::unique_ptr<TReadOnlyFile> emb = TReadOnlyFile::Open(base_ + ".emb");
    if (!emb || emb->Size() < kVolumeHeaderSize || emb->Size() > INT32_MAX) return false;
    // The volume is opened on a copy: opening may write, the check does not.
    std::string copy = (std::filesystem::temp_directory_path() / "vq-check-XXXXXX").string();
    const int fd = ::mkstemp(copy.data());
    // Failing to create or fill the copy says nothing about the base itself, so it is not counted
    // as a bad volume.
    if (fd < 0) return true;
    bool written = true;
    std::vector<std::uint8_t> bytes(1 << 16);
    for (std::int64_t at = 0; at < emb->Size() && written;) {
        const std::int64_t n =
            std::min<std::int64_t>(static_cast<std::int64_t>(bytes.size()), emb->Size() - at);
        emb->ReadAt(at, bytes.data(), n);
        // A short write ends the loop as a failure, and the incomplete copy is then not opened,
        // since it would look like a damaged volume.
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
                // The records are read for their effect alone: damage shows as an exception, which
                // the handler below turns into a failed volume.
                for (std::int32_t r = 0; r < library.RecordCount(); ++r) library.Read(r, record);
            }
        } catch (...) {
            opened = false;
        }
    }
    ::unlink(copy.c_str());
    return opened;
}

// Turns the sorted field list into groups and makes one probe field per descriptor. It logs fields
// that cannot be made but returns nothing; those set headerRefused_, which fails the base at the
// end of CheckRecords.
void TBaseChecker::DeriveGroups() {
    std::int32_t count = 0;
    // The highest group number sets the size, so unused numbers still get an entry. Fields in
    // groups 0, 0 and 2 give three groups, with group 1 keeping a fieldCount of 0.
    for (const TNativeFieldRecord& f : fields_) count = std::max(count, f.group + 1);
    groups_.clear();
    groups_.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(fields_.size()); ++i) {
        const TNativeFieldRecord& f = fields_[static_cast<std::size_t>(i)];
        TGroup& g = groups_[static_cast<std::size_t>(f.group)];
        // Only the first field met sets firstField. The rest of the group follows directly after
        // it because fields_ is sorted by group.
        if (g.fieldCount == 0) g.firstField = i;
        ++g.fieldCount;
        if (f.kind != kStorageFixed) g.allFixed = false;
        // Adds up the fixed widths. For a group with only fixed fields this is the size of one
        // record, by which CheckRecord multiplies the slot number.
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
                // A subtype its type does not take (Error 806): the driver
                // refuses such a key at the open and makes no record of
                // the base's fields, so the base does not pass.
                probe.reset();
                MessageText(N(Err::CheckFieldUnreadable), f.name);
                headerRefused_ = true;
            }
        }
        // A null is stored too, to keep probes_ parallel to fields_: CheckBodies uses the same
        // index for both.
        probes_.push_back(std::move(probe));
    }
}

// Goes through all groups even after a failure, so that the log lists each file that is missing or
// cannot be opened. CheckRecord uses the handles without testing them, so it may run only after
// this has returned true.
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
        // A group of fixed fields needs no address file, because its records are found from slot
        // number and width alone.
        if (!group.allFixed) group.address = open('a', g);
        group.data = open('d', g);
    }
    return ok;
}

// Checks the records in order, marks those that pass, then runs the checks that need the whole
// base. If the user cancels, the records not reached stay unmarked and do not count as errors, so
// the result speaks for the records checked.
bool TBaseChecker::CheckRecords(TDbSubset& result) {
    std::unique_ptr<TProgressRun> run;
    if (progress_)
        run = std::make_unique<TProgressRun>(
            std::string(vqdb::MessageText(N(Err::CheckingBaseForErrors))).c_str(), 1);
    bool errors = false;
    // The passing records, set in runs at the end.
    std::int32_t runStart = -1;
    // Marks the open run up to but not including end, and closes it. If records 0 to 4 pass and 5
    // fails, the call with 5 includes five positions from 0. Without an open run it does nothing.
    const auto flushRun = [&](std::int32_t end) {
        if (runStart >= 0) result.IncludeRange(runStart, end - runStart);
        runStart = -1;
    };
    // Starts one before the first bit, so that record 0 begins its search at bit 0.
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
    // Closes a run still open when the loop ends. It must come before CheckOverlaps, which takes
    // records out again; marking them afterwards would bring the damaged ones back.
    flushRun(r);
    run.reset();
    if (!CheckOverlaps(result)) errors = true;
    if (!CheckCounts()) errors = true;
    if (volumeBad_ || headerRefused_) errors = true;
    Message(N(errors ? Err::CheckBaseContainsErrors : Err::CheckBaseFreeFromErrors));
    Message(N(stop_ ? Err::CheckingInterrupted : Err::CheckingDone));
    return !errors;
}

// Records count from 0 here and from 1 in the log. Widening before the addition keeps the largest
// record number from overflowing.
void TBaseChecker::RecordError(std::int32_t r) {
    MessageNumber(N(Err::CheckUnableToReadGame), static_cast<std::int64_t>(r) + 1);
}

void TBaseChecker::BadAddress(std::int32_t r, std::int32_t group) {
    RecordError(r);
    MessageNumber(N(Err::CheckBadFieldAddressValue), group);
    // The warning about the remaining records is logged once per run, with cw01_ remembering that
    // it was given.
    if (!cw01_) Message(N(Err::CheckRestMayMismatch));
    cw01_ = true;
}

// Finds the record's slot, then checks its data in each group. slotBit carries the slot of the
// previous record in and this record's slot out, so calls must be made for successive records
// without a gap.
bool TBaseChecker::CheckRecord(std::int32_t r, std::int64_t& slotBit) {
    // Records are checked in order: the slot of record r is the next set
    // bit after the slot of record r - 1.
    std::int64_t s = slotBit + 1;
    while (s < slotBits_) {
        // The bits of this byte from s on (bit 0x80 is the byte's first).
        const auto byte = static_cast<std::uint8_t>(slots_[static_cast<std::size_t>(s / 8)] << (s % 8));
        // Shifting drops the bits before s, so the leading zeros give the distance to the next set
        // bit. With byte 0x24 and s at 3, the shift gives 0x20, which has two leading zeros, and s
        // becomes 5.
        if (byte != 0) {
            s += std::countl_zero(byte);
            break;
        }
        // Nothing is left in this byte, so go to the start of the next: 10 becomes 16.
        s += 8 - s % 8;
    }
    // Also catches a bit found in the last byte but past the map's bit length. The later records
    // would find no slot either, so stop_ ends the loop after this one report.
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
            // Slot s takes the bytes from s * width up to (s + 1) * width. With width 20, slot 3
            // takes bytes 60 to 79, so the file must hold at least 80.
            if ((s + 1) * group.width > group.data->Size()) {
                RecordError(r);
                Message(N(Err::CheckInvalidFixedAddress));
                passed = false;
            } else if (!CheckBodies(r, g, s * group.width, -1)) {
                passed = false;
            }
            continue;
        }
        // The address file holds one 32-bit entry per slot, with overflow entries reached through
        // negative values.
        const std::int64_t entries = group.address->Size() / 4;
        if (s >= entries) {
            RecordError(r);
            MessageNumber(N(Err::CheckRecordNumberBeyondAddressFile), g);
            passed = false;
            continue;
        }
        const std::int32_t a = group.address->Int32(s);
        // No data in this group: every field of the group is empty, as the
        // driver reads it (the bulk append writes such entries itself).
        if (a == kNoGroupData) continue;
        // A negative entry names another entry of the same file, which holds the offset: -500
        // leads to entry 500. That one must lie within the file and may not be negative in turn,
        // so there is a single step. The value is widened before it is negated because the lowest
        // 32-bit number has no positive counterpart.
        if (a < 0) {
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

// Works out the length of each field, makes sure the whole record lies in the data file, and then
// unpacks the fields one after another. For a fixed group entry is -1 and no span is kept, as its
// records cannot share bytes.
bool TBaseChecker::CheckBodies(std::int32_t r, std::int32_t g, std::int64_t offset, std::int32_t entry) {
    TGroup& group = groups_[static_cast<std::size_t>(g)];
    const std::int64_t size = group.data->Size();
    std::vector<std::uint32_t> lengths(static_cast<std::size_t>(group.fieldCount));
    std::size_t pos = 0;
    bool inside = offset <= size;
    if (inside && !group.allFixed) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(group.fieldCount) * kNativeLengthBytes);
        // The length header has no more than kNativeLengthBytes per field, but a short record at
        // the end of the file may leave fewer bytes. The read is cut there, and DecodeBodyLength
        // gets the count so that it stops at the same place.
        const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(bytes.size()), size - offset);
        if (n > 0) group.data->ReadAt(offset, bytes.data(), n);
        const std::uint8_t* head = bytes.data();
        for (std::int32_t i = 0; i < group.fieldCount && inside; ++i) {
            const TNativeFieldRecord& f = fields_[static_cast<std::size_t>(group.firstField + i)];
            // A fixed field in a variable group has no length in the header; its width comes from
            // the descriptor and pos does not move.
            if (f.kind == kStorageFixed)
                lengths[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(f.width);
            else
                inside = DecodeBodyLength(head, static_cast<std::size_t>(n), &pos,
                                          &lengths[static_cast<std::size_t>(i)]);
        }
    } else {
        // Also taken when the offset already lies past the file's end; the lengths do not matter
        // then, as the test below fails on inside.
        for (std::int32_t i = 0; i < group.fieldCount; ++i)
            lengths[static_cast<std::size_t>(i)] =
                static_cast<std::uint32_t>(fields_[static_cast<std::size_t>(group.firstField + i)].width);
    }
    // Summed in 64 bits, since damaged lengths could overflow 32.
    std::int64_t total = 0;
    for (const std::uint32_t n : lengths) total += n;
    const std::int64_t start = offset + static_cast<std::int64_t>(pos);
    // This must come before the buffer is sized: it limits total to the size of the file, so a
    // damaged length cannot ask for a huge allocation.
    if (!inside || start + total > size) {
        RecordError(r);
        MessageNumber(N(Err::CheckDataOutsideFile), g);
        return false;
    }
    // The span begins at the length header, not at the first body, so an overlap with the header
    // counts too. It is kept before unpacking, so a record with an unreadable field still takes
    // part in CheckOverlaps.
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
        // Moves on even where there is no probe, so that the field after a library reference is
        // read from its own first byte.
        at += length;
        if (!read) {
            RecordError(r);
            MessageText(N(Err::CheckFieldUnreadable), f.name);
            return false;
        }
    }
    return true;
}

// Sorts each group's spans by start and sweeps over them once, comparing each span with the
// current owner of the bytes. CheckBodies must have collected the spans for all records first.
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
            // With an owner at 0 to 50 from entry 2, a span at 30 to 60 from entry 7 is damaged
            // and skipped, so its end does not count against later spans. From entry 1 instead,
            // the owner is the damaged one and the span takes its place.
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
    // A record damaged in several groups is reported once, with its lowest group number, as the
    // pairs are sorted by record and then group.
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
    // The deleted set needs one bit per record, rounded up to whole bytes: 9 records need 2. A
    // longer file is accepted.
    if (deletedBytes_ < (static_cast<std::int64_t>(count_) + 7) / 8) {
        MessageText(N(Err::CheckFileMismatch), ".dxx");
        sound = false;
    }
    std::int64_t slots = 0;
    for (std::int64_t byte = 0; byte * 8 < slotBits_; ++byte) {
        std::uint8_t bits = slots_[static_cast<std::size_t>(byte)];
        const std::int64_t past = (byte + 1) * 8 - slotBits_;
        // Clears the bits past the map's end in the last byte. With 13 bits, byte 1 has 3 to drop,
        // and the mask 0xF8 keeps the first five.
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
        // The key index holds four bytes per record and must match exactly: 100 records need 400
        // bytes. It is required only when a field carries the key flag.
        if (!iii || iii->Size() != static_cast<std::int64_t>(count_) * 4) {
            MessageText(N(Err::CheckFileMismatch), ".iii");
            sound = false;
        }
    }
    return sound;
}

}  // namespace vqdb
