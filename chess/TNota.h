// TNota: a game with its text form. Writes the whole game (set-up tags,
// moves, numbered variations in parentheses, comments with kind markers,
// evaluation comments, NAG glyphs) into a text buffer with line breaks, and
// reads such text back into the game, stopping at the first error with its
// code, line and message. Also keeps the game's six piece letters for typed
// moves and reads a FEN into the start position.
//
// Reading errors: 110 wrong move number, 111 invalid notation (also an
// unmatched ")" and variations nested too deep), 112 unexpected number,
// 113 a "[FEN" tag without its quoted value.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chess/TAnt.h"
#include "chess/TCharStream.h"
#include "chess/TNotaLines.h"
#include "chess/TNotaMoveText.h"

namespace vqchess {

enum : int {
    ntOk = 0,
    ntBadMoveNumber = 110,
    ntBadNotation = 111,
    ntUnexpectedNumber = 112,
    ntBadFenTag = 113,
};

// Game results as read: 0 "*", 1 "1/2-1/2", 2 "1-0", 3 "0-1".
enum : int { grNone = 0, grDraw = 1, grWhiteWins = 2, grBlackWins = 3 };

class TNota : public TAnt {
public:
    // Deepest nesting of variations the reader accepts.
    static constexpr int kMaxReadDepth = kMaxVariationDepth;

    TNota();
    explicit TNota(std::uint32_t n);
    ~TNota() override = default;

    // A new game of the same class with room for n moves.
    virtual std::unique_ptr<TNota> CreateWithCapacity(std::uint32_t n) const;

    // Pawn … king; each keeps up to two characters.
    void SetPieceLetters(std::span<const std::string_view, 6> letters);
    const TPieceLetters& PieceLetters() const { return FLetters; }

    // "12." for White's move of ply p, "12..." for Black's.
    std::string MoveNumberText(int ply) const;

    // With markers on (the default) every record reads back as it was:
    // comments carry their "%nn" kind markers where the kind would not
    // follow from the text, and their bytes come back exactly. With markers
    // off comments are plain PGN comments: no markers, trailing blanks
    // removed, glyphs written as the texts other readers know.
    void SetKindMarkers(bool on) { FKindMarkers = on; }
    bool KindMarkers() const { return FKindMarkers; }
    // With NAG signs, move signs are written as the standard NAGs ("$3" for
    // "!!", "$146" for a NAG kept as text) instead of comments; off by
    // default, where a two-character sign is written as a comment.
    void SetNagSigns(bool on) { FNagSigns = on; }
    bool NagSigns() const { return FNagSigns; }
    // With plain evaluations, evaluation records (kinds 6 and 29) are written
    // as their stored text, like any other comment; off by default.
    void SetPlainEvaluations(bool on) { FPlainEvaluations = on; }
    bool PlainEvaluations() const { return FPlainEvaluations; }
    // With PGN input, the reader takes game text of other programs: ";"
    // starts a comment to the line end, "--" is a null move, the evaluation
    // signs ("+-", "=", "inf", …) are their NAGs, move numbers and their dots
    // are passed over (the ply decides), and "½" and dashes outside ASCII
    // stand for their ASCII forms. Off by default.
    void SetPgnInput(bool on) { FPgnInput = on; }
    bool PgnInput() const { return FPgnInput; }

    // The whole game as text; the view stays valid until the next call.
    std::string_view WriteGameText();
    // Comments of the start and the main line with its variations, on one line.
    std::string GetMovesText();

    // Reads a FEN into the start position: set-up flag 1, start ply from the
    // move number (0 counts as 1) and the side. Moves already in the game
    // stay. 1, or 0 (nothing changed) for a placement past the board's edge.
    int SetFEN(std::string_view text) override;
    // The FEN of the board with " 0" and the move number.
    std::string GetFenText() const;

    // Stores a record read from text on the entry at the current index.
    virtual void AddCurrentMoveText(const std::uint8_t* data, std::uint32_t length, std::uint8_t kind,
                                    int lineBreaks);

    // Reads game text into the game at the cursor (callers clear the game
    // first). Returns the error code, 0 when the whole text was read.
    int ParseMovesText(const char* text, std::size_t length);
    int ParseMovesText(std::string_view text) { return ParseMovesText(text.data(), text.size()); }
    // The plain twin: every board the reader needs is replayed by the game.
    int ParseMovesTextPlain(const char* text, std::size_t length);
    int ParseMovesTextPlain(std::string_view text) { return ParseMovesTextPlain(text.data(), text.size()); }

    int ErrorCode() const { return FErrorCode; }
    int GameResult() const { return FGameResult; }
    int LineNumber() const { return FLineNumber; }
    std::size_t LineStart() const { return FLineStart; }
    std::size_t TokenStart() const { return FTokenStart; }
    int CommentLineBreaks() const { return FCommentLineBreaks; }
    const std::string& Message() const { return FMessage; }

