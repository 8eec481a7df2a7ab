// The structure of a PGN text, read once for every reader: where each game
// starts, where its tags lie and what they hold, comments ("{}" and ";"),
// escape lines ("%" in the first column), line ends (CR, LF, the pairs and
// the folded three-byte runs) and a UTF-8 byte-order mark. The PGN base's
// index and tag reader, the game module and the printer's splitter all read
// a text through TPgnScan, the first over a window of a file, the others
// over bytes in memory (TPgnBytes).
//
// Each reading has its fast form, which passes over runs of bytes that
// change nothing in one go (kRuns, through base/ByteRuns.h and the bytes at
// hand), and its plain twin, which reads every byte (ScanPgnGames and
// ScanPgnGamesPlain below; base/tests/PgnScanTest.cpp compares them).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteRuns.h"
#include "base/PgnLayout.h"

namespace vqbytes {

// Stops of the runs: line ends, the end of a comment, the bytes that end or
// escape a tag value or end its line.
inline constexpr auto kPgnLineEndStops = StopsAt("\n\r");
inline constexpr auto kPgnCommentStops = StopsAt("}");
inline constexpr auto kPgnValueStops = StopsAt("\n\r\"\\");
// The bytes that end a tag name: blanks and control bytes (line ends among
// them) and the double quote. Scanned through the table alone: names are a
// few bytes long.
inline constexpr auto kPgnNameStops = [] {
    TRunStops stops;
    for (int b = 0; b <= 32; ++b) stops.table[static_cast<std::size_t>(b)] = 1;
    stops.table['"'] = 1;
    return stops;
}();

// The FEN tag line that leads the moves text a game's reader is given: the
// value with its backslashes and quotes escaped again, so that the line read
// as a tag gives the value back.
inline void AppendFenLine(std::string& out, std::string_view value) {
    out += "[FEN \"";
    for (const char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += "\"]\r\n";
}

// The bytes of a text that a reader holds at once: `data` is the byte at
// offset `start`, `length` bytes from there.
struct TPgnHand {
    const std::uint8_t* data = nullptr;
    std::int64_t start = 0;
    std::int64_t length = 0;
};

// A PGN text in memory, as TPgnScan reads it. A text read through a window
// of a file (the PGN base's TPgnText) offers the same members.
class TPgnBytes {
public:
    TPgnBytes(const std::uint8_t* bytes, std::size_t size)
        : data_(bytes), size_(static_cast<std::int64_t>(size)), end_(size_) {}
    explicit TPgnBytes(std::string_view text)
        : TPgnBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) {}

    std::int64_t Position() const { return pos_; }
    void Seek(std::int64_t position) { pos_ = position; }
    std::int64_t Size() const { return size_; }
    std::int64_t End() const { return end_; }
    void SetEnd(std::int64_t end) { end_ = end < size_ ? end : size_; }
    TPgnHand Hand() const { return {data_, 0, size_}; }
    int ByteAt(std::int64_t position) const {
        return position >= 0 && position < size_ ? data_[position] : -2;
    }
    // The next byte (0-255), -1 for a line end, -2 at the end.
    int ReadTextChar();

private:
    const std::uint8_t* data_;
    std::int64_t pos_ = 0;
    std::int64_t size_;
    std::int64_t end_;
};

// The line ends of a text: with `b` (CR or LF) read and the position behind
// it, the position moved past the byte that pairs with it (LF CR or CR LF),
// or past a run of three line-end bytes holding both that stands alone
// between other bytes (the run folds into one line end).
template <class Text>
void PassLineEnd(Text& t, int b) {
    const std::int64_t pos = t.Position();
    if (pos >= t.End()) return;
    const int next = t.ByteAt(pos);
    if (next != 10 && next != 13) return;
    const auto lineEnd = [](int x) { return x == 10 || x == 13; };
    if (t.End() - pos >= 3) {
        const int b2 = t.ByteAt(pos + 1);
        if (lineEnd(b2) && (b == 13 || next == 13 || b2 == 13) && (b == 10 || next == 10 || b2 == 10) &&
            !lineEnd(t.ByteAt(pos + 2)) && !(pos >= 2 && lineEnd(t.ByteAt(pos - 2)))) {
            t.Seek(pos + 2);
            return;
        }
    }
    if (b + next == 23) t.Seek(pos + 1);
}

inline int TPgnBytes::ReadTextChar() {
    if (pos_ >= end_) return -2;
    const int b = data_[pos_++];
    if (b != 10 && b != 13) return b;
    PassLineEnd(*this, b);
    return -1;
}

// What a tag read by TPgnScan::ReadTag gives.
struct TPgnTagRead {
    bool valueClosed = false;  // its value was closed by its quote
    bool closed = false;       // its "]" was read
};

// The reader of a text's structure over `Text` (TPgnBytes, or a reader of a
// file with the same members).
template <class Text>
class TPgnScan {
public:
    explicit TPgnScan(Text& text) : t_(text) {}

