// Compressing and merging the libraries of a native base through a
// temporary base.
#include "db/bases/LibraryMaintenance.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/bases/LibraryFiles.h"
#include "db/bases/TLibRefTranslator.h"
#include "db/bases/TLibraryGroup.h"
#include "db/bases/TNativeBase.h"
#include "db/bases/TNativeRecordIO.h"
#include "db/core/FileUtils.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"
#include "db/core/TArrayFile.h"
#include "db/core/TVolumeContainer.h"
#include "db/core/TVolumeEntryFile.h"
#include "db/records/fields/TDbField.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/fields/TFieldDesc.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {
namespace {

// A base handle given back when the scope ends.
struct THeld {
    TBaseDriver* base = nullptr;
    THeld() = default;
    explicit THeld(TBaseDriver* b) : base(b) {}
    THeld(const THeld&) = delete;
    THeld& operator=(const THeld&) = delete;
    ~THeld() { Release(); }
    void Release() {
        TBaseDriver* b = base;
        base = nullptr;
        if (b) RunInDestructor([b] { CloseBase(b); });
    }
};

TNativeBase& Native(TBaseDriver& base) {
    auto* native = dynamic_cast<TNativeBase*>(&base);
    if (!native || !native->GetEmbeddedVolume()) FatalError(Err::BaseUnsupportedAction);
    return *native;
}

// Compression in place shows progress for bases of more records.
constexpr std::int32_t kProgressAbove = 5000;

std::int32_t Step(std::int32_t count) {
    return std::max(count / 30, 1);
}

std::string Text(Err code) {
    return std::string(MessageText(Number(code)));
}

// The temporary base: a name in the private folder whose header file this
// call made itself (O_EXCL), so that no other file is taken over; the base
// is then created over it with the pattern.
class TTempBase {
public:
    explicit TTempBase(const TDbRecordPattern& pattern) {
        for (int tries = 0;; ++tries) {
            name_ = MakeTempBaseName();
            const std::string header = name_.ToStdString() + ".rvx";
            const int fd = ::open(header.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::close(fd);
                break;
            }
            if (errno != EEXIST || tries > 1000) FatalError(Err::ArrayCannotCreateFile, header.c_str());
        }
        try {
            base_ = CreateBaseByType(kNativeBase, name_.View(), pattern);
        } catch (...) {
            Erase();
            throw;
        }
        if (!base_) {
            Erase();
            FatalError(Err::ArrayCannotCreateFile, name_.ToStdString().c_str());
        }
    }
    TTempBase(const TTempBase&) = delete;
    TTempBase& operator=(const TTempBase&) = delete;
    // Closes the base; its files stay unless Discard ran.
    ~TTempBase() { Close(); }

    TNativeBase& Base() { return Native(*base_); }
    const TString& Name() const { return name_; }
    void Close() {
        TBaseDriver* b = base_;
        base_ = nullptr;
        if (b) RunInDestructor([b] { CloseBase(b); });
    }
    // Closes the base and erases its files.
    void Discard() {
        Close();
        Erase();
    }

private:
    void Erase() {
        RunInDestructor([this] { EraseBaseFiles(kNativeBase, name_.View()); });
    }

