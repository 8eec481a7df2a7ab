// Game text: reading, writing and their round trip, on small texts, on
// generated games with the position after every ply, and on the ECO file of
// an outside PGN tool checked against that tool's positions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chess/TNota.h"
#include "testing/EcoReference.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"

namespace vqchess {
namespace {

namespace fs = std::filesystem;

struct TRecord {
    int Kind;
    std::string Data;
    friend bool operator==(const TRecord&, const TRecord&) = default;
};

std::vector<TRecord> Records(const TNota& g, int entry) {
    std::vector<TRecord> out;
    std::uint32_t count = 0;
    std::uint32_t kinds = 0;
    g.GetAnnotationInfo(entry, count, kinds);
    for (std::uint32_t i = 1; i <= count; ++i) {
        std::uint32_t length = 0;
        const std::uint8_t* data = nullptr;
        g.GetTextData(entry, i, length, data);
        out.push_back({static_cast<int>(g.GetTextKind(entry, i)),
                       std::string(reinterpret_cast<const char*>(data), length)});
    }
    return out;
}

// Entries (move words without the notation and check bits, which the reader
// leaves to the writer) and the records of every entry.
std::string Dump(const TNota& g) {
    std::ostringstream s;
    for (int i = 0; i <= g.LastIndex(); ++i) {
        s << std::hex << (g.Entry(i) & 0x3F0077FFu) << std::dec;
        for (const TRecord& r : Records(g, i)) s << " [" << r.Kind << ":" << r.Data << "]";
        s << "\n";
    }
    return s.str();
}

int Read(TNota& g, std::string_view text) {
    g.Clear();
    const int error = g.ParseMovesText(text);
    g.GoToStart();
    return error;
}

// The reader as game text of this system reads it, and with PGN input (text
// of other programs): square pairs and FEN checks hold in both; ";", "--",
// signs and loose move numbers only with PGN input.
TEST(TNotaRead, PgnInputAgainstOwnText) {
    struct Case {
        const char* text;
        int own;    // error of the reader of own text
        int pgn;    // error with PGN input
        int plies;  // plies read with PGN input
    };
    const Case cases[] = {
        {"1. e4 d5 2. d4 b8d7", 0, 0, 4},
        {"[FEN \"4k3/4XXX1/8/8/8/8/8/4K3 w - - 0 1\"] 1. Ke2", 113, 113, 0},
        {"[FEN \"rnbqkbnr/pppppppp/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1\"] 1. e4", 113, 113, 0},
        {"[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"] 1. Ke2", 0, 0, 1},
        {"1. e4 e5; romantic era\n2. Nf3 Nc6", 111, 0, 4},
        {"1. e4 -- 2. d4", 112, 0, 3},
        {"1. e4 +- e5 = 2. Nf3 inf", 111, 0, 3},
        {"1. e4 e5 3. Nf3", 110, 0, 3},
        {"16. ... Rfb8", 110, 111, 0},
        {"1. e4 1. e5", 112, 0, 2},
        {"1. e4 e5 \xC2\xBD-\xC2\xBD 2. Nf3", 111, 0, 2},
    };
    TNota g;
    for (const Case& c : cases) {
        g.SetPgnInput(false);
        EXPECT_EQ(Read(g, c.text), c.own) << c.text;
        g.SetPgnInput(true);
        EXPECT_EQ(Read(g, c.text), c.pgn) << c.text;
        EXPECT_EQ(g.LastPly(), c.plies) << c.text;
    }
    // A refused FEN leaves the game at the initial position.
    g.SetPgnInput(false);
    EXPECT_EQ(Read(g, "[FEN \"rnbqkbnr/pppppppp/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1\"]"), 113);
    EXPECT_EQ(g.StartBlock().SetUp, 0);
    // ";" of own text is an empty variation at the previous ply.
    EXPECT_EQ(Read(g, "1. e4 ; e5"), 0);
    EXPECT_EQ(g.LastPly(), 2);
}

TEST(TNotaRead, ErrorsAndResults) {
    struct Case {
        const char* text;
        int error;
        int plies;
        int result;
        const char* message;
    };
    const Case cases[] = {
        {"1. e4 e5 2. Nf3", 0, 3, 0, ""},
        {"1.e4 e5 2.Nf3 Nc6 1-0", 0, 4, 2, ""},
        {"1. e4 e5 0-1 2. Nf3", 0, 2, 3, ""},
        {"1. e4 1/2-1/2", 0, 1, 1, ""},
        {"1. e4 *", 0, 1, 0, ""},
        {"1. e4 {c} 1... e5", 0, 2, 0, ""},
        {"1. e4 1. e5", 112, 1, 0, "Unexpected number: \"1\"."},
        {"1. e4 e5 3. Nf3", 110, 2, 0, "Invalid move number: \"\". Expected: \"2.\"."},
        {"1. e4 e5 2... Nf3", 110, 2, 0, "Invalid move number: \"\". Expected: \"2.\"."},
        {"1. e4 Zz5", 111, 1, 0, "Invalid notation: \"Zz5\"."},
        {"1. e4 e5 2. Ke2 Ke7 3. Ke3 Ke6 4. Kf3 Kf6 5. Kg3 Kg6 6. Kh3 Kh6 7. Kg4 Kh5", 111, 13, 0,
         "Invalid notation: \"Kh5\"."},  // into check
        {"1. e4 ) e5", 111, 1, 0, "Invalid notation: \")\"."},
        {"1. e4 ] e5", 111, 1, 0, "Invalid notation: \"]\"."},
        {"[FEN rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1]", 113, 0, 0, ""},
        {"[FEN \"rnbqkbnrr/8/8/8/8/8/8/8 w - - 0 1\"] 1. e4", 113, 0, 0, ""},
        {"[SetUp \"1\"]\r\n[FEN \"4k3/8/8/8/8/8/8/4K2R w K - 0 9\"]\r\n\r\n9. 0-0 Kd7", 0, 2, 0, ""},
        // Inside a variation the result texts are not results.
        {"1. e4 ( 1/2-1/2 ) e5", 111, 1, 0, "Invalid notation: \"/2-1/2\"."},
        {"1. e4 ( 1. d4 1-0 ) e5", 112, 1, 0, ""},
    };
    TNota g;
    for (const Case& c : cases) {
        EXPECT_EQ(Read(g, c.text), c.error) << c.text;
        EXPECT_EQ(g.ErrorCode(), c.error) << c.text;
        EXPECT_EQ(g.LastPly(), c.plies) << c.text;
        EXPECT_EQ(g.GameResult(), c.result) << c.text;
        if (*c.message) {
            EXPECT_EQ(g.Message(), c.message) << c.text;
        }
    }

    EXPECT_EQ(Read(g, "1. e4 e5\r\n2. Nf3\nNc6\r3. Zz"), 111);
    EXPECT_EQ(g.LineNumber(), 4);
    EXPECT_EQ(g.TokenStart(), std::string_view("1. e4 e5\r\n2. Nf3\nNc6\r3. ").size());
    EXPECT_EQ(g.LineStart(), std::string_view("1. e4 e5\r\n2. Nf3\nNc6\r").size());
    EXPECT_EQ(Read(g, "{two\r\nlines} 1. e4 e5 2. Qq"), 111);
    EXPECT_EQ(g.LineNumber(), 2);

    std::string deep;
    for (int i = 0; i <= TNota::kMaxReadDepth; ++i) deep += "1. e4 ( ";
    EXPECT_EQ(Read(g, deep), 111);
}

// The board following the cursor or the move before it changes nothing in
// what a text reads to, and the game read always saves and loads back.
TEST(TNotaRead, SameGameInEitherCursorMode) {
    const char* texts[] = {
        "1. e4 d5 ( ( ) ) (", "1 e4 e5(1..[]]5 2. Nc3 cd 5)",        "1. e4 e5 ( ( ) ) 2. Nf3",  "e4 e5([]]",
        "e4 e5 ( ( ) )",      "1. e4 e5 (1... c5 (1... d5)) 2. Nf3", "1. e4 ; ; e5 ( ; ) 2. Nf3"};
    for (const char* text : texts) {
        std::string read[2];
        int error[2];
        for (int mode : {0, 1}) {
            TNota g;
            g.SetCursorMode(mode);
            error[mode] = g.ParseMovesText(text);
            read[mode] = Dump(g);
            TNota h;
            EXPECT_TRUE(h.LoadFromBlock(g.SaveToBlock(), 0)) << "mode " << mode << ": " << text;
        }
        EXPECT_EQ(error[1], error[0]) << text;
        EXPECT_EQ(read[1], read[0]) << text;
    }
    TNota g;
    g.SetCursorMode(1);
    EXPECT_EQ(g.ParseMovesText("1. e4 e5 ( ( ) ) 2. Nf3"), 0);
    EXPECT_EQ(g.LastPly(), 3);
}

TEST(TNotaRead, CommentKindsAndSigns) {
    struct Case {
        const char* text;
        int entryPly;
        std::vector<TRecord> records;
    };
    const Case cases[] = {
        {"1. e4 {%04Hm}", 1, {{4, "Hm"}}},
        {"1. e4 {Hm}", 1, {{2, "Hm"}}},
        {"1. e4 {Hello}", 1, {{4, "Hello"}}},
        {"1. e4 {%12twelve} {%40x}", 1, {{12, "twelve"}, {2, "%40x"}}},
        {"{Intro} {%04Hm} 1. e4", 0, {{5, "Intro"}, {5, "Hm"}}},
        {"$1 ?? $14 {x} 1. e4", 0, {{5, "!"}, {5, "??"}, {5, "\xB2"}, {5, "x"}}},  // no move to follow
        {"1. e4 ! e5", 1, {{2, "!"}}},
        {"1. e4 !? ?? e5", 1, {{2, "!?"}, {2, "??"}}},
        {"1. e4 $1 $3 $14 $20 $300 $0", 1, {{2, "!"}, {2, "!!"}, {2, "\xB2"}, {2, "$20"}, {2, "$300"}}},
        {"1. e4 {+1.25|d12 Deep}",
         1,
         {{29, std::string("\x7D\x00\x0C\x00"
                           "Deep",
                           8)}}},
        {"1. e4 {-0.05}", 1, {{6, "\x32"}}},
        {"1. e4 {0.00}", 1, {{6, "\x32"}}},
        {"1. e4 {+320.00}", 1, {{6, "\x64"}}},
        {"1. e4 {+900.00}", 1, {{4, "+900.00"}}},  // beyond the 16-bit score: text
        {"1. e4 {+400.00|d3}", 1, {{4, "+400.00|d3"}}},
        {"1. e4 {a^125b^010c}", 1, {{4, "a}b\nc"}}},
        {"1. e4 {a^^b ^n ^999}", 1, {{4, "a^b \r\n ^999"}}},
        {"1. e4 {$14 'centre' 'other'}", 1, {{4, "\xB2 \x94 'other'"}}},
        {"1. e4 {unterminated", 1, {{4, "unterminated"}}},
    };
    TNota g;
    for (const Case& c : cases) {
        ASSERT_EQ(Read(g, c.text), 0) << c.text;
        EXPECT_EQ(Records(g, g.PlyEntryIndex(c.entryPly)), c.records) << c.text;
    }
}

// Text written for a game read from `text`, with the line breaks taken out.
std::string Rewritten(TNota& g, std::string_view text) {
    EXPECT_EQ(Read(g, text), 0) << text;
    std::string out(g.WriteGameText());
    for (std::size_t p; (p = out.find("\r\n")) != std::string::npos;) out.replace(p, 2, " ");
    return out;
}

TEST(TNotaWrite, CommentsAndEvaluations) {
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"1. e4 {%04Hm}", " 1. e4 {%04Hm}"},
        {"1. e4 {Hm} {Hello}", " 1. e4 {Hm} {Hello}"},
        {"1. e4 {%02Hello}", " 1. e4 {%02Hello}"},
        {"1. e4 {+1.25|d12 Deep} e5", " 1. e4 {+1.25|d12 Deep} e5"},
        {"1. e4 {-0.05}", " 1. e4 {0.00}"},
        {"1. e4 {-1.50 Deep}", " 1. e4 {-1.50 Deep}"},
        {"1. e4 $14 $1 $3", " 1. e4 $14 $1 {!!}"},
        {"1. e4 e5 $44", " 1. e4 e5 $45"},  // Black's form of the glyph
        {"1. e4 {a^125b}", " 1. e4 {a^125b}"},
        {"1. e4 {%04a^125b}", " 1. e4 {%04a^125b}"},
        {"1. e4 {one^010two}", " 1. e4 {one^010 two}"},
        {"{Intro} 1. e4", " {Intro} 1. e4"},
        {"1. e4 e5 ( 1... c5 2. Nf3 ( 2. c3 ) d6 ) 2. Nf3",
         " 1. e4 e5 ( 1... c5 2. Nf3 ( 2. c3 ) d6 ) 2. Nf3"},
        {"1. e4 ( 1. d4 ) ( 1. c4 ) e5", " 1. e4 ( 1. d4 ) ( 1. c4 ) e5"},
        {"1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. 0-0 Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3",
         " 1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. 0-0 Be7 6. Re1 b5 7. Bb3 d6 8. c3 0-0 9. h3"},
        {"1. e4 d5 2. exd5 Qxd5 3. Nc3 Qa5 4. Nf3 Nf6 5. Ne5 Nbd7",
         " 1. e4 d5 2. ed5 Qd5 3. Nc3 Qa5 4. Nf3 Nf6 5. Ne5 Nbd7"},
        {"1. f3 e5 2. g4 Qh4#", " 1. f3 e5 2. g4 Qh4#"},
        {"1. e4 e5 2. Z0 Nc6", " 1. e4 e5 2. Z0 Nc6"},
    };
    TNota g;
    for (const Case& c : cases) EXPECT_EQ(Rewritten(g, c.text), c.written) << c.text;

