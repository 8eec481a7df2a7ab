// The .cbf game body: the six leading bytes, the optional start position,
// the 2-byte move units and the annotation records, checked as they are
// read; any unit or record that does not fit is a body that does not decode.
#include "gamemodule/CbfBody.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "chess/AnnotationStore.h"
#include "chess/Pieces.h"
#include "chess/Squares.h"

namespace vqgm {
namespace {

constexpr std::size_t kLeadBytes = 6;
// 32 bytes hold the 64 squares at four bits each; the last byte holds the side to move and the
// castling rights.
constexpr std::size_t kStartBytes = 33;
// The first byte of a move unit is a from-square below 64, so these codes cannot be mistaken for
// moves.
constexpr std::uint8_t kUnitVariationStart = 0x80;
constexpr std::uint8_t kUnitVariationEnd = 0x81;
constexpr std::uint8_t kUnitNullMove = 0x82;
constexpr std::uint8_t kUnitEnd = 0xFF;
// Promoted piece by bits 6-7 of the to-byte: queen (or none), knight, bishop, rook.
constexpr std::uint8_t kPromoted[4] = {vqchess::ptQueen, vqchess::ptKnight, vqchess::ptBishop,
                                       vqchess::ptRook};

// The record pointer refers into the caller's body bytes, so a note is usable only as long as
// those bytes are. The length covers the data alone, not the kind byte or the length field.
struct TCbfNote {
    std::uint16_t unit;
    const std::uint8_t* record;  // the kind byte; the data follows the 16-bit length
    std::uint16_t length;
};

// Annotation records store their numbers high byte first, unlike the lengths in the leading bytes,
// which are read as little-endian.
std::uint16_t LoadBE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Turns a rank-major index 0..63 into a 0x88 square: 12 is rank 1, file 4 and becomes 0x14.
int SquareOf(int index) {
    return ((index >> 3) << 4) | (index & 7);
}

// The annotation records in unit order (records of one unit in stored order);
// false when one runs past the end, has an unknown kind or names a unit
// that is not there.
bool ReadNotes(const std::uint8_t* p, std::size_t size, std::size_t units, std::vector<TCbfNote>& notes) {
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 5) return false;
        const std::uint16_t unit = LoadBE16(p + at);
        const std::uint8_t kind = p[at + 2];
        const std::uint16_t n = LoadBE16(p + at + 3);
        // The size check subtracts from what is left instead of adding to the position, so it
        // cannot wrap; the test above guarantees at least 5 bytes. A unit equal to the unit count
        // is valid, because units are numbered from 1 here and 0 means the start.
        if (n > size - at - 5 || unit > units || kind < 2 || kind > 4) return false;
        notes.push_back({unit, p + at + 2, n});
        at += 5 + n;
    }
    // The sort must be stable to keep the stored order within a unit, and it must happen at all
    // because ReadCbfBody passes over the notes once, only forwards.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TCbfNote& a, const TCbfNote& b) { return a.unit < b.unit; });
    return true;
}

bool AppendStart(GameBuilder& builder, vqchess::TAnt& game, const std::uint8_t* p) {
    std::int8_t board[128] = {};
    for (int index = 0; index < 64; ++index) {
        // The low nibble comes first: index 0 is bits 0-3 of byte 0, index 1 is bits 4-7. Bit 3 of
        // the nibble makes the piece negative, and a nibble of 8 is refused because it has a
        // colour but no type.
        const int nibble = (p[index >> 1] >> ((index & 1) * 4)) & 15;
        if (nibble == 0) continue;
        const int type = nibble & 7;
        if (type == 0 || type == 7) return false;
        board[SquareOf(index)] = static_cast<std::int8_t>(nibble & 8 ? -type : type);
    }
    VQGM_Element e{};
    e.kind = VQGM_POSITION;
    e.board = board;
    e.side = p[32] & 1;
    e.castling = static_cast<std::uint8_t>(p[32] >> 4);
    return builder.Append(game, e);
}

}  // namespace

