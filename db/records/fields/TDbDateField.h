// Field type 3, a date whose year, month and day may each be unknown (0),
// kept at one of three precisions: year only ("Y"), year and month ("YM")
// or full ("F").
#pragma once

#include "db/records/fields/TDbField.h"

namespace vqdb {

// ((year × 13 + month) << 5) + day: orders dates chronologically, unknown
// parts first. Wraps like 32-bit arithmetic for values outside the ranges.
constexpr std::int32_t PackDate(std::int32_t year, std::int32_t month, std::int32_t day) {
    return static_cast<std::int32_t>(
        ((static_cast<std::uint32_t>(year) * 13u + static_cast<std::uint32_t>(month)) << 5) +
        static_cast<std::uint32_t>(day));
}

class TDbDateField : public TDbFixedKeyField {
public:
    // Error 806 unless the subtype upper-cased is "Y", "YM" or "F".
    explicit TDbDateField(const TFieldDesc& desc);

    // The year.
    void SetInt(std::int32_t value) override { year_ = value; }
    std::int32_t GetInt() const override { return year_; }
    void SetText(const TString& text) override;
    TDbField& Assign(const TDbField& other) override;
    bool IsEmpty() const override { return day_ == 0 && month_ == 0 && year_ == 0; }
    // The precision stays.
    TDbField& SetEmpty() override;
    int Compare(const TDbField& other) const override;
    // "1999", "Mar 1999" or "05 Mar, 1999" by precision; "???" for an
    // unknown month.
    TString AsText() const override;
    const void* ValuePtr() const override { return nullptr; }
    std::int32_t ValueSize() const override { return 0; }
    TByteBuffer PackForBase(TBaseType baseType, const TString& subtype) override;
    void UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                        const TString& subtype) override;
    bool Test(const TDbField& criterion) override;

    std::int32_t Day() const { return day_; }
    std::int32_t Month() const { return month_; }
    std::int32_t Year() const { return year_; }
    std::int32_t Precision() const { return precision_; }
    void SetDay(std::int32_t v) { day_ = v; }
    void SetMonth(std::int32_t v) { month_ = v; }
    void SetYear(std::int32_t v) { year_ = v; }
    std::int32_t Packed() const { return PackDate(year_, month_, day_); }

protected:
    // The packed date, 3 bytes from the top.
    std::int32_t Key(std::uint8_t* key) const override;

private:
    // Month outside 0-12 and day outside 0-31 become unknown (0); a day
    // without a month too.
    void ClearOutOfRange();

    std::int32_t day_ = 0;
    std::int32_t month_ = 0;
    std::int32_t year_ = 0;
    std::int32_t precision_ = 0;
};

}  // namespace vqdb