    // A kind-6 record with the unclear percent, and one out of the table.
    g.Clear();
    const std::uint8_t unclear = 101;
    const std::uint8_t large = 255;
    g.GoToStart();
    TMoveCode e4;
    ASSERT_EQ(g.FindMoveByText("e4", e4), 0);
    g.AddMove(e4, true);
    g.AppendTextData(1, 6, 1, &unclear);
    g.AppendTextData(1, 6, 1, &large);
    EXPECT_EQ(std::string(g.WriteGameText()), "\r\n1. e4 $13 {+300.00}");
}

// Records of the game itself that are not comments (signs and evaluations,
// as a build from elements may give them) are written before the first
// move, never bare: a NAG there ends the game for other readers.
TEST(TNotaWrite, RecordsOfTheGameStandAtItsStart) {
    TNota g;
    ASSERT_EQ(Read(g, "1. e4 e5 ( 1... c5 )"), 0);
    const std::uint8_t unclear = 101;
    const std::uint8_t score[] = {0x19, 0x00, 10};
    g.AppendText(0, 2, "!");
    g.AppendText(0, 5, "\xB2 White");
    g.AppendTextData(0, 6, 1, &unclear);
    g.AppendTextData(0, 29, 3, score);
    g.AppendText(0, 4, "after");
    EXPECT_EQ(std::string(g.WriteGameText()),
              "\r\n{!} {$14 White} {$13} {+0.25|d10} 1. e4 e5 ( 1... c5 ) {after}");
    g.SetKindMarkers(false);
    EXPECT_EQ(std::string(g.WriteGameText()),
              "\r\n{$13} {+0.25|d10} {! $14 White} 1. e4 e5 ( 1... c5 ) {after}");
}

