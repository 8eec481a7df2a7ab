// The game printer: band formats and patterns, lines and titles, and games
// laid out with variations, comments, move limits and diagrams, read from
// the recorded pages (text items grouped into lines by their height on the
// page).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>

#include "chess/NotationSettings.h"
#include "chess/TLine.h"
#include "print/TVQPrinter.h"
#include "testing/EcoReference.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace vqprint {
namespace {

// One printed line rebuilt from a page's recorded calls. Y is the height its items share and X the
// left edge of its first item, which the indent test compares. Fonts lists the names of the fonts
// used on the line, each followed by ";", so that diagram rows can be told by a search for their
// font.
struct TLineText {
    int Page = 0, Y = 0, X = 0;
    std::string Text;
    std::string Fonts;
};

// The pages' text items as lines: items of one height joined in order,
// one blank where the items leave a gap.
std::vector<TLineText> PageLines(TPagePrinter& p) {
    std::vector<TLineText> out;
    for (int n = 1; n <= p.PageCount(); ++n) {
        // Both maps are keyed by the height on the page, so their order is the order of the lines
        // from top to bottom. Only items of exactly equal height join, and text of two columns at
        // one height would become one line.
        std::map<int, std::vector<std::pair<int, std::string>>> rows;
        std::map<int, std::string> fonts;
        // The font in force, carried from each Font call to the Text calls after it, and empty
        // again at the start of a page. Text drawn while it is empty adds no name to its line.
        std::string font;
        for (const TPageItem& it : p.GetPage(n).Items) {
            if (it.Op == TPageOp::Font) font = it.Text;
            if (it.Op != TPageOp::Text || it.Text.empty()) continue;
            rows[it.B].push_back({it.A, it.Text});
            // The check is a substring search, so a font is noted once per line however often it
            // returns, and a name contained in one already noted is not added.
            if (fonts[it.B].find(font) == std::string::npos) fonts[it.B] += font + ";";
        }
        for (auto& [y, items] : rows) {
            // Pairs compare by X first, then by text, so items drawn in any order along the line
            // come out from left to right.
            std::stable_sort(items.begin(), items.end());
            TLineText line{n, y, items.front().first, {}, fonts[y]};
            for (const auto& [x, text] : items) {
                // The gap is not measured: a blank goes between two items unless one of them
                // already has a space at the joint. Items "a" and "b" give "a b", while "a " and
                // "b" also give "a b". Calling front() is allowed because empty items were skipped
                // above.
                if (!line.Text.empty() && line.Text.back() != ' ' && text.front() != ' ') line.Text += ' ';
                line.Text += text;
            }
            out.push_back(line);
        }
    }
    return out;
}

// Every line, the last one too, ends with "\n", so the expected texts in the tables need a final
// "\n". No lines give an empty string.
std::string JoinedText(const std::vector<TLineText>& lines) {
    std::string all;
    for (const TLineText& l : lines) all += l.Text + "\n";
    return all;
}

// Tests set `options`, then call Print to look at recorded pages or PrintToPdf to get a real file.
// GoogleTest builds a new fixture for each test, so options start at their defaults there, but a
// loop over table rows inside one test has to reset them itself. The notation settings are global
// to the program and are reset before and after each test.
class GamePrinter : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first because it would undo the style and language chosen after it. The
        // expected texts depend on these choices: "Nf3" needs English piece letters.
        vqchess::ResetNotationSettings();
        vqchess::SetNotationStyle(1);
        vqchess::SetPieceLanguage(2);  // English letters
        vqchess::ApplyPieceLanguage();
        // At 300 pixels per inch this is an A4 sheet: 2480 / 300 * 25.4 is about 210 mm and 3508 /
        // 300 * 25.4 about 297 mm, the sizes the tests below reckon with.
        caps.PhysicalWidth = 2480;
        caps.PhysicalHeight = 3508;
        caps.PhysicalOffsetX = caps.PhysicalOffsetY = 0;
        caps.NumColors = 2;
    }
    void TearDown() override { vqchess::ResetNotationSettings(); }

    // The game printed alone with the options; the lines after the title
    // that are not diagram rows.
    std::vector<TLineText> Print(const std::string& moves, const std::string& fen = {}) {
        // Declared before the printer, so it is destroyed after the printer that was given its
        // address. The same order is kept wherever a test makes this pair.
        TFakePrinter fake(caps);
        TVQPrinter printer({}, &options, &fake);
        vqchess::TLine game;
        if (!fen.empty()) {
            EXPECT_EQ(game.SetFEN(fen), 1);
        }
        // ParseMovesText gives 0 for a text that reads. EXPECT is used because the ASSERT macros
        // return without a value, which a function with a result does not allow; printing
        // therefore goes on after a failure.
        EXPECT_EQ(game.ParseMovesText(moves), 0) << moves;
        game.GoToStart();
        printer.BeginDocument();
        printer.PrintGame(game, "Title");
        printer.EndDocumentAndPreview(false);
        std::vector<TLineText> lines;
        // The filter works on whole lines: a game line reading just "1" would go as well, while
        // the number of a second page would stay. It suits games that fit on one page.
        for (TLineText& l : PageLines(printer.Pages()))
            if (l.Fonts.find("KVDiagram") == std::string::npos && l.Text != "Title" && l.Text != "1" &&
                l.Text.find_first_not_of(' ') != std::string::npos)
                lines.push_back(l);
        // Each diagram has one side-to-move mark.
        diagrams = 0;
        // Only an item consisting of the mark alone counts, and only on page 1. The first byte
        // stands for White to move, the second for Black, as the rows of the Diagrams test show.
        // The count is left in `diagrams` for the caller.
        for (const TPageItem& it : printer.Pages().GetPage(1).Items)
            if (it.Op == TPageOp::Text && (it.Text == "\x85" || it.Text == "\x8B")) ++diagrams;
        return lines;
    }

    // The games printed with the options to the PDF file, titled "GAME0",
    // "GAME1" and so on; false when a game does not read or printing fails.
    bool PrintToPdf(const std::string& file, const std::vector<std::string>& movetexts) {
        TQtPrinter pdf(kPdfPrinterName);
        pdf.SetOutputFileName(file);
        TVQPrinter printer({}, &options, &pdf);
        printer.Pages().ShowProgress = false;
        printer.BeginDocument();
        for (std::size_t i = 0; i < movetexts.size(); ++i) {
            vqchess::TLine game;
            // A game that does not read ends the function before Print is called, so no PDF is
            // printed from part of the list. ADD_FAILURE records the failure without returning,
            // which leaves the function free to return false.
            if (game.ParseMovesText(movetexts[i]) != 0) {
                ADD_FAILURE() << "game " << i << " does not read: " << movetexts[i];
                return false;
            }
            game.GoToStart();
            printer.PrintGame(game, "GAME" + std::to_string(i));
        }
        // The document has to be closed before Print sends its pages to the PDF file; false keeps
        // the preview from being shown.
        printer.EndDocumentAndPreview(false);
        return printer.Pages().Print();
    }

    TPrinterCaps caps;
    // Printers get the address of this object, so a test must make its changes before it calls
    // Print or PrintToPdf.
    TNewPrintOptions options;
    // Set anew by each call of Print; PrintToPdf leaves it alone.
    int diagrams = 0;
};

