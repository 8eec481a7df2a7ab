// The round field.
#include "db/records/fields/TDbRoundField.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/records/fields/TDbRangeCrit.h"

namespace vqdb {
namespace {

// (round << 9) + game with 32-bit wrapping.
std::int32_t Combine(std::int32_t round, std::int32_t game) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(round) << 9) +
                                     static_cast<std::uint32_t>(game));
}

// Digits before the first "." make the round, digits after it the game;
// other characters are skipped. Both saturate, and so does the value.
std::int32_t ParseRound(const std::uint8_t* bytes, std::int32_t length) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::int64_t part[2] = {0, 0};
    int k = 0;
    for (std::int32_t i = 0; i < length; ++i) {
        const std::uint8_t c = bytes[i];
        if (c == '.')
            k = 1;
        else if (c >= '0' && c <= '9')
            part[k] = std::min(part[k] * 10 + (c - '0'), kMax);
    }
    return static_cast<std::int32_t>(std::min(part[0] * 512 + part[1], kMax));
}

}  // namespace

TString TDbRoundField::AsText() const {
    return TString::Copy(std::to_string(RoundN()) + "." + std::to_string(GameN()));
}

void TDbRoundField::SetRoundN(std::int32_t r) {
    value_ = Combine(r, GameN());
}

void TDbRoundField::SetGameN(std::int32_t g) {
    value_ = Combine(RoundN(), g);
}

TByteBuffer TDbRoundField::PackForBase(TBaseType baseType, const TString&) {
    CheckBaseType(baseType);
    if (baseType == kNativeBase) {
        std::uint8_t bytes[2];
        vqbytes::StoreLE16(bytes, static_cast<std::uint16_t>(value_));
        return MakeByteBuffer(bytes, 2);
    }
    if (baseType == kPgnBase) {
        std::string text;
        if (RoundN() != 0) text = std::to_string(RoundN());
        if (GameN() != 0) text += "." + std::to_string(GameN());
        return MakeByteBuffer(text.empty() ? std::string("?") : text);
    }
    FatalError(Err::RecordUnsupportedAction);
}

void TDbRoundField::UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                   const TString&) {
    if (!StartUnpack(baseType, length)) return;
    const std::uint8_t b0 = bytes[0];
    const std::uint8_t b1 = ByteAt(bytes, length, 1);
    switch (baseType) {
        case kNativeBase:
            value_ = ReadSignExtended(bytes, length);
            break;
        case kDosBase:
            value_ = b1 == 0 ? b0 * 512 : (b1 << 9) + b0;
            break;
        case kCbhBase:
            value_ = b0 * 512 | b1;
            break;
        default:  // PGN and .cbf: text
            value_ = ParseRound(bytes, length);
            break;
    }
}

bool TDbRoundField::Test(const TDbField& criterion) {
    CheckCriterion(criterion);
    return static_cast<const TDbRangeCrit&>(criterion).Contains(value_);
}

}  // namespace vqdb
