// The PGN base driver: line ends and comments of the text reader, the
// pattern and records of pgn-extract's eco.pgn and of the tagged fixture
// (checked against pgn-extract's replay), writing, rewriting and appending,
// the OEM flag, the driver's fixed answers, and the faults mended against
// hostile files and records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "chess/Pieces.h"
#include "chess/TGenerator.h"
#include "db/bases/TPgnBase.h"
#include "db/core/ExportGuard.h"
#include "db/core/FileOpener.h"
#include "db/core/FileUtils.h"
#include "db/core/TBufArray.h"
#include "db/core/TFileMap.h"
#include "db/core/tests/StorageTestSupport.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbCodeField.h"
#include "db/records/record/TDbRecord.h"
#include "testing/RequireTool.h"
#include "vq20gm.h"

namespace vqdb::test {
namespace {

// Two tests run this program on files the driver has written, the append test and the one with tag
// and comment signs in record texts, so both need it installed at this path.
constexpr const char* kPgnExtract = "/usr/games/pgn-extract";

// Collects what the reader gives up to -2, its end mark. A line end arrives as -1, so an expected
// list can mix characters and line ends: "a\nb" gives 'a', -1, 'b'.
std::vector<int> Chars(std::string_view text) {
    TPgnText t(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::vector<int> out;
    for (int c; (c = t.ReadTextChar()) != -2;) out.push_back(c);
    return out;
}

// Read anew on each call as raw text; WithLineEnds derives the copies with other line ends from
// it.
std::string Fixture() {
    return vqtesting::ReadText(VQ_SOURCE_DIR "/db/core/tests/data/tagged_games.pgn");
}

// Replaces '\n' only and copies a '\r' as it stands, so the input should have bare LF line ends
// for the result to be of one style. With "\r\r\n" as the end, "a\nb" grows from 3 to 5 bytes.
std::string WithLineEnds(const std::string& text, std::string_view end) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += end;
        else
            out += c;
    }
    return out;
}

// The driver takes the path without ".pgn", while the file is written with it. A second call with
// the same leaf overwrites the file, so the base of the first call should be closed by then. The
// scratch folder has to outlive the base that is returned.
std::unique_ptr<TPgnBase> OpenText(const ScratchFolder& folder, const std::string& leaf,
                                   std::string_view text) {
    vqtesting::WriteText(folder / (leaf + ".pgn"), text);
    return std::make_unique<TPgnBase>(TString::Copy(folder / leaf));
}

TDbRecordPattern PatternOf(TBaseDriver& base) {
    TDbRecordPattern pattern;
    base.GetRecordPattern(pattern);
    return pattern;
}

// Compares fields by the text they have in a PGN file rather than by their display text, which
// also covers the way back from value to file. An ECO field of value 0, for example, packs to
// "A00".
std::string Packed(TDbField& field) {
    const TByteBuffer b = field.PackForBase(kPgnBase, field.Desc().subtype);
    return std::string(reinterpret_cast<const char*>(b.Data()), static_cast<std::size_t>(b.Length()));
}

// Joins names and values into one string, such as "~16=a|~1=W|", so that one comparison covers the
// number, order and content of the slots and a failure prints them all.
std::string SlotText(const std::vector<TPgnSlot>& slots) {
    std::string out;
    for (const TPgnSlot& s : slots) out += s.name + "=" + s.value + "|";
    return out;
}

// Board, side and castling of the game's last position, replayed through the
// game module's elements from its set-up position or the initial one.
std::string LastPosition(VQGM_Game* game, const std::string& fen) {
    vqchess::TGenerator g;
    // The rewind has to come before the walk below, which steps on from wherever the game stands.
    // A result other than 0 means that the game starts from a set-up position, which must agree
    // with the reference: "-" there stands for a game without one.
    const bool setUp = GameRewind(game) != 0;
    EXPECT_EQ(setUp, fen != "-");
    g.SetFEN(fen != "-" ? fen : "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    VQGM_Element e{};
    while (GameNextElement(game, &e)) {
        // Elements of other kinds leave the board as it is, so they are passed over; BuildMove
        // needs the piece and the squares that a move element carries.
        if (e.kind != VQGM_MOVE) continue;
        g.MakeMove(g.BuildMove(e.piece, e.from, e.to));
    }
    // A FEN has six words. The last three, the en passant square and the two counters, are left
    // out, so a difference in how those are kept does not count as a different position.
    std::istringstream words(g.GetFEN());
    std::string board, side, castling;
    words >> board >> side >> castling;
    return board + " " + side + " " + castling;
}

// One row per game, split at tabs. Columns 0 to 9 hold the packed fields, column 10 the set-up FEN
// or "-", and column 11 the last position in the form LastPosition gives.
std::vector<std::vector<std::string>> FixtureReference() {
    std::ifstream in(VQ_SOURCE_DIR "/db/core/tests/data/tagged_games.txt");
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> row;
        std::istringstream fields(line);
        // An empty column between two tabs is kept as an empty string, but one behind the last tab
        // is lost, as std::getline finds nothing more to read. The test that uses the rows checks
        // for 12 columns, so a row shortened this way fails there instead of being read out of
        // range.
        for (std::string f; std::getline(fields, f, '\t');) row.push_back(f);
        rows.push_back(row);
    }
    return rows;
}

TEST(PgnText, LineEndsAndComments) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> chars;
    };
    // CR LF and LF CR count as one line end, any other CR or LF as one each. The three-byte runs
    // CR CR LF, CR LF LF and LF CR LF fold to one, but only when a byte other than a line end
    // follows. So "a\r\r\nb" has one, "a\r\r\n" at the end of the text has two (CR, then CR LF),
    // and the four bytes in "a\r\r\n\nb" make three (CR, CR LF, LF).
    const Case cases[] = {
        {"CR CR LF between text is one", "a\r\r\nb", {'a', -1, 'b'}},
        {"CR LF LF between text is one", "a\r\n\nb", {'a', -1, 'b'}},
        {"LF CR LF between text is one", "a\n\r\nb", {'a', -1, 'b'}},
        {"CR LF CR LF is two", "a\r\n\r\nb", {'a', -1, -1, 'b'}},
        {"a run at the end is not folded", "a\r\r\n", {'a', -1, -1}},
        {"a run at the start folds", "\r\r\nb", {-1, 'b'}},
        {"LF CR is one", "a\n\rb", {'a', -1, 'b'}},
        {"CR CR is two", "a\r\rb", {'a', -1, -1, 'b'}},
        {"a four-byte run is not folded", "a\r\r\n\nb", {'a', -1, -1, -1, 'b'}},
        {"LF, CR, CR LF, LF CR at the end are one each",
         "a\nb\rc\r\nd\n\r",
         {'a', -1, 'b', -1, 'c', -1, 'd', -1}},
        {"line ends before and after blanks", "\n \r\n\t\r", {-1, ' ', -1, '\t', -1}},
        {"CR CR LF, LF CR LF folded, CR LF LF at the end not",
         "\r\r\na\n\r\nb\r\n\n",
         {-1, 'a', -1, 'b', -1, -1}},
    };
    for (const Case& c : cases) EXPECT_EQ(Chars(c.text), c.chars) << c.name;

    // ReadPgnChar drops comments. After 'a' the ";" hides "x{" up to its line end, which still
    // comes out as -1, and the "{" in there opens nothing. After 'b' the braces hide "c" together
    // with the line end inside them, so no second -1 appears before 'd'.
    const std::string text = "a;x{\r\nb{c\r\n}d";
    TPgnText t(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::vector<int> out;
    for (int c; (c = t.ReadPgnChar()) != -2;) out.push_back(c);
    EXPECT_EQ(out, (std::vector<int>{'a', -1, 'b', 'd'}));
}

// Random game texts of the pieces that matter to the index and the tag
// reader: tag lines (cut ones, escapes, brackets and braces in values),
// moves lines, "{" and ";" comments across lines, stray "[" and every kind
// of line end and run of line ends.
std::string RandomPgnText(std::mt19937& random, std::size_t size) {
    // Some pieces are left open on purpose: "[Round \"1" lacks its closing quote and bracket, and
    // "[Remark \"a\\" ends in a backslash that escapes the first byte of whatever piece is drawn
    // next. What a piece means therefore depends on its neighbours.
    static const char* const kPieces[] = {"[Event \"A\"]",
                                          "[Site \"x \\\" y\"]",
                                          "[White \"W\\\\\"]",
                                          "[FEN \"8/8/8/8/8/8/8/K1k5 w - - 0 1\"]",
                                          "[Round \"1",
                                          "[Black \"{;[\"]",
                                          "[ Date  \"2001.01.01\" ]",
                                          "[Remark \"a\\",
                                          "1. e4 e5 2. Nf3 Nc6",
                                          "3...a6 $1 (3...Nf6 4. O-O)",
                                          "{comment [x] ; y",
                                          "}",
                                          "{a\r\nb}",
                                          "; rest [of] line",
                                          "[",
                                          "\"",
                                          "\\",
                                          "1-0",
                                          "*",
                                          "  ",
                                          "\t",
                                          "\r",
                                          "\n",
                                          "\r\n",
                                          "\n\r",
                                          "\r\r\n",
                                          "\r\n\r\n",
                                          "\n\n",
                                          "x"};
    // The size is a lower bound, as the last piece is added whole. The draws use the engine's raw
    // output with a modulus and no library distribution, and the standard fixes that output, so a
    // seed gives the same text on every platform.
    std::string text;
    while (text.size() < size) text += kPieces[random() % std::size(kPieces)];
    return text;
}