// The pattern rows show that pairs are taken from the left: in "~~!" the first two characters form
// an unknown pair and vanish, which leaves a plain "!" and not a separator.
TEST_F(GamePrinter, PatternsBandsLinesAndPages) {
    struct Row {
        const char* pattern;
        const char* expanded;
    } const rows[] = {
        {"~!~1", "|{$PAGE}"},  {"~D~!~M", "{$DATE}|{$TIME}"}, {"a~xb~", "ab"}, {"~~!", "!"}, {"", ""},
        {"~I~P~1", "{$PAGE}"},
    };
    for (const Row& r : rows) EXPECT_EQ(TVQPrinter::ExpandPattern(r.pattern), r.expanded) << r.pattern;

    TFakePrinter fake(caps);
    TVQPrinter printer({}, &options, &fake);
    printer.BeginDocument();
    TPagePrinter& p = printer.Pages();
    // The bands have three cells of one, three and one fifths of the body width, which together
    // fill it. On this page that is (210 - 40) / 5, about 34 mm, for the outer cells and 102 mm
    // for the middle one.
    const double w = p.BodyWidth() / 5;
    EXPECT_NEAR(w, (210.0 - 40) / 5, 0.05);
    char format[64];
    std::snprintf(format, sizeof format, "^%.2f|^%.2f|^%.2f", w, 3 * w, w);
    // The expected format goes through NormalizeFormat too, so that the two are compared in the
    // same written form.
    EXPECT_EQ(p.FooterFormat(), p.NormalizeFormat(format));
    EXPECT_EQ(p.HeaderFormat(), p.FooterFormat());
    // The single separator before the page number leaves the first cell empty and puts the number
    // in the middle cell.
    EXPECT_EQ(p.Footer(), "|{$PAGE}");
    EXPECT_TRUE(p.Header().empty());
    EXPECT_EQ(p.PageFrame()->Children().size(), 3u);  // the footer band and two columns
    const int y0 = p.Y();
    printer.PrintLine("A line");
    EXPECT_EQ(p.Y() - y0, 2 * p.LineHeight());
    vqchess::TLine game;
    ASSERT_EQ(game.ParseMovesText("1.e4 e5"), 0);
    game.GoToStart();
    while (p.PageNumber() < 2) p.NewLine();
    // The loop has just moved the position on to page 2, so the title stands there and 2 is the
    // page number returned.
    EXPECT_EQ(printer.PrintGame(game, "Second"), 2);
    printer.EndDocumentAndPreview(false);
    // The footer's middle cell holds the page number.
    const auto lines = PageLines(p);
    // A footer is told by its place and text: lower than 297 - 25 - 6 = 266 mm from the top and
    // reading just "1" or "2". Two pages with one number each make 2.
    int footers = 0;
    for (const TLineText& l : lines)
        if (l.Y > p.YPixels(297 - 25 - 6) && (l.Text == "1" || l.Text == "2")) ++footers;
    EXPECT_EQ(footers, 2);
}

