// The client's typed fields.
#include "client/ClientFields.h"

#include <cstdio>
#include <stdexcept>

#include "base/ParseInt.h"
#include "chess/CommonX.h"
#include "client/TRecord.h"
#include "gamemodule/host/GameListRow.h"

namespace vqclient {
namespace {

// Gives each library field type a C++ class that reads and writes its value through the field's
// handle and turns it into display text. Most setters read the old value, call the library and
// mark the field changed if the two differ; SetText and Assign go through these setters. Assign
// ignores a field of another kind. The date format is shared by the date fields, which look it up
// on each conversion, so a new format applies to both reading and writing at once.
TDateFormat dateFormat;

// Width-padded decimal ("%*d").
std::string Padded(std::int32_t value, int width) {
    // Holds the longest 32-bit number, 11 characters with its sign, at the widths 2 and 4 used
    // here. Padding is with blanks, so 5 at width 2 gives " 5", and longer numbers are not cut.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%*d", width, static_cast<int>(value));
    return buf;
}

// Text that is no integer gives 0, which the date and round fields show as a missing part.
std::int32_t IntOrZero(const std::string& text) {
    std::int32_t v = 0;
    return ParseInteger(text, v) ? v : 0;
}

// Sets through a getter and setter pair, marking the field changed when the
// value differs from the one read before.
template <class Get, class Set>
void SetAndMark(TField& field, std::int32_t value, Get get, Set set) {
    // Read first, because the setter overwrites it.
    const std::int32_t old = get(field.Handle());
    set(field.Handle(), value);
    // Compares with the requested value, not with one read back from the library.
    field.MarkChanged(value != old);
}

}  // namespace

TLibRefField::TLibRefField(TRecord* owner, const TFieldInfo& info, TDbFieldHandle* handle)
    : TField(owner, info, handle) {
    const TLibraryPattern pattern(LibRefField_GetRP(handle));
    TDbRecordHandle* library = LibRefField_GetRecord(handle);
    // Refusing to construct here means that record_ is set in every finished object, so
    // DisplayText can use it without a check.
    if (!pattern || !library) throw std::runtime_error("a library reference without its library record");
    record_ = std::make_unique<TRecord>(*pattern, library);
}

// Defined here, where TRecord is a complete type and its destructor can be called.
TLibRefField::~TLibRefField() = default;

std::int32_t TLibRefField::GetIndex() const {
    return LibRefField_GetIndex(Handle());
}

void TLibRefField::SetIndex(std::int32_t index) {
    SetAndMark(*this, index, LibRefField_GetIndex, LibRefField_SetIndex);
}

std::string TLibRefField::AsText() const {
    return DisplayText(true);
}

std::string TLibRefField::DisplayText(bool full) const {
    // Index -1 stands for no reference; the record is not consulted then.
    if (GetIndex() == -1) return {};
    return LibraryRecordText(Meaning(), *record_, full);
}

void TLibRefField::Assign(const TField& other) {
    // Copies the index only, not the library record behind it. The dynamic_cast also accepts
    // derived classes, unlike the exact class check of the criteria.
    if (auto* o = dynamic_cast<const TLibRefField*>(&other)) SetIndex(o->GetIndex());
}

const TDateFormat& DateFormat() {
    return dateFormat;
}

void SetDateFormat(const TDateFormat& format) {
    dateFormat = format;
}

bool ParseInteger(const std::string& text, std::int32_t& value) {
    const auto v = vqbase::ParseInt32(text, vqbase::int_rules::kStrict);
    // The caller's value is written only on success, so a default set beforehand survives bad
    // text.
    if (v) value = *v;
    return v.has_value();
}

std::string TStringField::GetStr() const {
    const char* text = StringField_GetStrPtr(Handle());
    return text ? std::string(text) : std::string();
}

void TStringField::SetStr(const std::string& text) {
    // A copy of the old text, taken before the library replaces it.
    const std::string old = GetStr();
    StringField_SetStr(Handle(), text.c_str());
    MarkChanged(text != old);
}

void TStringField::Assign(const TField& other) {
    if (auto* o = dynamic_cast<const TStringField*>(&other)) SetStr(o->GetStr());
}

std::int32_t TIntField::GetValue() const {
    return IntField_GetValue(Handle());
}

void TIntField::SetValue(std::int32_t value) {
    SetAndMark(*this, value, IntField_GetValue, IntField_SetValue);
}

std::string TIntField::AsText() const {
    const std::int32_t v = GetValue();
    // Zero and no value look the same: after the text "0" the field shows nothing.
    return v == 0 ? std::string() : std::to_string(v);
}

void TIntField::SetText(const std::string& text) {
    const std::string t = vqchess::TrimBlanks(vqchess::RemoveBlanks(text));
    std::int32_t v = 0;
    // Empty text clears the number, but text that is no integer leaves the old value in place.
    if (t.empty())
        SetValue(0);
    else if (ParseInteger(t, v))
        SetValue(v);
}

void TIntField::Assign(const TField& other) {
    if (auto* o = dynamic_cast<const TIntField*>(&other)) SetValue(o->GetValue());
}

// The subtype decides how much of the date is used: kind 0 is the year alone, 1 month and year,
// anything else the full date.
TDateField::TDateField(TRecord* owner, const TFieldInfo& info, TDbFieldHandle* handle)
    : TField(owner, info, handle), kind_(Core_GetFieldSubtypeInt(stDate, info.Subtype.c_str())) {}

std::int32_t TDateField::GetDay() const {
    return DateField_GetDay(Handle());
}
std::int32_t TDateField::GetMonth() const {
    return DateField_GetMonth(Handle());
}
std::int32_t TDateField::GetYear() const {
    return DateField_GetYear(Handle());
}
void TDateField::SetDay(std::int32_t v) {
    SetAndMark(*this, v, DateField_GetDay, DateField_SetDay);
}
void TDateField::SetMonth(std::int32_t v) {
    SetAndMark(*this, v, DateField_GetMonth, DateField_SetMonth);
}
void TDateField::SetYear(std::int32_t v) {
    SetAndMark(*this, v, DateField_GetYear, DateField_SetYear);
}

std::string TDateField::AsText() const {
    const std::int32_t year = GetYear();
    // Without a year nothing is shown, even if a month or day is stored.
    if (year == 0) return {};
    if (kind_ == 0) return std::to_string(year);
    const std::string sep(1, DateFormat().Separator);
    const std::int32_t month = GetMonth();
    const std::string y = Padded(year, 4);
    // Month 5 of 1998 with the separator "." gives " 5.1998"; without a month only the year is
    // left.
    if (kind_ == 1) return month != 0 ? Padded(month, 2) + sep + y : y;
    const std::int32_t day = GetDay();
    switch (DateFormat().Order) {
        // Year, month, day. A day is shown only after a month, so an unknown month hides the day
        // as well.
        case 1: {
            std::string text = y;
            if (month != 0) {
                text += sep + Padded(month, 2);
                if (day != 0) text += sep + Padded(day, 2);
            }
            return text;
        }
        // Day, month, year. Missing parts drop off the front: "10. 5.1998", then " 5.1998", then
        // "1998".
        case 2: {
            if (month == 0) return y;
            std::string text = Padded(month, 2) + sep + y;
            return day != 0 ? Padded(day, 2) + sep + text : text;
        }
        default:
            if (month == 0) return y;
            return Padded(month, 2) + sep + (day != 0 ? Padded(day, 2) : std::string("??")) + sep + y;
    }
}

void TDateField::SetText(const std::string& text) {
    const std::string t = vqchess::TrimBlanks(text);
    // Empty text clears all three values, whatever the kind.
    if (t.empty()) {
        SetYear(0);
        SetMonth(0);
        SetDay(0);
        return;
    }
    const char sep = DateFormat().Separator;
    // Cleans one part of blanks; a part that is no number becomes 0 and does not reject the whole
    // date.
    auto part = [](const std::string& p) { return IntOrZero(vqchess::RemoveBlanks(vqchess::TrimBlanks(p))); };
    // The whole text is the year here, and the stored month and day stay as they were.
    if (kind_ == 0) {
        SetYear(IntOrZero(t));
        return;
    }
    if (kind_ == 1) {
        const auto [m, y] = vqchess::SplitAtChar(t, sep);
        SetMonth(part(m));
        SetYear(part(y));
        // A month without a year is not kept.
        if (GetYear() == 0) SetMonth(0);
        return;
    }
    // The second split works on what follows the first separator. In order 2, "10.5.1998" gives
    // day 10, month 5 and year 1998.
    const auto [p1, rest] = vqchess::SplitAtChar(t, sep);
    const auto [p2, p3] = vqchess::SplitAtChar(rest, sep);
    std::int32_t day = 0, month = 0, year = 0;
    switch (DateFormat().Order) {
        case 2:
            day = part(p1), month = part(p2), year = part(p3);
            break;
        case 1:
            year = part(p1), month = part(p2), day = part(p3);
            break;
        default:
            month = part(p1), day = part(p2), year = part(p3);
            break;
    }
    SetDay(day);
    SetMonth(month);
    SetYear(year);
    // The year check must come before the month check, so that a missing year clears the month and
    // that in turn clears the day. Day 10, month 5 and year 0 thus end as 0, 0, 0.
    if (GetYear() == 0) SetMonth(0);
    if (GetMonth() == 0) SetDay(0);
}

void TDateField::Assign(const TField& other) {
    // All three values are copied whatever the kinds; a year-only field then stores the month and
    // day but shows the year alone.
    if (auto* o = dynamic_cast<const TDateField*>(&other)) {
        SetDay(o->GetDay());
        SetMonth(o->GetMonth());
        SetYear(o->GetYear());
    }
}

VQGM_Game* TChessField::GetBody() const {
    return ChessField_GetBody(Handle());
}

std::string TChessField::AsText() const {
    // Fills the row again on each call, so the text follows the present game and Settings.
    vqgm::BuildGameListRow(GetBody(), Settings, row_);
    return row_.Moves;
}

void TChessField::Assign(const TField& other) {
    auto* o = dynamic_cast<const TChessField*>(&other);
    if (!o) return;
    VQGM_GameData data{};
    VQGM_Game* own = GetBody();
    // Both games must exist before the other's data is fetched, and the rebuild runs only if the
    // fetch succeeds. Otherwise the own game stays as it is, while Settings are still copied.
    if (own && o->GetBody() && GameGetPointers(o->GetBody(), &data)) GameRebuild(own, &data);
    Settings = o->Settings;
    // Marked without comparing the games or the settings.
    SetChanged(true);
}

// Values 1 to 3 and 5 to 16 have a text; 0, 4 and all others give an empty one. The escapes are
// single bytes, not UTF-8.
std::string ResultText(std::int32_t value) {
    switch (value) {
        case 1:
            return "\xBD:\xBD";
        case 2:
            return "1:0";
        case 3:
            return "0:1";
        case 5:
            return "\xB1";
        case 6:
            return "\xB5";
        case 7:
            return "\xB2";
        case 8:
            return "\xB3";
        case 9:
            return "\x9D";
        case 10:
            return "\xB0";
        case 11:
            return "=";
        case 12:
            return "\x9B";
        case 13:
            return "\xA9";
        case 14:
            return "\x82";
        case 15:
            return "\x83";
        case 16:
            return "\x84";
        default:
            return {};
    }
}

std::int32_t TResultField::GetValue() const {
    return ResultField_GetValue(Handle());
}

void TResultField::SetValue(std::int32_t value) {
    SetAndMark(*this, value, ResultField_GetValue, ResultField_SetValue);
}

std::string TResultField::AsText() const {
    return ResultText(GetValue());
}

void TResultField::SetText(const std::string& text) {
    // Text that matches no result leaves this 0.
    SetValue(0);
    for (std::int32_t v = 1; v <= 16; ++v) {
        const std::string r = ResultText(v);
        // Value 4 has no text, so without the empty check an empty input would select it.
        if (!r.empty() && r == text) {
            SetValue(v);
            return;
        }
    }
}

void TResultField::Assign(const TField& other) {
    if (auto* o = dynamic_cast<const TResultField*>(&other)) SetValue(o->GetValue());
}

std::int32_t TRoundField::GetRound() const {
    return RoundField_GetRoundN(Handle());
}
std::int32_t TRoundField::GetGame() const {
    return RoundField_GetGameN(Handle());
}
void TRoundField::SetRound(std::int32_t v) {
    SetAndMark(*this, v, RoundField_GetRoundN, RoundField_SetRoundN);
}
void TRoundField::SetGame(std::int32_t v) {
    SetAndMark(*this, v, RoundField_GetGameN, RoundField_SetGameN);
}

std::string TRoundField::AsText() const {
    const std::int32_t round = GetRound(), game = GetGame();
    // A game number forces the round to be written too, so round 0 with game 2 gives "0.2". Round
    // 3 alone gives "3".
    if (game != 0) return std::to_string(round) + "." + std::to_string(game);
    return round != 0 ? std::to_string(round) : std::string();
}

void TRoundField::SetText(const std::string& text) {
    const std::string t = vqchess::TrimBlanks(vqchess::RemoveBlanks(text));
    if (t.empty()) {
        SetRound(0);
        SetGame(0);
        return;
    }
    const auto [first, second] = vqchess::SplitAtChar(t, '.');
    const std::string r = vqchess::TrimBlanks(first), g = vqchess::TrimBlanks(second);
    // A lone "." has nothing on either side and leaves the field unchanged, whereas empty text has
    // already cleared it above.
    if (r.empty() && g.empty()) return;
    // A side that is missing or no number becomes 0: ".2" sets round 0 and game 2.
    SetRound(IntOrZero(r));
    SetGame(IntOrZero(g));
}

void TRoundField::Assign(const TField& other) {
    if (auto* o = dynamic_cast<const TRoundField*>(&other)) {
        SetRound(o->GetRound());
        SetGame(o->GetGame());
    }
}

std::int32_t TECOField::GetValue() const {
    return ECOField_GetValue(Handle());
}

void TECOField::SetValue(std::int32_t value) {
    SetAndMark(*this, value, ECOField_GetValue, ECOField_SetValue);
}

std::string TECOField::AsText() const {
    const std::int32_t v = GetValue();
    // The codes A00 to E99 are numbered 0 to 499; anything outside, such as -1 for no code, gives
    // empty text.
    if (v < 0 || v > 499) return {};
    // Each letter covers 100 codes: 237 gives "C" from 237 / 100, then "3" and "7".
    std::string text(1, static_cast<char>('A' + v / 100));
    text += static_cast<char>('0' + v % 100 / 10);
    text += static_cast<char>('0' + v % 10);
    return text;
}

void TECOField::SetText(const std::string& text) {
    const std::string t = vqchess::TrimBlanks(vqchess::UpperCase1251(vqchess::RemoveBlanks(text)));
    std::int32_t number = -1;
    // Needs a letter from A to E and a number from 0 to 99. After the upper-casing "b7" is
    // accepted and stored as 100 + 7 = 107, which is shown as "B07". Any other text, including an
    // empty one, stores -1. The empty check comes first because it guards t[0] and substr(1).
    if (!t.empty() && t[0] >= 'A' && t[0] <= 'E' && ParseInteger(t.substr(1), number) && number >= 0 &&
        number <= 99)
        SetValue((t[0] - 'A') * 100 + number);
    else
        SetValue(-1);
}

void TECOField::Assign(const TField& other) {
    if (auto* o = dynamic_cast<const TECOField*>(&other)) SetValue(o->GetValue());
}

std::int32_t TSexField::GetValue() const {
    return SexField_GetValue(Handle());
}

void TSexField::SetValue(std::int32_t value) {
    SetAndMark(*this, value, SexField_GetValue, SexField_SetValue);
}

std::string TSexField::AsText() const {
    switch (GetValue()) {
        case 1:
            return "Male";
        case 2:
            return "Female";
        case 3:
            return "Computer";
        default:
            return {};
    }
}

void TSexField::SetText(const std::string& text) {
    const std::string t = vqchess::TrimBlanks(text);
    // Set first so that unknown text ends as 0. The words must match exactly, including their
    // capitals.
    SetValue(0);
    if (t == "Male")
        SetValue(1);
    else if (t == "Female")
        SetValue(2);
    else if (t == "Computer")
        SetValue(3);
}

void TSexField::Assign(const TField& other) {
    // Copies the number itself, so a value with no word of its own is carried over too.
    if (auto* o = dynamic_cast<const TSexField*>(&other)) SetValue(o->GetValue());
}

}  // namespace vqclient
