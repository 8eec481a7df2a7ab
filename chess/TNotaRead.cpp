// TNota: the game-text reader.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <vector>

#include "base/PgnLayout.h"
#include "chess/TNota.h"
#include "chess/TNotaEval.h"
#include "chess/TNotaGlyphs.h"
#include "chess/TextFunctions.h"

namespace vqchess {

namespace {

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// Classes of the characters of a move token: kEnds for those that end it
// (blanks and controls, and ! # $ ( ) * + ; ? [ ] {: a NAG may stand against
// its move), kAltered for those that NormalizeMoveText drops or changes.
enum : std::uint8_t { kEnds = 1, kAltered = 2 };
constexpr std::array<std::uint8_t, 256> kTokenChar = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c <= 32; ++c) table[static_cast<std::size_t>(c)] = kEnds;
    for (const char c : std::string_view("!#$()*+;?[]{")) table[static_cast<unsigned char>(c)] = kEnds;
    for (int u = 0; u < 256; ++u)
        if (NormalizingAlters(static_cast<char>(u))) table[static_cast<std::size_t>(u)] |= kAltered;
    return table;
}();
bool EndsToken(char c) {
    return (kTokenChar[static_cast<unsigned char>(c)] & kEnds) != 0;
}

struct TResultText {
    std::string_view Text;
    int Result;
};
constexpr TResultText kResults[] = {
    {"*", grNone}, {"1-0", grWhiteWins}, {"1/2-1/2", grDraw}, {"0-1", grBlackWins}};

bool HasByte(std::string_view text, char c) {
    return !text.empty() && std::memchr(text.data(), c, text.size()) != nullptr;
}

// Evaluation signs of PGN text and their NAGs, longer forms first.
struct TReadSign {
    std::string_view Text;
    std::string_view Nag;
};
constexpr TReadSign kReadSigns[] = {{"+/-", "$16"}, {"-/+", "$17"}, {"+/=", "$14"},
                                    {"=/+", "$15"}, {"+-", "$18"},  {"-+", "$19"},
                                    {"+=", "$14"},  {"=+", "$15"},  {"=", "$10"}};

// Length of a dash at p: "-", or one of the UTF-8 hyphens and dashes
// (U+2010…U+2015) and the minus sign (U+2212); 0 for none.
std::size_t DashLength(std::string_view t, std::size_t p) {
    if (p < t.size() && t[p] == '-') return 1;
    if (p + 3 > t.size()) return 0;
    const auto b0 = static_cast<unsigned char>(t[p]);
    const auto b1 = static_cast<unsigned char>(t[p + 1]);
    const auto b2 = static_cast<unsigned char>(t[p + 2]);
    if (b0 == 0xE2 && b1 == 0x80 && b2 >= 0x90 && b2 <= 0x95) return 3;
    if (b0 == 0xE2 && b1 == 0x88 && b2 == 0x92) return 3;
    return 0;
}

// Length of a score at p: "1", "0", "1/2", or "½" (UTF-8 or the one byte
// of the 8-bit code pages); its value in halves in `halves`.
std::size_t ScoreLength(std::string_view t, std::size_t p, int& halves) {
    if (p >= t.size()) return 0;
    const auto c = static_cast<unsigned char>(t[p]);
    if (c == '1' && p + 2 < t.size() && t[p + 1] == '/' && t[p + 2] == '2') {
        halves = 1;
        return 3;
    }
    if (c == '1' || c == '0') {
        halves = c == '1' ? 2 : 0;
        return 1;
    }
    if (c == 0xBD) {
        halves = 1;
        return 1;
    }
    if (c == 0xC2 && p + 1 < t.size() && static_cast<unsigned char>(t[p + 1]) == 0xBD) {
        halves = 1;
        return 2;
    }
    return 0;
}

// The token with its UTF-8 dashes turned into "-".
std::string AsciiDashes(std::string_view token) {
    std::string out;
    for (std::size_t i = 0; i < token.size();) {
        const std::size_t n = token[i] == '-' ? 0 : DashLength(token, i);
        if (n > 0) {
            out += '-';
            i += n;
        } else {
            out += token[i++];
        }
    }
    return out;
}

}  // namespace

