// The key index of keyed native bases: finding a key's position, moving
// index entries, and the memory copies that make keyed writes cheap — the
// index itself, the stored bytes of each record's key (taken when the key is
// first read or when it is written) and the keys that the first levels of
// the search pass, decoded. Whatever changes the base's files other than
// Write drops them all (ForgetKeys); they are taken again from the files
// when next needed. A plain text key is compared with its stored bytes
// as they stand (they are its text); the decoded keys are the plain twin,
// which the tests compare with it.
#include <algorithm>
#include <atomic>
#include <limits>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "db/bases/TNativeBase.h"
#include "db/records/fields/Win1251Collation.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/record/TDbStringField.h"

namespace vqdb {
namespace {

constexpr std::int32_t kKeyUnknown = -1;
constexpr std::int32_t kKeyNoData = -2;
// Index entries read per transfer when loading.
constexpr std::int32_t kChunk = 16384;
// Bytes of keys written over since the copies were made, beyond which they
// are dropped and taken again.
constexpr std::size_t kKeySlack = std::size_t{1} << 20;
// Keys kept decoded: those of the first levels of the binary search, which
// every search passes.
constexpr std::int32_t kDecodedLevels = 12;
constexpr std::int32_t kMaxDecoded = 8192;

std::atomic<bool> gDecodeTextKeys{false};

}  // namespace

void TNativeBase::DecodeTextKeysForTests(bool decode) {
    gDecodeTextKeys = decode;
}

std::int32_t TNativeBase::KeyFieldOf(const TDbRecord& record) const {
    return std::max(record.KeyField(), 0);
}

void TNativeBase::ForgetKeys() {
    FlushKeyOrder();
    keyOrder_.Clear();
    keyOrderLoaded_ = false;
    ForgetKeyCopies();
}

void TNativeBase::ForgetKeyCopies() {
    std::vector<TKeySpan>().swap(keySpans_);
    std::vector<std::uint8_t>().swap(keyBytes_);
    keyBytesLive_ = 0;
    keyBytesUsable_ = false;
    keyBytesText_ = false;
    std::vector<std::unique_ptr<TDbField>>().swap(keyFields_);
    keyFieldsHeld_ = 0;
}

void TNativeBase::LoadKeyOrder() {
    if (keyOrderLoaded_) return;
    const std::int32_t count = keyIndex_->Count();
    std::vector<std::int32_t> order(static_cast<std::size_t>(count));
    for (std::int32_t first = 0; first < count; first += kChunk) {
        const std::int32_t n = std::min(kChunk, count - first);
        keyIndex_->Read(first, order.data() + first, static_cast<std::uint32_t>(n));
    }
    keyOrder_.Assign(order);
    keyOrderLoaded_ = true;
    // Reading a key record fills its one field from the key field alone
    // (no other stored field of the same name maps onto it): then the key's
    // stored bytes are all a comparison needs.
    const TIndexArray map = MapRecordFields(BuildPattern(), *keyRecord_);
    std::int32_t sources = 0;
    bool key = false;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(fields_.size()); ++i)
        if (map.At(i) == 0) {
            ++sources;
            key = i == keyField_;
        }
    keyBytesUsable_ = sources == 1 && key;
    if (keyBytesUsable_) keyText_ = FieldText(fields_[static_cast<std::size_t>(keyField_)]);
    // A plain string key unpacks its stored bytes as its text, unchanged
    // (UnpackStored: same type, no test, no code page).
    const TDbField& keyField = keyRecord_->GetField(0);
    keyBytesText_ = keyBytesUsable_ && !gDecodeTextKeys.load(std::memory_order_relaxed) &&
                    typeid(keyField) == typeid(TDbStringField) && keyField.Type() == kStringField &&
                    keyField.UnpackOp() == TUnpackOp::FromBase &&
                    fields_[static_cast<std::size_t>(keyField_)].desc.type == kStringField;
}

std::int32_t TNativeBase::KeyEntry(std::int32_t position) {
    const std::int32_t record = keyOrderLoaded_ && position >= 0 && position < keyOrder_.Size()
                                    ? keyOrder_.At(position)
                                    : keyIndex_->File().ReadInt32At(position);
    if (record < 0 || record >= recordCount_) Corrupted();
    return record;
}

std::int32_t TNativeBase::KeyIndexOf(std::int32_t record) {
    LoadKeyOrder();
    const std::int32_t position = keyOrder_.PositionOf(record);
    if (position < 0) Corrupted();
    return position;
}

void TNativeBase::SetStoredKey(std::int32_t record, const std::uint8_t* bytes, std::uint32_t length) {
    if (!keyBytesUsable_) return;
    if (keySpans_.size() < static_cast<std::size_t>(recordCount_))
        keySpans_.resize(static_cast<std::size_t>(recordCount_));
    if (keyFields_.size() < keySpans_.size()) keyFields_.resize(keySpans_.size());
    if (keyFields_[static_cast<std::size_t>(record)]) {
        keyFields_[static_cast<std::size_t>(record)].reset();
        --keyFieldsHeld_;
    }
    TKeySpan& span = keySpans_[static_cast<std::size_t>(record)];
    if (span.length > 0) keyBytesLive_ -= static_cast<std::size_t>(span.length);
    // Keys written over leave their bytes behind: past the slack the copies
    // start again.
    if (keyBytes_.size() > 2 * keyBytesLive_ + kKeySlack ||
        keyBytes_.size() + length > std::numeric_limits<std::uint32_t>::max()) {
        std::vector<TKeySpan>(keySpans_.size()).swap(keySpans_);
        std::vector<std::uint8_t>().swap(keyBytes_);
        keyBytesLive_ = 0;
    }
    TKeySpan& fresh = keySpans_[static_cast<std::size_t>(record)];
    if (!bytes) {
        fresh = TKeySpan{0, kKeyNoData};
        return;
    }
    fresh.offset = static_cast<std::uint32_t>(keyBytes_.size());
    fresh.length = static_cast<std::int32_t>(length);
    keyBytes_.insert(keyBytes_.end(), bytes, bytes + length);
    keyBytesLive_ += length;
}

