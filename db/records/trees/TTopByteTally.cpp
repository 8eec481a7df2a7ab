// The result tally of a tree's game list.
#include "db/records/trees/TTopByteTally.h"

#include <algorithm>

#include "db/core/MessageTable.h"
#include "db/core/TArrayFile.h"

namespace vqdb {

std::uint32_t TTopByteTally::ClassOf(std::uint32_t entry) {
    const auto top = static_cast<std::int8_t>(entry >> 24);
    // Class 0 also takes top bytes above 3 and, through the signed cast, those from 0x80:
    // 0x02000005 gives 2, 0xFF000000 gives 0.
    return top >= 0 && top <= 3 ? static_cast<std::uint32_t>(top) : 0;
}

// ORs two bits into a word of 16 entries, so the slot must still be zero, as both Loads ensure;
// entry 37 lands in word 2, bits 10-11.
void TTopByteTally::Put(std::int32_t i, std::uint32_t cls) {
    table_[static_cast<std::size_t>(i / 16)] |= cls << (2 * (i % 16));
}

void TTopByteTally::Load(TArrayFile& list) {
    const std::int32_t n = list.Count();
    if (n < 0) FatalError(Err::ArrayBoundsViolation);
    table_.assign(static_cast<std::size_t>((n + 15) / 16), 0);
    size_ = n;
    constexpr std::int32_t kChunk = 4096;
    std::vector<std::uint32_t> chunk(kChunk);
    for (std::int32_t at = 0; at < n; at += kChunk) {
        const std::int32_t k = std::min(kChunk, n - at);
        list.ReadAt(at, chunk.data(), static_cast<std::uint32_t>(k));
        for (std::int32_t i = 0; i < k; ++i) Put(at + i, ClassOf(chunk[static_cast<std::size_t>(i)]));
    }
}

void TTopByteTally::Load(const std::vector<std::uint32_t>& entries) {
    size_ = static_cast<std::int32_t>(entries.size());
    table_.assign((entries.size() + 15) / 16, 0);
    for (std::int32_t i = 0; i < size_; ++i) Put(i, ClassOf(entries[static_cast<std::size_t>(i)]));
}

// Adds to the counts already held, so ranges can be summed; CountFresh clears them first.
void TTopByteTally::CountRange(std::int32_t first, std::int32_t end) {
    first = std::max(first, 0);
    end = std::min(end, size_);
    for (std::int32_t i = first; i < end; ++i)
        ++counts_[table_[static_cast<std::size_t>(i / 16)] >> (2 * (i % 16)) & 3];
    // Class 0 is dropped, so entries without a class of 1-3 leave no count.
    counts_[0] = 0;
}

const TTopByteTally::TCounts& TTopByteTally::CountFresh(std::int32_t first, std::int32_t count) {
    counts_ = {};
    // A negative first shortens the range: first -2 with count 5 tallies entries 0-2.
    CountRange(first, first + count);
    return counts_;
}

void TTopByteTally::FreeTable() {
    table_.clear();
    table_.shrink_to_fit();
    // With size 0 CountRange clamps to an empty range and never reads the freed table.
    size_ = 0;
}

}  // namespace vqdb