// Both readers over the text, in memory or through the file's window.
void ExpectFastReadersMatchPlain(TPgnText& t, const std::string& what) {
    std::vector<std::uint32_t> fast, plain;
    // The offsets must agree before the slots are looked at, since the loop below uses those of
    // the fast index to start all three slot readers. A failing ASSERT leaves this helper only;
    // the calling test goes on.
    t.IndexGames(fast);
    t.IndexGamesPlain(plain);
    ASSERT_EQ(fast, plain) << what;
    // Kept from game to game, as the driver keeps it.
    std::vector<TPgnSlot> kept;
    for (std::size_t g = 0; g < fast.size(); ++g) {
        for (const bool bounded : {false, true}) {
            // Reads each game once with the end set to the start of the next game and once with
            // the rest of the text open behind it. The last game has no successor, so both passes
            // give it the whole text.
            t.SetEnd(bounded && g + 1 < fast.size() ? fast[g + 1] : t.Size());
            const std::vector<TPgnSlot> a = PgnSlotsOf(t, fast[g], 7);
            // The position after the read is part of the contract: all three slot readers must
            // stop at the same byte, not just return the same slots.
            const std::int64_t after = t.Position();
            // The vector still holds the slots of the game read before. If PgnSlotsInto left any
            // of them when a game with fewer slots follows, the size check below would catch it,
            // and stale names or values would show in the comparison slot by slot.
            PgnSlotsInto(t, fast[g], 7, kept);
            ASSERT_EQ(after, t.Position()) << what << ", game " << g;
            const std::vector<TPgnSlot> b = PgnSlotsOfPlain(t, fast[g], 7);
            ASSERT_EQ(after, t.Position()) << what << ", game " << g;
            ASSERT_EQ(a.size(), b.size()) << what << ", game " << g;
            ASSERT_EQ(kept.size(), b.size()) << what << ", game " << g;
            for (std::size_t i = 0; i < a.size(); ++i) {
                ASSERT_EQ(a[i].name, b[i].name) << what << ", game " << g << ", slot " << i;
                ASSERT_EQ(a[i].value, b[i].value) << what << ", game " << g << ", slot " << i;
                ASSERT_EQ(kept[i].name, b[i].name) << what << ", game " << g << ", slot " << i;
                ASSERT_EQ(kept[i].value, b[i].value) << what << ", game " << g << ", slot " << i;
            }
            // Opens the text to its full length again. Without it the next game would start at or
            // behind the end set here. It counts on Size() giving the whole length even while
            // SetEnd holds a shorter one.
            t.SetEnd(t.Size());
        }
    }
}

TEST(PgnText, RunReadersMatchByteReaders) {
    std::mt19937 random(108);
    ScratchFolder folder;
    for (int round = 0; round < 40; ++round) {
        // Some texts span several windows of the file reader.
        const std::size_t size = round % 8 == 0 ? 150000 : 50 + random() % 3000;
        const std::string text = RandomPgnText(random, size);
        TPgnText memory(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        ExpectFastReadersMatchPlain(memory, "memory, round " + std::to_string(round));
        // Every fourth round repeats the check through a file: 10 of the 40 rounds, among them the
        // five with texts of 150000 bytes (rounds 0, 8, 16, 24 and 32).
        if (round % 4 != 0) continue;
        const std::string path = folder / ("r" + std::to_string(round) + ".pgn");
        vqtesting::WriteText(path, text);
        auto file = TBufArray::Create(OpenDiskFile(-1, path, kAccessRead, kShareRead), 60000, 50000);
        ASSERT_NE(file, nullptr);
        TArray array(std::move(file), 1);
        // The reader gets a bare pointer to the array, so the array has to live as long as the
        // reader. Declared after it, the reader goes first.
        TPgnText windowed(&array);
        ExpectFastReadersMatchPlain(windowed, "file, round " + std::to_string(round));
    }
    // The fixture and the sample files as they are.
    for (const std::string& text : {Fixture(), WithLineEnds(Fixture(), "\r\r\n")}) {
        TPgnText t(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        ExpectFastReadersMatchPlain(t, "fixture");
    }
}

// Two texts that both the index's hard texts and the split test read:
// games whose moves run over several lines (a result alone on a line, an
// escape line among them), and tag lines with and without blank lines
// between them, one cut short.
const char* const kMovesOverSeveralLines =
    "[Event \"A\"]\n1. e4 e5\n2. Nf3 Nc6\n3. Bb5 1-0\n\n[Event \"B\"]\n1. d4 d5\n2. c4 1-0\n%x\n3. e3 *\n\n"
    "1. c4 c5\n2. g3 g6\n1-0\n\n1. e4\n x\n2. d4 {\n}\n[Site \"S\"]\n3. c4 *\n 1/2-1/2\n\n[Event \"C\"]\n"
    "1. Nf3\n2. g3 0-1 \n\n[Event \"D\"]\n1. b3\n2. Bb2";
// Besides tag lines that follow each other directly, it has a tag behind other text on its line (x
// [Event "B"]) and a Site tag without its closing bracket, with a further tag on the line below.
const char* const kTagLinesOneAfterAnother =
    "[Event \"A\"]\n[Site \"S\"]\n[Date \"D\"]\n1. e4 *\n\nx [Event \"B\"]\n[Site \"T\"]\n\n[Site \"U\"]\n"
    "[Round \"1\"]\n[Event \"C\"]\n1. d4 *\n[Event \"D\"]\n[Event \"E\"]\n[Site \"V\"\n[Round \"2\"]";

// Texts that stress the runs of the index: line ends of every style mixed,
// comments across lines, escape lines, quotes and brackets in tags,
// comments and moves, NUL and other control bytes, every tag name of the
// table and names near them, and no line end at the end; each cut at every
// byte. The index in runs gives the offsets and the tag rows of the index
// byte by byte.
TEST(PgnText, IndexRunsMatchPlainOnHardTexts) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"comments across lines",
         "[Event \"A\"]\n\n1. e4 {a\n[Event \"Q\"]\n\n1-0\n\n} e5 ; x { y\n1-0\n\n[Event \"B\"]\n"
         "1. d4 {;}\n{\n}0-1\n\n[Site \"S\"]\n1. c4 {"},
        {"escape lines",
         "%x\n[Event \"A\"]\n%[Event \"Q\"]\n\n[Site \"S\"]\n%\n1. e4 1-0\n\n%1. d4\n%\n"
         "[Event \"B\"]\n1. d4 * \n\n%"},
        {"quotes and brackets",
         "[Event \"A [\\\"{; \"]\n[Site \"x]\" ] [Round \"1\"]\n1. e4 [ e5 \"x\" 1-0\n\n"
         "[Black \"\\\\\"] [White \"{\"]\n1. d4 [%clk 0:01] *\n\n[ Event\t\"C\"]\n[Date\n1. c4"},
        {"control bytes",
         std::string("[Event \"A\0B\"]\n\x01[Site \"\x1b\"]\n\t1. e4\x08 e5\x0b\x0c 1-0\x0e\x0f\n\n") +
             std::string("\0[Event \"B\"]\n1. d4\0 *\x1b\n\n\t\n1. c4 0-1\n\n\x7f\xff 2. Nf3\0", 44)},
        {"every tag of the table",
         "[Event \"\"]\n[Site \"\"]\n[Date \"\"]\n[Round \"\"]\n[White \"\"]\n[Black \"\"]\n[Result \"\"]\n"
         "[WhiteElo \"\"]\n[BlackElo \"\"]\n[Annotator \"\"]\n[ECO \"\"]\n[Remark \"\"]\n[Source \"\"]\n"
         "1. e4 1/2-1/2\n\n[Black\"\"]\n[\"x\"]\n1. d4 1-0"},
        {"names near the table's",
         "[Whit \"\"]\n[WhiteElos \"\"]\n[ECo \"\"]\n[E \"\"]\n[Sourc\"\"]\n[Rount \"\"]\n[R \"\"]\n"
         "[Dote \"\"]\n[BlackEl \"\"]\n[Annotatoq \"\"]\n[Site2 \"\"]\n[event \"\"]\n1. d4 1-0"},
        {"empty lines in headers",
         "[Event \"A\"]\n\n[Site \"S\"]\n\n[Event \"B\"]\n[Site \"T\"] \n\n[Round \"1\"]  ]x\n"
         "[Site  \"U\"\t]\n\n[Site\"V\"]\n1. e4 *\n\n[Event \"C\"]\n\n%x\n[Event \"D\"]\n1. d4 *"},
        {"a NUL byte behind a value",
         std::string("[Event \"A\"]\n[Site \"S\"\0]\n[Round \"1\" \0 ]\n1. e4 *\n\n[Event \"B\"]\n1. d4 *",
                     67)},
        {"moves over several lines", kMovesOverSeveralLines},
        {"tag lines one after another", kTagLinesOneAfterAnother},
        {"results and moves at line ends",
         "1. e4 e5 2. Rh1 Ra1\n3. Kg2 1-0\n\n1. d4 0-1\n\n1. c4 1/2-1/2 \t\n\n1. Nf3 2-1/2\n\n"
         "1. g3 x1-0\n\n1. b3 *\n\n1. a3 1-0}\n\n1. h3 {1-0}\n\n1. f3 1-0"},
    };
    // These four ends are used twice: alone for a whole text, and by turns within one text. That
    // makes eight texts for each case.
    const char* const ends[] = {"\n", "\r", "\r\n", "\r\r\n"};
    for (const Case& c : cases) {
        // One style for all line ends, and the styles in turn.
        std::vector<std::string> texts;
        for (const char* end : ends) texts.push_back(WithLineEnds(c.text, end));
        for (std::size_t shift = 0; shift < 4; ++shift) {
            std::string mixed;
            // The shift chooses the style of the first line end, and the styles follow in turn
            // from there. With shift 1 the ends are CR, CR LF, CR CR LF, LF and so on, so over the
            // four shifts each line end of a case appears in each style.
            std::size_t line = shift;
            for (const char ch : c.text)
                mixed += ch == '\n' ? std::string(ends[line++ % 4]) : std::string(1, ch);
            texts.push_back(mixed);
        }
        for (std::size_t v = 0; v < texts.size(); ++v) {
            // Each prefix is indexed as a text of its own, from the empty one at cut 0 to the
            // whole. That puts the end of the text inside tags, comments, results and line ends in
            // turn, where an index that works on runs of bytes could look too far ahead.
            for (std::size_t cut = 0; cut <= texts[v].size(); ++cut) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(texts[v].data());
                TPgnText t(bytes, cut);
                std::vector<std::uint32_t> runs, plain;
                std::uint32_t runTags = 0, plainTags = 0;
                t.IndexGames(runs, &runTags);
                t.IndexGamesPlain(plain, &plainTags);
                const std::string what =
                    std::string(c.name) + ", text " + std::to_string(v) + ", cut at " + std::to_string(cut);
                ASSERT_EQ(runs, plain) << what;
                ASSERT_EQ(runTags, plainTags) << what;
            }
        }
    }
}