    // Move recognition on the board of the game (the position before the move).
    int FindMoveByText(std::string_view text, TMoveCode& move) {
        return vqchess::FindMoveByText(*this, text, move);
    }
    int FindMoveByNormalText(std::string_view text, TMoveCode& move) {
        return vqchess::FindMoveByNormalText(*this, text, move);
    }
    int MatchMoveInput(std::string_view text, TMoveCode& move) {
        return vqchess::MatchMoveInput(*this, FLetters, text, move);
    }
    bool ParseSquarePair(std::string_view text, TMoveCode& move) {
        return vqchess::ParseSquarePair(*this, text, move);
    }
    int ReadSquarePairText(std::string_view text, TMoveCode& move) {
        return vqchess::ReadSquarePairText(*this, text, move);
    }
    bool CanComplete(int pieceType, char c) { return vqchess::CanComplete(*this, pieceType, c); }
    // Clears the game, starts it from the source's current position and
    // reads a plain list of moves. 0, or 111 at the first unreadable move.
    int ReadFromCharStream(TCharStream& stream, ObjPos& source);

    // Adds a move of another game whose board equals this one: the record is
    // rebuilt for this board and gets its notation and check bits.
    void AddRebuiltMove(TMoveCode move);
    // Merges the source's main line up to ply n, with its variations, into
    // this game as a tree: shared moves are stored once, departures become
    // variations. nullMove: a source longer than this game's main line goes
    // into a variation of a null move appended to it. annotations: records of
    // the source's moves are merged too. restart: the merge starts at this
    // game's start instead of its cursor (a set-up source must start where
    // this game's board stands). A non-empty text is added as a comment to the
    // source's ply n. 1 merged, 0 refused (the source does not fit).
    int MergeGameInto(TNota& source, int n, bool nullMove, bool annotations, bool restart,
                      std::string_view text = {});
    int MergeGame(TNota& source);

private:
    class TReader;
    int ParseMovesTextOf(const char* text, std::size_t length, bool plain);

    void WriteLine();
    void WriteBlocksOfEmptyLine();
    // The NAG a record is written as, when it is a sign that has one.
    std::optional<std::string> BareSign(int kind, std::span<const std::uint8_t> bytes, bool black) const;
    // The body of a comment; `marked` when a kind marker stands before it.
    std::string CommentBody(bool black, std::string_view raw, bool marked) const;
    // Which records of an entry are written: all of them; those standing
    // before a variation's first move (on its end marker); or those standing
    // after the closed variation.
    enum class TRecords { All, BeforeLine, AfterLine };
    void WriteMoveComments(int entry, bool black, TRecords which = TRecords::All);
    // The variation of the block at `start`, in parentheses, with the texts
    // of its markers before its first move and after its ")".
    void WriteBlock(int start, bool black, bool fromMove);
    void WriteGameComments(std::uint32_t kinds);
    struct TSavedCursor {
        int Index;
        bool After;  // the board showed the position after the current move
    };
    // Saves the cursor, goes to the start with valid move flags and empties
    // the output; EndWriting ends the text and puts the cursor back.
    TSavedCursor BeginWriting(bool wrapping);
    void EndWriting(TSavedCursor saved);

    TPieceLetters FLetters;
    TGameTextLines FLines;
    int FErrorCode = ntOk;
    int FGameResult = grNone;
    int FLineNumber = 1;
    std::size_t FScanPosition = 0;
    std::size_t FLineStart = 0;
    std::size_t FTokenStart = 0;
    int FCommentLineBreaks = 0;
    std::uint8_t FSignKindOffset = 0;
    bool FKindMarkers = true;
    bool FNagSigns = false;
    bool FPlainEvaluations = false;
    bool FPgnInput = false;
    std::string FMessage;
    // The reader's boards by ply and its lines left for variations, kept
    // between games.
    struct TReadLine {
        int Known;   // plies whose boards were known on the line
        int Shared;  // plies it shares with the variation
    };
    std::vector<TBoardBlock> FReadBoards;
    std::vector<TReadLine> FReadLines;
};

// Move text of game text: "Z0", "(", ")", "0-0", "e4", "ed5", "e8Q", "Nbd2",
// with "#" for mate or "+" for check.
std::string MoveToPgnText(TMoveCode move);
// The same with the game's own piece letters.
std::string MoveToTextParts(const TNota& game, TMoveCode move);
// The moves of the game's current line separated by blanks; the cursor ends
// at the start.
std::string LineMovesToText(ObjPos& game);
// A copy of the game in `to`, with the cursor on the same entry and the
// board on the same ply; for operations whose source may be the game itself.
void CopyGameWithCursor(const ObjPos& from, ObjPos& to);

}  // namespace vqchess
