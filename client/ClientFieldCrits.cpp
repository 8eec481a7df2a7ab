// The client's search criteria over fields.
#include "client/ClientFieldCrits.h"

#include <typeinfo>

namespace vqclient {
namespace {

// Wraps the library's C functions for search criteria in typed classes, each working on the handle
// that its field holds. The range criteria share one set of methods and pick their functions from
// a table by storage type. Setters also record that the criterion changed: some compare the old
// value with the new one, others mark it without looking. Assign copies between criteria of
// exactly the same class, mostly through these getters and setters, and ignores other classes.
struct TRangeExports {
    int (*getLength)(TDbFieldHandle*);
    void (*setLength)(TDbFieldHandle*, int);
    void (*getPair)(TDbFieldHandle*, int, int*, int*);
    void (*setPair)(TDbFieldHandle*, int, int, int);
};

// The entries follow the member order of TRangeExports; getLength and the others have different
// signatures, so most mix-ups fail to compile.
constexpr TRangeExports kIntExports{IntFieldCrit_GetLength, IntFieldCrit_SetLength, IntFieldCrit_GetPair,
                                    IntFieldCrit_SetPair};
constexpr TRangeExports kDateExports{DateFieldCrit_GetLength, DateFieldCrit_SetLength, DateFieldCrit_GetPair,
                                     DateFieldCrit_SetPair};
constexpr TRangeExports kRoundExports{RoundFieldCrit_GetLength, RoundFieldCrit_SetLength,
                                      RoundFieldCrit_GetPair, RoundFieldCrit_SetPair};
constexpr TRangeExports kChessExports{ChessFieldCrit_GetLength, ChessFieldCrit_SetLength,
                                      ChessFieldCrit_GetPair, ChessFieldCrit_SetPair};

// Storage types without a case use the integer functions, so a new range criterion with functions
// of its own needs a case here.
const TRangeExports& RangeExports(std::uint8_t storageType) {
    switch (storageType) {
        case stDateCrit:
            return kDateExports;
        case stRoundCrit:
            return kRoundExports;
        case stChessCrit:
            return kChessExports;
        default:
            return kIntExports;
    }
}

// Compares the exact run-time classes, which makes the static_cast after each check valid. A date
// range and an integer range don't match, though both are TRangeFieldCrit.
bool SameClass(const TField& a, const TField& b) {
    return typeid(a) == typeid(b);
}

}  // namespace

std::int32_t TCoreStringFieldCrit::GetSearchType() const {
    return StringFieldCrit_GetSearchType(Handle());
}

void TCoreStringFieldCrit::SetSearchType(std::int32_t type) {
    // Must be read before the library call, or the comparison would see the new value.
    const std::int32_t old = GetSearchType();
    StringFieldCrit_SetSearchType(Handle(), type);
    MarkChanged(type != old);
}

std::string TCoreStringFieldCrit::GetStr() const {
    const char* text = StringFieldCrit_GetStrPtr(Handle());
    // A null pointer from the library becomes empty text.
    return text ? std::string(text) : std::string();
}

void TCoreStringFieldCrit::SetStr(const std::string& text) {
    // GetStr returns a copy, so the old text survives the library's change.
    const std::string old = GetStr();
    StringFieldCrit_SetStr(Handle(), text.c_str());
    MarkChanged(text != old);
}

void TCoreStringFieldCrit::Assign(const TField& other) {
    if (!SameClass(*this, other)) return;
    const auto& o = static_cast<const TCoreStringFieldCrit&>(other);
    SetStr(o.GetStr());
    SetSearchType(o.GetSearchType());
}

std::int32_t TRangeFieldCrit::GetLength() const {
    return RangeExports(StorageType()).getLength(Handle());
}

void TRangeFieldCrit::SetLength(std::int32_t length) {
    // Marks without comparing: setting the same length again also counts as a change.
    SetChanged(true);
    RangeExports(StorageType()).setLength(Handle(), length);
}

void TRangeFieldCrit::GetPair(std::int32_t i, std::int32_t& first, std::int32_t& second) const {
    // These start at 0, so the caller gets 0 and 0 if the library writes nothing.
    int a = 0, b = 0;
    RangeExports(StorageType()).getPair(Handle(), i, &a, &b);
    first = a;
    second = b;
}

void TRangeFieldCrit::SetPair(std::int32_t i, std::int32_t first, std::int32_t second) {
    SetChanged(true);
    RangeExports(StorageType()).setPair(Handle(), i, first, second);
}

void TRangeFieldCrit::Assign(const TField& other) {
    if (!SameClass(*this, other)) return;
    const auto& o = static_cast<const TRangeFieldCrit&>(other);
    const std::int32_t length = o.GetLength();
    // The length comes first so that the list has its size before SetPair fills it. A source with
    // two pairs gives SetLength(2), then pairs 0 and 1; an empty source just sets length 0.
    SetLength(length);
    for (std::int32_t i = 0; i < length; ++i) {
        std::int32_t a = 0, b = 0;
        o.GetPair(i, a, b);
        SetPair(i, a, b);
    }
}

std::int32_t TCoreChessFieldCrit::GetNVariations() const {
    return ChessFieldCrit_GetNVariations(Handle());
}

void TCoreChessFieldCrit::SetNVariations(std::int32_t n) {
    ChessFieldCrit_SetNVariations(Handle(), n);
}

bool TCoreChessFieldCrit::GetStartPos() const {
    return ChessFieldCrit_GetStartPos(Handle()) != 0;
}

void TCoreChessFieldCrit::SetStartPos(bool flag) {
    SetChanged(true);
    ChessFieldCrit_SetStartPos(Handle(), flag ? 1 : 0);
}

bool TCoreChessFieldCrit::GetAnyCom() const {
    return ChessFieldCrit_GetAnyCom(Handle()) != 0;
}

void TCoreChessFieldCrit::SetAnyCom(bool flag) {
    SetChanged(true);
    ChessFieldCrit_SetAnyCom(Handle(), flag ? 1 : 0);
}

void TCoreChessFieldCrit::Assign(const TField& other) {
    if (!SameClass(*this, other)) return;
    const auto& o = static_cast<const TCoreChessFieldCrit&>(other);
    const std::int32_t length = o.GetLength();
    SetLength(length);
    SetNVariations(o.GetNVariations());
    SetStartPos(o.GetStartPos());
    SetAnyCom(o.GetAnyCom());
    for (std::int32_t i = 0; i < length; ++i) {
        std::int32_t a = 0, b = 0;
        o.GetPair(i, a, b);
        SetPair(i, a, b);
    }
    // The other criterion's handle comes first here, while Subset_CopySubset below takes its own
    // handle first.
    ChessFieldCrit_Copy(o.Handle(), Handle());
}

TCoreLibRefFieldCrit::TCoreLibRefFieldCrit(TRecord* owner, const TFieldInfo& info, TDbFieldHandle* handle)
    : TField(owner, info, handle) {
    // The wrapper shares the body inside the criterion, so edits through Subset() reach it without
    // passing a setter that marks the change.
    subset_.SetHandle(LibRefFieldCrit_GetSubsetBody(handle));
}

TCoreLibRefFieldCrit::~TCoreLibRefFieldCrit() {
    subset_.SetHandle(nullptr);  // the criterion's own
}

void TCoreLibRefFieldCrit::SetLibraryBase(TDbBase* base) {
    // Kept here as well as in the library, because SetSubset and Assign need it later.
    libraryBase_ = base;
    LibRefFieldCrit_SetBase(Handle(), base);
}

void TCoreLibRefFieldCrit::SetSubset(const TSubSet& sorted) {
    // Sorted positions mean something only with a library base, so SetLibraryBase has to come
    // before this call.
    LibRefFieldCrit_SetSubsetBody(Handle(), sorted.Handle(), libraryBase_);
    MarkChanged(true);
}

void TCoreLibRefFieldCrit::Assign(const TField& other) {
    if (!SameClass(*this, other)) return;
    const auto& o = static_cast<const TCoreLibRefFieldCrit&>(other);
    // The other's subset holds record numbers already: copied as they are.
    SetLibraryBase(o.libraryBase_);
    Subset_CopySubset(subset_.Handle(), o.subset_.Handle());
    MarkChanged(true);
}

std::int32_t TValueFieldCrit::GetValue() const {
    // Anything but the sex storage type is treated as a result.
    return StorageType() == stSexCrit ? SexFieldCrit_GetValue(Handle()) : ResultFieldCrit_GetValue(Handle());
}

void TValueFieldCrit::SetValue(std::int32_t value) {
    const std::int32_t old = GetValue();
    if (StorageType() == stSexCrit)
        SexFieldCrit_SetValue(Handle(), value);
    else
        ResultFieldCrit_SetValue(Handle(), value);
    MarkChanged(value != old);
}

void TValueFieldCrit::Assign(const TField& other) {
    // A result criterion does not take a sex criterion's value, though both hold a plain number.
    if (SameClass(*this, other)) SetValue(static_cast<const TValueFieldCrit&>(other).GetValue());
}

void TCoreECOFieldCrit::Assign(const TField& other) {
    if (!SameClass(*this, other)) return;
    // No cast is needed: the class check shows that the other handle is an ECO criterion too.
    ECOFieldCrit_SetSubsetBody(Handle(), ECOFieldCrit_GetSubsetBody(other.Handle()));
    SetChanged(true);
}

}  // namespace vqclient
