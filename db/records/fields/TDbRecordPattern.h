// An ordered list of field descriptors describing the records of a base, of
// a library or of a criteria record. The pattern owns its descriptors.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/records/fields/TFieldDesc.h"

namespace vqdb {

class TDbRecordPattern {
public:
    TDbRecordPattern() = default;
    // A deep copy: descriptors and their subpatterns at every depth.
    TDbRecordPattern(const TDbRecordPattern& other);
    TDbRecordPattern& operator=(const TDbRecordPattern&) = delete;

    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    // Descriptor i; Error 12 for an index outside the pattern or an empty slot.
    TFieldDesc& Item(std::int32_t i);
    const TFieldDesc& Item(std::int32_t i) const;

    // Appends a descriptor and returns it.
    TFieldDesc& Add(std::unique_ptr<TFieldDesc> desc);
    TFieldDesc& Add(const TFieldDesc& desc) { return Add(std::make_unique<TFieldDesc>(desc)); }
    // Replaces every descriptor by n empty slots (Error 14 for n < 0).
    void Allocate(std::int32_t n);
    // Fills slot i (Error 12 outside the pattern).
    void Set(std::int32_t i, std::unique_ptr<TFieldDesc> desc);
    // Destroys every descriptor; the count becomes 0.
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TFieldDesc>> items_;
};

}  // namespace vqdb
