// Move text recognition: turns a short move text into a move record of a
// position. FindMoveByText reads written notation ("Nbd2", "exd5", "e8=Q",
// "O-O"); MatchMoveInput matches what a user is still typing, with the
// game's own piece letters; ParseSquarePair takes "e2e4". All of them look at
// the position before the move, return only legal moves and leave the board
// as it was (the position's move list is used as scratch).
#pragma once

#include <array>
#include <bitset>
#include <span>
#include <string>
#include <string_view>

#include "chess/TMoveCode.h"
#include "chess/TRules.h"

namespace vqchess {

// Piece letters of a game: entries 1…6 (pawn … king) hold up to two
// characters; the accepted set holds the upper-case characters a typed move
// may contain: '0'…'8', 'A'…'H' and the characters of the letters.
class TPieceLetters {
public:
    static constexpr std::size_t kMaxLetterLength = 2;

    TPieceLetters();
    // Pawn … king; longer letters are cut to two characters.
    void Set(std::span<const std::string_view, 6> letters);
    const std::string& Letter(int pieceType) const {
        return letters_[static_cast<std::size_t>(pieceType & 7)];
    }
    bool Accepts(char c) const;

private:
    std::array<std::string, 8> letters_;
    std::bitset<256> accepted_;
};

// Results of FindMoveByText and MatchMoveInput.
enum : int {
    mtFound = 0,
    mtPromotionChoice = 1,
    mtAmbiguous = 2,   // FindMoveByText: several moves fit
    mtIncomplete = 2,  // MatchMoveInput: more typing is needed
    mtCapturesKing = 3,
    mtNoMove = -2,
    mtInvalid = -3,
};

// Chooses among the four promotion records (knight, bishop, rook, queen):
// called with 1 when White is to move, 0 for Black; returns 1…4.
using TPromotionCallback = int (*)(int white);
void SetPromotionCallback(TPromotionCallback callback);
TPromotionCallback GetPromotionCallback();

// Drops blanks and the characters ! " # $ % & ' ( ) * + , - . / : ; < = > ? @
// and "x", turns "O"/"o" into "0", keeps at most 15 characters, and removes a
// trailing "ep" from texts longer than two characters.
std::string NormalizeMoveText(std::string_view text);

// 0 found, 2 ambiguous, −2 no such move, −3 not a move text. A piece move
// is sought among the pieces of its type that reach the target by the
// attack table, each tested alone; FindMoveByTextPlain, its plain twin,
// reads piece moves off the whole legal move list.
int FindMoveByText(TRules& position, std::string_view text, TMoveCode& move);
int FindMoveByTextPlain(TRules& position, std::string_view text, TMoveCode& move);
// Whether NormalizeMoveText drops or changes the character.
constexpr bool NormalizingAlters(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 32 && u <= 47) || (u >= 58 && u <= 64) || c == 'x' || c == 'O' || c == 'o';
}
// FindMoveByText for a text that NormalizeMoveText leaves as it is (the
// usual written moves: "e4", "Nbd2", "ed5"), without the normalising pass.
// The caller has found no character that NormalizingAlters; a text longer
// than 15 characters or ending in "ep" goes the whole way.
int FindMoveByNormalText(TRules& position, std::string_view text, TMoveCode& move);
// 0 found, 1 promotion choice needed, 2 incomplete, 3 found and its target
// holds a king, −2 no such move, −3 invalid input.
int MatchMoveInput(TRules& position, const TPieceLetters& letters, std::string_view text, TMoveCode& move);
// Exactly "e2e4" or "E2E4"; false unless legal.
bool ParseSquarePair(TRules& position, std::string_view text, TMoveCode& move);
// Long algebraic, the squares in lower case: "g1f3", "g1-f3", "e4xd5",
// "e4:d5", the mover's letter before a separated pair ("Ng1-f3"), a
// promotion letter after the pair ("e7e8Q", "e7-e8=q", "e7e8/N") or "ep"
// ("e5xd6ep"). 0 with the move of that pair, −2 when the pair is not a
// legal move (or the letter does not name what stands on the from-square,
// or the promotion letter stands after a move that is not a promotion), −3
// for a text of another form. A pawn reaching the last rank needs the
// promotion letter, also in the bare pair ("e7e8": −2).
int ReadSquarePairText(TRules& position, std::string_view text, TMoveCode& move);

// The longest piece letter (compared upper-case) that begins the text.
bool MatchPieceLetterPrefix(const TPieceLetters& letters, std::string_view text, std::string_view& rest,
                            int& pieceType);
// The first of the knight, bishop, rook and queen letters that ends the text.
bool MatchPromotionSuffix(const TPieceLetters& letters, std::string_view text, std::string_view& rest,
                          int& pieceType);

// Piece type on the square (0 none), and whether it belongs to the side to move.
int PieceTypeAt(const TRules& position, int square);
bool IsOwnPiece(const TRules& position, int square);
// Whether typing the character after a piece letter of that type can still
// lead to a move: a file letter that a move of the type reaches, or where
// such a piece stands with a legal move; a rank digit that tells apart two
// pieces of the type reaching one square.
bool CanComplete(TRules& position, int pieceType, char c);

}  // namespace vqchess
