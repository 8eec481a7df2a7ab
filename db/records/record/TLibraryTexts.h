// The records of a library by their exact stored texts, for the generic
// append that looks a source text up in a destination library: identical
// texts find the same record number, any difference finds another. The key
// of a record is its fields' native stored bytes, each behind its length,
// with nested references by number. TLibraryTexts keeps the keys in one
// block of memory behind an open-addressing table and builds each key into
// a buffer it reuses; TLibraryTextsPlain is its plain twin (a hash map of
// string keys), which the tests compare with it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/records/record/TDbRecord.h"

namespace vqdb {

class TLibraryTexts {
public:
    // The number kept for the record's texts, or null; the key built here is
    // the one Add keeps.
    const std::int32_t* Find(TDbRecord& record);
    // Keeps `number` for the texts of the record last given to Find, which
    // found none.
    void Add(std::int32_t number);

private:
    struct TEntry {
        std::uint64_t hash = 0;
        // Where the key is in keys_; kFree for an unused entry.
        std::uint64_t at = kFree;
        std::uint32_t length = 0;
        std::int32_t number = 0;
    };
    static constexpr std::uint64_t kFree = ~std::uint64_t{0};

    void Grow();

    std::vector<TEntry> entries_;
    std::size_t used_ = 0;
    std::string keys_;
    std::string key_;
    std::uint64_t hash_ = 0;
    std::size_t slot_ = 0;
};

class TLibraryTextsPlain {
public:
    const std::int32_t* Find(TDbRecord& record);
    void Add(std::int32_t number);

private:
    std::unordered_map<std::string, std::int32_t> numbers_;
    std::string key_;
};

}  // namespace vqdb
