// The abstract field: one value of a record, or, for a criterion, one
// condition. Every field class converts its value to and from the stored
// form of each base type, keys, compares and prints it, and tests it against
// its criterion class; records, base drivers, the search, the sorter and the
// duplicate finder work through these operations only.
#pragma once

#include <cstdint>

#include "db/core/TByteBuffer.h"
#include "db/core/TString.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TFieldDesc.h"

namespace vqdb {

// Which operation a base driver calls to load the field from stored bytes.
enum class TUnpackOp : std::uint8_t { FromBase, AndTest };

class TDbField {
public:
    // The descriptor is copied deeply; both criteria unbound, both verdicts
    // true, unpack operation FromBase.
    explicit TDbField(const TFieldDesc& desc);
    virtual ~TDbField();
    TDbField(const TDbField&) = delete;
    TDbField& operator=(const TDbField&) = delete;

    // Error 803 in every class.
    virtual void SetFloat(double value);
    virtual void SetInt(std::int32_t value) = 0;
    virtual void SetText(const TString& text) = 0;
    virtual TDbField& Assign(const TDbField& other) = 0;
    virtual bool IsEmpty() const { return true; }
    virtual TDbField& SetEmpty() = 0;
    // The comparable key of the value, inverted for a descending field.
    virtual TByteBuffer MakeKey() const = 0;
    // Writes the sort key and gives its length, or minus the length needed
    // when `capacity` is smaller (nothing written then).
    virtual std::int32_t PackKey(std::uint8_t* buffer, std::int32_t capacity) const = 0;
    // -1, 0 or 1; 1 when this value sorts after the other's.
    virtual int Compare(const TDbField& other) const = 0;
    virtual TString AsText() const = 0;
    virtual std::int32_t GetInt() const = 0;
    // Error 803 in every class.
    virtual double GetFloat() const;
    virtual const void* ValuePtr() const = 0;
    virtual std::int32_t ValueSize() const = 0;
    // The value in the stored form of the base type; `subtype` is the
    // field's subtype as the base stores it.
    virtual TByteBuffer PackForBase(TBaseType baseType, const TString& subtype) = 0;
    virtual void UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                const TString& subtype) = 0;
    // Does this data field's value satisfy the criterion.
    virtual bool Test(const TDbField& criterion) = 0;
    virtual void BindCriterion(TDbField* criterion);
    virtual void BindCriterion1(TDbField* criterion);
    virtual void BindCriterion2(TDbField* criterion);
    // UnpackFromBase, then each verdict from Test against its bound
    // criterion, true when unbound.
    virtual void UnpackAndTest(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                               const TString& subtype);
    virtual void UnpackAndTestNative(const std::uint8_t* bytes, std::int32_t length);

    // The unpack operation that a base driver calls.
    void Unpack(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length, const TString& subtype) {
        if (unpackOp_ == TUnpackOp::AndTest)
            UnpackAndTest(baseType, bytes, length, subtype);
        else
            UnpackFromBase(baseType, bytes, length, subtype);
    }

    const TFieldDesc& Desc() const { return desc_; }
    std::int32_t Type() const { return desc_.type; }
    std::int32_t Flags() const { return desc_.flags; }
    void SetFlags(std::int32_t flags) { desc_.flags = flags; }
    bool Descending() const { return (desc_.flags & kFlagDescending) != 0; }
    const TString& Name() const { return desc_.name; }

    TDbField* Criterion1() const { return criterion1_; }
    TDbField* Criterion2() const { return criterion2_; }
    bool Verdict1() const { return verdict1_ != 0; }
    bool Verdict2() const { return verdict2_ != 0; }
    void SetVerdict1(bool v) { verdict1_ = v; }
    void SetVerdict2(bool v) { verdict2_ = v; }
    TUnpackOp UnpackOp() const { return unpackOp_; }
    void SetUnpackOp(TUnpackOp op) { unpackOp_ = op; }

protected:
    // Error 803 unless the other field has this field's type.
    void CheckSameType(const TDbField& other) const;
    // Error 816 unless the other field has this field's type.
    void CheckComparable(const TDbField& other) const;
    // Error 816 unless the criterion's type is this field's criterion type.
    void CheckCriterion(const TDbField& criterion) const;
    // A key buffer of the given bytes, inverted for a descending field.
    TByteBuffer KeyBuffer(const std::uint8_t* bytes, std::int32_t length) const;
    // Writes the key bytes into the caller's buffer as PackKey does.
    std::int32_t WriteKey(const std::uint8_t* key, std::int32_t length, std::uint8_t* buffer,
                          std::int32_t capacity) const;

