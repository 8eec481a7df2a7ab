// Decoding the move stream of .cbh game blocks.
#include "gamemodule/CbhGameCode.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>

#include "chess/AnnotationStore.h"
#include "chess/TNotaGlyphs.h"

namespace vqgm {
namespace {

// T[v]: the stored byte of opcode v before the move count is added.
constexpr std::uint8_t kTable[256] = {
    0xAA, 0x49, 0x39, 0xD8, 0x5D, 0xC2, 0xB1, 0xB2, 0x47, 0x76, 0xB5, 0xA5, 0xB8, 0xCB, 0x53, 0x7F,  //
    0x6B, 0x8D, 0x79, 0xBE, 0xEB, 0x21, 0x99, 0xD2, 0x57, 0x4D, 0xB4, 0xBF, 0x62, 0xBD, 0x24, 0x96,  //
    0xA7, 0x48, 0x28, 0x6E, 0x2F, 0x5A, 0x18, 0x4E, 0xF8, 0x43, 0xD7, 0x63, 0x9C, 0xE6, 0x2E, 0xC6,  //
    0x26, 0x88, 0x30, 0x61, 0x6F, 0x14, 0xA9, 0x68, 0xEE, 0xFB, 0x77, 0xE2, 0xA6, 0x05, 0x8B, 0xA1,  //
    0x98, 0x32, 0x52, 0x02, 0x97, 0xE1, 0x41, 0xC3, 0x7C, 0xE4, 0x06, 0xB7, 0x55, 0xD9, 0x2C, 0xAE,  //
    0x37, 0xF6, 0x3F, 0x08, 0x93, 0x73, 0x5E, 0x78, 0x35, 0xF2, 0x6D, 0x71, 0xA2, 0xF3, 0x16, 0x58,  //
    0x3D, 0xFA, 0xE9, 0xBA, 0xD4, 0xDD, 0x4A, 0xC4, 0x0E, 0xFE, 0x5F, 0x75, 0x07, 0x89, 0x34, 0x2D,  //
    0xC1, 0x8E, 0xF5, 0x64, 0x17, 0x70, 0xA4, 0x7B, 0xDA, 0xE0, 0x85, 0xC5, 0x0B, 0x90, 0xF9, 0x84,  //
    0xFF, 0x15, 0x36, 0x09, 0x9E, 0x7D, 0xDE, 0xBB, 0xDF, 0xBC, 0x3A, 0x12, 0x33, 0x13, 0x19, 0xE5,  //
    0x94, 0x50, 0x11, 0xEA, 0x31, 0x01, 0x5C, 0x95, 0xCA, 0xD3, 0x1D, 0x7E, 0xEF, 0x44, 0x80, 0xA0,  //
    0x1F, 0x83, 0x00, 0x4B, 0x67, 0x20, 0x5B, 0x2A, 0x92, 0xB6, 0x60, 0x1A, 0x42, 0x0F, 0x0D, 0xB0,  //
    0xD1, 0x23, 0xF0, 0x7A, 0x54, 0x4F, 0xF4, 0xA8, 0x72, 0xE7, 0x40, 0x38, 0x59, 0x87, 0xE8, 0x6C,  //
    0x86, 0x04, 0xF1, 0x8C, 0xCE, 0x6A, 0xDB, 0x81, 0x82, 0x9A, 0x1B, 0x9D, 0x0A, 0x2B, 0x8F, 0xCD,  //
    0xED, 0x10, 0x74, 0x69, 0xD6, 0x51, 0xB9, 0x45, 0x3B, 0x56, 0x91, 0xFD, 0xAB, 0x66, 0x3E, 0x46,  //
    0xB3, 0xFC, 0xC8, 0x9B, 0xC0, 0xE3, 0xA3, 0xAC, 0xC9, 0xEC, 0x27, 0x29, 0x9F, 0x25, 0xC7, 0xCC,  //
    0x65, 0x4C, 0xD5, 0x1E, 0xCF, 0x03, 0x8A, 0xAF, 0xF7, 0xAD, 0x3C, 0xD0, 0x22, 0x1C, 0xDC, 0x0C,  //
};

// Built so that kInverse[kTable[v]] is v; this needs every byte value to occur exactly once in the
// table.
constexpr std::array<std::uint8_t, 256> Inverse() {
    std::array<std::uint8_t, 256> inverse{};
    for (int v = 0; v < 256; ++v) inverse[kTable[v]] = static_cast<std::uint8_t>(v);
    return inverse;
}
constexpr std::array<std::uint8_t, 256> kInverse = Inverse();

// Piece kinds of the model (1 pawn .. 6 king).
enum : std::uint8_t { kPawn = 1, kKnight = 2, kBishop = 3, kRook = 4, kQueen = 5, kKing = 6 };

// Codes 1 to 8 and 11 to 234 are king steps and moves of numbered pieces, resolved in Locate; 237
// to 253 have no meaning there and end the decoding as a fault.
constexpr std::uint8_t kNullMove = 0, kCastleShort = 9, kCastleLong = 10, kTwoByte = 235, kFiller = 236,
                       kBranch = 254, kBranchEnd = 255;
// The first four bytes of a block form one big-endian word: flags in the top two bits, the mode in
// the next six and the length of the game block in the low 24.
constexpr std::uint32_t kTextBit = 1u << 31, kStartBit = 1u << 30;
constexpr std::uint32_t kModeMask = 0x3Fu << 24, kLengthMask = 0xFFFFFF;
// Four leading bytes followed by 24 bytes of packed board bits.
constexpr int kStartRecord = 28;
// Branches deeper than this are taken for damage.
constexpr std::size_t kMaxDepth = 1000;

struct TStep {
    int file, rank;
};
// The order of both step tables is part of the format, because an opcode's offset within its range
// is the index.
constexpr TStep kKingSteps[8] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
constexpr TStep kKnightSteps[8] = {{2, 1}, {1, 2}, {-1, 2}, {-2, 1}, {-2, -1}, {-1, -2}, {1, -2}, {2, -1}};

// Seven steps along the rank direction, then seven along the file direction. Only positive steps
// are needed because Add wraps around: from e4, six files to the right is 4 + 6 = 10, which wraps
// to file 2, so c4.
TStep RookStep(int i) {
    return i < 7 ? TStep{0, i + 1} : TStep{i - 6, 0};
}
// Seven steps along the rising diagonal, then seven along the falling one, again relying on the
// wrap in Add: e4 plus (5, 5) becomes b1.
TStep BishopStep(int i) {
    return i < 7 ? TStep{i + 1, i + 1} : TStep{i - 6, -(i - 6)};
}

// Squares are file-major here: file x 8 + rank.
int Square(int file, int rank) {
    return file * 8 + rank;
}
int FileOf(int square) {
    return square / 8;
}
int RankOf(int square) {
    return square % 8;
}
int Add(int square, TStep step) {
    // Steps lie between -7 and 7, so adding 8 keeps the left side of the remainder positive.
    return Square((FileOf(square) + step.file + 8) % 8, (RankOf(square) + step.rank + 8) % 8);
}
// Changes from file-major to 0x88 order: e2 is 4 * 8 + 1 = 33 here and 0x14 in the elements.
std::uint8_t To0x88(int square) {
    return static_cast<std::uint8_t>(RankOf(square) * 16 + FileOf(square));
}

// The position with each side's numbered pieces.
struct TState {
    // 0 empty, else kind, negative for Black.
    std::array<std::int8_t, 64> board{};
    // Per side: the listed queens, rooks, bishops and knights (squares),
    // the pawn slots (-1: empty) and the king.
    std::array<std::array<std::vector<int>, 7>, 2> lists;
    // Unlike the piece lists, pawn slots never close up: a captured or promoted pawn leaves -1 and
    // the others keep their numbers.
    std::array<std::array<int, 8>, 2> pawns{};
    std::array<int, 2> king{-1, -1};
    int side = 0;

