// Field type 7, the ECO opening code: letter × 100 + number (A00 = 0,
// E99 = 499); -1 when empty.
#pragma once

#include "db/records/fields/TDbCodeField.h"

namespace vqdb {

class TDbECOField : public TDbCodeField {
public:
    explicit TDbECOField(const TFieldDesc& desc) : TDbCodeField(desc, -1, 2) {}

    // The PGN form: "B12", or "?" when empty.
    TString AsText() const override;
    TByteBuffer PackForBase(TBaseType baseType, const TString& subtype) override;
    void UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                        const TString& subtype) override;
    // The criterion's code set holds the value; no match for a value
    // outside 0-499.
    bool Test(const TDbField& criterion) override;
};

}  // namespace vqdb