// Several rules show in the rows. MaxMoves counts single moves of either side: 3 gives 1.e4 e5
// 2.Nf3. Black's move number is repeated after a variation, but not when variations are hidden.
// Short siblings at depth 2 share one pair of brackets, as in "(2.c3; 2.d4)". A "%03" comment is
// printed before its move and a "%04" comment after it, with "~" turned into a blank.
TEST_F(GamePrinter, VariationsCommentsAndLimits) {
    struct Row {
        const char* name;
        std::string moves;
        std::function<void(TNewPrintOptions&)> set;
        std::string expected;  // the lines joined by "\n"
    } const rows[] = {
        {"depth 1 on its own line in brackets",
         "1.e4 e5 2.Nf3 (2.f4 exf4) 2...Nc6 3.Bb5",
         {},
         "1.e4 e5 2.Nf3\n[2.f4 exf4]\n2...Nc6 3.Bb5\n"},
        {"two short variations at depth 2",
         "1.e4 e5 (1...c5 2.Nf3 (2.c3) (2.d4) 2...d6) 2.Nf3",
         {},
         "1.e4 e5\n[1...c5 2.Nf3 (2.c3; 2.d4) 2...d6]\n2.Nf3\n"},
        {"MaxMoves 3", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4", [](TNewPrintOptions& o) { o.MaxMoves = 3; },
         "1.e4 e5 2.Nf3\n"},
        {"variations hidden: Black's number dropped", "1.e4 e5 2.Nf3 (2.f4) 2...Nc6 3.Bb5",
         [](TNewPrintOptions& o) { o.ShowVariations = false; }, "1.e4 e5 2.Nf3 Nc6 3.Bb5\n"},
        {"variations hidden: White's number kept", "1.e4 e5 (1...c5) 2.Nf3",
         [](TNewPrintOptions& o) { o.ShowVariations = false; }, "1.e4 e5 2.Nf3\n"},
        {"comments and signs", "1.e4 ! {%03With} e5 {%04a~tilde} 2.Nf3", {}, "With1.e4! e5 a tilde 2.Nf3\n"},
        {"comments off keep the signs", "1.e4 ! {%03With} e5 {%04a~tilde} 2.Nf3",
         [](TNewPrintOptions& o) { o.ShowComments = false; }, "1.e4! e5 2.Nf3\n"},
        {"a UTF-8 opening comment in the printing code page",
         "{D\u00E9but \u00BD \u201Cx\u201D} 1.e4 e5",
         {},
         "Debut 1/2 \"x\"\n1.e4 e5\n"},
        {"evaluations before the first move, at a variation start, two on a move",
         "{+0.31|d9 Start} 1.e4 {+1.25|d12 Deep} {-0.40|d14 Other} e5 ({+0.15|d3 V} 1...c5) 2.Nf3",
         {},
         "+0.31|d9 Start 1.e4 +1.25|d12 Deep\n-0.40|d14 Other e5\n[+0.15|d3 V 1...c5]\n2.Nf3\n"},
        {"a short word of Cyrillic letters apart from its move",
         "1.e4 {\xD5\xEE\xE4} e5 {!?} 2.Nf3",
         {},
         "1.e4 \xD5\xEE\xE4 e5!? 2.Nf3\n"},
    };
    for (const Row& r : rows) {
        // Without this reset a setting of one row, such as MaxMoves 3, would carry over into the
        // rows after it.
        options = TNewPrintOptions{};
        // Rows without settings hold an empty std::function, and calling one would throw.
        if (r.set) r.set(options);
        const auto lines = Print(r.moves);
        EXPECT_EQ(JoinedText(lines), r.expected) << r.name;
    }
}

