// Position lookups in a base tree's index.
#include "db/records/trees/DTControl.h"

#include <cstring>

namespace vqdb {
namespace {

constexpr std::int32_t kIndexBudget = 250000;

}  // namespace

DTControl::~DTControl() {
    Close();
}

bool DTControl::Open(const std::string& name, std::int32_t number) {
    Close();
    const TArborEntries& arbor = ArborEntries();
    // The full index is tried first; full_ records which opener succeeded, because Close picks the
    // closer by it.
    index_ = arbor.OpenFullTree(name.c_str(), kIndexBudget, 1, number);
    full_ = index_ != nullptr;
    if (!index_) index_ = arbor.OpenTree(name.c_str(), kIndexBudget, 1, number);
    return index_ != nullptr;
}

// Safe to repeat, as a null index_ returns at once. entries_ is left alone, so Count and Item
// still answer for the last hit after closing.
void DTControl::Close() {
    if (!index_) return;
    if (full_)
        ArborEntries().CloseFullTree(index_);
    else
        ArborEntries().CloseTree(index_);
    index_ = nullptr;
    full_ = false;
}

bool DTControl::Find(const ARBOR_Position& position, std::vector<std::uint32_t>& out) {
    std::uint8_t key[100] = {};
    const std::int32_t length = ArborEntries().PackPosition(&position, key);
    if (length <= 0 || !index_) return false;
    std::int32_t bytes = 0;
    const std::uint8_t* data = ArborEntries().Search(index_, key, length, &bytes);
    if (!data) return false;
    // The top bit marks the last entry and is masked off: words 0x10, 0x80000020 append 0x10 and
    // 0x20, then stop. Fewer than four trailing bytes are ignored.
    for (std::int32_t i = 0; i + 4 <= bytes; i += 4) {
        std::uint32_t entry;
        std::memcpy(&entry, data + i, 4);
        out.push_back(entry & 0x7FFFFFFFu);
        if (entry & 0x80000000u) break;
    }
    return true;
}

std::int32_t DTControl::Search(const std::uint8_t* key, std::int32_t length) {
    if (!index_ || !key || length <= 0) return 0;
    std::int32_t bytes = 0;
    const std::uint8_t* data = ArborEntries().Search(index_, key, length, &bytes);
    if (!data) return 0;
    // Cleared only after a hit, so a miss returns 0 yet keeps the earlier entries.
    entries_.clear();
    for (std::int32_t i = 0; i + 4 <= bytes; i += 4) {
        std::uint32_t entry;
        std::memcpy(&entry, data + i, 4);
        entries_.push_back(entry & 0x7FFFFFFFu);
        if (entry & 0x80000000u) break;
    }
    return Count();
}

std::int32_t DTControl::SearchPos(ARBOR_Position& position) {
    std::vector<std::uint32_t> found;
    Find(position, found);
    // Side word 0x8000 becomes 0x8001 in the caller's record. Both lookups append to found, so one
    // miss doesn't discard the other's entries.
    if (position.side & 0x8000) {
        position.side ^= 1;
        Find(position, found);
    }
    if (found.empty()) return 0;
    entries_ = std::move(found);
    return Count();
}

}  // namespace vqdb
