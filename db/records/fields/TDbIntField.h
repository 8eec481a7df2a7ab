// Field type 2, an int32 stored in 1, 2 or 4 bytes (ratings, identifiers),
// searched with the range criterion.
#pragma once

#include "db/records/fields/TDbField.h"

namespace vqdb {

class TDbIntField : public TDbFixedKeyField {
public:
    // Error 806 unless the subtype is "1", "2" or "4", optionally followed
    // by "u" or "U" (unsigned).
    explicit TDbIntField(const TFieldDesc& desc);

    void SetInt(std::int32_t value) override { value_ = value; }
    std::int32_t GetInt() const override { return value_; }
    void SetText(const TString& text) override;
    TDbField& Assign(const TDbField& other) override;
    bool IsEmpty() const override { return value_ == 0; }
    TDbField& SetEmpty() override;
    int Compare(const TDbField& other) const override;
    TString AsText() const override;
    const void* ValuePtr() const override { return &value_; }
    std::int32_t ValueSize() const override { return 4; }
    // Native: the low bytes of the value, as many as the storage subtype's
    // digit; PGN: decimal.
    TByteBuffer PackForBase(TBaseType baseType, const TString& subtype) override;
    // Binary forms read little-endian, sign-extended for a signed field and
    // zero-extended for an unsigned one; PGN as a decimal number.
    void UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                        const TString& subtype) override;
    bool Test(const TDbField& criterion) override;

    std::uint8_t Width() const { return width_; }
    bool Signed() const { return signed_ != 0; }

protected:
    // 5 bytes: 1 for a value of 0 or more, else 0; then the value's four
    // bytes from the top. Byte order follows numeric order.
    std::int32_t Key(std::uint8_t* key) const override;

private:
    std::int32_t value_ = 0;
    std::uint8_t width_ = 0;
    std::uint8_t signed_ = 0;
};

}  // namespace vqdb
