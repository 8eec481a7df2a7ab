// The integer readers of the modules above, pinned row by row: for each
// text, what each caller's reader gives (or that it fails). The old readers
// are copied here as they stand, so the table is checked against them.
#include "base/ParseInt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

using Result = std::optional<std::int32_t>;

// chess/TextStyles.cpp ReadNumber.
bool OldStyleNumber(std::string_view s, std::int64_t& value) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    if (base == 16) {
        if (v > 0xFFFFFFFFu) return false;
        std::int64_t bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        value = negative ? -bits : bits;
    } else {
        std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                      : std::numeric_limits<std::int32_t>::max();
        if (v > static_cast<std::uint64_t>(limit)) return false;
        value = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    }
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

// platform/TIniFile.cpp ReadInteger, on the value text.
bool IniBlank(char c) {
    return c == ' ' || c == '\t';
}
std::optional<int> OldIniInteger(std::string_view s) {
    while (!s.empty() && IniBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IniBlank(s.back())) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    long long value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// client/TRegistry.cpp ReadTolerantInteger.
bool IsSpace(char c) {
    return static_cast<unsigned char>(c) <= 32;
}
std::int32_t OldTolerantInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i < text.size() && text[i] == '$') {
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
    } else {
        std::int64_t v = 0;
        const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            const std::int64_t next = v * 10 + (text[i] - '0');
            if (next > limit) break;
            v = next;
        }
        return static_cast<std::int32_t>(negative ? -v : v);
    }
    std::uint32_t v = 0;
    for (int digits = 0; i < text.size() && digits < 8; ++i, ++digits) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(negative ? 0u - v : v);
}

// school/core/ScriptWords.cpp ReadIntWord.
int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}
std::int32_t OldIntWord(std::string_view word) {
    std::size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    int base = 10;
    if (i < word.size() && word[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 2 < word.size() && word[i] == '0' && (word[i + 1] == 'x' || word[i + 1] == 'X') &&
               DigitValue(word[i + 2], 16) >= 0) {
        base = 16;
        i += 2;
    }
    constexpr long long kLimit = static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1;
    long long magnitude = 0;
    for (int d; i < word.size() && (d = DigitValue(word[i], base)) >= 0; ++i)
        magnitude = std::min(magnitude * base + d, kLimit);
    if (negative) return static_cast<std::int32_t>(-magnitude);
    return static_cast<std::int32_t>(std::min(magnitude, kLimit - 1));
}

// school/core/TExerciseRun.cpp ParseInt.
bool OldExerciseInt(std::string_view text, int& value) {
    if (text.empty()) return false;
    std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = std::min<long long>(v * 10 + (text[i] - '0'), 1LL << 31);
    }
    v = text[0] == '-' ? -v : v;
    if (v > 0x7FFFFFFF || v < -0x7FFFFFFFLL - 1) return false;
    value = static_cast<int>(v);
    return true;
}

// client/ClientFields.cpp ParseInteger.
bool OldFieldInteger(const std::string& text, std::int32_t& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    std::int32_t v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last) return false;
    value = v;
    return true;
}

enum Caller { kStyle, kIni, kRegistry, kScript, kExercise, kField, kCallers };
constexpr const char* kCallerNames[kCallers] = {"TextStyles ReadNumber",         "TIniFile ReadInteger",
                                                "TRegistry ReadTolerantInteger", "ScriptWords ReadIntWord",
                                                "TExerciseRun ParseInt",         "ClientFields ParseInteger"};

Result Old(Caller caller, std::string_view text) {
    switch (caller) {
        case kStyle: {
            std::int64_t v = 0;
            return OldStyleNumber(text, v) ? Result(static_cast<std::int32_t>(v)) : std::nullopt;
        }
        case kIni:
            return OldIniInteger(text);
        case kRegistry:
            return OldTolerantInteger(text);
        case kScript:
            return OldIntWord(text);
        case kExercise: {
            int v = 0;
            return OldExerciseInt(text, v) ? Result(v) : std::nullopt;
        }
        case kField: {
            std::int32_t v = 0;
            return OldFieldInteger(std::string(text), v) ? Result(v) : std::nullopt;
        }
        case kCallers:
            break;
    }
    return std::nullopt;
}

// Each caller's reader over the shared parser: the two tolerant readers
// give 0 where no number is found.
Result New(Caller caller, std::string_view text) {
    using namespace vqbase::int_rules;
    switch (caller) {
        case kStyle:
            return vqbase::ParseInt32(text, kStyleNumber);
        case kIni:
            return vqbase::ParseInt32(text, kIniValue);
        case kRegistry:
            return vqbase::ParseInt32(text, kTolerant).value_or(0);
        case kScript:
            return vqbase::ParseInt32(text, kScriptWord).value_or(0);
        case kExercise:
        case kField:
            return vqbase::ParseInt32(text, kStrict);
        case kCallers:
            break;
    }
    return std::nullopt;
}

constexpr std::nullopt_t F = std::nullopt;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct Row {
    std::string_view text;
    Result want[kCallers];  // style, ini, registry, script, exercise, field
};

