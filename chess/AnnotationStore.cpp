// Annotation buffer of a game: record layout, list walks and edits.
#include "chess/AnnotationStore.h"

#include <algorithm>
#include <cstring>

namespace vqchess {

namespace {

// Keeps every entry's annotation list in one byte buffer, while the caller owns an array with one
// start offset per entry and passes it to each call. Offset 0 means no list, which works because
// byte 0 of the buffer is reserved and length_ never falls below 1. Edits open or close a gap in
// the buffer and correct the offsets in the same step, so an edit needs the full array that
// belongs to this store. Lookups by record number go through FindRecord, which remembers where it
// last stopped; edits at or before that place reset this cache when it could mislead.
bool HasMark(std::string_view text) {
    return text.find("*?!") != std::string_view::npos;
}

}  // namespace

AnnotationStore::AnnotationStore(uint32_t capacity) {
    Allocate(capacity);
}

// Only the first two bytes are cleared: the reserved byte and the one just past the used length.
// Both exist because Allocate and Compact never make the buffer smaller than 2. Offsets held by
// the caller are not touched and no longer refer to lists.
void AnnotationStore::Clear() {
    length_ = 1;
    buffer_[0] = 0;
    buffer_[1] = 0;
    ResetCache();
}

void AnnotationStore::Allocate(uint32_t capacity) {
    buffer_.assign(std::max<uint32_t>(capacity, 2), 0);
    length_ = 1;
    ResetCache();
}

// Takes over a saved buffer whose lists keep their positions, so offsets saved with it still
// apply. The extra byte of capacity holds the clear byte past the end, and byte 0 is forced to 0
// whatever the input held.
void AnnotationStore::Assign(const uint8_t* bytes, uint32_t length, uint32_t capacity) {
    Allocate(std::max(capacity, length + 1));
    std::memcpy(buffer_.data(), bytes, length);
    buffer_[0] = 0;
    length_ = std::max<uint32_t>(length, 1);
}

// Total length of the record at the position, 0 when it is an end byte or
// does not fit in the bytes in use.
uint32_t AnnotationStore::RecordLengthIn(const uint8_t* bytes, uint32_t length, uint32_t position) {
    return position < length ? CheckedAntRecordLength(bytes + position, length - position) : 0;
}

uint32_t AnnotationStore::RecordLengthAt(uint32_t position) const {
    return RecordLengthIn(buffer_.data(), length_, position);
}

// Walks each list without needing a store, so raw bytes can be checked before Assign. A record
// that ends exactly at length passes the size test but leaves no room for an end byte, so the
// final test rejects that list.
bool AnnotationStore::ListsAreSound(const uint8_t* bytes, uint32_t length,
                                    std::span<const uint32_t> offsets) {
    for (uint32_t offset : offsets) {
        if (offset == 0) continue;
        uint32_t p = offset;
        while (p < length && bytes[p] != kAntListEnd) {
            uint32_t n = RecordLengthIn(bytes, length, p);
            if (n == 0) return false;
            p += n;
        }
        if (p >= length) return false;
    }
    return true;
}

// The result includes the end byte: a list at 10 with records of 5 and 7 bytes ends at 22 and
// gives 13. A malformed record makes the list count as running to the end of the used bytes.
uint32_t AnnotationStore::ListLength(uint32_t offset) const {
    if (offset == 0 || offset >= length_) return 0;
    uint32_t p = offset;
    while (p < length_ && buffer_[p] != kAntListEnd) {
        uint32_t n = RecordLengthAt(p);
        if (n == 0) return length_ - offset;
        p += n;
    }
    return std::min(p + 1, length_) - offset;
}

void AnnotationStore::Grow(uint32_t n) {
    // Equality also grows the buffer, because one byte beyond the new length must exist for
    // InsertSpace to clear.
    if (static_cast<uint64_t>(n) + length_ >= buffer_.size())
        buffer_.resize(buffer_.size() + static_cast<size_t>(n) + 1000, 0);
}

void AnnotationStore::InsertSpace(Offsets offsets, uint32_t position, uint32_t n) {
    if (position == 0 || position >= length_ || n == 0) return;
    Grow(n);
    std::memmove(buffer_.data() + position + n, buffer_.data() + position, length_ - position);
    length_ += n;
    buffer_[length_] = 0;  // the byte past the end stays clear (the game block saves it)
    // Lists that begin after the position move up; a list that begins at it
    // keeps its offset, so the new bytes become its first record (and an empty
    // list receiving a record keeps its offset).
    // Written without a branch, so that the compiler can shift several
    // offsets at once.
    for (uint32_t& offset : offsets) offset += offset > position ? n : 0u;
    // An insertion exactly at the cached position keeps the cache valid: the new record takes over
    // that same number in the list.
    if (position < cachePosition_) ResetCache();
}

// Closes a gap of n bytes. With position 10 and n 5, an offset of 15 becomes 10, one of 12 lay
// inside the gap and becomes 0, and one of 10 stays, now naming whatever moved down to it.
void AnnotationStore::RemoveSpace(Offsets offsets, uint32_t position, uint32_t n) {
    if (position == 0 || position >= length_ || n == 0) return;
    n = std::min(n, length_ - position);
    std::memmove(buffer_.data() + position, buffer_.data() + position + n, length_ - position - n);
    length_ -= n;
    buffer_[length_] = 0;
    for (uint32_t& offset : offsets)
        if (offset > position) offset = offset >= position + n ? offset - n : 0;
    if (position <= cachePosition_) ResetCache();
}

// Copies the lists that offsets still name into a fresh buffer, in entry order, which drops bytes
// left behind by DeleteAnnotation. Two entries that share an offset each get their own copy.
void AnnotationStore::Compact(Offsets offsets, uint32_t capacity) {
    // Starts at 1 for the reserved byte; the clear byte past the end is added when the buffer is
    // sized.
    uint64_t needed = 1;
    for (uint32_t offset : offsets) needed += ListLength(offset);
    std::vector<uint8_t> fresh(std::max<uint64_t>({capacity, needed + 1, 2}), 0);
    uint32_t at = 1;
    for (uint32_t& offset : offsets) {
        uint32_t n = ListLength(offset);
        if (n == 0) {
            offset = 0;
            continue;
        }
        std::memcpy(fresh.data() + at, buffer_.data() + offset, n);
        offset = at;
        at += n;
    }
    buffer_ = std::move(fresh);
    length_ = at;
    ResetCache();
}

uint32_t AnnotationStore::Reserve(Offsets offsets, uint32_t n) {
    if (static_cast<uint64_t>(n) + length_ >= buffer_.size())
        Compact(offsets, static_cast<uint32_t>(buffer_.size()) + n + 1000);
    // Must be read after Compact, which can change length_. The caller has to fill the bytes
    // returned here.
    uint32_t position = length_;
    length_ += n;
    return position;
}

void AnnotationStore::EnsureList(Offsets offsets, uint32_t entry) {
    if (entry >= offsets.size() || offsets[entry] != 0) return;
    uint32_t position = Reserve(offsets, 1);
    buffer_[position] = kAntListEnd;
    offsets[entry] = position;
    // Primes the cache with record number 1 at the end byte, so the next FindRecord for this entry
    // starts there.
    cacheEntry_ = static_cast<int32_t>(entry);
    cacheNumber_ = 1;
    cacheListStart_ = position;
    cachePosition_ = position;
}

// Finds record i, counting from 1. On failure position still tells where the walk stopped, which
// AppendTextData relies on, or is the entry's offset if no walk took place. Although const, it
// updates the cache.
bool AnnotationStore::FindRecord(std::span<const uint32_t> offsets, uint32_t entry, uint32_t i,
                                 uint32_t& position) const {
    uint32_t offset = OffsetOf(offsets, entry);
    position = offset;
    if (offset == 0 || offset >= length_ || i == 0) return false;
    uint32_t k = 1;
    uint32_t p = offset;
    // The cache only helps going forward: stopped at record 3, a request for 5 takes two steps,
    // but a request for 2 starts again from the head of the list.
    if (cacheEntry_ == static_cast<int32_t>(entry) && cacheListStart_ == offset && cacheNumber_ <= i &&
        cachePosition_ >= offset && cachePosition_ < length_) {
        k = cacheNumber_;
        p = cachePosition_;
    }
    while (k < i) {
        uint32_t n = RecordLengthAt(p);
        if (n == 0) break;
        p += n;
        ++k;
    }
    cacheEntry_ = static_cast<int32_t>(entry);
    cacheNumber_ = k;
    cacheListStart_ = offset;
    cachePosition_ = p;
    position = p;
    return k == i && RecordLengthAt(p) != 0;
}

void AnnotationStore::GetAnnotationInfo(std::span<const uint32_t> offsets, uint32_t entry, uint32_t& count,
                                        uint32_t& kinds) const {
    count = 0;
    kinds = 0;
    FindInList(OffsetOf(offsets, entry), [&](uint32_t, uint8_t kind, std::string_view) {
        ++count;
        // Kinds of 32 and up are counted but get no bit, since such a shift is undefined. Records
        // of kinds 0, 3 and 3 give count 3 and kinds 9.
        if (kind < 32) kinds |= 1u << kind;
        return false;
    });
}

// Returns 0 when there is no record, which a record of kind 0 also gives; GetTextKind returns
// kNoRecord to tell the two apart.
uint8_t AnnotationStore::RecordKind(uint32_t position) const {
    return RecordLengthAt(position) ? AntRecordKind(buffer_.data() + position) : 0;
}

// The view points into the buffer, so an edit that moves or reallocates bytes invalidates it.
std::string_view AnnotationStore::TextAt(uint32_t position) const {
    return RecordLengthAt(position) ? AntRecordData(buffer_.data() + position) : std::string_view();
}

void AnnotationStore::RecordData(uint32_t position, const uint8_t*& data, uint32_t& length) const {
    const std::string_view text = TextAt(position);
    // An empty text still gets a non-null pointer, so null means that there is no record.
    data = RecordLengthAt(position) ? reinterpret_cast<const uint8_t*>(text.data()) : nullptr;
    length = static_cast<uint32_t>(text.size());
}

uint32_t AnnotationStore::GetTextKind(std::span<const uint32_t> offsets, uint32_t entry, uint32_t i) const {
    uint32_t p;
    return FindRecord(offsets, entry, i, p) ? RecordKind(p) : kNoRecord;
}

void AnnotationStore::GetTextData(std::span<const uint32_t> offsets, uint32_t entry, uint32_t i,
                                  uint32_t& length, const uint8_t*& data) const {
    uint32_t p;
    data = nullptr;
    length = 0;
    if (FindRecord(offsets, entry, i, p)) RecordData(p, data, length);
}

std::string AnnotationStore::GetText(std::span<const uint32_t> offsets, uint32_t entry, uint32_t i) const {
    const uint8_t* data;
    uint32_t length;
    GetTextData(offsets, entry, i, length, data);
    return data ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
}

// Gives no value rather than an empty vector when the entry has no text of this kind.
std::optional<std::vector<std::string>> AnnotationStore::GetTextList(std::span<const uint32_t> offsets,
                                                                     uint32_t entry, uint8_t kind) const {
    std::optional<std::vector<std::string>> texts;
    FindInList(OffsetOf(offsets, entry), [&](uint32_t, uint8_t k, std::string_view text) {
        if (k == kind) {
            if (!texts) texts.emplace();
            texts->emplace_back(text);
        }
        return false;
    });
    return texts;
}

bool AnnotationStore::HasKind(std::span<const uint32_t> offsets, uint32_t entry, uint8_t kind) const {
    return FindNthOfKind(OffsetOf(offsets, entry), 1, kind) != 0;
}

bool AnnotationStore::HasMarkText(std::span<const uint32_t> offsets, uint32_t entry) const {
    return FindInList(OffsetOf(offsets, entry), [](uint32_t, uint8_t kind, std::string_view text) {
               return kind == kKindComment && HasMark(text);
           }) != 0;
}

uint32_t AnnotationStore::FindNthOfKind(uint32_t offset, uint32_t n, uint8_t kind) const {
    // Without this test, the first match would wrap n around to its maximum.
    if (n == 0) return 0;
    // n drops only on a matching kind. For n 2 and kinds 5, 7, 5, searching for 5 stops at the
    // third record.
    return FindInList(offset, [&](uint32_t, uint8_t k, std::string_view) { return k == kind && --n == 0; });
}

// Puts a record in front of whatever is at position, which must be a record start or an end byte.
// The data must lie outside this buffer, since InsertSpace moves bytes before they are read. The
// limits are tested before anything changes.
bool AnnotationStore::WriteRecord(Offsets offsets, uint32_t position, uint8_t kind, uint32_t length,
                                  const uint8_t* data) {
    if (length > kMaxLength) return false;
    const auto total = static_cast<uint32_t>(AntRecordSize(length));
    if (static_cast<uint64_t>(length_) + total + 1000 > kMaxLength) return false;
    if (position == 0 || position >= length_) return false;
    InsertSpace(offsets, position, total);
    WriteAntRecord(buffer_.data() + position, kind, {reinterpret_cast<const char*>(data), length});
    return true;
}

bool AnnotationStore::AppendTextData(Offsets offsets, uint32_t entry, uint8_t kind, uint32_t length,
                                     const uint8_t* data) {
    if (entry >= offsets.size()) return false;
    // Two bytes stricter than the limit in WriteRecord, to leave room for the end byte EnsureList
    // may add. Testing here first means that a refused text does not leave a new empty list.
    if (length > kMaxLength || static_cast<uint64_t>(length_) + AntRecordSize(length) + 1002 > kMaxLength)
        return false;
    // The data may lie in this buffer (merging an entry into itself): keep a
    // copy across the growth of the buffer.
    std::vector<uint8_t> copy;
    if (data >= buffer_.data() && data < buffer_.data() + buffer_.size()) {
        copy.assign(data, data + length);
        data = copy.data();
    }
    EnsureList(offsets, entry);
    uint32_t end;
    FindRecord(offsets, entry, UINT32_MAX, end);  // walks to the real end byte
    return WriteRecord(offsets, end, kind, length, data);
}

void AnnotationStore::DeleteRecord(Offsets offsets, uint32_t entry, uint32_t i) {
    uint32_t p;
    if (!FindRecord(offsets, entry, i, p)) return;
    RemoveSpace(offsets, p, RecordLengthAt(p));
    DropEmptyList(offsets, entry);
}

// Leaves an emptied list in place with its offset, unlike DeleteRecord, which drops it.
void AnnotationStore::DeleteNthTextOfKind(Offsets offsets, uint32_t entry, uint32_t n, uint8_t kind) {
    uint32_t p = FindNthOfKind(OffsetOf(offsets, entry), n, kind);
    if (p != 0) RemoveSpace(offsets, p, RecordLengthAt(p));
}

void AnnotationStore::DeleteTextsOfKind(Offsets offsets, uint32_t entry, uint8_t kind) {
    // Searches from the head each time, because a removal shifts the later records.
    for (uint32_t p; (p = FindNthOfKind(OffsetOf(offsets, entry), 1, kind)) != 0;)
        RemoveSpace(offsets, p, RecordLengthAt(p));
}

// Only forgets the offset; the list's bytes stay in the buffer until Compact.
void AnnotationStore::DeleteAnnotation(Offsets offsets, uint32_t entry) {
    if (entry < offsets.size()) offsets[entry] = 0;
    ResetCache();
}

void AnnotationStore::DropEmptyList(Offsets offsets, uint32_t entry) {
    uint32_t offset = OffsetOf(offsets, entry);
    if (offset == 0 || offset >= length_ || buffer_[offset] != kAntListEnd) return;
    // Cleared before the removal, because RemoveSpace keeps an offset equal to its position, and
    // this entry would then name the list that follows.
    offsets[entry] = 0;
    RemoveSpace(offsets, offset, 1);
}

void AnnotationStore::DeleteMarkTexts(Offsets offsets, uint32_t entry) {
    auto marked = [](uint32_t, uint8_t kind, std::string_view text) {
        return kind == kKindComment && HasMark(text);
    };
    for (uint32_t p; (p = FindInList(OffsetOf(offsets, entry), marked)) != 0;)
        RemoveSpace(offsets, p, RecordLengthAt(p));
}

void AnnotationStore::MergeAnnotations(Offsets offsets, uint32_t entry, const AnnotationStore& other,
                                       uint32_t otherOffset) {
    if (otherOffset == 0 || entry >= offsets.size()) return;
    // Gather first: appending may move this buffer, which may be the other's.
    std::vector<std::pair<uint8_t, std::string>> records;
    other.FindInList(otherOffset, [&](uint32_t, uint8_t kind, std::string_view text) {
        records.emplace_back(kind, std::string(text));
        return false;
    });
    for (const auto& record : records) {
        // Reads the offset afresh for each record, since an append can create or move the list.
        // Earlier appends are seen too, so a record repeated in the source is added once.
        const bool present = FindInList(offsets[entry], [&](uint32_t, uint8_t k, std::string_view t) {
                                 return k == record.first && t == record.second;
                             }) != 0;
        if (!present) AppendText(offsets, entry, record.first, record.second);
    }
}

// Exchanges the byte values 157 with 176, 177 with 181 and 178 with 179, in records of every kind.
// Running it twice restores the text. Sizes stay the same, so offsets and cache remain valid.
void AnnotationStore::SwapEvaluationGlyphs(std::span<const uint32_t> offsets, uint32_t entry) {
    FindInList(OffsetOf(offsets, entry), [this](uint32_t, uint8_t, std::string_view text) {
        // Turns the read-only view back into a writable pointer through its distance from the
        // buffer start.
        uint8_t* bytes = buffer_.data() + (reinterpret_cast<const uint8_t*>(text.data()) - buffer_.data());
        for (size_t k = 0; k < text.size(); ++k) {
            switch (bytes[k]) {
                case 157:
                    bytes[k] = 176;
                    break;
                case 176:
                    bytes[k] = 157;
                    break;
                case 177:
                    bytes[k] = 181;
                    break;
                case 181:
                    bytes[k] = 177;
                    break;
                case 178:
                    bytes[k] = 179;
                    break;
                case 179:
                    bytes[k] = 178;
                    break;
                default:
                    break;
            }
        }
        return false;
    });
}

}  // namespace vqchess
