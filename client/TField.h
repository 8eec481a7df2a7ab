// TField: the trainer's object for one field of a library record. It reads
// and writes the value through the library's typed-field exports (in the
// classes derived from it), converts it to and from text, copies it from a
// field of the same class, and keeps a changed flag that forms watch.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/TRecordPattern.h"
#include "vq41db.h"

namespace vqclient {

class TRecord;

class TField {
public:
    using TFieldEvent = std::function<void(TField&)>;

    TField(TRecord* owner, const TFieldInfo& info, TDbFieldHandle* handle);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    std::uint8_t Meaning() const { return info_.Meaning; }
    std::uint8_t StorageType() const { return info_.StorageType; }
    const TFieldInfo& Info() const { return info_; }
    TDbFieldHandle* Handle() const { return handle_; }
    TRecord* Owner() const { return owner_; }

    std::int32_t GetFlags();
    void SetFlags(std::int32_t flags);
    void SetEmpty();

    bool Changed() const { return changed_; }
    // Fires OnChange, then the owner's OnChange, when the flag changes.
    void SetChanged(bool changed);
    void MarkChanged(bool changed) { SetChanged(changed_ || changed); }

    void DoBeforeRead();
    void DoAfterRead();
    void DoBeforeWrite();
    void DoAfterWrite();

    virtual std::string AsText() const;
    // AsText; shortened as a player's name when not full.
    virtual std::string DisplayText(bool full) const;
    virtual void SetText(const std::string& text);
    // Copies the value of a field of the same class; others are ignored.
    virtual void Assign(const TField& other);

    TFieldEvent OnChange, OnBeforeRead, OnAfterRead, OnBeforeWrite, OnAfterWrite;

private:
    TFieldInfo info_;
    TDbFieldHandle* handle_;
    bool changed_ = false;
    TRecord* owner_;
};

}  // namespace vqclient
