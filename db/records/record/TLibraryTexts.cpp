// The records of a library by their exact stored texts: an open-addressing
// table over one block of keys, and its plain twin.
#include "db/records/record/TLibraryTexts.h"

#include <cstring>
#include <typeinfo>

#include "db/core/TByteBuffer.h"
#include "db/records/record/TDbStringField.h"

namespace vqdb {
namespace {

// Finds the number kept for a library record by comparing the record's contents byte for byte.
// BuildKey flattens the fields into one string, HashKey picks the entry to start at, and probing
// steps on until the same key or a free entry turns up. Find leaves the key, its hash and the free
// slot in members that Add then uses, so Add must follow a Find that returned null, with no other
// Find between. The plain twin follows the same order of calls with a standard map.
void AppendWord(std::string& key, std::uint32_t word) {
    char bytes[4];
    std::memcpy(bytes, &word, sizeof bytes);
    key.append(bytes, sizeof bytes);
}

// The fields' native stored bytes, each behind its length, and nested
// references by number: a plain string field gives its text as it stands,
// which is what it packs to.
void BuildKey(TDbRecord& record, std::string& key) {
    key.clear();
    for (std::int32_t i = 0; i < record.Count(); ++i) {
        TDbField& field = record.GetField(i);
        // A reference counts by its number alone; the text of the nested record is not read.
        if (field.Type() == kLibRefField) {
            // This word is always four bytes, so it needs no length in front.
            AppendWord(key, static_cast<std::uint32_t>(field.GetInt()));
        } else if (typeid(field) == typeid(TDbStringField)) {
            const std::string_view text = static_cast<const TDbStringField&>(field).Value().View();
            // The lengths keep field borders apart: without them "ab", "c" and "a", "bc" would
            // both give "abc".
            AppendWord(key, static_cast<std::uint32_t>(text.size()));
            key.append(text);
        } else {
            const TByteBuffer packed = field.PackForBase(kNativeBase, TString());
            AppendWord(key, static_cast<std::uint32_t>(packed.Length()));
            key.append(reinterpret_cast<const char*>(packed.Data()),
                       static_cast<std::size_t>(packed.Length()));
        }
    }
}

// The table takes its slot from the low bits, and multiplication carries only upwards, so the
// shifts fold the high bits back down.
std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

std::uint64_t HashKey(const std::string& key) {
    constexpr std::uint64_t kMul = 0x9e3779b97f4a7c15ULL;
    // Starting from the size separates keys that differ only in trailing zero bytes, which the
    // zero-filled last word below would not.
    std::uint64_t h = key.size() * kMul;
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, key.data() + i, 8);
        h = (h ^ word) * kMul;
        h ^= h >> 31;
    }
    // A key of 20 bytes gives two whole words, then its last 4 bytes in a zero-filled one.
    if (i < key.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, key.data() + i, key.size() - i);
        h = (h ^ word) * kMul;
    }
    return Mix(h);
}

// The plain twin's key: each field's packed bytes written out as text.
void BuildPlainKey(TDbRecord& record, std::string& key) {
    // A reference 7 followed by the text "Bonn" gives "7\n4:Bonn\n"; the length makes a colon or
    // line break inside a text harmless.
    key.clear();
    for (std::int32_t i = 0; i < record.Count(); ++i) {
        TDbField& field = record.GetField(i);
        if (field.Type() == kLibRefField) {
            key += std::to_string(field.GetInt());
        } else {
            const TByteBuffer packed = field.PackForBase(kNativeBase, TString());
            key += std::to_string(packed.Length());
            key += ':';
            key.append(reinterpret_cast<const char*>(packed.Data()),
                       static_cast<std::size_t>(packed.Length()));
        }
        key += '\n';
    }
}

}  // namespace

const std::int32_t* TLibraryTexts::Find(TDbRecord& record) {
    BuildKey(record, key_);
    hash_ = HashKey(key_);
    // An empty table would make the mask below wrap around. Sizes start at 64 and only double, so
    // size minus one works as a bit mask.
    if (entries_.empty()) Grow();
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t s = static_cast<std::size_t>(hash_) & mask;; s = (s + 1) & mask) {
        const TEntry& entry = entries_[s];
        if (entry.at == kFree) {
            slot_ = s;
            return nullptr;
        }
        // Hash and length rule out most entries cheaply; the bytes decide. The pointer returned
        // goes into entries_ and does not outlive an Add that grows the table.
        if (entry.hash == hash_ && entry.length == key_.size() &&
            std::memcmp(keys_.data() + entry.at, key_.data(), key_.size()) == 0)
            return &entry.number;
    }
}

void TLibraryTexts::Add(std::int32_t number) {
    // At most half the entries are used, so a free one ends every probe.
    if (2 * (used_ + 1) > entries_.size()) {
        // With 64 entries the 33rd key gets here, as 2 * 33 exceeds 64. The mask changes with the
        // size, so the slot Find left is no longer right and is probed for again.
        Grow();
        const std::size_t mask = entries_.size() - 1;
        slot_ = static_cast<std::size_t>(hash_) & mask;
        while (entries_[slot_].at != kFree) slot_ = (slot_ + 1) & mask;
    }
    TEntry& entry = entries_[slot_];
    entry.hash = hash_;
    // The offset is taken before the key is appended. Being an offset, it stays good when keys_
    // moves in memory.
    entry.at = keys_.size();
    entry.length = static_cast<std::uint32_t>(key_.size());
    entry.number = number;
    keys_ += key_;
    ++used_;
}

void TLibraryTexts::Grow() {
    std::vector<TEntry> old(entries_.empty() ? 64 : 2 * entries_.size());
    old.swap(entries_);
    const std::size_t mask = entries_.size() - 1;
    for (const TEntry& entry : old) {
        if (entry.at == kFree) continue;
        // The stored hash places the entry again without reading its key, and as kept keys differ,
        // the first free slot will do.
        std::size_t s = static_cast<std::size_t>(entry.hash) & mask;
        while (entries_[s].at != kFree) s = (s + 1) & mask;
        entries_[s] = entry;
    }
}

const std::int32_t* TLibraryTextsPlain::Find(TDbRecord& record) {
    BuildPlainKey(record, key_);
    const auto found = numbers_.find(key_);
    return found == numbers_.end() ? nullptr : &found->second;
}

void TLibraryTextsPlain::Add(std::int32_t number) {
    numbers_.emplace(key_, number);
}

}  // namespace vqdb
