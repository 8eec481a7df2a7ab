// Move text recognition over the legal moves of a position.
#include "chess/TNotaMoveText.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "chess/BoardKernels.h"

namespace vqchess {

namespace {

TPromotionCallback gPromotionCallback = nullptr;

constexpr std::size_t kMaxNormalized = 15;
constexpr std::size_t kMaxWrittenText = 6;
constexpr std::size_t kMaxTypedText = 7;
// Records of the legal moves to one square (promotions count four).
constexpr int kMaxCandidates = 128;

constexpr char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
constexpr bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}
constexpr bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

// Letters that name a piece in written moves; a pawn has none.
int WrittenPieceTypeOf(char c) {
    const int type = PieceTypeOfLetter(c);
    return type == ptPawn ? ptNone : type;
}

// Written promotion letters, either case.
int PromotionTypeOf(char c) {
    const int type = WrittenPieceTypeOf(c);
    return type == ptKing ? ptNone : type;
}

struct TSideGeometry {
    int Colour;
    int Forward;   // pawn push step
    int StartRow;  // row of the pawns' double step
    int PromotionRow;
    char PromotionRank;

    explicit TSideGeometry(int side)
        : Colour(ColourBit(side)),
          Forward(side ? -16 : 16),
          StartRow(side ? 0x60 : 0x10),
          PromotionRow(side ? 0x00 : 0x70),
          PromotionRank(side ? '1' : '8') {}
};

bool IsEnemyOrEmpty(const TRules& p, int sq, int colour) {
    const int v = p.PieceAt(sq);
    return v == 0 || (IsPieceValue(v) && (v & BlackBit) != colour);
}

bool IsEnemy(const TRules& p, int sq, int colour) {
    const int v = p.PieceAt(sq);
    return IsPieceValue(v) && (v & BlackBit) != colour;
}

// The legal moves of the piece types to the target, copied out of the
// position's scratch list.
struct TCandidates {
    TMoveCode Moves[kMaxCandidates];
    int Count = 0;

