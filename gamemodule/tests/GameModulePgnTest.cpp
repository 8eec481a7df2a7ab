// The game module's PGN entries through the C interface: reading PGN text,
// writing it (with and without the kind markers), and the outside PGN tool
// reading what the module wrote.
#include "vq20gm.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chess/TRules.h"
#include "testing/Files.h"
#include "testing/RandomMoves.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Lets a unique_ptr own a game handle. A failed ASSERT returns from the test at once, and the game
// is still destroyed on that way out.
struct GameDeleter {
    void operator()(VQGM_Game* g) const { GameDestroy(g); }
};
using GamePtr = std::unique_ptr<VQGM_Game, GameDeleter>;

// Moves as "from-to/piece", variations as "(" and ")", annotations as
// "{kind:text}", a set-up position as "setup".
std::string Items(VQGM_Game* g, bool annotations = true) {
    std::string s;
    // Rewinding first makes the result independent of how far the game was read before, so a test
    // can list the same game several times.
    GameRewind(g);
    VQGM_Element e{};
    while (GameNextElement(g, &e)) {
        switch (e.kind) {
            case VQGM_MOVE:
                // Squares are numbered 16 * rank + file, both from 0: e2 is 16 + 4 = 20 and e4 is
                // 48 + 4 = 52, so 1. e4 shows as "20-52/1", with 1 for the pawn. A promotion shows
                // the piece the pawn turns into.
                s +=
                    " " + std::to_string(e.from) + "-" + std::to_string(e.to) + "/" + std::to_string(e.piece);
                break;
            case VQGM_VARIATION_START:
                s += " (";
                break;
            case VQGM_VARIATION_END:
                s += " )";
                break;
            case VQGM_POSITION:
                s += " setup";
                break;
            case VQGM_ANNOTATION:
                // The first data byte is the kind and the text is the rest, so the length includes
                // the kind byte. An element of length 0 has no kind, and length - 1 would wrap
                // around, hence the check. With annotations off they drop out without a trace,
                // which suits comparisons with text whose comments were removed.
                if (annotations && e.length > 0)
                    s += " {" + std::to_string(e.data[0]) + ":" +
                         std::string(reinterpret_cast<const char*>(e.data) + 1, e.length - 1) + "}";
                break;
            default:
                // An unexpected kind leaves a mark, so a comparison fails instead of passing over
                // it.
                s += " ?";
                break;
        }
    }
    return s;
}

// Reads a text and finishes the game even when the reading was refused, because the tests then
// look at the moves kept before the fault. The result is that of the reading, not of GameFinish.
int Read(VQGM_Game* g, const std::string& text) {
    const int ok = GameReadPgn(g, text.data(), static_cast<uint32_t>(text.size()));
    GameFinish(g);
    return ok;
}

// Copies the text by its length into a string of its own, so a test can hold it while it calls the
// module again. The check is an EXPECT because ASSERT cannot be used in a function that returns a
// value; a null text therefore has to be handled and gives an empty string.
std::string Write(VQGM_Game* g) {
    const char* text = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(GameWritePgn(g, &text, &length), 1);
    return text ? std::string(text, length) : std::string();
}

// Holds a variation inside a variation, a comment with a kind marker, an engine evaluation, a NAG
// and a plain comment. "%04" in front of "Hm" is the marker: Items shows that comment as {4:Hm},
// without the marker in its text.
const std::string kGame =
    "[Event \"Test\"]\r\n[White \"A\"]\r\n[Black \"B\"]\r\n[Result \"*\"]\r\n\r\n"
    "1. e4 e5 ( 1... c5 2. Nf3 ( 2. c3 ) d6 ) 2. Nf3 {%04Hm} Nc6 {+1.25|d12 Deep} 3. Bb5 $13 a6 "
    "{A longer comment} 4. Ba4 *\r\n";

TEST(GameModulePgn, ReadsAndWrites) {
    GamePtr g(GameCreate());
    ASSERT_EQ(Read(g.get(), kGame), 1);
    // GameRewind answers 0 for a game from the usual start and something else for a set-up game,
    // as the end of this test checks.
    EXPECT_EQ(GameRewind(g.get()), 0);
    // In the expected text 1... c5 (98-66) and its line come between 1. e4 (20-52) and 1... e5
    // (100-68). Inside it the same holds one level deeper: 2. c3 (18-34) comes before 2. Nf3
    // (6-37), although the PGN text has them the other way round.
    const std::string items = Items(g.get());
    // A variation stands before the move it replaces.
    EXPECT_EQ(items.find(" 20-52/1 ( 98-66/1 ( 18-34/1 ) 6-37/2 99-83/1 ) 100-68/1 6-37/2 {4:Hm}"), 0u)
        << items;
    EXPECT_NE(items.find("{4:Hm}"), std::string::npos) << items;

    // The setting takes no game, so it stays for later writes until the next call. Tests that
    // change it therefore put it back, or set it themselves before they write.
    SetPGNMarkups(0);
    const std::string plain = Write(g.get());
    EXPECT_NE(plain.find("{Hm}"), std::string::npos) << plain;
    SetPGNMarkups(1);
    const std::string marked = Write(g.get());
    EXPECT_NE(marked.find("{%04Hm}"), std::string::npos) << marked;
    EXPECT_NE(marked.find("{+1.25|d12 Deep}"), std::string::npos) << marked;

    // What the module writes it reads back unchanged.
    GamePtr again(GameCreate());
    // The marked text is the one read back, since it carries the kind of "Hm" as a number; the
    // plain "{Hm}" does not.
    ASSERT_EQ(Read(again.get(), marked), 1);
    EXPECT_EQ(Items(again.get()), items);

    // A set-up game: its tags come first, the start is a position element.
    const std::string setup =
        "[Event \"x\"]\r\n[SetUp \"1\"]\r\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 7\"]\r\n\r\n7... Kd7 8. e4 *";
    // The same handle is read into again. The items below hold nothing of the first game, so
    // reading replaces the old content instead of adding to it.
    ASSERT_EQ(Read(g.get(), setup), 1);
    EXPECT_NE(GameRewind(g.get()), 0);
    // The black king goes from e8 (7 * 16 + 4 = 116) to d7 (6 * 16 + 3 = 99) with piece type 6.
    EXPECT_EQ(Items(g.get()), " setup 116-99/6 20-52/1");
    // The SetUp and FEN tags are written, but neither the Event tag nor the result "*". Tests that
    // hand the text to another program add those themselves.
    EXPECT_EQ(Write(g.get()),
              "[SetUp \"1\"]\r\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 7\"]\r\n\r\n7... Kd7 8. e4");
}

