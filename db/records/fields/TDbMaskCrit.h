// The result (0x10005) and sex (0x10008) criteria: a bit mask of the codes
// that pass.
#pragma once

#include "db/records/fields/TDbField.h"

namespace vqdb {

class TDbMaskCrit : public TDbFieldCrit {
public:
    explicit TDbMaskCrit(const TFieldDesc& desc) : TDbFieldCrit(desc) {}

    void SetInt(std::int32_t value) override { mask_ = value; }
    std::int32_t GetInt() const override { return mask_; }
    TDbField& SetEmpty() override;
    // Native form: the mask as 4 bytes little-endian; the DOS base is
    // Error 805.
    TByteBuffer PackForBase(TBaseType baseType, const TString& subtype) override;
    void UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                        const TString& subtype) override;

    std::int32_t Mask() const { return mask_; }

private:
    std::int32_t mask_ = 0;
};

class TDbResultFieldCrit : public TDbMaskCrit {
public:
    using TDbMaskCrit::TDbMaskCrit;
};

class TDbSexFieldCrit : public TDbMaskCrit {
public:
    using TDbMaskCrit::TDbMaskCrit;
};

}  // namespace vqdb
