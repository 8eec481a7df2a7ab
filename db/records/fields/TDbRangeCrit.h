// The range criterion shared by the integer (0x10002), date (0x10003) and
// round (0x10006) criteria: a list of closed intervals, a value passing when
// it lies in any of them.
#pragma once

#include "db/records/fields/TDbField.h"
#include "db/records/fields/TPairList.h"

namespace vqdb {

class TDbRangeCrit : public TDbFieldCrit {
public:
    using TPair = TPairList::TPair;

    explicit TDbRangeCrit(const TFieldDesc& desc) : TDbFieldCrit(desc) {}

    // The pairs stay.
    TDbField& SetEmpty() override { return *this; }
    // Native form: int32 n, then n pairs of int32 lower, int32 upper. No
    // pairs, and the DOS base, are Error 805.
    TByteBuffer PackForBase(TBaseType baseType, const TString& subtype) override;
    void UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                        const TString& subtype) override;

    std::int32_t GetLength() const { return pairs_.GetLength(); }
    // Error 14 for n < 0, Error 2 when the pairs would need 2 GB; pairs
    // added are (0, 0).
    void SetLength(std::int32_t n) { pairs_.SetLength(n); }
    // Error 12 for an index outside the pairs.
    void GetPair(std::int32_t i, std::int32_t& upper, std::int32_t& lower) const {
        pairs_.GetPair(i, upper, lower);
    }
    void SetPair(std::int32_t i, std::int32_t upper, std::int32_t lower) { pairs_.SetPair(i, upper, lower); }

    // Lies in at least one pair; false without pairs.
    bool Contains(std::int32_t value) const { return pairs_.Contains(value); }

private:
    TPairList pairs_;
};

class TDbIntFieldCrit : public TDbRangeCrit {
public:
    using TDbRangeCrit::TDbRangeCrit;
};

// Bounds are packed dates.
class TDbDateFieldCrit : public TDbRangeCrit {
public:
    using TDbRangeCrit::TDbRangeCrit;
};

// Bounds are packed rounds.
class TDbRoundFieldCrit : public TDbRangeCrit {
public:
    using TDbRangeCrit::TDbRangeCrit;
};

}  // namespace vqdb