// Through the file's window: lines with a result (or nearly one) across the
// start of a window, at every byte around it.
TEST(PgnText, IndexRunsMatchPlainAcrossWindows) {
    ScratchFolder folder;
    const std::string path = folder / "windows.pgn";
    for (const std::string tail : {" 1/2-1/2\n\n", " 0-1\r\n\r\n", " x1-0\n\n", " 1-0 \t\r\r\n\r\r\n"}) {
        for (std::int64_t shift = -12; shift <= 12; ++shift) {
            std::string text;
            // Whole games of 45 bytes fill the text until at most 60 bytes are missing before the
            // target offset. The loop leaves between 16 and 60 bytes to go, so the count of 'x'
            // below stays positive and at least 10 of them remain after the last 6 bytes are
            // replaced.
            while (static_cast<std::int64_t>(text.size()) < kPgnTextBuffer + shift - 60)
                text += "[Event \"A\"]\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n\n";
            text.append(
                static_cast<std::size_t>(kPgnTextBuffer + shift - static_cast<std::int64_t>(text.size())),
                'x');
            // The six bytes taken off make room for the six of "\n1. e4", so the length stays
            // kPgnTextBuffer + shift and the tail starts exactly there. With shift -4 and the tail
            // " 1/2-1/2", the first window ends in " 1/2" and the next one opens with "-1/2".
            text = text.substr(0, text.size() - 6) + "\n1. e4";
            text += tail + "1. d4 *\n\n[Event \"B\"]\n1. c4 1-0\n";
            vqtesting::WriteText(path, text);
            auto file =
                TBufArray::Create(OpenDiskFile(-1, path, kAccessRead, kShareRead), kPgnTextBuffer, 50000);
            ASSERT_NE(file, nullptr);
            TArray array(std::move(file), 1);
            // The map is a second way to the same stored bytes. It is handed on to its own reader,
            // which makes three indexes to compare: the runs through the window, the runs over the
            // map, and the plain index.
            std::shared_ptr<const TFileMap> map = array.File().MapStored();
            ASSERT_NE(map, nullptr);
            TPgnText windowed(&array);
            TPgnText mapped(std::move(map));
            std::vector<std::uint32_t> runs, plain, fromMap;
            std::uint32_t runTags = 0, plainTags = 0, mapTags = 0;
            windowed.IndexGames(runs, &runTags);
            windowed.IndexGamesPlain(plain, &plainTags);
            mapped.IndexGames(fromMap, &mapTags);
            // The four tails are 10, 8, 7 and 12 bytes long, so the length is enough to tell which
            // of them failed.
            const std::string what =
                "tail " + std::to_string(tail.size()) + ", shift " + std::to_string(shift);
            EXPECT_EQ(runs, plain) << what;
            EXPECT_EQ(fromMap, plain) << what;
            EXPECT_EQ(runTags, plainTags) << what;
            EXPECT_EQ(mapTags, plainTags) << what;
        }
    }
}

// The split index with the second thread started at `split`, beside the
// index on one thread; gives whether the second's games were taken.
bool ExpectSplitMatchesPlain(TPgnText& first, TPgnText& second, std::int64_t split, const std::string& what) {
    std::vector<std::uint32_t> plain, split2;
    std::uint32_t plainTags = 0, splitTags = 0;
    // The same reader builds both indexes and is used again for the next split, so each index call
    // has to start at the beginning of the text, wherever the call before it stopped.
    first.IndexGamesPlain(plain, &plainTags);
    const bool taken = first.IndexGamesSplit(second, split, split2, &splitTags);
    EXPECT_EQ(split2, plain) << what << ", split at " << split;
    EXPECT_EQ(splitTags, plainTags) << what << ", split at " << split;
    // The first reader must end at the end of the text in both outcomes: when the games of the
    // second are taken over, and when they are dropped and it has read the rest itself.
    EXPECT_EQ(first.Position(), first.Size()) << what << ", split at " << split;
    return taken;
}

// Restores the usual split choice.
struct SplitOverride {
    // The override is a static setting, not one of a single reader, so it reaches readers made
    // deep inside a base. Holding it in an object ties the reset to the scope, even when an
    // exception or a failed ASSERT leaves it early.
    SplitOverride(int use, std::int64_t at) { TPgnText::OverrideSplitForTests(use, at); }
    ~SplitOverride() { TPgnText::OverrideSplitForTests(-1); }
};

TEST(PgnText, SplitIndexMatchesOneThreadAtEveryByte) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Many texts have places that look like the start of a game but are not one, such as an Event
    // tag inside a comment, a value or an escape line. A second reader started there, without
    // knowing what came before, would find games that one thread does not.
    const Case cases[] = {
        {"tagged games",
         "[Event \"A\"]\n[Site \"S\"]\n\n1. e4 e5 1-0\n\n[Event \"B\"]\n[ECO \"C20\"]\n\n"
         "1. d4 d5 0-1\n\n[Event \"C\"]\n\n1. c4 *\n"},
        {"a comment across lines and games",
         "[Event \"A\"]\n\n1. e4 {a\n\n[Event \"B\"]\n\n1. d4 1-0\n\n} e5 1-0\n\n[Event \"C\"]\n\n1. c4 *\n"},
        {"brackets, braces and line ends in tag values",
         "[Event \"A [x] {y\"]\n[Site \"x\n\n[Event \"B\"]\n1. e4 1-0\n\n[Event \"C\\\"]\n\n[Round \"{\"]\n"
         "1. d4 0-1\n\n[Event \"D\"]\n1. c4 *\n"},
        {"empty lines inside headers",
         "[Event \"A\"]\n\n[Site \"S\"]\n\n\n[Round \"1\"]\n\n1. e4 1-0\n\n[Event \"B\"]\n\n[Event \"C\"]\n"
         "\n[Site \"T\"]\n1. d4 *\n\n[Event \"D\"]\n1. c4 *\n"},
        {"escape lines",
         "%x [Event \"Z\"]\n[Event \"A\"]\n%y\n\n[Site \"S\"]\n%\n1. e4 1-0\n\n%z\n"
         "[Event \"B\"]\n1. d4 *\n%\n\n%[Event \"Q\"]\n\n[Event \"C\"]\n1. c4 *\n"},
        {"moves without tags",
         "1. e4 e5 1-0\n\n2. d4 *\n\n1. c4 0-1\n1. Nf3 *\n\n\n3... a6 1/2-1/2\n\n1. g3 *\n"},
        {"a note before the first game",
         "A note\n\n1. e4 1-0\n\n[Event \"B\"]\n1. d4 *\n\nnote\n\n[Event \"C\"]\n"},
        {"games without results",
         "[Event \"A\"]\n1. e4\n\n[Event \"B\"]\n1. d4\n\n1. c4\n\n[Event \"C\"]\n1. c4 1-0\n\n"
         "1. e4 *\n"},
        {"semicolon comments",
         "[Event \"A\"]\n1. e4 ; x [Event \"Q\"]\n\n;[Event \"R\"]\n1-0\n\n[Event \"B\"]\n"
         "1. d4 ; {\n*\n\n[Event \"C\"]\n1. c4 *\n"},
        {"moves over several lines", kMovesOverSeveralLines},
        {"tag lines one after another", kTagLinesOneAfterAnother},
        {"tags after text on a line",
         "1. e4 1-0 [Event \"A\"]\n\n x [Event \"B\"]\n1. d4 *\n\n[Event \"C\"] 1. c4 *\n"},
        {"cut tags and stray brackets",
         "[Event \"A\n[Site\n[\n1. e4 1-0\n\n[ Event  \"B\" ]\n1. d4 *\n\n[\n\n"
         "[Event \"C\"]\n1. c4 *\n"},
    };
    // Covers single bytes, both pairs, the three runs that fold, and CR LF CR LF, which turns each
    // line end of the text into two and so puts an empty line behind each line.
    const char* const ends[] = {"\n", "\r", "\r\n", "\n\r", "\r\r\n", "\n\r\n", "\r\n\n", "\r\n\r\n"};
    for (const Case& c : cases) {
        for (const char* end : ends) {
            const std::string text = WithLineEnds(c.text, end);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
            // Two readers over the same bytes, because each keeps a position of its own and the
            // split index has both of them at work.
            TPgnText first(bytes, text.size());
            TPgnText second(bytes, text.size());
            const std::string what = std::string(c.name) + ", line end " + std::to_string(std::strlen(end)) +
                                     " bytes " + std::to_string(end[0]);
            // The index comes out right even when the second reader's games are dropped, as the
            // first then reads on. Without this count the loop would pass for a split that never
            // takes anything.
            int taken = 0;
            // Both ends are included: split 0 leaves nothing before the second reader, and a split
            // at the size leaves nothing for it to read.
            for (std::int64_t split = 0; split <= static_cast<std::int64_t>(text.size()); ++split)
                taken += ExpectSplitMatchesPlain(first, second, split, what) ? 1 : 0;
            // Some line of every text leads on as a fresh text does.
            EXPECT_GT(taken, 0) << what;
        }
    }
}

TEST(PgnText, SplitIndexMatchesOneThreadOnRandomTexts) {
    std::mt19937 random(2511);
    for (int round = 0; round < 60; ++round) {
        // The texts are short, about 100 to 800 bytes, because every byte of them is tried as a
        // split and each try indexes the whole text again.
        const std::string text = RandomPgnText(random, 100 + random() % 700);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        TPgnText first(bytes, text.size());
        TPgnText second(bytes, text.size());
        // The result is not counted here: a random text need not have a place where the second
        // reader's games can be taken, so only the equality with one thread is checked.
        for (std::int64_t split = 0; split <= static_cast<std::int64_t>(text.size()); ++split)
            ExpectSplitMatchesPlain(first, second, split, "round " + std::to_string(round));
    }
}

