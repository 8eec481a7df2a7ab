// Field descriptors and record patterns.
#include "db/records/fields/TFieldDesc.h"

#include "db/core/MessageTable.h"
#include "db/records/fields/TDbRecordPattern.h"

namespace vqdb {

// Copies descriptor trees and manages the slots of a pattern. Copying a descriptor copies its
// subpattern, which copies its own descriptors in turn, until descriptors without a subpattern end
// the recursion. Slots may be null: Allocate makes them so, Set fills them, and Item reports an
// error for them.
TFieldDesc::TFieldDesc() = default;

TFieldDesc::TFieldDesc(const TFieldDesc& other)
    : type(other.type),
      name(other.name),
      flags(other.flags),
      subtype(other.subtype),
      subpattern(other.subpattern ? std::make_unique<TDbRecordPattern>(*other.subpattern) : nullptr) {}

TFieldDesc::~TFieldDesc() = default;

TFieldDesc& TFieldDesc::Assign(const TFieldDesc& other) {
    if (this == &other) return *this;
    // The copy is made first: the other may live inside this subpattern.
    auto copy = other.subpattern ? std::make_unique<TDbRecordPattern>(*other.subpattern) : nullptr;
    type = other.type;
    name = other.name;
    flags = other.flags;
    subtype = other.subtype;
    // Frees the old subpattern, and `other` with it if it lived there, so `other` must not be read
    // from here on.
    subpattern = std::move(copy);
    return *this;
}

TDbRecordPattern::TDbRecordPattern(const TDbRecordPattern& other) {
    items_.reserve(other.items_.size());
    for (const auto& item : other.items_)
        items_.push_back(item ? std::make_unique<TFieldDesc>(*item) : nullptr);
}

TFieldDesc& TDbRecordPattern::Item(std::int32_t i) {
    if (i < 0 || i >= Count() || !items_[static_cast<std::size_t>(i)])
        FatalError(Err::RamArrayBoundsViolation);
    return *items_[static_cast<std::size_t>(i)];
}

const TFieldDesc& TDbRecordPattern::Item(std::int32_t i) const {
    return const_cast<TDbRecordPattern*>(this)->Item(i);
}

// Appends behind empty slots too: after Allocate(3) the new index is 3. The reference survives
// later growth, since the vector moves only pointers.
TFieldDesc& TDbRecordPattern::Add(std::unique_ptr<TFieldDesc> desc) {
    items_.push_back(std::move(desc));
    return *items_.back();
}

void TDbRecordPattern::Allocate(std::int32_t n) {
    if (n < 0) FatalError(Err::RamSizeLessThanZero);
    // Without the clear, resize would keep the first n old descriptors.
    items_.clear();
    items_.resize(static_cast<std::size_t>(n));
}

void TDbRecordPattern::Set(std::int32_t i, std::unique_ptr<TFieldDesc> desc) {
    if (i < 0 || i >= Count()) FatalError(Err::RamArrayBoundsViolation);
    items_[static_cast<std::size_t>(i)] = std::move(desc);
}

}  // namespace vqdb
