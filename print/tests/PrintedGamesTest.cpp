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
         "Annotator - Student, Notes, 2024.03.01 1-0"},
        {"PGN escapes, markup characters and UTF-8 names and comments",
         "[Event \"Names & signs\"]\n[Site \"Moscow\"]\n[Date \"2022.??.??\"]\n[Round \"3\"]\n"
         "[White \"Quote \\\"Q\\\" <&> Smith\"]\n[Black \"Иванов, Иван\"]\n[Result \"1/2-1/2\"]\n\n"
         "1. d4 Nf6 2. c4 e6 3. Nc3 Bb4 4. Qc2 O-O {Хороший ход} 5. a3 Bxc3+ 6. Qxc3 b6\n1/2-1/2\n",
         "Quote \"Q\" <&> Smith - Иванов, Иван, Names & signs, Moscow, 2022.??.??, 3 1/2-1/2"},
        {"Latin-1 names, their accents dropped in the Windows-1251 code page",
         "[Event \"Latin-1\"]\n[White \"M\xFCller, J\xFCrgen\"]\n[Black \"P\xE9rez, Jos\xE9\"]\n[Result "
         "\"*\"]\n\n"
         "1. e4 e6 2. d4 d5 3. Nc3 Bb4 4. e5 c5 5. a3 Bxc3+ 6. bxc3 Ne7 *\n",
         "Muller, Jurgen - Perez, Jose, Latin-1"},
        {"Windows-1251 names",
         "[Event \"Windows-1251\"]\n[White \"\xCF\xE5\xF2\xF0\xEE\xE2, \xCF\xB8\xF2\xF0\"]\n"
         "[Black \"\xD1\xE8\xE4\xEE\xF0\xEE\xE2\"]\n[Result \"1-0\"]\n\n"
         "1. c4 e5 2. Nc3 Nf6 3. g3 d5 4. cxd5 Nxd5 5. Bg2 Nb6 1-0\n",
         "Петров, Пётр - Сидоров, Windows-1251 1-0"},
        {"a knight move beside a pinned knight",
         "[Event \"Pinned knight\"]\n[White \"Pin\"]\n[Black \"Knight\"]\n[Result \"*\"]\n\n"
         "1. e4 e5 2. Nf3 d6 3. d4 Nd7 4. Bb5 Nf6 5. dxe5 dxe5 6. O-O a6 *\n",
         "Pin - Knight, Pinned knight"},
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
void Expect(vqchess::TLine& g, std::vector<std::string>& out);