// The second reader through the file's own handle, the first through the
// file's window, at the split point found and at points around it.
TEST(PgnText, SplitIndexOverAFileMatchesOneThread) {
    ScratchFolder folder;
    for (const std::string& text :
         {Fixture(), WithLineEnds(Fixture(), "\r\n"), WithLineEnds(Fixture(), "\r\r\n")}) {
        const std::string path = folder / "split.pgn";
        vqtesting::WriteText(path, text);
        auto file = TBufArray::Create(OpenDiskFile(-1, path, kAccessRead, kShareRead), kPgnTextBuffer, 50000);
        ASSERT_NE(file, nullptr);
        TArray array(std::move(file), 1);
        TPgnText first(&array);
        // SplitPoint has to give a place past the middle of the file where a tag opens. The checks
        // below hold it to that for all three styles of line end, though the offsets differ from
        // style to style.
        const std::int64_t point = first.SplitPoint();
        ASSERT_GT(point, first.Size() / 2);
        ASSERT_EQ(text[static_cast<std::size_t>(point)], '[');
        // Tries 81 offsets around the point, most of them not at the start of a game. Only at the
        // point itself must the second reader's games be taken; elsewhere dropping them is fine as
        // long as the index is the same.
        for (std::int64_t split = point - 40; split <= point + 40; ++split) {
            std::shared_ptr<const TFileMap> map = array.File().MapStored();
            ASSERT_NE(map, nullptr);
            // The map is moved into the reader, so each split asks for a map and builds a second
            // reader afresh. The first reader is kept and goes through its window again.
            TPgnText second(std::move(map));
            const bool taken = ExpectSplitMatchesPlain(first, second, split, "fixture");
            EXPECT_TRUE(taken || split != point) << "split at the point found";
        }
    }
}

// A file cut after the open: the second reader fails past the cut and its
// games are dropped, so that the first reads on (from memory: the games of
// one thread; from the file: the error of one thread).
TEST(PgnText, SplitIndexFailuresEndAsOnOneThread) {
    ScratchFolder folder;
    // The fixture is doubled to make the text long enough for the layout of windows, cut and split
    // point that the asserts below demand.
    const std::string text = Fixture() + Fixture();
    const std::string path = folder / "cut.pgn";
    vqtesting::WriteText(path, text);
    // Three handles, all opened while the file is whole: the first supplies the map for the second
    // reader, the other two serve the run on one thread and the first reader of the split run.
    // Opened after the cut they would see nothing but a shorter file.
    std::vector<std::unique_ptr<TArray>> arrays;
    for (int i = 0; i < 3; ++i) {
        auto file = TBufArray::Create(OpenDiskFile(-1, path, kAccessRead, kShareRead), kPgnTextBuffer, 50000);
        ASSERT_NE(file, nullptr);
        arrays.push_back(std::make_unique<TArray>(std::move(file), 1));
    }
    std::shared_ptr<const TFileMap> map = arrays[0]->File().MapStored();
    ASSERT_NE(map, nullptr);
    TPgnText memory(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const std::int64_t point = memory.SplitPoint();
    // The second's first window is whole, its next is cut; so is the
    // first's third.
    const auto cut = static_cast<std::int64_t>(text.size()) - 5000;
    // These asserts keep the set-up honest if the fixture changes. The second reader must get
    // through one whole window before it fails, and the first two windows of the file must lie
    // before the cut.
    ASSERT_LT(point + kPgnTextBuffer, cut);
    ASSERT_LE(2 * std::int64_t{kPgnTextBuffer}, cut);
    // The split point lies inside the first two windows, so the first reader gets to it without an
    // error. It fails only later, when the second's games have been dropped and it reads on into
    // the cut part.
    ASSERT_LT(point + 100, 2 * std::int64_t{kPgnTextBuffer});
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut)), 0);

    TPgnText second(map);
    EXPECT_FALSE(ExpectSplitMatchesPlain(memory, second, point, "second reader cut"));

    // Returns the code of the exception that the call throws, or 0 when it throws none, so that a
    // run without an error differs from the expected code too. Exceptions of other types pass
    // through and fail the test.
    auto errorOf = [](auto&& index) {
        try {
            index();
        } catch (const fException& e) {
            return static_cast<int>(e.GetCode());
        }
        return 0;
    };
    std::vector<std::uint32_t> offsets;
    TPgnText one(arrays[1].get());
    const int error = errorOf([&] { one.IndexGames(offsets); });
    EXPECT_EQ(error, static_cast<int>(Err::ArrayErrorReadingFile));
    // Uses the array that no run has touched yet, so this reader meets the cut for the first time,
    // just as the one-thread reader did. The second reader is the one that has already failed over
    // the same cut.
    TPgnText first(arrays[2].get());
    EXPECT_EQ(errorOf([&] { first.IndexGamesSplit(second, point, offsets); }), error);
}

// Opening the base on two threads, wherever the split falls, gives the
// index and the pattern of the open on one.
TEST(PgnBase, OpenOnTwoThreadsIndexesAsOnOne) {
    ScratchFolder folder;
    std::mt19937 random(77);
    std::string text = Fixture();
    // Four random texts stand between five copies of the fixture, so a split can fall in orderly
    // games as well as among cut tags and open comments. The seed is fixed, which makes a failing
    // split point repeatable.
    for (int i = 0; i < 4; ++i) text += RandomPgnText(random, 3000) + "\n\n" + Fixture();
    vqtesting::WriteText(folder / "two.pgn", text);
    auto open = [&](int use, std::int64_t at) {
        // Made before the base, so the override holds while the base opens and is lifted only
        // after the base is gone. The result is copied out as offsets and field names, which do
        // not depend on the base any more.
        SplitOverride force(use, at);
        auto base = std::make_unique<TPgnBase>(TString::Copy(folder / "two"));
        std::vector<std::uint32_t> offsets;
        for (std::int32_t g = 0; g < base->RecordCount(); ++g) offsets.push_back(base->GameOffset(g));
        std::string fields;
        const TDbRecordPattern pattern = PatternOf(*base);
        for (std::int32_t i = 0; i < pattern.Count(); ++i) fields += pattern.Item(i).name.ToStdString() + "|";
        return std::make_pair(offsets, fields);
    };
    // The result of one thread is the yardstick. The check for more than 100 games keeps the
    // comparisons from passing on an almost empty index.
    const auto one = open(0, -1);
    ASSERT_GT(one.first.size(), 100u);
    const auto size = static_cast<std::int64_t>(text.size());
    std::vector<std::int64_t> points = {-1, 0, 1, size / 2, size - 1, size};
    for (int i = 0; i < 40; ++i) points.push_back(static_cast<std::int64_t>(random() % text.size()));
    // Each game's own start is tried as well, since these are the places where the second reader
    // has the best chance that its games are taken.
    for (const std::uint32_t offset : one.first) points.push_back(offset);
    for (const std::int64_t at : points) EXPECT_EQ(open(1, at), one) << "split at " << at;
}

TEST(PgnBase, EcoFileOfPgnExtract) {
    // Without the reference file the test returns here and checks nothing.
    if (!vqtesting::RequireEcoReference()) return;
    const std::string eco = vqtesting::kEcoFile;
    ScratchFolder folder;
    auto base = OpenText(folder, "eco", vqtesting::ReadText(eco));
    // pgn-extract and scid count 2014 games as well.
    EXPECT_EQ(base->RecordCount(), 2014);

    const TDbRecordPattern pattern = PatternOf(*base);
    ASSERT_EQ(pattern.Count(), 3);
    // The expected order is that of the pattern, with the Moves field "~22" at the end. A name
    // with "~" and a number stands for a tag of the driver's table, while "Opening" is kept as
    // written.
    const std::pair<const char*, std::int32_t> fields[] = {
        {"~18", kECOField}, {"Opening", kStringField}, {"~22", kChessField}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pattern.Item(i).name.ToStdString(), fields[i].first);
        EXPECT_EQ(pattern.Item(i).type, fields[i].second);
    }
    TDbRecord record(pattern);
    ASSERT_EQ(ReportOf([&] { base->Read(0, record); }), "");
    EXPECT_EQ(static_cast<TDbCodeField&>(record.GetField(0)).Value(), 0);
    EXPECT_EQ(Packed(record.GetField(0)), "A00");
    EXPECT_EQ(record.GetField(1).AsText().ToStdString(), "Polish (Sokolsky) opening");
    // The packed moves open with a line end and leave out the result: "\r\n1. b4" is all there is
    // for the first game.
    EXPECT_EQ(Packed(record.GetField(2)), "\r\n1. b4");
    // Later games carry a Variation tag that makes no field.
    base->Read(2013, record);
    EXPECT_FALSE(record.GetField(1).AsText().ToStdString().empty());
}

