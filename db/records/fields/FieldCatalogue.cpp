// Field types, subtypes, standard meanings and native layouts.
#include "db/records/fields/FieldCatalogue.h"

#include <span>
#include <string>

#include "db/core/MessageTable.h"
#include "db/records/fields/TDbField.h"

namespace vqdb {
namespace {

// Answers questions about the catalogue from constant tables and keeps no changing state of its
// own. Type and meaning numbers first pass through BaseFieldType or Meaning, which report an error
// when out of range, and only then index a table or are added to a message number. The position of
// a subtype in its table is the shared key: the meaning pairs, the published indexes and the walk
// through meaning 0 all depend on it. NativeFieldLayout works from the subtype's text instead, and
// the pack functions carry a meaning inside a field name.
struct TSubtype {
    const char* text;
    std::uint16_t message;
};

// The order is fixed by kMeanings, whose pair {2, 3} means "2u" and {2, 5} means "4u". The leading
// digit also serves as the stored width in NativeFieldLayout.
constexpr TSubtype kIntSubtypes[] = {{"1", 849},  {"1u", 850}, {"2", 851},
                                     {"2u", 852}, {"4", 853},  {"4u", 854}};
constexpr TSubtype kDateSubtypes[] = {{"Y", 855}, {"YM", 856}, {"F", 857}};

struct TPair {
    std::int8_t type;
    std::int8_t subtype;
};

// Unused pairs are zero, and {0, 0} is itself a valid pair, so only `count` tells how many entries
// hold.
struct TMeaning {
    std::int8_t count;
    TPair pairs[3];
};

// Pairs of meanings 1-22; meaning 0 admits every subtype of every type.
constexpr TMeaning kMeanings[kMeaningCount] = {
    {0, {}},                        // Other: walked through the subtypes
    {2, {{0, 0}, {1, 0}}},          // White
    {2, {{0, 0}, {1, 0}}},          // Black
    {1, {{1, 0}}},                  // Name
    {2, {{3, 0}, {3, 2}}},          // Birthday
    {1, {{2, 3}}},                  // ELO
    {1, {{8, 0}}},                  // Sex
    {1, {{1, 0}}},                  // Chess Title
    {1, {{2, 5}}},                  // FIDE ID
    {1, {{2, 3}}},                  // White ELO
    {1, {{2, 3}}},                  // Black ELO
    {2, {{0, 0}, {1, 0}}},          // Site
    {1, {{1, 0}}},                  // City
    {1, {{1, 0}}},                  // Country
    {1, {{5, 0}}},                  // Result
    {3, {{3, 0}, {3, 1}, {3, 2}}},  // Date
    {2, {{0, 0}, {1, 0}}},          // Event
    {1, {{6, 0}}},                  // Round
    {1, {{7, 0}}},                  // ECO
    {2, {{0, 0}, {1, 0}}},          // Remark
    {2, {{0, 0}, {1, 0}}},          // Annotator
    {2, {{0, 0}, {1, 0}}},          // Source
    {1, {{4, 0}}},                  // Moves
};

// Error 801 unless the type, criterion bit cleared, is a field type.
std::int32_t BaseFieldType(std::int32_t type) {
    // The sign needs its own test: clearing the criterion bit leaves a negative number negative,
    // which would pass the upper bound. 0x10002 becomes 2.
    if (type < 0 || (type & ~kCritTypeBit) >= kFieldTypeCount) FatalError(Err::RecordUnsupportedFieldType);
    return type & ~kCritTypeBit;
}

// The subtypes of a field type (none for criteria).
std::span<const TSubtype> Subtypes(std::int32_t type) {
    // Called only for its range check. The comparisons below use the type with its criterion bit
    // still set, so 0x10002 matches neither table.
    BaseFieldType(type);
    if (type == kIntField) return kIntSubtypes;
    if (type == kDateField) return kDateSubtypes;
    return {};
}

const TSubtype* SubtypeAt(std::int32_t type, std::int32_t index) {
    const auto subtypes = Subtypes(type);
    // Tested after the type, so a bad type is an error even with a negative index.
    if (index < 0) return nullptr;
    if (static_cast<std::size_t>(index) >= subtypes.size()) FatalError(Err::RecordUnsupportedFieldType);
    return &subtypes[static_cast<std::size_t>(index)];
}

const TMeaning& Meaning(std::int32_t meaning) {
    if (meaning < 0 || meaning >= kMeaningCount) FatalError(Err::RecordUnsupportedFieldMeaning);
    return kMeanings[meaning];
}

TPair MeaningPair(std::int32_t meaning, std::int32_t pair) {
    const TMeaning& m = Meaning(meaning);
    // This bound is also what ends the endless loop below: a pair below the total is found before
    // the types run out.
    if (pair < 0 || pair >= MeaningPairCount(meaning)) FatalError(Err::RecordUnsupportedMeaningTypeNumber);
    if (meaning != kMeaningOther) return m.pairs[pair];
    // Pair 7 of meaning 0: types 0 and 1 have no subtypes, type 2 takes six and leaves 1, and type
    // 3 has three, giving {3, 1}, the date subtype "YM".
    std::int32_t i = pair;
    for (std::int32_t t = 0;; ++t) {
        const std::int32_t n = FieldSubtypeCount(t);
        if (i < n) return {static_cast<std::int8_t>(t), static_cast<std::int8_t>(i)};
        i -= n;
    }
}

}  // namespace

std::int32_t FieldTypeCount() {
    return kFieldTypeCount;
}

TString FieldTypeName(std::int32_t type) {
    // Types 0 to 8 use messages 840 to 848, directly before the subtype names that start at 849.
    std::string name = GetMessageText(840 + static_cast<std::uint32_t>(BaseFieldType(type)));
    if (type & kCritTypeBit) name += " criterion";
    return TString::Copy(name);
}

std::int32_t FieldSubtypeCount(std::int32_t type) {
    return static_cast<std::int32_t>(Subtypes(type).size());
}

TString FieldSubtypeStr(std::int32_t type, std::int32_t index) {
    const TSubtype* s = SubtypeAt(type, index);
    return TString::Copy(s ? s->text : "");
}

TString FieldSubtypeName(std::int32_t type, std::int32_t index) {
    const TSubtype* s = SubtypeAt(type, index);
    return TString::Copy(s ? MessageText(s->message) : "");
}

std::int32_t FieldSubtypeIndex(std::int32_t type, const TString& text) {
    const auto subtypes = Subtypes(type);
    const TString upper = text.UpperCase(0, text.Length());
    for (std::size_t i = 0; i < subtypes.size(); ++i) {
        const TString candidate = TString::TStringFromText(subtypes[i].text);
        // Both sides are upper-cased, so "1U" and "1u" both find index 1.
        if (candidate.UpperCase(0, candidate.Length()).View() == upper.View())
            return static_cast<std::int32_t>(i);
    }
    // The same value as a match on the first subtype, so a caller can't tell the two apart.
    return 0;
}

std::int32_t MeaningCount() {
    return kMeaningCount;
}

TString MeaningName(std::int32_t meaning) {
    // Needed for its range check: meaning 23 would otherwise fetch message 840, the name of field
    // type 0.
    Meaning(meaning);
    return LookupMessage(817 + static_cast<std::uint32_t>(meaning));
}

std::int32_t MeaningPairCount(std::int32_t meaning) {
    const TMeaning& m = Meaning(meaning);
    if (meaning != kMeaningOther) return m.count;
    std::int32_t n = 0;
    // Types without subtypes add nothing, so the total is 6 + 3 = 9.
    for (std::int32_t t = 0; t < kFieldTypeCount; ++t) n += FieldSubtypeCount(t);
    return n;
}

std::int32_t MeaningPairFieldType(std::int32_t meaning, std::int32_t pair) {
    return MeaningPair(meaning, pair).type;
}

std::int32_t MeaningPairSubtype(std::int32_t meaning, std::int32_t pair) {
    return MeaningPair(meaning, pair).subtype;
}

TString PackMeaningName(std::int32_t meaning, const TString& name) {
    if (meaning == 0) return TString::Copy(name.View());
    return TString::Copy("~" + std::to_string(meaning));
}

std::int32_t UnpackFieldMeaning(const TString& name) {
    // The length is tested first so that the first character is read only when there is one.
    if (name.Length() == 0 || name.Text()[0] != '~') return 0;
    return StringToInt(TString::Copy(name.View().substr(1)));
}

TString UnpackFieldName(const TString& name) {
    if (name.Length() > 0 && name.Text()[0] == '~') return TString::Copy("");
    return TString::Copy(name.View());
}

std::int32_t LibraryMeaningFor(std::int32_t meaning) {
    switch (meaning) {
        case kMeaningWhite:
        case kMeaningBlack:
        case kMeaningAnnotator:
            return kMeaningName;
        case kMeaningSite:
            return kMeaningCity;
        case kMeaningEvent:
        case kMeaningRemark:
        case kMeaningSource:
            return meaning;
        // Numbers outside the meaning range also end here, without an error.
        default:
            return -1;
    }
}

TNativeLayout NativeFieldLayout(TBaseType baseType, const TFieldDesc& desc) {
    CheckBaseType(baseType);
    // Runs before the early return, so a type out of range is an error for every base type. The
    // subtype text is checked only for fields that can be stored.
    const std::int32_t type = BaseFieldType(desc.type);
    if (baseType != kNativeBase || (desc.type & kCritTypeBit)) return {-1, 0, 0};
    const auto subtypes = Subtypes(type);
    if (!subtypes.empty()) {
        bool known = false;
        for (const TSubtype& s : subtypes) known = known || desc.subtype.View() == s.text;
        if (!known) FatalError(Err::RecordInvalidParamForFieldType);
    }
    switch (type) {
        case kLibRefField:
            return {1, 3, 0};
        case kStringField:
            return {2, 0, 0};
        case kIntField:
            // The check above leaves only texts that start with 1, 2 or 4, so "4u" gives '4' - '0'
            // = 4 bytes.
            return {1, desc.subtype.Text()[0] - '0', 0};
        case kDateField:
            // "Y" takes 2 bytes, "YM" and "F" take 3.
            return {1, desc.subtype.View() == "Y" ? 2 : 3, 0};
        case kChessField:
            return {2, 0, 1};
        case kResultField:
        case kSexField:
            return {1, 1, 0};
        default:  // round, ECO
            return {1, 2, 0};
    }
}

}  // namespace vqdb