    TString name_;
    TBaseDriver* base_ = nullptr;
};

bool IsLibraryOf(TBaseDriver& base, const TString& name) {
    const std::int32_t count = base.GetEmbeddedCount();
    for (std::int32_t i = 0; i < count; ++i)
        if (NameEquals(base.GetEmbeddedName(i), name)) return true;
    return false;
}

// Puts library `name` of `from` in place of the library of that name of
// `to`: the open library driver of `to` closes its files, the files are
// replaced in `to`'s volume and the driver opens them again. `from` must be
// up to date (Update) so that its volume holds every byte.
void ReplaceLibrary(TNativeBase& to, TNativeBase& from, const TString& name) {
    THeld library(to.OpenEmbeddedBase(name));
    if (!library.base) FatalError(Err::BaseOpenedBaseIsNotRegistered);
    auto* target = dynamic_cast<TNativeBase*>(library.base);
    if (!target) FatalError(Err::BaseUnsupportedAction);
    TVolumeContainer& source = *from.GetEmbeddedVolume();
    TVolumeContainer& volume = *to.GetEmbeddedVolume();
    const std::string leaf = name.ToStdString();
    target->CloseFiles();
    for (const std::string& file : ListLibraryFiles(volume, leaf)) volume.ReleaseFiles(file, 0);
    for (const std::string& file : ListLibraryFiles(source, leaf)) CopyVolumeFile(source, file, volume, file);
    volume.Update();
    target->Open();
}

// The library-reference fields of a pattern, reference-only, with the
// library each names.
struct TRefFields {
    TDbRecordPattern pattern;
    std::vector<TString> libraries;
};

TRefFields ReferenceFields(const TDbRecordPattern& pattern, const TString* only) {
    TRefFields refs;
    for (std::int32_t i = 0; i < pattern.Count(); ++i) {
        const TFieldDesc& d = pattern.Item(i);
        if (d.type != kLibRefField) continue;
        if (only && !NameEquals(d.subtype, *only)) continue;
        TFieldDesc& added = refs.pattern.Add(d);
        added.flags |= kFlagRefOnly;
        refs.libraries.push_back(d.subtype);
    }
    return refs;
}

// The new references of the base's records, kept in the base's volume from
// the moment the new libraries are in it until every record holds them: a
// base opened with them still there gets them written first.
constexpr std::string_view kPendingReferences = "~references.pending";
// Room for the volume's directory and extent tables as it takes them.
constexpr std::int64_t kVolumeSlack = 65536;

// Per record, the new value of each reference field (in the order of the
// reference fields); -1 for no reference.
struct TNewReferences {
    std::int32_t fields = 0;
    std::vector<std::int32_t> values;
    std::int32_t Records() const {
        return fields > 0 ? static_cast<std::int32_t>(values.size()) / fields : 0;
    }
};

std::int32_t Mapped(const std::vector<std::int32_t>& map, std::int32_t v) {
    return v >= 0 && v < static_cast<std::int32_t>(map.size())
               ? std::max(map[static_cast<std::size_t>(v)], -1)
               : -1;
}

// Each record's references through the map of their field (kept where the
// field has none).
TNewReferences MapReferences(TNativeBase& base, const TRefFields& refs,
                             const std::vector<const std::vector<std::int32_t>*>& maps) {
    TNewReferences out;
    out.fields = refs.pattern.Count();
    const std::int32_t count = base.RecordCount();
    out.values.reserve(static_cast<std::size_t>(count) * static_cast<std::size_t>(out.fields));
    TDbRecord record(refs.pattern);
    base.EnableFastAccess(&record);
    for (std::int32_t r = 0; r < count; ++r) {
        base.Read(r, record);
        for (std::int32_t f = 0; f < out.fields; ++f) {
            const std::vector<std::int32_t>* map = maps[static_cast<std::size_t>(f)];
            const std::int32_t v = record.GetField(f).GetInt();
            out.values.push_back(map ? Mapped(*map, v) : v);
        }
    }
    base.DisableFastAccess();
    return out;
}

std::vector<std::uint8_t> Serialize(const TNewReferences& refs) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(8 + refs.values.size() * 4);
    const auto put = [&](std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(u >> shift));
    };
    put(refs.Records());
    put(refs.fields);
    for (const std::int32_t v : refs.values) put(v);
    return bytes;
}

