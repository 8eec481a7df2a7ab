// Dates as the trainer shows them: date-times counted in days from
// 30 December 1899 (the fraction is the time of day), the locale's month
// names, and the repair log's date line.
#pragma once

#include <cstdint>
#include <string>

namespace vqclient {

using TDateTime = double;

struct TDateParts {
    std::int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

TDateTime EncodeDateTime(const TDateParts& parts);
TDateParts DecodeDateTime(TDateTime value);
// The date-time of seconds since 1970 in local time.
TDateTime DateTimeFromUnix(std::int64_t seconds);

// The locale's full name of month 1-12; empty out of range.
std::string LongMonthName(std::int32_t month);

// "dd mmmm yyyy, hh:nn": "05 March 2024, 14:07" in the C locale.
std::string FormatLogDate(TDateTime value);

}  // namespace vqclient
