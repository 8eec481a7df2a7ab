// The moves text the game module reads out of a PGN game: the tag scan
// that passes over the bytes that change nothing (PgnMovesText) against
// its plain twin (PgnMovesTextPlain), on tags of every shape and on random
// texts of the characters a tag scan stops at.
#include "gamemodule/PgnText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace {

// Both twins on one text: the same view (a part of the text, or the storage
// with the same bytes).
void ExpectTwinsAgree(std::string_view pgn) {
    std::string fastStorage, plainStorage;
    const std::string_view fast = vqgm::PgnMovesText(pgn, fastStorage);
    const std::string_view plain = vqgm::PgnMovesTextPlain(pgn, plainStorage);
    EXPECT_EQ(fast, plain) << "text: \"" << pgn << "\"";
    EXPECT_EQ(fast.data() == pgn.data() + (pgn.size() - fast.size()),
              plain.data() == pgn.data() + (pgn.size() - plain.size()))
        << "text: \"" << pgn << "\"";
}

TEST(PgnMovesText, TagScanMatchesPlainTwin) {
    struct Case {
        std::string_view Pgn;
        std::string_view Moves;
    };
    const Case cases[] = {
        {"[Event \"A\"]\n[Site \"?\"]\n\n1. e4 e5 *\n", "\n\n1. e4 e5 *\n"},
        {"[Event \"A ] B\"]\r\n[White \"x\\\"]\"]\r\n1. d4 *", "\r\n1. d4 *"},
        {"[Event \"open\n1. e4 *", "\n1. e4 *"},
        {"[Event \"A\"] 1. e4 *", " 1. e4 *"},
        {"[Event \"A\\\n\"]\n1. e4", "\n\"]\n1. e4"},
        {"  [Round \"1\"]  [Result \"*\"]\n*", "\n*"},
        {"[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n[Event \"B\"]\n1. Kd2 *",
         "[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\r\n\n1. Kd2 *"},
        {"[SetUp \"1\"]\n[fen \"4k3/8/8/8/8/8/8/4K3 b - - 0 1\"]\n1... Kd7",
         "[FEN \"4k3/8/8/8/8/8/8/4K3 b - - 0 1\"]\r\n\n1... Kd7"},
        {"[FENCE \"x\"]\n1. e4", "\n1. e4"},
        {"[Event", ""},
        {"", ""},
        // A tag behind moves starts the next game, as in the PGN base.
        {"1. e4 [Event \"A\"]", "1. e4 "},
        // A byte-order mark, a game after the first, the escapes of a FEN.
        {"\xEF\xBB\xBF[Event \"A\"]\n1. e4 *\n\n[Event \"B\"]\n1. d4 *", "\n1. e4 *\n\n"},
        {"Notes\n\n[Event \"A\"]\n1. e4 *", "Notes\n\n[Event \"A\"]\n1. e4 *"},
        {"[FEN \"4k3/8/8/8/8/8/8/4K\\3 w - - 0 1\"]\n1. Kd2",
         "[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\r\n\n1. Kd2"},
        // The first game of several, and a tag without a value.
        {"[Event \"A\"]\n1. e4 e5 1-0\n1. d4 *\n[Event \"B\"]\n", "\n1. e4 e5 1-0\n"},
        {"1. e4 e5 1-0\n1. d4 *\n", "1. e4 e5 1-0\n"},
        {"[Event] 1. e4 *", " 1. e4 *"},
    };
    for (const Case& c : cases) {
        std::string storage;
        EXPECT_EQ(vqgm::PgnMovesText(c.Pgn, storage), c.Moves) << "text: \"" << c.Pgn << "\"";
        ExpectTwinsAgree(c.Pgn);
    }
    std::mt19937 random(2718);
    const std::string_view alphabet = "[]\"\\\r\n aFENSetUpfen\t1e4";
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        for (std::size_t k = random() % 100; k > 0; --k) text += alphabet[random() % alphabet.size()];
        ExpectTwinsAgree(text);
        if (HasFailure()) break;
    }
}

}  // namespace
