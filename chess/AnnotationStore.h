// The annotation buffer of a game: the records of every move-array entry in
// one byte array, each entry reaching its list through the game's parallel
// offset array (offset 0 = no records, so byte 0 is never used).
//
// Records have the layout of chess/AnnotationRecord.h (shared with the tree
// library's text store): a short or long record per text, and the byte 0
// closing an entry's list.
// Every walk is bounded by the length in use: a list that runs past it ends
// there, so a damaged buffer can give wrong answers but never a stray read.
#pragma once

#include "chess/AnnotationRecord.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vqchess {

inline constexpr uint32_t kNoRecord = 255;  // kind reported for an absent record

// Kinds with a fixed meaning.
enum AnnotationKind : uint8_t {
    kKindMoveSigns = 2,
    kKindComment = 4,
    kKindGameComment = 5,
    kKindEvaluation = 6,
    kKindFlag8 = 8,
    kKindFlag9 = 9,
    kKindEngineEvaluation = 29,
};

// A record on a variation's end marker whose kind has this bit stands after
// the closed variation (a comment read right after its ")"); the low five
// bits are the kind it would have after a move. Game text never gives a
// kind of 32 or more (its kind markers stop at 31), and kind sets leave
// such records out, so older readers pass them over.
inline constexpr uint8_t kKindAfterVariation = 32;
inline constexpr bool IsAfterVariationKind(uint32_t kind) {
    return kind >= kKindAfterVariation && kind < 2 * kKindAfterVariation;
}

class AnnotationStore {
public:
    // The offsets of the game's live entries (index 0 … last index).
    using Offsets = std::span<uint32_t>;

    // Largest buffer the store grows to; offsets and lengths stay 32-bit.
    static constexpr uint32_t kMaxLength = 0x7FFF0000u;

    explicit AnnotationStore(uint32_t capacity = 100);

    const uint8_t* Data() const { return buffer_.data(); }
    uint32_t Length() const { return length_; }
    uint32_t Capacity() const { return static_cast<uint32_t>(buffer_.size()); }

    // Empty store (length 1) keeping the buffer.
    void Clear();
    // Fresh zeroed buffer of the given capacity (at least 2), length 1.
    void Allocate(uint32_t capacity);
    // Replaces the contents by length bytes (byte 0 included) in a buffer of
    // at least the given capacity. The caller has validated the bytes.
    void Assign(const uint8_t* bytes, uint32_t length, uint32_t capacity);
    // Checks that every nonzero offset starts a well-formed list inside the
    // first `length` bytes of `bytes`.
    static bool ListsAreSound(const uint8_t* bytes, uint32_t length, std::span<const uint32_t> offsets);

    // Buffer management.
    uint32_t ListLength(uint32_t offset) const;
    uint32_t RecordLengthAt(uint32_t position) const;
    void InsertSpace(Offsets offsets, uint32_t position, uint32_t n);
    void RemoveSpace(Offsets offsets, uint32_t position, uint32_t n);
    void Compact(Offsets offsets, uint32_t capacity);
    uint32_t Reserve(Offsets offsets, uint32_t n);
    void EnsureList(Offsets offsets, uint32_t entry);
    void ResetCache() {
        cacheEntry_ = -2;
        cacheNumber_ = 1000;
        cacheListStart_ = 0;
        cachePosition_ = 0;
    }

    // Reading.
    bool FindRecord(std::span<const uint32_t> offsets, uint32_t entry, uint32_t i, uint32_t& position) const;
    void GetAnnotationInfo(std::span<const uint32_t> offsets, uint32_t entry, uint32_t& count,
                           uint32_t& kinds) const;
    void RecordData(uint32_t position, const uint8_t*& data, uint32_t& length) const;
    uint8_t RecordKind(uint32_t position) const;
    uint32_t GetTextKind(std::span<const uint32_t> offsets, uint32_t entry, uint32_t i) const;
    void GetTextData(std::span<const uint32_t> offsets, uint32_t entry, uint32_t i, uint32_t& length,
                     const uint8_t*& data) const;
    std::string GetText(std::span<const uint32_t> offsets, uint32_t entry, uint32_t i) const;
    std::optional<std::vector<std::string>> GetTextList(std::span<const uint32_t> offsets, uint32_t entry,
                                                        uint8_t kind) const;
    bool HasKind(std::span<const uint32_t> offsets, uint32_t entry, uint8_t kind) const;
    bool HasMarkText(std::span<const uint32_t> offsets, uint32_t entry) const;

    // Writing. Appends return false (and change nothing) when the record
    // would grow the buffer beyond kMaxLength.
    bool WriteRecord(Offsets offsets, uint32_t position, uint8_t kind, uint32_t length, const uint8_t* data);
    bool AppendTextData(Offsets offsets, uint32_t entry, uint8_t kind, uint32_t length, const uint8_t* data);
    bool AppendText(Offsets offsets, uint32_t entry, uint8_t kind, std::string_view text) {
        return AppendTextData(offsets, entry, kind, static_cast<uint32_t>(text.size()),
                              reinterpret_cast<const uint8_t*>(text.data()));
    }
    void DeleteRecord(Offsets offsets, uint32_t entry, uint32_t i);
    void DeleteNthTextOfKind(Offsets offsets, uint32_t entry, uint32_t n, uint8_t kind);
    void DeleteTextsOfKind(Offsets offsets, uint32_t entry, uint8_t kind);
    void DeleteAnnotation(Offsets offsets, uint32_t entry);
    void DropEmptyList(Offsets offsets, uint32_t entry);
    void DeleteMarkTexts(Offsets offsets, uint32_t entry);
    // Appends each record of the other store's list at otherOffset unless this
    // entry already has a record of the same kind and text.
    void MergeAnnotations(Offsets offsets, uint32_t entry, const AnnotationStore& other,
                          uint32_t otherOffset);
    void SwapEvaluationGlyphs(std::span<const uint32_t> offsets, uint32_t entry);

    // The record cache, exposed for the game's cursor fields and tests.
    int32_t CachedEntry() const { return cacheEntry_; }
    uint32_t CachedNumber() const { return cacheNumber_; }
    uint32_t CachedPosition() const { return cachePosition_; }

private:
    static uint32_t RecordLengthIn(const uint8_t* bytes, uint32_t length, uint32_t position);
    static uint32_t OffsetOf(std::span<const uint32_t> offsets, uint32_t entry) {
        return entry < offsets.size() ? offsets[entry] : 0;
    }
    std::string_view TextAt(uint32_t position) const;
    // Calls f(position, kind, text) for the records of the list at offset in
    // order until it returns true; the position where it did, else 0.
    template <class F>
    uint32_t FindInList(uint32_t offset, F&& f) const {
        if (offset == 0) return 0;
        for (uint32_t p = offset, n; (n = RecordLengthAt(p)) != 0; p += n)
            if (f(p, RecordKind(p), TextAt(p))) return p;
        return 0;
    }
    // Position of the n-th record of the kind in the entry's list, or 0.
    uint32_t FindNthOfKind(uint32_t offset, uint32_t n, uint8_t kind) const;
    void Grow(uint32_t n);

    std::vector<uint8_t> buffer_;
    uint32_t length_ = 1;

    // Record cache: the walk of FindRecord resumes from the last record found
    // when the same entry is asked again for a later record.
    mutable int32_t cacheEntry_ = -2;
    mutable uint32_t cacheNumber_ = 1000;
    mutable uint32_t cacheListStart_ = 0;
    mutable uint32_t cachePosition_ = 0;
};

}  // namespace vqchess
