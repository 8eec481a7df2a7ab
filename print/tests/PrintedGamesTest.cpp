// print_demo against outside readers: a corpus of varied games printed to
// PDF and read back with pdftotext, each game compared with the game
// module's own reading of its text (moves, signs, comments, variations)
// and its title with the tags; pgn-extract counts the games of the file.
// Bad input ends with a message and its exit code, never a hang.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "base/ChildProcess.h"
#include "chess/GameData.h"
#include "chess/TLine.h"
#include "chess/TNota.h"
#include "chess/TNotaEval.h"
#include "chess/TNotaGlyphs.h"
#include "platform/FigurineCodec.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"
#include "vq20gm.h"

namespace vqprint {
namespace {

struct TCorpusGame {
    const char* What;
    std::string Text;
    // The title as printed; the names in the printing code page.
    const char* Title;
    // The code page of the comments, as iconv names it.
    const char* CodePage = "UTF-8";
    // What the printing code page makes of the comments' letters: the
    // accents it lacks dropped, quotes and dashes in their plain forms.
    std::vector<std::pair<std::string, std::string>> Letters = {};
    // Moves the printer writes otherwise than the PGN tool (source form,
    // printed form), each met once.
    std::vector<std::pair<std::string, std::string>> Moves = {};
    // Texts found as they stand in the printed game.
    std::vector<std::string> Printed = {};
};

// Latin-1 and Windows-1251 bytes are written as escapes.
const std::vector<TCorpusGame>& Corpus() {
    static const std::vector<TCorpusGame> games = {
        {"a comment with a line that opens with a bracket; check and mate",
         "[Event \"Wrapped comments\"]\n[Site \"Club\"]\n[Date \"2023.05.06\"]\n[Round \"1\"]\n"
         "[White \"Trapper, Tom\"]\n[Black \"Shilling, Sam\"]\n[Result \"0-1\"]\n\n"
         "1. e4 {a comment that wraps\n[%eval 0.3] here} e5 2. Nf3 Nc6 3. Bc4 Nd4 4. Nxe5 Qg5 5. Nxf7 "
         "Qxg2 6. Rf1\nQxe4+ 7. Be2 Nf3# 0-1\n",
         "Trapper, Tom - Shilling, Sam, Wrapped comments, Club, 2023.05.06, 1 0-1"},
        {"nested variations, a comment opening a variation, signs, short and quoted comments, evaluations",
         "[Event \"Notes\"]\n[Site \"?\"]\n[Date \"2024.03.01\"]\n[Round \"?\"]\n[White \"Annotator\"]\n"
         "[Black \"Student\"]\n[Result \"1-0\"]\n\n"
         "{Opening words of the game.} 1. e4 ({start comment} 1. d4 d5 (1... Nf6 2. c4\n"
         "(2. Nf3 g6 (2... e6 3. g3)) 2... e6) 2. c4) 1... c5 $14 2. Nf3 {Idea} d6 3. d4\n"
         "cxd4 4. Nxd4 Nf6 5. Nc3 a6 {The 'Najdorf' variation.} 6. Be3 {+0.31/18 1.2s} e5\n"
         "$17 7. Nb3 Be6 8. f3 Be7 9. Qd2 O-O 10. O-O-O Nbd7 11. g4 b5 $1 {+1.25|d12 Engine} 1-0\n",
         "Annotator - Student, Notes, 2024.03.01 1-0",
         "UTF-8",
         {},
         {},
         // What follows a score and is no depth is the engine's name, a
         // blank apart.
         {"+0.31 /18 1.2s e5"}},
        {"PGN escapes, markup characters and UTF-8 names and comments",
         "[Event \"Names & signs\"]\n[Site \"Moscow\"]\n[Date \"2022.??.??\"]\n[Round \"3\"]\n"
         "[White \"Quote \\\"Q\\\" <&> Smith\"]\n[Black \"Иванов, Иван\"]\n[Result \"1/2-1/2\"]\n\n"
         "1. d4 Nf6 2. c4 e6 3. Nc3 Bb4 4. Qc2 O-O {Хороший ход} 5. a3 Bxc3+ 6. Qxc3 b6\n1/2-1/2\n",
         "Quote \"Q\" <&> Smith - Иванов, Иван, Names & signs, Moscow, 2022.??.??, 3 1/2-1/2"},
        {"Latin-1 names, their accents dropped in the Windows-1251 code page",
         "[Event \"Latin-1\"]\n[White \"M\xFCller, J\xFCrgen\"]\n[Black \"P\xE9rez, Jos\xE9\"]\n[Result "
         "\"*\"]\n\n"
         "1. e4 e6 2. d4 d5 3. Nc3 Bb4 4. e5 c5 5. a3 Bxc3+ 6. bxc3 Ne7 *\n",
         "Muller, Jurgen - Perez, Jose, Latin-1", "CP1252"},
        {"Windows-1251 names",
         "[Event \"Windows-1251\"]\n[White \"\xCF\xE5\xF2\xF0\xEE\xE2, \xCF\xB8\xF2\xF0\"]\n"
         "[Black \"\xD1\xE8\xE4\xEE\xF0\xEE\xE2\"]\n[Result \"1-0\"]\n\n"
         "1. c4 e5 2. Nc3 Nf6 3. g3 d5 4. cxd5 Nxd5 5. Bg2 Nb6 1-0\n",
         "Петров, Пётр - Сидоров, Windows-1251 1-0", "CP1251"},
        {"a knight move beside a pinned knight: the from-file is written for a rival that reaches the square",
         "[Event \"Pinned knight\"]\n[White \"Pin\"]\n[Black \"Knight\"]\n[Result \"*\"]\n\n"
         "1. e4 e5 2. Nf3 d6 3. d4 Nd7 4. Bb5 Nf6 5. dxe5 dxe5 6. O-O a6 *\n",
         "Pin - Knight, Pinned knight",
         "UTF-8",
         {},
         {{"Nf6", "Ngf6"}},
         {"4.\u2657b5 \u2658gf6 5.dxe5 dxe5"}},
        {"comments in Latin-1 with a Windows quote, a short one among them",
         "[Event \"Latin-1 comments\"]\n[White \"Fran\xE7ois\"]\n[Black \"Y\"]\n[Result \"*\"]\n\n"
         "1. d4 {Tr\xE8s bien, \xBD point, l\x92id\xE9"
         "e} d5 {caf\xE9} 2. c4 {\xE0 voir} dxc4 {\xE9t\xE9} *\n",
         "Francois - Y, Latin-1 comments",
         "CP1252",
         {{"\u00E8", "e"}, {"\u00E9", "e"}, {"\u00E0", "a"}, {"\u00BD", "1/2"}, {"\u2019", "'"}},
         {},
         {"Tres bien, 1/2 point, l'idee", "dxc4 ete"}},
        {"comments in Windows-1251 with dashes and guillemets",
         "[Event \"Windows-1251 comments\"]\n[White \"A\"]\n[Black \"B\"]\n[Result \"*\"]\n\n"
         "1. d4 {\xD5\xEE\xF0\xEE\xF8\xE8\xE9 \xF5\xEE\xE4 \x97 \xAB\xF1\xE8\xEB\xFC\xED\xEE\xBB} d5 "
         "{\xC0 \xE4\xE0\xEB\xFC\xF8\xE5 \xD1\xB8\xEC\xE0} 2. c4 {\xD5\xEE\xE4} *\n",
         "A - B, Windows-1251 comments",
         "CP1251",
         {{"\u2014", "-"}, {"\u00AB", "\""}, {"\u00BB", "\""}},
         {},
         {"\u0425\u043E\u0440\u043E\u0448\u0438\u0439 \u0445\u043E\u0434 - "
          "\"\u0441\u0438\u043B\u044C\u043D\u043E\"",
          "2.c4 \u0425\u043E\u0434"}},
        {"comments in UTF-8 with letters, signs and a fraction the code page lacks",
         "[Event \"UTF-8 comments\"]\n[White \"Benk\u0151, P\u00E1l\"]\n[Black \"C\"]\n[Result \"*\"]\n\n"
         "1. e4 {Benk\u0151 P\u00E1l: \u00BD-\u00BD \u201Cquoted\u201D \u2013 dash\u2026} e5 {Tr\u00E8s "
         "bien} "
         "2. Nf3 {\u0416\u0451\u0441\u0442\u043A\u043E} *\n",
         "Benko, Pal - C, UTF-8 comments",
         "UTF-8",
         {{"\u0151", "o"},
          {"\u00E1", "a"},
          {"\u00E8", "e"},
          {"\u00BD", "1/2"},
          {"\u201C", "\""},
          {"\u201D", "\""},
          {"\u2013", "-"},
          {"\u2026", "..."}},
         {},
         {"Benko Pal: 1/2-1/2 \"quoted\" - dash..."}},
        {"evaluations before the first move, at variation starts, two on one move",
         "[Event \"Evaluations\"]\n[White \"E\"]\n[Black \"F\"]\n[Result \"*\"]\n\n"
         "{+0.20} 1. e4 e5 {-0.05} 2. Nf3 {+1.25|d12 Engine} {-0.40|d14 Other} Nc6 3. Bb5 ({+0.10} 3. Bc4 "
         "{-0.20|d5}) ({+0.30|d8 Third} 3. d4 exd4) 3... a6 {Good} {+0.40} *\n",
         "E - F, Evaluations",
         "UTF-8",
         {},
         {},
         // An evaluation without a depth or an engine is kept as one of 101
         // steps of the expected score: +0.20 prints +0.21, -0.05 0.00,
         // +0.10 +0.12 and +0.40 +0.42.
         {"+1.25|d12 Engine", "-0.40|d14 Other", "+0.30|d8 Third", "+0.21 1.e4 e5 0.00 2.\u2658f3",
          "+0.12 3.\u2657c4", "Good +0.42"}},
        {"comments at the starts and ends of nested variations, after a variation, captures and a mate",
         "[Event \"Variation comments\"]\n[White \"G\"]\n[Black \"H\"]\n[Result \"1-0\"]\n\n"
         "1. e4 ({first} 1. d4 d5 ({nested start} 1... Nf6 2. c4 {nested end}) 2. c4) ({second} 1. c4) 1... "
         "e5 "
         "(1... c5 {end of variation}) {after the variations} 2. Bc4 Nc6 ({third} 2... Nf6 3. d3 ({fourth} "
         "3. Nc3 "
         "Nxe4 (3... Bb4 {inner}) 4. Qh5) ({fifth} 3. Qe2)) 3. Qh5 Nf6 (3... g6 4. Qf3 (4. Qxe5+ Qe7) 4... "
         "Nf6) "
         "4. Qxf7# 1-0\n",
         "G - H, Variation comments  1-0",
         "UTF-8",
         {},
         {},
         {"4.\u2655xf7#"}},
        {"a set-up start with Black to move, castling both ways, en passant, an underpromotion",
         "[Event \"Set-up start\"]\n[White \"Special\"]\n[Black \"Moves\"]\n[Result \"*\"]\n[SetUp \"1\"]\n"
         "[FEN \"r3k2r/1P6/8/8/3p4/8/4P3/R3K2R b KQkq - 0 20\"]\n\n"
         "20... O-O 21. e4 dxe3 22. bxa8=N Rxa8 23. O-O-O e2 24. Rde1 Ra1+ 25. Kd2 Rxe1\n26. Rxe1 *\n",
         "Special - Moves, Set-up start"},
        {"a game without a result before the next game's tags",
         "[Event \"No result\"]\n[White \"Unfinished\"]\n[Black \"Game\"]\n\n1. e4 e5 2. Nf3\n",
         "Unfinished - Game, No result"},
        {"the game after it",
         "[Event \"After it\"]\n[White \"Next\"]\n[Black \"Game\"]\n[Result \"*\"]\n\n"
         "1. d4 d5 2. c4 dxc4 3. e3 b5 4. a4 c6 5. axb5 cxb5 6. Qf3 *\n",
         "Next - Game, After it"},
    };
    return games;
}

std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/'));
}

struct TRun {
    int Exit = -1;
    std::string Output;  // standard output and diagnostics
    bool Hung = false;
};

// Runs print_demo with the arguments; one that has not ended after two
// minutes is killed and reported hung.
TRun RunPrintDemo(const std::vector<std::string>& args, const vqtesting::TempFolder& folder) {
    const std::string log = folder / "run.log";
    std::vector<std::string> all{ProgramFolder() + "/print_demo"};
    all.insert(all.end(), args.begin(), args.end());
    TRun run;
    {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        vqbase::TChildProcess child({.Args = all, .StdoutFd = fd, .StderrToStdout = true});
        ::close(fd);
        const std::optional<int> code = child.WaitFor(std::chrono::minutes(2));
        if (!code) {
            run.Hung = true;
            child.KillAndWait();
        } else {
            run.Exit = *code;
        }
    }
    std::ifstream in(log, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    run.Output = text.str();
    return run;
}

// Without blanks, line ends and "=" (of promotions), with the figurines as
// piece letters and castling with the letter O, so that printed and read
// texts compare.
std::string Squeezed(std::string_view utf8) {
    static const std::pair<const char*, const char*> kFigurines[] = {
        {"♔", "K"}, {"♕", "Q"}, {"♖", "R"}, {"♗", "B"}, {"♘", "N"}, {"♙", "P"},
        {"♚", "K"}, {"♛", "Q"}, {"♜", "R"}, {"♝", "B"}, {"♞", "N"}, {"♟", "P"}};
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        bool mapped = false;
        for (const auto& [figurine, letter] : kFigurines) {
            if (utf8.substr(i).starts_with(figurine)) {
                out += letter;
                i += std::string_view(figurine).size();
                mapped = true;
                break;
            }
        }
        if (mapped) continue;
        const char c = utf8[i++];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != '=') out += c;
    }
    for (std::size_t p; (p = out.find("0-0-0")) != std::string::npos;) out.replace(p, 5, "O-O-O");
    for (std::size_t p; (p = out.find("0-0")) != std::string::npos;) out.replace(p, 3, "O-O");
    return out;
}