TEST(PgnBase, TaggedFixtureReadsAsPgnExtractReplaysIt) {
    ScratchFolder folder;
    const std::string lf = Fixture();
    ASSERT_FALSE(lf.empty());
    auto base = OpenText(folder, "lf", lf);
    const auto reference = FixtureReference();
    // Games and rows are matched by number alone, so the counts must agree before the rows are
    // used below.
    ASSERT_EQ(base->RecordCount(), static_cast<std::int32_t>(reference.size()));

    const TDbRecordPattern pattern = PatternOf(*base);
    struct Field {
        const char* name;
        std::int32_t type;
        const char* subtype;
    };
    const Field fields[] = {{"~16", kStringField, ""}, {"~11", kStringField, ""}, {"~15", kDateField, "F"},
                            {"~17", kRoundField, ""},  {"~1", kStringField, ""},  {"~2", kStringField, ""},
                            {"~14", kResultField, ""}, {"~9", kIntField, "2u"},   {"~10", kIntField, "2u"},
                            {"~18", kECOField, ""},    {"~22", kChessField, ""}};
    ASSERT_EQ(pattern.Count(), 11) << "FEN and SetUp of the first game make no fields";
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(pattern.Item(i).name.ToStdString(), fields[i].name) << i;
        EXPECT_EQ(pattern.Item(i).type, fields[i].type) << fields[i].name;
        EXPECT_EQ(pattern.Item(i).subtype.ToStdString(), fields[i].subtype) << fields[i].name;
    }

    TDbRecord record(pattern);
    for (std::int32_t g = 0; g < base->RecordCount(); ++g) {
        const auto& row = reference[static_cast<std::size_t>(g)];
        // Guards the direct access to columns 10 and 11 and the loop over the ten packed fields.
        ASSERT_EQ(row.size(), 12u);
        base->Read(g, record);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(Packed(record.GetField(i)), row[static_cast<std::size_t>(i)])
                << "game " << g << " " << i;
        // The cast relies on the pattern check above, which has already found field 10 to be a
        // kChessField. Replaying the game checks the moves by the position they lead to, not by
        // the way they are written.
        auto& chess = static_cast<TDbChessField&>(record.GetField(10));
        EXPECT_EQ(LastPosition(chess.GetGame(), row[10]), row[11]) << "game " << g;
        const std::vector<TPgnSlot> slots = base->ReadSlots(g);
        // The FEN makes no field of its own, so it has to travel with the moves: the last slot
        // must begin with the FEN tag line. rfind with start 0 matches at the front only, which
        // makes it a test for a prefix.
        if (row[10] != "-") {
            EXPECT_EQ(slots.back().value.rfind("[FEN \"" + row[10] + "\"]\r\n", 0), 0u) << "game " << g;
        }
    }

    // The CR and CR LF copies index and read alike.
    for (const char* end : {"\r", "\r\n"}) {
        auto copy = OpenText(folder, "copy", WithLineEnds(lf, end));
        ASSERT_EQ(copy->RecordCount(), base->RecordCount());
        for (std::int32_t g = 0; g < base->RecordCount(); ++g)
            EXPECT_EQ(SlotText(copy->ReadSlots(g)), SlotText(base->ReadSlots(g))) << "game " << g;
        // Closes the copy before the next style is written to the same file.
        copy.reset();
    }
}

// Files as other programs split them into games: each game is found whole,
// its tags (names as the slots give them) and its moves text as the slot
// reader takes them, and the game module reads every one to its end.
TEST(PgnBase, GamesOfOtherProgramsAreFoundWhole) {
    // What the slots of one game should give: the tag slots joined in file order, and the last
    // slot, which is the moves text.
    struct Game {
        std::string tags;  // "name=value;" per tag slot
        std::string moves;
    };
    struct Case {
        const char* name;
        std::string text;
        std::vector<Game> games;
    };
    // A result followed by moves on the next line ends a game, but "Good game" in that place is no
    // move and stays with the game before. A comment line goes with the moves that follow it, yet
    // before tags it stays with the earlier game. In the moves text line ends become CR LF and
    // empty lines go. Escape lines between tags are dropped, those among the moves are kept, and
    // byte-order marks appear in neither.
    const Case cases[] = {
        {"moves on the tag line",
         "[Event \"a\"] 1. e4 e5 *\n\n[Event \"b\"]\n\n1. d4 *\n",
         {{"~16=a;", "1. e4 e5 *\r\n"}, {"~16=b;", "1. d4 *\r\n"}}},
        {"bare move lists",
         "1. e4 e5 1-0\n\n1. d4 d5 0-1\n\n\n1. c4 *\n",
         {{"", "1. e4 e5 1-0\r\n"}, {"", "1. d4 d5 0-1\r\n"}, {"", "1. c4 *\r\n"}}},
        {"moves on the line after a result",
         "1. e4 e5 1-0\n2. d4 *\n",
         {{"", "1. e4 e5 1-0\r\n"}, {"", "2. d4 *\r\n"}}},
        {"a comment line between a result and moves",
         "1. e4 e5 1-0\n{ next }\n1. d4 d5 0-1\n",
         {{"", "1. e4 e5 1-0\r\n"}, {"", "{ next }\r\n1. d4 d5 0-1\r\n"}}},
        {"a note on the line after a result stays with the game",
         "1. e4 e5 1-0\nGood game\n\n1. d4 *\n",
         {{"", "1. e4 e5 1-0\r\nGood game\r\n"}, {"", "1. d4 *\r\n"}}},
        {"moves before the first tags",
         "{intro} 1. e4 *\n\n[Event \"b\"]\n\n1. d4 *\n",
         {{"", "{intro} 1. e4 *\r\n"}, {"~16=b;", "1. d4 *\r\n"}}},
        {"a note before the first game",
         "Games of the club\n\n[Event \"b\"]\n\n1. d4 *\n",
         {{"~16=b;", "1. d4 *\r\n"}}},
        {"an empty line inside the tags",
         "[Event \"a\"]\n\n[White \"W\"]\n\n1. e4 *\n\n[Event \"b\"]\n\n1. d4 *\n",
         {{"~16=a;~1=W;", "1. e4 *\r\n"}, {"~16=b;", "1. d4 *\r\n"}}},
        {"a game of tags only, then a game",
         "[Event \"a\"]\n[Site \"s\"]\n\n[Event \"b\"]\n\n1. d4 *\n",
         {{"~16=a;~11=s;", ""}, {"~16=b;", "1. d4 *\r\n"}}},
        {"several tags on one line",
         "[Event \"a\"] [White \"W\"]   [Black \"B\"]\n[Result \"*\"]\n\n1. e4 *\n",
         {{"~16=a;~1=W;~2=B;~14=*;", "1. e4 *\r\n"}}},
        {"escape lines",
         "%first\n[Event \"a\"]\n%between\n[White \"W\"]\n\n1. e4\n%inside\ne5 *\n\n[Event \"b\"]\n\n1. d4 "
         "*\n",
         {{"~16=a;~1=W;", "1. e4\r\n%inside\r\ne5 *\r\n"}, {"~16=b;", "1. d4 *\r\n"}}},
        {"a byte-order mark before the tags",
         "\xEF\xBB\xBF[Event \"a\"]\r\n[White \"W\"]\r\n\r\n1. e4 *\r\n\r\n[Event \"b\"]\r\n\r\n1. d4 *\r\n",
         {{"~16=a;~1=W;", "1. e4 *\r\n"}, {"~16=b;", "1. d4 *\r\n"}}},
        {"moves without numbers or tags", "e4 e5 Nf3 Nc6 Bb5 *\n", {{"", "e4 e5 Nf3 Nc6 Bb5 *\r\n"}}},
        {"square pairs without numbers after a game",
         "1. d4 1-0\n\ne2e4 e7e5 *\n\nNf3 *\n",
         {{"", "1. d4 1-0\r\n"}, {"", "e2e4 e7e5 *\r\n"}, {"", "Nf3 *\r\n"}}},
        {"a note, then moves without numbers", "Games of the club\n\nd4 d5 *\n", {{"", "d4 d5 *\r\n"}}},
        {"a comment line before tagless moves",
         "{ Game played inaccurately. }\n1. b3 e5 *\n",
         {{"", "{ Game played inaccurately. }\r\n1. b3 e5 *\r\n"}}},
        {"a comment line before a later tagless game",
         "1. e4 *\n\n; second\n\nd4 *\n",
         {{"", "1. e4 *\r\n"}, {"", "; second\r\nd4 *\r\n"}}},
        {"a comment line before tags stays with the game before",
         "1. e4 *\n\n{ note }\n[Event \"b\"]\n\n1. d4 *\n",
         {{"", "1. e4 *\r\n{ note }\r\n"}, {"~16=b;", "1. d4 *\r\n"}}},
        {"a tag on the line of the last result",
         "[Event \"A\"]\n\n1. e4 e5 1-0 [Event \"B\"]\n[White \"W2\"]\n\n1. d4 d5 0-1\n",
         {{"~16=A;", "1. e4 e5 1-0 "}, {"~16=B;~1=W2;", "1. d4 d5 0-1\r\n"}}},
        {"two games on one line",
         "[Event \"A\"][Round \"11\"]a4(b4)a6!?{comment}a5*[Event \"B\"][Round \"12\"]h4(g4)h6{comment}h5*",
         {{"~16=A;~17=11;", "a4(b4)a6!?{comment}a5*"}, {"~16=B;~17=12;", "h4(g4)h6{comment}h5*"}}},
        {"a result against the last move, then a game",
         "1. e4 e5*\n\n1. d4 *\n",
         {{"", "1. e4 e5*\r\n"}, {"", "1. d4 *\r\n"}}},
        {"quotes inside tag values",
         "[Event \"x\"]\n[White \"\"Socrates Expert\"\"]\n[Black \"B\"]\n\n1. e4 *\n\n"
         "[Event \"LA CC Handicap Tour \"C\"\"]\n\n1. d4 *\n",
         {{"~16=x;~1=\"Socrates Expert\";~2=B;", "1. e4 *\r\n"},
          {"~16=LA CC Handicap Tour \"C\";", "1. d4 *\r\n"}}},
        {"a quote inside a value, then tags on the line",
         "[White \"say \"hi\" now\"] [Black \"B\"]\n\n1. e4 *\n",
         {{"~1=say \"hi\" now;~2=B;", "1. e4 *\r\n"}}},
        {"byte-order marks inside the file (files joined)",
         "[Event \"a\"]\n\n1. e4 *\n\n\xEF\xBB\xBF[Event \"b\"]\n\xEF\xBB\xBF[White \"W\"]\n\n1. d4 *\n\n"
         "\xEF\xBB\xBF"
         "1. c4 *\n",
         {{"~16=a;", "1. e4 *\r\n"}, {"~16=b;~1=W;", "1. d4 *\r\n"}, {"", "1. c4 *\r\n"}}},
        {"a byte-order mark before bare moves",
         "\xEF\xBB\xBF"
         "1. e4 e5 1-0\n\n1. d4 *\n",
         {{"", "1. e4 e5 1-0\r\n"}, {"", "1. d4 *\r\n"}}},
    };
    ScratchFolder folder;
    int leaf = 0;
    for (const Case& c : cases) {
        TPgnText memory(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size());
        ExpectFastReadersMatchPlain(memory, c.name);
        // Each case gets a file name of its own, counted up in leaf.
        auto base = OpenText(folder, "split" + std::to_string(leaf++), c.text);
        ASSERT_EQ(base->RecordCount(), static_cast<std::int32_t>(c.games.size())) << c.name;
        const TDbRecordPattern pattern = PatternOf(*base);
        TDbRecord record(pattern);
        for (std::int32_t g = 0; g < base->RecordCount(); ++g) {
            const std::vector<TPgnSlot> slots = base->ReadSlots(g);
            std::string tags;
            // Stops one short of the end because the last slot is the moves text. Written as i + 1
            // < size(), it would not wrap around on an empty list.
            for (std::size_t i = 0; i + 1 < slots.size(); ++i)
                tags += slots[i].name + "=" + slots[i].value + ";";
            EXPECT_EQ(tags, c.games[static_cast<std::size_t>(g)].tags) << c.name << ", game " << g;
            EXPECT_EQ(slots.back().value, c.games[static_cast<std::size_t>(g)].moves)
                << c.name << ", game " << g;
            base->Read(g, record);
            auto& moves = static_cast<TDbChessField&>(record.GetField(pattern.Count() - 1));
            // Finding the right text is not enough: the game module must also get through it to
            // the end, which shows that no part of a neighbouring game was caught in it.
            EXPECT_TRUE(moves.ReadWhole()) << c.name << ", game " << g;
        }
    }
}

