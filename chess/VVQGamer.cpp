// The display game: move texts in the user's notation and game-list rows.
#include "chess/VVQGamer.h"

#include <algorithm>
#include <array>

#include "chess/CommonX.h"
#include "chess/TNotationAndLang.h"

namespace vqchess {

namespace {

// Each piece of a move text is a short string.
constexpr std::size_t kPartLength = 10;

// MoveTextWithSuffixes compares FStyle with these. A value other than short or USCF takes the
// branch that writes both squares, and there kStyleLong alone adds the piece letter.
enum : int { kStyleShort = 0, kStyleUscf = 1, kStyleLong = 2 };

}  // namespace

// Style, language and piece letters are taken over here and stay as they are until
// LoadNotationSettings runs again. The capture, check and mate signs are read from the settings at
// each call.
VVQGamer::VVQGamer() : TLine() {
    LoadNotationSettings();
}

void VVQGamer::LoadNotationSettings() {
    const TNotationAndLang& settings = NotationAndLang();
    FStyle = settings.Style;
    FLanguage = settings.Language;
    std::array<std::string, 6> letters;
    std::array<std::string_view, 6> views;
    // The views point into the strings of letters, so that array has to live until SetPieceLetters
    // has returned. The index type - 1 needs the six types from ptPawn to ptKing to be numbered
    // from 1.
    for (int type = ptPawn; type <= ptKing; ++type) {
        letters[type - 1] = TrimBlanks(settings.GetPieceLetter(FLanguage, type));
        views[type - 1] = letters[type - 1];
    }
    SetPieceLetters(views);
}

std::string VVQGamer::Letter(int pieceType) const {
    return PieceLetters().Letter(pieceType == ptCastlingRook ? ptRook : pieceType);
}

std::string VVQGamer::MoveText(TMoveCode move) const {
    const TNotationAndLang& settings = NotationAndLang();
    return MoveTextWithSuffixes(move, settings.CheckSign, settings.MateSign);
}

// Collects the parts by style and joins them at the end, so that the markup codes depend on the
// finished piece part. A null move returns early and carries no markup code.
std::string VVQGamer::MoveTextWithSuffixes(TMoveCode m, std::string_view check, std::string_view mate) const {
    if (MoveIsNull(m)) return NullMoveText();
    const std::string& sign = NotationAndLang().CaptureSign;
    std::string piece, from, capture, to, promotion;
    const int castling = MoveCastlingSide(m);
    if (castling != 0) {
        from = castling > 0 ? "O-O" : "O-O-O";
    } else if (FStyle == kStyleShort || FStyle == kStyleUscf) {
        const int type = MoveMovingPieceType(m);
        piece = Letter(type);
        if (type != ptPawn) {
            if (MoveIsCapture(m)) capture = sign;
            // The origin file and rank are added when the move code asks for them: a knight going
            // from b1 to d2 with the file needed gives "N", "b", "d2".
            if (MoveNeedsFromFile(m)) from += MoveFromFileChar(m);
            if (MoveNeedsFromRank(m)) from += MoveFromRankChar(m);
            // A pawn capture is recognised by its change of file, which covers en passant too.
            // Short style writes e4 takes d5 as "ed", USCF with the sign "x" as "exd5".
            to = SquareName(MoveToSquare(m));
        } else if (SquareFile(MoveFromSquare(m)) != SquareFile(MoveToSquare(m))) {
            from = MoveFromFileChar(m);
            to = MoveToFileChar(m);
            if (FStyle == kStyleUscf) {
                capture = sign;
                to += MoveToRankChar(m);
            } else if (MoveNeedsFromRank(m)) {
                to += MoveToRankChar(m);  // another pawn could take the same way
            }
        } else {
            to = SquareName(MoveToSquare(m));
        }
    } else {
        // The two squares need something between them, so a capture with an empty sign falls back
        // to the dash, as in "e4-d5".
        capture = MoveIsCapture(m) && !sign.empty() ? sign : "-";
        from = SquareName(MoveFromSquare(m));
        to = SquareName(MoveToSquare(m));
        if (FStyle == kStyleLong) piece = Letter(MoveMovingPieceType(m));
    }
    // This runs after the style branches and replaces their piece part with the pawn's letter,
    // while the piece on the new square goes into the promotion part, as "=Q" in USCF and "Q"
    // otherwise.
    if (castling == 0 && MoveIsPromotion(m)) {
        piece = Letter(ptPawn);
        promotion = (FStyle == kStyleUscf ? "=" : "") + Letter(MovePieceType(m));
    }
    const int state = MoveCheckState(m);
    const std::string_view suffix = (state == csCheck  ? check
                                     : state == csMate ? mate
                                                       : std::string_view())
                                        .substr(0, kPartLength);
    // A letter of one blank counts as no letter; otherwise the text would begin with a blank and a
    // second markup code.
    if (piece == " ") piece.clear();

    std::string text;
    if (!FCompact && !piece.empty()) text += kMoveMarkup;
    text += piece;
    if (!FCompact) text += kMoveMarkup;
    text += from;
    text += capture;
    text += to;
    text += promotion;
    text += suffix;
    return text;
}

// Reads the settings at the call, so it can differ from the letters a VVQGamer loaded earlier.
std::string CurrentLanguageLetter(int pieceType) {
    return TrimBlanks(NotationAndLang().GetCurrentLetter(pieceType));
}

namespace {

void FillRow(VVQGamer& game, const TStartMarker& start, TGameListRow& row) {
    game.GoToStart();
    // Rounds up, so that a last move by one side counts as a full move: 5 plies give 3.
    row.FullMoves = (game.LastPly() + 1) / 2;
    row.Flags = game.StartBlock().SetUp ? "D" : " ";
    // A blank keeps the column of a missing mark: an annotated set-up game without variations
    // gives "D t". A plain game keeps the single first character.
    if (game.HasVariations() || game.HasAnnotations()) {
        row.Flags += game.VariationsOutweighMainLine() ? "V" : game.HasVariations() ? "v" : " ";
        row.Flags += game.IsHeavilyAnnotated() ? "T" : game.HasAnnotations() ? "t" : " ";
    }
    // Must come before the first CurrentMoveText, or the markup bytes would get into the row.
    game.SetCompact(true);
    int first = 0;
    if (start.IsEntryIndex) {
        game.GoToMoveNumber(start);
        first = game.BoardPly() + 1;
    } else {
        // Ply 0 is the position before the first move and has no move text, hence the lower bound
        // of 1.
        first = std::max(game.PlyForMoveNumber(start), 1);
    }
    for (int p = first; p <= game.LastPly(); ++p) {
        game.GoToPly(p, false);
        // StartPly shifts the numbering. With a shift of 1 the first move is ply 2 and gives
        // "1...", the next is ply 3 and gives "2.".
        const int ply = p + game.StartPly();
        if (ply & 1)
            row.Moves += std::to_string((ply + 1) / 2) + ".";
        else if (p == first)
            row.Moves += std::to_string(ply / 2) + "...";
        row.Moves += game.CurrentMoveText();
        row.Moves += ' ';
    }
}

}  // namespace

bool BuildGameListRow(const TGameData& data, const TStartMarker& start, TGameListRow& row) {
    // FillRow appends to Moves, so text from an earlier use of the row would otherwise stay in
    // front.
    row = TGameListRow{};
    VVQGamer game;
    if (!game.LoadGameData(data)) return false;
    FillRow(game, start, row);
    return true;
}

}  // namespace vqchess
