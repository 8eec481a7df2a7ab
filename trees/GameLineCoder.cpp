// Game-line coder: writing and reading the packed form of a game.
#include "trees/GameLineCoder.h"

#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "chess/GameData.h"

namespace vqtrees {

using vqchess::TAnt;
using vqchess::TGenerator;
using vqchess::TMoveCode;

namespace {

enum : uint32_t {
    kItemVariationStart = 0,
    kItemVariationEnd = 1,
    kItemNullMove = 2,
    kItemText = 3,
    kItemMoveSign = 4,
    kItemPositionSign = 5,
};

constexpr uint8_t kSignKind = vqchess::kKindMoveSigns;
constexpr uint32_t kMaxTextLength = 0xFFFF;

constexpr std::array<std::string_view, 6> kMoveSigns = {"!", "?", "!!", "!?", "?!", "??"};
// Position signs as bytes of the sign font.
constexpr std::array<std::string_view, 9> kPositionSigns = {"=",    "\xB2", "\xB3", "\xB1", "\xB5",
                                                            "\x9D", "\xB0", "\xA9", "\x9B"};

template <size_t N>
int FindSign(const std::array<std::string_view, N>& signs, std::string_view text) {
    for (size_t i = 0; i < N; ++i)
        if (signs[i] == text) return static_cast<int>(i);
    return -1;
}

bool IsKeptKind(uint32_t kind) {
    return kind < 32 && (kLineKeptKinds >> kind & 1) != 0;
}

// Flag bit 1 and a 3-bit item code.
void WriteMarker(TBitStream& stream, uint32_t code) {
    stream.WriteBits(1 | code << 1, 4);
}

// The kept texts of entry i; false when one cannot be written. After: the
// texts standing after a closed variation (on its end marker), written with
// the kinds they would have after a move.
bool WriteTexts(TBitStream& stream, const TAnt& line, int i, uint32_t& items, bool after = false) {
    uint32_t count = 0, kinds = 0;
    line.GetAnnotationInfo(i, count, kinds);
    // Kind sets leave the after-variation kinds out.
    if (!after && (kinds & kLineKeptKinds) == 0) return true;
    for (uint32_t j = 1; j <= count; ++j) {
        uint32_t kind = line.GetTextKind(i, j);
        if (vqchess::IsAfterVariationKind(kind) != after) continue;
        if (after) kind &= vqchess::kKindAfterVariation - 1u;
        if (!IsKeptKind(kind)) continue;
        uint32_t length = 0;
        const uint8_t* data = nullptr;
        line.GetTextData(i, j, length, data);
        const std::string_view text(reinterpret_cast<const char*>(data), length);
        ++items;
        if (kind == kSignKind) {
            if (const int sign = length <= 2 ? FindSign(kMoveSigns, text) : -1; sign >= 0) {
                stream.WriteBits(1 | kItemMoveSign << 1 | static_cast<uint32_t>(sign) << 4, 8);
                continue;
            }
            if (const int sign = length == 1 ? FindSign(kPositionSigns, text) : -1; sign >= 0) {
                stream.WriteBits(1 | kItemPositionSign << 1 | static_cast<uint32_t>(sign) << 4, 8);
                continue;
            }
        }
        if (length > kMaxTextLength) return false;
        stream.WriteBits(1 | kItemText << 1 | kind << 4, 9);
        stream.AlignToByte();
        stream.WriteBits(length, 16);
        stream.WriteBytes(data, static_cast<int32_t>(length));
    }
    return true;
}

// The packed line has no place after a variation: the texts standing after
// the variations before the move at entry i follow the move's own texts, as
// texts of that move (the move the variations replace).
bool WriteTextsAfterVariations(TBitStream& stream, const TAnt& line, int i, uint32_t& items) {
    std::vector<int> ends;
    for (int j = i - 1; j > 0 && line.IsVariationEnd(j);) {
        ends.push_back(j);
        const int start = line.FindBlockStart(j);
        if (start <= 0) break;
        j = start - 1;
    }
    for (auto end = ends.rbegin(); end != ends.rend(); ++end)
        if (line.HasAnnotation(*end) && !WriteTexts(stream, line, *end, items, true)) return false;
    return true;
}

}  // namespace

bool LineHasItems(const TAnt& line) {
    const int last = line.LastIndex();
    if (last > 1) return true;
    for (int i = 0; i <= last; ++i) {
        uint32_t count = 0, kinds = 0;
        line.GetAnnotationInfo(i, count, kinds);
        // Kinds of 32 and above are not in the set and are never kept.
        if (kinds & kLineKeptKinds) return true;
    }
    return false;
}

int32_t PackGameLine(TBitStream& stream, TAnt& line) {
    const int last = line.LastIndex();
    // A move takes at most 13 bits and a text at most 4 bytes more than it
    // has; the buffer holds at least 3 bytes per text.
    const int64_t room = 2 * (int64_t{last} + 1) + 2 * int64_t{line.Annotations().Length()} + 8;
    if (room > std::numeric_limits<int32_t>::max() || stream.EnsureRoom(static_cast<int32_t>(room)) == 2)
        return -1;
    stream.AlignToByte();
    const int32_t countPos = stream.SizeInBytes();
    stream.WriteBits(0, 8);
    uint32_t items = 0;
    bool sound = true;
    for (int i = 0; i <= last && sound; ++i) {
        // The closing end marker of the main line is no item.
        if (i > 0 && i < last) {
            const TMoveCode entry(line.Entry(i));
            if (line.IsVariationEnd(i)) {
                WriteMarker(stream, kItemVariationEnd);
            } else if (line.IsVariationStartAt(i)) {
                WriteMarker(stream, kItemVariationStart);
            } else if (vqchess::MoveIsNull(entry)) {
                WriteMarker(stream, kItemNullMove);
            } else {
                line.GoToIndex(i, false);
                const uint32_t code = line.MoveIndexCode(entry);
                if (code == 0) {
                    sound = false;
                    break;
                }
                stream.WriteBits((code & 0xFFF) << 1, 1 + (code >> 12));
            }
            ++items;
        }
        if (line.HasAnnotation(i)) sound = WriteTexts(stream, line, i, items);
        if (sound && i > 1 && i < last && line.IsVariationEnd(i - 1) && !line.IsVariationEnd(i) &&
            !line.IsVariationStartAt(i))
            sound = WriteTextsAfterVariations(stream, line, i, items);
    }
    line.GoToStart();
    if (!sound || stream.Overrun()) return -1;
    if (items == 0) return 0;

    auto* bytes = reinterpret_cast<uint8_t*>(stream.Buffer());
    if (items < 256) {
        bytes[countPos] = static_cast<uint8_t>(items);
    } else {
        // The items move up by 4 bytes to make room for the 32-bit count.
        const int32_t end = stream.SizeInBytes();
        stream.WriteBits(0, 32);
        if (stream.Overrun()) return -1;
        std::memmove(bytes + countPos + 4, bytes + countPos, static_cast<size_t>(end - countPos));
        bytes[countPos] = 0;
        for (int k = 0; k < 4; ++k) bytes[countPos + 1 + k] = static_cast<uint8_t>(items >> (8 * k));
    }
    return stream.SizeInBytes();
}

TMoveIndex ReadMoveIndex(TBitStream& stream, TGenerator& position, uint32_t* code, int* totals) {
    // Prefix codes of the piece types, first bit in bit 0: 00 pawn, 10 knight,
    // 01 bishop, 110 queen, 1110 rook, 1111 king.
    uint32_t prefix = stream.ReadBits(2);
    uint32_t prefixBits = 2;
    int type = vqchess::ptPawn + static_cast<int>(prefix);
    if (prefix == 3) {
        prefixBits = 3;
        type = vqchess::ptQueen;
        if (stream.ReadBit()) {
            prefix |= 4;
            prefixBits = 4;
            type = vqchess::ptRook;
            if (stream.ReadBit()) {
                prefix |= 8;
                type = vqchess::ptKing;
            }
        }
    }
    // A type counted before on this position keeps its total; its move
    // list is recounted by MoveFromIndex when another type replaced it.
    int total = totals ? totals[type] : -1;
    if (total < 0) total = position.CountPieceMoves(type);
    if (totals) totals[type] = total;
    const int width = vqchess::IndexBitWidth(total);
    const uint32_t index = stream.ReadBits(static_cast<uint32_t>(width));
    if (code)
        *code = ((prefix | index << prefixBits) & 0xFFF) | (prefixBits + static_cast<uint32_t>(width)) << 12;
    return {type, index, total};
}

TMoveCode ReadMoveCode(TBitStream& stream, TGenerator& position, bool disambiguate, uint32_t* code,
                       int* totals) {
    const TMoveIndex read = ReadMoveIndex(stream, position, code, totals);
    if (read.index >= static_cast<uint32_t>(read.total)) return vqchess::NullMove;
    return position.MoveFromIndex(read.type, static_cast<int>(read.index), disambiguate);
}

namespace {

// Appends a move at the cursor, which stands on the position it is played
// from; its notation and check bits are left to be recomputed.
void AppendMove(TAnt& line, TMoveCode move) {
    const int side = line.SideToMove();
    line.AddMoveRaw(move);
    line.ApplyMove(move);
    line.SetSideToMove(side == vqchess::Black ? vqchess::White : vqchess::Black);
}

}  // namespace

int UnpackGameLine(TBitStream& stream, TAnt& line) {
    uint32_t count = stream.ReadBits(8);
    if (count == 0) count = stream.ReadBits(32);
    if (count == 0 || stream.Overrun()) return 0;
    line.GoToStart();
    int entry = 0;          // the entry that texts are added to
    std::vector<int> open;  // start markers of the variations entered
    for (uint32_t k = 0; k < count; ++k) {
        if (stream.Overrun()) return 0;
        if (stream.ReadBit() == 0) {
            const TMoveCode move = ReadMoveCode(stream, line);
            if (vqchess::MoveIsNull(move)) return 0;
            AppendMove(line, move);
            entry = line.CurrentIndex();
            continue;
        }
        switch (stream.ReadBits(3)) {
            case kItemVariationStart:
                if (open.size() >= static_cast<size_t>(vqchess::kMaxVariationDepth)) return 0;
                line.BeginVariation();
                entry = line.CursorMode() == 1 ? line.CurrentIndex() : line.CurrentIndex() - 1;
                open.push_back(entry);
                line.GoToPly(line.LastPly(), true);
                break;
            case kItemVariationEnd:
                if (open.empty()) return 0;
                entry = line.FindBlockEnd(open.back());
                open.pop_back();
                line.EndVariation();
                line.GoToPly(line.CurrentPly(), true);
                break;
            case kItemNullMove:
                AppendMove(line, vqchess::NullMove);
                entry = line.CurrentIndex();
                break;
            case kItemText: {
                const auto kind = static_cast<uint8_t>(stream.ReadBits(5));
                stream.AlignToByte();
                const auto length = static_cast<int32_t>(stream.ReadBits(16));
                const uint8_t* data = stream.ReserveBytes(length);
                if (!data || !line.AppendTextData(entry, kind, static_cast<uint32_t>(length), data)) return 0;
                break;
            }
            case kItemMoveSign: {
                const uint32_t sign = stream.ReadBits(4);
                if (sign >= kMoveSigns.size() || !line.AppendText(entry, kSignKind, kMoveSigns[sign]))
                    return 0;
                break;
            }
            case kItemPositionSign: {
                const uint32_t sign = stream.ReadBits(4);
                if (sign >= kPositionSigns.size() || !line.AppendText(entry, kSignKind, kPositionSigns[sign]))
                    return 0;
                break;
            }
            default:
                break;
        }
    }
    if (stream.Overrun()) return 0;
    line.GoToStart();
    line.InvalidateMoveFlags();
    return 1;
}

}  // namespace vqtrees
