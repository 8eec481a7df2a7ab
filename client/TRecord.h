// TRecord: the trainer's record. It owns one library record (or lies over
// one that the library owns) and one field object per field, made by the
// class of the field's storage type; it indexes fields by meaning and runs
// the read and write hooks around each read and write of a client base.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/TField.h"
#include "client/TRecordPattern.h"
#include "vq41db.h"

namespace vqclient {

class TRecord {
public:
    using TRecordEvent = std::function<void(TRecord&, std::int32_t index)>;

    // A new library record of the pattern.
    explicit TRecord(const TRecordPattern& pattern);
    // Laid over a library record that the library owns (borrowed).
    TRecord(const TExportPattern& pattern, TDbRecordHandle* record);
    // Frees the fields and, unless borrowed, the library record; a library
    // error on the way is shown, never thrown.
    ~TRecord();
    TRecord(const TRecord&) = delete;
    TRecord& operator=(const TRecord&) = delete;

    // Field i (no range check); empty for a storage type without a class.
    TField* Fields(std::int32_t i) const { return fields_[static_cast<std::size_t>(i)].get(); }
    // The field of a meaning 0-22; none for Other and any byte above.
    TField* FieldByMeaning(std::uint8_t m) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(fields_.size()); }
    TDbRecordHandle* Handle() const { return handle_; }
    const TRecordPattern& Pattern() const { return *pattern_; }
    bool Borrowed() const { return borrowed_; }

    void Clear();
    bool IsChanged() const;
    // Marks every library-reference field reference-only.
    void SetReferenceOnly();

    void DoBeforeRead(std::int32_t index);
    void DoAfterRead(std::int32_t index);
    void DoBeforeWrite(std::int32_t index);
    void DoAfterWrite(std::int32_t index);

    TRecordEvent OnBeforeRead, OnAfterRead, OnBeforeWrite, OnAfterWrite;
    std::function<void(TRecord&)> OnChange;

private:
    void BuildFields(const TRecordPattern& pattern);
    void DestroyFields() noexcept;

    bool borrowed_;
    std::vector<std::unique_ptr<TField>> fields_;
    TDbRecordHandle* handle_ = nullptr;
    std::unique_ptr<TRecordPattern> pattern_;
    std::array<std::int32_t, 23> meaningIndex_;
};

// The field object of a storage type; none for a type without a class.
std::unique_ptr<TField> CreateClientField(TRecord* owner, const TFieldInfo& info, TDbFieldHandle* handle);

// The text of a library record as a reference of meaning m shows it: a
// player's name (shortened unless full; with " (country)" when full), a
// site's city, or the texts of every non-empty field joined by blanks.
std::string LibraryRecordText(std::uint8_t m, const TRecord& record, bool full);

// Runs `body`; an error it throws (a library error, a failed file
// operation) is shown as an error with OK. For destructors, which must not
// throw.
void ShowLibraryErrors(const std::function<void()>& body) noexcept;

}  // namespace vqclient
