// Text store of a tree record.
#include "trees/TTreeAnt.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "chess/AnnotationRecord.h"

namespace vqtrees {

using vqchess::AntRecordData;
using vqchess::AntRecordKind;
using vqchess::AntRecordLength;
using vqchess::AntRecordSize;
using vqchess::CheckedAntRecordLength;
using vqchess::kAntListEnd;
using vqchess::WriteAntRecord;

namespace {

// Keeps the texts of numbered items as chains of records in one byte buffer. offsets_ gives the
// start of each item's chain, 0 meaning that it has none, and length_ counts the bytes in use;
// byte 0 belongs to no chain. AddText finds the chain's end, opens a gap there and shifts the
// offsets behind it, while Compact rewrites the chains in item order. FindText keeps a cursor that
// must be reset when chains move. WriteToStream compacts before it writes, and ReadFromStream
// takes over offsets only after ValidChains has accepted them.
constexpr int32_t kFindEnd = 1000;  // a text number that walks to the chain end

void CheckCount(int32_t n) {
    if (n < 0 || n >= TTreeAnt::kItems) throw std::out_of_range("text store item count");
}

}  // namespace

TTreeAnt::TTreeAnt() : buffer_(kInitialCapacity, 0) {}

uint32_t TTreeAnt::OffsetOf(int32_t item) const {
    if (item < 0 || item >= kItems) throw std::out_of_range("text store item");
    return offsets_[static_cast<size_t>(item)];
}

void TTreeAnt::ResetCursor() const {
    // No item has number -2, so the next FindText starts at the chain's beginning.
    cursorItem_ = -2;
    cursorText_ = kFindEnd;
    cursorPos_ = 0;
}

void TTreeAnt::Clear(int32_t n) {
    CheckCount(n);
    // offsetsZero_ may be true only while every offset is zero; it saves the fill when stores are
    // cleared often.
    if (!offsetsZero_) offsets_.fill(0);
    offsetsZero_ = true;
    lastItem_ = n;
    length_ = 1;
    buffer_[0] = 0;
    modified_ = false;
    ResetCursor();
}

void TTreeAnt::SetCount(int32_t n) {
    CheckCount(n);
    // Lowering the count leaves old offsets behind, so items that come back must be zeroed. Going
    // from 2 to 5 clears items 3, 4 and 5.
    for (int32_t item = lastItem_ + 1; item <= n; ++item) offsets_[static_cast<size_t>(item)] = 0;
    lastItem_ = n;
    modified_ = true;
    ResetCursor();
}

uint32_t TTreeAnt::EntryLength(uint32_t position) const {
    return AntRecordLength(&buffer_[position]);
}

uint32_t TTreeAnt::ChainLength(uint32_t offset) const {
    uint32_t pos = offset;
    while (buffer_[pos] != kAntListEnd) pos += EntryLength(pos);
    // The end byte is counted: records of 5 and 7 bytes make a chain of 13.
    return pos - offset + 1;
}

TTreeAnt::TFound TTreeAnt::FindText(int32_t item, int32_t i) const {
    uint32_t pos = OffsetOf(item);
    int32_t number = 1;
    // Texts are numbered from 1. A walk can only go forward, so the cursor helps when it is at or
    // before text i of the same item; reading texts in order thus takes one step each.
    if (cursorItem_ == item && cursorText_ <= i) {
        pos = cursorPos_;
        number = cursorText_;
    }
    while (buffer_[pos] != kAntListEnd && number != i) {
        pos += EntryLength(pos);
        ++number;
    }
    // For a number beyond the chain, pos is now the end byte, which is where AddText inserts.
    assert(pos < length_);
    cursorItem_ = item;
    cursorText_ = number;
    cursorPos_ = pos;
    return {pos, buffer_[pos] != kAntListEnd};
}

TTreeAnt::TItemInfo TTreeAnt::GetItemInfo(int32_t item) const {
    TItemInfo info{0, 0};
    for (uint32_t pos = OffsetOf(item); buffer_[pos] != kAntListEnd; pos += EntryLength(pos)) {
        ++info.count;
        // Kinds from 32 on have no bit in the set and show only in count.
        if (const uint8_t kind = AntRecordKind(&buffer_[pos]); kind < 32) info.kinds |= uint32_t{1} << kind;
    }
    return info;
}

uint8_t TTreeAnt::GetTextKind(int32_t item, int32_t i) const {
    const TFound f = FindText(item, i);
    return f.found ? AntRecordKind(&buffer_[f.position]) : kNoKind;
}

bool TTreeAnt::IsTextKind(int32_t item, int32_t i, uint8_t kind) const {
    const TFound f = FindText(item, i);
    return f.found && AntRecordKind(&buffer_[f.position]) == kind;
}

bool TTreeAnt::IsTextTypeIn(int32_t item, int32_t i, uint32_t kinds) const {
    const uint8_t kind = GetTextKind(item, i);
    return kind < 32 && (kinds >> kind & 1);
}

std::string_view TTreeAnt::GetTextData(int32_t item, int32_t i) const {
    const TFound f = FindText(item, i);
    return f.found ? AntRecordData(&buffer_[f.position]) : std::string_view{};
}

std::vector<std::string> TTreeAnt::GetTextsOfKind(int32_t item, uint8_t kind) const {
    std::vector<std::string> texts;
    for (uint32_t pos = OffsetOf(item); buffer_[pos] != kAntListEnd; pos += EntryLength(pos))
        if (AntRecordKind(&buffer_[pos]) == kind) texts.emplace_back(AntRecordData(&buffer_[pos]));
    return texts;
}

void TTreeAnt::EnsureCapacity(uint32_t k) {
    // Keeps at least one byte free behind the used ones. With a buffer of 4096, 4000 in use and k
    // = 200, it grows to 5320.
    if (uint64_t{length_} + k >= buffer_.size()) buffer_.resize(buffer_.size() + k + 1024, 0);
}

// May compact and so move every chain: positions found before the call are stale after it.
uint32_t TTreeAnt::Reserve(uint32_t k) {
    if (uint64_t{length_} + k >= buffer_.size())
        Compact(static_cast<int32_t>(
            std::min<uint64_t>(buffer_.size() + k + 1024, std::numeric_limits<int32_t>::max())));
    EnsureCapacity(k);  // a store that is already compact is not copied
    const uint32_t at = length_;
    length_ += k;
    return at;
}

void TTreeAnt::InsertGap(uint32_t position, uint32_t k) {
    // Grows without compacting, since position must still mean the same byte afterwards.
    EnsureCapacity(k);
    // The last used byte is the end of the last chain. Nothing lies behind it, so only a new end
    // byte is needed and no offset changes.
    if (position == length_ - 1) {
        length_ += k;
        buffer_[length_ - 1] = kAntListEnd;
        return;
    }
    // An empty chain that receives the text keeps its offset.
    const bool emptyChainHere = buffer_[position] == kAntListEnd;
    std::memmove(&buffer_[position + k], &buffer_[position], length_ - position);
    length_ += k;
    offsetsZero_ = false;
    // With chains at 1 and 9 and a gap of 6 bytes at position 8, the second offset becomes 15.
    // Items without a chain keep 0, which lies below the position.
    for (uint32_t& offset : offsets_)
        if (offset > position || (offset == position && !emptyChainHere)) offset += k;
}

void TTreeAnt::InsertText(uint32_t position, uint8_t kind, std::string_view text) {
    const auto size = static_cast<uint32_t>(AntRecordSize(text.size()));
    InsertGap(position, size);
    WriteAntRecord(&buffer_[position], kind, text);
    // A cursor exactly at position stays right: AddText found the end of two texts as number 3,
    // and the new text is now number 3.
    if (position < cursorPos_) ResetCursor();
    modified_ = true;
}

void TTreeAnt::EnsureItem(int32_t item) {
    if (OffsetOf(item) != 0) return;
    // Takes the offset after Reserve, which may have moved the other chains and reset the cursor.
    // The cursor is then set to the new chain, so that AddText finds its end at once.
    const uint32_t at = Reserve(1);
    buffer_[at] = kAntListEnd;
    offsets_[static_cast<size_t>(item)] = at;
    offsetsZero_ = false;
    cursorItem_ = item;
    cursorText_ = 1;
    cursorPos_ = at;
}

void TTreeAnt::AddText(int32_t item, uint8_t kind, std::string_view text) {
    // Tested before EnsureItem, so a refused text leaves the store unchanged.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - length_ - 2048)
        throw std::length_error("text too long for the text store");
    EnsureItem(item);
    InsertText(FindText(item, kFindEnd).position, kind, text);
}

void TTreeAnt::MergeItem(int32_t item, const TTreeAnt& other, int32_t otherItem) {
    const TItemInfo mine = GetItemInfo(item);
    const TItemInfo theirs = other.GetItemInfo(otherItem);
    // Texts of kinds from 32 on are in no kind set, so the other's count decides too.
    if (mine.kinds == 0 && theirs.kinds == 0 && theirs.count == 0) return;
    // Holds copies of this item's texts by kind, taken before AddText can move the buffer.
    std::array<std::vector<std::string>, 32> held;
    for (uint8_t kind = 0; kind < 32; ++kind)
        if (mine.kinds >> kind & 1) held[kind] = GetTextsOfKind(item, kind);
    for (int32_t i = 1; i <= theirs.count; ++i) {
        const uint8_t kind = other.GetTextKind(otherItem, i);
        const std::string text = other.GetText(otherItem, i);
        if (kind < 32 && (mine.kinds >> kind & 1) &&
            std::find(held[kind].begin(), held[kind].end(), text) != held[kind].end())
            continue;
        AddText(item, kind, text);
    }
    modified_ = true;
}

void TTreeAnt::PermuteItems(std::span<const int32_t> p, int32_t n) {
    CheckCount(n);
    if (p.size() <= static_cast<size_t>(n)) throw std::out_of_range("permutation shorter than the items");
    // All entries are checked before the first offset changes, so a throw leaves the items as they
    // were.
    for (int32_t q = 1; q <= n; ++q) {
        const int32_t from = p[static_cast<size_t>(q)];
        if (from < 0 || from >= kItems) throw std::out_of_range("permutation entry");
    }
    // Zeros stay zeros.
    if (!offsetsZero_) {
        // Item q receives the chain of item p[q]: 0, 2, 1 swaps items 1 and 2. The copy is needed
        // because a later q may read an offset already replaced. Only offsets move, and p must not
        // repeat an item, or two would share a chain.
        const std::array<uint32_t, kItems> old = offsets_;
        for (int32_t q = 1; q <= n; ++q)
            offsets_[static_cast<size_t>(q)] = old[static_cast<size_t>(p[static_cast<size_t>(q)])];
    }
    ResetCursor();
    modified_ = true;
}

void TTreeAnt::Compact(int32_t newCapacity) {
    // A single item 1 whose chain starts at byte 1 is already packed; newCapacity is then ignored,
    // which is why Reserve still calls EnsureCapacity.
    if (lastItem_ == 1 && offsets_[0] == 0 && offsets_[1] == 1 && length_ < kInitialCapacity) return;
    uint64_t needed = 1;
    for (int32_t item = 0; item <= lastItem_; ++item)
        if (const uint32_t offset = offsets_[static_cast<size_t>(item)]) needed += ChainLength(offset);
    const uint64_t capacity =
        std::max<uint64_t>({uint64_t(std::max(newCapacity, 0)), uint64_t{kInitialCapacity}, needed + 1});
    std::vector<uint8_t> compact(capacity, 0);
    uint32_t pos = 1;
    for (int32_t item = 0; item < kItems; ++item) {
        uint32_t& offset = offsets_[static_cast<size_t>(item)];
        if (offset == 0) continue;
        // Chains of items above the count are dropped here, and their offsets cleared because they
        // point into the old buffer.
        if (item > lastItem_) {
            offset = 0;
            continue;
        }
        const uint32_t length = ChainLength(offset);
        std::memcpy(&compact[pos], &buffer_[offset], length);
        offset = pos;
        pos += length;
    }
    buffer_.swap(compact);
    length_ = pos;
    ResetCursor();
}

bool TTreeAnt::WriteToStream(TBitStream& stream) {
    Compact(static_cast<int32_t>(length_ + 1));
    const int64_t room = 4 * int64_t{lastItem_} + length_ + 16;
    if (room > std::numeric_limits<int32_t>::max() || stream.EnsureRoom(static_cast<int32_t>(room)) == 2)
        return false;
    const uint32_t w = BitWidthOf(length_);
    stream.WriteBits(w, 5);
    // The reader needs this width for the length and for every offset. A length of 1 means no
    // texts, and nothing follows it.
    stream.WriteBits(length_, w);
    if (length_ >= 2) {
        const uint32_t d = BitWidthOf(static_cast<uint32_t>(lastItem_) + 1);
        uint32_t items = 0;
        for (int32_t item = 0; item <= lastItem_; ++item) items += offsets_[static_cast<size_t>(item)] != 0;
        stream.WriteBits(items, d);
        for (int32_t item = 0; item <= lastItem_; ++item) {
            if (const uint32_t offset = offsets_[static_cast<size_t>(item)]) {
                stream.WriteBits(static_cast<uint32_t>(item), d);
                stream.WriteBits(offset, w);
            }
        }
        // Byte 0 is not written; offsets still count from it, so the reader puts the bytes back at
        // 1.
        stream.WriteBytes(&buffer_[1], static_cast<int32_t>(length_ - 1));
    }
    return !stream.Overrun();
}

// Every offset starts a chain of well-formed records that ends inside the
// length, and no two chains share a byte.
bool TTreeAnt::ValidChains(uint32_t length, const std::array<uint32_t, kItems>& offsets) const {
    std::array<uint32_t, kItems> starts{};
    size_t count = 0;
    for (uint32_t offset : offsets)
        if (offset != 0) starts[count++] = offset;
    // In ascending order one bound, freeFrom, is enough to catch overlaps: if a chain from 1 ends
    // at 8, the next may start at 9 but not at 8.
    std::sort(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(count));
    uint32_t freeFrom = 1;
    for (size_t c = 0; c < count; ++c) {
        uint32_t pos = starts[c];
        if (pos < freeFrom || pos >= length) return false;
        while (buffer_[pos] != kAntListEnd) {
            // The remaining length is passed along so that a record cannot claim bytes beyond the
            // stored part.
            const uint32_t entry = CheckedAntRecordLength(&buffer_[pos], length - pos);
            if (entry == 0 || entry >= length - pos) return false;  // the chain end must follow
            pos += entry;
        }
        freeFrom = pos + 1;
    }
    return true;
}

bool TTreeAnt::ReadFromStream(TBitStream& stream, int32_t n) {
    const uint32_t w = stream.ReadBits(5);
    const uint32_t length = stream.ReadBits(w);
    Clear(n);
    if (stream.Overrun()) return false;
    if (length < 2) return true;

    // The width comes from n, so n must be the item count the store was written with, or the pairs
    // are read wrongly.
    const uint32_t d = BitWidthOf(static_cast<uint32_t>(n) + 1);
    const uint32_t items = stream.ReadBits(d);
    std::array<uint32_t, kItems> offsets{};
    bool valid = true;
    for (uint32_t k = 0; k < items; ++k) {
        const uint32_t item = stream.ReadBits(d);
        const uint32_t offset = stream.ReadBits(w);
        if (item >= static_cast<uint32_t>(kItems) || offset == 0 || offset >= length)
            valid = false;
        else
            offsets[item] = offset;
    }
    stream.AlignToByte();
    // Checks that the stream still holds length - 1 bytes before the buffer is enlarged for them.
    // A failed read leaves an empty store with n items.
    if (!valid || stream.Overrun() ||
        int64_t{length} - 1 > int64_t{stream.Capacity()} - stream.SizeInBytes()) {
        Clear(n);
        return false;
    }
    if (buffer_.size() < uint64_t{length} + 1) buffer_.resize(uint64_t{length} + 1);
    stream.ReadBytes(&buffer_[1], static_cast<int32_t>(length - 1));
    buffer_[length] = 0;
    if (!ValidChains(length, offsets)) {
        Clear(n);
        return false;
    }
    offsets_ = offsets;
    offsetsZero_ = false;
    length_ = length;
    return true;
}

}  // namespace vqtrees
