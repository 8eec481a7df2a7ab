// The structure of a PGN text read once: where its games start, and its
// tags, on layouts of other programs; the fast form against its plain twin.
#include "base/PgnScan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace vqbytes {
namespace {

// The games of a text as the scanner splits it, each from its start to the
// next game's start.
std::vector<std::string> GamesOf(std::string_view text) {
    // The offsets are taken to rise, and what stands before the first one belongs to no game and
    // is dropped here. In "Games of the club\n\n1. d4 *\n" the single offset is 19, behind 17
    // characters and two line ends, so the one game is "1. d4 *\n".
    const std::vector<std::size_t> offsets = ScanPgnGames(text);
    std::vector<std::string> games;
    for (std::size_t g = 0; g < offsets.size(); ++g) {
        // The last game has no follower and runs to the end of the text, so the games joined
        // together give back everything from the first offset on.
        const std::size_t end = g + 1 < offsets.size() ? offsets[g + 1] : text.size();
        games.emplace_back(text.substr(offsets[g], end - offsets[g]));
    }
    return games;
}

TEST(PgnScan, GamesStartWhereEveryReaderStartsThem) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> games;
    };
    // Some rows differ in one point. After an empty line a new White tag stays in the game, while
    // a second Event tag starts the next one. Moves behind a result on the same line stay in the
    // game, while a tag there starts a new one. A byte-order mark at the start of the text is left
    // out, but one opening a later line stays at the end of the game before it. That literal is
    // split because "\xBF1" would be read as one hex escape.
    const Case cases[] = {
        {"tags and moves",
         "[Event \"a\"]\n\n1. e4 *\n\n[Event \"b\"]\n\n1. d4 *\n",
         {"[Event \"a\"]\n\n1. e4 *\n\n", "[Event \"b\"]\n\n1. d4 *\n"}},
        {"moves without numbers or tags", "e4 e5 Nf3 *\n", {"e4 e5 Nf3 *\n"}},
        {"a note before the games", "Games of the club\n\n1. d4 *\n", {"1. d4 *\n"}},
        {"a comment line before tagless moves", "{ note }\n1. b3 e5 *\n", {"{ note }\n1. b3 e5 *\n"}},
        {"moves on the line after a result",
         "1. e4 e5 1-0\n1. d4 d5 0-1\n",
         {"1. e4 e5 1-0\n", "1. d4 d5 0-1\n"}},
        {"a note after a result", "1. e4 1-0\nGood game\n1. d4 *\n", {"1. e4 1-0\nGood game\n", "1. d4 *\n"}},
        {"a result inside a line keeps the game", "1. e4 e5 1-0 2. d4 *\n", {"1. e4 e5 1-0 2. d4 *\n"}},
        {"a result and an empty line end it", "1. e4 1-0\n\ne2e4 *\n", {"1. e4 1-0\n\n", "e2e4 *\n"}},
        {"a tag on the line of the last result",
         "[Event \"A\"]\n1. e4 1-0 [Event \"B\"]\n[White \"W\"]\n1. d4 *\n",
         {"[Event \"A\"]\n1. e4 1-0 ", "[Event \"B\"]\n[White \"W\"]\n1. d4 *\n"}},
        {"two games on one line",
         "[Event \"A\"]a4 a5*[Event \"B\"]h4 h5*",
         {"[Event \"A\"]a4 a5*", "[Event \"B\"]h4 h5*"}},
        {"quotes inside tag values",
         "[White \"\"Socrates Expert\"\"]\n[Black \"B\"]\n\n1. e4 *\n",
         {"[White \"\"Socrates Expert\"\"]\n[Black \"B\"]\n\n1. e4 *\n"}},
        {"an empty line inside the tags",
         "[Event \"a\"]\n\n[White \"W\"]\n\n1. e4 *\n",
         {"[Event \"a\"]\n\n[White \"W\"]\n\n1. e4 *\n"}},
        {"a repeated tag after an empty line",
         "[Event \"a\"]\n\n[Event \"b\"]\n\n1. d4 *\n",
         {"[Event \"a\"]\n\n", "[Event \"b\"]\n\n1. d4 *\n"}},
        {"a byte-order mark",
         "\xEF\xBB\xBF[Event \"a\"]\r\n\r\n1. e4 *\r\n",
         {"[Event \"a\"]\r\n\r\n1. e4 *\r\n"}},
        {"a byte-order mark opening a line",
         "1. e4 *\n\n\xEF\xBB\xBF"
         "1. d4 *\n",
         {"1. e4 *\n\n\xEF\xBB\xBF", "1. d4 *\n"}},
        {"escape lines and lone CR",
         "%x\r[Event \"a\"]\r%y\r[Site \"s\"]\r\r1. e4 *\r\r[Event \"b\"]\r1. d4 *",
         {"[Event \"a\"]\r%y\r[Site \"s\"]\r\r1. e4 *\r\r", "[Event \"b\"]\r1. d4 *"}},
        {"brackets inside comments and values",
         "[Event \"[x]\"]\n{ [Event \"c\"] }\n1. e4 ; [Site]\n*\n",
         {"[Event \"[x]\"]\n{ [Event \"c\"] }\n1. e4 ; [Site]\n*\n"}},
        {"an escaped quote in a value",
         "[Event \"a \\\"b\\\" c\"]\n\n1. e4 *\n",
         {"[Event \"a \\\"b\\\" c\"]\n\n1. e4 *\n"}},
        {"a comment over the line ends",
         "[Event \"a\"]\n\n1. e4 {a\n\n[Event \"b\"]\n} e5 *\n",
         {"[Event \"a\"]\n\n1. e4 {a\n\n[Event \"b\"]\n} e5 *\n"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GamesOf(c.text), c.games) << c.name;
        // The raw offsets are compared, not the cut games, and the line above ties the fast form
        // to the table, so the plain twin is held to the table too.
        EXPECT_EQ(ScanPgnGamesPlain(c.text), ScanPgnGames(c.text)) << c.name;
    }
}

