// The shape shared by the result, round, ECO and sex fields: one int32 code
// with an empty value of its own, keyed in 1 or 2 bytes and compared as a
// signed number.
#pragma once

#include "db/records/fields/TDbField.h"

namespace vqdb {

class TDbCodeField : public TDbFixedKeyField {
public:
    TDbCodeField(const TFieldDesc& desc, std::int32_t emptyValue, std::int32_t keyLength)
        : TDbFixedKeyField(desc), value_(emptyValue), empty_(emptyValue), keyLength_(keyLength) {}

    // Error 803 unless a subclass says otherwise.
    void SetInt(std::int32_t value) override;
    std::int32_t GetInt() const override;
    void SetText(const TString& text) override;
    TDbField& Assign(const TDbField& other) override;
    bool IsEmpty() const override { return value_ == empty_; }
    TDbField& SetEmpty() override;
    int Compare(const TDbField& other) const override;
    const void* ValuePtr() const override { return nullptr; }
    std::int32_t ValueSize() const override { return 0; }

    // The value as the exports read and store it, unchecked.
    std::int32_t Value() const { return value_; }
    void SetValue(std::int32_t value) { value_ = value; }

protected:
    // The low byte (1-byte keys) or the two low bytes from the top.
    std::int32_t Key(std::uint8_t* key) const override;
    // Error 901 for an unknown base type and 805 for the CD reference base;
    // false, with the field emptied, for no bytes.
    bool StartUnpack(TBaseType baseType, std::int32_t length);

    std::int32_t value_;

private:
    std::int32_t empty_;
    std::int32_t keyLength_;
};

// The result and sex fields also take and give their value as a number and
// as its decimal text, and expose its 4 bytes.
class TDbNumberCodeField : public TDbCodeField {
public:
    explicit TDbNumberCodeField(const TFieldDesc& desc) : TDbCodeField(desc, 0, 1) {}

    void SetInt(std::int32_t value) override { value_ = value; }
    std::int32_t GetInt() const override { return value_; }
    TString AsText() const override { return IntToString(value_); }
    const void* ValuePtr() const override { return &value_; }
    std::int32_t ValueSize() const override { return 4; }

protected:
    // (mask >> (value AND 31)) AND 1 of a mask criterion.
    bool TestMask(const TDbField& criterion) const;
};

}  // namespace vqdb