// The pending references of the volume; 945 for a damaged entry.
TNewReferences LoadPending(TVolumeContainer& volume, const std::string& base) {
    TNewReferences out;
    TArray file(TVolumeEntryFile::Open(-1, kPendingReferences, volume, 0), 1);
    const std::int32_t size = file.Count();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(size, 0)));
    if (size > 0) file.Read(0, bytes.data(), static_cast<std::uint32_t>(size));
    file.Close();
    const auto get = [&](std::size_t at) {
        std::uint32_t u = 0;
        for (int i = 3; i >= 0; --i) u = u << 8 | bytes[at + static_cast<std::size_t>(i)];
        return static_cast<std::int32_t>(u);
    };
    if (bytes.size() < 8) FatalError(Err::BaseCorrupted, base.c_str());
    const std::int32_t records = get(0);
    out.fields = get(4);
    if (records < 0 || out.fields < 0 || (out.fields == 0 && records != 0) ||
        bytes.size() !=
            8 + std::size_t{4} * static_cast<std::size_t>(records) * static_cast<std::size_t>(out.fields))
        FatalError(Err::BaseCorrupted, base.c_str());
    out.values.resize(static_cast<std::size_t>(records) * static_cast<std::size_t>(out.fields));
    for (std::size_t i = 0; i < out.values.size(); ++i) out.values[i] = get(8 + 4 * i);
    return out;
}

// Writes the new references into the base's records (as many as both
// have).
void WriteReferences(TNativeBase& base, const TRefFields& refs, const TNewReferences& values) {
    if (values.fields != refs.pattern.Count()) FatalError(Err::BaseCorrupted);
    const std::int32_t count = std::min(base.RecordCount(), values.Records());
    TProgressRun progress(Text(Err::ModifyingBase).c_str(), Step(count));
    TDbRecord record(refs.pattern);
    std::size_t at = 0;
    for (std::int32_t r = 0; r < count; ++r) {
        base.Read(r, record);
        for (std::int32_t f = 0; f < record.Count(); ++f) record.GetField(f).SetInt(values.values[at++]);
        base.Write(r, record);
        ProgressStep(r + 1, count);
    }
}

// Puts the libraries `names` of `from` (up to date) in place of those of
// `to`, with the new references beside them, in one update of the volume;
// the open library drivers of `to` close their files and open the new
// ones. Then `rewrite` gives the base's records their new references, the
// base is updated and the pending references go. A failure after the
// volume took the new libraries leaves them there with the pending
// references, which the next open of the base (or a retry here) writes.
void Relink(TNativeBase& to, TNativeBase& from, const std::vector<TString>& names,
            const TNewReferences& references, const std::function<void()>& rewrite) {
    std::vector<std::unique_ptr<THeld>> held;
    std::vector<TNativeBase*> targets;
    for (const TString& name : names) {
        held.push_back(std::make_unique<THeld>(to.OpenEmbeddedBase(name)));
        if (!held.back()->base) FatalError(Err::BaseOpenedBaseIsNotRegistered);
        auto* target = dynamic_cast<TNativeBase*>(held.back()->base);
        if (!target) FatalError(Err::BaseUnsupportedAction);
        targets.push_back(target);
    }
    TVolumeContainer& source = *from.GetEmbeddedVolume();
    TVolumeContainer& volume = *to.GetEmbeddedVolume();
    const std::vector<std::uint8_t> pending = Serialize(references);
    // The volume takes the libraries and the references in one update
    // through a new file, which needs it whole in memory; else nothing is
    // changed. The old libraries' space is taken again by the new ones.
    std::int64_t more = static_cast<std::int64_t>(pending.size()) + kVolumeSlack;
    for (const TString& name : names)
        for (const std::string& file : ListLibraryFiles(source, name.ToStdString())) {
            TArray f(TVolumeEntryFile::Open(-1, file, source, 0), 1);
            more += f.Count() + kExtentTableSize;
            f.Close();
        }
    if (!volume.KeepWhole(more))
        FatalError(Err::ArrayCannotAllocateMemory, volume.GetFileName().ToStdString().c_str());
    try {
        for (TNativeBase* target : targets) target->CloseFiles();
        for (const TString& name : names) {
            const std::string leaf = name.ToStdString();
            for (const std::string& file : ListLibraryFiles(volume, leaf)) volume.ReleaseFiles(file, 0);
            for (const std::string& file : ListLibraryFiles(source, leaf))
                CopyVolumeFile(source, file, volume, file);
        }
        {
            volume.CreateFileEntry(kPendingReferences, 0);
            TArray file(TVolumeEntryFile::Open(-1, kPendingReferences, volume, 0), 1);
            if (!pending.empty())
                file.File().WriteAt(0, pending.data(), static_cast<std::uint32_t>(pending.size()));
            file.Close();
        }
        volume.Update();
    } catch (...) {
        // The drivers follow what the volume holds in memory, which the
        // close writes.
        for (TNativeBase* target : targets) RunInDestructor([target] { target->Open(); });
        throw;
    }
    for (TNativeBase* target : targets) target->Open();
    rewrite();
    to.Update();
    volume.ReleaseFiles(kPendingReferences, 0);
    volume.Update();
}