    // As Text::ReadTextChar, with ";" and "{" comments passed over.
    int ReadPgnChar() {
        for (;;) {
            int c = t_.ReadTextChar();
            if (c == ';') {
                do c = t_.ReadTextChar();
                while (c >= 0);
                return c;
            }
            if (c != '{') return c;
            do c = t_.ReadTextChar();
            while (c != '}' && c != -2);
            if (c == -2) return -2;
        }
    }

    // The bytes from the position up to the first stop (a nonzero entry of
    // `stops`), the end or the end of the bytes at hand, the position moved
    // behind them; empty when the bytes at the position are not at hand.
    std::string_view TakeRun(const TRunStops& stops) {
        return TakeRunOf([&](const std::uint8_t* first, const std::uint8_t* last) {
            return RunLength(first, last, stops);
        });
    }
    // As TakeRun, through the table alone.
    std::string_view TakeTableRun(const TRunStops& stops) {
        return TakeRunOf([&](const std::uint8_t* first, const std::uint8_t* last) {
            return RunLengthPlain(first, last, stops);
        });
    }
    // As TakeRun with kStructureStops, through IndexRunLength.
    std::string_view TakeIndexRun() {
        return TakeRunOf(
            [](const std::uint8_t* first, const std::uint8_t* last) { return IndexRunLength(first, last); });
    }

    // Whether the double quote of a tag value just before `at` ends the
    // value (QuoteEndsValue).
    bool QuoteEndsValueAt(std::int64_t at) {
        constexpr auto kLookAhead = static_cast<std::int64_t>(kValueLookAhead);
        // The usual tag first: its "]" right behind the quote, blanks between.
        for (std::int64_t p = at; p < t_.End() && p - at < kLookAhead; ++p) {
            const int b = t_.ByteAt(p);
            if (b == ']') return true;
            if (b < 0 || b > 32 || b == 10 || b == 13) break;
        }
        std::string rest;
        for (std::int64_t p = at; p < t_.End() && p - at < kLookAhead; ++p) {
            const int b = t_.ByteAt(p);
            if (b < 0 || b == 10 || b == 13) break;
            rest += static_cast<char>(b);
        }
        return QuoteEndsValue(rest);
    }

    // Where the tag whose "[" is at `bracket` ends: past its "]" (`closed`
    // set when given), or at its line end (TagEnd).
    std::int64_t TagEndAt(std::int64_t bracket, bool* closed = nullptr) {
        constexpr std::int64_t kLongestTag = 1024;
        std::string line;
        for (std::int64_t p = bracket; p < t_.End() && p - bracket < kLongestTag; ++p) {
            const int b = t_.ByteAt(p);
            if (b < 0 || b == 10 || b == 13) break;
            line += static_cast<char>(b);
        }
        const std::size_t end = TagEnd(line, 0);
        if (closed) *closed = end > 0 && end <= line.size() && line[end - 1] == ']';
        return bracket + static_cast<std::int64_t>(end);
    }

