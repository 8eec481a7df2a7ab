// The ECO criterion (0x10007): the set of accepted ECO codes, one record per
// code of a 500-record memory subset.
#pragma once

#include <memory>

#include "db/records/fields/TDbField.h"
#include "db/records/fields/TDbSubset.h"

namespace vqdb {

class TDbECOFieldCrit : public TDbFieldCrit {
public:
    static constexpr std::int32_t kCodes = 500;
    // Stored form: code i is bit i AND 7 of byte 8 × i, all other bits 0;
    // 8 bytes per code plus one when the count is not a multiple of 8.
    static constexpr std::int32_t kStoredSize = 8 * kCodes + (kCodes % 8 != 0 ? 1 : 0);
    static_assert(kStoredSize == 4001);

    // All codes clear.
    explicit TDbECOFieldCrit(const TFieldDesc& desc);
    ~TDbECOFieldCrit() override;

    // Clears every code.
    TDbField& SetEmpty() override;
    // Native form: the stored form above; the DOS base is Error 805, other
    // bases give no bytes.
    TByteBuffer PackForBase(TBaseType baseType, const TString& subtype) override;
    // Native form only: Error 12 when fewer than kStoredSize bytes are given,
    // Error 701 when a code is set that the subset does not cover; the
    // criterion is unchanged on either.
    void UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                        const TString& subtype) override;

    // The code's bit (Error 701 outside the subset's records).
    bool GetItem(std::int32_t code) const { return subset_->Item(code) != 0; }
    // Sets the code's bit when `flag` is not 0, else clears it (Error 704 for
    // the code just past the last record, 701 for others outside).
    void SetItem(std::int32_t code, std::int32_t flag);
    // The criterion's own subset; it stays owned by the criterion.
    TDbSubset& GetSubsetBody() { return *subset_; }
    // Takes the other subset's bits and record count.
    void SetSubsetBody(TDbSubset& other) { subset_->CopyFrom(other); }

    // Whether a stored ECO value passes: false for a value that is no code
    // (below 0, above 499) or that the subset does not cover, so that a
    // damaged value fails the record rather than the search.
    bool Contains(std::int32_t value) const {
        return value >= 0 && value < kCodes && value < subset_->MaxLength() && subset_->Item(value) != 0;
    }

private:
    // Codes the stored form can hold and the subset covers.
    std::int32_t CoveredCodes() const;

    std::unique_ptr<TDbSubset> subset_;
};

}  // namespace vqdb