    void Collect(TRules& p, unsigned types, int target) {
        Count = 0;
        p.GenerateMoves(0);
        p.GenerateMovesTo(types, target);
        for (const TMoveCode m : p.Moves())
            if (Count < kMaxCandidates) Moves[Count++] = m;
    }
    void CollectAll(TRules& p, unsigned types) {
        Count = 0;
        p.GenerateMoves(types);
        for (const TMoveCode m : p.Moves())
            if (Count < kMaxCandidates) Moves[Count++] = m;
    }
    // Keeps the moves for which keep(m) is true.
    template <class Keep>
    void Filter(Keep&& keep) {
        int n = 0;
        for (int i = 0; i < Count; ++i)
            if (keep(Moves[i])) Moves[n++] = Moves[i];
        Count = n;
    }
};

int FoundResult(const TRules& p, TMoveCode m) {
    return KindType(p.PieceAt(MoveToSquare(m))) == ptKing ? mtCapturesKing : mtFound;
}

// One candidate: found; four promotion records of one from/to pair: the
// callback's choice or a promotion choice; none: no move; else `unresolved`.
int Resolve(const TRules& p, const TCandidates& c, int unresolved, TMoveCode& move) {
    if (c.Count == 0) return mtNoMove;
    if (c.Count == 1) {
        move = c.Moves[0];
        return FoundResult(p, move);
    }
    if (c.Count == 4) {
        bool promotions = true;
        for (int i = 0; i < 4; ++i)
            promotions = promotions && MoveIsPromotion(c.Moves[i]) &&
                         MoveFromSquare(c.Moves[i]) == MoveFromSquare(c.Moves[0]) &&
                         MoveToSquare(c.Moves[i]) == MoveToSquare(c.Moves[0]);
        if (promotions) {
            move = c.Moves[0];
            if (gPromotionCallback) {
                const int choice = gPromotionCallback(p.SideToMove() == White ? 1 : 0);
                if (choice >= 1 && choice <= 4) {
                    move = c.Moves[choice - 1];
                    return FoundResult(p, move);
                }
            }
            return mtPromotionChoice;
        }
    }
    return unresolved;
}

// Castling of the side to move: +1 king side, −1 queen side.
bool FindCastling(TRules& p, int wing, TMoveCode& move) {
    p.GenerateCastlingMoves();
    for (const TMoveCode m : p.Moves()) {
        if (MoveCastlingSide(m) == wing) {
            move = m;
            return true;
        }
    }
    return false;
}

// A pawn move of written notation; false when the text builds none. A push
// found open has only its king's safety tested, but by the plain twin.
template <bool Plain>
__attribute__((always_inline)) inline bool FindPawnMove(TRules& p, std::string_view s, TMoveCode& move,
                                                        int& result) {
    const TSideGeometry g(p.SideToMove());
    const int pawn = ptPawn | g.Colour;
    const int f1 = FileIndexOf(s[0]);
    if (s.size() >= 2 && IsFileChar(s[1]) && std::abs(FileIndexOf(s[1]) - f1) == 1) {
        const int f2 = FileIndexOf(s[1]);
        const int ep = p.BoardBlock().EnPassant;
        if (s.size() == 2) {
            // Captures by files: every pawn of the first file that can take
            // on the second one.
            int found = 0;
            for (int k = 0, from = g.StartRow + f1; k < 6; ++k, from += g.Forward) {
                const int to = from + g.Forward + (f2 - f1);
                if (!IsSquare(from) || !IsSquare(to) || p.PieceAt(from) != pawn) continue;
                if (SquareRow(to) == g.PromotionRow) continue;  // the new piece is not written
                if (!((ep != 0 && to == ep) || IsEnemy(p, to, g.Colour)) || !p.IsLegalMove(from, to))
                    continue;
                if (++found == 2) {
                    result = mtAmbiguous;
                    return true;
                }
                move = p.BuildMove(ptPawn, from, to);
            }
            return found == 1;
        }
        const int promotion = PromotionTypeOf(s.back());
        int to;
        if (promotion != ptNone && s.size() <= 4) {
            if (s.size() == 4 && s[2] != g.PromotionRank) return false;
            to = g.PromotionRow + f2;
        } else if (s.size() == 3 && IsRankChar(s[2])) {
            to = RankRowOf(s[2]) + f2;
            if (SquareRow(to) == g.PromotionRow) return false;
        } else {
            return false;
        }
        const int from = to - g.Forward - (f2 - f1);
        if (!IsSquare(from) || p.PieceAt(from) != pawn) return false;
        if (!((ep != 0 && to == ep) || IsEnemy(p, to, g.Colour)) || !p.IsLegalMove(from, to)) return false;
        move = p.BuildMove(promotion != ptNone ? promotion : ptPawn, from, to);
        return true;
    }
    if (s.size() < 2 || !IsRankChar(s[1])) return false;
    const int to = RankRowOf(s[1]) + f1;
    if (p.PieceAt(to) != 0) return false;
    int from = to - g.Forward;
    if (!IsSquare(from)) return false;
    if (p.PieceAt(from) != pawn) {
        const int start = from - g.Forward;
        if (p.PieceAt(from) != 0 || !IsSquare(start) || SquareRow(start) != g.StartRow ||
            p.PieceAt(start) != pawn)
            return false;
        from = start;
    }
    int promotion = ptNone;
    if (SquareRow(to) == g.PromotionRow) {
        if (s.size() != 3 || (promotion = PromotionTypeOf(s[2])) == ptNone) return false;
    } else if (s.size() != 2) {
        return false;
    }
    if (!(Plain ? p.IsLegalMove(from, to) : p.IsLegalOpenMove(from, to))) return false;
    move = p.BuildMove(promotion != ptNone ? promotion : ptPawn, from, to);
    return true;
}

}  // namespace

