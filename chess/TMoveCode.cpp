// Compact text of one move record.
#include "chess/TMoveCode.h"

namespace vqchess {

std::string MoveToText(TMoveCode m) {
    std::string text;
    // The null move leaves before the check suffix is added; castling does not, so it can read
    // "0-0+".
    if (MoveIsNull(m)) return "Z0";
    if (const int side = MoveCastlingSide(m); side != 0) {
        text = side > 0 ? "0-0" : "0-0-0";
    } else if (MoveMovingPieceType(m) == ptPawn) {
        if (SquareFile(MoveFromSquare(m)) != SquareFile(MoveToSquare(m))) text += MoveFromFileChar(m);
        text += MoveToFileChar(m);
        text += MoveToRankChar(m);
        if (MoveIsPromotion(m)) text += PieceLetters[MovePieceType(m)];
    } else {
        // Until the notation bits are computed both from-coordinates are written, since "Nf3"
        // might fit two knights where "Ng1f3" cannot.
        const bool computed = MoveDisambiguationDone(m);
        text += PieceLetters[MovePieceType(m)];
        if (MoveNeedsFromFile(m) || !computed) text += MoveFromFileChar(m);
        if (MoveNeedsFromRank(m) || !computed) text += MoveFromRankChar(m);
        text += MoveToFileChar(m);
        text += MoveToRankChar(m);
    }
    // MoveIsCheck is true for mate too, so mate must be tested first.
    if (MoveIsMate(m))
        text += '#';
    else if (MoveIsCheck(m))
        text += '+';
    return text;
}

}  // namespace vqchess