// A text of the game as a display shows it: UTF-8 as it is, the system's
// own text with the figurine font's glyphs.
std::string Shown(const std::string& raw) {
    return vqchess::IsUtf8Text(raw) ? raw : vqplatform::FigurineText(raw).toStdString();
}

// What a reader of the printed game finds in order: comments, moves with
// their signs, evaluations, and the variations after the move they replace.
// Moves are taken in order from `san`.
struct TExpectation {
    std::vector<std::string> Pieces;
    std::vector<std::string> San;
    std::size_t NextMove = 0;
};

// The texts of the kinds, stored with `bit` added to the kind.
void AddTexts(vqchess::TLine& g, int entry, std::initializer_list<int> kinds, std::vector<std::string>& out,
              int bit = 0) {
    for (int kind : kinds) {
        if (kind == 6 || kind == 29) {
            const auto stored = g.GetTextList(entry, static_cast<std::uint8_t>(kind | bit));
            if (!stored) continue;
            for (const std::string& s : *stored) {
                const vqchess::TEvaluation e = vqchess::DecodeEvaluationText(
                    kind, std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
                out.push_back(e.ScoreText + e.Engine);
            }
            continue;
        }
        if (const auto list = g.GetTextList(entry, static_cast<std::uint8_t>(kind | bit)))
            for (const std::string& s : *list) out.push_back(Shown(s));
    }
}

void Expect(vqchess::TLine& g, TExpectation& out) {
    const int first = g.FirstPly(), last = g.LastPly();
    for (int ply = first; ply <= last; ++ply) {
        g.GoToPly(ply, true);
        const int entry = g.CurrentIndex();
        AddTexts(g, entry, {5, 3}, out.Pieces);
        ASSERT_LT(out.NextMove, out.San.size()) << "the PGN tool wrote fewer moves";
        out.Pieces.push_back(out.San[out.NextMove++]);
        // Signs (of "!?+-=/" and the figurine font's glyphs) stand right
        // after their move, short words of the same kind after them.
        std::vector<std::string> words;
        if (const auto list = g.GetTextList(entry, 2))
            for (const std::string& t : *list) {
                const bool sign = std::all_of(t.begin(), t.end(), [](char c) {
                    const auto u = static_cast<unsigned char>(c);
                    return std::string_view("!?+-=/").find(c) != std::string_view::npos ||
                           (u >= 0x80 && vqchess::GlyphToText(u, false));
                });
                (sign ? out.Pieces : words).push_back(Shown(t));
            }
        out.Pieces.insert(out.Pieces.end(), words.begin(), words.end());
        AddTexts(g, entry, {6, 29, 4}, out.Pieces);
        const int variations = g.GetVariationCount();
        for (int k = 1; k <= variations; ++k) {
            g.EnterVariation(k);
            // The texts before a variation's first move stand on its start
            // or end mark.
            const int mark = g.FindBlockStart(g.PlyEntryIndex(g.FirstPly()));
            for (int kind : {5, 6, 29, 3, 2, 4}) {
                AddTexts(g, mark, {kind}, out.Pieces);
                AddTexts(g, g.FindBlockEnd(mark), {kind}, out.Pieces);
            }
            Expect(g, out);
            // The texts after its closing mark stand on its end mark.
            AddTexts(g, g.FindBlockEnd(mark), {5, 6, 29, 3, 2, 4}, out.Pieces, vqchess::kKindAfterVariation);
            g.StepOutOfVariation();
            g.GoToPly(ply, true);
        }
    }
}

// The moves of a game as the PGN tool writes them (main line and variations
// in the order of the text).
std::vector<std::string> SanMoves(const std::string& text, const vqtesting::TempFolder& folder) {
    const std::string file = folder / "one.pgn";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
        // The tool writes no game that lacks its result.
        std::string_view end(text);
        while (!end.empty() && std::isspace(static_cast<unsigned char>(end.back()))) end.remove_suffix(1);
        if (!end.ends_with("*") && !end.ends_with("1-0") && !end.ends_with("0-1") && !end.ends_with("1/2"))
            out << " *\n";
    }
    std::istringstream in(vqtesting::Capture({"/usr/games/pgn-extract", "-s", "-C", "-N", "--nomovenumbers",
                                              "--noresults", "--notags", "-w", "100000", file}));
    std::vector<std::string> moves;
    for (std::string token; in >> token;) {
        std::erase_if(token, [](char c) { return c == '(' || c == ')'; });
        if (!token.empty()) moves.push_back(token);
    }
    return moves;
}

