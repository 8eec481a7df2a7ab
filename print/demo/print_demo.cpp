// A developer's tool: prints the games of a PGN file (titles "White -
// Black"), or a built-in sample with variations, comments and diagrams,
// through the game printer with the default options straight to the "PDF
// file" printer, without showing a window.
//
//   print_demo --pdf FILE [PGN]
//
// Exit codes: 0 printed, 1 an unreadable PGN file, 2 a wrong command line or
// a failed print.
#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chess/NotationSettings.h"
#include "chess/TLine.h"
#include "platform/TApplication.h"
#include "print/TVQPrinter.h"

namespace {

constexpr const char* kSample =
    "[White \"White\"]\n[Black \"Black\"]\n\n"
    "{%05A sample game with variations, comments and diagrams.} 1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 "
    "(3...Nf6 4.O-O Nxe4 (4...Bc5 5.c3) 5.d4) 4.Ba4 Nf6 5.O-O {%08} Be7 6.Re1 b5 7.Bb3 d6 "
    "{%04A quiet move.} 8.c3 O-O 9.h3 (9.d4 Bg4) (9.a4 b4) (9.d3 Na5) (9.Bc2 d5 10.exd5) Nb8 10.d4 Nbd7 "
    "{%04The end~of the sample.} *\n";

struct TPgnGame {
    std::string White = "?", Black = "?", Fen, Moves;
};

std::string TagValue(const std::string& line) {
    const auto a = line.find('"'), b = line.rfind('"');
    return a == std::string::npos || b <= a ? std::string() : line.substr(a + 1, b - a - 1);
}

std::vector<TPgnGame> SplitGames(const std::string& text) {
    std::vector<TPgnGame> games;
    std::istringstream in(text);
    bool inMoves = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            if (inMoves || games.empty()) games.emplace_back();
            inMoves = false;
            if (line.rfind("[White ", 0) == 0) games.back().White = TagValue(line);
            if (line.rfind("[Black ", 0) == 0) games.back().Black = TagValue(line);
            if (line.rfind("[FEN ", 0) == 0) games.back().Fen = TagValue(line);
            continue;
        }
        if (games.empty()) continue;
        if (!line.empty()) inMoves = true;
        games.back().Moves += line + "\n";
    }
    return games;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "--pdf" || argc > 4) {
        std::fprintf(stderr, "usage: print_demo --pdf FILE [PGN]\n");
        return 2;
    }
    const std::string file = argv[2];
    std::string text = kSample;
    if (argc == 4) {
        std::ifstream in(argv[3], std::ios::binary);
        std::ostringstream all;
        if (!in || !(all << in.rdbuf())) {
            std::fprintf(stderr, "print_demo: cannot read the PGN file %s\n", argv[3]);
            return 1;
        }
        text = all.str();
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
    vqchess::SetNotationStyle(1);
    try {
        vqprint::TNewPrintOptions options;
        vqprint::SetPrintOptions(&options);
        auto* pdf = dynamic_cast<vqprint::TQtPrinter*>(vqprint::PrinterDevice(vqprint::kPdfPrinterName));
        if (!pdf) throw std::runtime_error("no PDF printer");
        pdf->SetOutputFileName(file);
        int printed = 0;
        {
            vqprint::TVQPrinter printer({}, &options, pdf);
            printer.Pages().SetTitle("print_demo");
            printer.Pages().ShowProgress = false;
            printer.BeginDocument();
            for (const TPgnGame& g : SplitGames(text)) {
                vqchess::TLine game;
                if (!g.Fen.empty() && game.SetFEN(g.Fen) != 1) continue;
                if (game.ParseMovesText(g.Moves) != 0 && game.LastPly() == 0) continue;
                game.GoToStart();
                printer.PrintGame(game, g.White + " - " + g.Black);
                ++printed;
            }
            printer.EndDocumentAndPreview(false);
            if (!printer.Pages().Print()) throw std::runtime_error("printing was cancelled");
        }
        vqprint::SetPrintOptions(nullptr);
        std::printf("%d games printed to %s\n", printed, file.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "print_demo: %s\n", e.what());
        return 2;
    }
    return 0;
}
