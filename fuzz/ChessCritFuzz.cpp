// Packed chess criteria from outside (FieldCrit_UnPack's bytes), each then
// tested against a native game body from the same input: a refused form is
// Error 12 and leaves the criterion as it was; an accepted one packs back to
// the same bytes; the direct replay and Find give one verdict.
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "db/core/MessageTable.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/record/FieldFactory.h"

namespace {

using namespace vqdb;

std::vector<std::uint8_t> Packed(TDbChessFieldCrit& c) {
    const TByteBuffer b = c.PackForBase(kNativeBase, TString::TStringFromText(""));
    return std::vector<std::uint8_t>(b.Data(), b.Data() + b.Length());
}

template <class T>
std::unique_ptr<T> Make(std::int32_t type) {
    TFieldDesc d;
    d.type = type;
    return std::unique_ptr<T>(static_cast<T*>(CreateField(d).release()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vqfuzz::TInput in(data, size);
    const std::vector<std::uint8_t> packed = in.Bytes(in.Take<std::uint16_t>());
    const std::vector<std::uint8_t> body = in.Rest();
    auto crit = Make<TDbChessFieldCrit>(kChessField | kCritTypeBit);
    const std::vector<std::uint8_t> empty = Packed(*crit);
    try {
        crit->UnpackFromBase(kNativeBase, packed.data(), static_cast<std::int32_t>(packed.size()),
                             TString::TStringFromText(""));
    } catch (const fException& e) {
        if (e.GetCode() != 12 && e.GetCode() != 2)
            vqfuzz::Broken("a packed criterion refused with another error");
        if (Packed(*crit) != empty) vqfuzz::Broken("a refused criterion changed");
        return 0;
    }
    const std::vector<std::uint8_t> again = Packed(*crit);
    auto copy = Make<TDbChessFieldCrit>(kChessField | kCritTypeBit);
    copy->UnpackFromBase(kNativeBase, again.data(), static_cast<std::int32_t>(again.size()),
                         TString::TStringFromText(""));
    if (Packed(*copy) != again) vqfuzz::Broken("a criterion does not pack back to its bytes");

    auto field = Make<TDbChessField>(kChessField);
    try {
        field->UnpackFromBase(kNativeBase, body.data(), static_cast<std::int32_t>(body.size()),
                              TString::TStringFromText(""));
    } catch (const fException&) {
        return 0;  // a damaged body: nothing to compare
    }
    try {
        const bool direct =
            field->TestBody(*crit, kNativeBase, body.data(), static_cast<std::int32_t>(body.size()));
        if (direct != (field->Find(*crit) != 0)) vqfuzz::Broken("the direct replay and Find disagree");
    } catch (const fException&) {}
    return 0;
}
