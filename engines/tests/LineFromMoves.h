// A game for the engine tests: a start position and moves given by squares.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "chess/TLine.h"
#include "chess/TMoveCode.h"

namespace enginetest {

// The game from `fen` (empty: the initial position) with the moves ("e2e4")
// played; a FEN or move that does not read fails the test.
inline std::unique_ptr<vqchess::TLine> LineFromMoves(const std::string& fen,
                                                     std::initializer_list<const char*> moves = {}) {
    auto line = std::make_unique<vqchess::TLine>();
    if (!fen.empty()) {
        EXPECT_EQ(line->SetFEN(fen), 1) << fen;
    }
    for (const char* text : moves) {
        vqchess::TMoveCode move;
        EXPECT_TRUE(line->ParseSquarePair(text, move)) << text;
        line->AddRebuiltMove(move);
    }
    return line;
}

}  // namespace enginetest