// After a failure once the new libraries were in the volume: their
// references written now, if the disk lets us; else the next open does it.
void RetryPendingReferences(TNativeBase& base) noexcept {
    try {
        FinishPendingReferences(base);
    } catch (...) {
        // The failure in flight is the one reported.
    }
}

// One library of the base while compressing: its driver in the base and in
// the temporary base, and the number map of the base's library records.
struct TCompressed {
    TString name;
    THeld source;
    THeld target;
    std::vector<std::int32_t> map;
};

TString CompressRecordByRecord(TNativeBase& base, TTempBase& temp, const TRefFields& refs) {
    TNativeBase& t = temp.Base();
    std::vector<std::unique_ptr<TCompressed>> libraries;
    std::vector<TCompressed*> ofField;
    for (const TString& name : refs.libraries) {
        TCompressed* found = nullptr;
        for (auto& l : libraries)
            if (NameEquals(l->name, name)) found = l.get();
        if (!found) {
            auto l = std::make_unique<TCompressed>();
            l->name = name;
            l->source.base = base.OpenEmbeddedBase(name);
            l->target.base = t.OpenEmbeddedBase(name);
            if (!l->source.base || !l->target.base) FatalError(Err::BaseOpenedBaseIsNotRegistered);
            l->map.assign(static_cast<std::size_t>(l->source.base->RecordCount()), -1);
            found = l.get();
            libraries.push_back(std::move(l));
        }
        ofField.push_back(found);
    }

    const std::int32_t count = base.RecordCount();
    TDbRecord record(refs.pattern);
    std::vector<std::unique_ptr<TDbRecord>> libraryRecords;
    for (auto& l : libraries) {
        TDbRecordPattern p;
        libraryRecords.push_back(std::make_unique<TDbRecord>(l->source.base->GetRecordPattern(p)));
    }
    const auto libraryRecordOf = [&](const TCompressed* l) -> TDbRecord& {
        for (std::size_t i = 0; i < libraries.size(); ++i)
            if (libraries[i].get() == l) return *libraryRecords[i];
        FatalError(Err::BaseOpenedBaseIsNotRegistered);
    };

    // First the new libraries, in the order the games use their records.
    TNewReferences references;
    references.fields = record.Count();
    references.values.reserve(static_cast<std::size_t>(count) * static_cast<std::size_t>(references.fields));
    {
        TProgressRun progress(Text(Err::CompressingLibrary).c_str(), Step(count));
        base.EnableFastAccess(&record);
        for (std::int32_t r = 0; r < count; ++r) {
            base.Read(r, record);
            for (std::int32_t f = 0; f < record.Count(); ++f) {
                TCompressed& l = *ofField[static_cast<std::size_t>(f)];
                const std::int32_t v = record.GetField(f).GetInt();
                references.values.push_back(v);
                if (v < 0 || v >= static_cast<std::int32_t>(l.map.size())) continue;
                std::int32_t& mapped = l.map[static_cast<std::size_t>(v)];
                if (mapped >= 0) continue;
                TDbRecord& entry = libraryRecordOf(&l);
                l.source.base->Read(v, entry);
                const std::int32_t position = l.target.base->Write(kWriteAppend, entry);
                mapped = l.target.base->UnsortedFromSorted(position);
            }
            ProgressStep(r + 1, count);
        }
        base.DisableFastAccess();
    }
    for (std::size_t i = 0; i < references.values.size(); ++i) {
        const TCompressed& l = *ofField[i % static_cast<std::size_t>(references.fields)];
        references.values[i] = Mapped(l.map, references.values[i]);
    }
    t.Update();
    std::vector<TString> names;
    for (auto& l : libraries) names.push_back(l->name);
    try {
        // Then the games' references.
        Relink(base, t, names, references, [&] { WriteReferences(base, refs, references); });
    } catch (...) {
        RetryPendingReferences(base);
        throw;
    }
    t.Update();
    return temp.Name();
}

