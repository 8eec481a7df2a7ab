// Summary and count texts and copies of the search criteria.
#include "client/TSearchCriteria.h"

#include <cstdio>

#include "client/DbBinding.h"
#include "client/TBase.h"
#include "client/TRecord.h"
#include "client/TRegistry.h"
#include "client/TSubSet.h"

namespace vqclient {
namespace {

// Turns search criteria into short texts, clones them, and stores their common field data in a
// registry entry. A summary lets the first range, the first few set members or the first chosen
// record stand for the whole, often with "..." for the rest, while a count text measures the
// extent in a unit that depends on the criterion. Both overwrite the string they are given, and an
// empty one means there is nothing to report. SaveToEntry and ReadCritEntry form a pair that must
// use the same entry names and kinds.
const char* const kSearchTypeNames[] = {"Exact", "Substring", "Prefix"};

std::string Printf(const char* format, auto... args) {
    // Longer output is cut to 127 characters. The arguments must match the format, since nothing
    // checks them here.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// Names of a set's members in ascending order while the text is shorter
// than 10 characters; "..." when two or more were written.
template <typename NameOf>
std::string SetNames(std::bitset<256> copy, NameOf nameOf) {
    std::string text;
    int written = 0;
    // The length is tested before a name is added, so the text may pass 10 characters but no name
    // is cut. Results 1, 2 and 3 give "1/2:1/2, 1:0...": 7 characters let the second name in, 12
    // stop the third.
    for (int v = 0; v < 256 && copy.any() && text.size() < 10; ++v) {
        if (!copy.test(static_cast<std::size_t>(v))) continue;
        bool emptyAfter = false;
        const std::string name = nameOf(v, emptyAfter);
        if (!text.empty()) text += ", ";
        text += name;
        ++written;
        copy.reset(static_cast<std::size_t>(v));
        // Lets one name stand for all remaining members. The set is a by-value copy, so the
        // criterion keeps its members.
        if (emptyAfter) copy.reset();
    }
    if (written >= 2) text += "...";
    return text;
}

std::string MembersBelow(const std::bitset<256>& set, int limit) {
    int n = 0;
    for (int v = 0; v < limit; ++v) n += set.test(static_cast<std::size_t>(v)) ? 1 : 0;
    // One member or none gives empty text rather than a number. The limit must not exceed 256,
    // where test would throw.
    return n < 2 ? std::string() : std::to_string(n);
}

// The shared book holder's classification list: the trainer makes none.
std::string ClassificationItem(std::int32_t) {
    return {};
}

}  // namespace

TCrit::TCrit(const TFieldInfo& info)
    : Name(info.Name), StorageType(info.StorageType), SubType(info.Subtype), Meaning(info.Meaning) {}

TCrit::~TCrit() = default;

void TCrit::SaveToEntry(TEntry& entry) const {
    entry.SetString("Name", Name);
    entry.SetInteger("StorageType", StorageType);
    entry.SetString("SubType", SubType);
    entry.SetInteger("FieldType", Meaning);
}

TFieldInfo ReadCritEntry(const TEntry& entry) {
    TFieldInfo info;
    // A missing entry throws EEntryNotFound. The argument must be a section, because Find gives
    // null for other kinds even with mustExist.
    info.Name = entry.Find("Name", ekString, true)->GetStringValue();
    info.StorageType = static_cast<std::uint8_t>(entry.Find("StorageType", ekInteger, true)->IntValue);
    info.Subtype = entry.Find("SubType", ekString, true)->GetStringValue();
    info.Meaning = static_cast<std::uint8_t>(entry.Find("FieldType", ekInteger, true)->IntValue);
    return info;
}

std::string RoundCritText(std::int32_t value) {
    // The value packs two numbers, the upper one in units of 512: 1027 gives "  2.  3", and 1024
    // gives "  2" because a zero remainder is left out.
    std::string text = Printf("%3d", value / 512);
    if (value % 512 != 0) text += Printf(".%3d", value % 512);
    return text;
}

std::string ECOCritText(std::int32_t value) {
    // Hundreds pick the letter and the rest the two digits: 245 gives "C45". Values 0 to 499 cover
    // A00 to E99.
    return Printf("%c%02d", 'A' + value / 100, value % 100);
}

TNumberCrit::TNumberCrit(const TFieldInfo& info)
    : TCrit(info), Round(info.Meaning == kMeaningRound), Moves(info.Meaning == kMeaningMoves) {
    // Replaces what the base constructor took from the field, so SaveToEntry writes these values
    // as well.
    if (Moves) {
        Name = "Moves";
        StorageType = stInt;
    }
}

std::unique_ptr<TCrit> TNumberCrit::CreateCopy() const {
    return std::make_unique<TNumberCrit>(*this);
}

void TNumberCrit::SummaryText(std::string& out) const {
    out.clear();
    if (Ranges.empty()) return;
    const TNumberCritRec& r = Ranges.front();
    if (r.From == r.To)
        out = Round ? RoundCritText(r.From) : std::to_string(r.From);
    else if (Round)
        out = "From " + RoundCritText(r.From) + " to " + RoundCritText(r.To);
    else
        out = Printf("From %d up to %d", r.From, r.To);
    if (Ranges.size() > 1) out += "...";
}

void TNumberCrit::CountText(std::string& out) const {
    // Round values are packed, so the distance between two of them is no count of rounds; the
    // number of ranges is given instead.
    if (Round) {
        out = std::to_string(Ranges.size());
        return;
    }
    std::int64_t sum = 0;
    // Both ends count: 10 to 12 and 20 to 20 give 3 + 1 = 4. Widening before the subtraction
    // avoids 32-bit overflow, and overlapping ranges count twice.
    for (const TNumberCritRec& r : Ranges) sum += static_cast<std::int64_t>(r.To) - r.From + 1;
    out = std::to_string(sum);
}

TDateCrit::TDateCrit(const TFieldInfo& info) : TCrit(info), YearField(info.Subtype == "Y") {}

std::unique_ptr<TCrit> TDateCrit::CreateCopy() const {
    return std::make_unique<TDateCrit>(*this);
}

void TDateCrit::SummaryText(std::string& out) const {
    out.clear();
    if (Ranges.empty()) return;
    const TDateCritRec& r = Ranges.front();
    const TDateParts from = DecodeDateTime(r.From), to = DecodeDateTime(r.To);
    const bool years = r.YearsOnly || YearField;
    // A range of years only is one year when both ends fall in it, even if the dates differ, so it
    // is written without "From".
    if (r.From == r.To || (r.YearsOnly && from.Year == to.Year))
        out =
            years ? std::to_string(from.Year) : LongMonthName(from.Month) + ", " + std::to_string(from.Year);
    else if (years)
        out = Printf("From %d up to %d", from.Year, to.Year);
    else
        out = "From " + LongMonthName(from.Month) + ", " + std::to_string(from.Year) + " up to " +
              LongMonthName(to.Month) + ", " + std::to_string(to.Year);
    if (Ranges.size() > 1) out += "...";
}

void TDateCrit::CountText(std::string& out) const {
    std::int64_t sum = 0;
    for (const TDateCritRec& r : Ranges) {
        const TDateParts from = DecodeDateTime(r.From), to = DecodeDateTime(r.To);
        // Counts years for a year field and months otherwise, both ends included. November 2020 to
        // February 2021 gives 24254 - 24251 + 1 = 4 months.
        if (YearField)
            sum += to.Year - from.Year + 1;
        else if (from.Year < to.Year)
            sum += (to.Year * 12 + to.Month) - (from.Year * 12 + from.Month) + 1;
        else
            sum += to.Month - from.Month + 1;
    }
    out = std::to_string(sum);
}

std::unique_ptr<TCrit> TStringCrit::CreateCopy() const {
    return std::make_unique<TStringCrit>(*this);
}

void TStringCrit::CountText(std::string& out) const {
    // The count text is the name of the search type here, or empty for a type outside the table.
    out = Rec.SearchType < 3 ? kSearchTypeNames[Rec.SearchType] : "";
}

std::unique_ptr<TCrit> TResultCrit::CreateCopy() const {
    return std::make_unique<TResultCrit>(*this);
}

void TResultCrit::SummaryText(std::string& out) const {
    static const char* const names[] = {"Undefined", "1/2:1/2", "1:0", "0:1", "Undefined"};
    out = SetNames(Values, [](int v, bool& last) -> std::string {
        // Values from 5 up share the single name "Extended": setting last makes SetNames drop the
        // remaining ones, so 2, 7 and 9 give "1:0, Extended...".
        if (v < 5) return names[v];
        last = true;
        return "Extended";
    });
}

void TResultCrit::CountText(std::string& out) const {
    out = MembersBelow(Values, 17);
}

std::unique_ptr<TCrit> TSexCrit::CreateCopy() const {
    return std::make_unique<TSexCrit>(*this);
}

void TSexCrit::SummaryText(std::string& out) const {
    static const char* const names[] = {"(unknown)", "Male", "Female", "Computer"};
    out = SetNames(Values, [](int v, bool&) -> std::string { return v < 4 ? names[v] : ""; });
}

void TSexCrit::CountText(std::string& out) const {
    out = MembersBelow(Values, 4);
}

std::unique_ptr<TCrit> TECOCrit::CreateCopy() const {
    return std::make_unique<TECOCrit>(*this);
}

void TECOCrit::SummaryText(std::string& out) const {
    out.clear();
    if (Ranges.empty()) return;
    const TECOCritRec& r = Ranges.front();
    // Kind decides how the range is read: 0 uses only From, 1 both ends, and 2 passes From to
    // ClassificationItem, which gives empty text.
    switch (r.Kind) {
        case 0:
            out = ECOCritText(r.From);
            break;
        case 1:
            out = r.From == r.To ? ECOCritText(r.From)
                                 : "From " + ECOCritText(r.From) + " to " + ECOCritText(r.To);
            break;
        case 2:
            out = ClassificationItem(r.From);
            break;
        default:
            break;
    }
}

void TECOCrit::CountText(std::string& out) const {
    out = std::to_string(Ranges.size());
}

TLibRefCrit::TLibRefCrit(const TFieldInfo& info, TBase& owner) : TCrit(info), owner_(&owner) {
    library_ = TBase::CreateEmbedded(owner, SubType);
    // A library without a handle counts as length 0, so the criterion can still be built, with
    // both subsets sized for no records.
    const std::int32_t length = library_->Handle() ? library_->Length() : 0;
    all_ = TSubSet::CreateTemporary(length);
    all_->IncludeRange(0, length);
    chosen_ = TSubSet::CreateTemporary(length);
}

TLibRefCrit::TLibRefCrit(const TLibRefCrit& other) : TCrit(other), owner_(other.owner_) {
    // The copy gets its own library object and its own subsets, so changing its choice leaves the
    // original alone. The owner is only borrowed and must outlive both.
    library_ = TBase::CreateEmbedded(*owner_, SubType);
    all_ = TSubSet::CreateCopy(*other.all_);
    chosen_ = TSubSet::CreateCopy(*other.chosen_);
}

TLibRefCrit::~TLibRefCrit() = default;

std::unique_ptr<TCrit> TLibRefCrit::CreateCopy() const {
    return std::unique_ptr<TCrit>(new TLibRefCrit(*this));
}

void TLibRefCrit::SummaryText(std::string& out) const {
    out.clear();
    const std::int32_t chosen = chosen_->Count();
    if (chosen <= 0 || !library_->Handle()) return;
    TRecord record(library_->RecordPattern());
    // BaseNum turns position 0 of the chosen subset into a record number of the library; only that
    // record is read, however many are chosen.
    library_->Read(chosen_->BaseNum(0), record);
    out = LibraryRecordText(Meaning, record, false);
    if (chosen > 1) out += "...";
}

void TLibRefCrit::CountText(std::string& out) const {
    const std::int32_t chosen = chosen_->Count();
    out = chosen > 0 ? std::to_string(chosen) : std::string();
}

}  // namespace vqclient