    // An empty square also yields 0, so callers have to check KindAt as well.
    int ColourAt(int square) const { return board[static_cast<std::size_t>(square)] < 0 ? 1 : 0; }
    int KindAt(int square) const { return std::abs(board[static_cast<std::size_t>(square)]); }

    // Numbers the pieces in square order a1, a2 .. a8, b1 and so on, so in the usual start
    // position the a-pawn has slot 0 and the b1 knight comes before the g1 knight. This runs once,
    // before the first move; from then on Move and Remove must keep the numbers in step, or later
    // opcodes pick the wrong piece.
    void Number() {
        for (auto& side : lists)
            for (auto& list : side) list.clear();
        for (auto& slots : pawns) slots.fill(-1);
        king = {-1, -1};
        std::array<int, 2> nextPawn{0, 0};
        for (int s = 0; s < 64; ++s) {
            const int kind = KindAt(s);
            if (kind == 0) continue;
            const int c = ColourAt(s);
            if (kind == kKing) {
                king[static_cast<std::size_t>(c)] = s;
            } else if (kind == kPawn) {
                if (nextPawn[static_cast<std::size_t>(c)] < 8)
                    pawns[static_cast<std::size_t>(c)]
                         [static_cast<std::size_t>(nextPawn[static_cast<std::size_t>(c)]++)] = s;
            } else {
                auto& list = lists[static_cast<std::size_t>(c)][static_cast<std::size_t>(kind)];
                // Opcodes exist for only three pieces of a kind. A further one stays on the board
                // without a number and can be moved only by a two-byte move.
                if (list.size() < 3) list.push_back(s);
            }
        }
    }

