// The layout of a PGN text as every reader of it takes it: what ends a tag
// value, what a line of moves starts with, and the result that ends a game.
// The PGN base's index and tag reader, the game module's reader and the
// printer's splitter decide these the same way through these functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vqbytes {

// A UTF-8 byte-order mark, which is no text of a PGN file.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Bytes that end a move token of the game-text reader: blanks and control
// bytes and ! # $ ( ) * + ; ? [ ] { }.
constexpr bool EndsMoveToken(std::uint8_t b) {
    return b <= 32 || std::string_view("!#$()*+;?[]{}").find(static_cast<char>(b)) != std::string_view::npos;
}

// Whether the bytes, blanks at their end passed over, end with a game
// result ("1-0", "0-1", "1/2-1/2", "*") that stands as a token of its own:
// at the start or after a byte that ends a move token ("*" ends the token
// before it itself).
inline bool EndsWithResult(const std::uint8_t* first, const std::uint8_t* last) {
    while (last > first && last[-1] <= 32) --last;
    if (last == first) return false;
    std::string_view result;
    switch (last[-1]) {
        case '0':
            result = "1-0";
            break;
        case '1':
            result = "0-1";
            break;
        case '2':
            result = "1/2-1/2";
            break;
        case '*':
            return true;
        default:
            return false;
    }
    const auto n = static_cast<std::ptrdiff_t>(result.size());
    if (last - first < n) return false;
    for (std::ptrdiff_t i = 0; i < n; ++i)
        if (last[i - n] != static_cast<std::uint8_t>(result[static_cast<std::size_t>(i)])) return false;
    return last - n == first || EndsMoveToken(last[-n - 1]);
}

// Whether a line whose first text is `token` (its bytes up to a byte that
// ends a move token) starts a game's moves: a move number, or a move as
// other programs write one ("e4", "Nf3", "exd5", "Qxe7+", "e8=Q", "O-O",
// "e2e4", "g1-f3", "Ng1-f3"). Other text (a note before the games) does not.
inline bool StartsMoves(std::string_view token) {
    if (token.empty()) return false;
    if (token[0] >= '1' && token[0] <= '9') return true;
    if (token == "O-O" || token == "O-O-O" || token == "0-0" || token == "0-0-0") return true;
    const auto file = [](char c) { return c >= 'a' && c <= 'h'; };
    const auto rank = [](char c) { return c >= '1' && c <= '8'; };
    if (std::string_view("KQRBN").find(token[0]) != std::string_view::npos) token.remove_prefix(1);
    if (token.ends_with("e.p."))
        token.remove_suffix(4);
    else if (token.ends_with("ep"))
        token.remove_suffix(2);
    // A promotion: its letter after "=" or after the rank moved to.
    if (token.size() >= 3 && std::string_view("QRBNqrbn").find(token.back()) != std::string_view::npos &&
        (token[token.size() - 2] == '=' || rank(token[token.size() - 2])))
        token.remove_suffix(1);
    if (token.ends_with("=")) token.remove_suffix(1);
    // The square moved to, and before it at most a file, a rank and "x",
    // ":" or "-".
    if (token.size() < 2 || !file(token[token.size() - 2]) || !rank(token.back())) return false;
    token.remove_suffix(2);
    if (!token.empty() && (token.back() == 'x' || token.back() == ':' || token.back() == '-'))
        token.remove_suffix(1);
    if (!token.empty() && rank(token.back())) token.remove_suffix(1);
    if (!token.empty() && file(token.back())) token.remove_suffix(1);
    return token.empty();
}

// With `rest` the bytes of a tag line behind a double quote of its value:
// whether that quote ends the value. It does when a "]" follows it (blanks
// between), or when no later quote of the line is followed by one; a quote
// inside the value that its writer did not escape ("[White ""A B""]") does
// not.
// Only the first kValueLookAhead bytes of `rest` are looked at, so that a
// line of many quotes costs no more than a few passes over it.
inline constexpr std::size_t kValueLookAhead = 256;

inline bool QuoteEndsValue(std::string_view rest) {
    rest = rest.substr(0, kValueLookAhead);
    const auto closedAt = [&](std::size_t at) {
        while (at < rest.size() && static_cast<std::uint8_t>(rest[at]) <= 32 && rest[at] != '\n' &&
               rest[at] != '\r')
            ++at;
        return at < rest.size() && rest[at] == ']';
    };
    if (closedAt(0)) return true;
    for (std::size_t i = 0; i < rest.size() && rest[i] != '\n' && rest[i] != '\r'; ++i)
        if (rest[i] == '"' && closedAt(i + 1)) return false;
    return true;
}

// The end of the tag that starts at `start` with "[": past its "]" outside
// the quoted value (a quote ends the value as QuoteEndsValue says; a
// backslash in it escapes the byte after it), or at the end of its line
// when it is not closed there. TagEnd passes over the bytes that change
// nothing without a test each; TagEndPlain, its twin, tests every byte.
inline std::size_t TagEndPlain(std::string_view text, std::size_t start) {
    bool quoted = false;
    for (std::size_t i = start + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') return i;
        if (quoted && c == '\\' && i + 1 < text.size() && text[i + 1] != '\r' && text[i + 1] != '\n') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted || !QuoteEndsValue(text.substr(i + 1));
        } else if (c == ']' && !quoted) {
            return i + 1;
        }
    }
    return text.size();
}

// The bytes TagEndPlain stops at: line ends, the quote, the backslash and "]".
inline constexpr std::array<bool, 256> kTagEndStops = [] {
    std::array<bool, 256> table{};
    for (const char c : std::string_view("\r\n\"\\]")) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

inline std::size_t TagEnd(std::string_view text, std::size_t start) {
    const char* const bytes = text.data();
    const std::size_t size = text.size();
    bool quoted = false;
    for (std::size_t i = start + 1; i < size; ++i) {
        const char c = bytes[i];
        if (!kTagEndStops[static_cast<unsigned char>(c)]) continue;
        if (c == '\r' || c == '\n') return i;
        if (quoted && c == '\\' && i + 1 < size && bytes[i + 1] != '\r' && bytes[i + 1] != '\n') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted || !QuoteEndsValue(text.substr(i + 1));
        } else if (c == ']' && !quoted) {
            return i + 1;
        }
    }
    return size;
}

}  // namespace vqbytes
