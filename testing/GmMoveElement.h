// Test helper: a move written as "e2e4" / "e7e8q" turned into a move element
// of the game module, its piece type read from the position before it (FEN).
#pragma once

#include <cstdint>
#include <string>

#include "vq20gm.h"

namespace vqtesting {

inline VQGM_Element GmMoveElement(const std::string& uci, const std::string& fenBefore) {
    VQGM_Element e{};
    e.kind = VQGM_MOVE;
    e.from = static_cast<std::uint8_t>((uci[0] - 'a') | ((uci[1] - '1') << 4));
    e.to = static_cast<std::uint8_t>((uci[2] - 'a') | ((uci[3] - '1') << 4));
    const std::string types = "pnbrqk";
    int file = 0, rank = 7;
    for (char c : fenBefore.substr(0, fenBefore.find(' '))) {
        if (c == '/') {
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            if (file == uci[0] - 'a' && rank == uci[1] - '1')
                e.piece = static_cast<std::uint8_t>(types.find(static_cast<char>(c | 0x20)) + 1);
            ++file;
        }
    }
    if (uci.size() > 4) e.piece = static_cast<std::uint8_t>(types.find(uci[4]) + 1);
    return e;
}

}  // namespace vqtesting
