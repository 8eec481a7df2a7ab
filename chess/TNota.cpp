// TNota: piece letters, FEN start, move texts and the game-text writer.
#include "chess/TNota.h"

#include <algorithm>

#include "chess/TNotaEval.h"
#include "chess/TNotaGlyphs.h"

namespace vqchess {

namespace {

// Kinds of the start's records written before the moves; the rest follow them.
// Signs and evaluations of the game stand at its start as well: written
// after the moves they would read back as the last move's.
constexpr std::uint32_t kBeforeMovesKinds =
    (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 9) |
    (1u << 11) | (1u << 13) | (1u << 15) | (1u << 17) | (1u << 19) | (1u << 21) | (1u << 25) | (1u << 29);
constexpr std::uint32_t kAfterMovesKinds = (1u << 4) | (1u << 8) | (1u << 10) | (1u << 12) | (1u << 14) |
                                           (1u << 16) | (1u << 18) | (1u << 20) | (1u << 22) | (1u << 23) |
                                           (1u << 24);

// Move signs with a standard NAG of their own: $1…$6.
constexpr std::string_view kSignTexts[] = {"!", "?", "!!", "??", "!?", "?!"};

constexpr bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}

bool IsEvaluationKind(int kind) {
    return kind == kKindEvaluation || kind == kKindEngineEvaluation;
}

std::string TrimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string MoveText(TMoveCode m, const TPieceLetters* letters) {
    if (MoveIsVariationStart(m)) return "(";
    if (MoveIsVariationEnd(m)) return ")";
    if (MoveIsNull(m)) return "Z0";
    auto letter = [letters](int type) -> std::string {
        if (letters) return letters->Letter(type);
        return std::string(1, PieceLetters[type & 7]);
    };
    std::string s;
    const int castling = MoveCastlingSide(m);
    if (castling != 0) {
        s = castling > 0 ? "0-0" : "0-0-0";
    } else if (MoveMovingPieceType(m) == ptPawn) {
        if (SquareFile(MoveFromSquare(m)) != SquareFile(MoveToSquare(m))) s += MoveFromFileChar(m);
        s += SquareName(MoveToSquare(m));
        if (MoveIsPromotion(m)) s += letter(MovePieceType(m));
    } else {
        s = letter(MovePieceType(m));
        if (MoveNeedsFromFile(m)) s += MoveFromFileChar(m);
        if (MoveNeedsFromRank(m)) s += MoveFromRankChar(m);
        s += SquareName(MoveToSquare(m));
    }
    if (MoveIsMate(m))
        s += '#';
    else if (MoveIsCheck(m))
        s += '+';
    return s;
}

}  // namespace

std::string MoveToPgnText(TMoveCode move) {
    return MoveText(move, nullptr);
}

std::string MoveToTextParts(const TNota& game, TMoveCode move) {
    return MoveText(move, &game.PieceLetters());
}

std::string LineMovesToText(ObjPos& game) {
    std::string s;
    for (int p = game.FirstPly(); p <= game.LastPly(); ++p) {
        game.GoToPly(p, false);
        if (!s.empty()) s += ' ';
        s += MoveToPgnText(game.GetCurrentMove());
    }
    game.GoToStart();
    return s;
}

TNota::TNota() : TAnt() {}

TNota::TNota(std::uint32_t n) : TAnt(n) {}

std::unique_ptr<TNota> TNota::CreateWithCapacity(std::uint32_t n) const {
    return std::make_unique<TNota>(n);
}

void TNota::SetPieceLetters(std::span<const std::string_view, 6> letters) {
    FLetters.Set(letters);
}

std::string TNota::MoveNumberText(int ply) const {
    const int p = ply + StartPly();
    return std::to_string((p + 1) / 2) + ((p & 1) ? "." : "...");
}

