// The client's typed fields, one class per library field type: each reads
// and writes its value through the library's exports, shows it as text and
// takes it back from text. Setters mark the field changed when the value
// differs from the one read just before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "chess/TLine.h"
#include "chess/VVQGamer.h"
#include "client/TField.h"
#include "vq20gm.h"

namespace vqclient {

// How dates are written: the separator and the order of the parts (0
// month-day-year, 1 year-month-day, 2 day-month-year). One for the process,
// set by the application state.
struct TDateFormat {
    char Separator = '/';
    std::uint8_t Order = 0;
};
const TDateFormat& DateFormat();
void SetDateFormat(const TDateFormat& format);

// The integer of a text of an optional sign and decimal digits; none for any
// other text or one out of range.
bool ParseInteger(const std::string& text, std::int32_t& value);

// A library reference: the number of a record of the field's library, and
// a record laid over the library record the field holds (filled when the
// field is not reference-only).
class TLibRefField : public TField {
public:
    TLibRefField(TRecord* owner, const TFieldInfo& info, TDbFieldHandle* handle);
    ~TLibRefField() override;
    std::int32_t GetIndex() const;
    void SetIndex(std::int32_t index);
    // The library record the field holds.
    TRecord& LibraryRecord() const { return *record_; }
    // Empty for no reference; else the library record as a reference of
    // this field's meaning shows it.
    std::string AsText() const override;
    std::string DisplayText(bool full) const override;
    void Assign(const TField& other) override;

private:
    std::unique_ptr<TRecord> record_;
};

class TStringField : public TField {
public:
    using TField::TField;
    std::string GetStr() const;
    void SetStr(const std::string& text);
    std::string AsText() const override { return GetStr(); }
    void SetText(const std::string& text) override { SetStr(text); }
    void Assign(const TField& other) override;
};

class TIntField : public TField {
public:
    using TField::TField;
    std::int32_t GetValue() const;
    void SetValue(std::int32_t value);
    std::string AsText() const override;
    // Blanks removed; an integer is set, an empty text sets 0, any other
    // text changes nothing.
    void SetText(const std::string& text) override;
    void Assign(const TField& other) override;
};

class TDateField : public TField {
public:
    // Kind from the subtype: 0 year, 1 year and month, 2 full date.
    TDateField(TRecord* owner, const TFieldInfo& info, TDbFieldHandle* handle);
    std::int32_t Kind() const { return kind_; }
    std::int32_t GetDay() const;
    std::int32_t GetMonth() const;
    std::int32_t GetYear() const;
    void SetDay(std::int32_t v);
    void SetMonth(std::int32_t v);
    void SetYear(std::int32_t v);
    std::string AsText() const override;
    void SetText(const std::string& text) override;
    void Assign(const TField& other) override;

private:
    std::int32_t kind_;
};

class TChessField : public TField {
public:
    using TField::TField;
    // The game the library holds for the field.
    VQGM_Game* GetBody() const;
    // The game's moves with move numbers, as a game-list row shows them.
    std::string AsText() const override;
    // Copies the game and the settings; always marks the field changed.
    void Assign(const TField& other) override;

    vqchess::TStartMarker Settings;

private:
    mutable vqchess::TGameListRow row_;
};

class TResultField : public TField {
public:
    using TField::TField;
    std::int32_t GetValue() const;
    void SetValue(std::int32_t value);
    std::string AsText() const override;
    void SetText(const std::string& text) override;
    void Assign(const TField& other) override;
};

// The text of a result value: figurine-font bytes for most, "1:0", "0:1",
// "=", empty for values without one.
std::string ResultText(std::int32_t value);

class TRoundField : public TField {
public:
    using TField::TField;
    std::int32_t GetRound() const;
    std::int32_t GetGame() const;
    void SetRound(std::int32_t v);
    void SetGame(std::int32_t v);
    std::string AsText() const override;
    void SetText(const std::string& text) override;
    void Assign(const TField& other) override;
};

class TECOField : public TField {
public:
    using TField::TField;
    // (letter - 'A') × 100 + number for A00-E99; -1 for none.
    std::int32_t GetValue() const;
    void SetValue(std::int32_t value);
    std::string AsText() const override;
    void SetText(const std::string& text) override;
    void Assign(const TField& other) override;
};

class TSexField : public TField {
public:
    using TField::TField;
    std::int32_t GetValue() const;
    void SetValue(std::int32_t value);
    std::string AsText() const override;
    void SetText(const std::string& text) override;
    void Assign(const TField& other) override;
};

}  // namespace vqclient