    // The tag whose "[" at `bracket` was read: its name into `name`, and,
    // when `value` is given, its value with each escaped byte for its
    // backslash and itself. The name ends at a blank or a quote (a tag
    // without a value on its line ends at the first "]" of its name); the value
    // runs to the quote that ends it (QuoteEndsValue); bytes between the
    // value and "]" are the tag's (TagEnd). The position is left behind
    // the "]", or on the line end that cuts the tag, or behind the quote
    // that ends the value when neither a "]" nor a line end follows within
    // TagEnd's reach (the text's end).
    template <bool kRuns>
    TPgnTagRead ReadTag(std::int64_t bracket, std::string& name, std::string* value) {
        TPgnTagRead read;
        int d;
        std::int64_t before;
        do {
            before = t_.Position();
            d = t_.ReadTextChar();
        } while (d >= 0 && d <= 32);
        const std::int64_t nameStart = before;
        while (d > 32 && d != '"') {
            name += static_cast<char>(d);
            if constexpr (kRuns) name += TakeTableRun(kPgnNameStops);
            before = t_.Position();
            d = t_.ReadTextChar();
        }
        while (d >= 0 && d != '"') {
            before = t_.Position();
            d = t_.ReadTextChar();
        }
        if (d < 0) {
            // No value on the line: a tag without one ends at the first "]"
            // of its name.
            if (const std::size_t close = name.find(']'); close != std::string::npos) {
                name.resize(close);
                t_.Seek(nameStart + static_cast<std::int64_t>(close) + 1);
                read.closed = true;
                return read;
            }
            t_.Seek(before);
            return read;
        }
        for (;;) {
            if constexpr (kRuns) {
                const std::string_view run = TakeRun(kPgnValueStops);
                if (value) value->append(run);
            }
            before = t_.Position();
            d = t_.ReadTextChar();
            if (d < 0) {
                t_.Seek(before);
                return read;
            }
            if (d == '"' && QuoteEndsValueAt(t_.Position())) break;
            if (d == '\\') {
                before = t_.Position();
                d = t_.ReadTextChar();
                if (d < 0) {
                    t_.Seek(before);
                    return read;
                }
            }
            if (value) *value += static_cast<char>(d);
        }
        read.valueClosed = true;
        do {
            before = t_.Position();
            d = t_.ReadTextChar();
        } while (d > 0 && d <= 32);
        if (d == ']') {
            read.closed = true;
            return read;
        }
        if (d < 0) {
            t_.Seek(before);
            return read;
        }
        t_.Seek(TagEndAt(bracket, &read.closed));
        return read;
    }

    // With the position behind a "[", a tag of the usual shape read at once
    // from the bytes at hand, as ReadTag reads it: blanks, the name, up to
    // the opening quote, a value without escapes, the closing quote, blanks
    // and "]". False, the position unmoved, for any tag that has a line end
    // or an escape on the way, no "]" behind its value, or does not end
    // within the bytes at hand. `value` (when given) gets the value.
    bool TakeUsualTag(std::string_view& name, std::string_view* value = nullptr) {
        const TPgnHand hand = t_.Hand();
        const std::int64_t pos = t_.Position();
        const std::int64_t limit = std::min(t_.End(), hand.start + hand.length);
        if (pos < hand.start || pos >= limit) return false;
        const std::uint8_t* p = hand.data + (pos - hand.start);
        const std::uint8_t* const last = hand.data + (limit - hand.start);
        // Blanks and control bytes other than the line ends (which the reading
        // byte by byte sees as -1).
        const auto blank = [](std::uint8_t b) { return b <= 32 && b != 10 && b != 13; };
        while (p < last && blank(*p)) ++p;
        const std::uint8_t* const nameStart = p;
        while (p < last && kPgnNameStops.table[*p] == 0) ++p;
        const std::uint8_t* const nameEnd = p;
        while (p < last && *p != '"') {
            if (*p == 10 || *p == 13) return false;
            ++p;
        }
        if (p == last) return false;
        const std::uint8_t* const valueStart = ++p;
        p += RunLength(p, last, kPgnValueStops);
        if (p == last || *p != '"') return false;
        const std::uint8_t* const valueEnd = p++;
        // Blanks after the value, byte 0 not among them, and the "]" (a quote
        // without it is read byte by byte: it may stand inside the value).
        while (p < last && *p != 0 && blank(*p)) ++p;
        if (p == last || *p != ']') return false;
        t_.Seek(hand.start + (p - hand.data) + 1);
        name = {reinterpret_cast<const char*>(nameStart), static_cast<std::size_t>(nameEnd - nameStart)};
        if (value)
            *value = {reinterpret_cast<const char*>(valueStart),
                      static_cast<std::size_t>(valueEnd - valueStart)};
        return true;
    }

