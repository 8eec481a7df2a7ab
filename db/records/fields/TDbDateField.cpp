// The date field.
#include "db/records/fields/TDbDateField.h"

#include <cstdio>

#include "db/core/MessageTable.h"
#include "db/records/fields/TDbRangeCrit.h"

namespace vqdb {
namespace {

// Keeps a date as separate year, month and day and joins them into one packed number whenever
// dates are keyed, compared or tested against a range. Unpacking decodes the parts from the base's
// stored form and then passes them through ClearOutOfRange, because the packed number orders dates
// properly only while month and day stay in range. The setters don't check, so packing for the
// native base does its own limiting. The precision affects only the printed text.
constexpr const char* kMonthNames[13] = {"???", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Anything outside 1-12, the unknown month 0 included, takes entry 0, so no month set by a caller
// can index past the table.
const char* MonthName(std::int32_t month) {
    return month >= 1 && month <= 12 ? kMonthNames[month] : kMonthNames[0];
}

// The n characters as a number when all are digits, else 0.
std::int32_t DigitRun(const std::uint8_t* p, int n) {
    std::int32_t value = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return 0;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

// "%.nd": at least n digits, zero-padded after a sign.
std::string Padded(std::int32_t value, int digits) {
    char text[16];
    // The buffer fits any int32: at most a sign, ten digits and the terminator. Callers ask for 4
    // digits at most.
    std::snprintf(text, sizeof text, "%.*d", digits, value);
    return text;
}

}  // namespace

TDbDateField::TDbDateField(const TFieldDesc& desc) : TDbFixedKeyField(desc) {
    const TString upper = desc_.subtype.UpperCase(0, desc_.subtype.Length());
    if (upper.View() == "Y")
        precision_ = 0;
    else if (upper.View() == "YM")
        precision_ = 1;
    else if (upper.View() == "F")
        precision_ = 2;
    else
        FatalError(Err::RecordInvalidParamForFieldType);
}

void TDbDateField::SetText(const TString&) {
    FatalError(Err::RecordCannotConvertFieldToType);
}

TDbField& TDbDateField::Assign(const TDbField& other) {
    CheckSameType(other);
    const auto& o = static_cast<const TDbDateField&>(other);
    day_ = o.day_;
    month_ = o.month_;
    year_ = o.year_;
    // The precision comes along too, so this field then prints like the other one, while its own
    // descriptor keeps its subtype.
    precision_ = o.precision_;
    return *this;
}

TDbField& TDbDateField::SetEmpty() {
    day_ = month_ = year_ = 0;
    return *this;
}

std::int32_t TDbDateField::Key(std::uint8_t* key) const {
    const auto p = static_cast<std::uint32_t>(Packed());
    // Top byte first, so that byte order in the key is date order. Three bytes suffice for the
    // years that unpacking from the native form yields: 16383 with month 12 and day 31 packs to
    // 6815743, below 2^24.
    key[0] = static_cast<std::uint8_t>(p >> 16);
    key[1] = static_cast<std::uint8_t>(p >> 8);
    key[2] = static_cast<std::uint8_t>(p);
    return 3;
}

int TDbDateField::Compare(const TDbField& other) const {
    CheckComparable(other);
    // Precision takes no part: a year-only and a full date with the same parts compare equal.
    return CompareValues(Packed(), static_cast<const TDbDateField&>(other).Packed());
}

TString TDbDateField::AsText() const {
    switch (precision_) {
        case 0:
            return TString::Copy(Padded(year_, 4));
        case 1:
            return TString::Copy(std::string(MonthName(month_)) + " " + Padded(year_, 4));
        default:
            return TString::Copy(Padded(day_, 2) + " " + MonthName(month_) + ", " + Padded(year_, 4));
    }
}

TByteBuffer TDbDateField::PackForBase(TBaseType baseType, const TString& subtype) {
    CheckBaseType(baseType);
    std::uint8_t bytes[4];
    if (baseType == kNativeBase) {
        // The width follows the caller's subtype, not this field's own precision.
        const bool yearOnly = subtype.UpperCase(0, subtype.Length()).View() == "Y";
        // A part set out of its range is stored unknown.
        const std::int32_t month = month_ >= 0 && month_ <= 12 ? month_ : 0;
        // Without the limits a part would carry into the next one: month 13 of 1999 packs to the
        // same number as month 0 of 2000. The day goes when the month is unknown, matching
        // ClearOutOfRange.
        const std::int32_t day = month != 0 && day_ >= 0 && day_ <= 31 ? day_ : 0;
        // Little-endian, of which the low 2 or 3 bytes are kept. 5 March 1999 is (1999 × 13 + 3) ×
        // 32 + 5 = 831685, stored as C5 B0 0C.
        WriteInt32(bytes, yearOnly ? year_ : PackDate(year_, month, day));
        return MakeByteBuffer(bytes, yearOnly ? 2 : 3);
    }
    if (baseType == kPgnBase) {
        const std::string text = (year_ ? Padded(year_, 4) : "????") + "." +
                                 (month_ ? Padded(month_, 2) : "??") + "." + (day_ ? Padded(day_, 2) : "??");
        return MakeByteBuffer(text);
    }
    FatalError(Err::RecordUnsupportedAction);
}

void TDbDateField::UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                  const TString&) {
    CheckBaseType(baseType);
    switch (baseType) {
        case kNativeBase: {
            const auto v = static_cast<std::int32_t>(ReadZeroExtended(bytes, length));
            if (length == 3) {
                day_ = v & 31;
                // Undoes PackDate: 831685 gives day 5, then 25990 is left, whose remainder by 13
                // is month 3 and whose quotient is year 1999.
                month_ = (v >> 5) % 13;
                year_ = ((v >> 5) / 13) % 16384;
            } else {
                day_ = month_ = 0;
                year_ = v % 16384;
            }
            break;
        }
        case kDosBase:
            day_ = month_ = 0;
            year_ = static_cast<std::int32_t>(ReadZeroExtended(bytes, length)) % 16384;
            break;
        case kPgnBase:
            // "yyyy.mm.dd", or a year ("yyyy") or a year and month
            // ("yyyy.mm") alone: the parts given are kept.
            if (length == 10 || length == 7 || length == 4) {
                // The parts sit at the fixed offsets 0, 5 and 8; the separators between them are
                // skipped without being checked.
                year_ = DigitRun(bytes, 4);
                month_ = length >= 7 ? DigitRun(bytes + 5, 2) : 0;
                day_ = length == 10 ? DigitRun(bytes + 8, 2) : 0;
            } else {
                SetEmpty();
            }
            break;
        case kCbfBase: {
            const auto b = static_cast<std::int8_t>(ByteAt(bytes, length, 0));
            day_ = month_ = 0;
            // The byte is a signed offset from 1900: 99 is 1999 and -1 is 1899. The length test is
            // needed because ByteAt gives 0 for a missing byte, which would read as 1900.
            year_ = length < 1 || b == 127 ? 0 : b + 1900;
            break;
        }
        case kCbhBase:
            if (length == 3 || length == 4) {
                const std::uint32_t v = ReadZeroExtended(bytes, length);
                // Plain bit fields here, without the factor 13: day in bits 0-4, month in bits
                // 5-8, year above. Four month bits can hold 13-15, which ClearOutOfRange turns
                // into unknown.
                year_ = static_cast<std::int32_t>(v >> 9);
                month_ = static_cast<std::int32_t>((v >> 5) & 15);
                day_ = static_cast<std::int32_t>(v & 31);
            }
            break;
        default:
            FatalError(Err::RecordUnsupportedAction);
    }
    ClearOutOfRange();
}

void TDbDateField::ClearOutOfRange() {
    // A part out of its range is unknown rather than carried into another.
    if (month_ < 0 || month_ > 12) month_ = 0;
    if (day_ < 0 || day_ > 31) day_ = 0;
    // Must come after the month check, so that a month just cleared takes its day with it:
    // "1999.13.05" ends as the year 1999 alone.
    if (month_ == 0 && day_ != 0) day_ = 0;
}

bool TDbDateField::Test(const TDbField& criterion) {
    CheckCriterion(criterion);
    // A partly unknown date is tested by its packed number as well: 1999 alone is 831584, below
    // every dated day of that year.
    return static_cast<const TDbRangeCrit&>(criterion).Contains(Packed());
}

}  // namespace vqdb