// clang-format off
const Row kRows[] = {
    //  text                style  ini    registry script exercise field
    {"",                  {F,    F,     0,     0,     F,    F}},
    {"0",                 {0,    0,     0,     0,     0,    0}},
    {"42",                {42,   42,    42,    42,    42,   42}},
    {"-42",               {-42,  -42,   -42,   -42,   -42,  -42}},
    {"+42",               {42,   42,    42,    42,    42,   42}},
    {"007",               {7,    7,     7,     7,     7,    7}},
    {"-0",                {0,    0,     0,     0,     0,    0}},
    {" 42",               {42,   42,    42,    0,     F,    F}},
    {"\t42",              {F,    42,    42,    0,     F,    F}},
    {"\n42",              {F,    F,     42,    0,     F,    F}},
    {"42 ",               {F,    42,    42,    42,    F,    F}},
    {"42\t",              {F,    42,    42,    42,    F,    F}},
    {" -5 ",              {F,    -5,    -5,    0,     F,    F}},
    {"- 5",               {F,    F,     0,     0,     F,    F}},
    {"4 2",               {F,    F,     4,     4,     F,    F}},
    {"42x",               {F,    F,     42,    42,    F,    F}},
    {"x42",               {F,    F,     0,     0,     F,    F}},
    {"1e3",               {F,    F,     1,     1,     F,    F}},
    {"-",                 {F,    F,     0,     0,     F,    F}},
    {"+",                 {F,    F,     0,     0,     F,    F}},
    {"--5",               {F,    5,     0,     0,     F,    F}},
    {"+-5",               {F,    -5,    0,     0,     F,    -5}},
    {"-+5",               {F,    F,     0,     0,     F,    F}},
    {"2147483647",        {kMax, kMax,  kMax,  kMax,  kMax, kMax}},
    {"2147483648",        {F,    F,     214748364, kMax, F,  F}},
    {"-2147483648",       {kMin, kMin,  kMin,  kMin,  kMin, kMin}},
    {"-2147483649",       {F,    F,     -214748364, kMin, kMin, F}},
    {"99999999999",       {F,    F,     999999999, kMax, F,  F}},
    {"-99999999999",      {F,    F,     -999999999, kMin, kMin, F}},
    {"$FF",               {255,  255,   255,   255,   F,    F}},
    {"$ff",               {255,  255,   255,   255,   F,    F}},
    {"-$FF",              {-255, -255,  -255,  -255,  F,    F}},
    {"$",                 {F,    F,     0,     0,     F,    F}},
    {"$G",                {F,    F,     0,     0,     F,    F}},
    {"$ F",               {F,    F,     0,     0,     F,    F}},
    {"$-A",               {F,    -10,   0,     0,     F,    F}},
    {"$7FFFFFFF",         {kMax, kMax,  kMax,  kMax,  F,    F}},
    {"$80000000",         {kMin, F,     kMin,  kMax,  F,    F}},
    {"$FFFFFFFF",         {-1,   F,     -1,    kMax,  F,    F}},
    {"-$FFFFFFFF",        {1,    F,     1,     kMin,  F,    F}},
    {"-$80000000",        {F,    kMin,  kMin,  kMin,  F,    F}},
    {"$100000000",        {F,    F,     0x10000000, kMax, F, F}},
    {"$000000001",        {1,    1,     0,     1,     F,    F}},
    {"0x1F",              {F,    31,    31,    31,    F,    F}},
    {"0X1f",              {F,    31,    31,    31,    F,    F}},
    {"-0x10",             {F,    -16,   -16,   -16,   F,    F}},
    {"0x",                {F,    F,     0,     0,     F,    F}},
    {"0xZ",               {F,    F,     0,     0,     F,    F}},
    {"0x-5",              {F,    -5,    0,     0,     F,    F}},
    {"$1F ",              {F,    31,    31,    31,    F,    F}},
};
// clang-format on

// Where the shared parser gives another answer than the old reader, on
// purpose.
struct Change {
    Caller caller;
    std::string_view text;
    Result now;
};
const Change kChanges[] = {
    // A second sign was read as part of the digits.
    {kIni, "--5", F},
    {kIni, "+-5", F},
    {kIni, "$-A", F},
    {kIni, "0x-5", F},
    {kField, "+-5", F},
    // A negative number below the range became the lowest value, where a
    // positive one above it failed.
    {kExercise, "-2147483649", F},
    {kExercise, "-99999999999", F},
    // Nine hex digits were cut at eight although the value fits.
    {kRegistry, "$000000001", 1},
};

TEST(ParseInt, OldReadersGiveTheTable) {
    for (const Row& row : kRows)
        for (int c = 0; c < kCallers; ++c)
            EXPECT_EQ(Old(Caller(c), row.text), row.want[c])
                << kCallerNames[c] << " on \"" << row.text << "\"";
}

TEST(ParseInt, NamedRulesGiveTheTableButTheListedChanges) {
    for (const Row& row : kRows)
        for (int c = 0; c < kCallers; ++c) {
            Result want = row.want[c];
            for (const Change& change : kChanges)
                if (change.caller == c && change.text == row.text) want = change.now;
            EXPECT_EQ(New(Caller(c), row.text), want) << kCallerNames[c] << " on \"" << row.text << "\"";
        }
}

}  // namespace