// The text of a game in UTF-8 by iconv.
std::string InUtf8(const TCorpusGame& game, const vqtesting::TempFolder& folder) {
    const std::string file = folder / "one.txt";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << game.Text;
    }
    return vqtesting::Capture({"/usr/bin/iconv", "-f", game.CodePage, "-t", "UTF-8", file});
}

// A reader's expectation of a printed game: the game module's reading of
// its text in UTF-8, the PGN tool's moves, and the letters the printing
// code page gives.
std::vector<std::string> ExpectedPieces(const TCorpusGame& game, const vqtesting::TempFolder& folder) {
    const std::string text = InUtf8(game, folder);
    VQGM_Game* handle = GameCreate();
    EXPECT_NE(GameReadPgn(handle, text.data(), static_cast<std::uint32_t>(text.size())), 0) << text;
    VQGM_GameData d{};
    EXPECT_NE(GameGetPointers(handle, &d), 0);
    vqchess::TLine line;
    EXPECT_TRUE(line.LoadGameData({d.lastIndex, d.annotationLength, d.moves, d.offsets, d.annotations,
                                   d.startBlock, d.extraByte, d.flagsValid}));
    GameDestroy(handle);
    TExpectation e;
    e.San = SanMoves(game.Text, folder);
    std::vector<bool> used(game.Moves.size(), false);
    for (std::string& move : e.San) {
        for (std::size_t i = 0; i < game.Moves.size(); ++i) {
            if (used[i] || move != game.Moves[i].first) continue;
            move = game.Moves[i].second;
            used[i] = true;
            break;
        }
    }
    for (std::size_t i = 0; i < used.size(); ++i)
        EXPECT_TRUE(used[i]) << game.What << ": the PGN tool wrote no " << game.Moves[i].first;
    line.GoToStart();
    AddTexts(line, 0, {5, 6, 29}, e.Pieces);
    Expect(line, e);
    EXPECT_EQ(e.NextMove, e.San.size()) << game.What << ": the PGN tool wrote more moves";
    line.GoToStart();
    AddTexts(line, 0, {4}, e.Pieces);
    for (std::string& piece : e.Pieces)
        for (const auto& [from, to] : game.Letters)
            for (std::size_t p; (p = piece.find(from)) != std::string::npos;)
                piece.replace(p, from.size(), to);
    return e.Pieces;
}