TEST(TNotaWrite, StartPositionAndLayout) {
    TNota g;
    EXPECT_EQ(std::string(g.WriteGameText()), "\r\n");
    EXPECT_EQ(g.GetMovesText(), "");

    struct Fen {
        const char* fen;
        int startPly;
        const char* written;
    };
    const Fen fens[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 0", 1,
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 5", 8, "4k3/8/8/8/8/8/8/4K3 w - - 0 5"},
        {"4k3/8/8/8/8/8/8/4K3 b - - 3 5", 9, "4k3/8/8/8/8/8/8/4K3 b - - 0 5"},
        {"4k3/8/8/8/8/8/8/4K3 w - -", 0, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
    };
    for (const Fen& f : fens) {
        g.Clear();
        EXPECT_EQ(g.SetFEN(f.fen), 1);
        EXPECT_EQ(g.StartPly(), f.startPly) << f.fen;
        EXPECT_EQ(g.StartBlock().SetUp, 1);
        EXPECT_EQ(std::string(g.WriteGameText()),
                  std::string("[SetUp \"1\"]\r\n[FEN \"") + f.written + "\"]\r\n\r\n")
            << f.fen;
    }

    // A set-up game read from its own text, Black to move first.
    const std::string text = "[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 7\"]\r\n7... Kd7 8. e4 Kc6";
    ASSERT_EQ(Read(g, text), 0) << g.Message();
    EXPECT_EQ(g.StartPly(), 13);
    EXPECT_EQ(g.LastPly(), 3);
    EXPECT_EQ(std::string(g.WriteGameText()),
              "[SetUp \"1\"]\r\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 7\"]\r\n\r\n7... Kd7 8. e4 Kc6");
    EXPECT_EQ(g.GetMovesText(), "7... Kd7 8. e4 Kc6");
    EXPECT_EQ(g.MoveNumberText(2), "8.");
    EXPECT_EQ(g.MoveNumberText(3), "8...");

    // Long games break their lines; no line is much longer than 80 characters.
    std::string moves;
    for (int i = 0; i < 30; ++i) moves += "Nf3 Nf6 Ng1 Ng8 ";
    ASSERT_EQ(Read(g, moves), 0);
    const std::string written(g.WriteGameText());
    std::size_t longest = 0;
    for (std::size_t start = 0, end; start < written.size(); start = end + 2) {
        end = written.find("\r\n", start);
        if (end == std::string::npos) end = written.size();
        longest = std::max(longest, end - start);
    }
    EXPECT_GT(written.find("\r\n", 2), 40u);
    EXPECT_LE(longest, 80u);
    EXPECT_EQ(written.back(), '8');  // no trailing blank or line break
}

// Moves, variations and records survive writing and reading again.
void ExpectRoundTrip(TNota& g, const std::string& what) {
    const std::string before = Dump(g);
    const std::string text(g.WriteGameText());
    TNota again;
    ASSERT_EQ(Read(again, text), 0) << what << "\n" << text << "\n" << again.Message();
    EXPECT_EQ(Dump(again), before) << what << "\n" << text;
}

TEST(TNotaWrite, RoundTripOfAnnotatedGames) {
    const char* const texts[] = {
        "{Intro} 1. e4 {%04Hm} e5 {A long comment that is surely longer than the limit of the writer's "
        "lines, so that it has to be cut at blanks into several lines of text} 2. Nf3 $1 $14 Nc6 {+1.25|d12 "
        "Deep} "
        "( 2... d6 {-0.05} 3. d4 ( 3. Bc4 ) exd4 ) 3. Bb5 {x^125y} {^010 starts with a line feed} a6 {%12 "
        "kind 12}",
        "1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 5. e3 O-O 6. Nf3 Nbd7 7. Rc1 c6 8. Bd3 dxc4 9. Bxc4 Nd5 "
        "10. Bxe7 Qxe7 11. O-O Nxc3 12. Rxc3 e5 13. Qc2 exd4 14. exd4 Nf6 15. Re1 Qd6 16. Ne5 Be6 17. Bxe6 "
        "fxe6",
        "[FEN \"r3k2r/pP6/8/2pP4/8/8/8/R3K2R w KQkq c6 0 20\"] 20. dxc6 ( 20. bxa8=Q+ Kd7 21. Qxa7+ ) "
        "20... O-O 21. bxa8=N $3 Rf1+ 22. Kxf1",
        "1. e4 e5 ( {leads the variation} 1... c5 {after c5} ) ( {another lead} 1... e6 ( {nested lead} 1... "
        "d5 ) ) 2. Nf3",
        // A variation before any move of its line stands before the line's
        // first move, which its move numbers count from.
        "1. e4 ( ( 1. d4 ) 1. c4 ) e5",
        // A line without moves keeps the variations it holds.
        "1. e4 ( ( ) ( 1. d4 ( 1. c4 ) ) ) e5",
        // Text after a variation before the main line's first move stands
        // after it; a sign there belongs to the game.
        "( 1. d4 ) {after the variation} $14 1. e4",
        // Guillemets of Windows-1251 text are glyphs written as their names; a
        // long comment is not broken inside one.
        "1. e4 {\xBB\xBB\xBB\xBB\xBB\xBB\xBB\xBB;\xBB\xBB\xBB\xBB\xBB\xBB\xBB\xBB\xBB/4}",
    };
    TNota g;
    for (const char* text : texts) {
        EXPECT_EQ(Read(g, text), 0) << text << "\n" << g.Message();
        if (g.ErrorCode() == 0) ExpectRoundTrip(g, text);
    }
}

// A comment right after ")" stands after the variation: it is kept on the
// variation's end marker with the after-variation bit in its kind, written
// after the ")" and read back there, with and without kind markers and with
// PGN input. Signs after ")" stay the replaced move's.
TEST(TNotaWrite, CommentAfterAVariationStaysAfterIt) {
    struct Case {
        const char* text;
        const char* written;          // with kind markers (the default); nullptr: the text itself
        const char* plain;            // without them; nullptr: as written
        std::vector<int> afterKinds;  // kinds of the records standing after variations, in entry order
    };
    const Case cases[] = {
        {"1. e4 e5 {Would pressure} ( 1... c5 2. Nf3 ) {Ugh} 2. Nf3", nullptr, nullptr, {34}},
        {"1. e4 e5 ( 1... c5 2. Nf3 ) {A longer remark} 2. Nf3", nullptr, nullptr, {36}},
        // At the game's end, and two comments in a row.
        {"1. e4 e5 ( 1... c5 ) {Ugh} {and more}", nullptr, nullptr, {34, 36}},
        // After nested variations, one of them closing with the outer one.
        {"1. e4 e5 ( 1... c5 2. Nf3 ( 2. c3 ) {inner} d6 ) {outer} 2. Nf3", nullptr, nullptr, {36, 36}},
        {"1. e4 e5 ( 1... c5 2. Nf3 ( 2. c3 ) {inner} ) {outer} 2. Nf3", nullptr, nullptr, {36, 36}},
        // Between two variations of one move.
        {"1. e4 e5 ( 1... c5 ) {first} ( 1... e6 ) {second} 2. Nf3", nullptr, nullptr, {36, 36}},
        // A sign in braces is a comment and keeps its place; a NAG or a bare
        // sign after ")" stays a sign of the move the variation replaces.
        {"1. e4 e5 ( 1... c5 ) {!?} 2. Nf3", nullptr, nullptr, {34}},
        {"1. e4 e5 ( 1... c5 ) $5 2. Nf3", "1. e4 e5 {!?} ( 1... c5 ) 2. Nf3", nullptr, {}},
        {"1. e4 e5 ( 1... c5 ) ?! {Ugh} 2. Nf3", "1. e4 e5 {?!} ( 1... c5 ) {Ugh} 2. Nf3", nullptr, {34}},
        // A glyph is written in braces, never as a bare NAG after ")".
        {"1. e4 e5 ( 1... c5 ) {$14} 2. Nf3", nullptr, nullptr, {34}},
        // Kind markers and evaluations keep their kinds.
        {"1. e4 e5 ( 1... c5 ) {%04Hm} {%12twelve} 2. Nf3",
         nullptr,
         "1. e4 e5 ( 1... c5 ) {Hm} {twelve} 2. Nf3",
         {36, 44}},
        {"1. e4 e5 ( 1... c5 ) {+0.25|d12} {-0.05} 2. Nf3",
         "1. e4 e5 ( 1... c5 ) {+0.25|d12} {0.00} 2. Nf3",
         nullptr,
         {61, 38}},
        // Text after "(" stays before the first move, text after ")" after the last.
        {"1. e4 e5 ( {lead} 1... c5 ) {after} 2. Nf3", nullptr, nullptr, {36}},
        // Before the main line's first move.
        {"( 1. d4 ) {after the variation} 1. e4", "1. e4 ( 1. d4 ) {after the variation}", nullptr, {36}},
        {"[FEN \"2bb2k1/5p2/5B2/8/8/8/8/6K1 b - - 0 42\"] 42... Be6! {Would pressure} ( 42... Bxf6 43. Kf2 "
         ") {Ugh} 43. Kg2",
         "42... Be6 $1 {Would pressure} ( 42... Bf6 43. Kf2 ) {Ugh} 43. Kg2",
         nullptr,
         {34}},
    };
    for (const Case& c : cases) {
        for (const bool pgn : {false, true}) {
            TNota g;
            g.SetPgnInput(pgn);
            ASSERT_EQ(Read(g, c.text), 0) << c.text << "\n" << g.Message();
            std::vector<int> after;
            for (int i = 0; i <= g.LastIndex(); ++i)
                for (const TRecord& r : Records(g, i))
                    if (IsAfterVariationKind(static_cast<std::uint32_t>(r.Kind))) {
                        EXPECT_TRUE(g.IsVariationEnd(i)) << c.text << " entry " << i;
                        after.push_back(r.Kind);
                    }
            EXPECT_EQ(after, c.afterKinds) << c.text;
            const std::string written = c.written ? c.written : c.text;
            EXPECT_EQ(g.GetMovesText(), written) << c.text;
            ExpectRoundTrip(g, c.text);
            g.SetKindMarkers(false);
            EXPECT_EQ(g.GetMovesText(), c.plain ? c.plain : written) << c.text;
            if (!c.plain) ExpectRoundTrip(g, c.text);
        }
    }
}

// An engine name that holds a "}" does not end its comment early: the
// game reads back whole, with the same records.
TEST(TNotaWrite, EngineNameWithABraceReadsBack) {
    TNota g;
    ASSERT_EQ(Read(g, "1. e4 e5 2. Nf3"), 0);
    const std::string eval("\x19\x00\x03\x00x} 2. d4 {y", 15);
    g.AppendTextData(0, 29, static_cast<std::uint32_t>(eval.size()),
                     reinterpret_cast<const std::uint8_t*>(eval.data()));
    g.AppendTextData(g.PlyEntryIndex(1), 29, static_cast<std::uint32_t>(eval.size()),
                     reinterpret_cast<const std::uint8_t*>(eval.data()));
    ExpectRoundTrip(g, "engine name with a brace");
}

// Many alternatives at one ply, each with its own variations, are written
// in order and read back the same.
TEST(TNotaWrite, ManySiblingVariations) {
    std::string text = "1. e4 e5";
    for (int i = 0; i < 3000; ++i)
        text += i % 3 == 0 ? " ( 1... c5 ( 1... c6 ) 2. Nf3 )" : i % 3 == 1 ? " ;" : " ( 1... d5 )";
    text += " 2. Nf3 ( 2. Nc3 ) Nc6";
    TNota g;
    ASSERT_EQ(Read(g, text), 0) << g.Message();
    ExpectRoundTrip(g, "many siblings");
    const std::string written(g.WriteGameText());
    EXPECT_EQ(std::count(written.begin(), written.end(), '('), 4001);
    std::istringstream words(written);
    std::string flat;
    for (std::string w; words >> w && flat.size() < 80;) flat += w + " ";
    const std::string start = "1. e4 e5 ( 1... c5 ( 1... c6 ) 2. Nf3 ) ( ) ( 1... d5 ) ( 1... c5 ";
    EXPECT_EQ(flat.substr(0, start.size()), start);
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream s(line);
    for (std::string w; s >> w;) out.push_back(w);
    return out;
}

// A NAG, a comment or an evaluation on some moves, and a variation of two
// moves made of the fixture's own moves, so the round trip sees them all.
void Annotate(TNota& g, int game) {
    for (int p = 1; p <= g.LastPly(); ++p) {
        const int entry = g.PlyEntryIndex(p);
        switch ((p + game) % 9) {
            case 1:
                g.AppendText(entry, 2, "!?");
                break;
            case 3:
                g.AppendText(entry, 4, "Comment " + std::to_string(p) + " with a } and a\nline feed");
                break;
            case 5: {
                const std::uint8_t eval[] = {static_cast<std::uint8_t>(p % 100), 0, 7};
                g.AppendTextData(entry, 29, 3, eval);
                break;
            }
            case 7:
                g.AppendText(entry, 4, "Hm");
                break;
            default:
                break;
        }
    }
}

TEST(TNotaRoundTrip, GeneratedGames) {
    std::ifstream in(fs::path(VQ_SOURCE_DIR) / "chess/tests/data/generated_games.txt");
    ASSERT_TRUE(in) << "fixture missing";
    TNota g;
    int games = 0;
    std::vector<std::string> sans;
    std::vector<std::string> fens;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("moves")) {
            sans = Split(line.substr(5));
        } else if (line == "end") {
            std::string text;
            for (std::size_t i = 0; i < sans.size(); ++i)
                text += (i % 2 == 0 ? std::to_string(i / 2 + 1) + ". " : "") + sans[i] + " ";
            ASSERT_EQ(Read(g, text), 0) << text << "\n" << g.Message();
            ASSERT_EQ(g.LastPly(), static_cast<int>(sans.size()));
            for (int p = 1; p <= g.LastPly(); ++p) {
                g.GoToPly(p, true);
                ASSERT_EQ(g.GetFEN(), fens[static_cast<std::size_t>(p - 1)])
                    << "game " << games << " ply " << p;
            }
            Annotate(g, games);
            ExpectRoundTrip(g, "game " + std::to_string(games));
            ++games;
            fens.clear();
        } else if (!line.empty() && line[0] != '#' && line != "game") {
            fens.push_back(line);
        }
    }
    EXPECT_GE(games, 100);
}