    // Whether the line's text from `at` starts with moves (StartsMoves).
    bool StartsMovesAt(std::int64_t at) {
        const int first = t_.ByteAt(at);
        if (first >= '1' && first <= '9') return true;
        // Moves are a few bytes long: a longer token is none.
        char token[16];
        std::size_t n = 0;
        for (std::int64_t p = at; p < t_.End() && n < sizeof token; ++p) {
            const int b = t_.ByteAt(p);
            if (b < 0 || EndsMoveToken(static_cast<std::uint8_t>(b))) break;
            token[n++] = static_cast<char>(b);
        }
        return n < sizeof token && StartsMoves(std::string_view(token, n));
    }

    // A UTF-8 byte-order mark at the position (a file joined to another
    // keeps its own): the position moved past it.
    bool PassMark() {
        const std::int64_t pos = t_.Position();
        if (t_.End() - pos < 3 || t_.ByteAt(pos) != 0xEF || t_.ByteAt(pos + 1) != 0xBB ||
            t_.ByteAt(pos + 2) != 0xBF)
            return false;
        t_.Seek(pos + 3);
        return true;
    }

    // Reads on from the position to the end of the text, comments passed
    // over; true when the text ends inside a comment in braces.
    bool EndsInComment() {
        for (;;) {
            const int c = t_.ReadTextChar();
            if (c == -2) return false;
            if (c == ';')
                PassLineRest<true>();
            else if (c == '{' && !PassComment<true>())
                return true;
        }
    }

    // Offsets of the first byte of every game (a "[", a move or number, or
    // a comment line before tagless moves), from `from` as if the text
    // began there; with kRuns the bytes the index ignores go by in runs.
    // `onTag(name, fast)` is called for every tag of a header. Stops (true)
    // where a line starts at `stop` in a state that leads on as the start of
    // a text (never for a negative stop).
    // With `most` games found the index ends.
    template <bool kRuns, class Offsets, class OnTag>
    bool IndexGames(Offsets& offsets, OnTag&& onTag, std::int64_t from = 0, std::int64_t stop = -1,
                    std::size_t most = SIZE_MAX);

private:
    template <class Length>
    std::string_view TakeRunOf(Length&& length) {
        const TPgnHand hand = t_.Hand();
        const std::int64_t pos = t_.Position();
        if (pos < hand.start || pos >= hand.start + hand.length) return {};
        const std::int64_t limit = std::min(t_.End(), hand.start + hand.length);
        if (pos >= limit) return {};
        const std::uint8_t* first = hand.data + (pos - hand.start);
        const std::uint8_t* last = hand.data + (limit - hand.start);
        const std::size_t n = length(first, last);
        t_.Seek(pos + static_cast<std::int64_t>(n));
        return {reinterpret_cast<const char*>(first), n};
    }

    // A lone LF and a "[" at the position, both at hand: the position moved
    // behind them.
    bool TakeLineEndBeforeBracket() {
        const TPgnHand hand = t_.Hand();
        const std::int64_t pos = t_.Position();
        const std::int64_t limit = std::min(t_.End(), hand.start + hand.length);
        if (pos < hand.start || limit - pos < 2) return false;
        const std::uint8_t* const p = hand.data + (pos - hand.start);
        if (p[0] != '\n' || p[1] != '[') return false;
        t_.Seek(pos + 2);
        return true;
    }

    // At the start of a line of an open game out of its header: passes over
    // the lines of moves that the index reads alike (a first byte above 32
    // and no escape, no stop but a lone LF at the end, the next line's
    // first byte at hand, and no line start at or past `stop` when that is
    // not negative). Gives the start of the first line not passed (the
    // position when none is), and in `last` the start of the last line
    // passed.
    std::int64_t PassMoveLines(std::int64_t stop, std::int64_t& last) {
        const TPgnHand hand = t_.Hand();
        const std::int64_t pos = t_.Position();
        const std::int64_t limit = std::min(t_.End(), hand.start + hand.length);
        last = pos;
        if (pos < hand.start || pos >= limit) return pos;
        const std::uint8_t* p = hand.data + (pos - hand.start);
        const std::uint8_t* const end = hand.data + (limit - hand.start);
        const std::uint8_t* lastLine = p;
        while (p != end && *p > 32 && *p != '%') {
            const std::uint8_t* const lf = p + IndexRunLength(p, end);
            if (end - lf < 2 || *lf != '\n' || lf[1] == '\n' || lf[1] == '\r') break;
            if (stop >= 0 && hand.start + (lf + 1 - hand.data) >= stop) break;
            lastLine = p;
            p = lf + 1;
            // The next line may start a game.
            if (EndsWithResult(lastLine, lf)) break;
        }
        last = hand.start + (lastLine - hand.data);
        return hand.start + (p - hand.data);
    }