TEST_F(GamePrinter, FirstLevelVariationIsIndented) {
    const auto lines = Print("1.e4 e5 2.Nf3 (2.f4 exf4) 2...Nc6 3.Bb5");
    // An ASSERT, since the lines are indexed below: the main line, the variation, and the main
    // line resumed.
    ASSERT_EQ(lines.size(), 3u);
    // The printer inside Print is gone by now, so a second one with the same page measures turns
    // the indent step of 5 mm into pixels at the same scale.
    TFakePrinter fake(caps);
    TVQPrinter printer({}, &options, &fake);
    printer.BeginDocument();
    const int indent = printer.Pages().XPixels(5.0);
    EXPECT_EQ(lines[1].X - lines[0].X, indent);
    EXPECT_EQ(lines[2].X, lines[0].X);
    EXPECT_EQ(lines[1].Text.front(), '[');
}

// Each game has a start diagram even with ShowDiagrams off, which drops only the one after a move.
// DiagramAtStart adds a second, and so does DiagramAtFoundPosition when the game was set up from a
// position or is printed from a later move.
TEST_F(GamePrinter, Diagrams) {
    struct Row {
        const char* name;
        std::string moves, fen;
        std::function<void(TNewPrintOptions&)> set;
        int diagrams;
        std::string mark;  // the side-to-move cell's text
        bool coordinates;
    } const rows[] = {
        {"start diagram, White to move", "1.e4 e5", {}, {}, 1, "\x85", false},
        {"Black to move",
         "1...e5 2.Nf3",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
         {},
         1,
         "\x8B",
         false},
        {"coordinates", "1.e4", {}, [](TNewPrintOptions& o) { o.BoardCoordinates = true; }, 1, "\x85", true},
        {"diagram after a move", "1.e4 {%08} e5", {}, {}, 2, "\x85", false},
        {"diagrams off",
         "1.e4 {%08} e5",
         {},
         [](TNewPrintOptions& o) { o.ShowDiagrams = false; },
         1,
         "\x85",
         false},
        {"DiagramAtStart",
         "1.e4",
         {},
         [](TNewPrintOptions& o) { o.DiagramAtStart = true; },
         2,
         "\x85",
         false},
        {"found position of a set-up game", "1...Kd7", "4k3/8/8/8/8/8/8/4K2R b - - 0 1",
         [](TNewPrintOptions& o) { o.DiagramAtFoundPosition = true; }, 2, "\x8B", false},
        {"found position, fragment from move 5",
         "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O",
         {},
         [](TNewPrintOptions& o) {
             o.DiagramAtFoundPosition = true;
             // Printing from move 5 gives two diagrams: the start diagram and the position found
             // there.
             o.StartMove = 5;
         },
         2,
         "\x85",
         false},
        {"found position, whole game",
         "1.e4 e5",
         {},
         [](TNewPrintOptions& o) {
             o.DiagramAtFoundPosition = true;
             // WholeGame outweighs StartMove: the game is printed from its beginning, so no found
             // position is added and the count stays 1.
             o.WholeGame = true;
             o.StartMove = 5;
         },
         1,
         "\x85",
         false},
    };
    for (const Row& r : rows) {
        options = TNewPrintOptions{};
        if (r.set) r.set(options);
        // Called for the count it leaves in `diagrams`; the returned lines are not needed. The
        // game is then printed again below, because Print leaves out diagram rows and does not
        // hand over its pages.
        Print(r.moves, r.fen);
        EXPECT_EQ(diagrams, r.diagrams) << r.name;
        TFakePrinter fake(caps);
        TVQPrinter printer({}, &options, &fake);
        vqchess::TLine game;
        if (!r.fen.empty()) game.SetFEN(r.fen);
        ASSERT_EQ(game.ParseMovesText(r.moves), 0);
        game.GoToStart();
        printer.BeginDocument();
        printer.PrintGame(game, "T");
        printer.EndDocumentAndPreview(false);
        std::string all;
        for (const TPageItem& it : printer.Pages().GetPage(1).Items)
            if (it.Op == TPageOp::Text) all += it.Text + "|";
        // Each item is followed by "|", so a search for a mark between two bars matches a whole
        // item and not part of a longer one. The very first item of the page has no bar before it
        // and cannot match.
        EXPECT_NE(all.find("|" + r.mark + "|"), std::string::npos) << r.name;
        // The edge labels count as present only when both the rank "8" and the file "h" stand as
        // items of their own, and this must agree with the option in both directions.
        EXPECT_EQ(all.find("|8|") != std::string::npos && all.find("|h|") != std::string::npos, r.coordinates)
            << r.name;
    }
}

