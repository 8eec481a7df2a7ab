// Field type 8, a player's sex as a code; 0 unknown.
#pragma once

#include "db/records/fields/TDbCodeField.h"

namespace vqdb {

class TDbSexField : public TDbNumberCodeField {
public:
    explicit TDbSexField(const TFieldDesc& desc) : TDbNumberCodeField(desc) {}

    // Native only: the low byte; a stored 4 reads as 0.
    TByteBuffer PackForBase(TBaseType baseType, const TString& subtype) override;
    void UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                        const TString& subtype) override;
    bool Test(const TDbField& criterion) override { return TestMask(criterion); }
};

}  // namespace vqdb