// Every entry's final record: chains followed to a kept record; a cycle of
// merged records keeps its lowest record.
std::vector<std::int32_t> ResolveReplacements(const std::int32_t* replacements, std::int32_t count) {
    std::vector<std::int32_t> to(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t r = replacements[i];
        to[static_cast<std::size_t>(i)] = r < 0 || r >= count ? i : r;
    }
    // 0 unvisited, 1 on the walk in progress, 2 resolved.
    std::vector<std::uint8_t> state(static_cast<std::size_t>(count), 0);
    std::vector<std::int32_t> walk;
    for (std::int32_t i = 0; i < count; ++i) {
        walk.clear();
        std::int32_t at = i;
        while (state[static_cast<std::size_t>(at)] == 0 && to[static_cast<std::size_t>(at)] != at) {
            state[static_cast<std::size_t>(at)] = 1;
            walk.push_back(at);
            at = to[static_cast<std::size_t>(at)];
        }
        if (state[static_cast<std::size_t>(at)] == 1) {
            // A cycle from `at` back to itself: its lowest record stays.
            const auto begin = std::find(walk.begin(), walk.end(), at);
            const std::int32_t lowest = *std::min_element(begin, walk.end());
            to[static_cast<std::size_t>(lowest)] = lowest;
            state[static_cast<std::size_t>(lowest)] = 2;
            at = lowest;
        }
        const std::int32_t end =
            to[static_cast<std::size_t>(at)] == at ? at : to[static_cast<std::size_t>(at)];
        state[static_cast<std::size_t>(at)] = 2;
        for (const std::int32_t w : walk) {
            to[static_cast<std::size_t>(w)] = w == end ? w : end;
            state[static_cast<std::size_t>(w)] = 2;
        }
    }
    return to;
}

}  // namespace

bool CompressInPlace(TNativeBase& temporary, TNativeBase& base) {
    const bool progress = base.RecordCount() > kProgressAbove;
    TLibRefTranslator translator;
    if (!translator.PrepareInPlace(temporary, base)) return false;
    if (!translator.BuildEffectiveSubsets(progress)) return false;
    temporary.Update();
    TDbRecordPattern pattern;
    base.GetRecordPattern(pattern);
    const TRefFields refs = ReferenceFields(pattern, nullptr);
    std::vector<TString> names;
    std::vector<const std::vector<std::int32_t>*> maps;
    const std::vector<std::int32_t> none;
    for (const TString& library : refs.libraries) {
        const TLibraryGroup* group = translator.Groups();
        while (group && !NameEquals(group->Name(), library)) group = group->Next();
        maps.push_back(group ? &group->Map() : &none);
    }
    for (const TLibraryGroup* g = translator.Groups(); g; g = g->Next()) names.push_back(g->Name());
    const TNewReferences references = MapReferences(base, refs, maps);
    try {
        Relink(base, temporary, names, references, [&] { translator.RewriteInPlace(progress); });
    } catch (...) {
        RetryPendingReferences(base);
        throw;
    }
    return true;
}

bool HasPendingReferences(TVolumeContainer& volume) {
    return volume.FindFile(kPendingReferences, 0) >= 0;
}