    // Takes whatever stands on the square off the board and its list.
    void Remove(int square) {
        const int kind = KindAt(square);
        if (kind == 0) return;
        const auto c = static_cast<std::size_t>(ColourAt(square));
        if (kind == kPawn) {
            for (int& p : pawns[c])
                if (p == square) p = -1;
        } else if (kind != kKing) {
            auto& list = lists[c][static_cast<std::size_t>(kind)];
            // Erasing moves later entries down one number: when the first rook is captured, the
            // second answers to the first rook's opcodes.
            list.erase(std::remove(list.begin(), list.end(), square), list.end());
        }
        board[static_cast<std::size_t>(square)] = 0;
    }

    // Moves the piece on `from` to `to` (capturing there), its list entry
    // following it; a promotion replaces a pawn by `promotion`.
    void Move(int from, int to, int promotion) {
        const int kind = KindAt(from);
        const auto c = static_cast<std::size_t>(ColourAt(from));
        // The target is cleared before any entry is changed to `to`; otherwise Remove could drop
        // the moving piece's own entry when it captures a piece of the same kind.
        Remove(to);
        if (kind == kPawn) {
            for (int& p : pawns[c])
                if (p == from) p = promotion ? -1 : to;
        } else if (kind == kKing) {
            king[c] = to;
        } else {
            for (int& p : lists[c][static_cast<std::size_t>(kind)])
                if (p == from) p = to;
        }
        board[static_cast<std::size_t>(to)] = board[static_cast<std::size_t>(from)];
        board[static_cast<std::size_t>(from)] = 0;
        if (promotion) {
            board[static_cast<std::size_t>(to)] = static_cast<std::int8_t>(c == 0 ? promotion : -promotion);
            // A promoted piece takes the highest number of its kind, behind those already listed.
            auto& list = lists[c][static_cast<std::size_t>(promotion)];
            if (list.size() < 3) list.push_back(to);
        }
    }
};

// The annotations of one position: records for before and after its move.
struct TNotes {
    // Filled only for positions from 0 on; text for position -1 goes to `after`, the only part
    // Decode emits for it.
    std::vector<std::string> before;  // kind byte, then data
    std::vector<std::string> after;
};

constexpr std::uint8_t kTextAfter = 0x02, kTextBefore = 0x82, kSymbols = 0x03, kSquares = 0x04,
                       kArrows = 0x05;
constexpr std::uint32_t kNotesHeader = 14, kNoteHeader = 6;

std::string SquareName(std::uint8_t n) {
    // 1 = a1, 2 = a2, ... 64 = h8.
    if (n < 1 || n > 64) return {};
    const int s = n - 1;
    return {static_cast<char>('a' + s / 8), static_cast<char>('1' + s % 8)};
}

// The letters are those of the PGN csl and cal commands; any value other than 2, 3 or 4 becomes
// blue.
char ColourLetter(std::uint8_t colour) {
    return colour == 2 ? 'G' : colour == 3 ? 'Y' : colour == 4 ? 'R' : 'B';
}

// The records of an annotation block (header of 14 bytes, then records of
// position, type and length) by position (-1: before the first move).
std::map<int, TNotes> ReadNotes(const std::uint8_t* block, std::uint32_t size) {
    std::map<int, TNotes> notes;
    if (size < kNotesHeader) return notes;
    const auto be32 = [](const std::uint8_t* p) {
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    };
    // The stored size counts from the start of the block, header included, and is cut to the bytes
    // present.
    const std::uint32_t end = std::min(be32(block + 10), size);
    for (std::uint32_t at = kNotesHeader; at + kNoteHeader <= end;) {
        const std::uint8_t* r = block + at;
        // The position is a signed 24-bit number: FF FF FF is 16777215 and becomes -1.
        std::int32_t position = (r[0] << 16) | (r[1] << 8) | r[2];
        if (position & 0x800000) position -= 0x1000000;
        const std::uint8_t type = r[3];
        const std::uint32_t length = (std::uint32_t(r[4]) << 8) | r[5];
        // The length includes the record's own six bytes. A smaller value would make the
        // subtraction below wrap, and zero would never advance. Records read before the bad one
        // are kept.
        if (length < kNoteHeader || length > end - at) break;
        const std::uint8_t* data = r + kNoteHeader;
        const std::uint32_t n = length - kNoteHeader;
        TNotes& here = notes[position];
        switch (type) {
            case kTextAfter:
            case kTextBefore:
                // The first two data bytes are not part of the text, so a record with nothing
                // after them yields no annotation.
                if (n > 2) {
                    std::string text(1, static_cast<char>(position < 0 ? vqchess::kKindGameComment
                                                                       : vqchess::kKindComment));
                    text.append(reinterpret_cast<const char*>(data + 2), n - 2);
                    (type == kTextBefore && position >= 0 ? here.before : here.after)
                        .push_back(std::move(text));
                }
                break;
            case kSymbols:
                // Up to three values, each giving an annotation of its own; zeros and values
                // without a sign text are passed over.
                for (std::uint32_t i = 0; i < n && i < 3; ++i) {
                    if (data[i] == 0) continue;
                    const std::string sign = vqchess::NagSignText("$" + std::to_string(data[i]));
                    if (sign.empty()) continue;
                    const auto kind = position < 0 ? vqchess::kKindGameComment : vqchess::kKindMoveSigns;
                    here.after.push_back(std::string(1, static_cast<char>(kind)) + sign);
                }
                break;
            case kSquares:
            case kArrows: {
                // A square is a colour and a square number, an arrow a colour and two squares. The
                // bytes 2, 36 give "Ge4", and 4, 34, 36 give "Re2e4". An incomplete item at the
                // end is dropped.
                const std::uint32_t step = type == kSquares ? 2 : 3;
                std::string list;
                for (std::uint32_t i = 0; i + step <= n; i += step) {
                    std::string item(1, ColourLetter(data[i]));
                    item += SquareName(data[i + 1]);
                    if (step == 3) item += SquareName(data[i + 2]);
                    list += (list.empty() ? "" : ",") + item;
                }
                if (!list.empty()) {
                    const auto kind = position < 0 ? vqchess::kKindGameComment : vqchess::kKindComment;
                    here.after.push_back(std::string(1, static_cast<char>(kind)) +
                                         (type == kSquares ? "[%csl " : "[%cal ") + list + "]");
                }
                break;
            }
            default:
                break;
        }
        // Unknown types are stepped over by their length, so they do not hide the records behind
        // them.
        at += length;
    }
    return notes;
}

// Children are indexes into nodes_, the first being the main continuation. Node 0 is the start
// position and has no move; node n holds the move at stream position n - 1.
struct TNode {
    VQGM_Element move{};
    std::vector<int> children;
};

// Serves a single Decode: the move count, tree and position carry on from wherever the stream left
// them. The bytes are not owned and must outlive the decoder.
class TDecoder {
public:
    TDecoder(const std::uint8_t* bytes, std::uint32_t length) : bytes_(bytes), length_(length) {}