// A text as a reader compares it: move numbers before moves, variation
// brackets, separators and the labels that open lines left out; then
// squeezed.
std::string Compared(std::string_view text) {
    std::string out;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream tokens(line);
        bool first = true;
        for (std::string token; tokens >> token; first = false) {
            // A label ("a)", "b2)", "3)") opens a line of variations.
            const bool label =
                token.size() >= 2 && token.size() <= 4 && token.back() == ')' &&
                std::all_of(token.begin(), token.end() - 1,
                            [](char c) {
                                return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'z');
                            }) &&
                std::count_if(token.begin(), token.end(), [](char c) { return c >= 'a' && c <= 'z'; }) <= 1;
            if (first && label) continue;
            std::erase_if(token,
                          [](char c) { return c == '[' || c == ']' || c == '(' || c == ')' || c == ';'; });
            std::size_t digits = 0;
            while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits]))) ++digits;
            if (digits > 0 && digits < token.size() && token[digits] == '.') {
                std::size_t dots = digits;
                while (dots < token.size() && token[dots] == '.') ++dots;
                token.erase(0, dots);
            }
            out += Squeezed(token);
        }
    }
    return out;
}

int PageCount(const std::string& pdf) {
    std::istringstream info(vqtesting::Capture({"/usr/bin/pdfinfo", pdf}));
    for (std::string line; std::getline(info, line);)
        if (line.starts_with("Pages:")) return std::atoi(line.substr(6).c_str());
    return 0;
}