// Whitespace tokens of ASCII text; tokens with other bytes (diagram rows,
// the side-to-move mark) are dropped, and so are move numbers, check and
// mate signs and "=".
std::vector<std::string> MoveTokens(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string t; in >> t;) {
        // The cast is needed where char is signed, since bytes from 128 up would otherwise be
        // negative and pass as ASCII.
        if (std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 128; }))
            continue;
        std::size_t digits = 0;
        while (digits < t.size() && std::isdigit(static_cast<unsigned char>(t[digits]))) ++digits;
        // Only digits followed by a dot are a move number: "12...Nf6+" becomes "Nf6" once dots and
        // sign are gone, while "12" and "1-0" stay. A lone "1." becomes empty, because erasing up
        // to npos removes the rest, and is not kept.
        if (digits > 0 && digits < t.size() && t[digits] == '.') {
            t.erase(0, digits);
            t.erase(0, t.find_first_not_of('.'));
        }
        std::erase_if(t, [](char c) { return c == '+' || c == '#' || c == '='; });
        if (!t.empty()) out.push_back(t);
    }
    return out;
}

TEST_F(GamePrinter, EcoGamesReadBackAsThePgnToolWritesThem) {
    if (!vqtesting::RequireEcoReference() || !vqtesting::RequireTool("/usr/bin/pdftotext")) return;
    constexpr int kGames = 500;
    const std::vector<std::string> movetexts =
        vqtesting::PgnMovetexts(vqtesting::ReadText(vqtesting::kEcoFile), "\n");
    ASSERT_GE(movetexts.size(), static_cast<std::size_t>(kGames));
    vqtesting::TempFolder folder("vq-eco-print");
    const std::string file = folder / "eco.pdf";
    // Leaves only the main line, to match the -C, -N and -V switches given to the tool below,
    // which drop comments, numeric annotation signs and variations.
    options.ShowVariations = options.ShowComments = options.ShowDiagrams = false;
    ASSERT_TRUE(PrintToPdf(file, {movetexts.begin(), movetexts.begin() + kGames}));
    // Our games: the tokens between the titles, page numbers dropped.
    std::vector<std::vector<std::string>> printed;
    for (const std::string& t : MoveTokens(vqtesting::Capture({"/usr/bin/pdftotext", "-raw", file, "-"}))) {
        // A title token starts the next game's list. Tokens before the first title belong to no
        // game and are passed over, which also keeps back() from being called on an empty list.
        if (t.rfind("GAME", 0) == 0) {
            printed.emplace_back();
            continue;
        }
        // Move numbers lost their digits in MoveTokens, so a token of digits alone is a page
        // number; a move has at least one letter.
        if (printed.empty() || std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit(c); }))
            continue;
        printed.back().push_back(t);
    }
    // The tool's games: one paragraph each.
    const std::string first = folder / "first.pgn";
    {
        // Each game gets a tag section of its own, so that the tool sees separate games.
        std::string pgn;
        for (int i = 0; i < kGames; ++i)
            pgn += "[Event \"?\"]\n\n" + movetexts[static_cast<std::size_t>(i)] + "\n";
        vqtesting::WriteText(first, pgn);
    }
    const std::string tool = vqtesting::Capture({vqtesting::kPgnExtractTool, "-C", "-N", "-V", "--notags",
                                                 "--nomovenumbers", "--noresults", "-s", first});
    std::vector<std::vector<std::string>> reference;
    std::istringstream in(tool);
    std::string paragraph;
    for (std::string line; std::getline(in, line);) {
        // An empty line ends a game. Further empty lines in a row find the paragraph empty and add
        // no game.
        if (line.empty()) {
            if (!paragraph.empty()) reference.push_back(MoveTokens(paragraph));
            paragraph.clear();
        } else {
            paragraph += line + " ";
        }
    }
    // The last game is added here when the output does not end with an empty line.
    if (!paragraph.empty()) reference.push_back(MoveTokens(paragraph));
    // Both counts are checked before the loop uses them as the bounds of its indexes, and a game
    // lost or split in two shows here first.
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(kGames));
    ASSERT_EQ(printed.size(), static_cast<std::size_t>(kGames));
    for (int i = 0; i < kGames; ++i)
        EXPECT_EQ(printed[static_cast<std::size_t>(i)], reference[static_cast<std::size_t>(i)])
            << "game " << i;
}