TPieceLetters::TPieceLetters() {
    static constexpr std::string_view kDefault[6] = {"P", "N", "B", "R", "Q", "K"};
    Set(std::span<const std::string_view, 6>(kDefault));
}

void TPieceLetters::Set(std::span<const std::string_view, 6> letters) {
    accepted_.reset();
    for (char c = '0'; c <= '8'; ++c) accepted_.set(static_cast<unsigned char>(c));
    for (char c = 'A'; c <= 'H'; ++c) accepted_.set(static_cast<unsigned char>(c));
    for (int t = 0; t < 6; ++t) {
        std::string& letter = letters_[static_cast<std::size_t>(t + 1)];
        letter = std::string(letters[static_cast<std::size_t>(t)].substr(0, kMaxLetterLength));
        for (char c : letter) accepted_.set(static_cast<unsigned char>(Upper(c)));
    }
}

bool TPieceLetters::Accepts(char c) const {
    return accepted_.test(static_cast<unsigned char>(Upper(c)));
}

void SetPromotionCallback(TPromotionCallback callback) {
    gPromotionCallback = callback;
}
TPromotionCallback GetPromotionCallback() {
    return gPromotionCallback;
}

namespace {

// Each character as NormalizeMoveText keeps it; -1 for one it drops
// (blanks, punctuation, signs and "x").
constexpr std::array<std::int16_t, 256> kNormalized = [] {
    std::array<std::int16_t, 256> table{};
    for (int u = 0; u < 256; ++u) {
        const char c = static_cast<char>(u);
        if ((u >= 32 && u <= 47) || (u >= 58 && u <= 64) || c == 'x')
            table[static_cast<std::size_t>(u)] = -1;
        else
            table[static_cast<std::size_t>(u)] = static_cast<unsigned char>((c == 'O' || c == 'o') ? '0' : c);
    }
    return table;
}();

// NormalizeMoveText into a buffer of kMaxNormalized characters; returns the length.
std::size_t NormalizeInto(std::string_view text, char* out) {
    std::size_t n = 0;
    for (char c : text) {
        const int kept = kNormalized[static_cast<unsigned char>(c)];
        if (kept < 0) continue;
        if (n == kMaxNormalized) break;
        out[n++] = static_cast<char>(kept);
    }
    if (n > 2 && out[n - 2] == 'e' && out[n - 1] == 'p') n -= 2;
    return n;
}

}  // namespace

std::string NormalizeMoveText(std::string_view text) {
    char buffer[kMaxNormalized];
    return std::string(buffer, NormalizeInto(text, buffer));
}

int PieceTypeAt(const TRules& position, int square) {
    const int v = position.PieceAt(square);
    return IsPieceValue(v) ? KindType(v) : ptNone;
}

bool IsOwnPiece(const TRules& position, int square) {
    const int v = position.PieceAt(square);
    return IsPieceValue(v) && (v & BlackBit) == ColourBit(position.SideToMove());
}

