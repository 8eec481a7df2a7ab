// The ECO criterion.
#include "db/records/fields/TDbECOFieldCrit.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "db/core/MessageTable.h"
#include "db/core/TMemoryFile.h"

namespace vqdb {
namespace {

// Read window of the subset; writes are buffered for half of it.
constexpr std::int32_t kSubsetBuffer = 500;

// Used together with StoredBit by both packing and unpacking, so the two directions can't drift
// apart: code 10 is at byte 80 with bit value 4, and the last code, 499, is at byte 3992.
constexpr std::int32_t StoredByte(std::int32_t code) {
    return 8 * code;
}
constexpr std::uint8_t StoredBit(std::int32_t code) {
    return static_cast<std::uint8_t>(1u << (code & 7));
}

}  // namespace

TDbECOFieldCrit::TDbECOFieldCrit(const TFieldDesc& desc)
    : TDbFieldCrit(desc), subset_(std::make_unique<TDbSubset>()) {
    // One bit per code, rounded up to whole bytes: 500 codes take 63.
    subset_->Init(TMemoryFile::Create((kCodes + 7) / 8), kSubsetBuffer, kCodes, true);
}

TDbECOFieldCrit::~TDbECOFieldCrit() = default;

std::int32_t TDbECOFieldCrit::CoveredCodes() const {
    // SetSubsetBody can bring in a different record count, so loops over the subset stop at the
    // smaller of the two.
    return std::min(kCodes, subset_->MaxLength());
}

TDbField& TDbECOFieldCrit::SetEmpty() {
    subset_->ExcludeRange(0, -1);
    return *this;
}

void TDbECOFieldCrit::SetItem(std::int32_t code, std::int32_t flag) {
    if (flag != 0)
        subset_->IncludeRange(code, 1);
    else
        subset_->ExcludeRange(code, 1);
}

TByteBuffer TDbECOFieldCrit::PackForBase(TBaseType baseType, const TString&) {
    CheckBaseType(baseType);
    if (baseType == kDosBase) FatalError(Err::RecordUnsupportedAction);
    TByteBuffer bytes(1);
    if (baseType != kNativeBase) return bytes;
    bytes.Resize(kStoredSize);
    std::uint8_t* out = bytes.Data();
    // Only the bytes of set codes are written below, so the rest must be zeroed first.
    std::memset(out, 0, kStoredSize);
    const std::int32_t covered = CoveredCodes();
    for (std::int32_t code = 0; code < covered; ++code)
        if (subset_->Item(code)) out[StoredByte(code)] = StoredBit(code);
    return bytes;
}

void TDbECOFieldCrit::UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                     const TString&) {
    CheckBaseType(baseType);
    if (baseType != kNativeBase) return;
    if (length < kStoredSize) FatalError(Err::RamArrayBoundsViolation);
    std::array<bool, kCodes> set{};
    const std::int32_t covered = CoveredCodes();
    for (std::int32_t code = 0; code < kCodes; ++code) {
        // Decodes into a local array and raises any error before SetEmpty runs, since clearing
        // first would lose the old set when the input is refused. The loop covers all 500 codes,
        // not just the covered ones, so a set code beyond the subset is reported rather than
        // dropped.
        set[code] = (bytes[StoredByte(code)] & StoredBit(code)) != 0;
        if (set[code] && code >= covered) FatalError(Err::SubsetBaseNumOutOfRange);
    }
    SetEmpty();
    for (std::int32_t code = 0; code < covered; ++code)
        if (set[code]) subset_->IncludeRange(code, 1);
}

}  // namespace vqdb