// A comment right after a variation's ")" comes after the variation's end
// element (its kind with the after-variation bit 32), is written after the
// ")" with and without kind markers, reads back the same, and survives a copy
// element by element.
TEST(GameModulePgn, CommentAfterAVariation) {
    // The kinds here are 2 and 4, so with bit 32 they show as 34 and 36. Element order differs
    // from text order: "Would pressure" belongs to 1... e5, which comes after the variation that
    // replaces it, so "Ugh" is listed first. In the last case $5 goes to the move and is written
    // before the "(", while the comment {!?} keeps its place after the ")".
    const struct {
        std::string text, items, written;
    } cases[] = {
        {"[Event \"x\"]\n\n1. e4 e5 {Would pressure} ( 1... c5 2. Nf3 ) {Ugh} 2. Nf3 *",
         " 20-52/1 ( 98-66/1 6-37/2 ) {34:Ugh} 100-68/1 {4:Would pressure} 6-37/2",
         "1. e4 e5 {Would pressure} ( 1... c5 2. Nf3 ) {Ugh} 2. Nf3"},
        {"1. e4 e5 ( 1... c5 2. Nf3 ( 2. c3 ) {inner} ) {outer} ( 1... e6 ) {third} *",
         " 20-52/1 ( 98-66/1 ( 18-34/1 ) {36:inner} 6-37/2 ) {36:outer} ( 100-84/1 ) {36:third} 100-68/1",
         "1. e4 e5 ( 1... c5 2. Nf3 ( 2. c3 ) {inner} ) {outer} ( 1... e6 ) {third}"},
        {"1. e4 e5 ( 1... c5 ) $5 {!?} 2. Nf3 *", " 20-52/1 ( 98-66/1 ) {34:!?} 100-68/1 {2:!?} 6-37/2",
         "1. e4 e5 $5 ( 1... c5 ) {!?} 2. Nf3"},
    };
    for (const auto& c : cases) {
        GamePtr g(GameCreate());
        ASSERT_EQ(Read(g.get(), c.text), 1) << c.text;
        EXPECT_EQ(Items(g.get()), c.items) << c.text;
        // The kind bit must survive without markers too, where the place of the comment after the
        // ")" is what tells the reader.
        for (const int markers : {0, 1}) {
            SetPGNMarkups(markers);
            const std::string written = Write(g.get());
            std::string flat;  // line breaks as blanks
            // A line break is two characters, "\r\n". The "\r" becomes the blank and the "\n" is
            // dropped, so a break counts as one blank and the expected text need not know where
            // lines are cut.
            for (std::size_t i = 0; i < written.size(); ++i)
                if (written[i] != '\n') flat += written[i] == '\r' ? ' ' : written[i];
            // The text is searched for and not compared as a whole, because a blank from the first
            // line break may stand before it.
            EXPECT_NE(flat.find(c.written), std::string::npos) << written;
            GamePtr again(GameCreate());
            ASSERT_EQ(Read(again.get(), written), 1) << written;
            EXPECT_EQ(Items(again.get()), c.items) << written;
        }
        SetPGNMarkups(1);
        GamePtr copy(GameCreate());
        // Items has read the game to its end, so without the rewind the copy loop would find no
        // elements.
        GameRewind(g.get());
        // Elements go into the copy in the order they come out, variations ahead of the moves they
        // replace, so appending has to accept that same order.
        for (VQGM_Element e{}; GameNextElement(g.get(), &e);) ASSERT_EQ(GameAppendElement(copy.get(), &e), 1);
        ASSERT_EQ(GameFinish(copy.get()), 1);
        EXPECT_EQ(Items(copy.get()), c.items) << c.text;
        EXPECT_EQ(Write(copy.get()), Write(g.get()));
    }
}

// Tags end at their "]", not at the end of their line: moves may follow on
// the same line, and a "]" inside a quoted value does not end the tag.
TEST(GameModulePgn, MovesAfterTagsOnTheirLine) {
    const std::string plain = " 20-52/1 100-68/1 6-37/2";
    // The third case has a "]" within the quotes and an escaped quote, which must not close the
    // value early. The last case has a tag that is never closed: it ends with its line, and the
    // moves on the next line are still read.
    const struct {
        std::string text, items;
    } cases[] = {
        {"[Event \"x\"] 1. e4 e5 2. Nf3 *", plain},
        {"[Event \"x\"][Site \"y\"]\n1. e4 e5 2. Nf3 *", plain},
        {"[Event \"a ] b\"] [Site \"\\\" ]\"] 1. e4 e5 2. Nf3 *", plain},
        {"[Event \"x\"]\r\n1. e4 e5 2. Nf3 *", plain},
        {"[Event \"x\"] [SetUp \"1\"] [FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 7\"] 7... Kd7 8. e4 *",
         " setup 116-99/6 20-52/1"},
        {"[Event \"not closed\n1. e4 e5 2. Nf3 *", plain},
    };
    for (const auto& c : cases) {
        GamePtr g(GameCreate());
        // An EXPECT lets the remaining cases run after a failure.
        EXPECT_EQ(Read(g.get(), c.text), 1) << c.text;
        EXPECT_EQ(Items(g.get()), c.items) << c.text;
    }
}

TEST(GameModulePgn, RefusesBadInput) {
    GamePtr g(GameCreate());
    // There is no square q7, so reading stops at White's second move, after two good half-moves.
    const std::string bad = "1. e4 e5 2. Qq7";
    EXPECT_EQ(Read(g.get(), bad), 0);
    EXPECT_EQ(Items(g.get()), " 20-52/1 100-68/1");  // the moves before the error stay
    // A null text with a length is refused, but a null text of length 0 is an empty game and is
    // accepted.
    EXPECT_EQ(GameReadPgn(g.get(), nullptr, 5), 0);
    EXPECT_EQ(GameReadPgn(g.get(), nullptr, 0), 1);
    const char* text = nullptr;
    uint32_t length = 0;
    // Both output pointers are required, and leaving out either one gives 0.
    EXPECT_EQ(GameWritePgn(g.get(), nullptr, &length), 0);
    EXPECT_EQ(GameWritePgn(g.get(), &text, nullptr), 0);

    // The handle is used after GameDestroy on purpose: both entries have to answer 0 for it, as
    // for other bad input.
    VQGM_Game* dead = GameCreate();
    GameDestroy(dead);
    EXPECT_EQ(GameReadPgn(dead, "1. e4", 5), 0);
    EXPECT_EQ(GameWritePgn(dead, &text, &length), 0);
}

