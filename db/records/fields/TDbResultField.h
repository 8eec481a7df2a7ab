// Field type 5, the game result: 0 unknown, 1 draw, 2 white won, 3 black
// won.
#pragma once

#include "db/records/fields/TDbCodeField.h"

namespace vqdb {

class TDbResultField : public TDbNumberCodeField {
public:
    explicit TDbResultField(const TFieldDesc& desc) : TDbNumberCodeField(desc) {}

    TByteBuffer PackForBase(TBaseType baseType, const TString& subtype) override;
    void UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                        const TString& subtype) override;
    bool Test(const TDbField& criterion) override { return TestMask(criterion); }
};

}  // namespace vqdb
