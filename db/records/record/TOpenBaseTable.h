// The process-wide table of open bases. Every opener of the same base shares
// one driver object; embedded bases are registered with their top-level
// base's family and live as long as any handle of the family is out.
//
// Invariants: at most one entry with a driver per (type, name); every
// embedded base, at any depth, carries its top-level entry's index as parent
// index; a family's drivers are destroyed together when its family count
// returns to 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "db/core/TString.h"
#include "db/records/record/TBaseDriver.h"

namespace vqdb {

struct TOpenBaseEntry {
    std::uint32_t type = 0;
    // The full name, embedded bases with their comma path.
    TString name;
    // Null for a free entry.
    std::unique_ptr<TBaseDriver> base;
    // Handles given out for this very entry.
    std::int32_t openCount = 0;
    // Of those, the handles the host holds (through the exports); the
    // others belong to holders inside the library, such as linked records.
    std::int32_t hostCount = 0;
    // On a top-level entry: handles out for the whole family.
    std::int32_t familyCount = 0;
    // The top-level entry of the family (its own index for a top-level base).
    std::int32_t parentIndex = 0;
};

class TOpenBaseTable {
public:
    static constexpr std::int32_t kGrowth = 50;

    TOpenBaseTable();
    ~TOpenBaseTable();
    TOpenBaseTable(const TOpenBaseTable&) = delete;
    TOpenBaseTable& operator=(const TOpenBaseTable&) = delete;

    // The driver registered under (type, name), with one more handle out
    // (open count and family count rise by 1); null when there is none.
    TBaseDriver* Find(std::uint32_t type, std::string_view name);
    // The same without counting a handle.
    TBaseDriver* Peek(std::uint32_t type, std::string_view name) const;
    // Takes the first free entry or the next never-used one, growing the
    // table by 50 entries when all are taken; counts 0; parent -1 means the
    // entry's own index.
    std::int32_t Register(std::uint32_t type, const TString& name, std::unique_ptr<TBaseDriver> base,
                          std::int32_t parentIndex);
    // Error 910 (fatal) for a base not in the table.
    std::int32_t GetParentIndex(const TBaseDriver* base) const;
    // The entry index of the driver, or -1.
    std::int32_t IndexOf(const TBaseDriver* base) const;
    // Gives one handle back; see CloseBase.
    void Release(TBaseDriver* base);
    // Marks one handle out as the host's; gives one of the host's back (911
    // when the host holds none: its close would take another holder's).
    void CountHost(TBaseDriver* base);
    void ReleaseHost(TBaseDriver* base);
    // Destroys every driver of the family of the top-level entry, whatever
    // its counts: undoes a registration that failed half-way.
    void DropFamily(std::int32_t parentIndex);
    // Whether an entry with a driver is named `name` or lies below it
    // ("name," and more).
    bool IsOpenOrHasOpenEmbedded(std::uint32_t type, std::string_view name) const;

    const TOpenBaseEntry& Entry(std::int32_t index) const {
        return entries_[static_cast<std::size_t>(index)];
    }
    // Entries ever used, and room before the next growth.
    std::int32_t Used() const { return static_cast<std::int32_t>(entries_.size()); }
    std::int32_t Capacity() const { return capacity_; }

private:
    void Destroy(TOpenBaseEntry& entry);

    std::vector<TOpenBaseEntry> entries_;
    std::int32_t capacity_ = 0;
};

}  // namespace vqdb