    // Whether the line's text (before lineEnd) ends with a game result.
    bool LineEndsWithResult(std::int64_t lineStart, std::int64_t lineEnd) {
        // A result and the byte before it are the last 8 bytes of the line's
        // text at most.
        std::int64_t p = lineEnd;
        while (p > lineStart && t_.ByteAt(p - 1) <= 32) --p;
        std::uint8_t tail[8];
        const std::int64_t from = std::max(lineStart, p - 8);
        for (std::int64_t i = from; i < p; ++i) tail[i - from] = static_cast<std::uint8_t>(t_.ByteAt(i));
        return EndsWithResult(tail, tail + (p - from));
    }
    // As LineEndsWithResult, on the bytes at hand when they hold the line.
    bool LineEndsWithResultFast(std::int64_t lineStart, std::int64_t lineEnd) {
        const TPgnHand hand = t_.Hand();
        if (lineStart < hand.start || lineEnd > hand.start + hand.length || lineEnd <= lineStart)
            return LineEndsWithResult(lineStart, lineEnd);
        return EndsWithResult(hand.data + (lineStart - hand.start), hand.data + (lineEnd - hand.start));
    }

    struct TIndexState;
    template <class Offsets>
    void StartGame(TIndexState& s, Offsets& offsets, std::int64_t at);
    template <class Offsets>
    void NoteText(TIndexState& s, Offsets& offsets, std::int64_t at);
    bool AtSplit(const TIndexState& s) {
        return s.lineStart == s.stop && !s.inHeader &&
               ((!s.open && s.waiting < 0) || t_.ByteAt(s.stop) == '[');
    }
    template <bool kRuns>
    void EndLine(TIndexState& s, std::int64_t at);
    template <class Offsets, class OnTag>
    void NoteTag(TIndexState& s, Offsets& offsets, std::int64_t bracket, std::string_view name, bool fast,
                 OnTag& onTag);
    template <bool kRuns>
    bool PassComment();
    template <bool kRuns>
    int PassLineRest();