// One pass over a text; the game and its error fields are the TNota's.
//
// Entering and leaving a variation moves the board back to a ply before the
// line's last move, which the game does by replaying the line from its
// start. The reader keeps the board before each move it reads, by ply of
// the line it is on, and offers the one needed to the game (OfferBoard);
// the plain reader leaves the game to replay.
class TNota::TReader {
public:
    TReader(TNota& game, std::string_view text, bool plain)
        : g_(game),
          t_(text),
          plain_(plain),
          pgn_(game.FPgnInput),
          // Boards are kept only for a text that may hold a variation.
          keep_(!plain && (HasByte(text, '(') || HasByte(text, '[') || (!pgn_ && HasByte(text, ';')))),
          boards_(game.FReadBoards),
          lines_(game.FReadLines) {
        lines_.clear();
    }

    int Run() {
        if (!ReadFenTag()) return g_.FErrorCode;
        expected_ = g_.StartBlock().SetUp ? g_.StartPly() + 1 : 1;
        while (pos_ < t_.size()) {
            const char c = t_[pos_];
            if (IsBlankOrControl(c)) {
                SkipBlank();
                continue;
            }
            g_.FTokenStart = pos_;
            // "%" in the first column: an escape line, passed over whole.
            if (pgn_ && c == '%' && pos_ == g_.FLineStart) {
                const std::size_t end = t_.find_first_of("\r\n", pos_);
                pos_ = end == std::string_view::npos ? t_.size() : end;
                continue;
            }
            // A letter starts a move, as ReadItem would take it.
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                if (!ReadMove()) break;
                continue;
            }
            // In PGN text a digit starts a move number, as ReadItem would
            // take it, unless it is a "1" that may start a result ("1-0",
            // "1/2-1/2", a UTF-8 dash): one before a digit or a dot cannot.
            if (pgn_ && !plain_ && c >= '1' && c <= '9' &&
                (c != '1' || (pos_ + 1 < t_.size() && (IsDigit(t_[pos_ + 1]) || t_[pos_ + 1] == '.')))) {
                ReadPgnMoveNumber();
                continue;
            }
            if (pgn_) {
                if (ReadPgnResult()) {
                    if (g_.LineDepth() == 0) break;
                    continue;
                }
            } else if (g_.LineDepth() == 0 && ReadResult()) {
                break;
            }
            lineEndKnown_ = false;
            if (!ReadItem(c)) break;
        }
        g_.FScanPosition = pos_;
        return g_.FErrorCode;
    }