namespace {

// The piece moves of written notation: by the slots that list the type and
// the attack table (the fast path), or read off the legal move list (the
// plain twin). Normal: the text is its own normal form.
template <bool Plain, bool Normal = false>
__attribute__((always_inline)) inline int FindMoveByTextOf(TRules& position, std::string_view text,
                                                           TMoveCode& move) {
    char buffer[kMaxNormalized];
    const std::string_view s = Normal ? text : std::string_view(buffer, NormalizeInto(text, buffer));
    if (s.empty()) return mtNoMove;
    if (s.size() > kMaxWrittenText || IsRankChar(s[0])) return mtInvalid;

    if (s[0] == '0') {
        if (s.find_first_not_of('0') != std::string_view::npos) return mtNoMove;
        if (s.size() != 2 && s.size() != 3) return mtNoMove;
        return FindCastling(position, s.size() == 2 ? 1 : -1, move) ? mtFound : mtNoMove;
    }

    bool pawnFound = false;
    if (IsFileChar(s[0])) {
        int result = mtFound;
        pawnFound = FindPawnMove<Plain>(position, s, move, result);
        if (pawnFound && result == mtAmbiguous) return mtAmbiguous;
    }

    const int type = WrittenPieceTypeOf(s[0]);
    if (type == ptNone || s.size() < 3) return pawnFound ? mtFound : mtNoMove;
    const int to = ParseSquareName(s[s.size() - 2], s[s.size() - 1]);
    const std::string_view middle = s.substr(1, s.size() - 3);
    const TSideGeometry g(position.SideToMove());
    if (!IsSquare(to) || middle.size() > 2 || !IsEnemyOrEmpty(position, to, g.Colour))
        return pawnFound ? mtFound : mtNoMove;
    int fromFile = -1;
    int fromRow = -1;
    for (char c : middle) {
        if (IsFileChar(c) && fromFile < 0 && fromRow < 0)
            fromFile = FileIndexOf(c);
        else if (IsRankChar(c) && fromRow < 0)
            fromRow = RankRowOf(c);
        else
            return pawnFound ? mtFound : mtNoMove;
    }

    // Only a bishop move written with an upper-case "B" displaces a pawn move.
    bool havePawn = pawnFound;
    bool havePiece = false;
    const int value = type | g.Colour;
    if constexpr (Plain) {
        // The from squares of the legal moves of the type to the target,
        // castling (written with zeros) left out.
        position.GenerateMoves(0xFE);
        int froms[kMaxCandidates];
        int count = 0;
        for (const TMoveCode m : position.Moves()) {
            const int from = MoveFromSquare(m);
            const int kind = KindType(position.PieceAt(from));
            if (MoveToSquare(m) != to || (kind == ptCastlingRook ? ptRook : kind) != type) continue;
            if (type == ptKing && std::abs(SquareFile(to) - SquareFile(from)) == 2) continue;
            if (count < kMaxCandidates) froms[count++] = from;
        }
        for (int i = 0; i < count; ++i) {
            const int from = froms[i];
            if ((fromFile >= 0 && SquareFile(from) != fromFile) ||
                (fromRow >= 0 && SquareRow(from) != fromRow))
                continue;
            if (havePawn) {
                if (s[0] != 'B') continue;
                havePawn = false;
            } else if (havePiece) {
                return mtAmbiguous;
            }
            move = position.BuildMove(type, from, to);
            havePiece = true;
        }
        return havePawn || havePiece ? mtFound : mtNoMove;
    }
    const TBoardBlock& b = position.BoardBlock();
    const int base = SideSlotBase(position.SideToMove());
    for (unsigned listed =
             SlotsOfKinds(b.Kinds + base, value, type == ptRook ? ptCastlingRook | g.Colour : value);
         listed != 0; listed &= listed - 1) {
        // The slots listing a kind of the type (a sound block shows each
        // one's value on its square); of those, the listed pieces that can
        // reach the target by the attack table, sifted without a branch per test.
        const int slot = base + std::countr_zero(listed);
        const int from = b.Squares[slot];
        const bool candidate = (b.Kinds[slot] != 0) & ((from & 0x88) == 0) & (b.Board[from & 0x7F] == value) &
                               ((AttackEntry(from, to).Kinds >> value) & 1);
        if (!candidate) continue;
        if ((fromFile >= 0 && SquareFile(from) != fromFile) || (fromRow >= 0 && SquareRow(from) != fromRow))
            continue;
        // The target is empty or an enemy's and the attack table lets the
        // piece reach it (never by castling's two files): a slider's path
        // is walked, and then only the king's safety is left to test.
        if (IsSliding[type]) {
            const int step = AttackEntry(from, to).Step;
            int p = from + step;
            while (p != to && b.Board[p] == 0) p += step;
            if (p != to) continue;
        }
        if (!position.IsLegalOpenMove(from, to)) continue;
        if (havePawn) {
            if (s[0] != 'B') continue;
            havePawn = false;
        } else if (havePiece) {
            return mtAmbiguous;
        }
        move = position.BuildMove(type, from, to);
        havePiece = true;
    }
    return havePawn || havePiece ? mtFound : mtNoMove;
}

}  // namespace

