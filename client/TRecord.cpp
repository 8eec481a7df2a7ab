// The trainer's records and the field factory.
#include "client/TRecord.h"

#include "chess/CommonX.h"
#include "client/ClientFieldCrits.h"
#include "client/ClientFields.h"
#include "client/DbBinding.h"
#include "client/EDBEngine.h"
#include "client/TClientHooks.h"

namespace vqclient {

// Showing the dialog can itself throw, and an exception leaving a noexcept function ends the
// program, hence the inner try. An error not derived from std::exception is dropped without a
// message.
void ShowLibraryErrors(const std::function<void()>& body) noexcept {
    try {
        body();
    } catch (const std::exception& e) {
        try {
            MessageDlg(e.what(), mtError, mbOK);
        } catch (...) {}
    } catch (...) {}
}

// Storage types 0 to 17 each have a case; a higher byte gives null. That leaves an empty slot in
// fields_, which is why the loops over it test the pointer.
std::unique_ptr<TField> CreateClientField(TRecord* owner, const TFieldInfo& info, TDbFieldHandle* handle) {
    switch (info.StorageType) {
        case stLibRef:
            return std::make_unique<TLibRefField>(owner, info, handle);
        case stString:
            return std::make_unique<TStringField>(owner, info, handle);
        case stInt:
            return std::make_unique<TIntField>(owner, info, handle);
        case stDate:
            return std::make_unique<TDateField>(owner, info, handle);
        case stChess:
            return std::make_unique<TChessField>(owner, info, handle);
        case stResult:
            return std::make_unique<TResultField>(owner, info, handle);
        case stRound:
            return std::make_unique<TRoundField>(owner, info, handle);
        case stECO:
            return std::make_unique<TECOField>(owner, info, handle);
        case stSex:
            return std::make_unique<TSexField>(owner, info, handle);
        case stLibRefCrit:
            return std::make_unique<TCoreLibRefFieldCrit>(owner, info, handle);
        case stStringCrit:
            return std::make_unique<TCoreStringFieldCrit>(owner, info, handle);
        case stIntCrit:
            return std::make_unique<TCoreIntFieldCrit>(owner, info, handle);
        case stDateCrit:
            return std::make_unique<TCoreDateFieldCrit>(owner, info, handle);
        case stRoundCrit:
            return std::make_unique<TCoreRoundFieldCrit>(owner, info, handle);
        case stChessCrit:
            return std::make_unique<TCoreChessFieldCrit>(owner, info, handle);
        case stResultCrit:
            return std::make_unique<TCoreResultFieldCrit>(owner, info, handle);
        case stSexCrit:
            return std::make_unique<TCoreSexFieldCrit>(owner, info, handle);
        case stECOCrit:
            return std::make_unique<TCoreECOFieldCrit>(owner, info, handle);
        default:
            return nullptr;
    }
}

TRecord::TRecord(const TRecordPattern& pattern) : borrowed_(false) {
    {
        const TClientLibraryPattern exported = pattern.ToLibraryPattern();
        handle_ = Record_CreateRecord(exported.get());
    }
    // The destructor does not run when a constructor throws, so the library record just created
    // has to be released here.
    try {
        BuildFields(pattern);
    } catch (...) {
        DestroyFields();
        throw;
    }
}

TRecord::TRecord(const TExportPattern& pattern, TDbRecordHandle* record) : borrowed_(true), handle_(record) {
    // BuildFields keeps its own deep copy, so Pattern() outlives this temporary. It also ends in
    // Clear, so SetEmpty is called on the fields of a borrowed record too.
    const auto temporary = TRecordPattern::CreateFromLibrary(pattern);
    BuildFields(*temporary);
}

TRecord::~TRecord() {
    DestroyFields();
}

void TRecord::DestroyFields() noexcept {
    // The fields were made with handles taken from the library record, so they are deleted while
    // it still exists.
    fields_.clear();
    if (!borrowed_ && handle_) {
        TDbRecordHandle* h = handle_;
        ShowLibraryErrors([h] { Record_Destroy(h); });
    }
    handle_ = nullptr;
}

void TRecord::BuildFields(const TRecordPattern& pattern) {
    meaningIndex_.fill(-1);
    fields_.resize(static_cast<std::size_t>(pattern.Count()));
    // Field i keeps position i of the pattern; an empty pattern slot leaves an empty field slot.
    for (std::int32_t i = 0; i < pattern.Count(); ++i) {
        const TFieldInfo* info = pattern.Items(i);
        if (!info) continue;
        fields_[static_cast<std::size_t>(i)] = CreateClientField(this, *info, Record_GetField(handle_, i));
        // When two fields share a meaning the later one wins: with meaning 10 at positions 2 and
        // 5, the index ends at 5.
        if (info->Meaning < meaningIndex_.size()) meaningIndex_[info->Meaning] = i;
    }
    // The loop may have stored a field under this meaning; the reset makes FieldByMeaning answer
    // none for it.
    meaningIndex_[kMeaningOther] = -1;
    pattern_ = std::make_unique<TRecordPattern>(pattern);
    SetReferenceOnly();
    Clear();
}

TField* TRecord::FieldByMeaning(std::uint8_t m) const {
    // m can be as high as 255, so it is checked against the array size first. The result can still
    // be null when the field's storage type has no class.
    if (m >= meaningIndex_.size() || meaningIndex_[m] < 0) return nullptr;
    return Fields(meaningIndex_[m]);
}

void TRecord::Clear() {
    // Emptying runs the same hooks as a read, with -1 in place of a record index.
    DoBeforeRead(-1);
    for (auto& f : fields_)
        if (f) f->SetEmpty();
    DoAfterRead(-1);
}

bool TRecord::IsChanged() const {
    for (const auto& f : fields_)
        if (f && f->Changed()) return true;
    return false;
}

void TRecord::SetReferenceOnly() {
    // OR keeps the other flags, and a repeated call changes nothing. Criterion fields
    // (stLibRefCrit) are left alone.
    for (auto& f : fields_)
        if (f && f->StorageType() == stLibRef) f->SetFlags(f->GetFlags() | 1);
}

// The fields run their own hook before the event fires; the other three hook methods keep the same
// order.
void TRecord::DoBeforeRead(std::int32_t index) {
    for (auto& f : fields_)
        if (f) f->DoBeforeRead();
    if (OnBeforeRead) OnBeforeRead(*this, index);
}

void TRecord::DoAfterRead(std::int32_t index) {
    for (auto& f : fields_)
        if (f) f->DoAfterRead();
    if (OnAfterRead) OnAfterRead(*this, index);
}

void TRecord::DoBeforeWrite(std::int32_t index) {
    for (auto& f : fields_)
        if (f) f->DoBeforeWrite();
    if (OnBeforeWrite) OnBeforeWrite(*this, index);
}

void TRecord::DoAfterWrite(std::int32_t index) {
    for (auto& f : fields_)
        if (f) f->DoAfterWrite();
    if (OnAfterWrite) OnAfterWrite(*this, index);
}

std::string LibraryRecordText(std::uint8_t m, const TRecord& record, bool full) {
    auto text = [&](std::uint8_t meaning) {
        const TField* f = record.FieldByMeaning(meaning);
        return f ? f->AsText() : std::string();
    };
    if (m == kMeaningWhite || m == kMeaningBlack) {
        std::string name = text(kMeaningName);
        if (!full) return vqchess::ShortenPlayerName(name);
        // The country is added only to an existing name: "Doe" with "NOR" gives "Doe (NOR)", while
        // an empty name stays empty.
        if (!name.empty()) {
            const std::string country = text(kMeaningCountry);
            if (!country.empty()) name += " (" + country + ")";
        }
        return name;
    }
    if (m == kMeaningSite) return text(kMeaningCity);
    std::string joined;
    for (std::int32_t i = 0; i < record.Count(); ++i) {
        const TField* f = record.Fields(i);
        const std::string t = f ? f->AsText() : std::string();
        if (t.empty()) continue;
        // A blank goes in only between texts: "A", "" and "B" give "A B".
        if (!joined.empty()) joined += ' ';
        joined += t;
    }
    return joined;
}

}  // namespace vqclient
