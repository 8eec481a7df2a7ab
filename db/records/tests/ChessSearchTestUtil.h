// Helpers of the chess criterion and search tests: criteria from the
// factory, boards of the chess model, random legal moves, random games with
// nested variations, annotations, null moves and set-up starts built
// through the game module, and event list blocks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chess/Pieces.h"
#include "chess/TGenerator.h"
#include "db/records/chess/SquareCodes.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/tests/FieldTestUtil.h"
#include "testing/ModelBoard.h"
#include "testing/RandomMoves.h"

namespace vqdb::test {

inline std::unique_ptr<TDbChessFieldCrit> ChessCrit() {
    auto f = Field(kChessField | kCritTypeBit);
    return std::unique_ptr<TDbChessFieldCrit>(static_cast<TDbChessFieldCrit*>(f.release()));
}

inline std::unique_ptr<TDbChessField> ChessGameField() {
    auto f = Field(kChessField);
    return std::unique_ptr<TDbChessField>(static_cast<TDbChessField*>(f.release()));
}

using Board = vqtesting::TModelBoard;
using vqtesting::BoardOf;
using vqtesting::BoardOfFen;
using vqtesting::InitialModel;
using vqtesting::kStartFen;

// Exact square codes of a board as masks.
inline void SetExactMasks(TDbChessFieldCrit& c, const Board& b) {
    for (int sq = 0; sq < 128; ++sq)
        c.NormalPos()[sq] = OnBoard(sq) ? PieceCode(b[static_cast<std::size_t>(sq)]) : 0;
}

struct Move {
    std::uint8_t piece, from, to;  // piece after the move
};

// Plays a uniformly drawn legal move (a promotion to a drawn piece, or to a
// queen); false when the side to move has none.
inline bool RandomMove(vqchess::TGenerator& g, std::mt19937& random, Move& m,
                       vqtesting::Promotion promotion = vqtesting::Promotion::Drawn) {
    vqtesting::TPlayedMove played;
    if (!vqtesting::PlayRandomMove(g, random, played, promotion)) return false;
    m = Move{static_cast<std::uint8_t>(played.piece), static_cast<std::uint8_t>(played.from),
             static_cast<std::uint8_t>(played.to)};
    return true;
}

// Appends one element; the test fails on a refusal.
inline bool Append(VQGM_Game* game, const VQGM_Element& e) {
    return GameAppendElement(game, &e) != 0;
}

inline VQGM_Element MoveElement(const Move& m) {
    VQGM_Element e{};
    e.kind = VQGM_MOVE;
    e.piece = m.piece;
    e.from = m.from;
    e.to = m.to;
    return e;
}

inline VQGM_Element KindElement(std::uint8_t kind) {
    VQGM_Element e{};
    e.kind = kind;
    return e;
}

// Random games: up to `n` moves per line, each maybe with a comment, a
// rare null move, and variations (before the move they replace) down to
// depth 3.
class RandomGameBuilder {
public:
    explicit RandomGameBuilder(std::mt19937& random) : random_(random) {}

    // Builds into the game from the FEN's position (the initial one for
    // null); false when the game module refused something.
    bool Build(VQGM_Game* game, const char* fen, int n) {
        GameClear(game);
        vqchess::TGenerator g = InitialModel();
        if (fen) {
            g.SetFEN(fen);
            const Board b = BoardOf(g);
            VQGM_Element e{};
            e.kind = VQGM_POSITION;
            e.board = b.data();
            e.side = static_cast<std::uint16_t>(g.SideToMove() == vqchess::Black ? 1 : 0);
            const std::string f(fen);
            const std::string castling = Split(f, 2);
            for (char c : castling)
                e.castling |= c == 'K' ? 1 : c == 'Q' ? 2 : c == 'k' ? 4 : c == 'q' ? 8 : 0;
            const std::string ep = Split(f, 3);
            if (ep.size() == 2) e.ep = static_cast<std::uint8_t>((ep[0] - 'a') | ((ep[1] - '1') << 4));
            if (!Append(game, e)) return false;
        }
        if (random_() % 4 == 0 && !Comment(game)) return false;
        return Line(game, g, 0, n) && GameFinish(game);
    }

private:
    static std::string Split(const std::string& s, int field) {
        std::size_t at = 0;
        for (int i = 0; i < field && at != std::string::npos; ++i) {
            at = s.find(' ', at);
            if (at != std::string::npos) ++at;
        }
        if (at == std::string::npos) return "";
        return s.substr(at, s.find(' ', at) - at);
    }

    bool Comment(VQGM_Game* game) {
        const std::string text = std::string(1, '\x02') + "c" + std::to_string(++serial_);
        VQGM_Element e{};
        e.kind = VQGM_ANNOTATION;
        e.data = reinterpret_cast<const std::uint8_t*>(text.data());
        e.length = static_cast<std::uint32_t>(text.size());
        return Append(game, e);
    }

    bool Line(VQGM_Game* game, const vqchess::TGenerator& start, int depth, int n) {
        vqchess::TGenerator g = start;
        for (int i = 0; i < n; ++i) {
            vqchess::TGenerator before = g;
            Move m;
            const bool nullMove = random_() % 23 == 0;
            if (nullMove) {
                m = Move{0, 255, 255};
                g.MakeMove(vqchess::NullMove);
            } else if (!RandomMove(g, random_, m)) {
                return true;
            }
            if (depth < 3 && random_() % 5 == 0) {
                if (!Append(game, KindElement(VQGM_VARIATION_START))) return false;
                if (random_() % 3 == 0 && !Comment(game)) return false;
                if (!Line(game, before, depth + 1, 1 + static_cast<int>(random_() % 5))) return false;
                if (!Append(game, KindElement(VQGM_VARIATION_END))) return false;
            }
            if (!Append(game, MoveElement(m))) return false;
            if (random_() % 4 == 0 && !Comment(game)) return false;
        }
        return true;
    }

    std::mt19937& random_;
    int serial_ = 0;
};

// An event list block from its words after the length word.
inline std::vector<std::uint8_t> EventBlock(std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> b(4 + 4 * words.size());
    std::uint32_t length = static_cast<std::uint32_t>(b.size());
    std::size_t i = 0;
    auto put = [&](std::uint32_t w) {
        for (int k = 0; k < 4; ++k) b[i++] = static_cast<std::uint8_t>(w >> (8 * k));
    };
    put(length);
    for (std::uint32_t w : words) put(w);
    return b;
}

// Step words.
inline std::uint32_t Arrive(int square, std::uint32_t extra = 0) {
    return static_cast<std::uint32_t>(square) << 24 | extra;
}
inline std::uint32_t Leave(int square, std::uint32_t extra = 0) {
    return static_cast<std::uint32_t>(square) << 24 | 1u << 23 | extra;
}
inline constexpr std::uint32_t kMustCapture = 1u << 22 | 1u << 20;
inline constexpr std::uint32_t kMustNotCapture = 1u << 22;
inline std::uint32_t PlyLimit(int plies) {
    return 1u << 15 | static_cast<std::uint32_t>(plies);
}

}  // namespace vqdb::test