    TFieldDesc desc_;

private:
    TDbField* criterion1_ = nullptr;
    TDbField* criterion2_ = nullptr;
    std::int32_t verdict1_ = 1;
    std::int32_t verdict2_ = 1;
    TUnpackOp unpackOp_ = TUnpackOp::FromBase;
};

// A data field whose key is a few bytes made from its value.
class TDbFixedKeyField : public TDbField {
public:
    using TDbField::TDbField;

    TByteBuffer MakeKey() const override;
    std::int32_t PackKey(std::uint8_t* buffer, std::int32_t capacity) const override;

protected:
    static constexpr std::int32_t kMaxKeyLength = 8;
    // Writes the key (before any inversion) and gives its length.
    virtual std::int32_t Key(std::uint8_t* key) const = 0;
};

// -1, 0 or 1.
constexpr int CompareValues(std::int32_t a, std::int32_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The operations that every criterion shares: nothing to key, compare or
// print, always empty, Assign a type check only, and a test that passes.
class TDbFieldCrit : public TDbField {
public:
    using TDbField::TDbField;

    void SetInt(std::int32_t value) override;
    void SetText(const TString& text) override;
    TDbField& Assign(const TDbField& other) override;
    TByteBuffer MakeKey() const override;
    std::int32_t PackKey(std::uint8_t*, std::int32_t) const override { return 0; }
    int Compare(const TDbField&) const override { return 0; }
    TString AsText() const override;
    std::int32_t GetInt() const override;
    const void* ValuePtr() const override { return nullptr; }
    std::int32_t ValueSize() const override { return 0; }
    bool Test(const TDbField&) override { return true; }
};

// A new buffer (step 1) holding the bytes.
TByteBuffer MakeByteBuffer(const void* bytes, std::int32_t length);
inline TByteBuffer MakeByteBuffer(std::string_view text) {
    return MakeByteBuffer(text.data(), static_cast<std::int32_t>(text.size()));
}

// The first min(length, 4) bytes little-endian, the bits above filled with
// the top bit of the last byte read; 0 for no bytes.
std::int32_t ReadSignExtended(const std::uint8_t* bytes, std::int32_t length);
// The same with the bits above filled with zeros.
std::uint32_t ReadZeroExtended(const std::uint8_t* bytes, std::int32_t length);
// Byte i, or 0 when i is not below the length.
inline std::uint8_t ByteAt(const std::uint8_t* bytes, std::int32_t length, std::int32_t i) {
    return i < length ? bytes[i] : 0;
}
// The int32 at `offset`, little-endian; Error 12 when its 4 bytes are not
// all inside the length.
std::int32_t ReadInt32Checked(const std::uint8_t* bytes, std::int32_t length, std::int32_t offset);
void WriteInt32(std::uint8_t* out, std::int32_t value);
// A decimal number: an optional sign, then digits up to the first other
// character; 0 without digits; saturated at the int32 limits.
std::int32_t ParseDecimal(std::string_view text);

// The field's value packed for the native base with an empty subtype: its
// length when `capacity` holds it (the bytes are copied), else minus the
// length (nothing written).
std::int32_t PackFieldValue(TDbField& field, std::uint8_t* buffer, std::int32_t capacity);
// UnpackFromBase for the native base with an empty subtype.
void UnpackFieldValue(TDbField& field, const std::uint8_t* bytes, std::int32_t length);

}  // namespace vqdb
