// The rows that read a WinBoard program's output line, and the reader of
// thinking lines.
#include "engines/EngineLineClassifier.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <span>

#include "engines/EngineMessages.h"

namespace vqengines {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// How a row's pattern is looked for. Rows past the patterns recognise the
// shape of the whole line.
enum class TMatch : std::uint8_t {
    Contains,
    StartsWith,
    StartsWithNoCase,
    NumberedMove,  // "1. ... e4", "12... Nf3": dots within the first six characters, one word before
    Thinking,      // ParseThinkingLine reads it
};

// Where the detail a row's code is refined by stands.
enum class TDetail : std::uint8_t {
    None,
    Parenthesised,  // the text in (…), the whole line without them
    Braced,         // the text in {…}, none without them
};

// A refinement: the detail compared with a text gives another code.
struct TDetailRow {
    bool Exact;  // equal to the text; else containing it
    std::string_view Text;
    int Code;
};

struct TLineRow {
    TMatch Match;
    std::string_view Pattern;
    TEngineLineKind Kind;
    int Code;  // when no refinement matches
    bool StopsSearch;
    TDetail Detail = TDetail::None;
    std::span<const TDetailRow> Refine = {};
    // Move and hint rows: characters skipped after the pattern before the
    // move's text.
    std::size_t Skip = 0;
};

constexpr TDetailRow kIllegalReasons[] = {
    {false, "moving into check", reIllMoveToCheck},
    {false, "in check", reIllMoveInCheck},
};

constexpr TDetailRow kErrorReasons[] = {
    {true, "ambiguous move", reErrAmbig},
    {true, "unknown command", reErrUnknown},
    {true, "command not legal now", reErrIllNow},
    {true, "too many parameters", reErrTooManyParams},
};

constexpr TDetailRow kDrawComments[] = {
    {true, "Draw by repetition", reResDrawRep},
    {true, "Stalemate", reResStalemate},
    {false, "resigns", reResResign},
};

using enum TEngineLineKind;

// Tried in order; the first row that matches reads the line.
constexpr TLineRow kRows[] = {
    {TMatch::Contains, "llegal move", Report, reIllMove, true, TDetail::Parenthesised, kIllegalReasons},
    {TMatch::Contains, "rror (", Report, reErrGeneral, true, TDetail::Parenthesised, kErrorReasons},
    {TMatch::StartsWith, "0-1", Report, reResBlackMate, true},
    {TMatch::StartsWith, "1-0", Report, reResWhiteMate, true},
    {TMatch::StartsWith, "1/2-1/2", Report, reResDraw, true, TDetail::Braced, kDrawComments},
    {TMatch::Contains, "resign", Report, reResResign, true},
    {TMatch::Contains, "offer draw", Report, reResOfferDraw, false},
    {TMatch::StartsWith, "move", Move, reMove, true, TDetail::None, {}, 1},
    {TMatch::NumberedMove, "...", Move, reMove, true, TDetail::None, {}, 1},
    {TMatch::StartsWithNoCase, "hint:", Hint, reHintMove, false},
    {TMatch::Thinking, "", Thinking, reVariant, false},
};

// The end of the pattern in the line when the row matches, else npos.
std::size_t MatchEnd(const TLineRow& row, std::string_view line) {
    constexpr std::size_t npos = std::string_view::npos;
    switch (row.Match) {
        case TMatch::Contains: {
            const std::size_t at = line.find(row.Pattern);
            return at == npos ? npos : at + row.Pattern.size();
        }
        case TMatch::StartsWith:
            return line.starts_with(row.Pattern) ? row.Pattern.size() : npos;
        case TMatch::StartsWithNoCase: {
            if (line.size() < row.Pattern.size()) return npos;
            for (std::size_t i = 0; i < row.Pattern.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(line[i])) != row.Pattern[i]) return npos;
            return row.Pattern.size();
        }
        case TMatch::NumberedMove: {
            const std::size_t dots = line.find(row.Pattern);
            if (dots == npos || dots >= 6 || TrimBlanks(line.substr(0, dots)).find(' ') != npos) return npos;
            return dots + row.Pattern.size();
        }
        case TMatch::Thinking:
            return npos;  // read by ClassifyEngineLine itself
    }
    return npos;
}