bool ReadCbfBody(GameBuilder& builder, vqchess::TAnt& game, const std::uint8_t* bytes, std::size_t length) {
    // Every failure leaves through here, so a partly built game is never left behind for the
    // caller.
    auto refuse = [&] {
        builder.Reset();
        game.Clear();
        return false;
    };
    builder.Reset();
    game.Clear();
    if (!bytes || length < kLeadBytes) return refuse();
    const bool setUp = (bytes[0] & 1) != 0;
    const std::size_t moveLength = vqbytes::LoadLE16(bytes + 2);
    const std::size_t noteLength = vqbytes::LoadLE16(bytes + 4);
    const std::size_t startLength = setUp ? kStartBytes : 0;
    // The parts must fill the body exactly: with a start position, 4 move bytes and no notes the
    // length has to be 6 + 33 + 4 = 43.
    if (length != kLeadBytes + startLength + moveLength + noteLength || moveLength % 2 != 0) return refuse();
    const std::uint8_t* start = bytes + kLeadBytes;
    const std::uint8_t* units = start + startLength;
    const std::size_t unitCount = moveLength / 2;

    std::vector<TCbfNote> notes;
    if (!ReadNotes(units + moveLength, noteLength, unitCount, notes)) return refuse();
    if (setUp && !AppendStart(builder, game, start)) return refuse();

    std::string noteBytes;
    // This cursor is shared by all calls of appendNotes. Since the notes are sorted, name no unit
    // beyond the last, and units are visited in order, each note is reached exactly once in a body
    // that decodes.
    auto next = notes.begin();
    // The annotations that follow unit u (0: the game's start).
    auto appendNotes = [&](std::size_t unit, bool atEnd) {
        for (; next != notes.end() && next->unit == unit; ++next) {
            // At the game's start every annotation is the game's comment.
            noteBytes.assign(1, unit == 0 ? static_cast<char>(vqchess::kKindGameComment)
                                          : static_cast<char>(next->record[0]));
            // Skips the kind byte and the two length bytes. The element points into noteBytes,
            // which the next note overwrites.
            noteBytes.append(reinterpret_cast<const char*>(next->record) + 3, next->length);
            VQGM_Element e{};
            e.kind = VQGM_ANNOTATION;
            e.piece = atEnd ? 1 : 0;
            e.length = static_cast<std::uint32_t>(noteBytes.size());
            e.data = reinterpret_cast<const std::uint8_t*>(noteBytes.data());
            if (!builder.Append(game, e)) return false;
        }
        return true;
    };
    if (!appendNotes(0, false)) return refuse();

    bool ended = false;
    for (std::size_t u = 0; u < unitCount; ++u) {
        // The end unit has to be the last one; anything after it makes the body invalid.
        if (ended) return refuse();
        const std::uint8_t first = units[2 * u];
        const std::uint8_t second = units[2 * u + 1];
        VQGM_Element e{};
        if (first < 64) {
            // First byte 12 and second byte 28 give 0x14 to 0x34. A second byte of 0x7C splits
            // into index 60, square 0x74, and promotion bits 1, a knight.
            const int from = SquareOf(first);
            const int to = SquareOf(second & 63);
            const int promotedBits = second >> 6;
            // The board must already stand after all earlier units, since the unit itself does not
            // say which piece moves. If the from-square is empty, the element goes out with piece
            // 1 and Append's result decides.
            const int value = builder.Board().PieceAt(from);
            const bool promotion = vqchess::IsPieceValue(value) &&
                                   vqchess::KindType(value) == vqchess::ptPawn &&
                                   (vqchess::SquareRank(to) == 0 || vqchess::SquareRank(to) == 7);
            if (promotedBits != 0 && !promotion) return refuse();
            e.kind = VQGM_MOVE;
            e.piece =
                promotion
                    ? kPromoted[promotedBits]
                    : static_cast<std::uint8_t>(vqchess::IsPieceValue(value) ? vqchess::KindType(value) : 1);
            e.from = static_cast<std::uint8_t>(from);
            e.to = static_cast<std::uint8_t>(to);
        } else if (first == kUnitEnd && second == kUnitEnd) {
            ended = true;
            if (!appendNotes(u + 1, true)) return refuse();
            continue;
        } else if (second != 0) {
            return refuse();
        } else if (first == kUnitVariationStart) {
            e.kind = VQGM_VARIATION_START;
        } else if (first == kUnitVariationEnd) {
            e.kind = VQGM_VARIATION_END;
        } else if (first == kUnitNullMove) {
            e.kind = VQGM_MOVE;
            e.from = e.to = 0xFF;
        } else {
            return refuse();
        }
        if (!builder.Append(game, e) || !appendNotes(u + 1, false)) return refuse();
    }
    // A body without an end unit is refused, which includes one with no move units at all.
    if (!ended) return refuse();
    if (!builder.Finish(game)) return refuse();
    return true;
}

}  // namespace vqgm
