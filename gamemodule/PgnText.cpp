// PGN text of the game module.
#include "gamemodule/PgnText.h"

#include <array>

namespace vqgm {

namespace {

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// The tag name of a tag text that starts with "[", compared without case.
bool TagIs(std::string_view tag, std::string_view upper) {
    std::size_t p = 1;
    while (p < tag.size() && IsBlank(tag[p])) ++p;
    if (tag.size() < p + upper.size()) return false;
    for (std::size_t i = 0; i < upper.size(); ++i)
        if ((tag[p + i] & ~0x20) != upper[i]) return false;
    return tag.size() == p + upper.size() || IsBlank(tag[p + upper.size()]) || tag[p + upper.size()] == '"';
}

// End of the tag that starts at `start` with "[": past its "]" outside the
// quoted value, or at the end of its line when it is not closed there.
std::size_t TagEndPlain(std::string_view pgn, std::size_t start) {
    bool quoted = false;
    for (std::size_t i = start + 1; i < pgn.size(); ++i) {
        const char c = pgn[i];
        if (c == '\r' || c == '\n') return i;
        if (quoted && c == '\\' && i + 1 < pgn.size() && pgn[i + 1] != '\r' && pgn[i + 1] != '\n') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ']' && !quoted) {
            return i + 1;
        }
    }
    return pgn.size();
}

// The bytes TagEndPlain stops at: line ends, the quote, the backslash and "]".
constexpr std::array<bool, 256> kTagStops = [] {
    std::array<bool, 256> table{};
    for (const char c : std::string_view("\r\n\"\\]")) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// TagEndPlain, passing over the bytes that change nothing without a test each.
std::size_t TagEnd(std::string_view pgn, std::size_t start) {
    const char* const text = pgn.data();
    const std::size_t size = pgn.size();
    bool quoted = false;
    for (std::size_t i = start + 1; i < size; ++i) {
        const char c = text[i];
        if (!kTagStops[static_cast<unsigned char>(c)]) continue;
        if (c == '\r' || c == '\n') return i;
        if (quoted && c == '\\' && i + 1 < size && text[i + 1] != '\r' && text[i + 1] != '\n') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ']' && !quoted) {
            return i + 1;
        }
    }
    return size;
}

template <bool Plain>
std::string_view PgnMovesTextOf(std::string_view pgn, std::string& out) {
    out.clear();
    // A UTF-8 byte-order mark before the text is no text of the game.
    if (pgn.starts_with("\xEF\xBB\xBF")) pgn.remove_prefix(3);
    std::size_t pos = 0;
    while (pos < pgn.size()) {
        std::size_t start = pos;
        while (start < pgn.size() && IsBlank(pgn[start])) ++start;
        if (start >= pgn.size() || pgn[start] != '[') break;
        const std::size_t end = Plain ? TagEndPlain(pgn, start) : TagEnd(pgn, start);
        const std::string_view tag = pgn.substr(start, end - start);
        if (TagIs(tag, "FEN") || TagIs(tag, "SETUP")) {
            out += tag;
            out += "\r\n";
        }
        pos = end;
    }
    // Without set-up tags the text read is a part of the game's own.
    if (out.empty()) return pgn.substr(pos);
    out += pgn.substr(pos);
    return out;
}

}  // namespace

std::string_view PgnMovesText(std::string_view pgn, std::string& out) {
    return PgnMovesTextOf<false>(pgn, out);
}

std::string_view PgnMovesTextPlain(std::string_view pgn, std::string& out) {
    return PgnMovesTextOf<true>(pgn, out);
}

}  // namespace vqgm
