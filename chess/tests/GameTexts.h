// Test helpers: games read from game text, set-up games written as text,
// the texts of an entry's annotation records, and squares by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chess/Squares.h"
#include "chess/TNota.h"

namespace vqchess::test {

// The square (0x88) of a name such as "e4".
inline int Sq(const char* name) {
    return ParseSquareName(name[0], name[1]);
}

// Clears the game and reads the text; the cursor ends at the start.
inline int ReadGame(TNota& g, std::string_view text) {
    g.Clear();
    const int error = g.ParseMovesText(text);
    g.GoToStart();
    return error;
}

// Game text of a game set up from the FEN.
inline std::string FromFen(const std::string& fen, const std::string& moves) {
    return "[FEN \"" + fen + "\"] " + moves;
}

inline std::vector<std::string> Texts(const TAnt& g, int entry) {
    std::vector<std::string> out;
    std::uint32_t count = 0;
    std::uint32_t kinds = 0;
    g.GetAnnotationInfo(entry, count, kinds);
    for (std::uint32_t i = 1; i <= count; ++i) out.push_back(g.GetText(entry, i));
    return out;
}

}  // namespace vqchess::test
