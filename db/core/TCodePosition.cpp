// The decoding position of the one-byte move code.
#include "db/core/TCodePosition.h"

namespace vqdb {
namespace {

// The two-byte form of a decoded move element.
TTwoByteMove TwoByteOf(const TDecodedMove& m) {
    switch (m.code) {
        case kCodeLongCastling:
            return {0x90, 0};
        case kCodeShortCastling:
            return {0x80, 0};
        case kCodePromotion:
            // Only the files of the two squares are kept: type 2 from square 52 to 61 gives (0xA2,
            // 0x45).
            return {static_cast<std::uint8_t>(0xA0 | m.type),
                    static_cast<std::uint8_t>((m.to & 7) | ((m.from & 7) << 4))};
        case kCodeEnPassant:
            return {static_cast<std::uint8_t>(0xB0 | (m.to & 7)), m.from};
        case kCodeNullMove:
            return {0xC0, 0};
        default:
            return {m.from, m.to};
    }
}

}  // namespace

TCodePosition::~TCodePosition() = default;

void TCodePosition::Attach(TPieceList* list, int side) {
    owned_.reset();
    list_ = list;
    side_ = side;
}

void TCodePosition::SetPosition(const TPieceList& list, int side) {
    // After Attach there is no owned list, so a new one is made here and the caller's list is not
    // overwritten by the copy.
    if (!owned_) {
        owned_ = std::make_unique<TPieceList>();
        list_ = owned_.get();
    }
    *list_ = list;
    side_ = side;
}

bool TCodePosition::DecodeMove(const std::uint8_t* code, std::size_t available, TTwoByteMove& move) const {
    move = TTwoByteMove{};
    if (available == 0) return false;
    if (!IsMoveCode(*code)) {
        // An element that is no move still counts as decoded, and needs no piece list.
        move.first = *code == kCodeEnd ? 0xD0 : 0xE0;
        return true;
    }
    TDecodedMove m;
    if (!list_ || !DecodeMoveElement(*list_, side_, code, available, m)) return false;
    move = TwoByteOf(m);
    return true;
}

bool TCodePosition::ApplyMove(const std::uint8_t* code, std::size_t available, TTwoByteMove& move) {
    if (!DecodeMove(code, available, move)) return false;
    // Leaves before list_ is dereferenced, since DecodeMove accepts these elements even when no
    // list is set.
    if (!IsMoveCode(*code)) return true;
    TDecodedMove m;
    // Decoded a second time because DecodeMove hands out only the two-byte form, while playing the
    // move needs the full element. The result needs no check: the same call on the same position
    // has just succeeded.
    DecodeMoveElement(*list_, side_, code, available, m);
    ApplyDecodedMove(*list_, side_, m);
    return true;
}

}  // namespace vqdb