    Text& t_;
};

// The index of games.
//
// A game starts at the first "[" of its header, or, when no game is open
// (at the start of the text, or after a line that ends with a result and an
// empty line), at the start of a line whose text begins with moves
// (numbered or not), or of a comment line before such a line; right after
// a line that ends with a result, a line that begins with moves starts one
// too. Empty lines
// and escape lines ("%" in the first column) between tag lines keep the
// header open, unless the tag after them names a tag the header has
// already: that starts a game. A tag behind a game's result on its line
// starts a game, and a line that ends in tags leaves the header open.
//
// At the start of a line out of a header, the flags of the line are clear
// and `names` and `blankInHeader` are not read before the next "[" starts a
// game, which sets them anew. `ended` only serves to close an open game,
// and is cleared when a game opens. So the index goes on
// from there as from the start of a text when no game is open and no
// comment line waits for its game, or when the line begins with "[" (which
// then starts a game whatever was open): that is where it may stop for a
// second reader that starts there.
template <class Text>
struct TPgnScan<Text>::TIndexState {
    TIndexState(std::int64_t stopAt, std::int64_t from, std::size_t mostGames)
        : stop(stopAt), most(mostGames), lineStart(from) {}
    std::int64_t stop;
    std::size_t most;
    bool lineHasBracket = false;
    bool lineHasText = false;
    bool textAfterTag = false;  // text on the line behind its last tag
    bool inHeader = false;
    bool blankInHeader = false;
    bool open = false;
    bool ended = false;            // the last line with text ended with a result
    bool noteAfterResult = false;  // the line is text after an ended game
    // The start of a comment line out of a game: a game of moves without
    // tags that starts on a later line starts there.
    std::int64_t waiting = -1;
    std::vector<std::string> names;
    std::int64_t lineStart = 0;
};

template <class Text>
template <class Offsets>
void TPgnScan<Text>::StartGame(TIndexState& s, Offsets& offsets, std::int64_t at) {
    offsets.push_back(static_cast<typename Offsets::value_type>(at));
    // Enough games: the text ends here.
    if (offsets.size() >= s.most) t_.SetEnd(t_.Position());
    s.names.clear();
    s.open = true;
    s.ended = false;
    s.waiting = -1;
}

// Text (a byte above 32 at `at`, outside tags and comments): the first of a
// line starts a game when the line begins with moves and no game is open,
// or the game's last line ended with its result; other text out of a game
// (a note before the games) drops a comment line that waited.
template <class Text>
template <class Offsets>
void TPgnScan<Text>::NoteText(TIndexState& s, Offsets& offsets, std::int64_t at) {
    s.textAfterTag = true;
    if (s.lineHasText) return;
    s.lineHasText = true;
    if (s.inHeader || (s.open && !s.ended)) return;
    if (StartsMovesAt(at)) {
        StartGame(s, offsets, s.waiting >= 0 ? s.waiting : s.lineStart);
    } else {
        s.waiting = -1;
        // Text after a game's result that is no moves keeps the game ended.
        s.noteAfterResult = s.open;
    }
}

// At a line end: the state of the header and of the game after the line.
template <class Text>
template <bool kRuns>
void TPgnScan<Text>::EndLine(TIndexState& s, std::int64_t at) {
    if (s.lineHasText) {
        // A line that ends in tags leaves its header open.
        s.inHeader = s.inHeader && s.lineHasBracket && !s.textAfterTag;
        if constexpr (kRuns)
            s.ended = s.open && (s.noteAfterResult || LineEndsWithResultFast(s.lineStart, at));
        else
            s.ended = s.open && (s.noteAfterResult || LineEndsWithResult(s.lineStart, at));
    } else if (s.lineHasBracket) {
        s.blankInHeader = false;
    } else if (s.inHeader) {
        s.blankInHeader = true;
    } else if (s.ended) {
        s.open = false;
    }
    s.lineHasBracket = false;
    s.lineHasText = false;
    s.textAfterTag = false;
    s.noteAfterResult = false;
    s.lineStart = t_.Position();
}

// A tag named `name` whose "[" is at `bracket`: it starts a game when no
// header is open, when it repeats a tag of the header after an empty line,
// or when it stands behind the game's result on its line.
template <class Text>
template <class Offsets, class OnTag>
void TPgnScan<Text>::NoteTag(TIndexState& s, Offsets& offsets, std::int64_t bracket, std::string_view name,
                             bool fast, OnTag& onTag) {
    if (!s.inHeader ||
        (s.blankInHeader && std::find(s.names.begin(), s.names.end(), name) != s.names.end()) ||
        (s.textAfterTag && s.open && LineEndsWithResult(s.lineStart, bracket)))
        StartGame(s, offsets, bracket);
    s.inHeader = true;
    s.blankInHeader = false;
    s.lineHasBracket = true;
    s.textAfterTag = false;
    onTag(name, fast);
    s.names.emplace_back(name);
}

// A comment whose "{" was read: up to its "}"; false at the end of the text.
template <class Text>
template <bool kRuns>
bool TPgnScan<Text>::PassComment() {
    int c;
    do {
        if constexpr (kRuns) TakeRun(kPgnCommentStops);
        c = t_.ReadTextChar();
    } while (c != '}' && c != -2);
    return c != -2;
}

// The rest of the line after an escape "%" or a ";"; the line end that
// ends it (-1), or -2 at the end of the text.
template <class Text>
template <bool kRuns>
int TPgnScan<Text>::PassLineRest() {
    if constexpr (kRuns) TakeRun(kPgnLineEndStops);
    int d;
    do d = t_.ReadTextChar();
    while (d >= 0);
    return d;
}

template <class Text>
template <bool kRuns, class Offsets, class OnTag>
bool TPgnScan<Text>::IndexGames(Offsets& offsets, OnTag&& onTag, std::int64_t from, std::int64_t stop,
                                std::size_t most) {
    TIndexState s(stop, from, most);
    t_.Seek(from);
    t_.SetEnd(t_.Size());
    std::string name;
    for (;;) {
        if constexpr (kRuns) {
            // Lines of moves leave the state as the last of them leaves it.
            if (t_.Position() == s.lineStart && s.open && !s.inHeader && !s.ended) {
                std::int64_t last = 0;
                if (const std::int64_t next = PassMoveLines(stop, last); next > t_.Position()) {
                    s.ended = LineEndsWithResultFast(last, next - 1);
                    t_.Seek(next);
                    s.lineStart = next;
                    continue;
                }
            }
        }
        // A byte-order mark that opens a line is no text of it.
        if (t_.Position() == s.lineStart && PassMark()) s.lineStart = t_.Position();
        if (t_.Position() == s.lineStart && t_.Position() < t_.End() && t_.ByteAt(t_.Position()) == '%') {
            t_.Seek(t_.Position() + 1);
            if (PassLineRest<kRuns>() == -2) break;
            s.lineStart = t_.Position();
            if (AtSplit(s)) return true;
            continue;
        }
        if constexpr (kRuns) {
            // Bytes other than line ends, "[", "{" and ";" are text or blanks.
            const std::string_view run = TakeIndexRun();
            if (!s.textAfterTag)
                for (std::size_t i = 0; i < run.size(); ++i)
                    if (static_cast<unsigned char>(run[i]) > 32) {
                        NoteText(s, offsets, t_.Position() - static_cast<std::int64_t>(run.size() - i));
                        break;
                    }
        }
        const std::int64_t at = t_.Position();
        int c = t_.ReadTextChar();
        if (c == ';' || c == '{') {
            // A comment line out of a game may open the game of the next.
            if (!s.lineHasText && (!s.open || s.ended) && !s.inHeader && s.waiting < 0)
                s.waiting = s.lineStart;
            if (c == '{') {
                // A comment ends at its "}"; the line ends in it fold into nothing.
                if (!PassComment<kRuns>()) break;
                continue;
            }
            c = PassLineRest<kRuns>();
        }
        if (c == -2) break;
        if (c == -1) {
            EndLine<kRuns>(s, at);
            if (AtSplit(s)) return true;
        } else if (c == '[') {
            s.waiting = -1;
            std::int64_t bracket = t_.Position() - 1;
            if constexpr (kRuns) {
                // Tags of the usual shape at once, and a lone LF before the
                // next tag line: that line end leaves a header line's state
                // (no split in a header).
                std::string_view tag;
                bool taken = false;
                while (TakeUsualTag(tag)) {
                    NoteTag(s, offsets, bracket, tag, true, onTag);
                    taken = true;
                    if (s.lineHasText || !TakeLineEndBeforeBracket()) break;
                    s.lineHasBracket = false;
                    s.lineStart = bracket = t_.Position() - 1;
                    taken = false;
                }
                if (taken) continue;
            }
            name.clear();
            ReadTag<kRuns>(bracket, name, nullptr);
            NoteTag(s, offsets, bracket, name, kRuns, onTag);
        } else if (c > 32) {
            NoteText(s, offsets, at);
        }
    }
    return false;
}

// The offsets where the games of `text` start (TPgnScan::IndexGames), the
// first `most` of them; ScanPgnGames is the fast form, ScanPgnGamesPlain
// its plain twin.
template <bool kRuns, class Offsets>
Offsets ScanPgnGamesOf(std::string_view text, std::size_t most) {
    TPgnBytes bytes(text);
    Offsets offsets;
    TPgnScan<TPgnBytes>(bytes).IndexGames<kRuns>(
        offsets, [](std::string_view, bool) {}, 0, -1, most);
    return offsets;
}

template <class Offsets = std::vector<std::size_t>>
Offsets ScanPgnGames(std::string_view text, std::size_t most = SIZE_MAX) {
    return ScanPgnGamesOf<true, Offsets>(text, most);
}

template <class Offsets = std::vector<std::size_t>>
Offsets ScanPgnGamesPlain(std::string_view text, std::size_t most = SIZE_MAX) {
    return ScanPgnGamesOf<false, Offsets>(text, most);
}

// At most two offsets, without storage of their own (the extent of a text's
// first game).
struct TFirstGames {
    using value_type = std::size_t;
    std::size_t at[2] = {0, 0};
    std::size_t count = 0;
    void push_back(std::size_t offset) {
        if (count < 2) at[count++] = offset;
    }
    std::size_t size() const { return count; }
};

}  // namespace vqbytes