    bool Decode(TCbhElements& out) {
        if (length_ < 4) return false;
        const std::uint32_t word = (std::uint32_t(bytes_[0]) << 24) | (std::uint32_t(bytes_[1]) << 16) |
                                   (std::uint32_t(bytes_[2]) << 8) | bytes_[3];
        // Blocks with the top bit or any mode bit set are not decoded, and nothing is emitted for
        // them.
        if ((word & (kTextBit | kModeMask)) != 0) return false;
        // The length counts from the block's first byte, so the four bytes of the word are
        // included.
        const std::uint32_t end = std::min(word & kLengthMask, length_);
        std::uint32_t at = 4;
        if (word & kStartBit) {
            if (end < at + kStartRecord) return false;
            ReadStart(bytes_ + at, out);
            at += kStartRecord;
        } else {
            for (int f = 0; f < 8; ++f) {
                static constexpr std::int8_t kBack[8] = {kRook, kKnight, kBishop, kQueen,
                                                         kKing, kBishop, kKnight, kRook};
                state_.board[static_cast<std::size_t>(Square(f, 0))] = kBack[f];
                state_.board[static_cast<std::size_t>(Square(f, 1))] = kPawn;
                state_.board[static_cast<std::size_t>(Square(f, 6))] = -kPawn;
                state_.board[static_cast<std::size_t>(Square(f, 7))] = static_cast<std::int8_t>(-kBack[f]);
            }
        }
        state_.Number();
        nodes_.emplace_back();
        // A fault does not stop the output: the moves decoded before it are still emitted, and
        // only the result tells that the game is incomplete. The notes below are located by the
        // stored length, not by where Walk stopped.
        const bool complete = Walk(at, end);
        // The annotation block follows the game block.
        if ((word & kLengthMask) < length_)
            notes_ = ReadNotes(bytes_ + (word & kLengthMask), length_ - (word & kLengthMask));
        // Notes of position -1 have to come before the first move, but after the position element
        // that ReadStart may have added.
        Notes(-1, false, out);
        Emit(0, out, 0);
        return complete;
    }

private:
    void ReadStart(const std::uint8_t* record, TCbhElements& out) {
        const int black = (record[1] >> 4) & 1;
        const int epFile = record[1] & 15;
        const int moveNumber = std::max<int>(record[3], 1);
        // Bits are taken from the high end of each byte. An empty square costs one bit and a piece
        // five, so 32 pieces and 32 empty squares use 160 + 32 = 192 bits, exactly the 24 bytes;
        // reads beyond them give zeros.
        std::uint32_t bit = 0;
        const auto next = [&](int n) {
            std::uint32_t v = 0;
            for (int i = 0; i < n; ++i, ++bit) {
                const std::uint32_t byte = bit / 8;
                v = (v << 1) | (byte < 24 ? (record[4 + byte] >> (7 - bit % 8)) & 1 : 0);
            }
            return v;
        };
        static constexpr std::int8_t kKinds[8] = {0, kKing, kQueen, kKnight, kBishop, kRook, kPawn, 0};
        for (int s = 0; s < 64 && bit < 24 * 8; ++s) {
            if (next(1) == 0) continue;
            // The top bit is the colour and the low three the kind: 1110 is 14, a black pawn.
            // Kinds 0 and 7 leave the square empty.
            const std::uint32_t piece = next(4);
            const std::int8_t kind = kKinds[piece & 7];
            state_.board[static_cast<std::size_t>(s)] = static_cast<std::int8_t>(piece & 8 ? -kind : kind);
        }
        state_.side = black;
        out.board.assign(128, 0);
        for (int s = 0; s < 64; ++s) out.board[To0x88(s)] = state_.board[static_cast<std::size_t>(s)];
        VQGM_Element position{};
        position.kind = VQGM_POSITION;
        // The element points into out.board, which must not be resized or reassigned while the
        // elements are in use.
        position.board = out.board.data();
        // Holds half-moves since move 1, with the side in the lowest bit: Black to move at move 5
        // gives 4 * 2 + 1 = 9.
        position.side = static_cast<std::uint16_t>((moveNumber - 1) * 2 + black);
        const std::uint8_t rights = record[2];
        // The record and the element order the two wings differently, so the bits of each colour's
        // pair change places: stored 1 becomes 2, and stored 8 becomes 4.
        position.castling = static_cast<std::uint8_t>(((rights & 2) ? 1 : 0) | ((rights & 1) ? 2 : 0) |
                                                      ((rights & 8) ? 4 : 0) | ((rights & 4) ? 8 : 0));
        // The target lies behind the pawn that has just moved: with Black to move, file 5 gives
        // e3, otherwise e6.
        if (epFile >= 1 && epFile <= 8) position.ep = To0x88(Square(epFile - 1, black ? 2 : 5));
        out.elements.push_back(position);
    }