// The texts in order: each found after the one before; the text from the
// failing one on when one is missing or out of order.
std::string FirstOutOfOrder(const std::string& text, const std::vector<std::string>& order) {
    // The search resumes behind each text found, so matches cannot overlap and a text listed twice
    // must occur twice. The position never passes the end of the text, so substr cannot throw. An
    // empty result means that all were found in order.
    std::size_t at = 0;
    for (const std::string& t : order) {
        const std::size_t found = text.find(t, at);
        if (found == std::string::npos) return "\"" + t + "\" after \"" + text.substr(at, 80) + "\"";
        at = found + t.size();
    }
    return {};
}

// A comment after a variation's closing mark is printed after the
// variation, whether the mark is a bracket, a separator before a sibling or
// the end of a long variation; a comment before its first move still leads it.
TEST_F(GamePrinter, CommentAfterAVariationFollowsIt) {
    // The cases cover one variation, siblings, a nested variation, a long group and a game that
    // ends on the variation. In the long group the separator comes after the comment, hence
    // "one;". Its two words are searched separately, so a line break between them does no harm.
    const struct {
        const char* moves;
        std::vector<std::string> order;
    } cases[] = {
        {"1.e4 e5 {Would pressure} (1...c5 2.Nf3) {Ugh} 2.Nf3 Nc6",
         {"e5", "Would pressure", "[1...c5", "Nf3]", "Ugh", "Nf3", "Nc6"}},
        {"1.e4 e5 ({lead} 1...c5) {after} 2.Nf3", {"e5", "[lead", "c5]", "after", "Nf3"}},
        {"1.e4 e5 (1...c5) {first} (1...e6) {second} 2.Nf3", {"c5", "first", "e6", "second", "Nf3"}},
        {"1.e4 e5 (1...c5 2.Nf3 (2.c3) {inner} d6) {outer} 2.Nf3",
         {"c5", "(2.c3)", "inner", "d6]", "outer", "Nf3"}},
        {"1.e4 e5 (1...c5 2.Nf3 d6 3.d4 cxd4 4.Nxd4) {long one} (1...e6 2.d4 d5) {second} 2.Nf3",
         {"c5", "Nxd4", "long", "one;", "e6", "d5]", "second", "Nf3"}},
        {"1.e4 e5 (1...c5) {Ugh}", {"e5", "c5", "Ugh"}},
    };
    for (const auto& c : cases) {
        const std::string text = JoinedText(Print(c.moves));
        EXPECT_EQ(FirstOutOfOrder(text, c.order), "") << c.moves << "\n" << text;
    }
    // Without comments none is printed.
    options.ShowComments = false;
    // Case 0 has a comment behind its variation, so it would show "Ugh" if such comments escaped
    // the option.
    EXPECT_EQ(JoinedText(Print(cases[0].moves)).find("Ugh"), std::string::npos);
}