// The text of each column of each page in turn (two columns on A4).
// With `lines`, each column's text line by line from the top, so that a
// wide justified gap does not part a line into blocks.
std::vector<std::string> ColumnTexts(const std::string& pdf, bool lines = false) {
    std::vector<std::string> columns;
    const int pages = PageCount(pdf);
    for (int page = 1; page <= pages; ++page)
        for (const char* x : {"0", "298"}) {
            std::vector<std::string> args{"/usr/bin/pdftotext",
                                          "-f",
                                          std::to_string(page),
                                          "-l",
                                          std::to_string(page),
                                          "-x",
                                          x,
                                          "-y",
                                          "0",
                                          "-W",
                                          "297",
                                          "-H",
                                          "842"};
            if (lines) args.push_back("-layout");
            args.insert(args.end(), {pdf, "-"});
            columns.push_back(vqtesting::Capture(args));
        }
    return columns;
}

// The moves and words of the printed document in reading order: the
// columns in turn, without the rows of diagrams and the page numbers.
std::string ReadingText(const std::string& pdf) {
    static const std::string_view kBoardSigns[] = {"♔", "♕", "♖", "♗", "♘", "♙", "♚", "♛",
                                                   "♜", "♝", "♞", "♟", "∆", "⚑", " "};
    const auto boardRow = [](std::string_view line) {
        while (!line.empty()) {
            bool sign = false;
            for (std::string_view s : kBoardSigns)
                if (line.starts_with(s)) {
                    line.remove_prefix(s.size());
                    sign = true;
                    break;
                }
            if (!sign) return false;
        }
        return true;
    };
    const std::vector<std::string> columns = ColumnTexts(pdf, true);
    std::string text;
    for (const std::string& column : columns) {
        std::vector<std::string> kept;
        std::istringstream in(column);
        for (std::string line; std::getline(in, line);) {
            std::erase(line, '\f');
            if (line.find_first_not_of(' ') == std::string::npos || boardRow(line)) continue;
            kept.push_back(line);
        }
        // The page number stands below the last line of text (in either
        // column, or in parts in both).
        if (!kept.empty() && kept.back().find_first_not_of(" 0123456789") == std::string::npos)
            kept.pop_back();
        for (const std::string& line : kept) text += line + "\n";
    }
    return text;
}