    std::uint8_t Opcode(std::uint8_t stored) const {
        // The subtraction is modulo 256: with a count of 3, a stored byte of 2 is looked up at
        // 255.
        return kInverse[static_cast<std::uint8_t>(stored - count_)];
    }

    // Decodes the stream into the tree; false at a fault.
    bool Walk(std::uint32_t at, std::uint32_t end) {
        // Each open branch keeps the node and a full copy of the position to return to. The
        // numbering must be restored with the board, since captures and promotions inside the
        // branch change it. The move count is deliberately not part of this: it runs on through
        // the whole stream.
        std::vector<std::pair<int, TState>> branches;
        int current = 0;
        while (at < end) {
            const std::uint8_t v = Opcode(bytes_[at++]);
            if (v == kFiller) continue;
            if (v == kBranch) {
                if (branches.size() >= kMaxDepth) return false;
                // The saved node is the one before the next move, so the move after the branch end
                // becomes its sibling. For A, branch, B, end, C, end, node A gets the children B
                // and C, in that order.
                branches.emplace_back(current, state_);
                continue;
            }
            if (v == kBranchEnd) {
                // An end with no open branch closes the game; bytes after it are not looked at.
                if (branches.empty()) return true;
                current = branches.back().first;
                state_ = std::move(branches.back().second);
                branches.pop_back();
                continue;
            }
            int from = -1, to = -1, promotion = 0;
            if (v == kTwoByte) {
                if (end - at < 2) return false;
                // Both bytes are decoded with the same count, which changes only once the move is
                // complete. A word of 0x39E6 holds from 38 (e7), to 39 (e8) and promotion 3, a
                // knight.
                const int word = (Opcode(bytes_[at]) << 8) | Opcode(bytes_[at + 1]);
                at += 2;
                from = word & 63;
                to = (word >> 6) & 63;
                static constexpr int kPromotions[4] = {kQueen, kRook, kBishop, kKnight};
                promotion = kPromotions[(word >> 12) & 3];
            } else if (!Locate(v, from, to)) {
                return false;
            }
            VQGM_Element move{};
            move.kind = VQGM_MOVE;
            // A null move leaves the board alone but still changes the side and counts as a move,
            // which the decoding of all later bytes depends on.
            if (v == kNullMove) {
                move.from = move.to = 0xFF;
            } else if (!Play(from, to, promotion, move)) {
                return false;
            }
            state_.side ^= 1;
            ++count_;
            nodes_.push_back(TNode{move, {}});
            const int node = static_cast<int>(nodes_.size()) - 1;
            nodes_[static_cast<std::size_t>(current)].children.push_back(node);
            current = node;
        }
        // The stream ended without its final branch end.
        return false;
    }

