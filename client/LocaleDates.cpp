// Date-time arithmetic over the civil calendar and the locale's month names.
#include "client/LocaleDates.h"

#include <langinfo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace vqclient {
namespace {

// Converts between calendar dates and day counts, and builds the log's date line. Both directions
// count from this epoch, so 1 January 1900 at noon is 2.5. Encoding adds the seconds of the day as
// a fraction of 86400, and decoding splits them off again; FormatLogDate decodes first and then
// asks for the month name.
constexpr std::chrono::sys_days kEpoch = std::chrono::sys_days{std::chrono::year{1899} / 12 / 30};

}  // namespace

TDateTime EncodeDateTime(const TDateParts& p) {
    using namespace std::chrono;
    const sys_days day{year{p.Year} / month{static_cast<unsigned>(p.Month)} / static_cast<unsigned>(p.Day)};
    const double days = static_cast<double>((day - kEpoch).count());
    return days + (p.Hour * 3600.0 + p.Minute * 60.0 + p.Second) / 86400.0;
}

TDateParts DecodeDateTime(TDateTime value) {
    using namespace std::chrono;
    // Rounding down keeps the time of day from going negative before the epoch: -0.25 is day -1
    // plus 0.75, 18:00 on 29 December 1899.
    const double whole = std::floor(value);
    const year_month_day ymd{kEpoch + days{static_cast<std::int64_t>(whole)}};
    TDateParts p;
    p.Year = static_cast<int>(ymd.year());
    p.Month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    p.Day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    auto seconds = static_cast<std::int32_t>(std::lround((value - whole) * 86400.0));
    // The date is already fixed here, so a time that rounds up to midnight stays at 23:59:59
    // instead of becoming hour 24.
    if (seconds >= 86400) seconds = 86399;
    p.Hour = seconds / 3600;
    p.Minute = seconds / 60 % 60;
    p.Second = seconds % 60;
    return p;
}

TDateTime DateTimeFromUnix(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    return EncodeDateTime(
        {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec});
}

std::string LongMonthName(std::int32_t month) {
    if (month < 1 || month > 12) return {};
    return nl_langinfo(static_cast<nl_item>(MON_1 + month - 1));
}

std::string FormatLogDate(TDateTime value) {
    const TDateParts p = DecodeDateTime(value);
    char day[8], time[16];
    std::snprintf(day, sizeof day, "%02d", p.Day);
    std::snprintf(time, sizeof time, "%02d:%02d", p.Hour, p.Minute);
    return std::string(day) + " " + LongMonthName(p.Month) + " " + std::to_string(p.Year) + ", " + time;
}

}  // namespace vqclient
