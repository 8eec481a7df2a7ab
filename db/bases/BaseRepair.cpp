// The repair of a base: every record that can still be read is copied into
// another base through the drivers; a native base is checked first and, when
// its small files are damaged, repaired from a mended copy of them.
#include "db/bases/BaseRepair.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "base/ByteOrder.h"
#include "base/Files.h"
#include "db/bases/TBaseChecker.h"
#include "db/bases/TNativeBase.h"
#include "db/core/ErrorCodes.h"
#include "db/core/FileUtils.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageFormat.h"
#include "db/core/MessageTable.h"
#include "db/core/NativeFormat.h"
#include "db/core/TReadOnlyFile.h"
#include "db/core/TTraceFile.h"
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

constexpr std::int32_t kRepairMovesMeaning = 22;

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
    const std::string title(vqdb::MessageText(Number(Err::BaseRecovery)));
    std::int32_t k = 0;
    {
        TRepairLibraries libraries;
        PairLibraries(source, destination, record, libraries);
        const TProgressRun run(title.c_str(), 1);
        std::int32_t moves = -1;
        if ((flags & 1) && !(flags & 2))
            for (std::int32_t i = 0; i < pattern.Count(); ++i)
                if (UnpackFieldMeaning(pattern.Item(i).name) == kRepairMovesMeaning) moves = i;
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
    // The files are checked as found, not through an open, whose copies
    // hold only the records within the header's count; a writer's
    // unfinished changes are first undone by the open.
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
                ShowMessageDlg(std::string(vqdb::MessageText(Number(Err::RecoveryFailed))).c_str(), 1, 4);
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
                ShowMessageDlg(std::string(vqdb::MessageText(Number(Err::RecoveryFailed))).c_str(), 1, 4);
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
    report.WriteLine(FormatMessage(Number(Err::RecoveredRecords), recovered));
    report.WriteLine(FormatMessage(Number(Err::DroppedRecords), count - recovered));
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
        ShowMessageDlg(std::string(vqdb::MessageText(Number(Err::RecoveryFailed))).c_str(), 1, 4);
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