// Entry 10's text with its line breaks as blanks and without the empty
// first line.
std::string OneLine(std::string text) {
    // Each turn takes out one "\r\n", so the loop ends. "\r\n1. e4" becomes " 1. e4" and then "1.
    // e4". The blank line after set-up tags leaves two blanks, which is why expected set-up texts
    // have "]  1.".
    for (std::size_t p; (p = text.find("\r\n")) != std::string::npos;) text.replace(p, 2, " ");
    // For a text that is empty or all blanks the search gives npos, and substr would throw on
    // that; the size gives an empty string instead.
    return text.substr(text.find_first_not_of(' ') == std::string::npos ? text.size()
                                                                        : text.find_first_not_of(' '));
}

// Short games as other programs write them: what entry 10 writes, and that
// reading it back and writing again gives the same text. With the markers
// on the game read back is also the same, record for record.
TEST(GameModulePgn, TextOtherReadersReadAsTheSameGame) {
    struct Case {
        const char* name;
        std::string pgn;
        // Also decides how much is compared after reading back: elements with their annotations
        // when on, moves and variations alone when off.
        bool markers;
        std::string written;
    };
    // "^" with three digits stands for the byte of that decimal code. ^150 is the byte 0x96,
    // written as "!?" without markers. ^125 is "}", which would end the comment if written
    // plainly, and ^036 is "$", so "^0365" is the text "$5" and not a NAG. $22 after Black's move
    // comes back as $23, the other side's form of the same glyph.
    const Case cases[] = {
        {"NAG glyph in a comment before the first move", "{White ^178 better} 1. e4 e5 *", false,
         "{White $14 better} 1. e4 e5"},
        {"the same, markers on", "{White ^178 better} 1. e4 e5 *", true, "{White $14 better} 1. e4 e5"},
        {"evaluation before the first move", "{+0.25/10 1.0s} 1. e4 e5 *", false,
         "{+0.25 /10 1.0s} 1. e4 e5"},
        {"evaluation before the first move, variation at the last", "{+0.25/10 1.0s} 1. e4 e5 ( 1... c5 ) *",
         true, "{+0.25 /10 1.0s} 1. e4 e5 ( 1... c5 )"},
        {"evaluation and comment before the first move", "{Opening} {-1.50|d12} 1. d4 *", true,
         "{Opening} {-1.50|d12} 1. d4"},
        {"sign before the first move", "$1 1. e4 e5 *", false, "{!} 1. e4 e5"},
        {"NAG before the first move, markers on", "$14 {Intro} 1. e4 e5 *", true, "{$14} {Intro} 1. e4 e5"},
        {"UTF-8 R\xC3\xA9ti", "1. Nf3 {R\xC3\xA9ti} d5 *", false, "1. Nf3 {R\xC3\xA9ti} d5"},
        {"UTF-8 en dash", "1. b3 {Nimzowitsch\xE2\x80\x93Larsen} e5 *", true,
         "1. b3 {Nimzowitsch\xE2\x80\x93Larsen} e5"},
        {"UTF-8 Cyrillic before the first move", "{\xD0\xA8\xD0\xB0\xD1\x85} 1. e4 *", false,
         "{\xD0\xA8\xD0\xB0\xD1\x85} 1. e4"},
        {"UTF-8 with a brace and a dollar", "1. e4 {\xC3\xA9 ^125 ^0365} *", true,
         "1. e4 {\xC3\xA9 ^125 ^0365}"},
        {"UTF-8 with a NAG inside", "1. Nf3 {R\xC3\xA9ti $14} *", false, "1. Nf3 {R\xC3\xA9ti $14}"},
        {"one-byte R\xE9ti", "1. Nf3 {R\xE9ti} *", false, "1. Nf3 {R\xE9ti}"},
        {"Windows-1251 en dash is the glyph of $5", "1. b3 {Nimzowitsch\x96Larsen} *", false,
         "1. b3 {Nimzowitsch!?Larsen}"},
        {"the same, markers on", "1. b3 {Nimzowitsch\x96Larsen} *", true, "1. b3 {Nimzowitsch^150Larsen}"},
        {"Windows-1251 Cyrillic", "1. e4 {\xCB\xF3\xF7\xF8\xE5 \xEA\xEE\xED\xE5\xEC} *", false,
         "1. e4 {\xCB\xF3\xF7\xF8\xE5 \xEA\xEE\xED\xE5\xEC}"},
        {"Windows-1251 with a glyph after a letter",
         "1. e4 {\xCB\xF3\xF7\xF8\xE5 \xEA\xEE\xED\xE5\xEC\xB2} *", false,
         "1. e4 {\xCB\xF3\xF7\xF8\xE5 \xEA\xEE\xED\xE5\xEC$14}"},
        {"signs after moves", "1. e4 $3 e5 $4 2. Nf3 $5 Nc6 $6 3. Bb5 ! a6 ?? *", false,
         "1. e4 $3 e5 $4 2. Nf3 $5 Nc6 $6 3. Bb5 $1 a6 $4"},
        {"the same, markers on", "1. e4 $3 e5 $4 2. Nf3 $5 Nc6 $6 3. Bb5 ! a6 ?? *", true,
         "1. e4 $3 e5 $4 2. Nf3 $5 Nc6 $6 3. Bb5 $1 a6 $4"},
        {"NAGs with glyphs and without", "1. e4 $10 $13 $14 e5 $19 $22 2. Nf3 $146 $300 *", true,
         "1. e4 $10 $13 $14 e5 $19 $23 2. Nf3 $146 $300"},
        {"glyph codes in comments", "1. e4 {%04^149} {^149} {^164f3 and ^178} *", false,
         "1. e4 $4 $4 {Nf3 and $14}"},
        {"glyph codes in comments, markers on", "1. e4 {%04^149} {^149} {^164f3 and ^178} *", true,
         "1. e4 {%04^149} {^149} {^164f3 and $14}"},
        {"a glyph word broken over a line", "1. e4 {see 'with\nthe idea' here} *", false,
         "1. e4 {see 'with the idea' here}"},
        {"NAGs of both sides' forms after Black's move", "1. e4 e5 {see $40 and $41} *", false,
         "1. e4 e5 {see $40 and $41}"},
        {"the same after White's move", "1. e4 {see $41, $40} *", false, "1. e4 {see $41, $40}"},
        {"a glyph of two sides' forms in a comment", "1. e4 e5 {see ^130 here} *", false,
         "1. e4 e5 {see $41 here}"},
        {"the same, markers on", "1. e4 e5 {see ^130 here} *", true, "1. e4 e5 {see ^130 here}"},
        {"texts that look like escapes, markers on",
         "1. e4 {a^^n} {^036146} {^036\x31} {%04%12x} {%04^03712abc} {^0431.25} *", true,
         "1. e4 {a^^n} $146 {^0361} {%04%12x} {^03712abc} {^0431.25}"},
    };
    for (const Case& c : cases) {
        SetPGNMarkups(c.markers ? 1 : 0);
        GamePtr g(GameCreate());
        ASSERT_EQ(Read(g.get(), c.pgn), 1) << c.name;
        const std::string written = Write(g.get());
        EXPECT_EQ(OneLine(written), c.written) << c.name;
        GamePtr again(GameCreate());
        // The reading takes the text as written, with its line breaks; OneLine served the
        // comparison above and nothing else.
        ASSERT_EQ(Read(again.get(), written), 1) << c.name;
        // Writing the game read back must give the same bytes, so the first writing already has to
        // be in the module's settled form.
        EXPECT_EQ(Write(again.get()), written) << c.name;
        // Without markers an annotation may change its kind or form on the way, as when
        // "{%04^149}" is written as $4, so annotations are compared with markers on and left out
        // otherwise.
        EXPECT_EQ(Items(again.get(), c.markers), Items(g.get(), c.markers)) << c.name;
    }
    SetPGNMarkups(0);
}