void FinishPendingReferences(TNativeBase& base) {
    TVolumeContainer* volume = base.GetEmbeddedVolume();
    if (!volume) return;
    const std::string name = base.GetBaseInfo().path.ToStdString();
    if (!HasPendingReferences(*volume)) return;
    const TNewReferences references = LoadPending(*volume, name);
    TDbRecordPattern pattern;
    base.GetRecordPattern(pattern);
    const TRefFields refs = ReferenceFields(pattern, nullptr);
    if (references.fields != refs.pattern.Count()) FatalError(Err::BaseCorrupted, name.c_str());
    WriteReferences(base, refs, references);
    base.Update();
    volume->ReleaseFiles(kPendingReferences, 0);
    volume->Update();
}

TString CompressLibraries(TBaseDriver& driver, bool tryInPlace) {
    TNativeBase& base = Native(driver);
    // The new references are computed from the records as they stand and
    // kept in the volume for the next open to finish with: they must be
    // those of committed records, which a rollback of the journal keeps.
    base.Update();
    TDbRecordPattern pattern;
    driver.GetRecordPattern(pattern);
    const TRefFields refs = ReferenceFields(pattern, nullptr);
    for (const TString& library : refs.libraries)
        if (!IsLibraryOf(base, library))
            FatalError(Err::BaseOpenedBaseIsNotRegistered, library.ToStdString().c_str());

    if (tryInPlace) {
        TTempBase temp(pattern);
        try {
            if (CompressInPlace(temp.Base(), base)) {
                temp.Base().Update();
                return temp.Name();
            }
        } catch (...) {
            temp.Discard();
            throw;
        }
        // The fallback starts from empty libraries again.
        temp.Discard();
    }
    TTempBase temp(pattern);
    try {
        return CompressRecordByRecord(base, temp, refs);
    } catch (...) {
        temp.Discard();
        throw;
    }
}

