// Stored game bodies from outside: the first byte picks the base type (even:
// the native one-byte move code, odd: the DOS move code with no comments
// reader), the rest is the body. A body decodes or is refused with Error 812
// or 808 and an empty game; nothing outside the body is read. What decodes
// packs again and reads back to the same game.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "db/core/MessageTable.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/record/FieldFactory.h"

namespace {

std::unique_ptr<vqdb::TDbField> NewField() {
    vqdb::TFieldDesc desc;
    desc.type = vqdb::kChessField;
    return vqdb::CreateField(desc);
}

bool Empty(vqdb::TDbField& field) {
    return field.IsEmpty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vqfuzz::TInput in(data, size);
    const bool dos = (in.Take<std::uint8_t>() & 1) != 0;
    std::vector<std::uint8_t> body;
    if (dos) body.assign(sizeof(void*), 0);
    const std::vector<std::uint8_t> rest = in.Rest();
    body.insert(body.end(), rest.begin(), rest.end());
    // Exactly as long as the body, so the sanitizer sees a read past it.
    auto bytes = std::make_unique<std::uint8_t[]>(body.size());
    if (!body.empty()) std::memcpy(bytes.get(), body.data(), body.size());

    auto field = NewField();
    const vqdb::TString none = vqdb::TString::TStringFromText("");
    try {
        field->UnpackFromBase(dos ? vqdb::kDosBase : vqdb::kNativeBase, bytes.get(),
                              static_cast<std::int32_t>(body.size()), none);
    } catch (const vqdb::fException& e) {
        if (e.GetCode() != 812 && e.GetCode() != 808) vqfuzz::Broken("a damaged body gave another error");
        if (!Empty(*field)) vqfuzz::Broken("a refused body left moves in the game");
        return 0;
    }
    try {
        const vqdb::TByteBuffer packed = field->PackForBase(vqdb::kNativeBase, none);
        auto again = NewField();
        again->UnpackFromBase(vqdb::kNativeBase, packed.Data(), packed.Length(), none);
        if (again->Compare(*field) != 0) vqfuzz::Broken("a packed game reads back otherwise");
    } catch (const vqdb::fException&) {
        vqfuzz::Broken("a decoded game does not pack and read back");
    }
    return 0;
}
