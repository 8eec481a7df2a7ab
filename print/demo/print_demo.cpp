// A developer's tool: prints the games of a PGN file, or a built-in sample
// with variations, comments and diagrams, through the game printer with
// the default options straight to the "PDF file" printer, without showing
// a window. The file is split into games at their tag sections; each game
// is read by the game module's reader; its title line holds the players,
// event, site, date, round and result; names and comments are printed as
// their letters whatever code page the file has. Moves are in the short
// form with "x" for captures, "+" for check and "#" for mate.
//
//   print_demo --pdf FILE [PGN]
//
// Exit codes: 0 every game printed; 1 the PGN file cannot be read or holds
// no game that reads; 2 a wrong command line, an output file that cannot
// be written or a failed print; 3 printed, but some games did not read
// (each is named on standard error).
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chess/GameData.h"
#include "chess/NotationSettings.h"
#include "chess/TLine.h"
#include "chess/TNota.h"
#include "platform/TApplication.h"
#include "print/PgnGameText.h"
#include "print/TVQPrinter.h"
#include "vq20gm.h"

namespace {

constexpr const char* kSample =
    "[White \"White\"]\n[Black \"Black\"]\n\n"
    "{%05A sample game with variations, comments and diagrams.} 1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 "
    "(3...Nf6 4.O-O Nxe4 (4...Bc5 5.c3) 5.d4) 4.Ba4 Nf6 5.O-O {%08} Be7 6.Re1 b5 7.Bb3 d6 "
    "{%04A quiet move.} 8.c3 O-O 9.h3 (9.d4 Bg4) (9.a4 b4) (9.d3 Na5) (9.Bc2 d5 10.exd5) Nb8 10.d4 Nbd7 "
    "{%04The end~of the sample.} *\n";

struct TGameHandle {
    VQGM_Game* Game = GameCreate();
    ~TGameHandle() {
        if (Game) GameDestroy(Game);
    }
};

// Reads one game's text through the game module into `line`; false when
// the text did not read to its end (`line` then holds the moves before the
// fault).
bool ReadGame(const std::string& text, vqchess::TLine& line) {
    TGameHandle handle;
    if (!handle.Game) throw std::runtime_error("the game module made no game");
    const bool whole = GameReadPgn(handle.Game, text.data(), static_cast<std::uint32_t>(text.size())) != 0;
    VQGM_GameData d{};
    if (!GameGetPointers(handle.Game, &d)) return false;
    const vqchess::TGameData data{d.lastIndex,   d.annotationLength, d.moves,     d.offsets,
                                  d.annotations, d.startBlock,       d.extraByte, d.flagsValid};
    if (!line.LoadGameData(data)) return false;
    line.GoToStart();
    return whole;
}

bool CanWrite(const std::string& file, std::string& why) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (out) return true;
    why = std::strerror(errno);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "--pdf" || argc > 4) {
        std::fprintf(stderr, "usage: print_demo --pdf FILE [PGN]\n");
        return 2;
    }
    const std::string file = argv[2];
    if (file.empty()) {
        std::fprintf(stderr, "print_demo: the PDF file name is empty\n");
        return 2;
    }
    std::string text = kSample;
    std::string source = "the sample";
    if (argc == 4) {
        source = argv[3];
        std::ifstream in(source, std::ios::binary);
        std::ostringstream all;
        if (!in) {
            std::fprintf(stderr, "print_demo: cannot read the PGN file %s: %s\n", source.c_str(),
                         std::strerror(errno));
            return 1;
        }
        all << in.rdbuf();
        text = all.str();
    }
    std::vector<vqprint::TPgnGameText> games = vqprint::SplitPgnGames(text);
    if (games.empty()) {
        std::fprintf(stderr, "print_demo: %s holds no games\n", source.c_str());
        return 1;
    }
    std::string why;
    if (!CanWrite(file, why)) {
        std::fprintf(stderr, "print_demo: cannot write the PDF file %s: %s\n", file.c_str(), why.c_str());
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
    vqchess::SetNotationStyle(1);
    vqchess::SetNotationSignsText("+/#/x");
    int printed = 0, failed = 0;
    try {
        vqprint::TNewPrintOptions options;
        vqprint::SetPrintOptions(&options);
        auto* pdf = dynamic_cast<vqprint::TQtPrinter*>(vqprint::PrinterDevice(vqprint::kPdfPrinterName));
        if (!pdf) throw std::runtime_error("no PDF printer");
        pdf->SetOutputFileName(file);
        {
            vqprint::TVQPrinter printer({}, &options, pdf);
            printer.Pages().SetTitle("print_demo");
            printer.Pages().ShowProgress = false;
            printer.BeginDocument();
            int number = 0;
            for (const vqprint::TPgnGameText& g : games) {
                ++number;
                const std::string title = vqprint::GameTitleLine(g);
                vqchess::TLine game;
                const bool whole = ReadGame(vqprint::PrintableComments(g.Text), game);
                if (!whole || g.Unterminated) {
                    ++failed;
                    std::string where = "at its start";
                    if (game.LastPly() > 0) {
                        game.GoToPly(game.LastPly(), true);
                        where = "after " + std::to_string((game.StartPly() + game.LastPly() + 1) / 2) +
                                ((game.StartPly() + game.LastPly()) % 2 ? ". " : "... ") +
                                vqchess::MoveToPgnText(game.GetCurrentMove());
                    }
                    std::fprintf(stderr, "print_demo: %s, game %d (%s), line %d: %s %s; not printed\n",
                                 source.c_str(), number, title.c_str(), g.FirstLine,
                                 g.Unterminated ? "the text ends inside a comment or tag"
                                                : "a move that is not legal or cannot be read",
                                 g.Unterminated ? "" : where.c_str());
                    continue;
                }
                printer.PrintGame(game, title);
                ++printed;
            }
            printer.EndDocumentAndPreview(false);
            if (!printer.Pages().Print()) throw std::runtime_error("printing was cancelled");
        }
        vqprint::SetPrintOptions(nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "print_demo: %s\n", e.what());
        return 2;
    }
    if (printed == 0) {
        std::fprintf(stderr, "print_demo: no game of %s could be read; %s is empty\n", source.c_str(),
                     file.c_str());
        return 1;
    }
    std::printf("%d games printed to %s\n", printed, file.c_str());
    return failed ? 3 : 0;
}