// A "%" that does not open its line starts no escape line in the moves
// text the base gives (lines lose their leading blanks there): the game
// module refuses the game from that text as from the file's bytes.
TEST(PgnBase, APercentSignInsideALineStaysNoEscapeLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string moves;
    };
    // In the second case two blanks before "%y" shrink to one but do not vanish. With none left,
    // the "%" would open its line, and a PGN reader would skip that line as an escape line.
    const Case cases[] = {
        {"behind a tag", "[Event \"a\"] %x 1. e4 *\n", " %x 1. e4 *\r\n"},
        {"behind blanks", "[Event \"b\"]\n\n1. e4\n  %y\ne5 *\n", "1. e4\r\n %y\r\ne5 *\r\n"},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        auto base = OpenText(folder, "percent", c.text);
        ASSERT_EQ(base->RecordCount(), 1) << c.name;
        EXPECT_EQ(base->ReadSlots(0).back().value, c.moves) << c.name;
        VQGM_Game* game = GameCreate();
        // A return of 0 means that the module refused the text. Both forms must be refused, the
        // moves text the base gives and the bytes of the file, or the same game would read
        // differently by the two ways.
        EXPECT_EQ(GameReadPgn(game, c.moves.data(), static_cast<std::uint32_t>(c.moves.size())), 0) << c.name;
        EXPECT_EQ(GameReadPgn(game, c.text.data(), static_cast<std::uint32_t>(c.text.size())), 0) << c.name;
        GameDestroy(game);
    }
}

// The pattern: the first game's tags, then the standard tags that only
// later games have, in the table's order; a game rewritten without them
// writes none.
TEST(PgnBase, StandardTagsOfLaterGamesJoinThePattern) {
    ScratchFolder folder;
    const std::string text =
        "[Event \"a\"]\n[Opening \"x\"]\n\n1. e4 *\n\n"
        "[ECO \"B01\"]\n[Black \"B\"]\n[WhiteElo \"2400\"]\n[White \"W\"]\n[Round \"3\"]\n[Custom "
        "\"c\"]\n\n1. d4 *\n";
    auto base = OpenText(folder, "later", text);
    ASSERT_EQ(base->RecordCount(), 2);
    const TDbRecordPattern pattern = PatternOf(*base);
    std::string names;
    for (std::int32_t i = 0; i < pattern.Count(); ++i) names += pattern.Item(i).name.ToStdString() + " ";
    // Event and Opening come from the first game. The second game's tags stand in the file as ECO,
    // Black, WhiteElo, White, Round, yet join as "~17 ~1 ~2 ~9 ~18", in the order of the table.
    // Its Custom tag is no standard tag and makes no field.
    EXPECT_EQ(names, "~16 Opening ~17 ~1 ~2 ~9 ~18 ~22 ");
    TDbRecord record(pattern);
    base->Read(1, record);
    EXPECT_EQ(record.GetField(3).AsText().ToStdString(), "W");
    EXPECT_EQ(record.GetField(4).AsText().ToStdString(), "B");
    EXPECT_EQ(record.GetField(5).GetInt(), 2400);
    // The record still holds the values of the second game. Reading the first must empty the
    // fields it has no tags for, or the write below would put White "W" and the rest into its
    // header.
    base->Read(0, record);
    base->Write(0, record);
    const std::string after = vqtesting::ReadText(folder / "later.pgn");
    // The first empty line ends the header, so the comparison covers the tag lines alone. Tags for
    // fields without a value, such as White or ECO, must not show up here.
    EXPECT_EQ(after.substr(0, after.find("\r\n\r\n")), "[Event \"a\"]\r\n[Opening \"x\"]");
}

TEST(PgnBase, DriverAnswers) {
    ScratchFolder folder;
    // The answer is fixed whatever the name: a count of -1 and an empty text. No file of that name
    // is made first.
    EXPECT_EQ(TPgnBase::GetPgnShortInfo(TString::Copy("any")).count, -1);
    EXPECT_EQ(TPgnBase::GetPgnShortInfo(TString::Copy("any")).text.Length(), 0);

    // Moves text without tags is a game of its own (from its move number;
    // a note before it is not); its pattern holds only the Moves field.
    auto base = OpenText(folder, "plain", "no tags here; {[Event \"x\"]}\r\n1. e4\r\n");
    // The tag in the text stands inside braces, so it opens no game; the one game starts at "1.
    // e4".
    EXPECT_EQ(base->RecordCount(), 1);
    const TDbRecordPattern pattern = PatternOf(*base);
    ASSERT_EQ(pattern.Count(), 1);
    EXPECT_EQ(pattern.Item(0).name.ToStdString(), "~22");

    const TBaseInfo info = base->GetBaseInfo();
    EXPECT_EQ(info.description.Length(), 0);
    EXPECT_EQ(info.path.ToStdString(), folder / "plain");
    EXPECT_EQ(info.treePath.ToStdString(), folder / "plain");
    EXPECT_EQ(info.treeBaseType, 2);
    EXPECT_EQ(info.flags, 1);
    EXPECT_EQ(base->BaseType(), 2);
    EXPECT_TRUE(base->Opened());

    TDbRecord record(pattern);
    EXPECT_EQ(ErrorOf([&] { base->SetBaseInfo(info); }), 907u);
    EXPECT_EQ(ErrorOf([&] { base->CreateEmbedded(TString::Copy("e"), pattern); }), 907u);
    // ToggleDelete is accepted without an error but changes nothing that a reader sees: the game
    // below still reads and gives its moves.
    EXPECT_EQ(ErrorOf([&] { base->ToggleDelete(0, 1); }), 0u);
    EXPECT_EQ(ErrorOf([&] { base->Read(0, record); }), 0u);
    EXPECT_EQ(base->ReadSlots(0).back().value, "1. e4\r\n");
    // With one game, 0 is the only valid number for a read. A write is refused with the same code
    // for numbers outside the base, -1 included, so -1 is not taken as a request to append.
    EXPECT_EQ(ErrorOf([&] { base->Read(1, record); }), 903u);
    EXPECT_EQ(ErrorOf([&] { base->Write(2, record); }), 903u);
    EXPECT_EQ(ErrorOf([&] { base->Write(-1, record); }), 903u);
}

// Sets type and name only; the other parts of the description keep their defaults.
TDbRecordPattern MakePattern(std::initializer_list<std::pair<const char*, std::int32_t>> fields) {
    TDbRecordPattern pattern;
    for (const auto& [name, type] : fields) {
        TFieldDesc d;
        d.type = type;
        d.name = TString::Copy(name);
        pattern.Add(d);
    }
    return pattern;
}

// Fills the field from text in PGN form, with an empty subtype, so that a test can set moves
// without a file to read them from.
void SetMoves(TDbRecord& record, std::int32_t field, std::string_view moves) {
    record.GetField(field).UnpackFromBase(kPgnBase, reinterpret_cast<const std::uint8_t*>(moves.data()),
                                          static_cast<std::int32_t>(moves.size()), TString());
}

TEST(PgnBase, WritesTagsUnderTheirNames) {
    ScratchFolder folder;
    const std::string name = folder / "w";
    {
        // "~1" is a table meaning, "~3" is not; no Result field.
        const TDbRecordPattern pattern = MakePattern(
            {{"~1", kStringField}, {"Opening", kStringField}, {"~3", kStringField}, {"~22", kChessField}});
        // Given a pattern, the constructor makes a new base, and the fields of that pattern decide
        // which tags each game gets. The block closes the base before its file is read.
        TPgnBase base(TString::Copy(name), pattern);
        TDbRecord record(pattern);
        record.GetField(0).SetText(TString::Copy("Smith, J"));
        record.GetField(1).SetText(TString::Copy("Back\\slash \"q\""));
        record.GetField(2).SetText(TString::Copy("x"));
        SetMoves(record, 3, "1. e4 e5");
        // The write returns the number of the new game, 0 for the first one in the file.
        EXPECT_EQ(base.Write(kWriteAppend, record), 0);
        // Without a Moves field the game has no moves.
        const TDbRecordPattern bare = MakePattern({{"Event", kStringField}});
        TDbRecord other(bare);
        other.GetField(0).SetText(TString::Copy("E"));
        EXPECT_EQ(base.Write(kWriteAppend, other), 1);
    }
    // Quotes and backslashes in values are escaped, and without a Result field the moves end in
    // "*". The second record shares no field with the base: its Event is not written, and the
    // three fields of the base get "?". Its moves are empty, which leaves " *" on their line.
    EXPECT_EQ(vqtesting::ReadText(name + ".pgn"),
              "[White \"Smith, J\"]\r\n[Opening \"Back\\\\slash \\\"q\\\"\"]\r\n[~3 \"x\"]\r\n\r\n1. e4 e5 "
              "*\r\n\r\n"
              "[White \"?\"]\r\n[Opening \"?\"]\r\n[~3 \"?\"]\r\n\r\n *\r\n\r\n");
}

