// The library groups of the stored-byte append: locations, used records,
// the transfer of the used library records and the renumbering map.
#include "db/bases/TLibraryGroup.h"

#include "db/bases/TNativeBase.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageFormat.h"
#include "db/core/MessageTable.h"
#include "db/core/TArrayFile.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {
namespace {

constexpr std::int32_t kSlowStep = 300;
// Entries of a translation buffer: bit 31 set, an existing destination
// record; all bits set, a record that was not appended.
constexpr std::uint32_t kExisting = 0x80000000u;
constexpr std::uint32_t kNotAppended = 0xFFFFFFFFu;

}  // namespace

// A new group has no libraries, an empty map and no locations. AddLocation fills it through Open,
// so a group built in another way must not reach MarkUsed or TransferLibrary, which use the
// libraries and the used subset without a test.
TLibraryGroup::TLibraryGroup() = default;

TLibraryGroup::~TLibraryGroup() {
    // The list is taken apart iteratively: a long list must not recurse.
    std::unique_ptr<TLibraryGroup> next = std::move(next_);
    while (next) next = std::move(next->next_);
    // An exception leaving a destructor would end the program, so each of the two closes runs in a
    // RunInDestructor of its own. The null tests cover a group whose Open stopped after the source
    // library.
    RunInDestructor([this] {
        if (sourceLibrary_) CloseBase(sourceLibrary_);
    });
    RunInDestructor([this] {
        if (destinationLibrary_) CloseBase(destinationLibrary_);
    });
}

TLibraryGroup& TLibraryGroup::AddLocation(std::unique_ptr<TLibraryGroup>& head, TNativeBase& source,
                                          TNativeBase& destination, const TFieldDesc& field,
                                          std::int32_t group, std::int32_t offset) {
    // The walk holds the address of the owning pointer and not of the node, so an empty list, a
    // match and the end of the list need no separate cases: a new node is stored straight into the
    // slot where the walk stopped.
    std::unique_ptr<TLibraryGroup>* slot = &head;
    while (*slot && !NameEquals((*slot)->name_, field.subtype)) slot = &(*slot)->next_;
    if (!*slot) {
        auto fresh = std::make_unique<TLibraryGroup>();
        // The group is opened before it is linked in. If either library cannot be opened, the list
        // stays as it was and the destructor of the new group gives back the library that did
        // open.
        fresh->Open(source, destination, field.subtype);
        *slot = std::move(fresh);
    }
    TLibraryGroup& g = **slot;
    g.locations_.push_back({group, offset});
    return g;
}

void TLibraryGroup::Open(TNativeBase& source, TNativeBase& destination, const TString& name) {
    name_ = name;
    source_ = &source;
    destination_ = &destination;
    sourceLibrary_ = source.OpenEmbeddedBase(name);
    if (!sourceLibrary_) FatalError(Err::BaseOpenedBaseIsNotRegistered);
    destinationLibrary_ = destination.OpenEmbeddedBase(name);
    if (!destinationLibrary_) FatalError(Err::BaseOpenedBaseIsNotRegistered);
    used_ = TDbSubset::CreateTmp(sourceLibrary_->RecordCount());
}

void TLibraryGroup::GetLocations(std::int32_t* groups, std::int32_t* offsets) const {
    for (std::size_t i = 0; i < locations_.size(); ++i) {
        groups[i] = locations_[i].group;
        offsets[i] = locations_[i].offset;
    }
}

// The values must stand in the order of GetLocations, one per location. The used subset was made
// as long as the source library, so its length serves as the limit for valid numbers.
void TLibraryGroup::MarkUsed(const std::uint32_t* values) {
    const auto count = static_cast<std::uint32_t>(used_->MaxLength());
    for (std::size_t i = 0; i < locations_.size(); ++i) {
        const std::uint32_t v = values[i];
        if (v == kNoReference || v >= count) continue;
        if (!used_->Item(static_cast<std::int32_t>(v))) used_->IncludeRange(static_cast<std::int32_t>(v), 1);
    }
}

bool TLibraryGroup::MapAll(bool progress) {
    // The first transfer that fails or is cancelled ends the walk, so the maps of the groups after
    // it stay unfilled. The references must then not be rewritten.
    for (TLibraryGroup* g = this; g; g = g->next_.get())
        if (!g->TransferLibrary(progress)) return false;
    return true;
}

bool TLibraryGroup::MapAllReset(bool progress) {
    for (TLibraryGroup* g = this; g; g = g->next_.get())
        if (g->used_->MaxLength() > 0) g->used_->IncludeRange(0, -1);
    return MapAll(progress);
}

