// Shared helpers of the record tests: descriptors, fields and the numbered
// error a call raises.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/core/MessageTable.h"
#include "db/records/fields/TDbField.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/record/FieldFactory.h"

namespace vqdb::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes B(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The code of the fatal error that `f` raises, 0 when it raises none.
template <class F>
std::uint32_t ErrorOf(F&& f) {
    // Only fException is turned into a code. Any other exception passes through and fails the test
    // that made the call.
    try {
        f();
    } catch (const fException& e) {
        return e.GetCode();
    }
    return 0;
}

// The subpattern isn't set here, so a library reference built from this alone is refused with 804;
// the caller must add one.
inline TFieldDesc Desc(std::int32_t type, std::string_view name = "", std::string_view subtype = "",
                       std::int32_t flags = 0) {
    TFieldDesc d;
    d.type = type;
    d.name = TString::Copy(name);
    d.subtype = TString::Copy(subtype);
    d.flags = flags;
    return d;
}

inline std::unique_ptr<TDbField> Field(std::int32_t type, std::string_view subtype = "",
                                       std::int32_t flags = 0, std::string_view name = "") {
    return CreateField(Desc(type, name, subtype, flags));
}

// The subtype is that of the stored form and may differ from the field's own. The field isn't
// const because packing can change it: a round too large for the native form loses its held mark.
inline Bytes Pack(TDbField& f, TBaseType baseType, std::string_view subtype = "") {
    const TByteBuffer b = f.PackForBase(baseType, TString::Copy(subtype));
    return Bytes(b.Data(), b.Data() + b.Length());
}

// Empty bytes arrive as length 0 with a pointer that may be null, so an unpacker must check the
// length before it reads.
inline void Unpack(TDbField& f, TBaseType baseType, const Bytes& bytes, std::string_view subtype = "") {
    f.UnpackFromBase(baseType, bytes.data(), static_cast<std::int32_t>(bytes.size()), TString::Copy(subtype));
}

inline Bytes Key(const TDbField& f) {
    const TByteBuffer b = f.MakeKey();
    return Bytes(b.Data(), b.Data() + b.Length());
}

inline std::string Text(const TDbField& f) {
    return f.AsText().ToStdString();
}

}  // namespace vqdb::test