TEST(PgnBase, AGameOfNoTagsGetsAnEvent) {
    ScratchFolder folder;
    {
        auto base = OpenText(folder, "n", "1. e4 e5 *\n");
        ASSERT_EQ(base->RecordCount(), 1);
        const TDbRecordPattern pattern = PatternOf(*base);
        TDbRecord record(pattern);
        SetMoves(record, 0, "1. d4");
        EXPECT_EQ(base->Write(kWriteAppend, record), 1);
        EXPECT_EQ(base->RecordCount(), 2);
    }
    // The pattern of this base has no tag field at all, so the writer supplies an Event line with
    // "?". The old bytes stay as they were, bare LF included, and the new game follows them
    // directly without an empty line between.
    EXPECT_EQ(vqtesting::ReadText(folder / "n.pgn"), "1. e4 e5 *\n[Event \"?\"]\r\n\r\n1. d4 *\r\n\r\n");
    // Opens the written text under another name, which builds the index anew from the bytes. It
    // must find the same two games that the base counted after the append.
    auto again = OpenText(folder, "m", vqtesting::ReadText(folder / "n.pgn"));
    EXPECT_EQ(again->RecordCount(), 2);
}

TEST(PgnBase, RewritingKeepsTheOtherGames) {
    ScratchFolder folder;
    const std::string games =
        "[Event \"The \\\"Open\\\"\"]\n[Site \"S\"]\n[Result \"1-0\"]\n\n1. e4 1-0\n\n"
        "[Event \"Second\"]\n[Annotator \"kept\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n[Result "
        "\"0-1\"]\n\n"
        "1. e3 0-1\n\n"
        "[Event \"Third\"]\n[Result \"*\"]\n\n1. c4 *\n";
    auto base = OpenText(folder, "r", games);
    ASSERT_EQ(base->RecordCount(), 3);
    const TDbRecordPattern pattern = PatternOf(*base);
    // Event, Site, Result of the first game, Annotator of the second, Moves.
    ASSERT_EQ(pattern.Count(), 5);
    // The Annotator comes from the second game and gets its place behind the tags of the first.
    // The FEN of that game makes no field, which is why the count above is 5.
    EXPECT_EQ(pattern.Item(3).name.ToStdString(), "~20");
    TDbRecord record(pattern);
    base->Read(1, record);
    EXPECT_EQ(record.GetField(3).AsText().ToStdString(), "kept");
    base->Read(0, record);
    EXPECT_EQ(record.GetField(0).AsText().ToStdString(), "The \"Open\"");

    // The escaped quotes come back as they were; games 1 and 2 are moved
    // whole and their index entries follow.
    const std::uint32_t second = base->GameOffset(1), third = base->GameOffset(2);
    // Offsets and text are taken before the write, because the write changes both.
    const std::string before = vqtesting::ReadText(folder / "r.pgn");
    base->Write(0, record);
    const std::string after = vqtesting::ReadText(folder / "r.pgn");
    const std::string head =
        "[Event \"The \\\"Open\\\"\"]\r\n[Site \"S\"]\r\n[Result \"1-0\"]\r\n\r\n1. e4 1-0\r\n\r\n";
    EXPECT_EQ(after.substr(0, head.size()), head);
    // Everything from the second game on must be the same byte for byte, with its LF line ends.
    // Only the rewritten game turns to CR LF.
    EXPECT_EQ(after.substr(head.size()), before.substr(second));
    // The first game has six line ends and grows by one byte for each, from 61 to 67 bytes. The
    // second game therefore moves from offset 61 to 67, and the third by the same 6 bytes.
    EXPECT_EQ(base->GameOffset(1), head.size());
    EXPECT_EQ(base->GameOffset(2), third - second + head.size());

    // Game 1 rewritten with a longer Event keeps its Annotator tag; its FEN
    // comes with the moves.
    base->Read(1, record);
    // A longer value makes the game grow, so the third game has to move once more. The first game,
    // which lies before it, is not touched.
    record.GetField(0).SetText(TString::Copy("Second, longer"));
    base->Write(1, record);
    const std::string rewritten = vqtesting::ReadText(folder / "r.pgn").substr(base->GameOffset(1));
    // Site is a field of the base without a value in this game, so it is written as "?". The
    // set-up tags follow the tags of the pattern, because they come out of the moves field rather
    // than from fields of their own.
    EXPECT_EQ(rewritten.substr(0, rewritten.find("\r\n\r\n1.")),
              "[Event \"Second, longer\"]\r\n[Site \"?\"]\r\n[Result \"0-1\"]\r\n[Annotator \"kept\"]\r\n"
              "[SetUp \"1\"]\r\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]");
    TDbRecord again(pattern);
    // Reads the third game through its index entry, which has been moved twice by now. A wrong
    // offset would give another text here.
    base->Read(2, again);
    EXPECT_EQ(again.GetField(0).AsText().ToStdString(), "Third");
    EXPECT_EQ(Packed(again.GetField(4)), "\r\n1. c4");

    // No file is left beside the base.
    std::size_t files = 0;
    // Counts the entries of the folder. ListNext takes over the listing and gives it back for the
    // next entry, until there is none. A helper file left from the rewriting would raise the count
    // above 1.
    for (auto listing = ListFirst(folder / "*"); listing; listing = ListNext(std::move(listing))) ++files;
    EXPECT_EQ(files, 1u);
}

// A game whose moves the reader stops in (an illegal move, a move form it
// does not know) is not written back cut: rewritten in place or appended,
// it is refused with Error 812 and the file stays as it was.
TEST(PgnBase, GamesNotReadWholeAreNotWrittenBack) {
    struct Case {
        const char* name;
        const char* moves;
    };
    const Case cases[] = {
        {"an illegal move", "1. e4 e5 2. Ke3 Nc6 3. Nf3 *"},
        {"a word that is no move", "1. e4 e5 2. Nf3 Qq9 3. Bc4 *"},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        const std::string text =
            std::string("[Event \"A\"]\n\n") + c.moves + "\n\n[Event \"B\"]\n\n1. d4 d5 *\n";
        auto base = OpenText(folder, "cut", text);
        ASSERT_EQ(base->RecordCount(), 2) << c.name;
        const TDbRecordPattern pattern = PatternOf(*base);
        TDbRecord record(pattern);
        base->Read(0, record);
        auto& moves = static_cast<TDbChessField&>(record.GetField(pattern.Count() - 1));
        // The read itself does not throw. It gives a record with the moves up to the faulty one,
        // and ReadWhole is the only sign that the rest is missing.
        ASSERT_FALSE(moves.ReadWhole()) << c.name;
        // The edit makes sure that a write that went through would change the file, so the
        // comparison of the text below can fail.
        record.GetField(0).SetText(TString::Copy("A, edited"));
        for (const std::int32_t at : {0, kWriteAppend}) {
            // Starts at 0, so a write that throws nothing is reported as 0 against the expected
            // 812.
            int code = 0;
            try {
                base->Write(at, record);
            } catch (const fException& e) {
                code = static_cast<int>(e.GetCode());
            }
            EXPECT_EQ(code, 812) << c.name << ", write at " << at;
            EXPECT_EQ(vqtesting::ReadText(folder / "cut.pgn"), text) << c.name << ", write at " << at;
            EXPECT_EQ(base->RecordCount(), 2) << c.name;
        }
        // The game read whole is written as ever.
        base->Read(1, record);
        // The refused writes must leave the base in working order: the next append gets number 2,
        // right behind the two games of the file.
        EXPECT_EQ(base->Write(kWriteAppend, record), 2) << c.name;
    }
}

TEST(PgnBase, AppendedGamesReadBackAndPgnExtractAgrees) {
    ScratchFolder folder;
    auto base = OpenText(folder, "a", Fixture());
    const TDbRecordPattern pattern = PatternOf(*base);
    TDbRecord record(pattern);
    const std::int32_t count = base->RecordCount();
    // Copies the first ten games to the end one by one. Each write must return the next free
    // number, so copy g lands at count + g, which the comparison below builds on.
    for (std::int32_t g = 0; g < 10; ++g) {
        base->Read(g, record);
        EXPECT_EQ(base->Write(kWriteAppend, record), count + g);
    }
    // Each game is in the file when its write returns (synced later, once).
    {
        // The base is still open here, so this sees what has reached the file and not what closing
        // it would add.
        const std::string text = vqtesting::ReadText(folder / "a.pgn");
        std::size_t games = 0;
        for (std::size_t at = 0; (at = text.find("[Event ", at)) != std::string::npos; ++at) ++games;
        EXPECT_EQ(games, static_cast<std::size_t>(count + 10));
    }
    TDbRecord copy(pattern);
    for (std::int32_t g = 0; g < 10; ++g) {
        // Both records are read anew from the file, so the appended text is compared with its
        // original after a full trip through writing and reading.
        base->Read(g, record);
        base->Read(count + g, copy);
        for (int i = 0; i < pattern.Count(); ++i)
            EXPECT_EQ(Packed(copy.GetField(i)), Packed(record.GetField(i))) << "game " << g << " field " << i;
    }
    // Closed first, so that the program reads a finished file.
    base.reset();
    // pgn-extract sees the appended games as the originals: same tags, same moves.
    int status = 0;
    const std::string all =
        Capture({kPgnExtract, "-s", "-Wsan", "--nocomments", "-w1000", folder / "a.pgn"}, &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> games;
    // Cuts the output at each "[Event ". The search for the next one starts a byte further on, or
    // it would find the same tag again. The last game takes the rest of the text, and setting the
    // position to the end stops the loop.
    for (std::size_t at = 0; (at = all.find("[Event ", at)) != std::string::npos;) {
        const std::size_t next = all.find("[Event ", at + 1);
        games.push_back(all.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next == std::string::npos ? all.size() : next;
    }
    ASSERT_EQ(games.size(), static_cast<std::size_t>(count + 10));
    // Tags compared as a set: the set-up tags of the copies follow the others.
    const auto normal = [](const std::string& game) {
        // Lines that open with "[" are sorted and the others keep their order, so a SetUp or FEN
        // tag in another place makes no difference while a changed move does.
        std::istringstream lines(game);
        std::vector<std::string> tags;
        std::string rest;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line[0] == '[')
                tags.push_back(line);
            else
                rest += line + "\n";
        }
        std::sort(tags.begin(), tags.end());
        std::string out;
        for (const std::string& t : tags) out += t + "\n";
        return out + rest;
    };
    for (std::size_t g = 0; g < 10; ++g)
        EXPECT_EQ(normal(games[static_cast<std::size_t>(count) + g]), normal(games[g])) << g;
}