int FindMoveByText(TRules& position, std::string_view text, TMoveCode& move) {
    return FindMoveByTextOf<false>(position, text, move);
}

int FindMoveByTextPlain(TRules& position, std::string_view text, TMoveCode& move) {
    return FindMoveByTextOf<true>(position, text, move);
}

int FindMoveByNormalText(TRules& position, std::string_view text, TMoveCode& move) {
    if (text.size() > kMaxNormalized || (text.size() > 2 && text.ends_with("ep")))
        return FindMoveByTextOf<false>(position, text, move);
    return FindMoveByTextOf<false, true>(position, text, move);
}

bool ParseSquarePair(TRules& position, std::string_view text, TMoveCode& move) {
    if (text.size() != 4 || !IsFileChar(text[0]) || !IsRankChar(text[1]) || !IsFileChar(text[2]) ||
        !IsRankChar(text[3]) || IsLower(text[0]) != IsLower(text[2]))
        return false;
    const int from = ParseSquareName(text[0], text[1]);
    const int to = ParseSquareName(text[2], text[3]);
    if (!IsOwnPiece(position, from) || !IsEnemyOrEmpty(position, to, ColourBit(position.SideToMove())) ||
        !position.IsLegalMove(from, to))
        return false;
    move = position.BuildMove(PieceTypeAt(position, from), from, to);
    return true;
}

int ReadSquarePairText(TRules& position, std::string_view text, TMoveCode& move) {
    const auto isSquare = [&](std::size_t at) {
        return at + 1 < text.size() && text[at] >= 'a' && text[at] <= 'h' && IsRankChar(text[at + 1]);
    };
    std::size_t p = 0;
    int letter = ptNone;
    if (!text.empty() && IsUpper(text[0])) {
        if ((letter = PieceTypeOfLetter(text[0])) == ptNone) return mtInvalid;
        p = 1;
    }
    if (!isSquare(p)) return mtInvalid;
    const std::size_t fromAt = p;
    p += 2;
    if (p < text.size() && (text[p] == '-' || text[p] == 'x' || text[p] == ':')) {
        ++p;
    } else if (letter != ptNone) {
        return mtInvalid;  // "Nb1d2" is written notation
    }
    if (!isSquare(p)) return mtInvalid;
    const char squares[4] = {text[fromAt], text[fromAt + 1], text[p], text[p + 1]};
    std::string_view rest = text.substr(p + 2);
    int promotion = ptNone;
    if (rest == "ep" || rest == "e.p.") {
        rest = {};
    } else if (!rest.empty()) {
        if (rest.size() == 2 && (rest[0] == '=' || rest[0] == '/')) rest.remove_prefix(1);
        if (rest.size() != 1 || (promotion = PromotionTypeOf(rest[0])) == ptNone) return mtInvalid;
    }
    TMoveCode found;
    if (!ParseSquarePair(position, std::string_view(squares, 4), found)) return mtNoMove;
    const int from = MoveFromSquare(found);
    if (letter != ptNone && PieceTypeAt(position, from) != letter) return mtNoMove;
    if (promotion != ptNone) {
        if (!MoveIsPromotion(found)) return mtNoMove;
        found = position.BuildMove(promotion, from, MoveToSquare(found));
    } else if (MoveIsPromotion(found)) {
        // "e7e8" and "e7-e8" name no piece: the pair alone would give the
        // pawn's type, which written text cannot give back.
        return mtNoMove;
    }
    move = found;
    return mtFound;
}

