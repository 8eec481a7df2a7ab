// PGN text of the game module.
#include "gamemodule/PgnText.h"

#include "base/PgnLayout.h"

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

template <bool Plain>
std::string_view PgnMovesTextOf(std::string_view pgn, std::string& out) {
    out.clear();
    // A UTF-8 byte-order mark before the text is no text of the game.
    if (pgn.starts_with(vqbytes::kUtf8Mark)) pgn.remove_prefix(vqbytes::kUtf8Mark.size());
    std::size_t pos = 0;
    while (pos < pgn.size()) {
        std::size_t start = pos;
        while (start < pgn.size() && IsBlank(pgn[start])) ++start;
        if (start >= pgn.size() || pgn[start] != '[') break;
        const std::size_t end = Plain ? vqbytes::TagEndPlain(pgn, start) : vqbytes::TagEnd(pgn, start);
        const std::string_view tag = pgn.substr(start, end - start);
        if (TagIs(tag, "FEN") || TagIs(tag, "SETUP")) {
            out += tag;
            out += "\r\n";
        }
        pos = end;
    }
    // A "%" right behind a tag opens no escape line: a blank goes before it.
    const bool behindTag =
        pos > 0 && pos < pgn.size() && pgn[pos] == '%' && pgn[pos - 1] != '\n' && pgn[pos - 1] != '\r';
    // Without set-up tags the text read is a part of the game's own.
    if (out.empty() && !behindTag) return pgn.substr(pos);
    if (behindTag) out += ' ';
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
