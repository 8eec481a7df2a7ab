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
    // Unsigned arithmetic makes the wrapping defined, where signed overflow would not be. Round 3,
    // game 2 gives 1536 + 2 = 1538.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(round) << 9) +
                                     static_cast<std::uint32_t>(game));
}

// Digits before the first "." make the round, the digits after it up to the
// next "." the game; other characters are skipped. -1 for a text the field
// cannot hold: a game past 511, a value past int32, or digits in a further
// "."-part.
std::int32_t ParseRound(const std::uint8_t* bytes, std::int32_t length) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::int64_t part[2] = {0, 0};
    int k = 0;
    for (std::int32_t i = 0; i < length; ++i) {
        const std::uint8_t c = bytes[i];
        if (c == '.') {
            // The index stops at 2, the state for further parts: "3.2." still passes, while the
            // last digit of "3.2.1" is refused.
            k = std::min(k + 1, 2);
        } else if (c >= '0' && c <= '9') {
            if (k == 2) return -1;
            // The cap keeps a long run of digits from overflowing 64 bits, yet stays above kMax so
            // that the check below still refuses it.
            part[k] = std::min(part[k] * 10 + (c - '0'), kMax + 1);
        }
    }
    // A game of 512 would spill into the round: "7.512" would otherwise equal "8.0".
    if (part[1] > 511 || part[0] * 512 + part[1] > kMax) return -1;
    return static_cast<std::int32_t>(part[0] * 512 + part[1]);
}

}  // namespace

TString TDbRoundField::AsText() const {
    return TString::Copy(std::to_string(RoundN()) + "." + std::to_string(GameN()));
}

void TDbRoundField::SetRoundN(std::int32_t r) {
    // GameN is taken from the old value before it is overwritten, so 1538 (3.2) with round 5
    // becomes 2562 (5.2).
    value_ = Combine(r, GameN());
    held_ = true;
}

void TDbRoundField::SetGameN(std::int32_t g) {
    value_ = Combine(RoundN(), g);
    held_ = true;
}

TDbField& TDbRoundField::Assign(const TDbField& other) {
    TDbCodeField::Assign(other);
    const auto* round = dynamic_cast<const TDbRoundField*>(&other);
    // A source that is not a round field has no such flag, and its value counts as held.
    held_ = !round || round->held_;
    return *this;
}

TDbField& TDbRoundField::SetEmpty() {
    TDbCodeField::SetEmpty();
    held_ = true;
    return *this;
}

TByteBuffer TDbRoundField::PackForBase(TBaseType baseType, const TString&) {
    CheckBaseType(baseType);
    if (baseType == kNativeBase) {
        // A value past 16 bits is stored empty, never wrapped.
        const bool fits = value_ >= std::numeric_limits<std::int16_t>::min() &&
                          value_ <= std::numeric_limits<std::int16_t>::max();
        // The flag alone reports the loss; value_ keeps the full number. The largest value that
        // fits is 32767, round 63 game 511.
        if (!fits) held_ = false;
        std::uint8_t bytes[2];
        vqbytes::StoreLE16(bytes, fits ? static_cast<std::uint16_t>(value_) : std::uint16_t{0});
        return MakeByteBuffer(bytes, 2);
    }
    if (baseType == kPgnBase) {
        std::string text;
        // Zero parts are left out: round 3 gives "3", game 2 alone gives ".2", which ParseRound
        // reads back as 2, and 0 gives "?".
        if (RoundN() != 0) text = std::to_string(RoundN());
        if (GameN() != 0) text += "." + std::to_string(GameN());
        return MakeByteBuffer(text.empty() ? std::string("?") : text);
    }
    FatalError(Err::RecordUnsupportedAction);
}

void TDbRoundField::UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                   const TString&) {
    // Set first, so that the early return below also leaves the field held.
    held_ = true;
    if (!StartUnpack(baseType, length)) return;
    const std::uint8_t b0 = bytes[0];
    const std::uint8_t b1 = ByteAt(bytes, length, 1);
    switch (baseType) {
        case kNativeBase:
            value_ = ReadSignExtended(bytes, length);
            break;
        case kDosBase:
            // With a zero or absent second byte the first is the round: 5 gives 2560. Otherwise
            // the second is the round and the first the game: bytes 2, 3 give 1538.
            value_ = b1 == 0 ? b0 * 512 : (b1 << 9) + b0;
            break;
        case kCbhBase:
            // Here the round comes first: bytes 3, 2 give 1538.
            value_ = b0 * 512 | b1;
            break;
        default: {  // PGN and .cbf: text
            const std::int32_t parsed = ParseRound(bytes, length);
            held_ = parsed >= 0;
            value_ = held_ ? parsed : 0;
            break;
        }
    }
}

bool TDbRoundField::Test(const TDbField& criterion) {
    CheckCriterion(criterion);
    return static_cast<const TDbRangeCrit&>(criterion).Contains(value_);
}

}  // namespace vqdb