TEST(PgnBase, OemFlag) {
    ScratchFolder folder;
    auto base = OpenText(folder, "o", "[Event \"\x80\x81\"]\r\n\r\n1. e4 *\r\n\r\n");
    // Set before the first read, so the values of the game are converted on their way into the
    // record.
    base->SetOEMCoding(1);
    const TDbRecordPattern pattern = PatternOf(*base);
    TDbRecord record(pattern);
    base->Read(0, record);
    EXPECT_EQ(record.GetField(0).AsText().ToStdString(), "\xC0\xC1");
    // The record now holds the converted bytes C0 C1. The append must turn them back, and the
    // search below finds 80 81 in both the old game and the new one. Without the way back the file
    // would mix two codings.
    base->Write(kWriteAppend, record);
    base.reset();
    EXPECT_NE(vqtesting::ReadText(folder / "o.pgn")
                  .find("[Event \"\x80\x81\"]\r\n\r\n1. e4 *\r\n\r\n[Event \"\x80\x81\"]"),
              std::string::npos);
}

TEST(PgnBase, HostileFilesKeepTheirGames) {
    ScratchFolder folder;
    struct Case {
        const char* name;
        std::string text;
        std::int32_t games;
        std::string secondEvent;
        std::string firstMoves;
    };
    // Braces, semicolons and brackets inside a value must not start a comment or hide the next
    // game. The lower-case fen line is taken as a set-up tag and reaches the moves slot as "[FEN
    // ...]". A tag with the name of the moves field does not take that field's place.
    const Case cases[] = {
        {"games without an empty line between", "[Event \"A\"]\n1. e4 *\n[Event \"B\"]\n\n1. d4 *\n", 2, "B",
         "1. e4 *\r\n"},
        {"a brace in a value", "[Event \"Open {Rapid\"]\n\n1. e4 *\n\n[Event \"B\"]\n\n1. d4 *\n", 2, "B",
         "1. e4 *\r\n"},
        {"a semicolon in a value", "[Event \"x; y\"]\n[Site \"s\"]\n\n1. e4 *\n\n[Event \"B\"]\n\n1. d4 *\n",
         2, "B", "1. e4 *\r\n"},
        {"lower-case set-up tags make no fields",
         "[Event \"A\"]\n[setup \"1\"]\n[fen \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1. e3 *\n\n[Event "
         "\"B\"]\n\n*\n",
         2, "B", "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\r\n1. e3 *\r\n"},
        {"a tag named as the moves field", "[~22 \"1. d4 *\"]\n\n1. e4 *\n\n[Event \"B\"]\n\n*\n", 2, "B",
         "1. e4 *\r\n"},
        {"a text of that tag alone", "[~22", 1, "", ""},
    };
    for (const Case& c : cases) {
        auto base = OpenText(folder, "h", c.text);
        ASSERT_EQ(base->RecordCount(), c.games) << c.name;
        const std::vector<TPgnSlot> first = base->ReadSlots(0);
        EXPECT_EQ(first.back().value, c.firstMoves) << c.name;
        if (c.games > 1) {
            const std::vector<TPgnSlot> second = base->ReadSlots(1);
            EXPECT_EQ(second.front().value, c.secondEvent) << c.name;
        }
        const TDbRecordPattern pattern = PatternOf(*base);
        // Counts the fields named "~22". There must be exactly one, even where the file has a tag
        // with that very name or consists of nothing else.
        int moves = 0;
        for (int i = 0; i < pattern.Count(); ++i) {
            EXPECT_FALSE(IsSetUpTag(pattern.Item(i).name.View())) << c.name;
            moves += pattern.Item(i).name.View() == "~22";
        }
        EXPECT_EQ(moves, 1) << c.name;
        TDbRecord record(pattern);
        for (std::int32_t g = 0; g < c.games; ++g) EXPECT_NO_THROW(base->Read(g, record)) << c.name << g;
    }
}

// Every game read in two steps (its bytes, then decoded apart from the
// file) gives what Read gives, whatever the line ends and the hostile
// texts around the games.
TEST(PgnBase, StoredGamesDecodeAsTheyRead) {
    ScratchFolder folder;
    const std::string lf = Fixture();
    ASSERT_FALSE(lf.empty());
    struct Case {
        const char* name;
        std::string text;
    };
    // The styles of line end come from one LF text, so the same games are read with offsets and
    // lengths that differ. The last two cases add a file that ends without a line end and a game
    // that starts from a set-up position.
    const Case cases[] = {
        {"LF", lf},
        {"CR LF", WithLineEnds(lf, "\r\n")},
        {"LF CR", WithLineEnds(lf, "\n\r")},
        {"CR", WithLineEnds(lf, "\r")},
        {"folded CR CR LF", WithLineEnds(lf, "\r\r\n")},
        {"games without an empty line, a brace and a semicolon in values, no end of line",
         "[Event \"A\"]\n1. e4 *\n[Event \"Open {Rapid\"]\n\n1. d4 {a; b} *\n\n[Event \"x; y\"]\n[Site "
         "\"s\"]\n\n1. c4 *"},
        {"set-up tags",
         "[Event \"A\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1. e3 *\n"},
    };
    for (const Case& c : cases) {
        auto base = OpenText(folder, "s", c.text);
        ASSERT_GT(base->RecordCount(), 0) << c.name;
        const TDbRecordPattern pattern = PatternOf(*base);
        // Two records, so that the decoded values cannot lean on those just read. Both are used
        // again for the next game, and a field that decoding failed to reset would keep an old
        // value and show up as a difference.
        TDbRecord read(pattern), decoded(pattern);
        for (std::int32_t r = 0; r < base->RecordCount(); ++r) {
            base->Read(r, read);
            // The caller owns the stored game, and DecodeStored fills the record from that object.
            const std::unique_ptr<TStoredRecord> stored = base->ReadStored(r);
            ASSERT_NE(stored, nullptr);
            base->DecodeStored(*stored, decoded);
            for (std::int32_t i = 0; i < pattern.Count(); ++i)
                EXPECT_EQ(Packed(decoded.GetField(i)), Packed(read.GetField(i)))
                    << c.name << ", game " << r << ", field " << i;
        }
    }
}

TEST(PgnBase, HostileRecordsInjectNothing) {
    ScratchFolder folder;
    const std::string name = folder / "x";
    // The moves field is a plain string field here, not a chess field, so the writer gets the text
    // just as it was set and has to tidy it itself. The second name holds a blank, a quote and a
    // bracket, which a tag name in the file could not carry unchanged.
    const TDbRecordPattern pattern = MakePattern(
        {{"~16", kStringField}, {"Bad name\"]", kStringField}, {"~14", kResultField}, {"~22", kStringField}});
    {
        TPgnBase base(TString::Copy(name), pattern);
        TDbRecord record(pattern);
        record.GetField(0).SetText(TString::Copy("E\"]\r\n[White \"Evil\"]\r\n\r\n[Event \"Injected"));
        record.GetField(1).SetText(TString::Copy("v"));
        record.GetField(2).SetInt(1);
        record.GetField(3).SetText(
            TString::Copy("\r\n1. e4\r\n\r\n\r\n[Event \"Evil\"]\r\n\r\n1... e5 {open"));
        base.Write(kWriteAppend, record);
        // The same record goes in twice because the trouble would show in the next game: a brace
        // left open behind the first game's moves would swallow the second.
        base.Write(kWriteAppend, record);
    }
    // Opens the file again with no pattern given, so names, fields and games all come from what
    // was written.
    TPgnBase base(TString::Copy(name));
    ASSERT_EQ(base.RecordCount(), 2);
    const TDbRecordPattern read = PatternOf(base);
    ASSERT_EQ(read.Count(), 4);
    // The blank and the quote have each become "_", while the bracket stays as it is.
    EXPECT_EQ(read.Item(1).name.ToStdString(), "Bad_name_]");
    TDbRecord record(read);
    base.Read(1, record);
    // Each CR and each LF of the value has become one blank: two blanks for "\r\n", four for
    // "\r\n\r\n". Quotes and brackets come back unchanged, and the whole text is still one value.
    EXPECT_EQ(record.GetField(0).AsText().ToStdString(), "E\"]  [White \"Evil\"]    [Event \"Injected");
    int status = 0;
    const std::string games = Capture({kPgnExtract, "-s", "-Wsan", name + ".pgn"}, &status);
    // Counts an Event tag only at the start of a line, as the same words also stand inside a value
    // and a comment. The first one has no line end before it and is counted on its own.
    std::size_t count = games.rfind("[Event ", 0) == 0 ? 1 : 0;
    for (std::size_t at = 0; (at = games.find("\n[Event ", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 2u) << games;
    // The tag line inside the moves has been put in braces and so reads as a comment, and the
    // brace that was left open is closed. The moves on either side of them stay in the game.
    EXPECT_NE(games.find("1. e4 { [Event \"Evil\"] } 1... e5 { open }"), std::string::npos) << games;
    EXPECT_EQ(games.find("\n[White \"Evil"), std::string::npos) << games;

    // A result text that is no game end stands in its tag only; behind the
    // moves its "{" would hide the next game.
    const std::string texts = folder / "r";
    const TDbRecordPattern textPattern = MakePattern({{"~14", kStringField}, {"~22", kStringField}});
    {
        TPgnBase written(TString::Copy(texts), textPattern);
        TDbRecord game(textPattern);
        game.GetField(0).SetText(TString::Copy("Open {Rapid"));
        game.GetField(1).SetText(TString::Copy("1. e4"));
        written.Write(kWriteAppend, game);
        written.Write(kWriteAppend, game);
    }
    // With "Open {Rapid" written behind the moves of the first game, its brace would run on into
    // the second, and the base would count one game instead of two.
    EXPECT_EQ(TPgnBase(TString::Copy(texts)).RecordCount(), 2);
    const std::string text = vqtesting::ReadText(texts + ".pgn");
    // The text is kept in full as the value of the tag, and the moves end in "*" instead.
    EXPECT_NE(text.find("[Result \"Open {Rapid\"]\r\n\r\n1. e4 *\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace vqdb::test