TEST(GameModulePgn, OutsideToolReadsWhatTheModuleWrites) {
    const fs::path tool = "/usr/games/pgn-extract";
    // Without the tool there is nothing to compare, and RequireTool decides what its absence means
    // for the run.
    if (!vqtesting::RequireTool(tool.string())) return;
    GamePtr g(GameCreate());
    ASSERT_EQ(Read(g.get(), kGame), 1);
    SetPGNMarkups(1);
    const std::string written = Write(g.get());

    // The process number keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("vq_gm_pgn_" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        // The inner block closes the file, so its text is on disk before the tool opens it.
        std::ofstream out(dir / "in.pgn", std::ios::binary);
        // The module's text has neither tags nor a result for this game, so both are added here to
        // give the tool a complete PGN game.
        out << "[Event \"?\"]\r\n[Site \"?\"]\r\n[Date \"????.??.??\"]\r\n[Round \"?\"]\r\n[White \"?\"]\r\n"
               "[Black \"?\"]\r\n[Result \"*\"]\r\n"
            << written << " *\r\n";
    }
    ASSERT_EQ(vqtesting::RunTool(
                  {tool.string(), "-s", "-Wsan", "-o", (dir / "out.pgn").string(), (dir / "in.pgn").string()},
                  "/dev/null"),
              0);
    std::ifstream in(dir / "out.pgn", std::ios::binary);
    std::stringstream back;
    back << in.rdbuf();
    // The output is in memory by now. Removing the folder before the checks below keeps a failure
    // in them from leaving it behind.
    fs::remove_all(dir);
    ASSERT_NE(back.str().find("Nf3"), std::string::npos) << back.str();

    // The tool's own text, read by entry 9, has the same moves and variations.
    GamePtr again(GameCreate());
    ASSERT_EQ(Read(again.get(), back.str()), 1) << back.str();
    // Compared without annotations, since the tool may lay out comments and NAGs in its own way.
    EXPECT_EQ(Items(again.get(), false), Items(g.get(), false)) << back.str();
}

// Generated games of today's PGN (tools/fixtures/make_annotated_games.mjs): nested
// variations, comments in UTF-8, engine output and clock marks, NAGs. The
// outside tool reads entry 10's text of each with the same main-line
// positions as the original, and with the same moves, variations and NAGs
// (a NAG may change to the other side's form of its glyph, $8 to $7).
TEST(GameModulePgn, OutsideToolAgreesOnGeneratedGames) {
    const std::string tool = "/usr/games/pgn-extract";
    if (!vqtesting::RequireTool(tool)) return;
    const std::string fixture = vqtesting::SourcePath("gamemodule/tests/data/annotated_games.pgn");
    const std::string source = vqtesting::ReadText(fixture);
    ASSERT_FALSE(source.empty()) << "fixture missing";

    // One game cut into the parts that are needed separately: the module gets tags and moves, and
    // the file for the tool gets the original tags and result around the module's text.
    struct Game {
        std::string tags, moves, result;
    };
    std::vector<Game> games;
    // Cuts the file at each "[Event ", so a game reaches up to the next one or to the end of the
    // file. The tags end at the first blank line and keep their last line break.
    for (std::size_t at = source.find("[Event "); at != std::string::npos;) {
        const std::size_t next = source.find("[Event ", at + 1);
        const std::string text = source.substr(at, next == std::string::npos ? std::string::npos : next - at);
        const std::size_t blank = text.find("\n\n");
        ASSERT_NE(blank, std::string::npos);
        Game g{text.substr(0, blank + 1), text.substr(blank + 2), {}};
        // The result is the last word. For moves ending in "e5 1-0\n\n", end is at the "0", the
        // blank before "1-0" gives the start, and the next step cuts off the line breaks.
        const std::size_t end = g.moves.find_last_not_of(" \r\n");
        g.result = g.moves.substr(g.moves.find_last_of(" \n", end) + 1, std::string::npos);
        g.result = g.result.substr(0, g.result.find_first_of(" \r\n"));
        games.push_back(std::move(g));
        at = next;
    }
    // A fixed number, so a wrong split of the fixture fails here and not as a confusing difference
    // later.
    ASSERT_EQ(games.size(), 60u);

    const vqtesting::TempFolder dir("vq-gm-outside");
    // Runs the tool on one file and gives what it prints. A bad exit code is reported but does not
    // stop the test.
    auto run = [&](const std::vector<std::string>& options, const std::string& in) {
        std::vector<std::string> args = {tool, "-s"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(in);
        int exitCode = -1;
        const std::string text = vqtesting::Capture(args, &exitCode);
        EXPECT_EQ(exitCode, 0);
        return text;
    };
    // NAGs per game, and the text with the NAG numbers taken out.
    auto nags = [](const std::string& text, std::string& blanked) {
        // "1. e4 $8 e5" gives a count of 1 and the text "1. e4 $ e5". The blanked text still shows
        // where a NAG stands, while a change from $8 to $7 makes no difference.
        std::vector<int> counts;
        blanked.clear();
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A new game starts a new count, so a NAG lost in one game cannot be made up by an
            // extra one in another.
            if (text.compare(i, 7, "[Event ") == 0) counts.push_back(0);
            blanked += text[i];
            if (text[i] == '$' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
                if (!counts.empty()) ++counts.back();
                while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') ++i;
            }
        }
        return counts;
    };

    const std::string input = fixture;
    // The tool's reading of the original file is the yardstick. It is taken once and compared with
    // its reading of the module's text under both marker settings.
    const std::string inPositions = run({"-Wepd"}, input);
    std::string inText;
    const std::vector<int> inNags = nags(run({"-C", "-Wsan"}, input), inText);
    ASSERT_EQ(inNags.size(), games.size());
    // The starting position has to turn up once for each game, which shows that the tool went
    // through the whole fixture and that an equal but short output does not pass.
    std::size_t starts = 0;
    for (std::size_t p = 0;
         (p = inPositions.find("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", p)) != std::string::npos; ++p)
        ++starts;
    EXPECT_EQ(starts, games.size());

    for (const int markers : {0, 1}) {
        SetPGNMarkups(markers);
        const std::string output = dir / "written.pgn";
        {
            std::ofstream out(output, std::ios::binary);
            for (const Game& game : games) {
                GamePtr g(GameCreate());
                // The line break added after the tags is the blank line between tags and moves,
                // since the tags already end in one.
                ASSERT_EQ(Read(g.get(), game.tags + "\n" + game.moves), 1) << game.tags;
                out << game.tags << "\n" << Write(g.get()) << " " << game.result << "\r\n\r\n";
            }
        }
        // The output file was closed at the end of the inner block, so the tool reads it complete.
        EXPECT_EQ(run({"-Wepd"}, output), inPositions) << "markers " << markers;
        std::string outText;
        EXPECT_EQ(nags(run({"-C", "-Wsan"}, output), outText), inNags) << "markers " << markers;
        // With counts equal and numbers taken out, this leaves moves, variations, tags and the
        // places of the NAGs to agree.
        EXPECT_EQ(outText, inText) << "markers " << markers;
    }
    SetPGNMarkups(0);
}

}  // namespace

