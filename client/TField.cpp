// The base class of the client's fields.
#include "client/TField.h"

#include "chess/CommonX.h"
#include "client/TRecord.h"

namespace vqclient {

// Holds what the client's fields have in common. Flags and emptying go to the library through the
// handle, while the changed flag lives in this object. The two "after" steps clear that flag
// before firing their event, so a handler sees an unchanged field. Text conversion and Assign do
// nothing here and are left to derived classes.
TField::TField(TRecord* owner, const TFieldInfo& info, TDbFieldHandle* handle)
    : info_(info), handle_(handle), owner_(owner) {}

TField::~TField() = default;

// Also refreshes the copy that Info() shows.
std::int32_t TField::GetFlags() {
    info_.Flags = Field_GetFlags(handle_);
    return info_.Flags;
}

void TField::SetFlags(std::int32_t flags) {
    info_.Flags = flags;
    Field_SetFlags(handle_, flags);
}

void TField::SetEmpty() {
    Field_SetEmpty(handle_);
}

// The early return means two edits in a row notify once.
void TField::SetChanged(bool changed) {
    if (changed == changed_) return;
    changed_ = changed;
    if (OnChange) OnChange(*this);
    if (owner_ && owner_->OnChange) owner_->OnChange(*owner_);
}

void TField::DoBeforeRead() {
    if (OnBeforeRead) OnBeforeRead(*this);
}

void TField::DoAfterRead() {
    SetChanged(false);
    if (OnAfterRead) OnAfterRead(*this);
}

void TField::DoBeforeWrite() {
    if (OnBeforeWrite) OnBeforeWrite(*this);
}

void TField::DoAfterWrite() {
    SetChanged(false);
    if (OnAfterWrite) OnAfterWrite(*this);
}

std::string TField::AsText() const {
    return {};
}

std::string TField::DisplayText(bool full) const {
    const std::string text = AsText();
    return full ? text : vqchess::ShortenPlayerName(text);
}

void TField::SetText(const std::string&) {}

void TField::Assign(const TField&) {}

}  // namespace vqclient
