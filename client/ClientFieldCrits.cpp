// The client's search criteria over fields.
#include "client/ClientFieldCrits.h"

#include <typeinfo>

namespace vqclient {
namespace {

struct TRangeExports {
    int (*getLength)(TDbFieldHandle*);
    void (*setLength)(TDbFieldHandle*, int);
    void (*getPair)(TDbFieldHandle*, int, int*, int*);
    void (*setPair)(TDbFieldHandle*, int, int, int);
};

constexpr TRangeExports kIntExports{IntFieldCrit_GetLength, IntFieldCrit_SetLength, IntFieldCrit_GetPair,
                                    IntFieldCrit_SetPair};
constexpr TRangeExports kDateExports{DateFieldCrit_GetLength, DateFieldCrit_SetLength, DateFieldCrit_GetPair,
                                     DateFieldCrit_SetPair};
constexpr TRangeExports kRoundExports{RoundFieldCrit_GetLength, RoundFieldCrit_SetLength,
                                      RoundFieldCrit_GetPair, RoundFieldCrit_SetPair};

const TRangeExports& RangeExports(std::uint8_t storageType) {
    switch (storageType) {
        case stDateCrit:
            return kDateExports;
        case stRoundCrit:
            return kRoundExports;
        default:
            return kIntExports;
    }
}

bool SameClass(const TField& a, const TField& b) {
    return typeid(a) == typeid(b);
}

}  // namespace

std::int32_t TCoreStringFieldCrit::GetSearchType() const {
    return StringFieldCrit_GetSearchType(Handle());
}

void TCoreStringFieldCrit::SetSearchType(std::int32_t type) {
    const std::int32_t old = GetSearchType();
    StringFieldCrit_SetSearchType(Handle(), type);
    MarkChanged(type != old);
}

std::string TCoreStringFieldCrit::GetStr() const {
    const char* text = StringFieldCrit_GetStrPtr(Handle());
    return text ? std::string(text) : std::string();
}

void TCoreStringFieldCrit::SetStr(const std::string& text) {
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
    SetChanged(true);
    RangeExports(StorageType()).setLength(Handle(), length);
}

void TRangeFieldCrit::GetPair(std::int32_t i, std::int32_t& first, std::int32_t& second) const {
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
    SetLength(length);
    for (std::int32_t i = 0; i < length; ++i) {
        std::int32_t a = 0, b = 0;
        o.GetPair(i, a, b);
        SetPair(i, a, b);
    }
}

std::int32_t TValueFieldCrit::GetValue() const {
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
    if (SameClass(*this, other)) SetValue(static_cast<const TValueFieldCrit&>(other).GetValue());
}

void TCoreECOFieldCrit::Assign(const TField& other) {
    if (!SameClass(*this, other)) return;
    ECOFieldCrit_SetSubsetBody(Handle(), ECOFieldCrit_GetSubsetBody(other.Handle()));
    SetChanged(true);
}

}  // namespace vqclient