// Game text as other programs write it: each is read whole (entry 9 gives
// 1) and written back as `written` (markers off, on one line), or refused
// (entry 9 gives 0, the moves before the fault kept as `written`).
TEST(GameModulePgn, TextOfOtherProgramsReadWholeOrRefused) {
    struct Case {
        const char* name;
        std::string pgn;
        int read;
        std::string written;
    };
    // The expected text is the module's short form: captures without "x" (exd4 gives ed4),
    // castling as 0-0, a promotion as ab8N. A lower-case "b" can start a square pair (b8d7 gives
    // Nd7) or be a bishop (bg4). Move numbers are not held against the moves: "1. e4 2. e5 3. Nf3"
    // is read as two full moves. A promotion without its letter is refused and not taken for a
    // queen.
    const Case cases[] = {
        {"square pair from the b-file", "1. e4 d5 2. d4 b8d7 *", 1, "1. e4 d5 2. d4 Nd7"},
        {"a game of square pairs", "1. e2e4 e7e5 2. g1f3 b8c6 3. f1b5 a7a6 4. b5a4 *", 1,
         "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4"},
        {"a lower-case b that is a bishop", "1. e4 e5 2. Nf3 d6 3. d4 bg4 *", 1,
         "1. e4 e5 2. Nf3 d6 3. d4 Bg4"},
        {"; comment after a move", "1. e4 e5; romantic era\n2. Nf3 Nc6 *", 1,
         "1. e4 e5 {romantic era} 2. Nf3 Nc6"},
        {"; comment holding a move", "1. e4 ; e5\n e5 *", 1, "1. e4 {e5} e5"},
        {"; comment before the first move", "; from a file\n1. d4 *", 1, "{from a file} 1. d4"},
        {"null move after Black's", "1. e4 e5 -- *", 1, "1. e4 e5 2. Z0"},
        {"null move between moves", "1. e4 -- 2. d4 *", 1, "1. e4 Z0 2. d4"},
        {"null move in a variation", "1. a4 ( 1. b4 b5 -- ) 1... a5 *", 1, "1. a4 ( 1. b4 b5 2. Z0 ) a5"},
        {"bad letters in a FEN", "[SetUp \"1\"]\n[FEN \"4k3/4XXX1/8/8/8/8/8/4K3 w - - 0 1\"]\n1. Ke2 *", 0,
         ""},
        {"more pieces than a side has",
         "[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1\"]\n1. e4 *", 0,
         ""},
        {"a rank of nine squares", "[FEN \"4k4/8/8/8/8/8/8/4K3 w - - 0 1\"]\n1. Ke2 *", 0, ""},
        {"a sound FEN", "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2R w K - 0 1\"]\n1. O-O *", 1,
         "[SetUp \"1\"] [FEN \"4k3/8/8/8/8/8/8/4K2R w K - 0 1\"]  1. 0-0"},
        {"evaluation signs", "1. e4 +- e5 -+ 2. Nf3 +/- Nc6 -/+ 3. Bb5 += a6 =+ 4. Ba4 = Nf6 inf *", 1,
         "1. e4 $18 e5 $19 2. Nf3 $16 Nc6 $17 3. Bb5 $14 a6 $15 4. Ba4 $10 Nf6 $13"},
        {"a check before a sign", "1. e4 f6 2. Qh5+ +- g6 *", 1, "1. e4 f6 2. Qh5+ $18 g6"},
        {"spaced ellipsis", "1. e4 e5 2. Nf3 ... Nc6 *", 1, "1. e4 e5 2. Nf3 Nc6"},
        {"two dots", "1. e4 .. e5 *", 1, "1. e4 e5"},
        {"spaced numbers", "1 . e4 e5 2 . d4 2 ... exd4 *", 1, "1. e4 e5 2. d4 ed4"},
        {"numbers that do not match the ply", "1. e4 2. e5 3. Nf3 *", 1, "1. e4 e5 2. Nf3"},
        {"a number repeated", "1. e4 1. e5 *", 1, "1. e4 e5"},
        {"one half in UTF-8", "1. e4 e5 \xC2\xBD-\xC2\xBD", 1, "1. e4 e5"},
        {"one half in one byte", "1. e4 e5 \xBD-\xBD", 1, "1. e4 e5"},
        {"en dash result",
         "1. e4 e5 1\xE2\x80\x93"
         "0",
         1, "1. e4 e5"},
        {"a result in a variation", "1. e4 ( 1. d4 0-1 ) 1... e5 1-0", 1, "1. e4 ( 1. d4 ) e5"},
        {"castling with a non-ASCII hyphen", "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O\xE2\x80\x91O *", 1,
         "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0"},
        {"escape line", "1. e4 e5\n% a line for the program\n2. Nf3 *", 1, "1. e4 e5 2. Nf3"},
        {"hyphenated square pairs", "1. b2-b3 a7-a6 2. b1-a3 *", 1, "1. b3 a6 2. Na3"},
        {"long algebraic with x for captures and letters of the movers",
         "1. e2-e4 d7-d5 2. e4xd5 Ng8-f6 3. Bf1-b5+ c7-c6 4. d5xc6 Qd8-b6 5. c6xb7 Ke8-d8 6. b7xa8Q *", 1,
         "1. e4 d5 2. ed5 Nf6 3. Bb5+ c6 4. dc6 Qb6 5. cb7+ Kd8 6. ba8Q"},
        {"hyphenated pairs with promotion letters",
         "1. b2-b4 g7-g5 2. b4-b5 g5-g4 3. b5-b6 g4-g3 4. b6xa7 g3xh2 5. a7xb8=N h2xg1R *", 1,
         "1. b4 g5 2. b5 g4 3. b6 g3 4. ba7 gh2 5. ab8N hg1R"},
        {"castling as the king's squares", "1. e2-e4 e7-e5 2. g1-f3 b8-c6 3. f1-c4 f8-c5 4. e1-g1 *", 1,
         "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0"},
        {"en passant in long algebraic", "1. e2e4 a7a6 2. e4e5 d7d5 3. e5d6ep *", 1,
         "1. e4 a6 2. e5 d5 3. ed6"},
        {"square pairs with an en dash",
         "1. b2-b3 a7-a6 2. b1\xE2\x80\x93"
         "a3 *",
         1, "1. b3 a6 2. Na3"},
        {"a hyphenated pair that is no legal move", "1. b2-b3 a7-a6 2. b1-c3 a6-a5 3. b1-a3 *", 0,
         "1. b3 a6 2. Nc3 a5"},
        {"a bare pair that is no legal move", "1. b3 a6 2. Nc3 a5 3. b1a3 *", 0, "1. b3 a6 2. Nc3 a5"},
        {"a pair with x that is no legal move", "1. b3 a6 2. Nc3 a5 3. b1xa3 *", 0, "1. b3 a6 2. Nc3 a5"},
        {"a hyphenated promotion without its letter",
         "1. b2-b4 g7-g5 2. b4-b5 g5-g4 3. b5-b6 g4-g3 4. b6xa7 g3xh2 5. a7xb8 *", 0,
         "1. b4 g5 2. b5 g4 3. b6 g3 4. ba7 gh2"},
        {"a bare promotion pair without its letter",
         "1. b2b4 g7g5 2. b4b5 g5g4 3. b5b6 g4g3 4. b6a7 g3h2 5. a7b8 *", 0,
         "1. b4 g5 2. b5 g4 3. b6 g3 4. ba7 gh2"},
        {"a letter that is not the mover's", "1. e2-e4 e7-e5 2. Bg1-f3 *", 0, "1. e4 e5"},
        {"illegal move", "1. e4 e5 2. Ke3 Nc6 3. Nf3 *", 0, "1. e4 e5"},
        {"no move at all", "1. e4 Qq9 *", 0, "1. e4"},
    };
    SetPGNMarkups(0);
    for (const Case& c : cases) {
        GamePtr g(GameCreate());
        EXPECT_EQ(Read(g.get(), c.pgn), c.read) << c.name;
        // Also written after a refusal, to check that the moves before the fault are kept. A
        // refused FEN leaves nothing to write.
        EXPECT_EQ(OneLine(Write(g.get())), c.written) << c.name;
    }
}