std::string_view Detail(TDetail detail, std::string_view line) {
    constexpr std::size_t npos = std::string_view::npos;
    const char open = detail == TDetail::Parenthesised ? '(' : '{';
    const char close = detail == TDetail::Parenthesised ? ')' : '}';
    const std::size_t from = line.find(open);
    const std::size_t to = line.find(close, from == npos ? 0 : from);
    if (from == npos || to == npos) return detail == TDetail::Parenthesised ? line : std::string_view{};
    return line.substr(from + 1, to - from - 1);
}

int RefinedCode(const TLineRow& row, std::string_view line) {
    if (row.Detail == TDetail::None) return row.Code;
    const std::string_view detail = Detail(row.Detail, line);
    for (const TDetailRow& r : row.Refine)
        if (r.Exact ? detail == r.Text : detail.find(r.Text) != std::string_view::npos) return r.Code;
    return row.Code;
}

}  // namespace

bool ParseThinkingLine(std::string_view line, TThinkingLine& out) {
    std::size_t i = 0;
    const std::size_t n = line.size();
    // Every number of the line is read up to 10^12 and its further digits
    // skipped, so no count of digits overflows it.
    auto number = [&](std::int64_t& value) {
        const std::size_t start = i;
        value = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(line[i])) && value < 1'000'000'000'000LL)
            value = value * 10 + (line[i++] - '0');
        while (i < n && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
        return i > start;
    };
    while (i < n && (IsBlank(line[i]) || std::isalpha(static_cast<unsigned char>(line[i])))) ++i;
    std::int64_t depth = 0;
    number(depth);
    if (i == 0 || i >= n) return false;
    int timeScale = 1;
    if (!IsBlank(line[i])) {
        ++i;
        timeScale = 100;
    }
    auto blanks = [&] {
        while (i < n && IsBlank(line[i])) ++i;
    };
    blanks();
    bool negative = false;
    if (i < n && (line[i] == '-' || line[i] == '+')) {
        negative = line[i] == '-';
        ++i;
    }
    std::int64_t score = 0, time = 0, nodes = 0;
    if (!number(score)) return false;
    blanks();
    if (!number(time)) return false;
    blanks();
    if (!number(nodes)) return false;
    blanks();
    std::string_view pv = line.substr(i);
    while (!pv.empty() && std::isspace(static_cast<unsigned char>(pv.back()))) pv.remove_suffix(1);
    auto clamp = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::min<std::int64_t>(v, INT32_MAX));
    };
    out.Depth = clamp(depth);
    out.Score = negative ? -clamp(score) : clamp(score);
    out.Time = clamp(time * timeScale);
    out.Nodes = clamp(nodes);
    out.Pv = std::string(pv);
    return true;
}

TEngineLineClass ClassifyEngineLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    TEngineLineClass c;
    for (const TLineRow& row : kRows) {
        if (row.Match == TMatch::Thinking) {
            if (!ParseThinkingLine(line, c.Thinking)) continue;
        } else {
            const std::size_t end = MatchEnd(row, line);
            if (end == std::string_view::npos) continue;
            if (row.Kind == Move || row.Kind == Hint)
                c.MoveText = TrimBlanks(line.substr(std::min(end + row.Skip, line.size())));
        }
        c.Kind = row.Kind;
        c.Code = RefinedCode(row, line);
        c.StopsSearch = row.StopsSearch;
        return c;
    }
    return c;
}

bool IsThinkingContinuation(std::string_view line, int indent) {
    if (indent < 0 || line.size() < static_cast<std::size_t>(indent)) return false;
    return line.find_first_not_of(' ') >= static_cast<std::size_t>(indent);
}

}  // namespace vqengines