// The comment after a variation as a reader of the printed PDF file finds it:
// after the variation's closing bracket and before the next move of the game.
TEST_F(GamePrinter, CommentAfterAVariationInThePdfFile) {
    if (!vqtesting::RequireTool("/usr/bin/pdftotext")) return;
    vqtesting::TempFolder folder("vq-after-variation");
    const std::string file = folder / "after.pdf";
    options.ShowDiagrams = false;
    ASSERT_TRUE(
        PrintToPdf(file, {"[FEN \"2bb2k1/5p2/5B2/8/8/8/8/6K1 b - - 0 42\"] 42... Be6! {Would pressure} "
                          "(42... Bxf6 43. Kf2 Be7) {Ugh} 43. Kg2 Bc8"}));
    const std::string layout = vqtesting::Capture({"/usr/bin/pdftotext", "-layout", file, "-"});
    // The expected texts join number and move, as in "42...Be6!", although the PGN text has a
    // blank between them. The position has Black to move at move 42, so the game opens with
    // Black's form of the number.
    EXPECT_EQ(FirstOutOfOrder(layout, {"GAME0", "42...Be6!", "Would pressure", "42...Bxf6", "43.Kf2", "Be7]",
                                       "Ugh", "43.Kg2", "Bc8"}),
              "")
        << layout;
}

// Two columns with a line between them, printed to a PDF file and read back
// with pdftotext: the text runs down the left column and on in the right
// one, and every game and comment comes in the order of the games, the
// comments of a move and of its variation in turn.
TEST_F(GamePrinter, TwoColumnsWithALineReadBackInOrder) {
    if (!vqtesting::RequireTool("/usr/bin/pdftotext")) return;
    vqtesting::TempFolder folder("vq-two-columns");
    const std::string file = folder / "columns.pdf";
    options.Columns = 2;
    options.ColumnLines = true;
    constexpr int kGames = 12;
    std::vector<std::string> games;
    // Game 5 carries a comment inside a variation; the others have a comment with their own number
    // and a run of 120 letters. The checks below need enough text on page 1 to reach the right
    // column.
    for (int i = 0; i < kGames; ++i)
        games.push_back(i == 5 ? "1.e4 e5 2.Nf3 {Would pressure} (2.f4 {inside} exf4) 2...Nc6 3.Bb5 a6"
                               : "1.d4 {Comment" + std::to_string(i) + " " + std::string(120, 'w') +
                                     "} d5 2.c4 e6 3.Nc3 Nf6 4.Bg5 Be7");
    ASSERT_TRUE(PrintToPdf(file, games));
    // The layout: titles of page 1 at the left edge and in the right half.
    const std::string layout =
        vqtesting::Capture({"/usr/bin/pdftotext", "-layout", "-f", "1", "-l", "1", file, "-"});
    // Every "GAME" on a line is counted, since one line of the layout can hold titles of both
    // columns. A title starting within the first 10 characters belongs to the left column.
    int left = 0, right = 0;
    std::istringstream lines(layout);
    for (std::string line; std::getline(lines, line);)
        for (std::size_t at = line.find("GAME"); at != std::string::npos; at = line.find("GAME", at + 1))
            ++(at < 10 ? left : right);
    EXPECT_GE(left, 2) << layout;
    EXPECT_GE(right, 2) << "the right column of page 1 is used:\n" << layout;
    // The reading order: every title and comment in turn.
    const std::string raw = vqtesting::Capture({"/usr/bin/pdftotext", "-raw", file, "-"});
    // The position is kept from game to game, so each text has to come after everything expected
    // before it, across columns and pages.
    std::size_t at = 0;
    for (int i = 0; i < kGames; ++i) {
        std::vector<std::string> expected{"GAME" + std::to_string(i)};
        if (i == 5)
            expected.insert(expected.end(), {"Would pressure", "f4", "inside", "exf4", "Nc6"});
        else
            expected.push_back("Comment" + std::to_string(i));
        for (const std::string& text : expected) {
            const std::size_t found = raw.find(text, at);
            // An ASSERT, because after a miss there is no position from which the next search
            // could go on.
            ASSERT_NE(found, std::string::npos)
                << "\"" << text << "\" after \"" << raw.substr(at, 80) << "\"";
            at = found + text.size();
        }
    }
}

}  // namespace
}  // namespace vqprint