// Texts of other programs that came back changed while reading succeeded:
// a drop is refused as any move that is none; a NAG against its move or
// behind a backslash is the NAG; a byte-order mark before the tags is no
// text. Each is read whole (1) or refused (0), written back as `written`.
TEST(GameModulePgn, DropsNagsAndMarksOfOtherPrograms) {
    struct Case {
        const char* name;
        std::string pgn;
        int read;
        std::string written;
    };
    // A drop is refused even where a normal move of that piece to the square would be legal, as
    // with Q@h5. A drop inside a variation leaves the opened variation empty, "( )". With two
    // games in one text, reading ends at the first result and still counts as whole. The sign
    // between the dots of "2." goes to the move before it, 1... e5, as $2.
    const Case cases[] = {
        {"a queen's drop", "1. e4 e5 2. Q@h5 Nc6 *", 0, "1. e4 e5"},
        {"a pawn's drop", "1. e4 e5 2. P@d4 *", 0, "1. e4 e5"},
        {"a drop where no queen reaches", "1. e4 e5 2. Q@a5 *", 0, "1. e4 e5"},
        {"a drop in a variation", "1. e4 ( 1. N@f3 ) e5 *", 0, "1. e4 ( )"},
        {"a NAG against its move", "1. e4$1 e5 *", 1, "1. e4 $1 e5"},
        {"a NAG against a move in a variation", "1. b3 ( 1. b4$6 ) e5 *", 1, "1. b3 ( 1. b4 $6 ) e5"},
        {"a NAG against a check", "1. e4 f6 2. Qh5+$4 g6 *", 1, "1. e4 f6 2. Qh5+ $4 g6"},
        {"a backslash before a NAG", "1. e4 e5 2. Nf3 \\$14 Nc6 *", 1, "1. e4 e5 2. Nf3 $14 Nc6"},
        {"a lone backslash", "1. e4 \\ e5 *", 0, "1. e4"},
        {"a byte-order mark before the tags", "\xEF\xBB\xBF[Event \"x\"]\r\n\r\n1. d4 d5 *", 1, "1. d4 d5"},
        {"a byte-order mark before a set-up",
         "\xEF\xBB\xBF[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2R w K - 0 1\"]\n1. O-O *", 1,
         "[SetUp \"1\"] [FEN \"4k3/8/8/8/8/8/8/4K2R w K - 0 1\"]  1. 0-0"},
        {"a byte-order mark before bare moves",
         "\xEF\xBB\xBF"
         "1. e4 *",
         1, "1. e4"},
        {"moves without numbers or tags", "e4 e5 Nf3 Nc6 Bb5 *", 1, "1. e4 e5 2. Nf3 Nc6 3. Bb5"},
        {"a comment line before tagless moves", "{ Game played inaccurately. }\n1. b3 e5 *", 1,
         "{ Game played inaccurately.} 1. b3 e5"},
        {"a tag on the line of the result", "1. e4 e5 1-0 [Event \"B\"]\n[White \"W2\"]\n\n1. d4 d5 0-1", 1,
         "1. e4 e5"},
        {"the next game on the line of the result", "[Event \"A\"]a4(b4)a6!?{comment}a5*[Event \"B\"]h4 *", 1,
         "1. a4 ( 1. b4 ) a6 $5 {comment} 2. a5"},
        {"a quote inside a value, moves on its line", "[Round \"1\"\"]a4 a5 *", 1, "1. a4 a5"},
        {"a bracket inside a SetUp tag's value", "[SetUp \"1]\"]\n1. e4 *", 1, "1. e4"},
        {"a sign between the dots of a number over a line end", "1. e4 e5 2.\n.?.Nf3 *", 1,
         "1. e4 e5 $2 2. Nf3"},
        {"a percent sign right behind a tag opens no escape line", "[Event \"x\"]%x\n1. e4 *", 0, ""},
        {"quotes inside tag values",
         "[Event \"LA CC Handicap Tour \"C\"\"]\n[White \"\"Socrates Expert\"\"]\n1. f4 *", 1, "1. f4"},
    };
    // The expected texts are those without kind markers, so the test does not rely on what an
    // earlier one left set.
    SetPGNMarkups(0);
    for (const Case& c : cases) {
        GamePtr g(GameCreate());
        EXPECT_EQ(Read(g.get(), c.pgn), c.read) << c.name;
        EXPECT_EQ(OneLine(Write(g.get())), c.written) << c.name;
    }
}