TString MultiChangeRecords(TBaseDriver& driver, TBaseDriver& library, const std::int32_t* replacements) {
    TNativeBase& base = Native(driver);
    const std::string full = library.GetBaseInfo().path.ToStdString();
    const std::size_t slash = full.rfind('/');
    const std::size_t comma = full.find(',', slash == std::string::npos ? 0 : slash + 1);
    if (comma == std::string::npos) FatalError(Err::StringIndexBeyondLength);
    const TString name = TString::Copy(full.substr(comma + 1));
    // Only the base's own library of that name is merged.
    if (!IsLibraryOf(base, name)) return TString();
    THeld own(base.OpenEmbeddedBase(name));
    if (own.base != &library) return TString();
    // As for compression: the records whose references are renumbered are
    // committed ones.
    base.Update();

    TDbRecordPattern pattern;
    driver.GetRecordPattern(pattern);
    const std::int32_t count = library.RecordCount();
    const std::vector<std::int32_t> to =
        count > 0 ? ResolveReplacements(replacements, count) : std::vector<std::int32_t>();

    TTempBase temp(pattern);
    TNativeBase& t = temp.Base();
    std::vector<std::int32_t> map(static_cast<std::size_t>(count), -1);
    bool failed = false;
    try {
        // The changed library: its kept records appended to the temporary
        // base's library.
        {
            THeld target(t.OpenEmbeddedBase(name));
            if (!target.base) FatalError(Err::BaseOpenedBaseIsNotRegistered);
            std::unique_ptr<TDbSubset> kept = TDbSubset::CreateTmp(count);
            std::int32_t k = 0;
            {
                TProgressRun progress((Text(Err::CopyingLibrary) + full.substr(comma + 1)).c_str(),
                                      Step(count));
                for (std::int32_t i = 0; i < count && !failed; ++i) {
                    if (to[static_cast<std::size_t>(i)] == i) {
                        kept->IncludeRange(i, 1);
                        map[static_cast<std::size_t>(i)] = k++;
                    }
                    failed = ProgressStep(i + 1, count) != 0;
                }
            }
            if (!failed && k > 0) {
                const std::int32_t appended = library.AppendAnother(kept.get(), *target.base, 1, 0, nullptr);
                failed = appended != k;
            }
            if (!failed)
                for (std::int32_t i = 0; i < count; ++i)
                    if (map[static_cast<std::size_t>(i)] < 0)
                        map[static_cast<std::size_t>(i)] =
                            map[static_cast<std::size_t>(to[static_cast<std::size_t>(i)])];
            library.Update();
            target.base->Update();
        }
        // Every other library copied whole.
        if (!failed) {
            base.Update();
            const std::int32_t libraries = base.GetEmbeddedCount();
            for (std::int32_t i = 0; i < libraries && !failed; ++i) {
                const TString other = base.GetEmbeddedName(i);
                if (NameEquals(other, name)) continue;
                TProgressRun progress((Text(Err::CopyingLibrary) + other.ToStdString()).c_str(), 1);
                failed = progress.StartAnswer() != 0 || ProgressStep(1, 1) != 0;
                if (!failed) ReplaceLibrary(t, base, other);
            }
        }
        if (failed) {
            temp.Discard();
            return TString();
        }
        t.Update();
    } catch (...) {
        temp.Discard();
        throw;
    }

    // The base's references to the library, renumbered.
    const TRefFields all = ReferenceFields(pattern, nullptr);
    std::vector<const std::vector<std::int32_t>*> maps;
    for (const TString& other : all.libraries) maps.push_back(NameEquals(other, name) ? &map : nullptr);
    const TNewReferences references = MapReferences(base, all, maps);
    const TRefFields refs = ReferenceFields(pattern, &name);
    const auto renumber = [&] {
        if (refs.pattern.Count() > 0) {
            const std::int32_t records = base.RecordCount();
            TProgressRun progress(Text(Err::ModifyingBase).c_str(), Step(records));
            TDbRecord record(refs.pattern);
            base.EnableFastAccess(&record);
            TNativeRecordIO& io = base.FastAccess();
            const bool fast = io.BeginLibRefRemap(map.data(), count);
            for (std::int32_t r = 0; r < records; ++r) {
                if (fast) {
                    io.RemapLibRefs(r);
                } else {
                    base.Read(r, record);
                    for (std::int32_t f = 0; f < record.Count(); ++f) {
                        TDbField& field = record.GetField(f);
                        const std::int32_t v = field.GetInt();
                        field.SetInt(v >= 0 && v < count ? map[static_cast<std::size_t>(v)] : -1);
                    }
                    base.Write(r, record);
                }
                ProgressStep(r + 1, records);
            }
            if (fast) io.EndLibRefRemap();
            base.DisableFastAccess();
        }
    };
    try {
        Relink(base, t, {name}, references, renumber);
    } catch (...) {
        RetryPendingReferences(base);
        throw;
    }
    return temp.Name();
}

void KillEmptyLibraryRecords(TBaseDriver& driver) {
    TNativeBase& base = Native(driver);
    const std::int32_t libraries = base.GetEmbeddedCount();
    for (std::int32_t n = 0; n < libraries; ++n) {
        THeld library(base.OpenEmbeddedBase(base.GetEmbeddedName(n)));
        if (!library.base) continue;
        TDbRecordPattern pattern;
        TDbRecord record(library.base->GetRecordPattern(pattern));
        const std::int32_t count = library.base->RecordCount();
        std::vector<std::int32_t> replacements(static_cast<std::size_t>(count));
        bool merges = false;
        for (std::int32_t i = 0; i < count; ++i) {
            library.base->Read(i, record);
            const std::int32_t r = AllFieldsEmpty(record) ? -1 : i;
            replacements[static_cast<std::size_t>(i)] = r;
            merges |= r >= 0 && r != i;
        }
        if (merges) MultiChangeRecords(base, *library.base, replacements.data());
    }
}

}  // namespace vqdb
