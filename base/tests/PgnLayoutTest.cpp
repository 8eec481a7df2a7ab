// The layout of a PGN text that its readers share: where a tag value ends,
// what starts a line of moves, and a result that ends a game.
#include "base/PgnLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace vqbytes {
namespace {

bool EndsWithResultOf(std::string_view text) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(text.data());
    return EndsWithResult(first, first + text.size());
}

TEST(PgnLayout, QuoteEndsAValueBeforeItsBracket) {
    struct Case {
        const char* rest;  // the line behind a quote of the value
        bool ends;
    };
    const Case cases[] = {
        {"]", true},
        {"  ]  [Site \"x\"]", true},
        {"", true},                            // the line cut after the quote
        {"Socrates Expert\"\"]", false},       // [White ""Socrates Expert""]
        {"\"]", false},                        // the quote before the last
        {"C\"\"]", false},                     // [Event "LA CC Handicap Tour "C""]
        {"hi\" now\"] [Black \"B\"]", false},  // a quote inside, tags after
        {" now\"] [Black \"B\"]", false},
        {"x", true},       // no later quote closes: this one does
        {"x\n\"]", true},  // the next line is no part of this one
        {"x\r\"]", true},
    };
    for (const Case& c : cases) EXPECT_EQ(QuoteEndsValue(c.rest), c.ends) << c.rest;
}

TEST(PgnLayout, TagsEndAtTheirBracketOrTheirLineEnd) {
    struct Case {
        const char* text;
        std::size_t end;  // TagEnd of the tag at 0
    };
    const Case cases[] = {
        {"[Event \"A\"] 1. e4", 11},   {"[White \"\"Socrates Expert\"\"]\n1. e4", 27},
        {"[Event \"LA \"C\"\"]x", 16}, {"[Round \"1\"\"]a4", 12},
        {"[Event \"A ] B\"]", 15},     {"[White \"x\\\"]\"]", 14},
        {"[Ro]a4 \"B\"]", 4},          {"[Event \"open\n1. e4 *", 12},
        {"[Event \"A\"", 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TagEnd(c.text, 0), c.end) << c.text;
        EXPECT_EQ(TagEndPlain(c.text, 0), c.end) << c.text;
    }
}

TEST(PgnLayout, LinesOfMovesStartWithAMoveOrANumber) {
    const char* const moves[] = {"e4",     "Nf3",   "exd5", "Qxe7",  "e8=Q",   "e8Q",    "O-O",
                                 "O-O-O",  "0-0",   "e2e4", "g1-f3", "Ng1-f3", "Nbd7",   "R1e2",
                                 "exd6ep", "a7b8q", "1.",   "12...", "9",      "Qh4xe1", "b1:c3"};
    for (const char* token : moves) EXPECT_TRUE(StartsMoves(token)) << token;
    const char* const notes[] = {"",   "Games", "Be", "This", "Event", "a",   "Q@h5", "P@d4",
                                 "Kx", "z9",    "e9", "Nf",   "Nf3x",  "0-1", "0",    "e4e"};
    for (const char* token : notes) EXPECT_FALSE(StartsMoves(token)) << token;
}

TEST(PgnLayout, ResultsEndAGameAsTheGameTextReaderTakesThem) {
    struct Case {
        const char* text;
        bool ends;
    };
    const Case cases[] = {
        {"1. e4 e5 1-0", true},
        {"1. e4 e5 0-1  \t", true},
        {"1. e4 1/2-1/2", true},
        {"1. e4 *", true},
        {"a5*", true},
        {"{c}1-0", true},
        {"(1. d4) 0-1", true},
        {"1-0", true},
        {"*", true},
        {"1. e4 e5", false},
        {"21-0", false},
        {"a51-0", false},
        {"1/2-1/2x", false},
        {"", false},
        {"   ", false},
        {"1. e4 e5 1-0 [Event \"B\"]", false},
    };
    for (const Case& c : cases) EXPECT_EQ(EndsWithResultOf(c.text), c.ends) << c.text;
}

}  // namespace
}  // namespace vqbytes