int TNativeBase::CompareWithKeyAt(const TDbField& field, std::int32_t position, bool keep) {
    const std::int32_t record = KeyEntry(position);
    if (!keyBytesUsable_) {
        Read(record, *keyRecord_);
        return field.Compare(keyRecord_->GetField(0));
    }
    if (keySpans_.size() < static_cast<std::size_t>(recordCount_)) {
        keySpans_.resize(static_cast<std::size_t>(recordCount_));
        keyFields_.resize(keySpans_.size());
    }
    if (const TDbField* decoded = keyFields_[static_cast<std::size_t>(record)].get())
        return field.Compare(*decoded);
    if (keySpans_[static_cast<std::size_t>(record)].length == kKeyUnknown) {
        const TNativeFieldDesc& stored = fields_[static_cast<std::size_t>(keyField_)];
        const TNativeGroup& g = groups_[static_cast<std::size_t>(stored.group)];
        std::vector<std::uint32_t> lengths;
        std::vector<std::uint8_t> bodies;
        TGroupPlace place;
        ReadGroup(stored.group, SlotOf(record), record, lengths, bodies, place);
        if (lengths.empty()) {
            SetStoredKey(record, nullptr, 0);
        } else {
            std::size_t at = 0;
            for (std::int32_t i = g.firstField; i < keyField_; ++i)
                at += lengths[static_cast<std::size_t>(i - g.firstField)];
            SetStoredKey(record, bodies.data() + at,
                         lengths[static_cast<std::size_t>(keyField_ - g.firstField)]);
        }
    }
    const TKeySpan span = keySpans_[static_cast<std::size_t>(record)];
    const bool hasData = span.length != kKeyNoData;
    // A plain string field against a text key: TDbStringField::Compare on
    // the text that unpacking would give (empty without data). A key too
    // long for a text is unpacked below, which refuses it.
    if (keyBytesText_ && typeid(field) == typeid(TDbStringField) && field.Type() == kStringField &&
        span.length <= static_cast<std::int32_t>(TString::kMaxLength)) {
        const std::string_view stored =
            hasData && span.length > 0
                ? std::string_view(reinterpret_cast<const char*>(keyBytes_.data()) + span.offset,
                                   static_cast<std::size_t>(span.length))
                : std::string_view();
        return CollationCompare(static_cast<const TDbStringField&>(field).Value().View(), stored);
    }
    TDbField* key = &keyRecord_->GetField(0);
    std::unique_ptr<TDbField> kept;
    if (keep && keyFieldsHeld_ < kMaxDecoded) {
        kept = CreateField(keyPattern_->Item(0));
        key = kept.get();
    }
    UnpackStored(*key, keyField_, hasData ? keyBytes_.data() + span.offset : nullptr,
                 hasData ? static_cast<std::uint32_t>(span.length) : 0, hasData, &keyText_);
    const int c = field.Compare(*key);
    if (kept) {
        keyFields_[static_cast<std::size_t>(record)] = std::move(kept);
        ++keyFieldsHeld_;
    }
    return c;
}

void TNativeBase::MoveKeyEntry(std::int32_t from, std::int32_t to) {
    keyOrder_.Move(from, to);
}

void TNativeBase::FlushKeyOrder() {
    if (!keyOrderLoaded_ || !keyIndex_ || !keyOrder_.Changed()) return;
    std::vector<std::int32_t> piece;
    const std::int32_t last = std::min(keyOrder_.ChangedLast(), keyOrder_.Size() - 1);
    for (std::int32_t first = keyOrder_.ChangedFirst(); first <= last; first += kChunk) {
        const std::int32_t n = std::min(kChunk, last + 1 - first);
        piece.resize(static_cast<std::size_t>(n));
        keyOrder_.CopyOut(first, n, piece.data());
        keyIndex_->File().WriteAt(first, piece.data(), static_cast<std::uint32_t>(n));
    }
    keyOrder_.ClearChanged();
}

std::int32_t TNativeBase::FindKeyPosition(TDbRecord& record, bool& found) {
    LoadKeyOrder();
    const TDbField& field = record.GetField(KeyFieldOf(record));
    const std::int32_t count = keyOrder_.Size();
    std::int32_t lo = -1, hi = count;
    for (std::int32_t level = 0; hi - lo > 1; ++level) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (CompareWithKeyAt(field, mid, level < kDecodedLevels) == 1)
            lo = mid;
        else
            hi = mid;
    }
    found = hi < count && CompareWithKeyAt(field, hi) == 0;
    return hi;
}

}  // namespace vqdb