    // From and to of a one-byte move of the side to move.
    bool Locate(std::uint8_t v, int& from, int& to) const {
        const auto c = static_cast<std::size_t>(state_.side);
        const auto listed = [&](int kind, int index, TStep step) {
            const auto& list = state_.lists[c][static_cast<std::size_t>(kind)];
            if (index >= static_cast<int>(list.size())) return false;
            from = list[static_cast<std::size_t>(index)];
            to = Add(from, step);
            return true;
        };
        if (v == kNullMove) return true;
        if (v >= 1 && v <= 8) {
            from = state_.king[c];
            if (from < 0) return false;
            to = Add(from, kKingSteps[v - 1]);
            return true;
        }
        if (v == kCastleShort || v == kCastleLong) {
            from = state_.king[c];
            if (from < 0) return false;
            // Gives only the king's squares; Play recognises the two-file step and moves the rook.
            const int file = FileOf(from) + (v == kCastleShort ? 2 : -2);
            if (file < 0 || file > 7) return false;
            to = Square(file, RankOf(from));
            return true;
        }
        // A queen has 28 codes, 14 straight and then 14 diagonal. Opcode 26 is offset 15 for the
        // first queen, so BishopStep(1): d1 to f3.
        const auto queen = [&](int index, int i) {
            return listed(kQueen, index, i < 14 ? RookStep(i) : BishopStep(i - 14));
        };
        if (v >= 11 && v <= 38) return queen(0, v - 11);
        if (v >= 39 && v <= 52) return listed(kRook, 0, RookStep(v - 39));
        if (v >= 53 && v <= 66) return listed(kRook, 1, RookStep(v - 53));
        if (v >= 67 && v <= 80) return listed(kBishop, 0, BishopStep(v - 67));
        if (v >= 81 && v <= 94) return listed(kBishop, 1, BishopStep(v - 81));
        if (v >= 95 && v <= 102) return listed(kKnight, 0, kKnightSteps[v - 95]);
        if (v >= 103 && v <= 110) return listed(kKnight, 1, kKnightSteps[v - 103]);
        if (v >= 111 && v <= 142) {
            // Four codes for each slot: one step, two steps, capture to the right and capture to
            // the left, as seen by the side moving. Opcode 116 is offset 5: slot 1, two steps.
            // Pawn targets do not wrap, and those off the board are refused.
            const int slot = (v - 111) / 4, kind = (v - 111) % 4;
            from = state_.pawns[c][static_cast<std::size_t>(slot)];
            if (from < 0) return false;
            const int forward = c == 0 ? 1 : -1;
            const int right = c == 0 ? 1 : -1;
            static constexpr int kFiles[4] = {0, 0, 1, -1};
            const int rank = RankOf(from) + (kind == 1 ? 2 * forward : forward);
            const int file = FileOf(from) + kFiles[kind] * right;
            if (rank < 0 || rank > 7 || file < 0 || file > 7) return false;
            to = Square(file, rank);
            return true;
        }
        // The second and third queens and the third pieces of the other kinds come after the
        // pawns; only the start of the range differs.
        if (v >= 143 && v <= 170) return queen(1, v - 143);
        if (v >= 171 && v <= 198) return queen(2, v - 171);
        if (v >= 199 && v <= 212) return listed(kRook, 2, RookStep(v - 199));
        if (v >= 213 && v <= 226) return listed(kBishop, 2, BishopStep(v - 213));
        if (v >= 227 && v <= 234) return listed(kKnight, 2, kKnightSteps[v - 227]);
        return false;
    }

