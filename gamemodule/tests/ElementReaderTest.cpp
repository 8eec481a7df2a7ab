// The element reader's usual step (Next) against its plain twin (NextPlain):
// the same elements, in the same order, for games with comments, signs,
// nested variations, null moves and set-up positions, read whole and with
// the two ways mixed.
#include "gamemodule/ElementReader.h"

#include "chess/TNota.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vqgm {
namespace {

GameView ViewOf(const vqchess::TNota& game) {
    return {game.Entries(), game.AnnotationOffsets(), &game.Annotations(),
            reinterpret_cast<const std::uint8_t*>(&game.StartBlock())};
}

// The elements as bytes (the board and data pointers as they are: both
// readers point into the same game).
std::vector<std::string> Elements(const GameView& view, int mode, std::mt19937& random) {
    ElementReader reader;
    reader.Rewind(view);
    std::vector<std::string> out;
    for (int n = 0; n < 100000; ++n) {
        VQGM_Element element;
        std::memset(&element, 0xA5, sizeof element);
        const bool plain = mode == 1 || (mode == 2 && (random() & 1) != 0);
        if (!(plain ? reader.NextPlain(view, element) : reader.Next(view, element))) break;
        out.emplace_back(reinterpret_cast<const char*>(&element), sizeof element);
    }
    return out;
}

TEST(ElementReader, UsualStepMatchesPlainTwin) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"moves only", "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 *"},
        {"one move", "1. d4 *"},
        {"no moves", "*"},
        {"comments and signs", "{start} 1. e4 {a} $1 e5 $2 {b} {c} 2. Nf3 $14 Nc6 {end} *"},
        {"nested variations",
         "1. e4 e5 (1... c5 2. Nf3 (2. c3 d5 (2... Nf6)) 2... d6) (1... e6) 2. Nf3 {x} (2. f4 exf4) Nc6 *"},
        {"a variation at the start and at the end", "1. e4 (1. d4 d5) 1... e5 2. Nf3 (2. Bc4) *"},
        {"null moves", "1. e4 Z0 2. d4 Z0 {pass} 3. c4 *"},
        {"set-up position", "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"] 1. e3 Kd7 2. e4 {c} Ke6 *"},
        {"set-up, black to move",
         "[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 7\"] 7... Kd7 (7... Kf7 8. e4) 8. e4 *"},
    };
    std::mt19937 random(26);
    std::size_t total = 0;
    for (const auto& c : cases) {
        vqchess::TNota game;
        game.SetPgnInput(true);
        EXPECT_EQ(game.ParseMovesText(c.text), 0) << c.name;
        game.GoToStart();
        const GameView view = ViewOf(game);
        const std::vector<std::string> plain = Elements(view, 1, random);
        total += plain.size();
        EXPECT_EQ(Elements(view, 0, random), plain) << c.name;
        for (int round = 0; round < 8; ++round)
            EXPECT_EQ(Elements(view, 2, random), plain) << c.name << ", mixed";
    }
    EXPECT_GT(total, 60u);
}

}  // namespace
}  // namespace vqgm
