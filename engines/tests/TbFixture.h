// Helpers of the tablebase tests: the installed Gaviota tables, the probing
// library and its test copies, positions from FEN text, the colour-swapped
// FEN of a position, and the reference value of a position probed straight
// from the Gaviota prober with its real colours.
#pragma once

#include <gtb-probe.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "chess/Pieces.h"
#include "chess/Squares.h"
#include "chess/TLine.h"
#include "engines/TTableBases.h"
#include "platform/dynlib/TDynamicLibrary.h"

namespace tbtest {

inline const std::string kTableFolder = "/usr/share/gaviotatb/gtb4/";

inline std::string Library(const std::string& variant = "") {
    return variant.empty() ? vqplatform::ProgramFolder() + "/libtb.so"
                           : vqplatform::ProgramFolder() + "/tbtest/libtb_" + variant + ".so";
}

inline std::unique_ptr<vqchess::TLine> LineOf(const std::string& fen) {
    auto line = std::make_unique<vqchess::TLine>();
    EXPECT_NE(line->SetFEN(fen), 0) << fen;
    return line;
}

// Ranks mirrored, colours exchanged, the other side to move.
inline std::string SwapFen(const std::string& fen) {
    const std::size_t blank = fen.find(' ');
    const std::string placement = fen.substr(0, blank);
    std::vector<std::string> ranks;
    for (std::size_t from = 0;;) {
        const std::size_t slash = placement.find('/', from);
        ranks.push_back(placement.substr(from, slash - from));
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    std::string out;
    for (auto it = ranks.rbegin(); it != ranks.rend(); ++it) {
        if (!out.empty()) out += '/';
        for (char c : *it)
            out += static_cast<char>(std::isupper(static_cast<unsigned char>(c))
                                         ? std::tolower(static_cast<unsigned char>(c))
                                         : std::toupper(static_cast<unsigned char>(c)));
    }
    const char side = fen[blank + 1] == 'w' ? 'b' : 'w';
    return out + ' ' + side + " - - 0 1";
}

// The value for the side to move straight from the prober (started by the
// library loaded before), on this binder's scale; kTbNoValue when none.
inline int DirectValue(const vqchess::TGenerator& position) {
    unsigned squares[2][17];
    unsigned char pieces[2][17];
    int n[2] = {0, 0};
    for (int sq64 = 0; sq64 < 64; ++sq64) {
        const int v = position.PieceAt(vqchess::MakeSquare(sq64 & 7, sq64 >> 3));
        if (!vqchess::IsPieceValue(v)) continue;
        const int side = vqchess::KindColour(v) ? 1 : 0;
        int type = vqchess::KindType(v);
        if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
        squares[side][n[side]] = static_cast<unsigned>(sq64);
        pieces[side][n[side]] = static_cast<unsigned char>(type);
        ++n[side];
    }
    for (int side = 0; side < 2; ++side) {
        squares[side][n[side]] = tb_NOSQUARE;
        pieces[side][n[side]] = tb_NOPIECE;
    }
    const unsigned stm = position.SideToMove() == vqchess::Black ? 1 : 0;
    unsigned info = 0;
    unsigned plies = 0;
    if (!tb_probe_hard(stm, tb_NOSQUARE, tb_NOCASTLE, squares[0], squares[1], pieces[0], pieces[1], &info,
                       &plies))
        return vqengines::kTbNoValue;
    if (info == tb_DRAW) return 0;
    if (info != tb_WMATE && info != tb_BMATE) return vqengines::kTbNoValue;
    const int value = 32000 - static_cast<int>(plies);
    return (info == tb_WMATE) == (stm == 0) ? value : -value;
}

}  // namespace tbtest