TEST(PrintedGames, CorpusReadsBackGameByGame) {
    if (!vqtesting::RequireTool({"/usr/bin/pdftotext", "/usr/bin/pdfinfo", "/usr/games/pgn-extract"})) return;
    vqtesting::TempFolder folder("vq-printed-games");
    const std::string pgn = folder / "corpus.pgn", pdf = folder / "corpus.pdf";
    {
        std::ofstream out(pgn, std::ios::binary);
        for (const TCorpusGame& g : Corpus()) out << g.Text << "\n";
    }
    // pgn-extract finds as many games in the file as the table holds.
    ASSERT_EQ(vqtesting::RunTool({"/usr/games/pgn-extract", "-s", "-o", folder / "extracted.pgn", pgn},
                                 "/dev/null"),
              0);
    {
        std::ifstream in(folder / "extracted.pgn");
        int events = 0;
        for (std::string line; std::getline(in, line);) events += line.starts_with("[Event ");
        ASSERT_EQ(events, static_cast<int>(Corpus().size()));
    }
    const TRun run = RunPrintDemo({"--pdf", pdf, pgn}, folder);
    ASSERT_FALSE(run.Hung);
    ASSERT_EQ(run.Exit, 0) << run.Output;
    EXPECT_NE(run.Output.find(std::to_string(Corpus().size()) + " games printed"), std::string::npos)
        << run.Output;
    std::string text;
    for (const std::string& column : ColumnTexts(pdf)) text += column;
    ASSERT_FALSE(text.empty());
    if (const char* keep = std::getenv("VQ_KEEP_PDF"))
        vqtesting::RunTool({"/usr/bin/cp", pdf, keep}, "/dev/null");

    // Each title once, in the file's order; a game's part of the text runs
    // to the next title.
    const std::string all = Squeezed(text);
    std::vector<std::size_t> at;
    for (const TCorpusGame& g : Corpus()) {
        const std::size_t p = all.find(Squeezed(g.Title), at.empty() ? 0 : at.back() + 1);
        ASSERT_NE(p, std::string::npos) << "title of " << g.What << ": " << g.Title << "\n" << text;
        at.push_back(p);
    }
    // Separated as a reader wants them: a one-word comment apart from its
    // move, a variation's opening comment inside its bracket, one mark where
    // variations end together, no label without its letter.
    EXPECT_NE(text.find("♘f3 Idea d6"), std::string::npos) << text;
    EXPECT_NE(all.find("[startcomment1.d4d5"), std::string::npos) << text;
    EXPECT_EQ(text.find(";;"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n)"), std::string::npos) << text;

    // Game by game, the printed text equals what a reader expects from the
    // source: every move with its captures, checks and mates, every comment
    // in its letters, every evaluation, every variation, and nothing else.
    const std::string reading = ReadingText(pdf);
    const std::string compared = Compared(reading);
    // The text with its line ends and runs of blanks as single blanks.
    std::string blanked;
    for (char c : reading) {
        const char b = c == '\n' ? ' ' : c;
        if (b != ' ' || (!blanked.empty() && blanked.back() != ' ')) blanked += b;
    }
    std::vector<std::size_t> starts, ends;
    for (const TCorpusGame& g : Corpus()) {
        const std::string title = Compared(g.Title);
        const std::size_t p = compared.find(title, ends.empty() ? 0 : ends.back());
        ASSERT_NE(p, std::string::npos) << "title of " << g.What << "\n" << reading;
        starts.push_back(p);
        ends.push_back(p + title.size());
    }
    for (std::size_t i = 0; i < Corpus().size(); ++i) {
        const TCorpusGame& g = Corpus()[i];
        const std::string printed =
            compared.substr(ends[i], i + 1 < starts.size() ? starts[i + 1] - ends[i] : std::string::npos);
        std::string expected;
        for (const std::string& piece : ExpectedPieces(g, folder)) expected += Compared(piece);
        std::size_t same = 0;
        while (same < printed.size() && same < expected.size() && printed[same] == expected[same]) ++same;
        EXPECT_EQ(printed, expected) << g.What << ": the texts part after \""
                                     << printed.substr(same > 60 ? same - 60 : 0, same > 60 ? 60 : same)
                                     << "\"";
        // The differences that the notation asks for, as printed.
        for (const std::string& want : g.Printed)
            EXPECT_NE(blanked.find(want), std::string::npos) << g.What << ": \"" << want << "\" not printed";
    }
}

// Short games fill the columns so that titles come to their feet: each
// title has its start diagram below it in the same column, also a title
// that wraps onto a second line.
TEST(PrintedGames, TitlesStayWithTheirGames) {
    if (!vqtesting::RequireTool({"/usr/bin/pdftotext", "/usr/bin/pdfinfo"})) return;
    vqtesting::TempFolder folder("vq-print-titles");
    const std::string pgn = folder / "short.pgn", pdf = folder / "short.pdf";
    constexpr int kGames = 16;
    const struct {
        const char* What;
        const char* White;  // after "Title" and the game's number
        const char* Tags;   // after the White tag
        bool TwoLines;
    } cases[] = {
        {"titles of one line", "", "[Black \"X\"]\n", false},
        {"titles of two lines", " Longname, Firstname",
         "[Black \"Othername, Second\"]\n[Event \"A long event name\"]\n[Site \"Somewhere\"]\n"
         "[Date \"2026.12.14\"]\n",
         true},
    };
    for (const auto& c : cases) {
        {
            std::ofstream out(pgn, std::ios::binary | std::ios::trunc);
            for (int i = 1; i <= kGames; ++i)
                out << "[White \"Title" << i << c.White << "\"]\n"
                    << c.Tags << "\n1. d4 {" << std::string(i % 5 * 30, 'w') << "} d5 *\n\n";
        }
        const TRun run = RunPrintDemo({"--pdf", pdf, pgn}, folder);
        ASSERT_EQ(run.Exit, 0) << c.What << ": " << run.Output;
        int titles = 0;
        for (const std::string& column : ColumnTexts(pdf)) {
            for (std::size_t at = column.find("Title"); at != std::string::npos;
                 at = column.find("Title", at + 1)) {
                ++titles;
                EXPECT_NE(column.find("\u265C\u265E\u265D\u265B\u265A\u265D\u265E\u265C", at),
                          std::string::npos)
                    << c.What << ": a title alone at the foot of its column:\n"
                    << column.substr(at);
                if (c.TwoLines) {
                    EXPECT_LT(column.find('\n', at), column.find("Somewhere", at))
                        << c.What << ": the title fits one line:\n"
                        << column.substr(at);
                }
            }
        }
        EXPECT_EQ(titles, kGames) << c.What;
    }
}

TEST(PrintedGames, BadInputEndsWithAMessage) {
    vqtesting::TempFolder folder("vq-print-bad");
    std::string noise(4096, '\0');
    std::mt19937 random(109);
    for (char& c : noise) c = static_cast<char>(random());
    const std::string good = "[White \"A\"]\n[Black \"B\"]\n\n1. d4 d5 *\n";
    struct TCase {
        const char* What;
        std::string Pgn;  // written to in.pgn
        std::vector<std::string> Args;
        int Exit;
        std::string Message;
    };
    const std::string in = folder / "in.pgn", out = folder / "out.pdf";
    const TCase cases[] = {
        {"an empty file", "", {"--pdf", out, in}, 1, "in.pgn holds no games"},
        {"blanks only", " \n\n \n", {"--pdf", out, in}, 1, "in.pgn holds no games"},
        {"random bytes", noise, {"--pdf", out, in}, 1, "no game of"},
        {"a missing file",
         "",
         {"--pdf", out, folder / "missing.pgn"},
         1,
         "cannot read the PGN file " + (folder / "missing.pgn") + ": No such file or directory"},
        {"an empty output name", good, {"--pdf", "", in}, 2, "the PDF file name is empty"},
        {"an output in a missing folder",
         good,
         {"--pdf", folder / "none/out.pdf", in},
         2,
         "cannot write the PDF file"},
        {"an illegal move before a good game",
         "[White \"X\"]\n[Black \"Y\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Ke3 *\n\n" + good,
         {"--pdf", out, in},
         3,
         "game 1 (X - Y), line 1: a move that is not legal or cannot be read after 2... Nc6; not printed"},
        {"a comment left open",
         good + "\n[White \"C\"]\n[Black \"D\"]\n\n1. e4 {no end\n",
         {"--pdf", out, in},
         3,
         "game 2 (C - D), line 6: the text ends inside a comment or tag"},
        {"a wrong command line", good, {"--pdf"}, 2, "usage: print_demo --pdf FILE [PGN]"},
    };
    for (const TCase& c : cases) {
        {
            std::ofstream file(in, std::ios::binary | std::ios::trunc);
            file << c.Pgn;
        }
        const TRun run = RunPrintDemo(c.Args, folder);
        ASSERT_FALSE(run.Hung) << c.What;
        EXPECT_EQ(run.Exit, c.Exit) << c.What << ": " << run.Output;
        EXPECT_NE(run.Output.find(c.Message), std::string::npos) << c.What << ": " << run.Output;
    }
}

}  // namespace
}  // namespace vqprint