    // Plays the move on the numbered position and fills the element; false
    // when no piece of the side to move stands on `from`.
    bool Play(int from, int to, int promotion, VQGM_Element& move) {
        const int kind = state_.KindAt(from);
        if (kind == 0 || state_.ColourAt(from) != state_.side) return false;
        const int lastRank = state_.side == 0 ? 7 : 0;
        // A two-byte move carries a promotion kind even for ordinary moves, so it is dropped
        // unless a pawn reaches the last rank. One-byte moves carry none, so such a pawn becomes a
        // queen.
        if (kind != kPawn || RankOf(to) != lastRank)
            promotion = 0;
        else if (promotion == 0)
            promotion = kQueen;
        // Must be tested before the move fills the target. For e5 to d6 with d6 empty, the pawn
        // taken stands on d5: the file of the target, the rank of the origin.
        if (kind == kPawn && FileOf(from) != FileOf(to) && state_.KindAt(to) == 0)
            state_.Remove(Square(FileOf(to), RankOf(from)));  // en passant
        if (kind == kKing && std::abs(FileOf(to) - FileOf(from)) == 2) {
            const bool shortSide = FileOf(to) > FileOf(from);
            const int rook = Square(shortSide ? 7 : 0, RankOf(from));
            const int rookTo = Square(shortSide ? 5 : 3, RankOf(from));
            if (state_.KindAt(rook) != kRook) return false;
            // Moving the rook through Move keeps its number, so later rook opcodes still find it.
            state_.Move(rook, rookTo, 0);
        }
        state_.Move(from, to, promotion);
        // For a promotion the element names the new piece, not the pawn.
        move.piece = static_cast<std::uint8_t>(promotion ? promotion : kind);
        move.from = To0x88(from);
        move.to = To0x88(to);
        return true;
    }