void AddTexts(vqchess::TLine& g, int entry, std::initializer_list<int> kinds, std::vector<std::string>& out) {
    for (int kind : kinds) {
        if (kind == 6 || kind == 29) {
            const auto stored = g.GetTextList(entry, static_cast<std::uint8_t>(kind));
            if (!stored) continue;
            for (const std::string& s : *stored) {
                const vqchess::TEvaluation e = vqchess::DecodeEvaluationText(
                    kind, std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
                out.push_back(e.ScoreText + e.Engine);
            }
            continue;
        }
        if (const auto list = g.GetTextList(entry, static_cast<std::uint8_t>(kind)))
            for (const std::string& s : *list) out.push_back(Shown(s));
    }
}

void Expect(vqchess::TLine& g, std::vector<std::string>& out) {
    const int first = g.FirstPly(), last = g.LastPly();
    for (int ply = first; ply <= last; ++ply) {
        g.GoToPly(ply, true);
        const int entry = g.CurrentIndex();
        AddTexts(g, entry, {5, 3}, out);
        out.push_back(vqchess::MoveToPgnText(g.GetCurrentMove()));
        AddTexts(g, entry, {2, 6, 29, 4}, out);
        const int variations = g.GetVariationCount();
        for (int k = 1; k <= variations; ++k) {
            g.EnterVariation(k);
            const int mark = g.FindBlockStart(g.PlyEntryIndex(g.FirstPly()));
            AddTexts(g, mark, {5, 3, 2, 4}, out);
            AddTexts(g, g.FindBlockEnd(mark), {5, 3, 2, 4}, out);
            Expect(g, out);
            g.StepOutOfVariation();
            g.GoToPly(ply, true);
        }
    }
}

// The game module's reading of a game's text.
std::vector<std::string> ExpectedPieces(const std::string& text) {
    VQGM_Game* game = GameCreate();
    EXPECT_NE(GameReadPgn(game, text.data(), static_cast<std::uint32_t>(text.size())), 0) << text;
    VQGM_GameData d{};
    EXPECT_NE(GameGetPointers(game, &d), 0);
    vqchess::TLine line;
    EXPECT_TRUE(line.LoadGameData({d.lastIndex, d.annotationLength, d.moves, d.offsets, d.annotations,
                                   d.startBlock, d.extraByte, d.flagsValid}));
    GameDestroy(game);
    std::vector<std::string> pieces;
    line.GoToStart();
    AddTexts(line, 0, {5}, pieces);
    Expect(line, pieces);
    line.GoToStart();
    AddTexts(line, 0, {4}, pieces);
    return pieces;
}

int PageCount(const std::string& pdf) {
    std::istringstream info(vqtesting::Capture({"/usr/bin/pdfinfo", pdf}));
    for (std::string line; std::getline(info, line);)
        if (line.starts_with("Pages:")) return std::atoi(line.substr(6).c_str());
    return 0;
}

// The text of each column of each page in turn (two columns on A4).
std::vector<std::string> ColumnTexts(const std::string& pdf) {
    std::vector<std::string> columns;
    const int pages = PageCount(pdf);
    for (int page = 1; page <= pages; ++page)
        for (const char* x : {"0", "298"})
            columns.push_back(vqtesting::Capture({"/usr/bin/pdftotext", "-f", std::to_string(page), "-l",
                                                  std::to_string(page), "-x", x, "-y", "0", "-W", "297", "-H",
                                                  "842", pdf, "-"}));
    return columns;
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
    for (std::size_t i = 0; i < Corpus().size(); ++i) {
        const TCorpusGame& g = Corpus()[i];
        const std::string part = all.substr(at[i], i + 1 < at.size() ? at[i + 1] - at[i] : std::string::npos);
        std::size_t from = 0;
        for (const std::string& piece : ExpectedPieces(g.Text)) {
            const std::string want = Squeezed(piece);
            if (want.empty()) continue;
            const std::size_t p = part.find(want, from);
            ASSERT_NE(p, std::string::npos) << g.What << ": \"" << piece << "\" missing after \""
                                            << part.substr(from > 40 ? from - 40 : 0, 40) << "\"\n"
                                            << part;
            from = p + want.size();
        }
    }
}

// Short games fill the columns so that titles come to their feet: each
// title has its start diagram below it in the same column.
TEST(PrintedGames, TitlesStayWithTheirGames) {
    if (!vqtesting::RequireTool({"/usr/bin/pdftotext", "/usr/bin/pdfinfo"})) return;
    vqtesting::TempFolder folder("vq-print-titles");
    const std::string pgn = folder / "short.pgn", pdf = folder / "short.pdf";
    constexpr int kGames = 16;
    {
        std::ofstream out(pgn, std::ios::binary);
        for (int i = 1; i <= kGames; ++i)
            out << "[White \"Title" << i << "\"]\n[Black \"X\"]\n\n1. d4 {" << std::string(i % 5 * 30, 'w')
                << "} d5 *\n\n";
    }
    const TRun run = RunPrintDemo({"--pdf", pdf, pgn}, folder);
    ASSERT_EQ(run.Exit, 0) << run.Output;
    int titles = 0;
    for (const std::string& column : ColumnTexts(pdf)) {
        for (std::size_t at = column.find("Title"); at != std::string::npos;
             at = column.find("Title", at + 1)) {
            ++titles;
            EXPECT_NE(column.find("\u265C\u265E\u265D\u265B\u265A\u265D\u265E\u265C", at), std::string::npos)
                << "a title alone at the foot of its column:\n"
                << column.substr(at);
        }
    }
    EXPECT_EQ(titles, kGames);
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