TEST(TNotaRoundTrip, EcoFileAgainstTheOutsideTool) {
    if (!vqtesting::RequireEcoReference()) return;
    const std::vector<std::vector<std::string>> positions =
        vqtesting::ReferencePositions(vqtesting::kEcoFile);
    // The movetext of each game, without the file's opening comment.
    const std::vector<std::string> texts =
        vqtesting::PgnMovetexts(vqtesting::ReadText(vqtesting::kEcoFile), "\r\n");
    ASSERT_EQ(texts.size(), positions.size());
    ASSERT_GT(texts.size(), 2000u);

    TNota g;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(Read(g, texts[i]), 0) << texts[i] << "\n" << g.Message();
        const std::vector<std::string>& ref = positions[i];
        ASSERT_EQ(g.LastPly() + 1, static_cast<int>(ref.size())) << texts[i];
        for (int p = 0; p <= g.LastPly(); ++p) {
            g.GoToPly(p, true);
            ASSERT_EQ(g.GetFEN(), ref[static_cast<std::size_t>(p)]) << texts[i] << " ply " << p;
        }
        ExpectRoundTrip(g, texts[i]);
    }
}

}  // namespace
}  // namespace vqchess

namespace vqchess {
namespace {

TEST(TNotaMoves, PlainListsAndMoveTexts) {
    TNota source;
    ASSERT_EQ(Read(source, "1. e4 e5 2. Nf3"), 0);
    source.GoToPly(1, true);  // after 1. e4

    const std::string list = "1... e5 2. g1f3 Nc6 3.Bb5+ a6";
    TCharStream stream(list.data(), list.size());
    TNota g;
    EXPECT_EQ(g.ReadFromCharStream(stream, source), 0);
    EXPECT_EQ(g.StartPly(), 1);
    EXPECT_EQ(g.LastPly(), 5);
    EXPECT_EQ(g.CurrentPly(), 0);
    EXPECT_EQ(LineMovesToText(g), "e5 Nf3 Nc6 Bb5 a6");
    EXPECT_EQ(g.CurrentPly(), 0);

    const std::string bad = "e5 Ke3";
    TCharStream badStream(bad.data(), bad.size());
    EXPECT_EQ(g.ReadFromCharStream(badStream, source), 111);
    EXPECT_EQ(g.LastPly(), 1);

    // Piece and promotion letters of the game's own language.
    ASSERT_EQ(Read(g, "[FEN \"3rk3/4P3/8/8/8/8/8/4K1N1 w - - 0 1\"] 1. Nf3 Kf7 2. ed8Q"), 0) << g.Message();
    const std::string_view de[6] = {"B", "S", "L", "T", "D", "K"};
    g.SetPieceLetters(std::span<const std::string_view, 6>(de));
    g.GoToPly(1, true);
    EXPECT_EQ(MoveToTextParts(g, g.GetCurrentMove()), "Sf3");
    g.GoToPly(3, true);
    EXPECT_EQ(MoveToTextParts(g, g.GetCurrentMove()), "ed8D");
    EXPECT_EQ(MoveToPgnText(g.GetCurrentMove()), "ed8Q");
    EXPECT_EQ(MoveToPgnText(TMoveCode(ObjPos::kVariationStart)), "(");
    EXPECT_EQ(MoveToPgnText(NullMove), "Z0");
    TMoveCode m;
    g.GoToPly(0, true);
    EXPECT_EQ(g.MatchMoveInput("Sf3", m), 0);

    // Writing keeps the cursor where it was.
    g.GoToPly(2, true);
    const int index = g.CurrentIndex();
    g.WriteGameText();
    g.GetMovesText();
    EXPECT_EQ(g.CurrentIndex(), index);
    EXPECT_EQ(g.BoardPly(), 2);
}

}  // namespace
}  // namespace vqchess
