// PGN text of the game module.
#include "gamemodule/PgnText.h"

namespace vqgm {

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The tag name of a line that starts with "[", compared without case.
bool TagIs(std::string_view line, std::string_view upper) {
    std::size_t p = 1;
    while (p < line.size() && IsBlank(line[p])) ++p;
    if (line.size() < p + upper.size()) return false;
    for (std::size_t i = 0; i < upper.size(); ++i)
        if ((line[p + i] & ~0x20) != upper[i]) return false;
    return line.size() == p + upper.size() || IsBlank(line[p + upper.size()]) || line[p + upper.size()] == '"';
}

}  // namespace

std::string PgnMovesText(std::string_view pgn) {
    std::string out;
    std::size_t pos = 0;
    while (pos < pgn.size()) {
        std::size_t start = pos;
        while (start < pgn.size() && IsBlank(pgn[start])) ++start;
        if (start >= pgn.size() || pgn[start] != '[') break;
        std::size_t end = pgn.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = pgn.size();
        const std::string_view line = pgn.substr(start, end - start);
        if (TagIs(line, "FEN") || TagIs(line, "SETUP")) {
            out += line;
            out += "\r\n";
        }
        pos = end;
    }
    out += pgn.substr(pos);
    return out;
}

}  // namespace vqgm
