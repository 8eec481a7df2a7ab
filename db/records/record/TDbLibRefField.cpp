// The library-reference field and its criterion.
#include "db/records/record/TDbLibRefField.h"

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/core/TArrayFile.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbStringField.h"

namespace vqdb {

TDbLibRefField::TDbLibRefField(const TFieldDesc& desc) : TDbField(desc) {
    // Checked before the next line dereferences the subpattern. A reference-only field gets a
    // library record too, but the methods below then work from value_ alone.
    if (!desc.subpattern) FatalError(Err::RecordNoSubpatternForLibraryField);
    record_ = std::make_unique<TDbRecord>(*desc.subpattern);
}

TDbLibRefField::~TDbLibRefField() {
    // Runs while the members still exist, so the call can read library_.
    RunInDestructor([this] { CloseLibrary(); });
}

void TDbLibRefField::CloseLibrary() {
    // The pointer is cleared before CloseBase runs, so the field never keeps a base it has given
    // back and a second call does nothing.
    TBaseDriver* library = library_;
    library_ = nullptr;
    // After shut-down the table has given every handle back already.
    if (library && IsRegisteredBase(library)) CloseBase(library);
}

void TDbLibRefField::SetLibraryBase(std::int32_t type, const TString& name) {
    // An unchanged type and name leave the open library alone, so unpacking game after game from
    // one base does not reopen it each time.
    if (type == libraryType_ && NameEquals(name, libraryName_)) return;
    libraryType_ = type;
    libraryName_ = name;
    // Only the old base is closed here. The new one is opened by the next GetLibraryBase, so
    // naming a library costs no open.
    CloseLibrary();
}

TBaseDriver* TDbLibRefField::GetLibraryBase() {
    // When the open gives null, nothing is remembered and the next call tries again.
    if (!library_) library_ = OpenBaseByType(libraryType_, libraryName_.View());
    return library_;
}

void TDbLibRefField::SetInt(std::int32_t value) {
    value_ = value;
    // A reference-only field ends here: the number is kept unchecked and no library is opened.
    if (ReferenceOnly()) return;
    // No reference needs no library.
    if (value < 0) {
        SetEmpty();
        return;
    }
    TBaseDriver* library = GetLibraryBase();
    // With 100 library records, 0 to 99 are read. For 100, or when the library did not open,
    // SetEmpty also puts value_ back to -1, so a kept number always has its record read.
    if (library && value >= 0 && value < library->RecordCount())
        library->Read(value, *record_);
    else
        SetEmpty();
}

// Strings come in through Assign, which picks the library field by meaning.
void TDbLibRefField::SetText(const TString&) {
    FatalError(Err::RecordCannotConvertFieldToType);
}

TDbField& TDbLibRefField::Assign(const TDbField& other) {
    if (other.Type() == kLibRefField) {
        const auto& from = static_cast<const TDbLibRefField&>(other);
        // Only the number is taken over; the library's type and name stay as they were in this
        // field.
        if (ReferenceOnly()) {
            value_ = from.value_;
            return *this;
        }
        // The base must be set before the number, because SetInt reads the record from whatever
        // library is named at that moment.
        SetLibraryBase(from.libraryType_, from.libraryName_);
        SetInt(from.value_);
        return *this;
    }
    if (other.Type() != kStringField) FatalError(Err::RecordCannotConvertFieldToType);
    // Emptied first so that the other fields of the library record do not keep parts of the
    // previous entry. This also sets value_ to -1: the new text has no record number until
    // PackForBase writes it to a library.
    SetEmpty();
    if (ReferenceOnly()) return *this;
    TDbField* target = StringTarget();
    if (!target) return *this;
    if (target->Type() != kStringField) FatalError(Err::RecordCannotConvertFieldToType);
    target->Assign(other);
    return *this;
}

// The kept pointer is only compared, not followed, until the field at stringAt_ proves to be the
// same object. If the target was kept at 2 and field 0 is removed, place 2 holds another field or
// lies past the end, and the search by name runs again.
TDbField* TDbLibRefField::StringTarget() {
    // Fields of the library record are made with it and only ever removed:
    // the kept field, while still at its place, is still the first of its
    // name.
    if (KeptFieldMaps() && stringTarget_ && stringAt_ < record_->Count() &&
        &record_->GetField(stringAt_) == stringTarget_)
        return stringTarget_;
    // Turns this field's meaning into the one used inside the library record, as White into Name.
    // A negative result means that no string can be assigned to this field.
    const std::int32_t meaning = LibraryMeaningFor(UnpackFieldMeaning(Name()));
    if (meaning < 0) FatalError(Err::RecordCannotConvertFieldToType);
    TDbField* target = record_->FieldByName(PackMeaningName(meaning, TString()));
    // A library that keeps the field under its own meaning (Site in the
    // tournaments of a .cbh base).
    if (!target) target = record_->FieldByName(PackMeaningName(UnpackFieldMeaning(Name()), TString()));
    // FieldByName gives no index, so the place is looked up here for the check at the top. When
    // nothing was found the pointer stays null and the next call searches again.
    stringTarget_ = nullptr;
    for (std::int32_t i = 0; target && i < record_->Count(); ++i)
        if (&record_->GetField(i) == target) {
            stringTarget_ = target;
            stringAt_ = i;
        }
    return target;
}

bool TDbLibRefField::IsEmpty() const {
    // A reference-only field is empty at exactly -1. Otherwise the library record decides, so a
    // record filled from a string counts as filled although value_ is still -1.
    return ReferenceOnly() ? value_ == -1 : record_->IsEmpty();
}

TDbField& TDbLibRefField::SetEmpty() {
    if (!ReferenceOnly()) record_->SetEmpty();
    value_ = -1;
    return *this;
}

TByteBuffer TDbLibRefField::MakeKey() const {
    if (ReferenceOnly()) {
        std::uint8_t key[4];
        // The number goes in low byte first; -1 becomes four bytes of 0xFF.
        vqbytes::StoreLE32(key, static_cast<std::uint32_t>(value_));
        return KeyBuffer(key, 4);
    }
    TByteBuffer key = record_->MakeKey();
    // Complementing each byte turns a bytewise order round: 0x41 is below 0x42, but 0xBE is above
    // 0xBD.
    if (Descending())
        for (std::int32_t i = 0; i < key.Length(); ++i)
            key.Data()[i] = static_cast<std::uint8_t>(~key.Data()[i]);
    return key;
}

std::int32_t TDbLibRefField::PackKey(std::uint8_t* buffer, std::int32_t capacity) const {
    // A rank table takes precedence even when the field holds a library record, so the key is four
    // bytes instead of the record's whole key.
    if (ranks_ || ReferenceOnly()) {
        // Too little room is reported as the needed size, negated, with nothing written;
        // TDbRecord::PackKey hands it on to its caller.
        if (capacity < 4) return -4;
        std::uint32_t v = static_cast<std::uint32_t>(value_);
        if (ranks_) v = value_ >= 0 && value_ < rankCount_ ? ranks_[value_] : 0;
        if (Descending()) v = ~v;
        // Ranks are written high byte first so that comparing bytes follows the numbers: 258 gives
        // 00 01 after 00 00 for its upper half, then 01 02, or FF FF FE FD when descending. A
        // plain number is stored low byte first.
        if (ranks_)
            for (int i = 0; i < 4; ++i) buffer[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
        else
            vqbytes::StoreLE32(buffer, v);
        return 4;
    }
    const std::int32_t n = record_->PackKey(buffer, capacity);
    // A negative result is an error from a field of the record and is passed on unchanged.
    if (n > 0 && Descending())
        for (std::int32_t i = 0; i < n; ++i) buffer[i] = static_cast<std::uint8_t>(~buffer[i]);
    return n;
}

int TDbLibRefField::Compare(const TDbField& other) const {
    // Must come before the cast, which checks nothing itself.
    CheckComparable(other);
    const auto& o = static_cast<const TDbLibRefField&>(other);
    // One reference-only side is enough to compare by number, since that side keeps no library
    // record filled. Neither ranks nor the descending flag count here; TDbRecord::Compare turns
    // the sign.
    if (ReferenceOnly() || o.ReferenceOnly()) return CompareValues(value_, o.value_);
    return record_->Compare(*o.record_);
}

TString TDbLibRefField::AsText() const {
    FatalError(Err::RecordCannotConvertFieldToType);
}

TByteBuffer TDbLibRefField::PackForBase(TBaseType baseType, const TString& library) {
    CheckBaseType(baseType);
    if (baseType != kNativeBase) FatalError(Err::RecordUnsupportedAction);
    if (!ReferenceOnly()) {
        // Named before anything is written, so that GetLibraryBase below opens the library the
        // caller asked for and not the one the record was read from.
        SetLibraryBase(kNativeBase, library);
        if (record_->IsEmpty()) {
            value_ = -1;
        } else {
            TBaseDriver* base = GetLibraryBase();
            if (!base) FatalError(Err::BaseOpenedBaseIsNotRegistered);
            // Write gives a place in the sorted order, which moves as records are added. The game
            // must keep the stored number, so the position is converted before it is packed.
            const std::int32_t position = base->Write(kWriteAppend, *record_);
            value_ = base->UnsortedFromSorted(position);
        }
    }
    // Three bytes hold no more than 0xFFFFFF. Without this limit 0x1000000 would lose its top byte
    // and be stored as a reference to record 0.
    const std::uint32_t stored = value_ < 0 || static_cast<std::uint32_t>(value_) > kNoReference
                                     ? kNoReference
                                     : static_cast<std::uint32_t>(value_);
    std::uint8_t bytes[3] = {static_cast<std::uint8_t>(stored), static_cast<std::uint8_t>(stored >> 8),
                             static_cast<std::uint8_t>(stored >> 16)};
    return MakeByteBuffer(bytes, 3);
}

void TDbLibRefField::UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                    const TString& library) {
    CheckBaseType(baseType);
    const std::uint32_t read = ReadZeroExtended(bytes, length);
    std::int32_t value = -1;
    switch (baseType) {
        case kNativeBase:
            // Only the low 24 bits are tested for the no-reference mark, so a longer stored form
            // ending in that mark also gives -1.
            value =
                length <= 0 || (read & kNoReference) == kNoReference ? -1 : static_cast<std::int32_t>(read);
            break;
        case kDosBase:
            // A stored 5 is record 4, and a stored 0 becomes -1.
            value = static_cast<std::int32_t>(read) - 1;
            break;
        case kCbhBase:
            value = read == kNoReference || static_cast<std::int32_t>(read) < 0
                        ? -1
                        : static_cast<std::int32_t>(read);
            break;
        default:
            FatalError(Err::RecordUnsupportedAction);
    }
    // The library goes in before the number, as in Assign. For -1 SetInt then empties the field
    // without opening it.
    if (!ReferenceOnly()) SetLibraryBase(baseType, library);
    SetInt(value);
}

bool TDbLibRefField::Holds(TDbSubset* subset, std::int32_t v) {
    return v >= 0 && v < subset->MaxLength() && subset->Item(v) != 0;
}

bool TDbLibRefField::HoldsAll(TDbSubset* subset) {
    // A subset of length 0 also counts as holding all, since both lengths are 0.
    return subset->CurLength() == subset->MaxLength();
}

TDbSubset* TDbLibRefField::SubsetOf(TDbField* criterion) {
    // A null criterion, or one of another class, gives null.
    auto* crit = dynamic_cast<TDbLibRefFieldCrit*>(criterion);
    return crit ? &crit->GetSubsetBody() : nullptr;
}

bool TDbLibRefField::Test(const TDbField& criterion) {
    auto* crit = dynamic_cast<const TDbLibRefFieldCrit*>(&criterion);
    if (!crit) FatalError(Err::RecordComparisonOfDifferentFieldTypes);
    // The cast is needed because GetSubsetBody is not const.
    TDbSubset* subset = &const_cast<TDbLibRefFieldCrit*>(crit)->GetSubsetBody();
    return value_ < 0 ? HoldsAll(subset) : Holds(subset, value_);
}

void TDbLibRefField::BindCriterion(TDbField* criterion) {
    TDbField::BindCriterion(criterion);
    subset1_ = SubsetOf(criterion);
    // A single criterion uses the first place only; the second is cleared so that a subset from an
    // earlier pair is not tested again. Both pointers are borrowed, so the criterion must outlive
    // its binding.
    subset2_ = nullptr;
}

void TDbLibRefField::BindCriterion1(TDbField* criterion) {
    TDbField::BindCriterion1(criterion);
    subset1_ = SubsetOf(criterion);
}

void TDbLibRefField::BindCriterion2(TDbField* criterion) {
    TDbField::BindCriterion2(criterion);
    subset2_ = SubsetOf(criterion);
}

void TDbLibRefField::UnpackAndTest(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                   const TString&) {
    CheckBaseType(baseType);
    const std::uint32_t read = ReadZeroExtended(bytes, length);
    bool reference = false;
    switch (baseType) {
        case kNativeBase:
            // value_ changes here while record_ keeps its former content, so after this call only
            // the number and the verdicts describe the game.
            value_ = static_cast<std::int32_t>(read & kNoReference);
            reference = length > 0 && static_cast<std::uint32_t>(value_) < kNoReference;
            break;
        case kDosBase:
            value_ = static_cast<std::int32_t>(read) - 1;
            // A DOS base has no stored form of "no reference" apart from 0,
            // which passes a criterion holding every library record.
            SetVerdict1(!subset1_ || (value_ < 0 ? HoldsAll(subset1_) : Holds(subset1_, value_)));
            SetVerdict2(!subset2_ || (value_ < 0 ? HoldsAll(subset2_) : Holds(subset2_, value_)));
            return;
        case kCbhBase:
            value_ = static_cast<std::int32_t>(read);
            reference = read != kNoReference && value_ >= 0;
            break;
        default:
            FatalError(Err::RecordUnsupportedAction);
    }
    // For these bases a missing reference fails each bound criterion, even one whose subset is
    // full; Test and the DOS branch pass that case.
    if (!reference) {
        value_ = -1;
        SetVerdict1(Criterion1() == nullptr);
        SetVerdict2(Criterion2() == nullptr);
        return;
    }
    // A field without a criterion passes. A bound criterion that gave no subset fails.
    SetVerdict1(!Criterion1() || (subset1_ && Holds(subset1_, value_)));
    SetVerdict2(!Criterion2() || (subset2_ && Holds(subset2_, value_)));
}

void TDbLibRefField::UnpackAndTestNative(const std::uint8_t* bytes, std::int32_t length) {
    UnpackAndTest(kNativeBase, bytes, length, TString());
}

TDbLibRefFieldCrit::TDbLibRefFieldCrit(const TFieldDesc& desc)
    : TDbFieldCrit(desc), subset_(TDbSubset::CreateTmp(0)) {}

TDbLibRefFieldCrit::~TDbLibRefFieldCrit() = default;

TDbField& TDbLibRefFieldCrit::SetEmpty() {
    // A subset of length 0 has no bits to clear.
    if (subset_->MaxLength() > 0) subset_->ExcludeRange(0, -1);
    return *this;
}

TByteBuffer TDbLibRefFieldCrit::PackForBase(TBaseType baseType, const TString&) {
    CheckBaseType(baseType);
    // With no base set or no record chosen, each base type that passes the check is accepted;
    // otherwise only the native one is.
    if (!base_ || subset_->CurLength() == 0) return TByteBuffer(1);
    if (baseType != kNativeBase) FatalError(Err::RecordUnsupportedAction);
    return TByteBuffer(1);
}

void TDbLibRefFieldCrit::UnpackFromBase(TBaseType baseType, const std::uint8_t*, std::int32_t,
                                        const TString&) {
    CheckBaseType(baseType);
    if (baseType != kNativeBase) FatalError(Err::RecordUnsupportedAction);
}

bool TDbLibRefFieldCrit::Test(const TDbField& field) {
    // The same rule as TDbLibRefField::Test, asked from the criterion's side through GetInt.
    const std::int32_t v = field.GetInt();
    if (v < 0) return subset_->CurLength() == subset_->MaxLength();
    return v < subset_->MaxLength() && subset_->Item(v) != 0;
}

void TDbLibRefFieldCrit::SetSubsetBody(TDbSubset& sorted, TBaseDriver& base) {
    std::unique_ptr<TDbSubset> stored = TDbSubset::CreateTmp(sorted.MaxLength());
    // Each chosen sorted position sets the bit of its stored number: if position 0 is stored
    // record 7, bit 7 is set. The walk ends at the first negative position.
    for (std::int32_t i = sorted.SeqInitBase(0); i >= 0; i = sorted.SeqNext(false))
        stored->IncludeRange(base.UnsortedFromSorted(i), 1);
    sorted.SeqStop();
    // Copied into the existing object and not swapped for it, because bound fields may hold its
    // address in subset1_ or subset2_.
    subset_->CopyFrom(*stored);
    base_ = &base;
    stored->Close();
}

}  // namespace vqdb
