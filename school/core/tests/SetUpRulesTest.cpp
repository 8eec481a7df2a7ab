// Set-up positions that cannot be played are refused with their reason.
#include "school/core/SetUpRules.h"

#include <gtest/gtest.h>

namespace vqschool {
namespace {

TEST(SetUpRules, RefusesWhatCannotBePlayed) {
    const struct {
        const char* Fen;
        const char* Refusal;  // empty: playable
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", ""},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", ""},
        // The king on e8 attacked by the queen on e2, White to move.
        {"4k3/8/8/8/8/8/4Q3/4K3 w - -", "Black is in check with White to move: its king would be taken."},
        {"4k3/8/8/8/8/8/4Q3/4K3 b - -", ""},
        {"4k3/4r3/8/8/8/8/8/4K3 b - -", "White is in check with Black to move"},
        {"4k3/4r3/8/8/8/8/8/4K3 w - -", ""},
        // A knight's and a pawn's check count as well.
        {"4k3/8/3N4/8/8/8/8/4K3 w - -", "Black is in check with White to move"},
        {"4k3/3P4/8/8/8/8/8/4K3 w - -", "Black is in check with White to move"},
        // Nine queens and a full army: 17 pieces.
        {"4k3/8/8/8/8/QQQQQQQQ/PPPPPPPP/Q3K3 w - -", "White has 18 pieces: a side has at most 16."},
        {"rnbqkbnr/pppppppp/q7/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
         "Black has 17 pieces: a side has at most 16."},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", ""},
        {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - -", "White has 9 pawns: a side has at most 8."},
        {"4k3/8/8/8/8/8/8/4K1K1 w - -", "White has 2 kings: each side has one."},
        {"8/8/8/8/8/8/8/4K3 w - -", "Black has 0 kings: each side has one."},
        // Pawns on the first or the last rank, of either colour.
        {"k2P4/8/8/8/8/8/8/7K w - -", "White pawn on d8: pawns never stand on the first or the last rank."},
        {"k7/8/8/8/8/8/8/p6K b - -", "Black pawn on a1: pawns never stand on the first or the last rank."},
        {"k6p/8/8/8/8/8/8/7K w - -", "Black pawn on h8"},
        {"k7/8/8/8/8/8/8/6PK w - -", "White pawn on g1"},
        {"k7/7P/8/8/8/8/p7/7K w - -", ""},
    };
    for (const auto& c : cases) {
        const std::string refusal = SetUpRefusal(c.Fen);
        if (*c.Refusal == '\0')
            EXPECT_EQ(refusal, "") << c.Fen;
        else
            EXPECT_EQ(refusal.rfind(c.Refusal, 0), 0u) << c.Fen << ": " << refusal;
    }
}

}  // namespace
}  // namespace vqschool
