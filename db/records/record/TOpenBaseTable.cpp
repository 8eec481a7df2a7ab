// The open-base table: sharing, families and their release.
#include "db/records/record/TOpenBaseTable.h"

#include <string>

#include "db/core/MessageTable.h"
#include "db/records/record/OpenBases.h"

namespace vqdb {
namespace {

// Shares one driver among all holders of the same type and name, and decides when drivers are
// destroyed. Register puts a driver in with its counts at zero; Find then counts each handle on
// the entry and on its family's top-level entry, and Release takes both back. When the family
// count reaches zero, every driver of the family goes at once. Entries are emptied but never
// erased, because parentIndex refers to them by position.
bool SameName(const TString& a, std::string_view b) {
    return a.View() == b;
}

}  // namespace

TOpenBaseTable::TOpenBaseTable() {
    capacity_ = kGrowth;
    entries_.reserve(static_cast<std::size_t>(capacity_));
}

TOpenBaseTable::~TOpenBaseTable() {
    for (std::int32_t i = Used() - 1; i >= 0; --i)
        if (entries_[static_cast<std::size_t>(i)].base) Destroy(entries_[static_cast<std::size_t>(i)]);
}

TBaseDriver* TOpenBaseTable::Find(std::uint32_t type, std::string_view name) {
    for (TOpenBaseEntry& e : entries_) {
        if (!e.base || e.type != type || !SameName(e.name, name)) continue;
        ++e.openCount;
        // For a top-level base this is the same entry as `e`. With the top-level base opened once
        // and an embedded one twice, the open counts are 1 and 2 and the family count is 3.
        ++entries_[static_cast<std::size_t>(e.parentIndex)].familyCount;
        return e.base.get();
    }
    return nullptr;
}

TBaseDriver* TOpenBaseTable::Peek(std::uint32_t type, std::string_view name) const {
    for (const TOpenBaseEntry& e : entries_)
        if (e.base && e.type == type && SameName(e.name, name)) return e.base.get();
    return nullptr;
}

// The name is not looked up here, so keeping one driver per type and name rests on the caller.
std::int32_t TOpenBaseTable::Register(std::uint32_t type, const TString& name,
                                      std::unique_ptr<TBaseDriver> base, std::int32_t parentIndex) {
    std::int32_t index = 0;
    while (index < Used() && entries_[static_cast<std::size_t>(index)].base) ++index;
    if (index == Used()) {
        if (Used() == capacity_) {
            capacity_ += kGrowth;
            entries_.reserve(static_cast<std::size_t>(capacity_));
        }
        entries_.emplace_back();
    }
    // The reference is taken only now, since adding an entry may move the vector's contents.
    TOpenBaseEntry& e = entries_[static_cast<std::size_t>(index)];
    e.type = type;
    e.name = name;
    e.base = std::move(base);
    e.openCount = 0;
    e.hostCount = 0;
    e.familyCount = 0;
    e.parentIndex = parentIndex < 0 ? index : parentIndex;
    return index;
}

std::int32_t TOpenBaseTable::IndexOf(const TBaseDriver* base) const {
    // Free entries hold a null driver, so a null argument would otherwise match the first of them.
    if (!base) return -1;
    for (std::int32_t i = 0; i < Used(); ++i)
        if (entries_[static_cast<std::size_t>(i)].base.get() == base) return i;
    return -1;
}

std::int32_t TOpenBaseTable::GetParentIndex(const TBaseDriver* base) const {
    const std::int32_t i = IndexOf(base);
    if (i < 0) FatalError(Err::BaseDeleteNotRegisteredBase);
    return Entry(i).parentIndex;
}

void TOpenBaseTable::Release(TBaseDriver* base) {
    const std::int32_t i = IndexOf(base);
    // The driver of an unknown address cannot be asked for its name.
    if (i < 0) return Error(Err::BaseDeleteNotRegisteredBase, nullptr, 0);
    TOpenBaseEntry& e = entries_[static_cast<std::size_t>(i)];
    // The " 1" and " 2" in the details tell which count was used up, the entry's or the family's.
    // Both are checked before either is lowered, so a refused release changes nothing.
    if (e.openCount <= 0) {
        const std::string detail = e.name.ToStdString() + " 1";
        return Error(Err::BaseDeleteNotOpenedBase, detail.c_str(), 0);
    }
    TOpenBaseEntry& family = entries_[static_cast<std::size_t>(e.parentIndex)];
    if (family.familyCount <= 0) {
        const std::string detail = e.name.ToStdString() + " 2";
        return Error(Err::BaseDeleteNotOpenedBase, detail.c_str(), 0);
    }
    --e.openCount;
    // A base whose own count is 0 stays alive while another member of its family is still out.
    if (--family.familyCount > 0) return;
    const std::int32_t parent = e.parentIndex;
    for (std::int32_t k = Used() - 1; k >= 0; --k) {
        TOpenBaseEntry& member = entries_[static_cast<std::size_t>(k)];
        if (!member.base || member.parentIndex != parent) continue;
        // The family count is the sum of its members' open counts, so a handle left here means the
        // two disagree.
        if (member.openCount != 0) FatalError(Err::BaseGlobalZeroLocalNot);
        Destroy(member);
    }
}

void TOpenBaseTable::CountHost(TBaseDriver* base) {
    const std::int32_t i = IndexOf(base);
    // This marks a handle Find has already counted, so openCount stays as it is. An unknown driver
    // is ignored.
    if (i >= 0) ++entries_[static_cast<std::size_t>(i)].hostCount;
}

void TOpenBaseTable::ReleaseHost(TBaseDriver* base) {
    const std::int32_t i = IndexOf(base);
    if (i < 0) return Error(Err::BaseDeleteNotRegisteredBase, nullptr, 0);
    TOpenBaseEntry& e = entries_[static_cast<std::size_t>(i)];
    if (e.hostCount <= 0) {
        const std::string detail = e.name.ToStdString() + " 1";
        return Error(Err::BaseDeleteNotOpenedBase, detail.c_str(), 0);
    }
    // Lowered before Release, which may destroy the entry and zero its counts; afterwards this
    // would leave -1.
    --e.hostCount;
    Release(base);
}

void TOpenBaseTable::DropFamily(std::int32_t parentIndex) {
    for (std::int32_t k = Used() - 1; k >= 0; --k) {
        TOpenBaseEntry& member = entries_[static_cast<std::size_t>(k)];
        // The top-level entry carries its own index as parent, so it goes too.
        if (member.base && member.parentIndex == parentIndex) Destroy(member);
    }
}

bool TOpenBaseTable::IsOpenOrHasOpenEmbedded(std::uint32_t type, std::string_view name) const {
    for (const TOpenBaseEntry& e : entries_) {
        if (!e.base || e.type != type) continue;
        const std::string_view n = e.name.View();
        // The comma marks a level: "a.cbh" covers "a.cbh,x" but not "a.cbhx". The size test keeps
        // the index within the name.
        if (n == name ||
            (n.size() > name.size() && n.substr(0, name.size()) == name && n[name.size()] == ','))
            return true;
    }
    return false;
}

void TOpenBaseTable::Destroy(TOpenBaseEntry& entry) {
    // Told first, while the driver still exists; the reset then marks the entry free for Register.
    NotifyBaseDestroyed(entry.base.get());
    entry.base.reset();
    entry.openCount = 0;
    entry.hostCount = 0;
    entry.familyCount = 0;
}

}  // namespace vqdb