bool MatchPieceLetterPrefix(const TPieceLetters& letters, std::string_view text, std::string_view& rest,
                            int& pieceType) {
    std::size_t best = 0;
    for (int t = ptPawn; t <= ptKing; ++t) {
        const std::string& letter = letters.Letter(t);
        if (letter.empty() || letter.size() <= best || letter.size() > text.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < letter.size(); ++i) same = same && Upper(letter[i]) == Upper(text[i]);
        if (same) {
            best = letter.size();
            pieceType = t;
        }
    }
    if (best == 0) return false;
    rest = text.substr(best);
    return true;
}

bool MatchPromotionSuffix(const TPieceLetters& letters, std::string_view text, std::string_view& rest,
                          int& pieceType) {
    for (int t = ptKnight; t <= ptQueen; ++t) {
        const std::string& letter = letters.Letter(t);
        if (letter.empty() || letter.size() > text.size()) continue;
        const std::string_view tail = text.substr(text.size() - letter.size());
        bool same = true;
        for (std::size_t i = 0; i < letter.size(); ++i) same = same && Upper(letter[i]) == Upper(tail[i]);
        if (same) {
            pieceType = t;
            rest = text.substr(0, text.size() - letter.size());
            return true;
        }
    }
    return false;
}

namespace {

// What a typed move names: the candidate piece types (pawns for a leading
// file letter, and the type of the longest leading piece letter) and the
// text after the letters for a pawn and for a piece.
struct TTypedPieces {
    unsigned types = 0;
    std::string_view pawnText;
    std::string_view pieceText;
};

// Four characters that are two squares ("e2e4", "G1F3") from an own piece:
// the move they name, or none when the text may still name another move.
std::optional<int> MatchTypedSquarePair(TRules& position, std::string_view s, bool hasLetter,
                                        TMoveCode& move) {
    if (!(s.size() == 4 && IsFileChar(s[0]) && IsRankChar(s[1]) && IsFileChar(s[2]) && IsRankChar(s[3]) &&
          IsLower(s[0]) == IsLower(s[2])))
        return std::nullopt;
    const int from = ParseSquareName(s[0], s[1]);
    const int to = ParseSquareName(s[2], s[3]);
    if (!IsOwnPiece(position, from)) return std::nullopt;
    TCandidates cands;
    cands.Collect(position, PieceTypeBit(PieceTypeAt(position, from)), to);
    cands.Filter([from](TMoveCode m) { return MoveFromSquare(m) == from; });
    const int r = Resolve(position, cands, mtNoMove, move);
    if (r != mtNoMove) return r;
    if (!hasLetter) return mtNoMove;
    return std::nullopt;
}

// Castling typed as zeros: "00" king side, "000" queen side.
int MatchTypedCastling(TRules& position, std::string_view s, int result, TMoveCode& move) {
    position.GenerateCastlingMoves();
    if (position.MoveCount() == 0) return mtNoMove;
    const std::size_t zeros = s.find_first_not_of('0') == std::string::npos ? s.size() : 0;
    // While typing, a third zero may follow; a finished text means king side.
    if (zeros == 2 && position.MoveCount() == 2 && result != mtNoMove) return result;
    if (zeros == 2 || zeros == 3) {
        if (FindCastling(position, zeros == 2 ? 1 : -1, move)) return mtFound;
        return zeros == 2 ? result : mtNoMove;
    }
    return mtNoMove;
}

// The piece types the text names after its leading letter (`rest`, of
// `letterType`, when it has one); a verdict when that already decides.
std::optional<int> NameTypedPieces(const TPieceLetters& letters, std::string_view s, bool hasLetter,
                                   std::string_view rest, int letterType, TTypedPieces& typed) {
    typed.pawnText = s;
    if (IsFileChar(s[0])) typed.types |= PieceTypeBit(ptPawn);
    if (hasLetter) {
        if (letterType == ptPawn) {
            typed.pawnText = rest;
            typed.types |= PieceTypeBit(ptPawn);
        } else {
            typed.pieceText = rest;
            typed.types |= PieceTypeBit(letterType);
            std::string_view before;
            int promoted = ptNone;
            if (!IsFileChar(s[0]) && MatchPromotionSuffix(letters, rest, before, promoted)) {
                const std::string& l = letters.Letter(promoted);
                if (l.size() == 1 && !IsFileChar(l[0])) return mtInvalid;
            }
        }
    }
    if (typed.types == 0) return mtNoMove;
    return std::nullopt;
}

// A pawn move named by files: a capture ("ed") or a promotion ("e8Q", "eQ",
// "edQ"); none when the text names neither, or no such pawn move exists
// and pieces are named too.
std::optional<int> MatchPawnByFiles(TRules& position, const TPieceLetters& letters, std::string_view pawnText,
                                    unsigned pieceTypes, int result, TMoveCode& move) {
    TCandidates cands;
    const int f1 = FileIndexOf(pawnText[0]);
    if (pawnText.size() == 2 && IsFileChar(pawnText[1]) && std::abs(FileIndexOf(pawnText[1]) - f1) == 1) {
        const int f2 = FileIndexOf(pawnText[1]);
        cands.CollectAll(position, PieceTypeBit(ptPawn));
        cands.Filter([&](TMoveCode m) {
            return SquareFile(MoveFromSquare(m)) == f1 && SquareFile(MoveToSquare(m)) == f2;
        });
        if (cands.Count > 0 || pieceTypes == 0) return Resolve(position, cands, result, move);
    }
    std::string_view before;
    int promoted = ptNone;
    if (pawnText.size() >= 2 && MatchPromotionSuffix(letters, pawnText, before, promoted) &&
        !before.empty()) {
        std::string target(before);
        if (IsFileChar(target.back())) target += TSideGeometry(position.SideToMove()).PromotionRank;
        const int to = target.size() >= 2 ? ParseSquareName(target[target.size() - 2], target.back()) : 8;
        if (IsSquare(to)) {
            cands.Collect(position, PieceTypeBit(ptPawn), to);
            cands.Filter([&](TMoveCode m) {
                return MoveIsPromotion(m) && MovePieceType(m) == promoted &&
                       SquareFile(MoveFromSquare(m)) == f1;
            });
            if (cands.Count > 0 || pieceTypes == 0) return Resolve(position, cands, result, move);
        }
    }
    return std::nullopt;
}

// The move to the target square that ends the text, of the named types,
// from the typed file or rank of a piece, or the typed square of a pawn.
int MatchTypedTarget(TRules& position, std::string_view s, const TTypedPieces& typed, int result,
                     TMoveCode& move) {
    const bool pawns = (typed.types & PieceTypeBit(ptPawn)) != 0;
    const unsigned pieceTypes = typed.types & ~PieceTypeBit(ptPawn);
    const int to = ParseSquareName(s[s.size() - 2], s[s.size() - 1]);
    if (!IsSquare(to)) return result;
    if (IsOwnPiece(position, to))
        return (typed.types & PieceTypeBit(PieceTypeAt(position, to))) ? result : mtNoMove;

    // Typed from-file and from-rank of a piece move: what stands between the
    // letter and the target.
    const std::string_view pieceText = typed.pieceText;
    int fromFile = -1;
    int fromRow = -1;
    if (!pieceText.empty() && pieceText.size() >= 2) {
        for (char c : pieceText.substr(0, pieceText.size() - 2)) {
            if (IsFileChar(c))
                fromFile = FileIndexOf(c);
            else if (IsRankChar(c))
                fromRow = RankRowOf(c);
        }
    }
    // A typed pawn from-square: "e2e4".
    const std::string_view pawnText = typed.pawnText;
    int pawnFrom = NoSquare;
    if (pawnText.size() == 4 && IsFileChar(pawnText[0]) && IsRankChar(pawnText[1]))
        pawnFrom = ParseSquareName(pawnText[0], pawnText[1]);
    const int pawnFile = !pawnText.empty() && IsFileChar(pawnText[0]) ? FileIndexOf(pawnText[0]) : -1;

    TCandidates cands;
    cands.Collect(position, typed.types, to);
    int pawnMoves = 0;
    int pieceMoves = 0;
    TMoveCode pawnMove;
    TMoveCode pieceMove;
    cands.Filter([&](TMoveCode m) {
        const int from = MoveFromSquare(m);
        if (MoveMovingPieceType(m) == ptPawn) {
            if (!pawns || SquareFile(from) != pawnFile) return false;
            if (pawnFrom != NoSquare && !MoveIsCapture(m) && from != pawnFrom) return false;
            ++pawnMoves;
            pawnMove = m;
            return true;
        }
        if (!(pieceTypes & PieceTypeBit(MovePieceType(m)))) return false;
        if ((fromFile >= 0 && SquareFile(from) != fromFile) || (fromRow >= 0 && SquareRow(from) != fromRow))
            return false;
        ++pieceMoves;
        pieceMove = m;
        return true;
    });
    if (cands.Count > 1) {
        if (pawnMoves == 1 && IsLower(s[0]) && IsFileChar(s[0])) {
            move = pawnMove;
            return FoundResult(position, move);
        }
        if (pieceMoves == 1 && IsUpper(s[0]) && IsFileChar(s[0])) {
            move = pieceMove;
            return FoundResult(position, move);
        }
    }
    return Resolve(position, cands, result, move);
}

}  // namespace