// The outside PGN tool reads these texts of other programs to the same
// moves (its own text, read back by entry 9, gives the same elements).
TEST(GameModulePgn, OutsideToolReadsTextOfOtherProgramsAlike) {
    const std::string tool = "/usr/games/pgn-extract";
    if (!vqtesting::RequireTool(tool)) return;
    // Left out are forms on which the two readers need not agree; these are square pairs, null
    // moves, a spaced ellipsis and move numbers that are spaced, wrong or repeated.
    const char* const texts[] = {
        "1. e4 d5 2. d4 b8d7 *",
        "1. e2e4 e7e5 2. g1f3 b8c6 3. f1b5 a7a6 4. b5a4 *",
        "1. e4 e5 -- *",
        "1. e4 -- 2. d4 *",
        "1. a4 ( 1. b4 b5 -- ) 1... a5 *",
        "1. e4 e5 2. Nf3 ... Nc6 *",
        "1 . e4 e5 2 . d4 2 ... exd4 *",
        "1. e4 2. e5 3. Nf3 *",
        "1. e4 1. e5 *",
    };
    const vqtesting::TempFolder dir("vq-gm-others");
    for (const char* text : texts) {
        const std::string in = dir.Path() + "/in.pgn";
        // The tag and blank line are for the tool's file. The module is given the bare text below.
        vqtesting::WriteText(in, std::string("[Event \"x\"]\n\n") + text + "\n");
        int exitCode = -1;
        // Null moves have to be allowed explicitly, as some of the texts hold "--". Comments are
        // left out because the comparison does without annotations.
        const std::string back =
            vqtesting::Capture({tool, "-s", "--allownullmoves", "-Wsan", "--nocomments", in}, &exitCode);
        EXPECT_EQ(exitCode, 0) << text;
        GamePtr ours(GameCreate());
        ASSERT_EQ(Read(ours.get(), text), 1) << text;
        GamePtr theirs(GameCreate());
        ASSERT_EQ(Read(theirs.get(), back), 1) << text << "\n" << back;
        // Both sides went through the module's reader, one from the raw text and one by way of the
        // tool's SAN, so a difference means that the two understood the raw text differently.
        EXPECT_EQ(Items(theirs.get(), false), Items(ours.get(), false)) << text << "\n" << back;
    }
}