TEST(PgnScan, TagsReadWithTheirEscapes) {
    struct Case {
        std::string tag;  // from behind its "["
        std::string name, value;
        // The two flags are independent: a tag can end its value and lack its bracket, as in the
        // row with "a" and a line end, or have the bracket and no value, as in "Event]".
        bool valueClosed, closed;
    };
    // A backslash is dropped and the character behind it kept, so k\5 reads as k5. A cut value
    // stops before the line end. A bracket in the name belongs to the name when a quoted value
    // follows it, but ends the tag in "Event] 1. e4 *".
    const Case cases[] = {
        {"Event \"a\"]", "Event", "a", true, true},
        {" White  \"\"Socrates Expert\"\"] 1. e4", "White", "\"Socrates Expert\"", true, true},
        {"FEN \"8/8/8/8/8/8/8/K1k\\5 w - - 0 1\"]", "FEN", "8/8/8/8/8/8/8/K1k5 w - - 0 1", true, true},
        {"Event \"a \\\"b\\\"\"]", "Event", "a \"b\"", true, true},
        {"Event\"A\"]", "Event", "A", true, true},
        {"Round \"1\" x]", "Round", "1", true, true},
        {"Event \"cut\n", "Event", "cut", false, false},
        {"Event\n", "Event", "", false, false},
        {"Event \"a\"\n", "Event", "a", true, false},
        {"Event] 1. e4 *", "Event", "", false, true},
        {"Bad_name_] \"v\"]", "Bad_name_]", "v", true, true},
    };
    for (const Case& c : cases) {
        // The flag is a template argument of ReadTag, so a runtime value can only pick between the
        // two instantiations; both must give the same row.
        for (const bool runs : {true, false}) {
            const std::string text = "[" + c.tag;
            TPgnBytes bytes(text);
            // ReadTag starts behind the opening bracket, so the cursor is moved over the one put
            // back above.
            bytes.Seek(1);
            TPgnScan<TPgnBytes> scan(bytes);
            // New strings on each pass, so that the second form cannot pass on what the first one
            // left in them.
            std::string name, value;
            const TPgnTagRead read =
                runs ? scan.ReadTag<true>(0, name, &value) : scan.ReadTag<false>(0, name, &value);
            EXPECT_EQ(name, c.name) << c.tag;
            EXPECT_EQ(value, c.value) << c.tag;
            EXPECT_EQ(read.valueClosed, c.valueClosed) << c.tag;
            EXPECT_EQ(read.closed, c.closed) << c.tag;
            if (c.closed) {
                // A closed tag leaves the cursor one past its bracket and takes nothing of the
                // moves behind it. For [Round "1" x] that is position 13, with the bracket at 12.
                EXPECT_EQ(text[static_cast<std::size_t>(bytes.Position() - 1)], ']') << c.tag;
            }
        }
    }
}

// The twins on the PGN files of the repository and on random splices of
// their pieces (lines cut and joined, brackets, quotes, braces and line
// ends dropped in).
TEST(PgnScan, FastFormMatchesPlainTwin) {
    std::vector<std::string> files;
    for (const char* path :
         {"/db/core/tests/data/tagged_games.pgn", "/gamemodule/tests/data/annotated_games.pgn",
          "/db/exports/tests/data/dos_limits.pgn", "/views/tests/data/eco_paste.pgn"}) {
        // Opened as bytes, since the line ends are part of what the scan has to tell apart.
        std::ifstream in(std::string(VQ_SOURCE_DIR) + path, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A file that cannot be opened reads as an empty string. The test has to stop there,
        // because the splicing below takes a remainder by the file's size, which must not be zero.
        ASSERT_FALSE(files.back().empty()) << path;
        EXPECT_EQ(ScanPgnGamesPlain(files.back()), ScanPgnGames(files.back())) << path;
    }
    // The fixed seed gives the same 300 texts on every run, so a failure can be repeated.
    std::mt19937 random(132);
    const std::string inserts[] = {"[",
                                   "]",
                                   "\"",
                                   "{",
                                   "}",
                                   ";",
                                   "%",
                                   "\n",
                                   "\r",
                                   "\r\n",
                                   "\n\n",
                                   "1-0 ",
                                   "*",
                                   "\\",
                                   "\xEF\xBB\xBF",
                                   "[Event \"x\"]",
                                   " e4 "};
    for (int round = 0; round < 300; ++round) {
        const std::string& file = files[random() % files.size()];
        std::string text;
        for (int piece = 0; piece < 8; ++piece) {
            // Drawn in a statement of its own: as two arguments of one call, the two draws could
            // come in either order and the texts would depend on the compiler. It is below the
            // file's size, so substr does not throw.
            const std::size_t at = random() % file.size();
            // The length is 0 to 399 and substr cuts it at the file's end. With the longest insert
            // of 11 bytes a text has at most 8 * (399 + 11) = 3280 bytes.
            text += file.substr(at, random() % 400);
            text += inserts[random() % std::size(inserts)];
        }
        // Stops at the first difference and prints the text that shows it, instead of going on
        // through the other rounds.
        ASSERT_EQ(ScanPgnGamesPlain(text), ScanPgnGames(text)) << text;
    }
}

}  // namespace
}  // namespace vqbytes
