// The integer readers of the modules above, pinned row by row: for each
// text, what each caller's rule set gives (or that it fails). The callers
// are TextStyles (style lines), TIniFile::ReadInteger, TRegistry's
// ReadTolerantInteger, ScriptWords' ReadIntWord, TExerciseRun's ParseInt and
// ClientFields' ParseInteger.
#include "base/ParseInt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

using Result = std::optional<std::int32_t>;

enum Caller { kStyle, kIni, kRegistry, kScript, kExercise, kField, kCallers };
constexpr const char* kCallerNames[kCallers] = {"TextStyles ReadNumber",         "TIniFile ReadInteger",
                                                "TRegistry ReadTolerantInteger", "ScriptWords ReadIntWord",
                                                "TExerciseRun ParseInt",         "ClientFields ParseInteger"};

// Each caller's reader: its rules, and 0 where the two tolerant readers
// find no number.
Result Read(Caller caller, std::string_view text) {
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
    {"--5",               {F,    F,     0,     0,     F,    F}},  // ini: was 5
    {"+-5",               {F,    F,     0,     0,     F,    F}},  // ini, field: were -5
    {"-+5",               {F,    F,     0,     0,     F,    F}},
    {"2147483647",        {kMax, kMax,  kMax,  kMax,  kMax, kMax}},
    {"2147483648",        {F,    F,     214748364, kMax, F,  F}},
    {"-2147483648",       {kMin, kMin,  kMin,  kMin,  kMin, kMin}},
    {"-2147483649",       {F,    F,     -214748364, kMin, F, F}},  // exercise: was kMin
    {"99999999999",       {F,    F,     999999999, kMax, F,  F}},
    {"-99999999999",      {F,    F,     -999999999, kMin, F, F}},  // exercise: was kMin
    {"$FF",               {255,  255,   255,   255,   F,    F}},
    {"$ff",               {255,  255,   255,   255,   F,    F}},
    {"-$FF",              {-255, -255,  -255,  -255,  F,    F}},
    {"$",                 {F,    F,     0,     0,     F,    F}},
    {"$G",                {F,    F,     0,     0,     F,    F}},
    {"$ F",               {F,    F,     0,     0,     F,    F}},
    {"$-A",               {F,    F,     0,     0,     F,    F}},  // ini: was -10
    {"$7FFFFFFF",         {kMax, kMax,  kMax,  kMax,  F,    F}},
    {"$80000000",         {kMin, F,     kMin,  kMax,  F,    F}},
    {"$FFFFFFFF",         {-1,   F,     -1,    kMax,  F,    F}},
    {"-$FFFFFFFF",        {1,    F,     1,     kMin,  F,    F}},
    {"-$80000000",        {F,    kMin,  kMin,  kMin,  F,    F}},
    {"$100000000",        {F,    F,     0x10000000, kMax, F, F}},
    {"$000000001",        {1,    1,     1,     1,     F,    F}},  // registry: was 0
    {"0x1F",              {F,    31,    31,    31,    F,    F}},
    {"0X1f",              {F,    31,    31,    31,    F,    F}},
    {"-0x10",             {F,    -16,   -16,   -16,   F,    F}},
    {"0x",                {F,    F,     0,     0,     F,    F}},
    {"0xZ",               {F,    F,     0,     0,     F,    F}},
    {"0x-5",              {F,    F,     0,     0,     F,    F}},  // ini: was -5
    {"$1F ",              {F,    31,    31,    31,    F,    F}},
};
// clang-format on

// The rows marked "was" changed when the readers were merged: a second sign
// was read as part of the digits (ini, field); a negative number below the
// range became the lowest value where a positive one above it failed
// (exercise); nine hex digits were cut at eight although the value fits
// (registry).
TEST(ParseInt, EachCallersRulesGiveTheTable) {
    for (const Row& row : kRows)
        for (int c = 0; c < kCallers; ++c)
            EXPECT_EQ(Read(Caller(c), row.text), row.want[c])
                << kCallerNames[c] << " on \"" << row.text << "\"";
}

}  // namespace