// Long algebraic as the outside PGN tool writes it (square pairs bare, with
// a hyphen, with "x" for captures, with letters of the movers, castling as the
// king's squares or as O-O, a promotion letter after the pair) reads as the
// moves the tool names in UCI, over random games with under-promotions.
TEST(GameModulePgn, LongAlgebraicOfTheOutsideToolReadsAsItsMoves) {
    const std::string tool = "/usr/games/pgn-extract";
    if (!vqtesting::RequireTool(tool)) return;
    // Random games as square pairs; a promotion letter in lower case.
    constexpr int kGames = 300;
    // The fixed seed gives the same games on each run, so a reported game number can be looked up
    // again.
    std::mt19937 random(2812);
    std::string source;
    std::vector<std::string> uci;
    // Turns a square number into its name: 52 is 0x34, so the low bits give 4, the file e, and the
    // upper part gives 3, the fourth rank.
    const auto square = [](int sq) {
        return std::string{static_cast<char>('a' + (sq & 7)), static_cast<char>('1' + (sq >> 4))};
    };
    for (int n = 0; n < kGames; ++n) {
        vqchess::TRules position;
        position.ResetStart();
        position.RestoreStart();
        std::string moves;
        for (int ply = 0; ply < 200; ++ply) {
            const std::vector<std::pair<int, int>> legal = vqtesting::LegalSquarePairs(position);
            // Mate and stalemate end a game here; others stop after 200 half-moves.
            if (legal.empty()) break;
            const auto [from, to] = legal[random() % legal.size()];
            int type = vqtesting::TypeAfterMove(position, from, to);
            std::string move = square(from) + square(to);
            if (vqtesting::Promotes(position, from, to)) {
                // Picks knight, bishop, rook or queen with equal chance, so under-promotions are
                // frequent. The types run from 2 to 5, and the blank in front shifts the letters:
                // type 2 reads index 1, "n".
                type = vqchess::ptKnight + static_cast<int>(random() % 4);
                move += " nbrq"[type - 1];
            }
            // The move has to be made on the board before the next turn, because the legal moves
            // are taken from it.
            position.MakeMove(position.BuildMove(type, from, to));
            moves += (moves.empty() ? "" : " ") + move;
        }
        // The moves have no numbers. The tool reads these bare pairs and writes the same games in
        // its various forms.
        source += "[Event \"" + std::to_string(n + 1) + "\"]\n[Result \"*\"]\n\n" + moves + " *\n\n";
        uci.push_back(moves);
    }
    const vqtesting::TempFolder dir("vq-gm-long");
    const std::string in = dir.Path() + "/in.pgn";
    ASSERT_TRUE(vqtesting::WriteText(in, source));
    // The tool's games: the text after each game's tags.
    const auto games = [&](const std::string& option) {
        int exitCode = -1;
        const std::string text = vqtesting::Capture({tool, "-s", "--nocomments", option, in}, &exitCode);
        EXPECT_EQ(exitCode, 0) << option;
        std::vector<std::string> out;
        // A game's text starts behind the blank line after its tags and reaches up to the next
        // "[Event " at the start of a line. The search for the next blank line starts at that tag,
        // so the blank line ending a game's moves is not taken for the end of tags.
        for (std::size_t at = text.find("\n\n"); at != std::string::npos;) {
            const std::size_t next = text.find("\n[Event ", at);
            out.push_back(text.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2));
            at = next == std::string::npos ? next : text.find("\n\n", next);
        }
        return out;
    };

    // The tool's own moves: the games as written.
    const std::vector<std::string> named = games("-Wuci");
    // Checked before indexing, since the loops below count up to kGames.
    ASSERT_EQ(named.size(), static_cast<std::size_t>(kGames));
    std::vector<std::string> expected;
    std::size_t moves = 0;
    for (int n = 0; n < kGames; ++n) {
        std::string text = named[static_cast<std::size_t>(n)];
        // Cuts off the result "*" and then the blanks before it, leaving the moves alone.
        text = text.substr(0, text.rfind('*'));
        text = text.substr(0, text.find_last_not_of(" \r\n") + 1);
        // Promotion letters in lower case.
        for (char& c : text)
            c = c == '\n' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The tool must have played the very moves that were generated; otherwise the expected
        // items below would describe other games.
        EXPECT_EQ(text, uci[static_cast<std::size_t>(n)]) << "game " << n + 1;
        // Each move as Items shows it: squares 0x88, the type after the move.
        vqchess::TRules position;
        position.ResetStart();
        position.RestoreStart();
        std::istringstream words(text);
        std::string items;
        for (std::string w; words >> w; ++moves) {
            // The inverse of the square names above: "e2" gives 4 + 16 * 1 = 20.
            const int from = (w[0] - 'a') + 16 * (w[1] - '1');
            const int to = (w[2] - 'a') + 16 * (w[3] - '1');
            // A fifth character is the promotion letter, and its index in the string is the piece
            // type: "n" gives 2 and "q" gives 5. Other moves have no letter, so the type comes
            // from the piece on the board.
            const int type = w.size() > 4 ? static_cast<int>(std::string(" pnbrqk").find(w[4]))
                                          : vqtesting::TypeAfterMove(position, from, to);
            // Keeps the board in step, as the type of the next move is looked up on it.
            position.MakeMove(position.BuildMove(type, from, to));
            items += " " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(type);
        }
        expected.push_back(items);
    }
    // Asks for more than 50 half-moves a game on average, so that the comparison covers real games
    // and not a handful of openings.
    EXPECT_GT(moves, static_cast<std::size_t>(kGames) * 50);

    // Each form also gives the records of the written notation: the move
    // records and the game text entry 10 writes are the same.
    const auto stored = [](VQGM_Game* g) {
        VQGM_GameData data{};
        EXPECT_EQ(GameGetPointers(g, &data), 1);
        std::string records = Write(g);
        // lastIndex is the last valid record, so the loop includes it. Without move records the
        // loop is skipped and the text alone is compared.
        for (int i = 0; data.moves && i <= data.lastIndex; ++i)
            records += " " + std::to_string(data.moves[i]);
        return records;
    };
    std::vector<std::string> sanWritten;
    // "-Wsan" has to stay first: its pass fills sanWritten, and the passes after it are compared
    // with that.
    for (const char* option : {"-Wsan", "-Wlalg", "-Whalg", "-Welalg", "-Wxlalg", "-Wxolalg"}) {
        const std::vector<std::string> written = games(option);
        ASSERT_EQ(written.size(), static_cast<std::size_t>(kGames)) << option;
        // Games refused, and games read whole with other moves.
        int refused = 0;
        int misread = 0;
        int otherText = 0;
        for (int n = 0; n < kGames; ++n) {
            GamePtr g(GameCreate());
            const std::string& text = written[static_cast<std::size_t>(n)];
            const bool read = Read(g.get(), text) == 1;
            const std::string ours = stored(g.get());
            // Grows by one per game during the first pass, so index n is in place when it is used
            // just below, and stays unchanged afterwards.
            if (sanWritten.size() < static_cast<std::size_t>(kGames)) sanWritten.push_back(ours);
            if (read && Items(g.get(), false) == expected[static_cast<std::size_t>(n)]) {
                // Right moves with another record or text are counted separately from misread
                // games. The count rises when the texts differ, and the first three cases are
                // printed in full, which keeps a broad failure readable.
                if (ours != sanWritten[static_cast<std::size_t>(n)] && ++otherText <= 3)
                    ADD_FAILURE() << option << " game " << n + 1 << " written\n" << ours;
                continue;
            }
            // A game counts once, as refused when reading failed and as misread when it succeeded
            // with other moves.
            ++(read ? misread : refused);
            if (refused + misread <= 3)
                ADD_FAILURE() << option << " game " << n + 1 << (read ? " read with other moves" : " refused")
                              << "\n"
                              << text;
        }
        // The totals show how widespread a fault is, where the messages above stop after three
        // games.
        EXPECT_EQ(refused, 0) << option;
        EXPECT_EQ(misread, 0) << option;
        EXPECT_EQ(otherText, 0) << option;
    }
}

// Long comments with runs of blanks near the line cut, written by entry 10
// and read back by a reader that drops the blanks starting a line (as PGN
// readers and the PGN base do): the same comments come back.
TEST(GameModulePgn, CommentsWithRunsOfBlanksReadBackWhole) {
    // Two words of 50 letters behind the blanks make the comment long enough to need a line break
    // near the run.
    const std::string tail = std::string(50, 'p') + " " + std::string(50, 'q');
    for (const int markers : {0, 1}) {
        SetPGNMarkups(markers);
        // Moves the run along one column at a time, so that it falls before, on and behind the
        // place where the line is cut.
        for (std::size_t a = 66; a <= 86; ++a) {
            for (const std::size_t run : {2, 3}) {
                // The run starts after a - 5 + 1 + 4 = a characters of the comment. With "1. e4 {"
                // in front, that is 7 further along the line, so for a = 66 it follows 73
                // characters. The blank before "oooo" offers an earlier place for a break.
                const std::string comment = std::string(a - 5, 'o') + " oooo" + std::string(run, ' ') + tail;
                const std::string name = "markers " + std::to_string(markers) + " at " + std::to_string(a) +
                                         " run " + std::to_string(run);
                GamePtr g(GameCreate());
                ASSERT_EQ(Read(g.get(), "1. e4 {" + comment + "} e5 *"), 1) << name;
                const std::string written = Write(g.get());
                std::string dropped;
                bool lineStart = false;
                for (const char c : written) {
                    // Skipping leaves lineStart set, so a whole run of blanks at the start of a
                    // line goes. Blanks at the end of a line stay, and there the writer has to put
                    // them to keep the run.
                    if (lineStart && (c == ' ' || c == '\t')) continue;
                    lineStart = c == '\n';
                    dropped += c;
                }
                GamePtr again(GameCreate());
                ASSERT_EQ(Read(again.get(), dropped), 1) << name << "\n" << written;
                EXPECT_EQ(Items(again.get()), Items(g.get())) << name << "\n" << written;
                // Looks for the comment in the first reading too, since two games that had lost
                // the same blanks would also be equal.
                EXPECT_NE(Items(g.get()).find(comment), std::string::npos) << name;
            }
        }
    }
    SetPGNMarkups(0);
}
