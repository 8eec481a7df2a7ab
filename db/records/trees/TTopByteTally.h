// The result classes of a tree's game list in a two-bit table (16 games a
// word), counted over ranges of list indexes: the class is the entry's top
// byte when it is 0..3, else 0, and class-0 games are never counted.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vqdb {

class TArrayFile;

class TTopByteTally {
public:
    using TCounts = std::array<std::uint32_t, 4>;

    TTopByteTally() = default;
    virtual ~TTopByteTally() = default;

    // Reads the whole list (4-byte entries) once, from its start.
    void Load(TArrayFile& list);
    // The classes themselves (tests, and lists held in memory).
    void Load(const std::vector<std::uint32_t>& entries);
    // The counts of the games first .. first + count - 1.
    const TCounts& CountFresh(std::int32_t first, std::int32_t count);
    // Adds the games first .. end - 1 to the counts.
    void CountRange(std::int32_t first, std::int32_t end);
    void FreeTable();

    const TCounts& Counts() const { return counts_; }
    std::int32_t Size() const { return size_; }
    static std::uint32_t ClassOf(std::uint32_t entry);

private:
    void Put(std::int32_t i, std::uint32_t cls);

    std::vector<std::uint32_t> table_;
    std::int32_t size_ = 0;
    TCounts counts_{};
};

}  // namespace vqdb
