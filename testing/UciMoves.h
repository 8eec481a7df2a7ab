// Test helpers: moves written as "e2e4" / "e7e8q" ("--" a null move) turned
// into move records of a position, and games built from a small script of
// such moves.
#pragma once

#include "chess/ObjPos.h"

#include <sstream>
#include <string>

namespace vqchess::test {

inline int UciSquare(const std::string& s, size_t at) {
    return ParseSquareName(s[at], s[at + 1]);
}

// The move record for the text in the position (type after the move).
inline TMoveCode UciMove(const TGenerator& position, const std::string& uci) {
    if (uci == "--") return NullMove;
    const int from = UciSquare(uci, 0), to = UciSquare(uci, 2);
    int type = position.PieceAt(from) & 7;
    if (uci.size() > 4) type = static_cast<int>(std::string(" pnbrqk").find(uci[4]));
    return position.BuildMove(type, from, to);
}

// Position after the moves from the initial one.
inline std::string FenAfter(const std::string& moves) {
    TRules r;
    r.ResetStart();
    r.RestoreStart();
    std::istringstream in(moves);
    for (std::string m; in >> m;) r.MakeMove(UciMove(r, m));
    return r.GetFEN();
}

// Plays a script in cursor mode 1: a move adds it, "(" begins a variation
// at the previous ply, ")" leaves the variation.
inline void PlayScript(ObjPos& game, const std::string& script) {
    game.SetCursorMode(1);
    std::istringstream in(script);
    for (std::string t; in >> t;) {
        if (t == "(")
            game.BeginVariationAtPreviousPly();
        else if (t == ")")
            game.LeaveVariation();
        else
            game.AddMove(UciMove(game, t), true);
    }
}

}  // namespace vqchess::test