    // The annotation records of stream position p as elements.
    void Notes(int p, bool before, TCbhElements& out) {
        const auto found = notes_.find(p);
        if (found == notes_.end()) return;
        for (const std::string& text : before ? found->second.before : found->second.after) {
            // Each text has its own allocation, so the data pointers in earlier elements stay
            // valid as the texts vector grows.
            out.texts.push_back(std::make_unique<std::string>(text));
            VQGM_Element note{};
            note.kind = VQGM_ANNOTATION;
            note.length = static_cast<std::uint32_t>(text.size());
            note.data = reinterpret_cast<const std::uint8_t*>(out.texts.back()->data());
            out.elements.push_back(note);
        }
    }

    // A move with the texts that stand before it and the annotations after.
    void EmitMove(int node, TCbhElements& out) {
        // Node 0 has no move, hence the shift by one: the first move in the stream is node 1 and
        // position 0. Positions follow stream order, branches included.
        Notes(node - 1, true, out);
        out.elements.push_back(nodes_[static_cast<std::size_t>(node)].move);
        Notes(node - 1, false, out);
    }

    // The module's order: at each branch the other continuations, each as a
    // variation, before the main continuation.
    void Emit(int node, TCbhElements& out, std::size_t depth) {
        // Follows the main line in a loop and recurses only for variations. If a node has the
        // children 2 and 3, the output is start, 3 with its continuation, end, then 2.
        VQGM_Element start{}, end{};
        start.kind = VQGM_VARIATION_START;
        end.kind = VQGM_VARIATION_END;
        for (;;) {
            const std::vector<int> children = nodes_[static_cast<std::size_t>(node)].children;
            if (children.empty()) return;
            // The depth limit is needed besides the one in Walk, which counts only open branches:
            // a move after a closed branch is itself a second child, so nesting here can grow
            // without any branch staying open. Variations beyond the limit are left out.
            for (std::size_t i = 1; i < children.size() && depth < kMaxDepth; ++i) {
                out.elements.push_back(start);
                EmitMove(children[i], out);
                Emit(children[i], out, depth + 1);
                out.elements.push_back(end);
            }
            EmitMove(children[0], out);
            node = children[0];
        }
    }

    const std::uint8_t* bytes_;
    std::uint32_t length_;
    TState state_;
    std::uint8_t count_ = 0;
    std::vector<TNode> nodes_;
    std::map<int, TNotes> notes_;
};

}  // namespace

// A null pointer gives an empty result. When `complete` is false the elements may still hold the
// moves read before the fault, so callers have to check the flag and not just whether there are
// elements.
TCbhElements DecodeCbhGame(const std::uint8_t* bytes, std::uint32_t length) {
    TCbhElements out;
    if (!bytes) return out;
    TDecoder decoder(bytes, length);
    out.complete = decoder.Decode(out);
    return out;
}

}  // namespace vqgm