int MatchMoveInput(TRules& position, const TPieceLetters& letters, std::string_view text, TMoveCode& move) {
    const int result = !text.empty() && text.back() == ' ' ? mtNoMove : mtIncomplete;
    const std::string s = NormalizeMoveText(text);
    for (char c : s)
        if (!letters.Accepts(c)) return mtInvalid;
    if (s.size() > kMaxTypedText || (!s.empty() && IsRankChar(s[0]))) return mtInvalid;
    if (s.size() <= 1) return result;

    std::string_view rest;
    int letterType = ptNone;
    const bool hasLetter = MatchPieceLetterPrefix(letters, s, rest, letterType);
    if (const std::optional<int> r = MatchTypedSquarePair(position, s, hasLetter, move)) return *r;
    if (s[0] == '0') return MatchTypedCastling(position, s, result, move);
    TTypedPieces typed;
    if (const std::optional<int> r = NameTypedPieces(letters, s, hasLetter, rest, letterType, typed))
        return *r;
    // An upper-case piece letter that is also a file letter ("Bc") starts a
    // piece move rather than a pawn capture by files.
    const bool pawns = (typed.types & PieceTypeBit(ptPawn)) != 0;
    const bool pieceFirst = letterType > ptPawn && IsUpper(s[0]);
    if (pawns && !pieceFirst && !typed.pawnText.empty() && IsFileChar(typed.pawnText[0]))
        if (const std::optional<int> r = MatchPawnByFiles(position, letters, typed.pawnText,
                                                          typed.types & ~PieceTypeBit(ptPawn), result, move))
            return *r;
    return MatchTypedTarget(position, s, typed, result, move);
}

bool CanComplete(TRules& position, int pieceType, char c) {
    if (pieceType < ptPawn || pieceType > ptKing) return false;
    position.GenerateMoves(PieceTypeBit(pieceType));
    const auto moves = position.Moves();
    if (IsFileChar(c)) {
        const int file = FileIndexOf(c);
        for (const TMoveCode m : moves)
            if (SquareFile(MoveToSquare(m)) == file || SquareFile(MoveFromSquare(m)) == file) return true;
        return false;
    }
    if (IsRankChar(c)) {
        const int row = RankRowOf(c);
        for (const TMoveCode a : moves) {
            if (SquareRow(MoveFromSquare(a)) != row) continue;
            for (const TMoveCode b : moves)
                if (MoveToSquare(b) == MoveToSquare(a) && SquareRow(MoveFromSquare(b)) != row) return true;
        }
    }
    return false;
}

}  // namespace vqchess