int TNota::SetFEN(std::string_view text) {
    if (TGenerator::SetFEN(text) != 1) return 0;  // unreadable placement: nothing changed
    // The full-move field is the sixth; a missing or zero number counts as 1.
    int field = 1;
    int moveNumber = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            ++field;
        } else if (field == 6 && text[i] >= '0' && text[i] <= '9') {
            if (moveNumber < 100000) moveNumber = moveNumber * 10 + (text[i] - '0');
        }
    }
    if (moveNumber == 0) moveNumber = 1;
    TStartBlock& start = StartBlock();
    const TBoardBlock& board = BoardBlock();
    std::copy(std::begin(board.Kinds), std::end(board.Kinds), std::begin(start.Kinds));
    std::copy(std::begin(board.Squares), std::end(board.Squares), std::begin(start.Squares));
    start.Side = board.Side;
    start.SetUp = 1;
    start.EnPassant = static_cast<std::uint8_t>(GetEnPassantSquare());
    start.SetStartPly((moveNumber * 2 - 2 + board.Side) & 0xFFFF);
    GoToStart();
    return 1;
}

std::string TNota::GetFenText() const {
    return GetFEN() + " 0 " + std::to_string((StartPly() + BoardPly() + 2) / 2);
}

void TNota::AddCurrentMoveText(const std::uint8_t* data, std::uint32_t length, std::uint8_t kind, int) {
    AppendTextData(CurrentIndex(), kind, length, data);
}

std::optional<std::string> TNota::BareSign(int kind, std::span<const std::uint8_t> bytes, bool black) const {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::optional<std::string> nag;
    if (FNagSigns && kind == kKindMoveSigns) {
        const auto sign = std::find(std::begin(kSignTexts), std::end(kSignTexts), text);
        if (sign != std::end(kSignTexts)) nag = "$" + std::to_string(sign - std::begin(kSignTexts) + 1);
        if (IsNagText(text)) nag = std::string(text);
    }
    if (!nag && bytes.size() == 1) {
        if (const auto glyph = GlyphToText(bytes[0], black); glyph && IsNagText(*glyph))
            nag = std::string(*glyph);
    }
    if (!nag) return std::nullopt;
    const std::string reading = NagSignText(*nag);
    if (reading.empty()) return std::nullopt;  // "$0" would read back as nothing
    // With kind markers every record reads back as it was: a NAG only for a
    // sign that comes back as the same sign.
    if (FKindMarkers && (kind != kKindMoveSigns || reading != text)) return std::nullopt;
    return nag;
}

std::string TNota::CommentBody(bool black, std::string_view raw, bool marked) const {
    std::string text = CommentText(black, raw, FKindMarkers);
    if (!FKindMarkers) text = TrimRight(std::move(text));
    // Text that the reader would take for a kind marker or an evaluation
    // starts with an escaped character instead.
    const bool markerLike = text.size() >= 3 && text[0] == '%' && IsDigitChar(text[1]) &&
                            IsDigitChar(text[2]) && (text[1] - '0') * 10 + (text[2] - '0') < 32;
    const bool scoreLike = !text.empty() && (text[0] == '+' || text[0] == '-' || IsDigitChar(text[0]));
    std::uint8_t kind = 0;
    std::string data;
    if ((markerLike && !marked) || (scoreLike && ParseEvaluationComment(text, kind, data))) {
        const auto first = static_cast<unsigned char>(text[0]);
        std::string code = "^000";
        code[1] = static_cast<char>('0' + first / 100);
        code[2] = static_cast<char>('0' + first / 10 % 10);
        code[3] = static_cast<char>('0' + first % 10);
        text.replace(0, 1, code);
    }
    return text;
}

