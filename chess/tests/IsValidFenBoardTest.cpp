// The FEN board check of position hints: a table of texts, and every
// position of the opening list written by pgn-extract.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "chess/TextFunctions.h"

namespace vqchess {
namespace {

TEST(IsValidFenBoard, Cases) {
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
    const std::string full = start + " w KQkq - 0 1";
    // Each refused text departs from a sound one in a single way. "08" adds up to eight squares
    // and is still refused for its 0. Line breaks may follow the full FEN in any of the mixes
    // listed, but not the board alone, and nothing may come after them.
    struct {
        const char* name;
        std::string text;
        bool valid;
    } cases[] = {
        {"empty", "", false},
        {"full FEN", full, true},
        {"board alone", start, true},
        {"blank last", start + " ", true},
        {"FEN CR LF", full + "\r\n", true},
        {"FEN LF LF CR", full + "\n\n\r", true},
        {"FEN CR LF and a line", full + "\r\nx", false},
        {"ninth square", "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", false},
        {"digit 9", "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w", false},
        {"digit 0", "rnbqkbnr/pppppppp/08/8/8/8/PPPPPPPP/RNBQKBNR w", false},
        {"foreign letter", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w", false},
        {"six slashes", "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w", false},
        {"eight slashes", start + "/8 w", false},
        {"short last rank", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w", false},
        {"short middle rank", "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", false},
        {"line break in the board", start + "\r\n", false},
        {"leading blank", " " + start, false},
        {"text", "Hello", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidFenBoard(c.text), c.valid) << c.name;
}

TEST(IsValidFenBoard, EveryOpeningPosition) {
    std::ifstream in(std::string(VQ_SOURCE_DIR) + "/arbor/tests/data/eco_positions.fen");
    // Stops when the file cannot be opened; otherwise the loop would check nothing. VQ_SOURCE_DIR
    // has to be defined by the build as a string.
    ASSERT_TRUE(in);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        ++lines;
        EXPECT_TRUE(IsValidFenBoard(line)) << line;
    }
    // A floor on the number of positions, so that an empty or shortened file does not pass merely
    // because no line failed.
    EXPECT_GT(lines, 4000);
}

}  // namespace
}  // namespace vqchess
