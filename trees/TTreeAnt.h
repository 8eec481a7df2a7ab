// Text store of a tree record: for each item (0 the position, 1..n its moves)
// an ordered list of typed texts, kept as annotation records in one growing
// buffer with a table of per-item offsets, and packed into a bit stream.
//
// Buffer: byte 0 is never used, so offset 0 means "no texts"; every other
// non-zero offset starts a chain of records ending with a 0 byte, and chains
// never overlap. A cursor remembers the last text found to speed up walks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trees/TBitStream.h"

namespace vqtrees {

class TTreeAnt {
public:
    static constexpr int32_t kItems = 256;
    static constexpr int32_t kInitialCapacity = 2048;
    static constexpr uint8_t kNoKind = 255;

    struct TItemInfo {
        int32_t count;
        uint32_t kinds;  // bit k for each text of kind k < 32
    };

    TTreeAnt();

    // Items 0..n without texts, an empty buffer, not modified.
    void Clear(int32_t n);
    void SetCount(int32_t n);

    bool HasItem(int32_t item) const { return OffsetOf(item) != 0; }
    // False when no item has had a text since the last Clear.
    bool MayHaveItems() const { return !offsetsZero_; }
    TItemInfo GetItemInfo(int32_t item) const;
    // Texts are numbered from 1 within their item.
    uint8_t GetTextKind(int32_t item, int32_t i) const;
    bool IsTextKind(int32_t item, int32_t i, uint8_t kind) const;
    bool IsTextTypeIn(int32_t item, int32_t i, uint32_t kinds) const;
    // A view into the buffer, valid until the next change; empty when absent.
    std::string_view GetTextData(int32_t item, int32_t i) const;
    std::string GetText(int32_t item, int32_t i) const { return std::string(GetTextData(item, i)); }
    // The item's texts of that kind in order; empty when it has none.
    std::vector<std::string> GetTextsOfKind(int32_t item, uint8_t kind) const;

    void AddText(int32_t item, uint8_t kind, std::string_view text);
    // Adds the other item's texts, skipping those equal to a text of the same
    // kind that this item held before the merge.
    void MergeItem(int32_t item, const TTreeAnt& other, int32_t otherItem);
    // Item q (1..n) takes the texts that item p[q] had; item 0 keeps its own.
    void PermuteItems(std::span<const int32_t> p, int32_t n);
    // Copies the chains of items 0..n in item order into a new buffer.
    void Compact(int32_t newCapacity);

    // False when the stream has overrun its buffer.
    bool WriteToStream(vqtrees::TBitStream& stream);
    // n is the writer's last item. False, with an empty store, when the stream
    // is damaged: nothing outside the stream or the store is touched.
    bool ReadFromStream(vqtrees::TBitStream& stream, int32_t n);

    int32_t LastItem() const { return lastItem_; }
    int32_t Length() const { return static_cast<int32_t>(length_); }
    int32_t Capacity() const { return static_cast<int32_t>(buffer_.size()); }
    bool Modified() const { return modified_; }
    void ClearModified() { modified_ = false; }

private:
    struct TFound {
        uint32_t position;
        bool found;
    };

    uint32_t OffsetOf(int32_t item) const;
    TFound FindText(int32_t item, int32_t i) const;
    void EnsureCapacity(uint32_t k);
    uint32_t Reserve(uint32_t k);
    void InsertGap(uint32_t position, uint32_t k);
    void InsertText(uint32_t position, uint8_t kind, std::string_view text);
    void EnsureItem(int32_t item);
    void ResetCursor() const;
    uint32_t EntryLength(uint32_t position) const;
    uint32_t ChainLength(uint32_t offset) const;
    bool ValidChains(uint32_t length, const std::array<uint32_t, kItems>& offsets) const;

    std::array<uint32_t, kItems> offsets_{};
    std::vector<uint8_t> buffer_;  // its size is the capacity
    uint32_t length_ = 1;
    mutable int32_t cursorItem_ = -2;
    mutable int32_t cursorText_ = 1000;
    mutable uint32_t cursorPos_ = 0;
    int32_t lastItem_ = 1;
    bool modified_ = false;
    // Every offset is 0 (Clear need not fill them).
    bool offsetsZero_ = true;
};

}  // namespace vqtrees