void TNota::WriteMoveComments(int entry, bool black, TRecords which) {
    std::uint32_t count = 0;
    std::uint32_t kinds = 0;
    GetAnnotationInfo(entry, count, kinds);
    const bool after = which == TRecords::AfterLine;
    for (std::uint32_t i = 1; i <= count; ++i) {
        const auto stored = GetTextKind(entry, i);
        if (which != TRecords::All && IsAfterVariationKind(stored) != after) continue;
        // After a ")" a record is written as the comment of its kind would be
        // after a move, but always in braces: a bare NAG there would read back
        // as a sign of the move.
        const int kind = static_cast<int>(after ? stored & (kKindAfterVariation - 1) : stored);
        std::uint32_t length = 0;
        const std::uint8_t* data = nullptr;
        GetTextData(entry, i, length, data);
        const std::span<const std::uint8_t> bytes(data, length);
        if (IsEvaluationKind(kind) && !FPlainEvaluations) {
            std::string text = EvaluationText(kind, bytes);
            if (after && text.front() != '{') text = "{" + TrimRight(std::move(text)) + "} ";  // "$13"
            FLines.AppendWrapped(text);
            continue;
        }
        FLines.FlushLine(60);
        std::string raw(bytes.begin(), bytes.end());
        // Without markers trailing blanks go; with them the bytes come back whole.
        if (!FKindMarkers) raw = TrimRight(std::move(raw));
        const auto rawBytes = std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
        // Without markers a short text reads back as a move sign whatever its kind.
        const int signKind = FKindMarkers || raw.size() > 4 ? kind : kKindMoveSigns;
        if (const auto nag = after ? std::nullopt : BareSign(signKind, rawBytes, black)) {
            FLines.AppendWrapped(*nag + " ");
            continue;
        }
        const bool plain =
            (kind == kKindMoveSigns && raw.size() <= 4) || (kind == kKindComment && raw.size() > 4);
        std::string marker;
        if (!plain && FKindMarkers) {
            marker = "%";
            marker += static_cast<char>('0' + kind / 10 % 10);
            marker += static_cast<char>('0' + kind % 10);
        }
        FLines.AppendWrapped("{" + marker + CommentBody(black, raw, !marker.empty()) + "} ");
    }
}

// The records of the game itself (entry 0) of the kinds in the set. Nothing
// is written bare before the first move: other readers take a NAG there for
// the end of the game. With kind markers each record is a comment of its
// own, in order, so that it reads back as it was; without them evaluations
// come first and the texts are joined into one comment.
void TNota::WriteGameComments(std::uint32_t kindSet) {
    std::uint32_t count = 0;
    std::uint32_t kinds = 0;
    GetAnnotationInfo(0, count, kinds);
    if ((kinds & kindSet) == 0) return;
    std::string joined;
    for (std::uint32_t i = 1; i <= count; ++i) {
        const int kind = static_cast<int>(GetTextKind(0, i));
        if (kind > 31 || !(kindSet & (1u << kind))) continue;
        std::uint32_t length = 0;
        const std::uint8_t* data = nullptr;
        GetTextData(0, i, length, data);
        const std::span<const std::uint8_t> bytes(data, length);
        if (IsEvaluationKind(kind) && !FPlainEvaluations) {
            std::string text = EvaluationText(kind, bytes);
            if (text.front() != '{') text = "{" + TrimRight(std::move(text)) + "} ";  // "$13"
            FLines.AppendWrapped(text);
            continue;
        }
        const std::string_view raw(reinterpret_cast<const char*>(data), length);
        if (FKindMarkers) {
            FLines.AppendWrapped("{" + CommentBody(false, raw, false) + "} ");
            continue;
        }
        if (!joined.empty()) joined += ' ';
        joined += raw;
    }
    const std::string text = CommentBody(false, joined, false);
    if (text.find_first_not_of(' ') != std::string::npos) FLines.AppendWrapped("{" + text + "} ");
}

// A line without moves may still hold variations (read from a "(" before
// any move of its line): each is written in its own parentheses, so that
// reading the text gives them back in the same place.
void TNota::WriteBlocksOfEmptyLine() {
    const bool black = ((FirstPly() + StartPly()) & 1) == 0;
    std::vector<int> starts;
    for (int j = PlyEntryIndex(FirstPly()) - 1; j > 0 && IsVariationEnd(j);) {
        const int start = FindBlockStart(j);
        if (start <= 0) break;
        starts.insert(starts.begin(), start);
        j = start - 1;
    }
    for (const int start : starts) WriteBlock(start, black, false);
}