private:
    bool Fail(int code, std::string message) {
        g_.FErrorCode = code;
        g_.FMessage = std::move(message);
        return false;
    }

    void SkipBlank() {
        const char c = t_[pos_++];
        if (c == '\r' || c == '\n') {
            const char pair = c == '\r' ? '\n' : '\r';
            if (pos_ < t_.size() && t_[pos_] == pair) ++pos_;
            ++g_.FLineNumber;
            g_.FLineStart = pos_;
        }
    }

    void SkipBlanks() {
        while (pos_ < t_.size() && IsBlankOrControl(t_[pos_])) SkipBlank();
    }

    // Leading tags: [FEN "…"] sets the start position; [SetUp "…"], which
    // the writer puts before it, is passed over. False after an error.
    bool ReadFenTag() {
        for (;;) {
            SkipBlanks();
            if (pos_ >= t_.size() || t_[pos_] != '[') return true;
            std::size_t p = pos_ + 1;
            while (p < t_.size() && IsBlankOrControl(t_[p])) ++p;
            if (TagNameIs(p, "SETUP")) {
                // The tag ends as every reader of PGN text ends it.
                const std::size_t end = vqbytes::TagEnd(t_, pos_);
                if (t_[end - 1] != ']') return true;
                pos_ = end;
                continue;
            }
            if (!TagNameIs(p, "FEN") || !ReadFenValue(p + 3)) return g_.FErrorCode == ntOk;
        }
    }

    // The tag name at p, compared without case and followed by a blank or a quote.
    bool TagNameIs(std::size_t p, std::string_view upper) const {
        if (p + upper.size() > t_.size()) return false;
        for (std::size_t i = 0; i < upper.size(); ++i)
            if ((t_[p + i] & ~0x20) != upper[i]) return false;
        return p + upper.size() == t_.size() || IsBlankOrControl(t_[p + upper.size()]) ||
               t_[p + upper.size()] == '"';
    }

    bool ReadFenValue(std::size_t p) {
        const std::size_t open = t_.find('"', p);
        const std::size_t lineEnd = t_.find_first_of("\r\n]", p);
        if (open == std::string_view::npos || (lineEnd != std::string_view::npos && lineEnd < open)) {
            g_.FTokenStart = pos_;
            return Fail(ntBadFenTag, "Invalid FEN tag: no quoted value.");
        }
        std::size_t close = t_.find('"', open + 1);
        if (close == std::string_view::npos) close = t_.size();
        const std::string_view fen = t_.substr(open + 1, close - open - 1);
        // The placement must be eight ranks of eight squares in the six
        // letters of either colour, and every piece of it must find a place
        // in the game's lists: a FEN changed on reading is refused.
        const bool sound = IsValidFenBoard(fen.substr(0, fen.find_first_of("\r\n")));
        if (!sound || g_.SetFEN(fen) != 1 || PlacedPieces() != PlacementPieces(fen)) {
            if (sound) g_.Clear();
            g_.FTokenStart = pos_;
            return Fail(ntBadFenTag, "Invalid FEN tag: \"" + std::string(fen) + "\".");
        }
        pos_ = close < t_.size() ? close + 1 : close;
        const std::size_t end = t_.find(']', pos_);
        if (end != std::string_view::npos &&
            t_.substr(pos_, end - pos_).find_first_of("\r\n") == std::string_view::npos)
            pos_ = end + 1;
        return true;
    }

    int PlacedPieces() const {
        int n = 0;
        for (int sq = 0; sq < 128; ++sq)
            if ((sq & 0x88) == 0 && IsPieceValue(g_.BoardBlock().Board[sq])) ++n;
        return n;
    }

    static int PlacementPieces(std::string_view fen) {
        int n = 0;
        for (const char c : fen.substr(0, fen.find(' ')))
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++n;
        return n;
    }

    bool ReadResult() {
        const char c = t_[pos_];
        if (c != '*' && c != '0' && c != '1') return false;
        for (const TResultText& r : kResults) {
            if (t_.substr(pos_).starts_with(r.Text)) {
                g_.FGameResult = r.Result;
                pos_ += r.Text.size();
                return true;
            }
        }
        return false;
    }

    // A result as other programs write it: "1-0", "0-1", "1/2-1/2" or "*",
    // with "½" for 1/2 and any dash of ASCII or UTF-8.
    bool ReadPgnResult() {
        // A result starts with "*" or a score ("1", "0", "1/2", "½"):
        // a move number from 2 on is none.
        if (const auto first = static_cast<unsigned char>(t_[pos_]);
            first != '*' && first != '0' && first != '1' && first != 0xBD && first != 0xC2)
            return false;
        if (t_[pos_] == '*') {
            if (g_.LineDepth() == 0) g_.FGameResult = grNone;
            ++pos_;
            return true;
        }
        int white = 0;
        int black = 0;
        const std::size_t a = ScoreLength(t_, pos_, white);
        if (a == 0) return false;
        const std::size_t dash = DashLength(t_, pos_ + a);
        if (dash == 0) return false;
        const std::size_t b = ScoreLength(t_, pos_ + a + dash, black);
        if (b == 0 || white + black != 2) return false;
        const std::size_t end = pos_ + a + dash + b;
        if (end < t_.size() && !EndsToken(t_[end]) && t_[end] != '.') return false;
        if (g_.LineDepth() == 0)
            g_.FGameResult = white == 2 ? grWhiteWins : white == 0 ? grBlackWins : grDraw;
        pos_ = end;
        return true;
    }

    // An evaluation sign of PGN text at the position, added as its NAG.
    bool ReadPgnSign() {
        // A lone "+" (a check) or "=" is the common case: "=" alone is a sign.
        const char next = pos_ + 1 < t_.size() ? t_[pos_ + 1] : '\0';
        if (t_[pos_] != '=' && next != '+' && next != '-' && next != '/' && next != '=') return false;
        for (const TReadSign& sign : kReadSigns) {
            if (!t_.substr(pos_).starts_with(sign.Text)) continue;
            const std::size_t end = pos_ + sign.Text.size();
            // "+" and "-" go on to a further sign character: not this sign.
            if (end < t_.size() && (t_[end] == '+' || t_[end] == '-' || t_[end] == '/' || t_[end] == '='))
                continue;
            pos_ = end;
            if (const std::string text = NagSignText(sign.Nag); !text.empty()) AddSign(text);
            return true;
        }
        return false;
    }

    // Text read on a main line still without moves (after a variation that
    // stands before its first move) belongs to the game, as before the
    // variation: the cursor goes back to the game's entry.
    void TextBeforeFirstMove() {
        if (g_.LineDepth() == 0 && g_.LastPly() < g_.FirstPly() && g_.CurrentIndex() != 0) g_.GoToStart();
    }

    // A sign before the first move has no move to stand after: it joins the
    // comments of the game, as a comment there would.
    void AddSign(std::string_view sign) {
        TextBeforeFirstMove();
        const int kind = g_.CurrentIndex() == 0 ? kKindGameComment : kKindMoveSigns + g_.FSignKindOffset;
        g_.AddCurrentMoveText(reinterpret_cast<const std::uint8_t*>(sign.data()),
                              static_cast<std::uint32_t>(sign.size()), static_cast<std::uint8_t>(kind), 0);
    }

    bool ReadItem(char c) {
        if (pgn_) {
            switch (c) {
                case ';':
                    ReadLineComment();
                    return true;
                case '-':
                    if (pos_ + 1 < t_.size() && t_[pos_ + 1] == '-' &&
                        (pos_ + 2 == t_.size() || EndsToken(t_[pos_ + 2]))) {
                        pos_ += 2;
                        return AddReadMove(NullMove);
                    }
                    [[fallthrough]];
                case '+':
                case '=':
                    if (ReadPgnSign()) return true;
                    break;
                case '.':
                    while (pos_ < t_.size() && t_[pos_] == '.') ++pos_;
                    return true;
                case '\\':
                    // "\$14" as some exports write a NAG: the backslash is passed over.
                    if (pos_ + 1 < t_.size() && t_[pos_ + 1] == '$') {
                        ++pos_;
                        return true;
                    }
                    break;
                default:
                    break;
            }
        }
        switch (c) {
            case '!':
            case '?': {
                const std::size_t n =
                    pos_ + 1 < t_.size() && (t_[pos_ + 1] == '!' || t_[pos_ + 1] == '?') ? 2 : 1;
                AddSign(t_.substr(pos_, n));
                pos_ += n;
                return true;
            }
            case '#':
            case '+':
            case '-':
                ++pos_;
                return true;
            case '$':
                ReadNag();
                return true;
            case '(':
            case '[':
                if (g_.LineDepth() >= kMaxReadDepth) return Fail(ntBadNotation, "Invalid notation: \"(\".");
                ++pos_;
                BeginVariation();
                // Its first move replaces the previous one; before any move
                // of its line it stands at the line's first ply.
                expected_ = g_.StartPly() + g_.FirstPly();
                numberSeen_ = false;
                return true;
            case ')':
            case ']':
                if (g_.LineDepth() == 0)
                    return Fail(ntBadNotation, std::string("Invalid notation: \"") + c + "\".");
                ++pos_;
                {
                    // Comments right after ")" stand after the variation: its end marker keeps them.
                    const int closed = g_.PlyEntryIndex(g_.LastPly() + 1);
                    LeaveVariation();
                    afterClosed_ = g_.IsVariationEnd(closed) ? closed : 0;
                }
                // Moves go on after the last one of the line left to.
                expected_ = g_.StartPly() + g_.LastPly() + 1;
                numberSeen_ = false;
                return true;
            case ';':
                ++pos_;
                BeginVariation();
                LeaveVariation();
                return true;
            case '{':
                ReadComment();
                return true;
            default:
                break;
        }
        if (c >= '1' && c <= '9') return ReadMoveNumber();
        return ReadMove();
    }

    void ReadNag() {
        std::size_t p = pos_ + 1;
        while (p < t_.size() && IsDigit(t_[p])) ++p;
        const std::string_view text = t_.substr(pos_, p - pos_);
        pos_ = p;
        // A NAG without a glyph stays as its text; "$0" and a bare "$" add nothing.
        if (const std::string sign = NagSignText(text); !sign.empty()) AddSign(sign);
    }

    // The number and its dots, blanks between them included.
    void ReadPgnMoveNumber() {
        const char* const text = t_.data();
        const std::size_t size = t_.size();
        std::size_t end = pos_;
        while (end < size && IsDigit(text[end])) ++end;
        // The usual "12. e4": one dot, then a character the loop below
        // passes over, then one that is no blank and no dot.
        if (end + 2 < size && text[end] == '.' && text[end + 1] != '.' && text[end + 2] != '.' &&
            text[end + 2] != ' ' && text[end + 2] != '\t') {
            pos_ = end + 1;
            return;
        }
        for (std::size_t p = end;;) {
            while (p < size && (text[p] == ' ' || text[p] == '\t')) ++p;
            if (p >= size || text[p] != '.') break;
            while (p < size && text[p] == '.') ++p;
            end = p;
        }
        pos_ = end;
    }

    bool ReadMoveNumber() {
        if (pgn_) {
            if (!plain_) {
                ReadPgnMoveNumber();
                return true;
            }
            while (pos_ < t_.size() && IsDigit(t_[pos_])) ++pos_;
            for (std::size_t p = pos_;;) {
                while (p < t_.size() && (t_[p] == ' ' || t_[p] == '\t')) ++p;
                if (p >= t_.size() || t_[p] != '.') break;
                while (p < t_.size() && t_[p] == '.') ++p;
                pos_ = p;
            }
            return true;
        }
        const std::size_t start = pos_;
        long number = 0;
        while (pos_ < t_.size() && IsDigit(t_[pos_])) {
            if (number <= 100000) number = number * 10 + (t_[pos_] - '0');
            ++pos_;
        }
        SkipBlanks();
        int dots = 0;
        while (pos_ < t_.size() && t_[pos_] == '.') {
            ++dots;
            ++pos_;
        }
        const bool blackExpected = (expected_ & 1) == 0;
        const bool matches = number == (expected_ + 1) / 2 && (dots >= 2) == blackExpected;
        // A number for Black's move may repeat White's ("1. e4 {…} 1... e5").
        if (numberSeen_ && !(matches && blackExpected)) {
            g_.FTokenStart = start;
            return Fail(ntUnexpectedNumber, std::string("Unexpected number: \"") + t_[start] + "\".");
        }
        if (!matches) {
            g_.FTokenStart = start;
            return Fail(ntBadMoveNumber, "Invalid move number: \"\". Expected: \"" +
                                             g_.MoveNumberText(expected_ - g_.StartPly()) + "\".");
        }
        numberSeen_ = true;
        return true;
    }

    void ReadComment() {
        std::size_t close = t_.find('}', pos_ + 1);
        if (close == std::string_view::npos) close = t_.size();
        std::string_view body = t_.substr(pos_ + 1, close - pos_ - 1);
        const std::size_t bodyStart = pos_ + 1;
        pos_ = close < t_.size() ? close + 1 : close;
        CountCommentLines(body, bodyStart);
        AddComment(body);
    }

    // ";" and the rest of its line, a comment as one in braces; the line
    // end is left to SkipBlank.
    void ReadLineComment() {
        std::size_t end = t_.find_first_of("\r\n", pos_ + 1);
        if (end == std::string_view::npos) end = t_.size();
        std::string_view body = t_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end;
        while (!body.empty() && IsBlankOrControl(body.front())) body.remove_prefix(1);
        while (!body.empty() && IsBlankOrControl(body.back())) body.remove_suffix(1);
        if (!body.empty()) AddComment(body);
    }

    void AddComment(std::string_view body) {
        if (afterClosed_ == 0) TextBeforeFirstMove();
        int kind = -1;
        if (body.size() >= 3 && body[0] == '%' && IsDigit(body[1]) && IsDigit(body[2])) {
            const int marked = (body[1] - '0') * 10 + (body[2] - '0');
            if (marked < 32) {
                kind = marked;
                body.remove_prefix(3);
            }
        }
        std::uint8_t evalKind = 0;
        std::string data;
        int breaks = 0;
        if (ParseEvaluationComment(body, evalKind, data)) {
            kind = evalKind;
        } else {
            data = UnescapeComment(body, breaks, pgn_);
            if (kind < 0) kind = data.size() > 4 ? kKindComment : kKindMoveSigns;
            if (g_.CurrentIndex() == 0 && afterClosed_ == 0) kind = kKindGameComment;
        }
        g_.FCommentLineBreaks = breaks;
        if (afterClosed_ > 0) {
            g_.AppendTextData(afterClosed_, static_cast<std::uint8_t>(kind | kKindAfterVariation),
                              static_cast<std::uint32_t>(data.size()),
                              reinterpret_cast<const std::uint8_t*>(data.data()));
            return;
        }
        g_.AddCurrentMoveText(reinterpret_cast<const std::uint8_t*>(data.data()),
                              static_cast<std::uint32_t>(data.size()), static_cast<std::uint8_t>(kind),
                              breaks);
    }

    // Keeps the line count of the text across a comment's body: a line ends
    // at "\r", "\r\n" or "\n". Without a "\r" the line feeds are found by
    // memchr; the plain reader looks at every byte.
    void CountCommentLines(std::string_view body, std::size_t bodyStart) {
        if (!plain_ && std::memchr(body.data(), '\r', body.size()) == nullptr) {
            const char* const first = body.data();
            const char* const end = first + body.size();
            for (const char* p = first;
                 (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr;) {
                ++p;
                ++g_.FLineNumber;
                g_.FLineStart = bodyStart + static_cast<std::size_t>(p - first);
            }
            return;
        }
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (body[i] == '\r' || (body[i] == '\n' && (i == 0 || body[i - 1] != '\r'))) {
                ++g_.FLineNumber;
                g_.FLineStart = bodyStart + i + 1;
            }
        }
    }

    bool ReadMove() {
        const std::size_t start = pos_;
        // The classes of the token's characters, gathered as it is scanned.
        const char* const text = t_.data();
        const std::size_t size = t_.size();
        std::size_t p = start;
        unsigned classes = 0;
        for (; p < size; ++p) {
            const unsigned c = kTokenChar[static_cast<unsigned char>(text[p])];
            if (c & kEnds) break;
            classes |= c;
        }
        pos_ = p;
        if (pos_ == start) {
            ++pos_;  // a lone delimiter with no meaning here ("*" in a variation)
            return true;
        }
        const std::string_view token = t_.substr(start, pos_ - start);
        // A drop ("Q@h5") is no move of this chess, whatever square it names.
        if (pgn_ && token.find('@') != std::string_view::npos) {
            g_.FTokenStart = start;
            return Fail(ntBadNotation, "Invalid notation: \"" + std::string(token) + "\".");
        }
        if (pgn_ && token == "inf") {
            lineEndKnown_ = false;
            AddSign(NagSignText("$13"));
            return true;
        }
        // Moves are appended to the current line, on the board after its last
        // move (where the cursor stands already after a move was read).
        const bool atLineEnd = (lineEndKnown_ && !plain_) || g_.AtLineEnd();
        if (!atLineEnd) g_.GoToPly(g_.LastPly(), true);
        TMoveCode move;
        if (token == "Z0") {
            move = NullMove;
        } else if (!FindMove(token, !plain_ && (classes & kAltered) == 0, move)) {
            g_.FTokenStart = start;
            return Fail(ntBadNotation, "Invalid notation: \"" + std::string(token) + "\".");
        }
        // Finding the move reads the position only: a cursor that stood at
        // the line's end stands there still.
        return AddReadMove(move, atLineEnd);
    }

    // A square pair, bare or long algebraic ("b8d7", "b1-a3", "Nb1-a3",
    // "e4xd5"), is the move of its squares or none: "b8d7" is the knight's
    // move, and "b1-a3" is never read as a bishop's from the first rank.
    // Normal: no character of the token is one that normalising alters.
    __attribute__((always_inline)) bool FindMove(std::string_view token, bool normal, TMoveCode& move) {
        // Shorter texts ("e4", "Nf3") have no pair.
        if (token.size() >= 4) {
            if (const int pair = g_.ReadSquarePairText(token, move); pair != mtInvalid)
                return pair == mtFound;
        }
        const int found = normal ? g_.FindMoveByNormalText(token, move) : g_.FindMoveByText(token, move);
        if (found == mtFound || g_.MatchMoveInput(token, move) == mtFound) return true;
        if (!pgn_ || token.find('\xE2') == std::string_view::npos) return false;
        const std::string ascii = AsciiDashes(token);
        if (const int pair = g_.ReadSquarePairText(ascii, move); pair != mtInvalid) return pair == mtFound;
        return g_.FindMoveByText(ascii, move) == mtFound || g_.MatchMoveInput(ascii, move) == mtFound;
    }

    // Adds a move found on the board after the line's last move; atLineEnd:
    // the cursor is known to stand at the line's end.
    __attribute__((always_inline)) bool AddReadMove(TMoveCode move, bool atLineEnd = false) {
        if (!atLineEnd && !g_.AtLineEnd()) g_.GoToPly(g_.LastPly(), true);
        const bool black = g_.SideToMove() == Black;
        if (keep_) KeepBoard();
        g_.AddMoveRaw(move);
        g_.ApplyMove(move);
        g_.SetSideToMove(black ? White : Black);
        g_.FSignKindOffset = 0;
        afterClosed_ = 0;
        ++expected_;
        if (black) numberSeen_ = false;
        // A move appended stands at the line's end (AddMoveRaw: the cursor,
        // the board and the line's last ply on its entry).
        assert(g_.AtLineEnd());
        lineEndKnown_ = true;
        return true;
    }

    // The board before the move about to be added: the board of the line's
    // last ply, where the cursor stands.
    void KeepBoard() {
        const int q = g_.BoardPly();
        if (q != g_.LastPly() || q != g_.CurrentPly() || q < 0) {
            known_ = std::min(known_, q - 1);
            return;
        }
        const auto at = static_cast<std::size_t>(q);
        if (at >= boards_.size()) boards_.resize(std::max<std::size_t>(2 * boards_.size(), at + 64));
        boards_[at] = g_.BoardBlock();
        known_ = known_ >= q - 1 ? q : known_;
    }

    // A variation before the last move of the line: the game goes to the
    // ply before that move.
    void BeginVariation() {
        afterClosed_ = 0;
        const int last = g_.LastPly();
        const bool offer = keep_ && last >= 2 && g_.CurrentPly() == last && g_.BoardPly() == last &&
                           last >= g_.FirstPly() && known_ >= last - 1;
        if (offer) g_.OfferBoard(last - 1, &boards_[static_cast<std::size_t>(last - 1)]);
        g_.BeginVariationAtPreviousPly();
        g_.OfferBoard(-1, nullptr);
        // The new line shares the plies up to the one before its first.
        const int shared = g_.FirstPly() - 1;
        lines_.push_back({known_, shared});
        known_ = std::min(known_, shared);
    }

    // Back to the enclosing line: the game shows the ply before the shared
    // ones' last, then steps on.
    void LeaveVariation() {
        int restored = -1;
        int target = -1;
        if (!lines_.empty()) {
            const TReadLine line = lines_.back();
            lines_.pop_back();
            restored = std::min(line.Known, line.Shared);
            target = g_.CursorMode() == 1 ? line.Shared : line.Shared - 1;
        }
        if (keep_ && target >= 1 && restored >= target)
            g_.OfferBoard(target, &boards_[static_cast<std::size_t>(target)]);
        g_.LeaveVariation();
        g_.OfferBoard(-1, nullptr);
        known_ = restored;
    }

    TNota& g_;
    std::string_view t_;
    const bool plain_;
    const bool pgn_;
    const bool keep_;
    // Board of each ply of the current line, known for plies 0 … known_.
    std::vector<TBoardBlock>& boards_;
    int known_ = -1;
    // Lines left for the variations being read.
    std::vector<TReadLine>& lines_;
    std::size_t pos_ = 0;
    int expected_ = 1;
    bool numberSeen_ = false;
    // The cursor stands at the line's end, where the last move read left
    // it: nothing read since (blanks, move numbers, results) moves it.
    // Anything ReadItem reads clears it.
    bool lineEndKnown_ = false;
    // The end marker of the variation just closed while only comments, signs
    // and move numbers followed its ")"; 0 otherwise.
    int afterClosed_ = 0;
};

int TNota::ParseMovesText(const char* text, std::size_t length) {
    return ParseMovesTextOf(text, length, false);
}

int TNota::ParseMovesTextPlain(const char* text, std::size_t length) {
    return ParseMovesTextOf(text, length, true);
}

int TNota::ParseMovesTextOf(const char* text, std::size_t length, bool plain) {
    FErrorCode = ntOk;
    FGameResult = grNone;
    FCommentLineBreaks = 0;
    FSignKindOffset = 0;
    FLineNumber = 1;
    FLineStart = 0;
    FTokenStart = 0;
    FScanPosition = 0;
    FMessage.clear();
    SetFlagsValid(false);
    if (text == nullptr) length = 0;
    TReader reader(*this, std::string_view(text ? text : "", length), plain);
    return reader.Run();
}

}  // namespace vqchess