// Tries the stored-byte append of the native driver first and copies record by record when that is
// not possible. The destination's count is taken before anything is appended, because new records
// are numbered from it: with 10 old records and source records 2 and 5 used, the map becomes 2 to
// 10 and 5 to 11.
bool TLibraryGroup::TransferLibrary(bool progress) {
    const std::int32_t count = sourceLibrary_->RecordCount();
    map_.assign(static_cast<std::size_t>(count), -1);
    startCount_ = destinationLibrary_->RecordCount();
    const std::int32_t usedCount = used_->CurLength();
    bool fast = false;
    std::int32_t appended = 0;
    auto* sourceNative = dynamic_cast<TNativeBase*>(sourceLibrary_);
    auto* destinationNative = dynamic_cast<TNativeBase*>(destinationLibrary_);
    if (sourceNative && destinationNative) {
        appended =
            sourceNative->TranslateLibraryRefs(*destinationNative, *used_, 0, nullptr, progress ? 2 : 0);
        // An empty destination must take over every used record. One that has records may take
        // fewer, since source records that match an existing one are mapped to it and not
        // appended; there just a negative result means failure.
        fast = startCount_ == 0 ? appended >= usedCount : appended >= 0;
        if (fast && startCount_ > 0) {
            const std::vector<std::uint32_t>* map = sourceNative->GetLibraryMap();
            if (map) {
                borrowed_ = map->data();
                borrowedCount_ = static_cast<std::int32_t>(map->size());
            }
        }
    }
    // Runs on every way out, including a cancel and an exception. The borrowed buffer belongs to
    // the source library and is freed here, so the pointer to it is cleared at the same time.
    struct TCleanUp {
        TLibraryGroup& group;
        TNativeBase* sourceNative;
        bool fast;
        bool progress;
        ~TCleanUp() {
            RunInDestructor([this] {
                if (!fast) group.sourceLibrary_->DisableFastAccess();
            });
            if (fast && group.borrowed_ && sourceNative) sourceNative->FreeLibraryMap();
            group.borrowed_ = nullptr;
            group.borrowedCount_ = 0;
            if (!fast && progress) RunInDestructor([] { ProgressEnd(); });
        }
    } cleanUp{*this, sourceNative, fast, progress};

    if (!fast) {
        TDbRecordPattern pattern;
        sourceLibrary_->GetRecordPattern(pattern);
        record_ = std::make_unique<TDbRecord>(pattern);
        sourceLibrary_->EnableFastAccess(record_.get());
        if (progress) {
            const std::string text = FormatMessage(Number(Err::AppendingLibraryNamed), name_);
            ProgressStart(text.c_str(), kSlowStep);
        }
    }
    std::int32_t k = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!fast && progress && ProgressStep(i, count)) return false;
        // A borrowed buffer has one entry per source library record, so it is indexed by the
        // record number itself and the used subset is not asked again.
        if (fast && borrowed_) {
            SetMapEntry(i, i);
            continue;
        }
        if (!used_->Item(i)) continue;
        if (fast) {
            // Records taken in record order behind the library's old records.
            SetMapEntry(i, k < appended ? k : -1);
            ++k;
        } else {
            CopyRecord(i);
        }
    }
    return true;
}

void TLibraryGroup::SetMapEntry(std::int32_t i, std::int32_t k) {
    std::int32_t& entry = map_[static_cast<std::size_t>(i)];
    if (k < 0) {
        // Without a borrowed buffer k is the place among the appended records. With one, k is an
        // index into it, and with 10 old records the entry 0x80000004 gives record 4 while the
        // entry 1 gives 11. The not-appended value also has bit 31 set, so it must be tested
        // before that bit.
        entry = -1;
    } else if (!borrowed_) {
        entry = startCount_ + k;
    } else if (k >= borrowedCount_ || borrowed_[k] == kNotAppended) {
        entry = -1;
    } else {
        const std::uint32_t e = borrowed_[k];
        entry = (e & kExisting) ? static_cast<std::int32_t>(e & ~kExisting)
                                : startCount_ + static_cast<std::int32_t>(e);
    }
}

void TLibraryGroup::CopyRecord(std::int32_t i) {
    std::int32_t& entry = map_[static_cast<std::size_t>(i)];
    if (entry != -1) return;
    sourceLibrary_->Read(i, *record_);
    // Write gives a position in key order, which later inserts can shift. The map needs the stored
    // record number, so the position is converted at once, before the next record is written.
    const std::int32_t position = destinationLibrary_->Write(kWriteInKeyOrder, *record_);
    entry = destinationLibrary_->UnsortedFromSorted(position);
}

void TLibraryGroup::RemapRecord(std::uint8_t* const* groups) const {
    for (const TLibraryGroup* g = this; g; g = g->next_.get()) {
        const auto size = static_cast<std::uint32_t>(g->map_.size());
        for (const TLocation& l : g->locations_) {
            std::uint8_t* p = groups[l.group] + l.offset;
            // References are stored low byte first: the bytes 01 02 00 are record 513. If the map
            // gives 10 for it, 0A 00 00 is written back over the same three bytes, so the length
            // of the group does not change.
            const std::uint32_t v = p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
            if (v == kNoReference) continue;
            const std::int32_t m = v < size ? g->map_[v] : -1;
            const std::uint32_t out = m < 0 ? kNoReference : static_cast<std::uint32_t>(m);
            p[0] = static_cast<std::uint8_t>(out);
            p[1] = static_cast<std::uint8_t>(out >> 8);
            p[2] = static_cast<std::uint8_t>(out >> 16);
        }
    }
}

}  // namespace vqdb