void TNota::WriteBlock(int start, bool black, bool fromMove) {
    const int ply = CurrentPly();
    const int end = FindBlockEnd(start);
    FLines.FlushLine(50);
    FLines.AppendWrapped("( ");
    // A comment read before a variation's first move is kept on the
    // variation's end marker (marker records may also stand on its start):
    // both are written where the reader found them.
    WriteMoveComments(start, black);
    if (end > 0) WriteMoveComments(end, black, TRecords::BeforeLine);
    if (fromMove) {
        EnterVariationAt(start);
    } else {
        GoToIndex(start, false);
    }
    WriteLine();
    EndVariation();
    if (fromMove) GoToPly(ply, false);
    FLines.AppendWrapped(") ");
    if (end > 0) WriteMoveComments(end, black, TRecords::AfterLine);
}

void TNota::WriteLine() {
    const int first = FirstPly();
    const int last = LastPly();
    if (first > last) WriteBlocksOfEmptyLine();
    for (int p = first; p <= last; ++p) {
        GoToPly(p, false);
        const TMoveCode m = GetCurrentMove();
        const bool black = SideToMove() == Black;
        if (p == first || ((p + StartPly()) & 1)) FLines.AppendWrapped(MoveNumberText(p) + " ");
        FLines.AppendWrapped(MoveToPgnText(m) + " ");
        WriteMoveComments(CurrentIndex(), black);
        std::vector<int> starts;
        ListVariations(starts);
        for (const int start : starts) WriteBlock(start, black, true);
        FLines.FlushLine(p == last ? 70 : 60);
    }
}

TNota::TSavedCursor TNota::BeginWriting(bool wrapping) {
    const TSavedCursor saved{CurrentIndex(), BoardPly() == CurrentPly()};
    GoToStart();
    if (!FlagsValid()) RecomputeMoveFlags();
    GoToStart();
    FLines.Reset();
    FLines.SetWrapping(wrapping);
    // Long comments are broken only where reading gives them back unchanged.
    FLines.SetExactCuts(true);
    return saved;
}

void TNota::EndWriting(TSavedCursor saved) {
    FLines.Finish();
    FLines.SetWrapping(true);
    GoToStart();
    if (saved.Index > 0) GoToIndex(saved.Index, saved.After);
}

std::string_view TNota::WriteGameText() {
    const TSavedCursor saved = BeginWriting(true);
    if (StartBlock().SetUp) {
        FLines.Append("[SetUp \"1\"]");
        FLines.FlushLineAlways();
        FLines.Append("[FEN \"" + GetFenText() + "\"]");
        FLines.FlushLineAlways();
    }
    FLines.FlushLineAlways();
    WriteGameComments(kBeforeMovesKinds);
    WriteLine();
    GoToStart();
    WriteGameComments(kAfterMovesKinds);
    EndWriting(saved);
    return FLines.Buffer();
}

std::string TNota::GetMovesText() {
    const TSavedCursor saved = BeginWriting(false);
    WriteMoveComments(0, StartBlock().Side != 0);
    WriteLine();
    EndWriting(saved);
    return FLines.Buffer();
}

int TNota::ReadFromCharStream(TCharStream& stream, ObjPos& source) {
    Clear();
    AssignGame(source);
    for (;;) {
        stream.SkipBlanks();
        while (!stream.AtEnd() && stream.PeekChar() >= '0' && stream.PeekChar() <= '9') stream.ReadChar();
        while (!stream.AtEnd() && stream.PeekChar() == '.') stream.ReadChar();
        stream.SkipBlanks();
        const std::string token = stream.ReadToken();
        if (stream.PeekChar() == '+') stream.ReadChar();
        if (token.empty()) break;
        TMoveCode move;
        if (!ParseSquarePair(token, move) && FindMoveByText(token, move) != mtFound &&
            MatchMoveInput(token + " ", move) != mtFound) {
            GoToStart();
            return ntBadNotation;
        }
        AddMove(move, true);
    }
    GoToStart();
    return ntOk;
}

}  // namespace vqchess
